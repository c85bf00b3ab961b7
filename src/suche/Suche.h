// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fund/Fund.h"
#include "gemeinsam/Ergebnis.h"
#include "laufwerke/Laufwerk.h"
#include "suche/Fortschritt.h"
#include "suche/FundOrdner.h"
#include "suche/Ordnersperre.h"
#include "suche/SucheUmgebung.h"
#include "suche/Treiber.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QProcess;
class QTimer;
class Reparaturen;

// The search of one window (or of the self-test). Lives on the GUI thread; announces every change of
// `zustand`, `fortschritt` and `funde` with its signal. Destroying it leaves a running driver and the work
// folder alone.
class Suche : public QObject {
    Q_OBJECT

public:
    struct Zustand {
        enum class Art { Bereit, Laeuft, Fertig, Abgebrochen, Fehler };
        Art art = Art::Bereit;
        // The German sentence of `Fehler`; for `Abgebrochen` the one that says why, when it wasn't the user's
        // stop or a failing driver; empty otherwise.
        QString text;

        static Zustand bereit() { return {Art::Bereit, {}}; }
        static Zustand laeuft() { return {Art::Laeuft, {}}; }
        static Zustand fertig() { return {Art::Fertig, {}}; }
        static Zustand abgebrochen(QString grund = {}) { return {Art::Abgebrochen, std::move(grund)}; }
        static Zustand fehler(QString text) { return {Art::Fehler, std::move(text)}; }
        bool operator==(const Zustand&) const = default;
    };

    // What still happens after the driver's end before the finds may be saved: their evaluation, then
    // the repairs of the broken ones, each with how much of it is done.
    struct Nacharbeit {
        enum class Art { Keine, Pruefen, Reparieren };
        Art art = Art::Keine;
        int erledigt = 0;
        int gesamt = 0;
        bool operator==(const Nacharbeit&) const = default;
    };

    // `umgebung` must hold a pool.
    explicit Suche(SucheUmgebung umgebung, QObject* parent = nullptr);
    ~Suche() override;

    const Zustand& zustand() const { return m_zustand; }
    const Fortschritt& fortschritt() const { return m_fortschritt; }
    const QList<std::shared_ptr<Fund>>& funde() const { return m_funde; }
    QList<std::shared_ptr<Fund>> ausgewaehlte() const;
    // Once the search has ended, its finds are evaluated to the last and its broken MP4/MOV finds repaired;
    // each repaired clip is appended to `funde`, selected, and its broken original unselected. Always
    // `Keine` while the search runs; saving waits for it.
    const Nacharbeit& nacharbeit() const { return m_nacharbeit; }
    // Repairs `fund`, whose repair failed, with a clip the user chose anywhere on their computer; the
    // repaired clip joins `funde` as any repair does, or `reparaturAbgelehnt` says why not.
    void repariereMit(const std::shared_ptr<Fund>& fund, const QString& referenz);
    // The work folder of the current search, if any.
    std::optional<QString> ordner() const;
    const std::optional<Laufwerk>& laufwerk() const { return durchsuchung().laufwerk; }
    // The unreadable places the driver met on the card, known once the search has ended; none before.
    const std::optional<Treiber::Lesefehler>& lesefehler() const { return durchsuchung().lesefehler; }
    // While a card is copied into an image before the search: how far the copy has come.
    const std::optional<Treiber::Sicherung>& sicherung() const { return durchsuchung().sicherung; }
    // That image, in the chosen folder beside the work folder, once the search has ended; kept for the next
    // search of the same card (its map file resumes the copy) until the user deletes it.
    const std::optional<QString>& abbild() const { return durchsuchung().abbild; }
    // Deletes the image and its map file; whether they are gone.
    bool loescheAbbild();
    // The finds of rows `von` to `bis` (inclusive) are in view: their evaluations go first when the pool is busy.
    void zieheVor(int von, int bis);

    // Creates the work folder in `ziel` and launches the driver; every outcome shows in `zustand`. With
    // `zuerstSichern` the driver copies the card into an image in `ziel` first and searches that.
    void starte(const Laufwerk& laufwerk, const QString& ziel, bool zuerstSichern = false);
    // Asks the driver to stop (it answers with its end marker); only while the search runs.
    void stoppe();
    // Back to `bereit`, throwing away the work folder with every find that was not saved; after a failed save
    // the work folder stays, so its finds can be taken over later.
    void zuruecksetzen();
    // Moves the selected finds into a new dated folder beside the work folder; returns that folder's path.
    // Refused while `nacharbeit` is under way: a clip not yet evaluated would get no date, and a broken one
    // would be saved instead of its repair.
    // A find that can't be moved doesn't hold up the others; saving again moves what is left into the same
    // folder, and the work folder goes only when every selected find is saved.
    Ergebnis<QString> speichere();

