// SPDX-License-Identifier: GPL-3.0-or-later
// kadrello-treiber: Kadrello's search driver. It runs PhotoRec over a card or an image with the rights of the
// user who searches and talks to the window only through files in the work folder (treiber/Protokoll.h):
//   kadrello-treiber <carver> <image> <work folder>                the window, for an image
//   kadrello-treiber --karte <carver> <card node> <device>          the card door, after giving up root
// It runs detached; its outcome is in `.fertig`.
#include "gemeinsam/Deskriptor.h"
#include "treiber/Protokoll.h"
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

int sucheAbbild(char** argv) {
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
    Suchlauf::laufe({*carver, abbild, abbild, quelle.get(), ordner.get()}, status);
    return 0;
}

int sucheKarte(char** argv) {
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
    Suchlauf::laufe(
        {QFile::decodeName(argv[2]), QFile::decodeName(argv[3]), QFile::decodeName(argv[4]), karte.get(), ordner.get()},
        status);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Suchlauf::fangeSignale();
    raeumeUmgebungAuf();
    if (argc == 5 && std::strcmp(argv[1], Protokoll::kartenModus) == 0)
        return sucheKarte(argv);
    if (argc == 4)
        return sucheAbbild(argv);
    return Protokoll::falscheArgumente;
}
