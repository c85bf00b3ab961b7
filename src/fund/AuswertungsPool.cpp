// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/AuswertungsPool.h"

#include "fund/Botschaft.h"
#include "fund/Fund.h"
#include "fund/Grenzen.h"
#include "gemeinsam/Logbuch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Uhr = std::chrono::steady_clock;

// Stages of evaluation requests one sandboxed worker takes: the more are queued, the fewer worker starts they
// cost, while the workers still share the queue's tail.
constexpr std::size_t hoechstensJeStapel = 16;

// The loader's own name for a link at the top of the tree (merged /usr: "usr/lib").
QString verweis(const char* pfad) {
    char ziel[4096] = {};
    const ssize_t laenge = ::readlink(pfad, ziel, sizeof ziel - 1);
    return laenge > 0 ? QFile::decodeName(QByteArray(ziel, laenge)) : QString();
}

std::unique_ptr<QProcess> neuerProzess(const AuswertungsPool::Einstellungen& einstellungen,
                                       const std::vector<AuswertungsPool::Eingabe>& eingaben = {}) {
    auto prozess = std::make_unique<QProcess>();
    if (einstellungen.sandkasten.isEmpty()) {
        prozess->setProgram(einstellungen.programm);
        prozess->setArguments(einstellungen.argumente);
    } else {
        prozess->setProgram(einstellungen.sandkasten);
        prozess->setArguments(
            AuswertungsPool::sandkastenArgumente(einstellungen.programm, einstellungen.argumente, eingaben));
    }
    prozess->setStandardErrorFile(QProcess::nullDevice());
    prozess->setChildProcessModifier([] { Grenzen::setzeImKind(); });
    return prozess;
}

// How long bubblewrap may take to start the worker with no input before the sandbox counts as unusable.
constexpr std::chrono::seconds probenFrist{3};

// A process that may be inside one of its own signals: deleted once it has ended, killed first if needed.
void lasseGehen(std::unique_ptr<QProcess> prozess, QObject* eigner) {
    QProcess* roh = prozess.release();
    roh->disconnect(eigner);
    if (roh->state() == QProcess::NotRunning) {
        roh->deleteLater();
        return;
    }
    // Gone once reaped; until then `eigner` owns it, so that its end reaps it at the latest.
    roh->setParent(eigner);
    QObject::connect(roh, &QProcess::finished, roh, &QObject::deleteLater);
    roh->kill();
}

void meldeOhneSandkasten() {
    const QString satz = QStringLiteral("Hinweis: Kadrello kann die gefundenen Clips hier nicht in einem Sandkasten "
                                        "(bubblewrap) auswerten, sondern nur mit Grenzen für Speicher und Rechenzeit.");
    std::fprintf(stderr, "%s\n", satz.toLocal8Bit().constData());
    std::fflush(stderr);
    qCInfo(lcSandkasten).noquote() << satz;
}

Deskriptor oeffneLesend(const QString& pfad, bool linkErlaubt) {
    // O_NONBLOCK: a FIFO under a find's name must not hang the GUI thread.
    Deskriptor fd(::open(QFile::encodeName(pfad).constData(),
                         O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (linkErlaubt ? 0 : O_NOFOLLOW)));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return fd;
}

} // namespace

AuswertungsPool::AuswertungsPool(Einstellungen einstellungen, QObject* parent)
    : QObject(parent), m_einstellungen(std::move(einstellungen)) {
    m_uhr.setSingleShot(true);
    connect(&m_uhr, &QTimer::timeout, this, &AuswertungsPool::pruefeFristen);
    if (m_einstellungen.erprobeSandkasten && eingesperrt())
        erprobeSandkasten();
}

// Whether bubblewrap can start the worker here: it needs unprivileged user namespaces, which containers and
// hardened kernels may refuse. The worker ends at once when its input is empty.
void AuswertungsPool::erprobeSandkasten() {
    m_probe = neuerProzess(m_einstellungen);
    m_probe->setStandardInputFile(QProcess::nullDevice());
    QProcess* probe = m_probe.get();
    connect(probe, &QProcess::finished, this, [this](int status, QProcess::ExitStatus art) {
        sandkastenErprobt(art == QProcess::NormalExit && status == 0);
    });
    connect(probe, &QProcess::errorOccurred, this, [this](QProcess::ProcessError fehler) {
        if (fehler == QProcess::FailedToStart)
            sandkastenErprobt(false);
    });
    QTimer::singleShot(probenFrist, probe, [this] { sandkastenErprobt(false); });
    probe->start(QIODevice::ReadOnly);
}

