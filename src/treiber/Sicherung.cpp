// SPDX-License-Identifier: GPL-3.0-or-later
#include "treiber/Sicherung.h"

#include "gemeinsam/Deskriptor.h"
#include "treiber/Suchlauf.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int taktMs = 500;
constexpr int fristSigint = 10'000;    // ms ddrescue gets to save its map after SIGINT
constexpr int hoechstensAbbilder = 99; // images of different cards under one name

QByteArray liesKarte(int ziel, const QByteArray& name) {
    const Deskriptor fd(::openat(ziel, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    QFile datei;
    if (!fd || !datei.open(fd.get(), QIODevice::ReadOnly))
        return {};
    return datei.read(16 << 20);
}

bool quelleDa(const Sicherung::Sicherungsauftrag& auftrag) {
    struct stat amNamen {};
    struct stat offen {};
    return ::stat(QFile::encodeName(auftrag.beobachtet).constData(), &amNamen) == 0 &&
           ::fstat(auftrag.quelleFd, &offen) == 0 && amNamen.st_dev == offen.st_dev && amNamen.st_ino == offen.st_ino;
}

// The source's size: a block device's from the kernel, a file's from its length.
qint64 groesse(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return -1;
    std::uint64_t bytes = 0;
    if (S_ISBLK(info.st_mode))
        return ::ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? static_cast<qint64>(bytes) : -1;
    return info.st_size;
}

using Bereich = std::pair<qint64, qint64>; // start, length

// The runs the map records as read: where the image holds the source's own bytes.
std::vector<Bereich> gerettete(const QByteArray& karte) {
    std::vector<Bereich> bereiche;
    bool zustand = false;
    for (const QByteArray& roh : karte.split('\n')) {
        const QList<QByteArray> teile = roh.simplified().split(' ');
        if (teile.value(0).isEmpty() || teile.value(0).startsWith('#'))
            continue;
        if (!std::exchange(zustand, true))
            continue;
        if (teile.size() >= 3 && teile.at(2) == "+")
            bereiche.emplace_back(teile.at(0).toLongLong(nullptr, 0), teile.at(1).toLongLong(nullptr, 0));
    }
    return bereiche;
}

// Where an image and its card are compared: the start of what was read (a card's partition table and boot
// sector) and small pieces spread over the card, as far as they were read.
std::vector<Bereich> vergleichsstellen(const std::vector<Bereich>& gerettet, qint64 gesamt) {
    constexpr qint64 stueck = 4096;
    constexpr int verteilt = 32;
    std::vector<Bereich> stellen;
    if (gerettet.empty())
        return stellen;
    stellen.emplace_back(gerettet.front().first, std::min<qint64>(gerettet.front().second, 64 * 1024));
    for (int k = 1; k < verteilt; ++k) {
        const qint64 stelle = gesamt / verteilt * k / stueck * stueck;
        for (const auto& [anfang, laenge] : gerettet)
            if (stelle >= anfang && stelle + stueck <= anfang + laenge)
                stellen.emplace_back(stelle, stueck);
    }
    return stellen;
}

bool gleich(int a, int b, qint64 stelle, qint64 anzahl) {
    QByteArray von(static_cast<qsizetype>(anzahl), Qt::Uninitialized);
    QByteArray zu(static_cast<qsizetype>(anzahl), Qt::Uninitialized);
    return ::pread(a, von.data(), static_cast<std::size_t>(anzahl), stelle) == anzahl &&
           ::pread(b, zu.data(), static_cast<std::size_t>(anzahl), stelle) == anzahl && von == zu;
}

// Whether the image `name` and its map are a copy of this source, to be resumed: the map spans the source's
// size and the first bytes it read agree with the source. Another card in the same slot, or a source whose
// bytes can't be read there now, gets an image of its own; an image is never written over by another card's.
bool kopieVon(int ziel, const QByteArray& name, const QByteArray& karte, int quelleFd) {
    const QByteArray text = liesKarte(ziel, karte);
    const std::optional<Sicherung::Stand> stand = Sicherung::ausKarte(text);
    if (!stand || stand->gesamt != groesse(quelleFd))
        return false;
    const Deskriptor bild(::openat(ziel, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!bild)
        return false;
    const std::vector<Bereich> stellen = vergleichsstellen(gerettete(text), stand->gesamt);
    return std::all_of(stellen.begin(), stellen.end(),
                       [&](const Bereich& b) { return gleich(bild.get(), quelleFd, b.first, b.second); });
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

QByteArray abbildName(const QString& beobachtet, int nummer) {
    QString name = QFileInfo(beobachtet).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    if (nummer > 1)
        name += QStringLiteral(" (%1)").arg(nummer);
    return QFile::encodeName(QStringLiteral("Kadrello-Abbild ") + name + QStringLiteral(".img"));
}

Protokoll::Ende kopiere(const Sicherungsauftrag& auftrag, Statusdateien& status, int& abbild) {
    using Protokoll::Ende;
    const Deskriptor ziel(::openat(auftrag.arbeitsordner, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!ziel)
        return Ende::Fehlgeschlagen;
    // A copy of this card resumes; another card's image, or an image whose map is gone, stays as it is.
    QByteArray name;
    for (int nummer = 1; nummer <= hoechstensAbbilder && name.isEmpty(); ++nummer) {
        const QByteArray kandidat = abbildName(auftrag.beobachtet, nummer);
        const bool bild = gibtEintrag(ziel.get(), kandidat.constData());
        const bool karte = gibtEintrag(ziel.get(), (kandidat + ".map").constData());
        if ((!bild && !karte) || (bild && karte && kopieVon(ziel.get(), kandidat, kandidat + ".map", auftrag.quelleFd)))
            name = kandidat;
    }
    if (name.isEmpty())
        return Ende::Fehlgeschlagen;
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
    // A failing card often gives up a sector on a later try; two more passes over what is still bad, no more,
    // since each costs the card.
    QStringList argumente{QStringLiteral("--quiet"), QStringLiteral("--mapfile-interval=1"),
                          QStringLiteral("--retry-passes=2")};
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
            if (gibtEintrag(auftrag.arbeitsordner, Protokoll::stopp))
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
