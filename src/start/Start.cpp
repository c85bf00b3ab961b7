// SPDX-License-Identifier: GPL-3.0-or-later
#include "start/Start.h"

#include "gemeinsam/GroessenText.h"
#include "laufwerke/Laufwerke.h"
#include "start/Fenster.h"
#include "start/Pfadbruecke.h"
#include "start/Selbsttest.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace Start {

namespace {

// The first `--help`, `-h` or `--version` behind the program's path that is not one of the self-test's paths.
std::optional<Wahl::Modus> auskunft(const std::vector<std::string>& argumente) {
    const auto selbsttest = std::find(argumente.begin(), argumente.end(), "--selbsttest");
    // More than 2 means both paths follow: in "--selbsttest --help out" the distance is 3 and
    // --help is a path, in "--selbsttest --help" it is 2 and the help is shown.
    const bool mitPfaden = selbsttest != argumente.end() && argumente.end() - selbsttest > 2;
    // Skips the program's own path; the minimum keeps the start within an empty list.
    for (auto it = argumente.begin() + std::min<std::ptrdiff_t>(1, std::ssize(argumente)); it != argumente.end();
         ++it) {
        // mitPfaden is tested first, since selbsttest + 2 may lie past the end without it.
        if (mitPfaden && (it == selbsttest + 1 || it == selbsttest + 2))
            continue;
        if (*it == "--help" || *it == "-h")
            return Wahl::Modus::Hilfe;
        if (*it == "--version")
            return Wahl::Modus::Version;
    }
    return std::nullopt;
}

// Writes UTF-8 whatever the locale, and adds no line break: each text brings its own.
void drucke(std::FILE* strom, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), strom);
    std::fflush(strom);
}

// A variable that is set but empty counts as not set.
bool gesetzt(const char* name) {
    return !qEnvironmentVariableIsEmpty(name);
}

} // namespace

// Tries the modes in order of precedence: help or version, the listing, a complete self-test, then
// the window.
Wahl waehle(const std::vector<std::string>& argumente) {
    if (const auto modus = auskunft(argumente))
        return {*modus, {}, {}};
    // The listing wins wherever it stands, even behind a complete self-test.
    if (std::find(argumente.begin(), argumente.end(), "--laufwerke") != argumente.end())
        return {Wahl::Modus::Laufwerke, {}, {}};
    const auto selbsttest = std::find(argumente.begin(), argumente.end(), "--selbsttest");
    // The same test as in auskunft; it also guarantees that both iterators below can be
    // dereferenced.
    if (selbsttest != argumente.end() && argumente.end() - selbsttest > 2)
        return {Wahl::Modus::Selbsttest, *(selbsttest + 1), *(selbsttest + 2)};
    // The default is the window, which unknown options and a self-test with fewer than two paths
    // reach as well.
    return {};
}

QString hilfe() {
    return QStringLiteral("Aufruf: kadrello [--laufwerke | --selbsttest ABBILD ZIEL | --help | --version]\n"
                          "Kadrello holt gelöschte Videoclips von Speicherkarten zurück.\n"
                          "\n"
                          "  kadrello                            öffnet das Fenster\n"
                          "  kadrello --laufwerke                listet die Karten und externen Laufwerke, "
                          "die sich durchsuchen lassen\n"
                          "  kadrello --selbsttest ABBILD ZIEL   durchsucht die Abbilddatei ABBILD ohne Fenster "
                          "und speichert die Funde im Ordner ZIEL\n"
                          "  kadrello --help, -h                 zeigt diese Hilfe\n"
                          "  kadrello --version                  zeigt die Version\n"
                          "\n"
                          "Mehr dazu: man kadrello\n");
}

// Checks only that a display or platform is named, not that it answers.
bool oberflaecheErreichbar(const std::vector<std::string>& argumente) {
    if (gesetzt("DISPLAY") || gesetzt("WAYLAND_DISPLAY") || gesetzt("QT_QPA_PLATFORM"))
        return true;
    const auto platform = std::find(argumente.begin(), argumente.end(), "-platform");
    // A -platform at the very end has no value and doesn't count.
    return platform != argumente.end() && platform + 1 != argumente.end();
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
    // Copies the arguments, so argc and argv stay untouched for the Qt application objects created
    // later.
    const std::vector<std::string> argumente(argv, argv + argc);
    const Wahl wahl = waehle(argumente);
    // The modes that need no display return from inside the switch, ahead of the display check.
    switch (wahl.modus) {
    case Wahl::Modus::Hilfe:
        drucke(stdout, hilfe());
        return 0;
    case Wahl::Modus::Version:
        drucke(stdout, QStringLiteral("Kadrello " KADRELLO_VERSION "\n"));
        return 0;
    case Wahl::Modus::Laufwerke:
        // No Qt application object: running lsblk through QProcess needs no event loop.
        drucke(stdout, laufwerksListe(Laufwerke::liste()));
        return 0;
    case Wahl::Modus::Selbsttest: {
        // Has to live as long as the run, because the search works through its links.
        Pfadbruecke bruecke;
        const std::optional<QString> abbild = bruecke.weg(wahl.abbild);
        // Only the destination is created when missing; the image has to exist already.
        const std::optional<QString> ziel = bruecke.weg(wahl.ziel, true);
        if (!abbild || !ziel) {
            // Names the path that failed: the destination if the image's path worked, otherwise
            // the image's, even when both failed.
            drucke(stderr, QStringLiteral("Der Pfad „%1“ ist nicht erreichbar.\n")
                               .arg(QFile::decodeName(QByteArray::fromStdString(abbild ? wahl.ziel : wahl.abbild))));
            return 2;
        }
        // laufe ends the process with _exit, which skips bruecke's destructor, so the callback has
        // to remove the links. The reference stays valid because laufe doesn't return.
        return Selbsttest::laufe(argc, argv, *abbild, *ziel, [&bruecke] { bruecke.raeumeAuf(); });
    }
    case Wahl::Modus::Fenster:
        break;
    }
    // Qt would abort with a core dump; a user on a console deserves a sentence and the modes that work there.
    if (!oberflaecheErreichbar(argumente)) {
        drucke(stderr, QStringLiteral("Kadrello braucht eine grafische Oberfläche. Ohne Fenster: kadrello "
                                      "--laufwerke oder kadrello --selbsttest <abbild> <ziel>.\n"));
        return 1;
    }
    return Fenster::oeffne(argc, argv);
}

} // namespace Start
