#include "start/Start.h"

#include "gemeinsam/GroessenText.h"
#include "laufwerke/Laufwerke.h"
#include "start/Fenster.h"
#include "start/Selbsttest.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

namespace Start {

Wahl waehle(const std::vector<std::string>& argumente) {
    // The listing wins wherever it stands, even behind a complete self-test.
    if (std::find(argumente.begin(), argumente.end(), "--laufwerke") != argumente.end())
        return {Wahl::Modus::Laufwerke, {}, {}};
    const auto selbsttest = std::find(argumente.begin(), argumente.end(), "--selbsttest");
    if (selbsttest != argumente.end() && argumente.end() - selbsttest > 2)
        return {Wahl::Modus::Selbsttest, QFile::decodeName(QByteArray::fromStdString(*(selbsttest + 1))),
                QFile::decodeName(QByteArray::fromStdString(*(selbsttest + 2)))};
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
    const std::vector<std::string> argumente(argv, argv + argc);
    const Wahl wahl = waehle(argumente);
    switch (wahl.modus) {
    case Wahl::Modus::Laufwerke: {
        // No Qt application object: running lsblk through QProcess needs no event loop.
        const QByteArray text = laufwerksListe(Laufwerke::liste()).toUtf8();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fflush(stdout);
        return 0;
    }
    case Wahl::Modus::Selbsttest:
        // Qt carries names that are not valid UTF-8 only with replacement characters: such a path would lead
        // to another file, or create a folder under a changed name. Refused rather than bent.
        for (const QString& pfad : {wahl.abbild, wahl.ziel}) {
            if (std::find(argumente.begin(), argumente.end(), QFile::encodeName(pfad).toStdString()) != argumente.end())
                continue;
            const QByteArray text = QStringLiteral("Der Pfad „%1“ ist kein gültiges UTF-8; Kadrello kann ihn nicht "
                                                   "verwenden. Benenne ihn um und versuche es noch einmal.\n")
                                        .arg(pfad)
                                        .toUtf8();
            std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
            return 2;
        }
        return Selbsttest::laufe(argc, argv, wahl.abbild, wahl.ziel);
    case Wahl::Modus::Fenster:
        break;
    }
    return Fenster::oeffne(argc, argv);
}

} // namespace Start
