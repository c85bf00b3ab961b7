#include "ansichten/Hauptansicht.h"

#include "suche/Suche.h"

// Placeholder until the screens land.
Hauptansicht::Hauptansicht(QWidget* parent) : QWidget(parent), m_suche(std::make_unique<Suche>()) {
    setMinimumSize(780, 580);
}
Hauptansicht::~Hauptansicht() = default;
