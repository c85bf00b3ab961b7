// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fund/Fund.h"
#include "fund/Reparaturbericht.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class AuswertungsPool;

// The repairs of one ended search, on the GUI thread. Once every find is evaluated, each MP4/MOV that
// doesn't play, or not to its end, is repaired on the evaluation pool with the search's healthy clips
// as references. The worker writes into a hidden file opened here and handed to it; only a whole repair
// is renamed to "<name>-repariert.<ext>" beside its original, so a crash never leaves a half-written
// clip under that name. A repair that decodes becomes a new find, evaluated before it is handed over;
// the broken one is unselected then. Everything else leaves no file behind and marks the broken find
// `Misslungen`.
class Reparaturen : public QObject {
    Q_OBJECT

public:
    using Neu = std::function<void(std::shared_ptr<Fund> repariert)>;

    // `neu` takes each repaired find; the repairs run on `pool`, and their results are evaluated there.
    Reparaturen(Neu neu, AuswertungsPool& pool, QObject* parent = nullptr);
    ~Reparaturen() override;

    // Starts once every find of `funde` is evaluated. Once per search: later calls do nothing. What an
    // earlier run of the same folder left is taken as it stands: a repaired clip found beside its
    // original marks that one repaired (and unselects it), and a repair that never finished starts again.
    void beginne(const QList<std::shared_ptr<Fund>>& funde);
    // Repairs `kaputt`, whose repair failed, with a clip the user chose; `abgelehnt` tells why when
    // that doesn't work either. Only after `beginne`, and only once at a time per find.
    void repariereMit(const std::shared_ptr<Fund>& kaputt, const QString& referenz);
    // Drops what is planned or under way (results that come later are ignored, outputs not handed over
    // yet are removed) and allows a new start. Destruction does the same.
    void verwirf();
    // Begun, and a repair still planned, running or being evaluated.
    bool laufen() const;
    // The repairs of this search so far: how many have ended, of how many begun.
    int erledigt() const { return m_erledigt; }
    int gesamt() const { return m_gesamt; }

    // "<folder>/f0012345-repariert.mp4" beside "<folder>/f0012345.mp4".
    static QString ausgabePfad(const QString& kaputt);
    // Whether `pfad` is named as a repair's output; such a name never comes from the carver.
    static bool istAusgabe(const QString& pfad);
    // "<folder>/f0012345.mp4" for "<folder>/f0012345-repariert.mp4"; nothing for any other name.
    static std::optional<QString> originalVon(const QString& ausgabe);
    // "<folder>/.f0012345-repariert.mp4.teil": where the worker writes until the repair is whole.
    static QString teilPfad(const QString& kaputt);
    // "<folder>/.f0012345.mp4.roh": the card's bytes from the carved file's start on, when the driver left them.
    static QString rohPfad(const QString& kaputt);
    // The finds that may lend `kaputt` their set-up, best first: the same container first, the longest first.
    static QStringList referenzen(const Fund& kaputt, const QList<std::shared_ptr<Fund>>& funde);
    // Twice what the repair takes from the page cache, and never less than half a minute.
    static std::chrono::milliseconds frist(qint64 bytes);

signals:
    // `erledigt`, `gesamt` or `laufen` changed.
    void fortschrittGeaendert();
    // A repair with a clip the user chose failed; `grund` says why, in German.
    void abgelehnt(Fund* kaputt, const QString& grund);

private:
    void pruefe();
    void uebernimmFruehere();
    void starte(const std::shared_ptr<Fund>& kaputt, const QStringList& referenzen, bool vomNutzer);
    void fertig(const std::shared_ptr<Fund>& kaputt, const Reparaturbericht& bericht);
    void misslungen(const Fund& kaputt, const QString& grund = {});
    // Hands the repaired finds over in the order of their originals, as far as those are done.
    void liefereInReihe();

    // One repair under way, in the order they were started.
    struct Platz {
        std::shared_ptr<Fund> kaputt;
        QString teil; // the worker's output until it is whole
        bool vomNutzer = false;
        std::shared_ptr<Fund> neu; // the repaired find, once it has been evaluated and plays
        bool fertig = false;
    };
    Platz* platzVon(const Fund& kaputt);

    Neu m_neu;
    AuswertungsPool& m_pool;
    // Receives the pool's answers and the evaluations; replaced by `verwirf`, so nothing old arrives.
    std::unique_ptr<QObject> m_empfaenger;
    QList<std::shared_ptr<Fund>> m_funde;
    QList<std::shared_ptr<Fund>> m_neue; // repaired, being evaluated
    std::deque<Platz> m_reihe;
    bool m_begonnen = false;
    bool m_geplant = false;
    int m_erledigt = 0;
    int m_gesamt = 0;
};
