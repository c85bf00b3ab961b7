#include "start/Start.h"

#include "gemeinsam/GroessenText.h"
#include "laufwerke/Laufwerke.h"
#include "start/Fenster.h"
#include "start/Selbsttest.h"

#include <QStringList>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int listeLaufwerke() {
    const QList<Laufwerk> laufwerke = Laufwerke::liste();
    std::string text;
    if (laufwerke.isEmpty())
        text = "Keine Karte und kein externes Laufwerk gefunden.\n";
    for (const Laufwerk& laufwerk : laufwerke) {
        const QString zeile = laufwerk.id + QLatin1Char('\t') + groessenText(laufwerk.groesse) + QLatin1Char('\t') +
                              laufwerk.name + QLatin1Char('\n');
        text += zeile.toStdString();
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace

int Start::main(int argc, char** argv) {
    // Taken before Qt sees argv: QApplication strips the options it knows.
    std::vector<std::string> argumente(argv, argv + argc);

    for (const std::string& argument : argumente)
        if (argument == "--laufwerke")
            return listeLaufwerke();

    for (std::size_t i = 0; i < argumente.size(); ++i) {
        if (argumente[i] != "--selbsttest")
            continue;
        if (i + 2 < argumente.size())
            return Selbsttest::laufe(argc, argv, QString::fromStdString(argumente[i + 1]),
                                     QString::fromStdString(argumente[i + 2]));
        break;
    }
    return Fenster::oeffne(argc, argv);
}