void AuswertungsPool::sandkastenErprobt(bool geht) {
    if (!m_probe)
        return;
    lasseGehen(std::move(m_probe), this);
    if (!geht) {
        m_einstellungen.sandkasten.clear();
        meldeOhneSandkasten();
    }
    verteile();
}

AuswertungsPool::~AuswertungsPool() {
    beende();
}

AuswertungsPool::Einstellungen AuswertungsPool::standard() {
    Einstellungen einstellungen;
    einstellungen.anzahl = std::max(2, QThread::idealThreadCount());
    einstellungen.programm =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" KADRELLO_AUSWERTER_RELATIV));
    const QString bwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
    // Run as root, bubblewrap drops its capabilities and with them the death signal: it would outlive a
    // killed Kadrello. Root gets the limits alone.
    if (!bwrap.isEmpty() && ::geteuid() != 0 && QFileInfo(einstellungen.programm).isExecutable()) {
        einstellungen.sandkasten = bwrap;
        einstellungen.erprobeSandkasten = true;
    } else {
        meldeOhneSandkasten();
    }
    return einstellungen;
}

QStringList AuswertungsPool::sandkastenArgumente(const QString& programm, const QStringList& argumente,
                                                 const std::vector<Eingabe>& eingaben) {
    // No network (and with it none of the session's abstract sockets), no other process, no capability.
    QStringList sandkasten;
    sandkasten << QStringLiteral("--unshare-all") << QStringLiteral("--die-with-parent")
               << QStringLiteral("--new-session") << QStringLiteral("--cap-drop") << QStringLiteral("ALL");
    sandkasten << QStringLiteral("--ro-bind") << QStringLiteral("/usr") << QStringLiteral("/usr");
    // The system's libraries and the loader's list of them; nothing else of /etc, no home, no /run.
    for (const char* oben : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        const QString name = QString::fromLatin1(oben);
        if (const QString ziel = verweis(oben); !ziel.isEmpty())
            sandkasten << QStringLiteral("--symlink") << ziel << name;
        else if (QFileInfo(name).isDir())
            sandkasten << QStringLiteral("--ro-bind") << name << name;
    }
    sandkasten << QStringLiteral("--ro-bind-try") << QStringLiteral("/etc/ld.so.cache")
               << QStringLiteral("/etc/ld.so.cache");
    if (!programm.startsWith(QStringLiteral("/usr/")))
        sandkasten << QStringLiteral("--ro-bind") << programm << programm;
    sandkasten << QStringLiteral("--dev") << QStringLiteral("/dev") << QStringLiteral("--proc")
               << QStringLiteral("/proc") << QStringLiteral("--tmpfs") << QStringLiteral("/tmp");
    // Each file by the descriptor opened here, so what the worker reads is what was asked for.
    for (const Eingabe& eingabe : eingaben)
        sandkasten << QStringLiteral("--ro-bind-fd") << QString::number(eingabe.fd) << eingabe.pfad;
    return sandkasten << QStringLiteral("--") << programm << argumente;
}

void AuswertungsPool::werteAus(const QString& pfad, QObject* empfaenger, Auswertungsrueckruf ergebnis) {
    if (m_beendet)
        return;
    Arbeitsauftrag auftrag;
    auftrag.anfrage.pfad = pfad;
    auftrag.anfrage.frist = m_einstellungen.frist;
    auftrag.empfaenger = empfaenger;
    auftrag.ergebnis = std::move(ergebnis);
    // Behind those that go first as well, ahead of all others.
    auto stelle = m_warteschlange.end();
    if (istVorn(auftrag))
        stelle = std::find_if(m_warteschlange.begin(), m_warteschlange.end(),
                              [this](const Arbeitsauftrag& anderer) { return !istVorn(anderer); });
    m_warteschlange.insert(stelle, std::move(auftrag));
    verteile();
}

void AuswertungsPool::werteAus(Fund& fund) {
    if (!fund.beginneAuswertung())
        return;
    // Delivered to the find only while it lives; a find destroyed first gets nothing.
    werteAus(fund.url(), &fund, [ziel = &fund](const Medienauswertung& auswertung) { ziel->uebernimm(auswertung); });
}

void AuswertungsPool::ziehVor(QSet<QString> pfade) {
    m_vorn = std::move(pfade);
    std::stable_partition(m_warteschlange.begin(), m_warteschlange.end(),
                          [this](const Arbeitsauftrag& auftrag) { return istVorn(auftrag); });
}

bool AuswertungsPool::istVorn(const Arbeitsauftrag& auftrag) const {
    return auftrag.anfrage.art == Botschaft::Art::Auswertung && m_vorn.contains(auftrag.anfrage.pfad);
}

