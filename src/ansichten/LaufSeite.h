// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "suche/Fortschritt.h"

#include <QWidget>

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
    FundRaster* m_raster;
};
