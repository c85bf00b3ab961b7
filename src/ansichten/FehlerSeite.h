// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class SymbolZeile;

// The screen for a search that could not start or failed: its message and the way back.
class FehlerSeite : public QWidget {
    Q_OBJECT

public:
    explicit FehlerSeite(QWidget* parent = nullptr);
    void zeige(const QString& text);

signals:
    void zurueckGeklickt();

private:
    SymbolZeile* m_meldung;
};
