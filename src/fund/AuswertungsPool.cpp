// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/AuswertungsPool.h"

#include "fund/Botschaft.h"
#include "fund/Grenzen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>
#include <algorithm>

namespace {

using Uhr = std::chrono::steady_clock;

std::unique_ptr<QProcess> neuerProzess(const AuswertungsPool::Einstellungen& einstellungen) {
    auto prozess = std::make_unique<QProcess>();
    prozess->setProgram(einstellungen.programm);
    prozess->setArguments(einstellungen.argumente);
    prozess->setStandardErrorFile(QProcess::nullDevice());
    prozess->setChildProcessModifier([] { Grenzen::setzeImKind(); });
    return prozess;
}

// No network, nothing writable, no other process visible: the worker only needs to read the file
// and the libraries. A read-only view of the whole tree, since requests name files anywhere.
QStringList sandkasten(const QString& auswerter) {
    return {QStringLiteral("--ro-bind"),
            QStringLiteral("/"),
            QStringLiteral("/"),
            QStringLiteral("--dev"),
            QStringLiteral("/dev"),
            QStringLiteral("--proc"),
            QStringLiteral("/proc"),
            QStringLiteral("--unshare-all"),
            QStringLiteral("--die-with-parent"),
            QStringLiteral("--new-session"),
            QStringLiteral("--cap-drop"),
            QStringLiteral("ALL"),
            QStringLiteral("--"),
            auswerter};
}

// Whether bubblewrap can start the worker here: it needs unprivileged user namespaces, which
// containers and hardened kernels may refuse. The worker ends at once when its input is empty.
bool sandkastenGeht(const AuswertungsPool::Einstellungen& einstellungen) {
    const auto prozess = neuerProzess(einstellungen);
    prozess->setStandardInputFile(QProcess::nullDevice());
    prozess->start(QIODevice::ReadOnly);
    if (!prozess->waitForFinished(3000)) {
        prozess->kill();
        prozess->waitForFinished(1000);
        return false;
    }
    return prozess->exitStatus() == QProcess::NormalExit && prozess->exitCode() == 0;
}

void beendeVorDemEndeDerAnwendung() {
    auswertungsPool().beende();
}

} // namespace

AuswertungsPool::AuswertungsPool(Einstellungen einstellungen, QObject* parent)
    : QObject(parent), m_einstellungen(std::move(einstellungen)) {
    m_uhr.setSingleShot(true);
    connect(&m_uhr, &QTimer::timeout, this, &AuswertungsPool::pruefeFristen);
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
        Einstellungen eingesperrt = einstellungen;
        eingesperrt.programm = bwrap;
        eingesperrt.argumente = sandkasten(einstellungen.programm);
        if (sandkastenGeht(eingesperrt))
            return eingesperrt;
    }
    return einstellungen;
}

void AuswertungsPool::werteAus(const QString& pfad, QObject* empfaenger, Ergebnis ergebnis) {
    if (m_beendet)
        return;
    Auftrag auftrag;
    auftrag.anfrage.pfad = pfad;
    auftrag.anfrage.frist = m_einstellungen.frist;
    auftrag.empfaenger = empfaenger;
    auftrag.ergebnis = std::move(ergebnis);
    m_warteschlange.push_back(std::move(auftrag));
    verteile();
}

void AuswertungsPool::repariere(Reparaturauftrag reparatur, QObject* empfaenger, Reparaturergebnis ergebnis) {
    if (m_beendet)
        return;
    Auftrag auftrag;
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
    return m_warteschlange.empty() &&
           std::none_of(m_arbeiter.begin(), m_arbeiter.end(), [](const auto& a) { return a->auftrag.has_value(); });
}

void AuswertungsPool::beende() {
    m_beendet = true;
    m_warteschlange.clear();
    m_uhr.stop();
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
        if (!arbeiter->auftrag) {
            arbeiter->entlassen = true;
            arbeiter->prozess->closeWriteChannel();
        }
}