void AuswertungsPool::repariere(Reparaturauftrag reparatur, QObject* empfaenger, Reparaturrueckruf ergebnis) {
    if (m_beendet)
        return;
    Arbeitsauftrag auftrag;
    auftrag.anfrage.art = Botschaft::Art::Reparatur;
    auftrag.anfrage.pfad = reparatur.kaputt;
    auftrag.anfrage.frist = reparatur.frist;
    auftrag.anfrage.roh = reparatur.roh;
    auftrag.anfrage.referenzen = reparatur.referenzen;
    auftrag.anfrage.ausgabe = reparatur.ausgabe.get();
    auftrag.empfaenger = empfaenger;
    auftrag.reparaturergebnis = std::move(ergebnis);
    auftrag.ausgabe = std::move(reparatur.ausgabe);
    auftrag.hoechstensBytes = reparatur.hoechstensBytes;
    m_warteschlange.push_back(std::move(auftrag));
    verteile();
}

bool AuswertungsPool::untaetig() const {
    return !m_probe && m_warteschlange.empty() &&
           std::all_of(m_arbeiter.begin(), m_arbeiter.end(), [](const auto& a) { return a->auftraege.empty(); });
}

void AuswertungsPool::beende() {
    m_beendet = true;
    m_warteschlange.clear();
    m_uhr.stop();
    if (m_probe) {
        m_probe->disconnect(this);
        m_probe->kill();
        m_probe->waitForFinished(100);
        m_probe.reset();
    }
    // Every worker gets its signal before any is reaped, so the end costs one kill, not one per worker.
    for (const auto& arbeiter : m_arbeiter) {
        arbeiter->prozess->disconnect(this);
        arbeiter->prozess->kill();
    }
    // Only reaping is left: a killed process is gone within milliseconds.
    for (const auto& arbeiter : m_arbeiter)
        arbeiter->prozess->waitForFinished(100);
    m_arbeiter.clear();
}

void AuswertungsPool::entlasseUntaetige() {
    for (const auto& arbeiter : m_arbeiter)
        if (arbeiter->auftraege.empty()) {
            arbeiter->entlassen = true;
            arbeiter->prozess->closeWriteChannel();
        }
}

void AuswertungsPool::verteile() {
    if (m_probe)
        return; // the answer of the sandbox's probe distributes the queue
    while (!m_warteschlange.empty()) {
        if (!m_warteschlange.front().empfaenger) {
            m_warteschlange.pop_front(); // the find is gone: nobody wants to know
            continue;
        }
        const bool reparatur = m_warteschlange.front().anfrage.art == Botschaft::Art::Reparatur;
        if (!reparatur && !eingesperrt())
            if (Arbeiter* frei = freierArbeiter()) {
                Arbeitsauftrag auftrag = std::move(m_warteschlange.front());
                m_warteschlange.pop_front();
                sende(*frei, std::move(auftrag));
                continue;
            }
        // A repair makes room by sending an idle evaluation worker home.
        if (reparatur && tragende() >= m_einstellungen.anzahl)
            for (const auto& untaetig : m_arbeiter)
                if (untaetig->auftraege.empty() && !untaetig->entlassen) {
                    untaetig->entlassen = true;
                    untaetig->prozess->closeWriteChannel();
                    break;
                }
        if (tragende() >= m_einstellungen.anzahl)
            break;
        if (std::vector<Arbeitsauftrag> stapel = nimmStapel(); !stapel.empty())
            starteArbeiter(std::move(stapel));
    }
    stelleUhr();
}

std::vector<AuswertungsPool::Arbeitsauftrag> AuswertungsPool::nimmStapel() {
    const bool reparatur = m_warteschlange.front().anfrage.art == Botschaft::Art::Reparatur;
    const std::size_t anteil = (m_warteschlange.size() + static_cast<std::size_t>(m_einstellungen.anzahl) - 1) /
                               static_cast<std::size_t>(m_einstellungen.anzahl);
    const std::size_t hoechstens =
        reparatur || !eingesperrt() ? 1 : std::clamp<std::size_t>(anteil, 1, hoechstensJeStapel);
    std::vector<Arbeitsauftrag> stapel;
    while (stapel.size() < hoechstens && !m_warteschlange.empty()) {
        Arbeitsauftrag& vorn = m_warteschlange.front();
        const bool auchReparatur = vorn.anfrage.art == Botschaft::Art::Reparatur;
        if (!stapel.empty() && auchReparatur)
            break;
        Arbeitsauftrag auftrag = std::move(vorn);
        m_warteschlange.pop_front();
        if (!auftrag.empfaenger)
            continue;
        if (eingesperrt() && auftrag.eingaben.empty() && !oeffneEingaben(auftrag)) {
            liefere(auftrag.empfaenger, zustellung(auftrag, nullptr));
            continue;
        }
        stapel.push_back(std::move(auftrag));
    }
    return stapel;
}

