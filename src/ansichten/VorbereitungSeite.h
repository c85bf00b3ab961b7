// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "laufwerke/Laufwerk.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class Kasten;
class LaufwerkKnopf;
class MittigGekuerzt;
class QLabel;
class QCheckBox;
class QPushButton;
class QVBoxLayout;
class SymbolZeile;

// What the preparation screen shows; the main view computes it on every change of what it reads.
struct VorbereitungsStand {
    QList<Laufwerk> laufwerke;
    std::optional<Laufwerk> gewaehlt;
    std::optional<QString> ziel;
    qint64 frei = 0;
    std::optional<QString> hinweis;
    std::optional<QString> reste; // the sentence about finds an earlier search left in the folder
    bool startbereit = false;
    QString startHinweis; // why the search can't start yet, empty when it can
};

// The screen before a search: pick the card, pick the folder, start.
class VorbereitungSeite : public QWidget {
    Q_OBJECT

public:
    explicit VorbereitungSeite(QWidget* parent = nullptr);

    void zeige(const VorbereitungsStand& stand);
    QPushButton* startKnopf() const { return m_starten; }
    // "Karte zuerst sichern": copy the card into an image in the destination before searching it.
    bool zuerstSichern() const;
    void setzeZuerstSichern(bool an);
    // The focus where the screen begins: on the chosen drive (or the first), else on "Ordner wählen …".
    // Return there starts the search as soon as it can start.
    void fokussiere();

signals:
    void neuEinlesenGeklickt();
    void ordnerWaehlenGeklickt();
    void abbildWaehlenGeklickt();
    void laufwerkGeklickt(const Laufwerk& laufwerk);
    void startenGeklickt();
    void uebernehmenGeklickt();

private:
    Kasten* baueKartenKasten();
    Kasten* baueOrdnerKasten();
    void zeigeLaufwerke(const QList<Laufwerk>& laufwerke, const std::optional<Laufwerk>& gewaehlt);
    void ordneTabFolge();

    QVBoxLayout* m_zeilen = nullptr;
    QList<LaufwerkKnopf*> m_knoepfe;
    QList<Laufwerk> m_gezeigt;
    QLabel* m_keinLaufwerk = nullptr;
    QLabel* m_ordnerRat = nullptr;
    MittigGekuerzt* m_pfad = nullptr;
    QLabel* m_frei = nullptr;
    SymbolZeile* m_hinweis = nullptr;
    QWidget* m_reste = nullptr;
    QLabel* m_resteText = nullptr;
    QPushButton* m_starten = nullptr;
    QLabel* m_startHinweis = nullptr;
    QPushButton* m_neuEinlesen = nullptr;
    QPushButton* m_abbildWaehlen = nullptr;
    QCheckBox* m_zuerstSichern = nullptr;
    QPushButton* m_ordnerWaehlen = nullptr;
};
