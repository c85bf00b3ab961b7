// SPDX-License-Identifier: GPL-3.0-or-later
#include "wurzel/Kartentreiber.h"

#include "rohkopie/Rohkopie.h"
#include "wurzel/Ablage.h"
#include "wurzel/Schreiber.h"
#include "wurzel/Tmux.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString befehle = QStringLiteral("partition_none,blocksize,512,fileopt,everything,disable,mov,enable,m2ts,enable,"
                                       "riff,enable,mkv,enable,mpg,enable,asf,enable,flv,enable,dv,enable,search");
constexpr qint64 fristTasten = 10'000; // ms PhotoRec gets to obey its own stop keys
constexpr qint64 fristSigint = 3'000;  // and then to obey SIGINT

volatile std::sig_atomic_t signalErhalten = 0;
void merkeSignal(int) { signalErhalten = 1; }

void fangeSignale() {
    struct sigaction aktion {};
    aktion.sa_handler = merkeSignal;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &aktion, nullptr);
}

QByteArray startzeit() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const QList<QByteArray> felder = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
    return felder.value(19);
}

bool gibt(int ordner, const char* name) {
    struct stat info {};
    return ::fstatat(ordner, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

QByteArray liesLog(int ablage) {
    const Deskriptor fd(::openat(ablage, "photorec.log", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    QFile datei;
    if (!fd || !datei.open(fd.get(), QIODevice::ReadOnly))
        return {};
    return datei.read(1 << 20);
}

enum class Grund { Keiner, Gestoppt, Voll, Entfernt, Signal };

// Everything the loop knows about the carver while it runs.
class Lauf {
public:
    Lauf(const Kartentreiber::Auftrag& auftrag, Schreiber& schreiber, const Tmux& tmux)
        : m_auftrag(auftrag), m_schreiber(schreiber), m_tmux(tmux) {}

    bool starteCarver();
    // One look at the pane; false once the carver has ended.
    bool schaue();
    const char* ergebnis() const;

private:
    void melde(const QList<QByteArray>& zeilen);
    void draenge(const QList<QByteArray>& zeilen);
    void bitteUmEnde(Grund grund);
    bool quelleDa() const;

    const Kartentreiber::Auftrag& m_auftrag;
    Schreiber& m_schreiber;
    const Tmux& m_tmux;
    pid_t m_carver = -1;
    Grund m_grund = Grund::Keiner;
    QElapsedTimer m_seit;
    bool m_unterbrochen = false;
    std::optional<int> m_status;
    QByteArray m_letzterDurchgang;
    QByteArray m_letzteZeit;
    QElapsedTimer m_quellePruefung;
};

bool Lauf::starteCarver() {
    // The pane changes into the ablage through this process's descriptor, so no path the user can rename
    // decides where PhotoRec runs. The small fixed script reads no value as code, prints PhotoRec's
    // status, which tmux 3.3 now and then fails to keep, and wakes the loop through the channel "ende"
    // (tmux's pane-died hook would do, but 3.3 skips it whenever it loses the status).
    const QString ablage = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(m_auftrag.ablage);
    const std::optional<QByteArray> pid = m_tmux.frage(
        {QStringLiteral("set-option"), QStringLiteral("-g"), QStringLiteral("remain-on-exit"), QStringLiteral("on"),
         QStringLiteral(";"), QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-P"),
         QStringLiteral("-F"), QStringLiteral("#{pane_pid}"), QStringLiteral("-x"), QStringLiteral("80"),
         QStringLiteral("-y"), QStringLiteral("24"), QStringLiteral("-s"), QStringLiteral("suche"), QStringLiteral("--"),
         QStringLiteral("/bin/bash"), QStringLiteral("-c"),
         QStringLiteral("trap : INT; cd -P -- \"$1\" || exit 1; shift; \"$@\"; s=$?; "
                        "printf '\\n%s %d\\n' KADRELLO-ENDE \"$s\"; /usr/bin/tmux wait-for -S ende; exit \"$s\""),
         QStringLiteral("suche"), ablage, QStringLiteral("/usr/bin/photorec"), QStringLiteral("/log"),
         QStringLiteral("/d"), QStringLiteral("fund"), QStringLiteral("/cmd"), m_auftrag.geraet, befehle});
    bool ok = false;
    m_carver = pid ? static_cast<pid_t>(pid->trimmed().toInt(&ok)) : -1;
    m_quellePruefung.start();
    return ok && m_carver > 0;
}

bool Lauf::quelleDa() const {
    struct stat info {};
    return ::stat(QFile::encodeName(m_auftrag.geraet).constData(), &info) == 0 && S_ISBLK(info.st_mode) &&
           info.st_rdev == m_auftrag.nummer;
}

void Lauf::melde(const QList<QByteArray>& zeilen) {
    for (QByteArray zeile : zeilen) {
        while (zeile.endsWith(' '))
            zeile.chop(1);
        if (zeile.startsWith("Pass ") && zeile.contains(" - Reading sector") && zeile != m_letzterDurchgang) {
            m_letzterDurchgang = zeile;
            m_schreiber.fortschritt(zeile);
        } else if (zeile.contains("Estimated time to completion") && zeile != m_letzteZeit) {
            m_letzteZeit = zeile;
            m_schreiber.fortschritt(zeile);
        }
    }
}

void Lauf::bitteUmEnde(Grund grund) {
    m_grund = grund;
    m_seit.start();
    // A full destination leaves PhotoRec in a dialog that only its "q" leaves; elsewhere its own stop
    // deletes the half-written file and closes report.xml.
    if (grund == Grund::Voll)
        m_tmux.frage({QStringLiteral("send-keys"), QStringLiteral("-t"), QStringLiteral("suche"), QStringLiteral("q")});
    else
        m_tmux.frage({QStringLiteral("send-keys"), QStringLiteral("-t"), QStringLiteral("suche"), QStringLiteral("s"),
                      QStringLiteral(";"), QStringLiteral("send-keys"), QStringLiteral("-t"), QStringLiteral("suche"),
                      QStringLiteral("y")});
}

void Lauf::draenge(const QList<QByteArray>& zeilen) {
    if (m_grund == Grund::Keiner) {
        const bool voll = std::any_of(zeilen.begin(), zeilen.end(),
                                      [](const QByteArray& z) { return z.contains("not enough free space"); }) ||
                          liesLog(m_auftrag.ablage).contains("No space left");
        bool entfernt = false;
        if (m_quellePruefung.elapsed() >= 1000) {
            m_quellePruefung.restart();
            entfernt = !quelleDa();
        }
        if (voll)
            bitteUmEnde(Grund::Voll);
        else if (entfernt)
            bitteUmEnde(Grund::Entfernt);
        else if (gibt(m_auftrag.arbeitsordner, ".stopp"))
            bitteUmEnde(Grund::Gestoppt);
        else if (signalErhalten)
            bitteUmEnde(Grund::Signal);
    } else if (!m_unterbrochen && m_seit.elapsed() >= fristTasten) {
        m_unterbrochen = true;
        ::kill(-m_carver, SIGINT);
    } else if (m_unterbrochen && m_seit.elapsed() >= fristTasten + fristSigint) {
        ::kill(-m_carver, SIGKILL);
    }
}

bool Lauf::schaue() {
    const std::optional<QByteArray> bild = m_tmux.frage(
        {QStringLiteral("capture-pane"), QStringLiteral("-p"), QStringLiteral("-t"), QStringLiteral("suche"),
         QStringLiteral(";"), QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"),
         QStringLiteral("suche"), QStringLiteral("#{pane_dead}|#{pane_dead_status}")});
    if (!bild)
        return false;
    QList<QByteArray> zeilen = bild->split('\n');
    while (!zeilen.isEmpty() && zeilen.last().isEmpty())
        zeilen.removeLast();
    const QByteArray zustand = zeilen.isEmpty() ? QByteArray() : zeilen.takeLast();
    melde(zeilen);
    // The script's last line tells PhotoRec has ended, even while the pane is still closing.
    static const QRegularExpression ende(QStringLiteral("^KADRELLO-ENDE (\\d+)"));
    for (const QByteArray& zeile : zeilen)
        if (const auto treffer = ende.match(QString::fromUtf8(zeile)); treffer.hasMatch())
            m_status = treffer.captured(1).toInt();
    if (m_status)
        return false;
    if (!zustand.startsWith("1|")) {
        draenge(zeilen);
        return true;
    }
    if (zustand.size() > 2)
        m_status = zustand.mid(2).toInt();
    return false;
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

const char* Lauf::ergebnis() const {
    switch (m_grund) {
    case Grund::Voll:
        return "voll";
    case Grund::Gestoppt:
        return "gestoppt";
    case Grund::Entfernt:
        return "entfernt";
    case Grund::Signal:
        return gibt(m_auftrag.arbeitsordner, ".stopp") ? "gestoppt" : "fehlgeschlagen";
    case Grund::Keiner:
        break;
    }
    return m_status == 0 ? "normal" : "fehlgeschlagen";
}

// A search that ended by itself or by the user's stop leaves finds to copy the card's bytes for; one cut
// short by a signal, a full destination or a vanished card does not. A stop during the copy cuts it short.
void kopiereRohdaten(const Kartentreiber::Auftrag& auftrag, const char* wort) {
    if (qstrcmp(wort, "normal") != 0 && qstrcmp(wort, "gestoppt") != 0)
        return;
    Rohkopie::kopiere(auftrag.karte, auftrag.ablage, Rohkopie::abbruch(auftrag.arbeitsordner, signalErhalten));
}

gid_t gruppeVon(uid_t nutzer, gid_t sonst) {
    const passwd* eintrag = ::getpwuid(nutzer);
    return eintrag ? eintrag->pw_gid : sonst;
}

} // namespace

namespace Kartentreiber {

QByteArray letzteZeileAusLog(const QByteArray& log) {
    // The searched partition's line ends in its size in sectors, maybe followed by its label in brackets.
    static const QRegularExpression groesse(QStringLiteral("^\\s+P \\S.*?\\s(\\d+)(?:\\s+\\[.*\\])?\\s*$"), QRegularExpression::MultilineOption);
    static const QRegularExpression durchgang(QStringLiteral("^Pass (\\d+) "), QRegularExpression::MultilineOption);
    static const QRegularExpression gefunden(QStringLiteral("^Total: (\\d+) files? found"), QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(log);
    QString sektoren, pass, dateien;
    for (auto it = groesse.globalMatch(text); it.hasNext();)
        sektoren = it.next().captured(1);
    for (auto it = durchgang.globalMatch(text); it.hasNext();)
        pass = it.next().captured(1);
    if (const auto treffer = gefunden.match(text); treffer.hasMatch())
        dateien = treffer.captured(1);
    if (sektoren.isEmpty() || pass.isEmpty() || dateien.isEmpty())
        return {};
    return QStringLiteral("Pass %1 - Reading sector %2/%3, %4 files found")
        .arg(pass, sektoren.rightJustified(10, QLatin1Char(' ')), sektoren, dateien)
        .toUtf8();
}

int laufe(const Auftrag& auftrag) {
    fangeSignale();
    std::optional<Schreiber> schreiber = Schreiber::starte(auftrag.arbeitsordner, auftrag.nutzer, auftrag.gruppe);
    if (!schreiber)
        return 1;
    schreiber->treiber(QByteArray::number(::getpid()) + ' ' + startzeit());

    const char* wort = "gestoppt";
    if (!gibt(auftrag.arbeitsordner, ".stopp")) {
        wort = "fehlgeschlagen";
        if (std::unique_ptr<Tmux> tmux = Tmux::starte()) {
            Lauf lauf(auftrag, *schreiber, *tmux);
            if (lauf.starteCarver()) {
                Pause pause(tmux->wecker(QStringLiteral("ende")));
                while (lauf.schaue())
                    pause.warte();
                wort = lauf.ergebnis();
            }
        }
    }
    if (qstrcmp(wort, "normal") == 0)
        if (const QByteArray zeile = letzteZeileAusLog(liesLog(auftrag.ablage)); !zeile.isEmpty())
            schreiber->fortschritt(zeile);
    kopiereRohdaten(auftrag, wort);
    Ablage::uebergib(auftrag.ablage, auftrag.nutzer, gruppeVon(auftrag.nutzer, auftrag.gruppe));
    schreiber->fertig(wort);
    return 0;
}

} // namespace Kartentreiber
