// SPDX-License-Identifier: GPL-3.0-or-later
#include "treiber/Sicherung.h"

#include "gemeinsam/Deskriptor.h"
#include "treiber/Suchlauf.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr int taktMs = 500;
constexpr int fristSigint = 10'000; // ms ddrescue gets to save its map after SIGINT

bool gibt(int ordner, const char* name) {
    struct stat info {};
    return ::fstatat(ordner, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

QByteArray liesKarte(int ziel, const QByteArray& name) {
    const Deskriptor fd(::openat(ziel, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    QFile datei;
    if (!fd || !datei.open(fd.get(), QIODevice::ReadOnly))
        return {};
    return datei.read(16 << 20);
}

bool quelleDa(const Sicherung::Auftrag& auftrag) {
    struct stat amNamen {};
    struct stat offen {};
    return ::stat(QFile::encodeName(auftrag.beobachtet).constData(), &amNamen) == 0 &&
           ::fstat(auftrag.quelleFd, &offen) == 0 && amNamen.st_dev == offen.st_dev && amNamen.st_ino == offen.st_ino;
}

bool zielVoll(int ziel) {
    struct statvfs werte {};
    return ::fstatvfs(ziel, &werte) == 0 && static_cast<qint64>(werte.f_bavail * werte.f_frsize) < (1 << 20);
}

// One look: the copy's progress as the note `.sicherung` says it, with the rate since this run began.
class Beobachter {
public:
    Beobachter(int ziel, QByteArray karte, Statusdateien& status)
        : m_ziel(ziel), m_karte(std::move(karte)), m_status(status) {
        m_uhr.start();
    }

    void schaue() {
        const auto stand = Sicherung::ausKarte(liesKarte(m_ziel, m_karte));
        if (!stand)
            return;
        if (!m_anfang)
            m_anfang = stand->gerettet + stand->unlesbar;
        const qint64 neu = stand->gerettet + stand->unlesbar - *m_anfang;
        const qint64 rate = m_uhr.elapsed() > 0 ? neu * 1000 / m_uhr.elapsed() : 0;
        const qint64 offen = stand->gesamt - stand->gerettet - stand->unlesbar;
        const qint64 rest = rate > 0 ? offen / rate : -1;
        m_status.sicherung(QByteArray::number(stand->gesamt) + ' ' + QByteArray::number(stand->gerettet) + ' ' +
                           QByteArray::number(stand->unlesbar) + ' ' + QByteArray::number(stand->stellen) + ' ' +
                           QByteArray::number(rate) + ' ' + QByteArray::number(rest));
    }

    std::optional<Sicherung::Stand> stand() const { return Sicherung::ausKarte(liesKarte(m_ziel, m_karte)); }

private:
    int m_ziel;
    QByteArray m_karte;
    Statusdateien& m_status;
    QElapsedTimer m_uhr;
    std::optional<qint64> m_anfang;
};

} // namespace

namespace Sicherung {

std::optional<Stand> ausKarte(const QByteArray& text) {
    Stand stand;
    bool zustandGelesen = false;
    qint64 ende = -1; // past the last unreadable byte of the run being counted
    bool fertig = true;
    for (const QByteArray& roh : text.split('\n')) {
        const QByteArray zeile = roh.trimmed();
        if (zeile.isEmpty() || zeile.startsWith('#'))
            continue;
        const QList<QByteArray> teile = zeile.simplified().split(' ');
        // The first line is "current_pos current_status [current_pass]"; the blocks follow.
        if (!zustandGelesen) {
            zustandGelesen = true;
            continue;
        }
        bool posOk = false;
        bool groesseOk = false;
        const qint64 pos = teile.value(0).toLongLong(&posOk, 0);
        const qint64 groesse = teile.value(1).toLongLong(&groesseOk, 0);
        if (teile.size() < 3 || !posOk || !groesseOk || pos < 0 || groesse < 0)
            return std::nullopt;
        const char art = teile.at(2).isEmpty() ? '?' : teile.at(2).at(0);
        stand.gesamt = std::max(stand.gesamt, pos + groesse);
        if (art == '+') {
            stand.gerettet += groesse;
        } else if (art == '-' || art == '*' || art == '/') {
            stand.unlesbar += groesse;
            if (pos > ende)
                ++stand.stellen;
            ende = pos + groesse;
            fertig = fertig && art == '-';
        } else {
            fertig = false;
        }
    }
    if (!zustandGelesen)
        return std::nullopt;
    stand.fertig = fertig;
    return stand;
}

QByteArray abbildName(const QString& beobachtet) {
    QString name = QFileInfo(beobachtet).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return QFile::encodeName(QStringLiteral("Kadrello-Abbild ") + name + QStringLiteral(".img"));
}

Protokoll::Ende kopiere(const Auftrag& auftrag, Statusdateien& status, int& abbild) {
    using Protokoll::Ende;
    const Deskriptor ziel(::openat(auftrag.arbeitsordner, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!ziel)
        return Ende::Fehlgeschlagen;
    const QByteArray name = abbildName(auftrag.beobachtet);
    const QByteArray karte = name + ".map";
    status.abbild(name);
    // ddrescue works in the chosen folder, reached through this process's descriptor.
    QProcess ddrescue;
    ddrescue.setWorkingDirectory(QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(ziel.get()));
    ddrescue.setStandardInputFile(QProcess::nullDevice());
    ddrescue.setStandardOutputFile(QProcess::nullDevice());
    ddrescue.setStandardErrorFile(QProcess::nullDevice());
    // A driver killed outright takes the copy along; ddrescue saves its map on SIGINT.
    ddrescue.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGINT); });
    QStringList argumente{QStringLiteral("--quiet"), QStringLiteral("--mapfile-interval=1")};
    // A card read through the page cache fails whole readahead windows around one bad sector; read directly,
    // the map marks the bad sectors alone.
    struct stat quelle {};
    if (::fstat(auftrag.quelleFd, &quelle) == 0 && S_ISBLK(quelle.st_mode))
        argumente << QStringLiteral("--idirect");
    argumente << QStringLiteral("--") << auftrag.quelle << QFile::decodeName(name) << QFile::decodeName(karte);
    ddrescue.start(auftrag.ddrescue, argumente);
    if (!ddrescue.waitForStarted())
        return Ende::Fehlgeschlagen;
    Beobachter beobachter(ziel.get(), karte, status);
    std::optional<Ende> grund;
    QElapsedTimer seitSigint;
    QElapsedTimer quellePruefung;
    quellePruefung.start();
    while (!ddrescue.waitForFinished(taktMs)) {
        beobachter.schaue();
        if (!grund) {
            if (gibt(auftrag.arbeitsordner, Protokoll::stopp))
                grund = Ende::Gestoppt;
            else if (Suchlauf::signalEmpfangen())
                grund = Ende::Fehlgeschlagen;
            else if (quellePruefung.elapsed() >= 1000 && (quellePruefung.restart(), !quelleDa(auftrag)))
                grund = Ende::Entfernt;
            if (grund) {
                // ddrescue saves its map on SIGINT, so the next copy resumes from here.
                ::kill(static_cast<pid_t>(ddrescue.processId()), SIGINT);
                seitSigint.start();
            }
        } else if (seitSigint.elapsed() > fristSigint) {
            ddrescue.kill();
        }
    }
    beobachter.schaue();
    if (grund)
        return *grund;
    const auto stand = beobachter.stand();
    if (ddrescue.exitStatus() != QProcess::NormalExit || ddrescue.exitCode() != 0 || !stand || !stand->fertig)
        return zielVoll(ziel.get()) ? Ende::Voll : Ende::Fehlgeschlagen;
    if (stand->stellen > 0)
        status.lesefehler(stand->stellen, stand->unlesbar);
    abbild = ::openat(ziel.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    return abbild >= 0 ? Ende::Normal : Ende::Fehlgeschlagen;
}

} // namespace Sicherung
