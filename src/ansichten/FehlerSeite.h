// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class SymbolZeile;

// The screen for a search that could not start or failed: its message, what to do about it, and the way back.
class FehlerSeite : public QWidget {
    Q_OBJECT

public:
    explicit FehlerSeite(QWidget* parent = nullptr);
    void zeige(const QString& text);
    // The focus on "Zurück", the one way on; screen readers read the message and the advice with it, as
    // the button's description.
    void fokussiere();

signals:
    void zurueckGeklickt();

private:
    SymbolZeile* m_meldung;
    QLabel* m_rat;
    QPushButton* m_zurueck;
};
