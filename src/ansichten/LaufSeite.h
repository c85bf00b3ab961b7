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

    void zeigeFortschritt(const Fortschritt& fortschritt);
    void zeigeAnzahl(qsizetype anzahl);

signals:
    void abbrechenGeklickt();

private:
    QProgressBar* m_balken;
    QLabel* m_text;
    QLabel* m_anzahl;
    FundRaster* m_raster;
};
