// SPDX-License-Identifier: GPL-3.0-or-later
// kadrello-treiber: Kadrello's search driver. It runs PhotoRec over a card or an image with the rights of the
// user who searches and talks to the window only through files in the work folder (treiber/Protokoll.h):
//   kadrello-treiber [--sichern] <carver> <image> <work folder>      the window, for an image
//   kadrello-treiber --karte <carver> <card node> <device> [--sichern]   the card door, after giving up root
// With --sichern the source is first copied into an image file with ddrescue, and that image is searched.
// It runs detached; its outcome is in `.fertig`.
#include "gemeinsam/Deskriptor.h"
#include "treiber/Protokoll.h"
#include "treiber/Sicherung.h"
#include "treiber/Statusdateien.h"
#include "treiber/Suchlauf.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString absolut(const QString& pfad) {
    return pfad.startsWith(QLatin1Char('/')) ? pfad : QDir::currentPath() + QLatin1Char('/') + pfad;
}

// A carver named by a path must be that file; a bare name is looked up in the user's PATH first, then in the
// system's folders.
std::optional<QString> findeCarver(const QString& name) {
    const auto ausfuehrbar = [](const QString& pfad) {
        const QFileInfo info(pfad);
        return info.isFile() && info.isExecutable();
    };
    if (name.contains(QLatin1Char('/')))
        return ausfuehrbar(name) ? std::optional(absolut(name)) : std::nullopt;
    if (name.isEmpty())
        return std::nullopt;
    const QString pfad =
        qEnvironmentVariable("PATH") + QStringLiteral(":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
    for (const QString& ordner : pfad.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (const QString kandidat = absolut(ordner) + QLatin1Char('/') + name; ausfuehrbar(kandidat))
            return kandidat;
    return std::nullopt;
}

// The image, only as a regular file or a block device, open for reading with the user's own rights.
Deskriptor oeffneAbbild(const QString& pfad) {
    Deskriptor fd(::open(QFile::encodeName(pfad).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)))
        return {};
    return fd;
}

// Only a real folder is taken, never a link to one, also when the name ends in "/".
Deskriptor oeffneOrdner(QByteArray pfad) {
    while (pfad.size() > 1 && pfad.endsWith('/'))
        pfad.chop(1);
    if (pfad.isEmpty())
        return {};
    return Deskriptor(::open(pfad.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool istOrdner(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

void raeumeUmgebungAuf() {
    // The driver's tmux is its own, whatever session it was started from.
    for (const char* name : {"TMUX", "TMUX_PANE", "TMUX_TMPDIR"})
        ::unsetenv(name);
}

// Copies the source into an image first, then searches that image.
void sichereUndSuche(const Suchlauf::Suchauftrag& auftrag, const QString& ddrescue, Statusdateien& status) {
    if (::faccessat(auftrag.arbeitsordner, Protokoll::stopp, F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
        status.beende(Protokoll::Ende::Gestoppt);
        return;
    }
    int roh = -1;
    const Protokoll::Ende ende = Sicherung::kopiere(
        {ddrescue, auftrag.quelle, auftrag.beobachtet, auftrag.quelleFd, auftrag.arbeitsordner}, status, roh);
    const Deskriptor abbild(roh);
    if (ende != Protokoll::Ende::Normal) {
        status.beende(ende);
        return;
    }
    const QString pfad = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(abbild.get());
    Suchlauf::laufe({auftrag.carver, pfad, pfad, abbild.get(), auftrag.arbeitsordner}, status);
}

int sucheAbbild(char** argv, bool sichern) {
    const QString carverName = QFile::decodeName(argv[1]);
    const QString abbild = absolut(QFile::decodeName(argv[2]));
    const Deskriptor ordner = oeffneOrdner(argv[3]);
    if (!ordner)
        return Protokoll::ordnerAbgelehnt;
    Statusdateien status(ordner.get());
    status.beginne();
    const std::optional<QString> carver = findeCarver(carverName);
    const Deskriptor quelle = oeffneAbbild(abbild);
    if (!carver || !quelle) {
        status.beende(Protokoll::Ende::Fehlgeschlagen);
        return 0;
    }
    ::fchdir(ordner.get());
    const Suchlauf::Suchauftrag auftrag{*carver, abbild, abbild, quelle.get(), ordner.get()};
    if (!sichern) {
        Suchlauf::laufe(auftrag, status);
        return 0;
    }
    const std::optional<QString> ddrescue = findeCarver(QStringLiteral("ddrescue"));
    if (!ddrescue)
        status.beende(Protokoll::Ende::Fehlgeschlagen);
    else
        sichereUndSuche(auftrag, *ddrescue, status);
    return 0;
}

int sucheKarte(char** argv, bool sichern) {
    const Deskriptor ordner(Protokoll::ordnerDeskriptor);
    const Deskriptor karte(Protokoll::karteDeskriptor);
    if (!istOrdner(ordner.get()))
        return Protokoll::ordnerAbgelehnt;
    // Neither the tmux server nor PhotoRec needs them.
    ::fcntl(ordner.get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(karte.get(), F_SETFD, FD_CLOEXEC);
    Statusdateien status(ordner.get());
    status.beginne();
    struct stat info {};
    if (::fstat(karte.get(), &info) != 0 || !S_ISBLK(info.st_mode)) {
        status.beende(Protokoll::Ende::Fehlgeschlagen);
        return 0;
    }
    ::fchdir(ordner.get());
    const Suchlauf::Suchauftrag auftrag{QFile::decodeName(argv[2]), QFile::decodeName(argv[3]),
                                        QFile::decodeName(argv[4]), karte.get(), ordner.get()};
    if (sichern)
        sichereUndSuche(auftrag, QString::fromLatin1(Protokoll::ddrescue), status);
    else
        Suchlauf::laufe(auftrag, status);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Suchlauf::fangeSignale();
    raeumeUmgebungAuf();
    const bool karte = argc >= 5 && std::strcmp(argv[1], Protokoll::kartenModus) == 0;
    if (karte && argc == 5)
        return sucheKarte(argv, false);
    if (karte && argc == 6 && std::strcmp(argv[5], Protokoll::sichern) == 0)
        return sucheKarte(argv, true);
    if (argc == 4)
        return sucheAbbild(argv, false);
    if (argc == 5 && std::strcmp(argv[1], Protokoll::sichern) == 0)
        return sucheAbbild(argv + 1, true);
    return Protokoll::falscheArgumente;
}
