// SPDX-License-Identifier: GPL-3.0-or-later
#include "start/Selbsttest.h"

#include "fund/AuswertungsPool.h"
#include "gemeinsam/GroessenText.h"
#include "start/Signalwaechter.h"
#include "suche/Reste.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace Selbsttest {
namespace {

constexpr int probenAbstandMs = 300;

void drucke(const QString& zeile) {
    const QByteArray bytes = (zeile + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // A reader of a pipe sees each line as it comes, and a killed run keeps what it printed.
    std::fflush(stdout);
}

double anteil(const Fortschritt& fortschritt) {
    if (fortschritt.gesamt <= 0)
        return 0;
    return std::min(1.0, static_cast<double>(fortschritt.gelesen) / static_cast<double>(fortschritt.gesamt));
}

QString escape(const QString& text) {
    QString aus;
    for (const char32_t zeichen : text.toUcs4()) {
        switch (zeichen) {
        case U'"':
            aus += QStringLiteral("\\\"");
            break;
        case U'\\':
            aus += QStringLiteral("\\\\");
            break;
        case U'\n':
            aus += QStringLiteral("\\n");
            break;
        case U'\r':
            aus += QStringLiteral("\\r");
            break;
        case U'\t':
            aus += QStringLiteral("\\t");
            break;
        case U'\0':
            aus += QStringLiteral("\\0");
            break;
        default:
            if (zeichen < 0x20 || (zeichen >= 0x7f && zeichen < 0xa0))
                aus += QStringLiteral("\\u{%1}").arg(static_cast<uint>(zeichen), 0, 16);
            else
                aus += QString::fromUcs4(&zeichen, 1);
        }
    }
    return aus;
}

QStringList eintraege(const QString& ordner) {
    return QDir(ordner).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// One run: each step is started by a timer of the event loop, so the search's own timer and the
// evaluation results get through between the steps. The end of the search and of the last evaluation
// cut the current pause short: they are waited for, not polled.
class Selbsttestlauf : public QObject {
public:
    Selbsttestlauf(QString ziel, std::shared_ptr<AuswertungsPool> pool, std::function<void()> zumSchluss)
        : m_ziel(std::move(ziel)), m_zumSchluss(std::move(zumSchluss)), m_pool(pool),
          m_suche(SucheUmgebung::standard(std::move(pool))) {
        // Ctrl+C, kill or a closed terminal stop the search as a person would: what was found so far is still
        // listed and saved. Once the search is over, a signal ends the run at once and leaves the finds
        // where they are, for the window to take over.
        connect(&m_waechter, &Signalwaechter::empfangen, this, [this] {
            if (m_berichtet) {
                brichAb();
                return;
            }
            m_stoppGewuenscht = true;
            m_suche.stoppe();
        });
        m_probenTakt.setSingleShot(true);
        m_probenTakt.setInterval(probenAbstandMs);
        connect(&m_probenTakt, &QTimer::timeout, this, &Selbsttestlauf::probe);
        connect(&m_suche, &Suche::zustandGeaendert, this, [this] {
            if (m_probenTakt.isActive() && m_suche.zustand() != Suche::Zustand::laeuft()) {
                m_probenTakt.stop();
                probe();
            }
        });
    }

    void beginne(const QString& abbild) {
        if (const auto reste = Reste::finde(m_ziel))
            drucke(QStringLiteral("Hinweis: ") + reste->text() +
                   QStringLiteral(" Im Fenster lassen sie sich mit „Übernehmen“ öffnen."));
        const QFileInfo info(abbild);
        const qint64 groesse = info.exists() ? info.size() : 0;
        m_suche.starte({abbild, QStringLiteral("Test"), groesse, true}, m_ziel);
        if (m_stoppGewuenscht)
            m_suche.stoppe();
        if (m_suche.zustand() == Suche::Zustand::laeuft())
            m_probenTakt.start();
        else
            berichteZustand();
    }

private:
    void probe() {
        if (const auto zeile = m_probe.probe(m_suche.fortschritt(), m_suche.funde().size()))
            drucke(*zeile);
        if (m_suche.zustand() == Suche::Zustand::laeuft())
            m_probenTakt.start();
        else
            berichteZustand();
    }

    // The finds are listed and saved once every evaluation and repair is in, as the window's saving waits
    // for them: each one ends within its own deadline, however slow the machine.
    void berichteZustand() {
        m_berichtet = true;
        drucke(QStringLiteral("Zustand: ") + zustandsText(m_suche.zustand()));
        if (m_suche.zustand().art == Suche::Zustand::Art::Abgebrochen && !m_suche.zustand().text.isEmpty())
            drucke(QStringLiteral("Grund: ") + m_suche.zustand().text);
        if (const auto& lesefehler = m_suche.lesefehler())
            drucke(QStringLiteral("Lesefehler: %1").arg(lesefehler->stellen));
        connect(&m_suche, &Suche::nacharbeitGeaendert, this, &Selbsttestlauf::schliesseAbWennFertig);
        schliesseAbWennFertig();
    }

    // The finds as they stand, and where they stay: nothing is saved, nothing thrown away.
    void brichAb() {
        if (m_abgeschlossen)
            return;
        m_abgeschlossen = true;
        for (const auto& fund : m_suche.funde())
            drucke(fundZeile(*fund));
        if (m_suche.ordner())
            drucke(
                QStringLiteral("Speichern fehlgeschlagen: Der Lauf wurde vor dem Speichern beendet. Die Clips liegen "
                               "noch in „%1“ und lassen sich im Fenster übernehmen.")
                    .arg(*m_suche.ordner()));
        else
            drucke(QStringLiteral("Speichern fehlgeschlagen: Der Lauf wurde vor dem Speichern beendet."));
        beende();
    }

    void beende() {
        std::fflush(stdout);
        // The workers would go on with what they were given; the next look at the folder starts them again.
        m_pool->beende();
        if (m_zumSchluss)
            m_zumSchluss();
        // _exit: static destructors would wait for evaluations still running in the pool.
        ::_exit(0);
    }

    void schliesseAbWennFertig() {
        if (m_suche.nacharbeit().art == Suche::Nacharbeit::Art::Keine && !m_abgeschlossen)
            schliesseAb();
    }

    void schliesseAb() {
        m_abgeschlossen = true;
        for (const auto& fund : m_suche.funde())
            drucke(fundZeile(*fund));
        const Ergebnis<QString> gespeichert = m_suche.speichere();
        if (gespeichert)
            drucke(gespeichertZeile(gespeichert.wert(), eintraege(gespeichert.wert())));
        else
            drucke(QStringLiteral("Speichern fehlgeschlagen: ") + gespeichert.beschreibung());
        beende();
    }

    QString m_ziel;
    std::function<void()> m_zumSchluss;
    std::shared_ptr<AuswertungsPool> m_pool;
    Suche m_suche;
    Fortschrittsprobe m_probe;
    Signalwaechter m_waechter{SIGTERM, SIGINT, SIGHUP};
    bool m_stoppGewuenscht = false;
    bool m_berichtet = false; // the state line is out: the search is over
    QTimer m_probenTakt;
    bool m_abgeschlossen = false;
};

} // namespace

std::optional<QString> Fortschrittsprobe::probe(const Fortschritt& fortschritt, qsizetype anzahlFunde) {
    const double jetzt = anteil(fortschritt);
    if (!(jetzt - m_zuletzt >= 0.25 || (jetzt == 1.0 && m_zuletzt < 1.0)))
        return std::nullopt;
    m_zuletzt = jetzt;
    return QStringLiteral("Fortschritt: Durchgang %1, %2 %, %3 Funde")
        .arg(fortschritt.durchgang)
        .arg(fortschritt.prozent())
        .arg(anzahlFunde);
}

QString zustandsText(const Suche::Zustand& zustand) {
    switch (zustand.art) {
    case Suche::Zustand::Art::Bereit:
        return QStringLiteral("bereit");
    case Suche::Zustand::Art::Laeuft:
        return QStringLiteral("laeuft");
    case Suche::Zustand::Art::Fertig:
        return QStringLiteral("fertig");
    case Suche::Zustand::Art::Abgebrochen:
        return QStringLiteral("abgebrochen");
    case Suche::Zustand::Art::Fehler:
        return QStringLiteral("fehler(\"") + escape(zustand.text) + QStringLiteral("\")");
    }
    return {};
}

QString fundZeile(const Fund& fund) {
    const auto lesbar = fund.lesbar();
    const QChar tab(QLatin1Char('\t'));
    return QStringLiteral("Fund: ") + QFileInfo(fund.url()).fileName() + tab + groessenText(fund.groesse()) + tab +
           QStringLiteral("Dauer ") + fund.dauerText().value_or(QStringLiteral("-")) + tab + QStringLiteral("lesbar ") +
           (lesbar ? (*lesbar ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("-")) + tab +
           QStringLiteral("Vorschau ") + (fund.hatBild() ? QStringLiteral("true") : QStringLiteral("false"));
}

QString gespeichertZeile(const QString& ordner, QStringList eintraege) {
    std::sort(eintraege.begin(), eintraege.end(),
              [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    return QStringLiteral("Gespeichert in ") + QFileInfo(ordner).fileName() + QStringLiteral(": ") +
           eintraege.join(QStringLiteral(", "));
}

int laufe(int argc, char** argv, const QString& abbild, const QString& ziel, std::function<void()> zumSchluss) {
    QCoreApplication app(argc, argv);
    // Whether the clips can be read in a sandbox here is tried now, while the search starts, and said before
    // its first find is evaluated.
    Selbsttestlauf lauf(ziel, std::make_shared<AuswertungsPool>(AuswertungsPool::standard()), std::move(zumSchluss));
    QTimer::singleShot(0, &lauf, [&] { lauf.beginne(abbild); });
    app.exec();
    ::_exit(0); // the run ends the process itself; the loop never returns
}

} // namespace Selbsttest
