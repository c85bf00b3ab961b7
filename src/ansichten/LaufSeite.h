// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "suche/Fortschritt.h"
#include "suche/Treiber.h"

#include <QWidget>

#include <optional>

class FundModell;
class FundRaster;
class QLabel;
class QProgressBar;
class QPushButton;

// The screen while the carver runs: progress bar, status line, "Abbrechen", the count and the finds so far.
class LaufSeite : public QWidget {
    Q_OBJECT

public:
    LaufSeite(FundModell* funde, QWidget* parent = nullptr);

    // Progress and status line; while the search is being ended, the status line keeps saying so.
    void zeigeFortschritt(const Fortschritt& fortschritt);
    // While the card is copied into an image, before PhotoRec reports: the copy's progress instead.
    void zeigeSicherung(const std::optional<Treiber::Sicherung>& sicherung, const Fortschritt& fortschritt);
    // After "Abbrechen": "Die Suche wird beendet …" and no second press, until `zuruecksetzen`.
    void zeigeBeenden();
    void zuruecksetzen();
    void zeigeAnzahl(qsizetype anzahl);
    // The focus on the grid: a stray Return there plays a clip instead of stopping the search.
    void fokussiere();

signals:
    void abbrechenGeklickt();
    void vorschauGewuenscht(const QString& pfad);

private:
    QProgressBar* m_balken;
    QLabel* m_text;
    QLabel* m_anzahl;
    QPushButton* m_abbrechen;
    bool m_beendet = false;
    std::optional<Treiber::Sicherung> m_sicherung;
    FundRaster* m_raster;
};
