// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fund/Botschaft.h"
#include "fund/Medienauswertung.h"
#include "fund/Reparaturbericht.h"
#include "gemeinsam/Deskriptor.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Fund;
class QProcess;

// The worker processes that evaluate and repair finds, on the GUI thread. A worker reads one file at a
// time; a worker that crashes, exceeds its bounds or outlives its deadline is killed and replaced, and
// its file counts as unreadable (or not repaired). A repair gets a fresh worker of its own, which may write
// its one output file and ends after it. In the sandbox a worker sees only the files it is asked to read, so
// an evaluation worker takes the requests queued when it starts (a few at a time, each file bound into its
// sandbox) and ends after them; without the sandbox, evaluation workers stay for the next file. At program
// end they are killed at once, and nothing queued is delivered. Whether the sandbox works on this machine is
// tried once, without blocking, when the pool is made; requests wait for the answer.
class AuswertungsPool : public QObject {
    Q_OBJECT

public:
    struct Einstellungen {
        QString programm; // the worker
        QStringList argumente;
        int anzahl = 2; // workers at most
        std::chrono::milliseconds frist{15'000};
        QString sandkasten{}; // bubblewrap, when the workers run in its sandbox; empty: with their limits only
        // The sandbox is tried first and dropped, with the note on standard error, when it doesn't work here.
        bool erprobeSandkasten = false;
    };
    using Auswertungsrueckruf = std::function<void(const Medienauswertung&)>;
    using Reparaturrueckruf = std::function<void(const Reparaturbericht&)>;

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
    void werteAus(const QString& pfad, QObject* empfaenger, Auswertungsrueckruf ergebnis);
    // Starts the one evaluation of `fund` and returns at once; a find begun before is left alone. The findings
    // reach it through Fund::uebernimm on the GUI thread, unless it is gone by then.
    void werteAus(Fund& fund);
    // From now on the evaluations of the files `pfade`, queued or still to come, go ahead of the others (the
    // finds whose tiles are in view, when the workers are busy); replaces the files named before.
    void ziehVor(QSet<QString> pfade);

    // Queues a repair; `ergebnis` runs later on the GUI thread unless `empfaenger` is gone by then. The
    // descriptor is closed once the worker has answered or failed.
    void repariere(Reparaturauftrag auftrag, QObject* empfaenger, Reparaturrueckruf ergebnis);

    // Kills every worker and drops every request; later requests are dropped too.
    void beende();

    // Lets the workers that have nothing to do end on their own, as they do when their input ends;
    // the next request starts new ones.
    void entlasseUntaetige();

    // Nothing queued, nothing in a worker, no sandbox being tried.
    bool untaetig() const;
    // Worker processes that have not ended yet.
    int arbeiter() const { return static_cast<int>(m_arbeiter.size()); }
    const Einstellungen& einstellungen() const { return m_einstellungen; }

    // The installed worker beside the program, as many as cores (at least two), inside bubblewrap
    // where that works on this machine (tried by the pool). Says in one line on standard error (and in the
    // log category kadrello.sandkasten) when it doesn't, and the workers run with their limits only.
    static Einstellungen standard();

    // The bubblewrap arguments that run `programm` with `argumente` seeing the system's libraries, a private
    // /tmp, and of the user's files only `eingaben`: each file open on the descriptor `fd`, bound read-only at
    // `pfad`.
    struct Eingabe {
        int fd = -1;
        QString pfad;
    };
    static QStringList sandkastenArgumente(const QString& programm, const QStringList& argumente,
                                           const std::vector<Eingabe>& eingaben);

private:
    struct Arbeitsauftrag {
        Botschaft::Anfrage anfrage;
        QPointer<QObject> empfaenger;
        Auswertungsrueckruf ergebnis;        // an evaluation's
        Reparaturrueckruf reparaturergebnis; // a repair's
        Deskriptor ausgabe;                  // a repair's output file
        qint64 hoechstensBytes = 0;
        // In the sandbox: the files the request reads, opened here, each with the path the worker reads it by.
        std::vector<std::pair<Deskriptor, QString>> eingaben;
    };
    struct Arbeiter {
        std::unique_ptr<QProcess> prozess;
        QByteArray puffer;
        std::deque<Arbeitsauftrag> auftraege;        // sent and not answered yet, in order
        std::chrono::steady_clock::time_point frist; // of the first of them
        bool entlassen = false;                      // its input is closed: it takes nothing more
    };

    bool eingesperrt() const { return !m_einstellungen.sandkasten.isEmpty(); }
    bool istVorn(const Arbeitsauftrag& auftrag) const;
    void erprobeSandkasten();
    void sandkastenErprobt(bool geht);
    void verteile();
    // The requests a new worker starts with, taken off the queue: a repair alone; evaluations one at a time,
    // or in the sandbox a share of those queued. Requests whose files can't be opened are answered at once.
    std::vector<Arbeitsauftrag> nimmStapel();
    // Opens the files `auftrag` reads, for its sandbox; false when the file to evaluate or repair can't be read
    // (a raw copy or a reference that can't is left out).
    static bool oeffneEingaben(Arbeitsauftrag& auftrag);
    Arbeiter* freierArbeiter();
    // Workers that take requests or still work on one.
    int tragende() const;
    // Starts a worker for `stapel`, whose files (and a repair's output) it inherits, and hands it the requests.
    Arbeiter& starteArbeiter(std::vector<Arbeitsauftrag> stapel);
    void sende(Arbeiter& arbeiter, Arbeitsauftrag auftrag);
    void lies(Arbeiter* arbeiter);
    // Ends a worker that failed: the request it worked on counts as unreadable, those behind it go back to the
    // front of the queue.
    void verwirf(Arbeiter* arbeiter);
    void pruefeFristen();
    void stelleUhr();
    // The delivery of the answer `inhalt` (nothing: the worker failed); empty when it doesn't parse.
    static std::function<void()> zustellung(const Arbeitsauftrag& auftrag, const QByteArray* inhalt);
    static void liefere(const QPointer<QObject>& empfaenger, std::function<void()> zustellung);

    Einstellungen m_einstellungen;
    std::deque<Arbeitsauftrag> m_warteschlange;
    QSet<QString> m_vorn; // see ziehVor
    std::vector<std::unique_ptr<Arbeiter>> m_arbeiter;
    QTimer m_uhr;
    // Bubblewrap started once with no input, while it is tried; nothing is handed to a worker until it ends.
    std::unique_ptr<QProcess> m_probe;
    bool m_beendet = false;
};
