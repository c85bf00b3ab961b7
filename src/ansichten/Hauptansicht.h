// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ansichten/AnsichtUmgebung.h"
#include "laufwerke/Laufwerk.h"
#include "suche/Suche.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class Ansager;
class ErgebnisSeite;
class Fund;
class FehlerSeite;
class QLabel;
class FundModell;
class LaufSeite;
class QPushButton;
class QScreen;
class QStackedWidget;
class Suche;
class VorbereitungSeite;
class Wachhalter;

// The content of one window: a header and the screen that fits the state of the window's own search.
// Owns that search for as long as it lives. GUI thread only.
class Hauptansicht : public QWidget {
    Q_OBJECT

public:
    explicit Hauptansicht(AnsichtUmgebung umgebung, QWidget* parent = nullptr);
    ~Hauptansicht() override;

    Suche& suche() { return *m_suche; }
    // Whether a logind lock against sleep is held now.
    bool haeltWach() const;

    const QList<Laufwerk>& laufwerke() const { return m_laufwerke; }
    const std::optional<Laufwerk>& gewaehlt() const { return m_gewaehlt; }
    const std::optional<QString>& ziel() const { return m_ziel; }
    const std::optional<QString>& gespeichert() const { return m_gespeichert; }
    const std::optional<QString>& speicherFehler() const { return m_speicherFehler; }
    // The screen shown now: "vorbereitung", "laufend", "ergebnis" or "fehler" as its object name.
    QWidget* seite() const;
    // What the window said to screen readers so far, oldest first.
    const QStringList& angesagt() const;

    // The smallest content size that fits on `bildschirm` (780 × 580 where there is room for it), and the
    // size a new window starts with there.
    static QSize mindestGroesse(const QScreen* bildschirm);
    static QSize anfangsGroesse(const QScreen* bildschirm);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void baue();
    void verbinde();
    // Reads the drive list again; `danach` runs once it is shown.
    void neuEinlesen(std::function<void()> danach = {});
    void ordnerWaehlen();
    void speichern();
    void starten();
    void abbildWaehlen();
    void zurueckZurVorbereitung();
    void testVorgaben();

    void zeigeZustand();
    void zeigeFunde();
    void zeigeVorbereitung();
    void zeigeErgebnis();
    void fokussiereSeite();
    // The share of a running search in the title and on the task bar; nothing once it has ended.
    void zeigeFortschrittAussen();
    void spieleAb(const QString& clip);
    void zeigeOrdner();
    // A short message under the screen, read out as well; it goes with the next change of screen.
    void melde(const QString& text);
    void passeAnBildschirm();
    QPushButton* standardKnopf() const;
    void benachrichtigeWennFertig();
    void mitAnderemReparieren(Fund* fund);
    void drueckeReturn();

    AnsichtUmgebung m_umgebung;
    std::unique_ptr<Suche> m_suche;
    QList<Laufwerk> m_laufwerke;
    quint64 m_laufwerkAnfrage = 0; // counts readings of the drive list, so a late answer is dropped
    std::optional<Laufwerk> m_gewaehlt;
    QList<Laufwerk> m_eigeneAbbilder; // image files the user chose, listed after the drives
    std::optional<QString> m_ziel;
    std::optional<QString> m_gespeichert;
    qsizetype m_gespeichertClips = 0;
    std::optional<QString> m_speicherFehler;
    std::optional<QString> m_reste; // the work folder offered for taking over

    FundModell* m_funde = nullptr;
    Wachhalter* m_wachhalter = nullptr;
    Suche::Zustand::Art m_letzteArt = Suche::Zustand::Art::Bereit;
    // A search ended; its notification waits for the checks and repairs of its clips.
    bool m_benachrichtigen = false;
    QStackedWidget* m_seiten = nullptr;
    VorbereitungSeite* m_vorbereitung = nullptr;
    LaufSeite* m_lauf = nullptr;
    ErgebnisSeite* m_ergebnis = nullptr;
    FehlerSeite* m_fehler = nullptr;
    QLabel* m_meldung = nullptr;
    Ansager* m_ansager = nullptr;
    // The share in percent and the number of finds, as the title and the task bar show them.
    std::optional<std::pair<qint64, qsizetype>> m_aussen;
    bool m_gezeigt = false;
};
