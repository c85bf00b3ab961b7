#include "start/Start.h"

#include "gemeinsam/GroessenText.h"
#include "laufwerke/Laufwerke.h"
#include "start/Fenster.h"
#include "start/Selbsttest.h"

#include <algorithm>
#include <cstdio>

namespace Start {

Wahl waehle(const std::vector<std::string>& argumente) {
    // The listing wins wherever it stands, even behind a complete self-test.
    if (std::find(argumente.begin(), argumente.end(), "--laufwerke") != argumente.end())
        return {Wahl::Modus::Laufwerke, {}, {}};
    const auto selbsttest = std::find(argumente.begin(), argumente.end(), "--selbsttest");
    if (selbsttest != argumente.end() && argumente.end() - selbsttest > 2)
        return {Wahl::Modus::Selbsttest, QString::fromLocal8Bit(*(selbsttest + 1)),
                QString::fromLocal8Bit(*(selbsttest + 2))};
    return {};
}

QString laufwerksListe(const QList<Laufwerk>& laufwerke) {
    if (laufwerke.isEmpty())
        return QStringLiteral("Keine Karte und kein externes Laufwerk gefunden.\n");
    QString text;
    for (const Laufwerk& laufwerk : laufwerke)
        text += laufwerk.id + QLatin1Char('\t') + groessenText(laufwerk.groesse) + QLatin1Char('\t') + laufwerk.name +
                QLatin1Char('\n');
    return text;
}

int main(int argc, char** argv) {
    const Wahl wahl = waehle(std::vector<std::string>(argv, argv + argc));
    switch (wahl.modus) {
    case Wahl::Modus::Laufwerke: {
        // No Qt application object: running lsblk through QProcess needs no event loop.
        const QByteArray text = laufwerksListe(Laufwerke::liste()).toUtf8();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fflush(stdout);
        return 0;
    }
    case Wahl::Modus::Selbsttest:
        return Selbsttest::laufe(argc, argv, wahl.abbild, wahl.ziel);
    case Wahl::Modus::Fenster:
        break;
    }
    return Fenster::oeffne(argc, argv);
}

} // namespace Start
