// SPDX-License-Identifier: GPL-3.0-or-later
// A search whose window goes: it lives on until its driver has ended, and no longer.
#include "suche/Ausklang.h"

#include "SucheHilfe.h"

#include <QPointer>

using namespace SucheHilfe;
using namespace std::chrono_literals;

namespace {
// Ignores the stop marker: a driver that hangs.
const char* const taub = R"(#!/bin/bash
ordner=$3
stat=$(</proc/$$/stat); rest=${stat##*) }; read -ra felder <<< "$rest"
echo "$$ ${felder[19]}" > "$ordner/.treiber"
while [ -d "$ordner" ] && [ ! -e "$ordner/.ende" ]; do sleep 0.02; done
[ -d "$ordner" ] && echo normal > "$ordner/.fertig"
)";
} // namespace

TEST(Ausklang, eineLaufendeSuche_wirdGestoppt_undLebtBisZumEndeIhresTreibers) {
    Platz platz;
    auto suche = std::make_unique<Suche>(platz.umgebung());
    suche->starte(platz.bild(), platz.ziel);
    ASSERT_TRUE(warteBis([&] { return QFile::exists(platz.arbeitsordner() + QStringLiteral("/.treiber")); }));
    const QPointer<Suche> bleibt = suche.get();

    Ausklang::lasse(std::move(suche));

    ASSERT_FALSE(bleibt.isNull());
    EXPECT_EQ(Ausklang::laufende(), QStringList{platz.arbeitsordner()});
    EXPECT_TRUE(Ausklang::warte(10s));
    EXPECT_EQ(lies(platz.arbeitsordner() + QStringLiteral("/.fertig")), QByteArray("gestoppt\n"))
        << "it was asked to stop, and saw the driver's end";
    EXPECT_TRUE(warteBis([&] { return bleibt.isNull(); }));
    EXPECT_TRUE(QFileInfo::exists(platz.arbeitsordner())) << "its finds stay for a later take-over";
}

TEST(Ausklang, eineSucheDieNichtLaeuft_gehtSofort) {
    Platz platz;
    auto suche = std::make_unique<Suche>(platz.umgebung());
    const QPointer<Suche> bleibt = suche.get();
    Ausklang::lasse(std::move(suche));
    EXPECT_TRUE(bleibt.isNull());
    EXPECT_TRUE(Ausklang::laufende().isEmpty());
}

TEST(Ausklang, aufEinenTreiberDerNichtEndet_wirdNurBisZurFristGewartet) {
    Platz platz;
    schreibe(platz.treiber, taub);
    auto suche = std::make_unique<Suche>(platz.umgebung());
    suche->starte(platz.bild(), platz.ziel);
    ASSERT_TRUE(warteBis([&] { return QFile::exists(platz.arbeitsordner() + QStringLiteral("/.treiber")); }));
    const QPointer<Suche> bleibt = suche.get();
    Ausklang::lasse(std::move(suche));

    QElapsedTimer uhr;
    uhr.start();
    EXPECT_FALSE(Ausklang::warte(300ms));
    EXPECT_LT(uhr.elapsed(), 3000);
    EXPECT_EQ(Ausklang::laufende(), QStringList{platz.arbeitsordner()});

    schreibe(platz.arbeitsordner() + QStringLiteral("/.ende"), "x");
    EXPECT_TRUE(Ausklang::warte(10s));
    EXPECT_TRUE(warteBis([&] { return bleibt.isNull(); }));
}