bool AuswertungsPool::oeffneEingaben(Arbeitsauftrag& auftrag) {
    Botschaft::Anfrage& anfrage = auftrag.anfrage;
    // The worker finds each file where it was asked for, whatever its own current folder.
    const auto absolut = [](QString& pfad) { pfad = QFileInfo(pfad).absoluteFilePath(); };
    absolut(anfrage.pfad);
    if (!anfrage.roh.isEmpty())
        absolut(anfrage.roh);
    std::for_each(anfrage.referenzen.begin(), anfrage.referenzen.end(), absolut);
    // A carved file and its raw copy are never links; a clip to evaluate or a reference the user picked may be.
    std::vector<std::pair<QString, bool>> pfade{{anfrage.pfad, anfrage.art == Botschaft::Art::Auswertung}};
    if (!anfrage.roh.isEmpty())
        pfade.emplace_back(anfrage.roh, false);
    for (const QString& referenz : anfrage.referenzen)
        pfade.emplace_back(referenz, true);
    for (const auto& [pfad, linkErlaubt] : pfade) {
        Deskriptor fd = oeffneLesend(pfad, linkErlaubt);
        // A reference or raw copy that can't be read only leaves the repair without it.
        if (!fd && pfad == anfrage.pfad)
            return false;
        if (fd)
            auftrag.eingaben.emplace_back(std::move(fd), pfad);
    }
    return true;
}

AuswertungsPool::Arbeiter* AuswertungsPool::freierArbeiter() {
    for (const auto& arbeiter : m_arbeiter)
        if (arbeiter->auftraege.empty() && !arbeiter->entlassen)
            return arbeiter.get();
    return nullptr;
}

int AuswertungsPool::tragende() const {
    return static_cast<int>(std::count_if(m_arbeiter.begin(), m_arbeiter.end(),
                                          [](const auto& a) { return !a->auftraege.empty() || !a->entlassen; }));
}

AuswertungsPool::Arbeiter& AuswertungsPool::starteArbeiter(std::vector<Arbeitsauftrag> stapel) {
    std::vector<Eingabe> eingaben;
    std::vector<int> erben;
    for (const Arbeitsauftrag& auftrag : stapel)
        for (const auto& [fd, pfad] : auftrag.eingaben) {
            eingaben.push_back({fd.get(), pfad});
            erben.push_back(fd.get());
        }
    auto arbeiter = std::make_unique<Arbeiter>();
    arbeiter->prozess = neuerProzess(m_einstellungen, eingaben);
    const Arbeitsauftrag& erster = stapel.front();
    const bool reparatur = erster.anfrage.art == Botschaft::Art::Reparatur;
    const int ausgabe = reparatur ? erster.ausgabe.get() : -1;
    const auto hoechstens = static_cast<unsigned long long>(std::max<qint64>(0, erster.hoechstensBytes));
    // The files bound into the sandbox reach bubblewrap under their numbers, the repair's output the worker.
    arbeiter->prozess->setChildProcessModifier([ausgabe, hoechstens, erben] {
        if (ausgabe >= 0)
            Grenzen::setzeImKind(ausgabe, hoechstens);
        else
            Grenzen::setzeImKind();
        for (const int fd : erben)
            ::fcntl(fd, F_SETFD, 0);
    });
    Arbeiter* roh = arbeiter.get();
    QProcess& prozess = *arbeiter->prozess;
    connect(&prozess, &QProcess::readyReadStandardOutput, this, [this, roh] { lies(roh); });
    connect(&prozess, &QProcess::finished, this, [this, roh] { verwirf(roh); });
    connect(&prozess, &QProcess::errorOccurred, this, [this, roh](QProcess::ProcessError fehler) {
        // A write error means the worker is gone; `finished` follows for everything but a failed start.
        if (fehler == QProcess::FailedToStart)
            verwirf(roh);
    });
    m_arbeiter.push_back(std::move(arbeiter));
    prozess.start(QIODevice::ReadWrite);
    for (Arbeitsauftrag& auftrag : stapel)
        sende(*roh, std::move(auftrag));
    // A repair worker answers its one request and ends; in the sandbox so does an evaluation worker, which
    // can read no other file.
    if (reparatur || eingesperrt()) {
        roh->prozess->closeWriteChannel();
        roh->entlassen = true;
    }
    return *roh;
}

