// SPDX-License-Identifier: GPL-3.0-or-later
#include "treiber/Suchlauf.h"

#include "gemeinsam/Deskriptor.h"
#include "rohkopie/Rohkopie.h"
#include "treiber/Carver.h"
#include "treiber/Lesefehler.h"
#include "treiber/Logbuch.h"
#include "treiber/Tmux.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t signalDa = 0;
void merkeSignal(int) {
    signalDa = 1;
}

// PhotoRec counts an image in 512-byte sectors.
std::optional<qint64> sektoren(int quelle) {
    struct stat info {};
    if (::fstat(quelle, &info) != 0)
        return std::nullopt;
    if (S_ISREG(info.st_mode))
        return info.st_size / 512;
    std::uint64_t bytes = 0;
    if (S_ISBLK(info.st_mode) && ::ioctl(quelle, BLKGETSIZE64, &bytes) == 0)
        return static_cast<qint64>(bytes / 512);
    return std::nullopt;
}

// Half a second between looks, cut short when the pane reports PhotoRec's end; the pane then still has to
// close, which takes milliseconds: a few short pauses follow, then the usual ones.
class Pause {
public:
    explicit Pause(std::unique_ptr<QProcess> wecker) : m_wecker(std::move(wecker)) {}

    void warte() {
        if (m_wecker && m_wecker->state() != QProcess::NotRunning && !m_wecker->waitForFinished(500))
            return;
        if (m_wecker) {
            m_wecker.reset();
            m_kurz = 10;
        } else if (m_kurz > 0) {
            --m_kurz;
            QThread::msleep(50);
        } else {
            QThread::msleep(500);
        }
    }

private:
    std::unique_ptr<QProcess> m_wecker;
    int m_kurz = 0;
};

// The sector past the furthest find in the ablage: PhotoRec names each find after its first sector and had
// read at least up to its end. A full destination leaves no trace of the last find in the log.
qint64 reichweiteDerFunde(int ablage) {
    static const QRegularExpression name(QStringLiteral("^f(\\d{7,})"));
    qint64 weiteste = 0;
    const QDir ordner(QStringLiteral("/proc/self/fd/%1").arg(ablage));
    for (const QString& fund : ordner.entryList({QString::fromLatin1(Protokoll::fundPraefix) + QLatin1Char('*')},
                                                QDir::Dirs | QDir::NoSymLinks))
        for (const QFileInfo& datei : QDir(ordner.filePath(fund)).entryInfoList(QDir::Files | QDir::NoSymLinks))
            if (const auto treffer = name.match(datei.fileName()); treffer.hasMatch())
                weiteste = std::max(weiteste, treffer.captured(1).toLongLong() + (datei.size() + 511) / 512);
    return weiteste;
}

// Runs PhotoRec over the source into the ablage until it ended; how it ended.
Protokoll::Ende durchsuche(const Suchlauf::Suchauftrag& auftrag, int ablage, Statusdateien& status, Logbuch& logbuch) {
    const std::unique_ptr<Tmux> tmux = Tmux::starte();
    if (!tmux)
        return Protokoll::Ende::Fehlgeschlagen;
    Carver carver(auftrag, ablage, status, *tmux, logbuch);
    if (!carver.starte())
        return Protokoll::Ende::Fehlgeschlagen;
    Pause pause(tmux->wecker(QStringLiteral("ende")));
    while (carver.schaue(signalDa != 0))
        pause.warte();
    carver.beendeHart();
    const Protokoll::Ende ende = carver.ende();
    logbuch.lies();
    const QByteArray zeile =
        ende == Protokoll::Ende::Normal
            ? Suchlauf::letzteZeile(carver.letzterDurchgang(), carver.log(), sektoren(auftrag.quelleFd))
            : Suchlauf::erreichteZeile(carver.letzterDurchgang(),
                                       std::max(logbuch.reichweite(), reichweiteDerFunde(ablage)),
                                       sektoren(auftrag.quelleFd));
    if (!zeile.isEmpty() && zeile != carver.letzterDurchgang())
        status.fortschritt(zeile);
    return ende;
}

