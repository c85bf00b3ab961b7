#include "suche/Suche.h"

// Placeholder until the search lands.
Suche::Suche(QObject* parent) : Suche(SucheUmgebung::standard(), parent) {}
Suche::Suche(SucheUmgebung umgebung, QObject* parent) : QObject(parent), m_umgebung(std::move(umgebung)) {}
Suche::~Suche() = default;

QList<std::shared_ptr<Fund>> Suche::ausgewaehlte() const {
    QList<std::shared_ptr<Fund>> auswahl;
    for (const auto& fund : m_funde)
        if (fund->ausgewaehlt())
            auswahl.append(fund);
    return auswahl;
}

void Suche::starte(const Laufwerk&, const QString&) {}
void Suche::stoppe() {}
void Suche::zuruecksetzen() {}
Ergebnis<QString> Suche::speichere() { return Ergebnis<QString>::fehler(QStringLiteral("Noch nicht gebaut.")); }

SucheUmgebung SucheUmgebung::standard() { return {}; }
std::optional<Fortschritt> Fortschritt::aus(const QString&) { return std::nullopt; }
