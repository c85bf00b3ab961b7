// SPDX-License-Identifier: GPL-3.0-or-later
#include "treiber/Carver.h"

#include "gemeinsam/Deskriptor.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString befehle = QStringLiteral("partition_none,blocksize,512,fileopt,everything,disable,mov,enable,m2ts,enable,"
                                       "riff,enable,mkv,enable,mpg,enable,asf,enable,flv,enable,dv,enable,search");
const QString sitzung = QStringLiteral("suche");
constexpr qint64 fristTasten = 10'000; // ms PhotoRec gets to obey its own stop keys
constexpr qint64 fristSigint = 3'000;  // and then to obey SIGINT

} // namespace

QByteArray Carver::log() const {
    const Deskriptor fd(::openat(m_ablage, "photorec.log", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    QFile datei;
    if (!fd || !datei.open(fd.get(), QIODevice::ReadOnly))
        return {};
    return datei.read(1 << 20);
}

bool Carver::starte() {
    // The pane enters the ablage through this process's descriptor, so no name anyone renames decides where
    // PhotoRec runs. The small fixed script reads no value as code, prints PhotoRec's exit status, which tmux
    // 3.3 now and then fails to keep, and wakes the driver through the channel "ende" (tmux's pane-died hook
    // would do, but 3.3 skips it whenever it loses the status). SIGINT is caught, not ignored, which PhotoRec
    // would inherit.
    QStringList befehl{QStringLiteral("/bin/bash"),
                       QStringLiteral("-c"),
                       QStringLiteral("trap : INT; cd -P -- \"$1\" || exit 1; shift; \"$@\"; s=$?; "
                                      "printf '\\n%s %d\\n' KADRELLO-ENDE \"$s\"; /usr/bin/tmux wait-for -S ende; "
                                      "exit \"$s\""),
                       sitzung,
                       QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(m_ablage),
                       m_auftrag.carver,
                       QStringLiteral("/log"),
                       QStringLiteral("/d"),
                       QStringLiteral("fund"),
                       QStringLiteral("/cmd"),
                       m_auftrag.quelle,
                       befehle};
    for (QString& argument : befehl)
        argument = Tmux::woertlich(argument);
    const std::optional<QByteArray> pid = m_tmux.frage(
        QStringList{QStringLiteral("set-option"), QStringLiteral("-g"), QStringLiteral("remain-on-exit"),
                    QStringLiteral("on"), QStringLiteral(";"), QStringLiteral("new-session"), QStringLiteral("-d"),
                    QStringLiteral("-P"), QStringLiteral("-F"), QStringLiteral("#{pane_pid}"), QStringLiteral("-x"),
                    QStringLiteral("80"), QStringLiteral("-y"), QStringLiteral("24"), QStringLiteral("-s"), sitzung,
                    QStringLiteral("--")} +
        befehl);
    bool ok = false;
    // A pane is a process group of its own, led by its shell.
    m_gruppe = pid ? static_cast<pid_t>(pid->trimmed().toInt(&ok)) : -1;
    m_quellePruefung.start();
    return ok && m_gruppe > 0;
}

bool Carver::quelleDa() const {
    // A pulled card or a deleted or replaced image: the name no longer leads to the source opened at the start.
    struct stat amNamen {};
    struct stat offen {};
    return ::stat(QFile::encodeName(m_auftrag.beobachtet).constData(), &amNamen) == 0 &&
           ::fstat(m_auftrag.quelleFd, &offen) == 0 && amNamen.st_dev == offen.st_dev && amNamen.st_ino == offen.st_ino;
}

void Carver::melde(const QList<QByteArray>& zeilen) {
    for (QByteArray zeile : zeilen) {
        while (zeile.endsWith(' '))
            zeile.chop(1);
        if (zeile.startsWith("Pass ") && zeile.contains(" - Reading sector") && zeile != m_letzterDurchgang) {
            m_letzterDurchgang = zeile;
            m_notizen.fortschritt(zeile);
        } else if (zeile.contains("Estimated time to completion") && zeile != m_letzteZeit) {
            m_letzteZeit = zeile;
            m_notizen.fortschritt(zeile);
        }
    }
}

void Carver::bitteUmEnde(Grund grund) {
    m_grund = grund;
    m_seit.start();
    // A full destination leaves PhotoRec in a dialog at full CPU that only its "q" leaves; elsewhere its own
    // stop deletes the half-written file and closes report.xml.
    if (grund == Grund::Voll)
        m_tmux.frage({QStringLiteral("send-keys"), QStringLiteral("-t"), sitzung, QStringLiteral("q")});
    else
        m_tmux.frage({QStringLiteral("send-keys"), QStringLiteral("-t"), sitzung, QStringLiteral("s"),
                      QStringLiteral(";"), QStringLiteral("send-keys"), QStringLiteral("-t"), sitzung,
                      QStringLiteral("y")});
}

void Carver::draenge(const QList<QByteArray>& zeilen, bool signal) {
    if (m_grund == Grund::Keiner) {
        m_logbuch.lies();
        const bool voll = std::any_of(zeilen.begin(), zeilen.end(),
                                      [](const QByteArray& z) { return z.contains("not enough free space"); }) ||
                          m_logbuch.voll();
        bool entfernt = false;
        if (m_quellePruefung.elapsed() >= 1000) {
            m_quellePruefung.restart();
            entfernt = !quelleDa();
        }
        if (voll)
            bitteUmEnde(Grund::Voll);
        else if (m_logbuch.zuGross())
            bitteUmEnde(Grund::ZuGross);
        else if (gibtEintrag(m_auftrag.arbeitsordner, Protokoll::stopp))
            bitteUmEnde(Grund::Gestoppt);
        else if (entfernt)
            bitteUmEnde(Grund::Entfernt);
        else if (signal)
            bitteUmEnde(Grund::Signal);
    } else if (!m_unterbrochen && m_seit.elapsed() >= fristTasten) {
        m_unterbrochen = true;
        ::kill(-m_gruppe, SIGINT);
    } else if (m_unterbrochen && m_seit.elapsed() >= fristTasten + fristSigint) {
        ::kill(-m_gruppe, SIGKILL);
    }
}

bool Carver::schaue(bool signal) {
    const std::optional<QByteArray> bild =
        m_tmux.frage({QStringLiteral("capture-pane"), QStringLiteral("-p"), QStringLiteral("-t"), sitzung,
                      QStringLiteral(";"), QStringLiteral("display-message"), QStringLiteral("-p"),
                      QStringLiteral("-t"), sitzung, QStringLiteral("#{pane_dead}|#{pane_dead_status}")});
    if (!bild)
        return false;
    QList<QByteArray> zeilen = bild->split('\n');
    while (!zeilen.isEmpty() && zeilen.last().isEmpty())
        zeilen.removeLast();
    const QByteArray zustand = zeilen.isEmpty() ? QByteArray() : zeilen.takeLast();
    melde(zeilen);
    // The script's last line tells PhotoRec has ended, even while the pane is still closing.
    static const QRegularExpression endzeile(QStringLiteral("^KADRELLO-ENDE (\\d+)"));
    for (const QByteArray& zeile : zeilen)
        if (const auto treffer = endzeile.match(QString::fromUtf8(zeile)); treffer.hasMatch())
            m_ausgang = treffer.captured(1).toInt();
    if (m_ausgang)
        return false;
    if (!zustand.startsWith("1|")) {
        draenge(zeilen, signal);
        return true;
    }
    if (zustand.size() > 2)
        m_ausgang = zustand.mid(2).toInt();
    return false;
}

bool Carver::laeuftNoch() const {
    return m_gruppe > 0 && ::kill(-m_gruppe, 0) == 0;
}

void Carver::beendeHart() {
    if (m_ausgang || !laeuftNoch())
        return;
    m_grund = Grund::Hart;
    ::kill(-m_gruppe, SIGINT);
    for (int i = 0; i < 20 && laeuftNoch(); ++i)
        QThread::msleep(50);
    ::kill(-m_gruppe, SIGKILL);
}

Protokoll::Ende Carver::ende() const {
    using Protokoll::Ende;
    switch (m_grund) {
    case Grund::Voll:
        return Ende::Voll;
    case Grund::ZuGross:
        return Ende::ZuGross;
    case Grund::Gestoppt:
        return Ende::Gestoppt;
    case Grund::Entfernt:
        return Ende::Entfernt;
    case Grund::Signal:
        // Only the window's own stop makes a search "gestoppt"; one ended from outside did not finish.
        return gibtEintrag(m_auftrag.arbeitsordner, Protokoll::stopp) ? Ende::Gestoppt : Ende::Fehlgeschlagen;
    case Grund::Hart:
        return Ende::Fehlgeschlagen;
    case Grund::Keiner:
        break;
    }
    // A carver that ended by itself may have met a source that went away, or cut a find at the destination's
    // largest file between two looks.
    if (!quelleDa())
        return Ende::Entfernt;
    m_logbuch.lies();
    if (m_logbuch.zuGross())
        return Ende::ZuGross;
    return m_ausgang == 0 ? Ende::Normal : Ende::Fehlgeschlagen;
}