    // Opens the finds of a work folder an earlier search left behind (see `Reste`) as the result of this
    // search, evaluated as usual: `fertig` when its driver had ended normally, `abgebrochen` otherwise. Saving
    // and discarding work as after any search.
    void uebernimm(const QString& ordner);

    // The names Kadrello gives things, from a time in local time.
    static QString stempel(const QDateTime& zeit); // "yyyyMMdd-HHmmss", the work folder
    static QString tag(const QDateTime& zeit);     // "yyyy-MM-dd HH-mm", the saved folder

signals:
    void zustandGeaendert();
    void fortschrittGeaendert();
    // Rows `von` to `bis` (inclusive) were appended to `funde()`.
    void fundeAngehaengt(int von, int bis);
    // Rows `von` to `bis` (inclusive) were taken out of `funde()`; the rows after them moved up.
    void fundeEntfernt(int von, int bis);
    void nacharbeitGeaendert();
    void sicherungGeaendert();
    // A repair with a clip the user chose failed; `grund` is the German sentence that says why.
    void reparaturAbgelehnt(Fund* fund, const QString& grund);
    // After every look into the work folder, whether it changed anything or not.
    void angeschaut();

private:
    // The work folder of one search while it is there, and how far saving its finds has come.
    struct Arbeitsordner {
        QString pfad;
        Ordnersperre sperre; // so no other window offers it as left behind
        // A save that failed half-way: its folder, and the finds (by url) already moved there.
        std::optional<QString> speicherOrdner;
        QSet<QString> gespeichert;
        bool speichernScheiterte = false;
    };
    // Everything one search (of a card, an image or a folder taken over) knows beyond its announced state;
    // a new search replaces it as a whole.
    struct Durchsuchung {
        std::optional<Arbeitsordner> ordner; // gone once every selected find is saved
        std::optional<Laufwerk> laufwerk;    // none for a folder taken over
        bool zuerstSichern = false;
        bool gestopptVomNutzer = false;
        // The size of every file at the last look, by url.
        QHash<QString, qint64> bekannteGroessen;
        // The fund folders as the last look read them.
        FundOrdner::Bestand bestand;
        std::optional<Treiber::Lesefehler> lesefehler;
        std::optional<Treiber::Sicherung> sicherung;
        std::optional<QString> abbild;
        // Since the driver was launched: it gets a grace period to leave its pid.
        QElapsedTimer seitStart;
    };
    // The current search's, or an empty one's when there is none.
    const Durchsuchung& durchsuchung() const;
    // The current search's work folder path; only while it has one.
    const QString& pfad() const { return m_durchsuchung->ordner->pfad; }
    // Leaves the current search, if any, for `neu` (nothing: none at all) with no finds and no progress;
    // returns the one left.
    std::optional<Durchsuchung> ersetze(std::optional<Durchsuchung> neu);

    // What an image search would lack to run, in words: the driver or the carver; nothing when both are there.
    std::optional<QString> fehltZumDurchsuchen() const;
    void starteAbbild();
    void starteKarte(const QString& helfer);
    void oeffneKarte(const QString& helfer);
    void kartenStartBeendet(int status, const QByteArray& ausgabe);
    void beginneBeobachtung();
    void beendeBeobachtung();
    void ticke();
    // Something was added to or removed from the work folder: the driver's end marker ends the search at once.
    void ordnerGeaendert();
    bool treiberVerschwunden() const;
    void aktualisiereFunde(bool fertig);
    // Ends the search after the driver's end marker `wort`, or without one (nothing) when the driver vanished.
    void beende(const std::optional<QString>& wort);
    void setzeZustand(Zustand zustand);
    void setzeFortschritt(const Fortschritt& fortschritt);
    void aktualisiereNacharbeit();
    // Makes `fund` one of `funde`, watched until its evaluation is in.
    void nimmAuf(std::shared_ptr<Fund> fund);
    // Takes out the finds `weg` holds, a run of neighbouring rows at a time, announcing each run.
    void entferne(const std::function<bool(const Fund&)>& weg);
    void leereFunde();

    SucheUmgebung m_umgebung;
    Zustand m_zustand;
    Fortschritt m_fortschritt;
    Nacharbeit m_nacharbeit;
    QList<std::shared_ptr<Fund>> m_funde;
    QHash<QString, std::shared_ptr<Fund>> m_fundNachUrl; // the finds of m_funde by their url
    std::optional<Durchsuchung> m_durchsuchung;
    // Owned by this object, so a destroyed search can't be ticked any more.
    QTimer* m_timer = nullptr;
    // The work folder while the timer runs, so the end marker needn't wait for the next look.
    QFileSystemWatcher* m_waechter = nullptr;
    Reparaturen* m_reparaturen = nullptr;
    // Counts the searches replaced, so a late answer of the password dialog for an old search is dropped.
    quint64 m_lauf = 0;
};