// A find PhotoRec could not write to its end is no whole clip: it goes, named as the log names it.
void entferneAbgeschnittene(int ablage, const QStringList& dateien) {
    static const QRegularExpression name(QStringLiteral("^(fund\\.\\d+)/([^/]+)$"));
    for (const QString& datei : dateien) {
        const auto treffer = name.match(datei);
        if (!treffer.hasMatch() || treffer.captured(2).startsWith(QLatin1Char('.')))
            continue;
        const Deskriptor ordner(::openat(ablage, QFile::encodeName(treffer.captured(1)).constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (ordner)
            ::unlinkat(ordner.get(), QFile::encodeName(treffer.captured(2)).constData(), 0);
    }
}

} // namespace

namespace Suchlauf {

bool signalEmpfangen() {
    return signalDa != 0;
}

void fangeSignale() {
    struct sigaction aktion {};
    aktion.sa_handler = merkeSignal;
    for (const int art : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(art, &aktion, nullptr);
    // A reader that went away must not take the driver with it. A file-size limit must not kill PhotoRec, which
    // inherits the setting: its writes then fail with EFBIG as on FAT32, and its log says so.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

void laufe(const Suchauftrag& auftrag, Statusdateien& status) {
    using Protokoll::Ende;
    // The window may have asked to stop while the password dialog was still open: PhotoRec never starts.
    if (gibtEintrag(auftrag.arbeitsordner, Protokoll::stopp)) {
        status.beende(Ende::Gestoppt);
        return;
    }
    // PhotoRec writes its log, its session and its output relative to its current folder.
    Deskriptor ablage;
    if (signalDa == 0 && ::mkdirat(auftrag.arbeitsordner, Protokoll::ablage, 0755) == 0)
        ablage = Deskriptor(
            ::openat(auftrag.arbeitsordner, Protokoll::ablage, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Logbuch logbuch(ablage.get());
    // An image that shrinks during the search (a file cut short, a card whose reader drops part of it) lost
    // what lay past its new end: failed reads count up to the size the search began with.
    const std::optional<qint64> anfangsSektoren = sektoren(auftrag.quelleFd);
    const Ende ende = ablage ? durchsuche(auftrag, ablage.get(), status, logbuch) : Ende::Fehlgeschlagen;
    if (ende == Ende::ZuGross)
        entferneAbgeschnittene(ablage.get(), logbuch.zuGrosseDateien());
    const std::optional<qint64> jetzt = sektoren(auftrag.quelleFd);
    const std::optional<qint64> grenze = anfangsSektoren ? std::max(*anfangsSektoren, jetzt.value_or(0)) : jetzt;
    const Lesefehler::Summe summe = Lesefehler::zaehle(logbuch.fehlreads(), auftrag.quelleFd, grenze);
    if (summe.stellen > 0)
        status.lesefehler(summe.stellen, summe.bytes);
    // A recording cut off by a power loss: the source's bytes behind it go beside it, for the repair. Only a
    // search that ended by itself or by the user's stop leaves finds worth that; a stop or a signal during the
    // copy cuts it short, keeping what was written.
    if (ende == Ende::Normal || ende == Ende::Gestoppt)
        Rohkopie::kopiere(auftrag.quelleFd, ablage.get(), Rohkopie::abbruch(auftrag.arbeitsordner, signalDa));
    status.beende(ende);
}

QByteArray erreichteZeile(const QByteArray& letzterDurchgang, qint64 reichweite, std::optional<qint64> sektoren) {
    static const QRegularExpression schirm(
        QStringLiteral("^Pass (\\d+) - Reading sector\\s+(\\d+)/(\\d+), (\\d+) files? found"));
    const auto treffer = schirm.match(QString::fromUtf8(letzterDurchgang));
    const qint64 gesamt = treffer.hasMatch() ? treffer.captured(3).toLongLong() : sektoren.value_or(0);
    const qint64 erreicht = std::min(reichweite, gesamt);
    if (gesamt <= 0 || erreicht <= (treffer.hasMatch() ? treffer.captured(2).toLongLong() : 0))
        return {};
    return QStringLiteral("Pass %1 - Reading sector %2/%3, %4 files found")
        .arg(treffer.hasMatch() ? treffer.captured(1) : QStringLiteral("1"),
             QString::number(erreicht).rightJustified(10, QLatin1Char(' ')), QString::number(gesamt),
             treffer.hasMatch() ? treffer.captured(4) : QStringLiteral("0"))
        .toUtf8();
}

QByteArray letzteZeile(const QByteArray& letzterDurchgang, const QByteArray& log, std::optional<qint64> sektoren) {
    static const QRegularExpression schirm(
        QStringLiteral("^Pass (\\d+) - Reading sector\\s+\\d+/(\\d+), (\\d+) files? found"));
    static const QRegularExpression durchgang(QStringLiteral("^Pass (\\d+) "), QRegularExpression::MultilineOption);
    static const QRegularExpression gefunden(QStringLiteral("^Total: (\\d+) files? found"),
                                             QRegularExpression::MultilineOption);
    // The searched partition's line ends in its size in sectors, maybe followed by its label in brackets.
    static const QRegularExpression groesse(QStringLiteral("^\\s+P \\S.*?\\s(\\d+)(?:\\s+\\[.*\\])?\\s*$"),
                                            QRegularExpression::MultilineOption);
    QString pass = QStringLiteral("1");
    QString gesamt;
    QString dateien = QStringLiteral("0");
    if (const auto treffer = schirm.match(QString::fromUtf8(letzterDurchgang)); treffer.hasMatch()) {
        pass = treffer.captured(1);
        gesamt = treffer.captured(2);
        dateien = treffer.captured(3);
    }
    const QString text = QString::fromUtf8(log);
    QString ausLog;
    for (auto it = durchgang.globalMatch(text); it.hasNext();)
        pass = it.next().captured(1);
    for (auto it = gefunden.globalMatch(text); it.hasNext();)
        dateien = it.next().captured(1);
    for (auto it = groesse.globalMatch(text); it.hasNext();)
        ausLog = it.next().captured(1);
    if (gesamt.isEmpty())
        gesamt = !ausLog.isEmpty() ? ausLog : sektoren ? QString::number(*sektoren) : QString();
    if (gesamt.isEmpty())
        return {};
    return QStringLiteral("Pass %1 - Reading sector %2/%3, %4 files found")
        .arg(pass, gesamt.rightJustified(10, QLatin1Char(' ')), gesamt, dateien)
        .toUtf8();
}

} // namespace Suchlauf
