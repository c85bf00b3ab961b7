// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class AuswahlZeile;
class Fund;
class FundModell;
class FundRaster;
class Meldezeile;
class QLabel;
class QPushButton;
class QStackedWidget;
class Suche;
class SymbolZeile;

// Where the last save put the clips, and how many it holds.
struct Speicherung {
    QString ordner;
    qsizetype clips = 0;
};

// The screen after a search: saved, a choice of finds, or nothing found.
class ErgebnisSeite : public QWidget {
    Q_OBJECT

public:
    ErgebnisSeite(Suche& suche, FundModell* funde, QWidget* parent = nullptr);

    // Picks the variant from the last save and the search, and fills in its texts.
    void zeige(const std::optional<Speicherung>& gespeichert, const std::optional<QString>& speicherFehler);
    // Puts the keyboard focus where the variant shown begins: the grid of a choice, else its first button.
    void fokussiere();
    QPushButton* speicherKnopf() const { return m_speichern; }
    // Says under the grid why a repair with the user's own clip failed; an empty text hides the line.
    void zeigeReparaturHinweis(const QString& text);

signals:
    void speichernGeklickt();
    void zurueckGeklickt(); // "Verwerfen" (once confirmed) and "Zurück": back to preparation
    void neueSucheGeklickt();
    void zeigenGeklickt();
    // "Mit anderem Clip reparieren …" on a find whose repair failed.
    void mitAnderemReparierenGeklickt(Fund* fund);
    // "Karte zuerst sichern …" after a search that met unreadable places.
    void zuerstSichernGeklickt();
    // "Abbild löschen": the image the search copied the card into goes.
    void abbildLoeschenGeklickt();
    void vorschauGewuenscht(const QString& pfad);
    // A sentence for the screen reader: the headline as it changes, a choice that changed.
    void ansage(const QString& text);

private:
    QWidget* baueGespeichert();
    QWidget* baueAuswahl(FundModell* funde);
    QWidget* baueNichts();
    QWidget* baueKarte();
    void zeigeKarte();
    void waehleAlle(bool ausgewaehlt);
    void auswahlGeaendert();
    // The find of the grid's current tile when its repair failed, else none.
    Fund* nichtReparierbarerFund() const;
    void zeigeReparaturMenue(const QPoint& stelle);
    void frageVerwerfen();
    QString auswahlText() const;

    Suche& m_suche;
    QStackedWidget* m_varianten;
    QWidget* m_gespeichertSeite = nullptr;
    QWidget* m_auswahlSeite = nullptr;
    QWidget* m_nichtsSeite = nullptr;
    SymbolZeile* m_gespeichert = nullptr;
    QLabel* m_gespeichertPfad = nullptr;
    QPushButton* m_zeigen = nullptr;
    Meldezeile* m_auswahlKopf = nullptr;
    QTimer m_kopfRuhe;
    FundRaster* m_raster = nullptr;
    AuswahlZeile* m_auswahlZeile = nullptr;
    QPushButton* m_speichern = nullptr;
    QPushButton* m_mitAnderem = nullptr;
    QLabel* m_reparaturHinweis = nullptr;
    FundModell* m_modell = nullptr;
    QLabel* m_fehler = nullptr;
    Meldezeile* m_nichts = nullptr;
    QPushButton* m_zurueck = nullptr;
    // Why a search ended early when the person didn't stop it, under each variant's headline.
    QLabel* m_auswahlGrund = nullptr;
    QLabel* m_nichtsGrund = nullptr;
    // Under every variant: the image a copy left, and the offer to copy a failing card first.
    QWidget* m_abbildZeile = nullptr;
    QLabel* m_abbildText = nullptr;
    QPushButton* m_zuerstSichern = nullptr;
};
