#pragma once

#include "fund/Fund.h"
#include "gemeinsam/Ergebnis.h"
#include "laufwerke/Laufwerk.h"
#include "suche/Fortschritt.h"
#include "suche/SucheUmgebung.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QProcess;
class QTimer;

// The search of one window (or of the self-test). Lives on the GUI thread; announces every change of
// `zustand`, `fortschritt` and `funde` with its signal. Destroying it leaves a running driver and the work
// folder alone.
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
    const std::optional<Laufwerk>& laufwerk() const { return m_laufwerk; }

    // Creates the work folder in `ziel` and launches the driver; every outcome shows in `zustand`.
    void starte(const Laufwerk& laufwerk, const QString& ziel);
    // Asks the driver to stop (it answers with its end marker); only while the search runs.
    void stoppe();
    // Back to `bereit`, throwing away the work folder with every find that was not saved.
    void zuruecksetzen();
    // Moves the selected finds into a new dated folder beside the work folder; returns that folder's path.
    Ergebnis<QString> speichere();

    // The names Kadrello gives things, from a time in local time.
    static QString stempel(const QDateTime& zeit);   // "yyyyMMdd-HHmmss", the work folder
    static QString tag(const QDateTime& zeit);       // "yyyy-MM-dd HH-mm", the saved folder
    static QString dateiname(const QDateTime& zeit); // "yyyy-MM-dd HH-mm-ss", a saved clip

signals:
    void zustandGeaendert();
    void fortschrittGeaendert();
    void fundeGeaendert();
    // After every look into the work folder, whether it changed anything or not.
    void angeschaut();

private:
    bool kannAbbildDurchsuchen(const Laufwerk& laufwerk) const;
    void starteAbbild();
    void starteKarte(const QString& helfer);
    void kartenStartBeendet(int status, const QByteArray& ausgabe);
    void beginneBeobachtung();
    void ticke();
    bool treiberVerschwunden() const;
    void aktualisiereFunde(bool fertig);
    void beende(bool gescheitert);
    void setzeZustand(Zustand zustand);
    void setzeFortschritt(const Fortschritt& fortschritt);
    void leereFunde();

    SucheUmgebung m_umgebung;
    Zustand m_zustand;
    Fortschritt m_fortschritt;
    QList<std::shared_ptr<Fund>> m_funde;
    QHash<QString, std::shared_ptr<Fund>> m_fundNachUrl; // the finds of m_funde by their url
    std::optional<QString> m_ordner;
    std::optional<Laufwerk> m_laufwerk;
    // Owned by this object, so a destroyed search can't be ticked any more.
    QTimer* m_timer = nullptr;
    QPointer<QProcess> m_testProzess;
    QHash<QString, qint64> m_bekannteGroessen;
    bool m_gestopptVomNutzer = false;
    // Since the driver was launched: it gets a grace period to leave its pid.
    QElapsedTimer m_seitStart;
    // Counts starts and resets, so a late answer of the password dialog for an old search is dropped.
    quint64 m_lauf = 0;
};
