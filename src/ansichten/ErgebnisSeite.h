// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class AuswahlZeile;
class FundModell;
class QLabel;
class QPushButton;
class QStackedWidget;
class Suche;
class SymbolZeile;

// The screen after a search: saved, a choice of finds, or nothing found.
class ErgebnisSeite : public QWidget {
    Q_OBJECT

public:
    ErgebnisSeite(Suche& suche, FundModell* funde, QWidget* parent = nullptr);

    // Picks the variant from the last save and the search, and fills in its texts.
    void zeige(const std::optional<QString>& gespeichert, const std::optional<QString>& speicherFehler);
    QPushButton* speicherKnopf() const { return m_speichern; }

signals:
    void speichernGeklickt();
    void zurueckGeklickt(); // "Verwerfen" and "Zurück": back to preparation
    void neueSucheGeklickt();
    void zeigenGeklickt();

private:
    QWidget* baueGespeichert();
    QWidget* baueAuswahl(FundModell* funde);
    QWidget* baueNichts();
    void waehleAlle(bool ausgewaehlt);
    void auswahlGeaendert();

    Suche& m_suche;
    QStackedWidget* m_varianten;
    QWidget* m_gespeichertSeite = nullptr;
    QWidget* m_auswahlSeite = nullptr;
    QWidget* m_nichtsSeite = nullptr;
    SymbolZeile* m_gespeichert = nullptr;
    QLabel* m_auswahlKopf = nullptr;
    AuswahlZeile* m_auswahlZeile = nullptr;
    QPushButton* m_speichern = nullptr;
    QLabel* m_fehler = nullptr;
    QLabel* m_nichts = nullptr;
    // Why a search ended early when the person didn't stop it, under each variant's headline.
    QLabel* m_auswahlGrund = nullptr;
    QLabel* m_nichtsGrund = nullptr;
    bool m_sammelt = false;
};
