// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fund/Botschaft.h"
#include "fund/Medienauswertung.h"
#include "fund/Reparaturbericht.h"
#include "gemeinsam/Deskriptor.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

// The worker processes that evaluate and repair finds, on the GUI thread. A worker reads one file at a
// time; a worker that crashes, exceeds its bounds or outlives its deadline is killed and replaced, and
// its file counts as unreadable (or not repaired). Evaluation workers start when there is work and stay
// for the next file; a repair gets a fresh worker of its own, which may write its one output file and
// ends after it. At program end they are killed at once, and nothing queued is delivered.
class AuswertungsPool : public QObject {
    Q_OBJECT

public:
    struct Einstellungen {
        QString programm; // the worker itself, or bubblewrap with the worker in `argumente`
        QStringList argumente;
        int anzahl = 2; // workers at most
        std::chrono::milliseconds frist{15'000};
    };
    using Ergebnis = std::function<void(const Medienauswertung&)>;
    using Reparaturergebnis = std::function<void(const Reparaturbericht&)>;

    struct Reparaturauftrag {
        QString kaputt;
        QString roh; // empty without one
        QStringList referenzen;
        Deskriptor ausgabe; // the output file, open for writing: the only file the worker may write
        qint64 hoechstensBytes = 0;
        std::chrono::milliseconds frist{0};
    };

    // How long past its deadline a worker may take before it is killed: the worker keeps the
    // deadline itself where FFmpeg lets it, and answers late only when something hangs.
    static constexpr std::chrono::milliseconds nachfrist{500};

    explicit AuswertungsPool(Einstellungen einstellungen, QObject* parent = nullptr);
    ~AuswertungsPool() override;

    // Queues `pfad`; `ergebnis` runs later on the GUI thread unless `empfaenger` is gone by then.
    void werteAus(const QString& pfad, QObject* empfaenger, Ergebnis ergebnis);

    // Queues a repair; `ergebnis` runs later on the GUI thread unless `empfaenger` is gone by then. The
    // descriptor is closed once the worker has answered or failed.
    void repariere(Reparaturauftrag auftrag, QObject* empfaenger, Reparaturergebnis ergebnis);

    // Kills every worker and drops every request; later requests are dropped too.
    void beende();

    // Lets the workers that have nothing to do end on their own, as they do when their input ends;
    // the next request starts new ones.
    void entlasseUntaetige();

    // Nothing queued, nothing in a worker.
    bool untaetig() const;
    // Worker processes that have not ended yet.
    int arbeiter() const { return static_cast<int>(m_arbeiter.size()); }
    const Einstellungen& einstellungen() const { return m_einstellungen; }

    // The installed worker beside the program, as many as cores (at least two), inside bubblewrap
    // where that works on this machine.
    static Einstellungen standard();

private:
    struct Auftrag {
        Botschaft::Anfrage anfrage;
        QPointer<QObject> empfaenger;
        Ergebnis ergebnis;                   // an evaluation's
        Reparaturergebnis reparaturergebnis; // a repair's
        Deskriptor ausgabe;                  // a repair's output file
        qint64 hoechstensBytes = 0;
    };
    struct Arbeiter {
        std::unique_ptr<QProcess> prozess;
        QByteArray puffer;
        std::optional<Auftrag> auftrag;
        std::chrono::steady_clock::time_point frist;
        bool entlassen = false; // its input is closed: it takes nothing more
    };

    void verteile();
    Arbeiter* freierArbeiter();
    // Workers that take requests or still work on one.
    int tragende() const;
    // `reparatur`: the one request of a repair worker, whose output it inherits.
    Arbeiter& starteArbeiter(const Auftrag* reparatur);
    void lies(Arbeiter* arbeiter);
    // Ends a worker that failed: its request counts as unreadable.
    void verwirf(Arbeiter* arbeiter);
    void pruefeFristen();
    void stelleUhr();
    // The delivery of the answer `inhalt` (nothing: the worker failed); empty when it doesn't parse.
    static std::function<void()> zustellung(const Auftrag& auftrag, const QByteArray* inhalt);
    static void liefere(const QPointer<QObject>& empfaenger, std::function<void()> zustellung);

    Einstellungen m_einstellungen;
    std::deque<Auftrag> m_warteschlange;
    std::vector<std::unique_ptr<Arbeiter>> m_arbeiter;
    QTimer m_uhr;
    bool m_beendet = false;
};

// The program's pool, made on first use with `standard()`; ended just before the application object.
AuswertungsPool& auswertungsPool();