void AuswertungsPool::verteile() {
    while (!m_warteschlange.empty()) {
        Auftrag auftrag = std::move(m_warteschlange.front());
        m_warteschlange.pop_front();
        if (!auftrag.empfaenger)
            continue; // the find is gone: nobody wants to know
        const bool reparatur = auftrag.anfrage.art == Botschaft::Art::Reparatur;
        Arbeiter* arbeiter = reparatur ? nullptr : freierArbeiter();
        if (arbeiter == nullptr) {
            // A repair makes room by sending an idle evaluation worker home.
            if (reparatur && tragende() >= m_einstellungen.anzahl)
                for (const auto& untaetig : m_arbeiter)
                    if (!untaetig->auftrag && !untaetig->entlassen) {
                        untaetig->entlassen = true;
                        untaetig->prozess->closeWriteChannel();
                        break;
                    }
            if (tragende() >= m_einstellungen.anzahl) {
                m_warteschlange.push_front(std::move(auftrag));
                break;
            }
            arbeiter = &starteArbeiter(reparatur ? &auftrag : nullptr);
        }
        arbeiter->prozess->write(Botschaft::rahmen(Botschaft::anfrage(auftrag.anfrage)));
        if (reparatur) {
            // One request only: the worker ends once it has answered.
            arbeiter->prozess->closeWriteChannel();
            arbeiter->entlassen = true;
        }
        arbeiter->frist = Uhr::now() + auftrag.anfrage.frist + nachfrist;
        arbeiter->auftrag = std::move(auftrag);
    }
    stelleUhr();
}

AuswertungsPool::Arbeiter* AuswertungsPool::freierArbeiter() {
    for (const auto& arbeiter : m_arbeiter)
        if (!arbeiter->auftrag && !arbeiter->entlassen)
            return arbeiter.get();
    return nullptr;
}

int AuswertungsPool::tragende() const {
    return static_cast<int>(
        std::count_if(m_arbeiter.begin(), m_arbeiter.end(), [](const auto& a) { return a->auftrag || !a->entlassen; }));
}

AuswertungsPool::Arbeiter& AuswertungsPool::starteArbeiter(const Auftrag* reparatur) {
    auto arbeiter = std::make_unique<Arbeiter>();
    arbeiter->prozess = neuerProzess(m_einstellungen);
    if (reparatur != nullptr) {
        const int ausgabe = reparatur->ausgabe.get();
        const auto hoechstens = static_cast<unsigned long long>(std::max<qint64>(0, reparatur->hoechstensBytes));
        arbeiter->prozess->setChildProcessModifier(
            [ausgabe, hoechstens] { Grenzen::setzeImKind(ausgabe, hoechstens); });
    }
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
    return *roh;
}

void AuswertungsPool::lies(Arbeiter* arbeiter) {
    arbeiter->puffer += arbeiter->prozess->readAllStandardOutput();
    bool kaputt = false;
    while (const auto inhalt = Botschaft::nimmRahmen(arbeiter->puffer, kaputt)) {
        // An answer nobody asked for, or one that does not parse, means the worker is not ours to trust.
        std::function<void()> zu = arbeiter->auftrag ? zustellung(*arbeiter->auftrag, &*inhalt) : nullptr;
        if (!zu) {
            verwirf(arbeiter);
            return;
        }
        const QPointer<QObject> empfaenger = arbeiter->auftrag->empfaenger;
        arbeiter->auftrag.reset();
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
    QProcess* prozess = weg->prozess.release();
    prozess->disconnect(this);
    if (prozess->state() == QProcess::NotRunning) {
        prozess->deleteLater();
    } else {
        // Gone once reaped; until then the pool owns it, so that its end reaps it at the latest.
        prozess->setParent(this);
        connect(prozess, &QProcess::finished, prozess, &QObject::deleteLater);
        prozess->kill();
    }
    if (weg->auftrag)
        liefere(weg->auftrag->empfaenger, zustellung(*weg->auftrag, nullptr));
    verteile();
}

void AuswertungsPool::pruefeFristen() {
    const auto jetzt = Uhr::now();
    std::vector<Arbeiter*> abgelaufen;
    for (const auto& arbeiter : m_arbeiter)
        if (arbeiter->auftrag && arbeiter->frist <= jetzt)
            abgelaufen.push_back(arbeiter.get());
    for (Arbeiter* arbeiter : abgelaufen)
        verwirf(arbeiter);
    stelleUhr();
}

void AuswertungsPool::stelleUhr() {
    std::optional<Uhr::time_point> naechste;
    for (const auto& arbeiter : m_arbeiter)
        if (arbeiter->auftrag && (!naechste || arbeiter->frist < *naechste))
            naechste = arbeiter->frist;
    if (!naechste) {
        m_uhr.stop();
        return;
    }
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(*naechste - Uhr::now());
    m_uhr.start(std::max(rest, std::chrono::milliseconds(0)));
}

std::function<void()> AuswertungsPool::zustellung(const Auftrag& auftrag, const QByteArray* inhalt) {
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

AuswertungsPool& auswertungsPool() {
    static AuswertungsPool pool(AuswertungsPool::standard());
    static const bool angemeldet = (qAddPostRoutine(beendeVorDemEndeDerAnwendung), true);
    Q_UNUSED(angemeldet);
    return pool;
}