void AuswertungsPool::sende(Arbeiter& arbeiter, Arbeitsauftrag auftrag) {
    arbeiter.prozess->write(Botschaft::rahmen(Botschaft::anfrage(auftrag.anfrage)));
    if (arbeiter.auftraege.empty())
        arbeiter.frist = Uhr::now() + auftrag.anfrage.frist + nachfrist;
    arbeiter.auftraege.push_back(std::move(auftrag));
}

void AuswertungsPool::lies(Arbeiter* arbeiter) {
    arbeiter->puffer += arbeiter->prozess->readAllStandardOutput();
    bool kaputt = false;
    while (const auto inhalt = Botschaft::nimmRahmen(arbeiter->puffer, kaputt)) {
        // An answer nobody asked for, or one that does not parse, means the worker is not ours to trust.
        std::function<void()> zu =
            !arbeiter->auftraege.empty() ? zustellung(arbeiter->auftraege.front(), &*inhalt) : nullptr;
        if (!zu) {
            verwirf(arbeiter);
            return;
        }
        const QPointer<QObject> empfaenger = arbeiter->auftraege.front().empfaenger;
        arbeiter->auftraege.pop_front();
        // The worker goes on with the next at once: its time starts now.
        if (!arbeiter->auftraege.empty())
            arbeiter->frist = Uhr::now() + arbeiter->auftraege.front().anfrage.frist + nachfrist;
        liefere(empfaenger, std::move(zu));
    }
    if (kaputt) {
        verwirf(arbeiter);
        return;
    }
    verteile();
}

void AuswertungsPool::verwirf(Arbeiter* arbeiter) {
    const auto stelle =
        std::find_if(m_arbeiter.begin(), m_arbeiter.end(), [arbeiter](const auto& a) { return a.get() == arbeiter; });
    if (stelle == m_arbeiter.end())
        return;
    std::unique_ptr<Arbeiter> weg = std::move(*stelle);
    m_arbeiter.erase(stelle);
    // This may run inside a signal of the process itself, which must not be deleted under it.
    lasseGehen(std::move(weg->prozess), this);
    if (!weg->auftraege.empty()) {
        liefere(weg->auftraege.front().empfaenger, zustellung(weg->auftraege.front(), nullptr));
        weg->auftraege.pop_front();
        // The files behind the one that failed were never looked at: another worker takes them.
        for (auto auftrag = weg->auftraege.rbegin(); auftrag != weg->auftraege.rend(); ++auftrag)
            m_warteschlange.push_front(std::move(*auftrag));
    }
    verteile();
}

void AuswertungsPool::pruefeFristen() {
    const auto jetzt = Uhr::now();
    std::vector<Arbeiter*> abgelaufen;
    for (const auto& arbeiter : m_arbeiter)
        if (!arbeiter->auftraege.empty() && arbeiter->frist <= jetzt)
            abgelaufen.push_back(arbeiter.get());
    for (Arbeiter* arbeiter : abgelaufen)
        verwirf(arbeiter);
    stelleUhr();
}

void AuswertungsPool::stelleUhr() {
    std::optional<Uhr::time_point> naechste;
    for (const auto& arbeiter : m_arbeiter)
        if (!arbeiter->auftraege.empty() && (!naechste || arbeiter->frist < *naechste))
            naechste = arbeiter->frist;
    if (!naechste) {
        m_uhr.stop();
        return;
    }
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(*naechste - Uhr::now());
    m_uhr.start(std::max(rest, std::chrono::milliseconds(0)));
}

std::function<void()> AuswertungsPool::zustellung(const Arbeitsauftrag& auftrag, const QByteArray* inhalt) {
    if (auftrag.anfrage.art == Botschaft::Art::Reparatur) {
        const auto bericht = inhalt ? Botschaft::leseReparaturAntwort(*inhalt) : std::optional(Reparaturbericht{});
        if (!bericht)
            return {};
        return [ergebnis = auftrag.reparaturergebnis, bericht = *bericht] { ergebnis(bericht); };
    }
    const auto auswertung = inhalt ? Botschaft::leseAntwort(*inhalt) : std::optional(Medienauswertung{});
    if (!auswertung)
        return {};
    return [ergebnis = auftrag.ergebnis, auswertung = *auswertung] { ergebnis(auswertung); };
}

void AuswertungsPool::liefere(const QPointer<QObject>& empfaenger, std::function<void()> zustellung) {
    if (!empfaenger || !zustellung)
        return;
    // Later, from the event loop: the receiver may queue further requests while it takes the result.
    QMetaObject::invokeMethod(empfaenger, std::move(zustellung), Qt::QueuedConnection);
}
