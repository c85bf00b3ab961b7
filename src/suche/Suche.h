#pragma once

#include "fund/Fund.h"
#include "gemeinsam/Ergebnis.h"
#include "laufwerke/Laufwerk.h"
#include "suche/Fortschritt.h"
#include "suche/SucheUmgebung.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The search of one window (or of the self-test). Lives on the GUI thread; announces every change of
// `zustand`, `fortschritt` and `funde` with its signal.
class Suche : public QObject {
    Q_OBJECT

public:
    struct Zustand {
        enum class Art { Bereit, Laeuft, Fertig, Abgebrochen, Fehler };
        Art art = Art::Bereit;
        QString text; // the German sentence of `Fehler`, empty otherwise

        static Zustand bereit() { return {Art::Bereit, {}}; }
        static Zustand laeuft() { return {Art::Laeuft, {}}; }
        static Zustand fertig() { return {Art::Fertig, {}}; }
        static Zustand abgebrochen() { return {Art::Abgebrochen, {}}; }
        static Zustand fehler(QString text) { return {Art::Fehler, std::move(text)}; }
        bool operator==(const Zustand&) const = default;
    };

    explicit Suche(QObject* parent = nullptr);
    explicit Suche(SucheUmgebung umgebung, QObject* parent = nullptr);
    ~Suche() override;

    const Zustand& zustand() const { return m_zustand; }
    const Fortschritt& fortschritt() const { return m_fortschritt; }
    const QList<std::shared_ptr<Fund>>& funde() const { return m_funde; }
    QList<std::shared_ptr<Fund>> ausgewaehlte() const;
    // The work folder of the current search, if any.
    const std::optional<QString>& ordner() const { return m_ordner; }

    void starte(const Laufwerk& laufwerk, const QString& ziel);
    void stoppe();
    void zuruecksetzen();
    // Moves the selected finds into a new dated folder beside the work folder; returns that folder's path.
    Ergebnis<QString> speichere();

signals:
    void zustandGeaendert();
    void fortschrittGeaendert();
    void fundeGeaendert();

private:
    SucheUmgebung m_umgebung;
    Zustand m_zustand;
    Fortschritt m_fortschritt;
    QList<std::shared_ptr<Fund>> m_funde;
    std::optional<QString> m_ordner;
};
