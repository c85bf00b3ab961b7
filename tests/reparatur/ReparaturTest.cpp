// SPDX-License-Identifier: GPL-3.0-or-later
// The repair of clips whose index is lost, on small clips made at test time and damaged the ways
// PhotoRec hands them over; decoded pictures are compared with those of the original.
#include "reparatur/Reparatur.h"

#include "Beschaedigen.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Beschaedigen::Aufbau;

// Damages freshly made clips, repairs them with the help of a second clip and compares what comes
// back with the undamaged original. One test runs for every camera set-up and every kind of
// damage, and checks pictures, sound and the reported length against what lay before the damage.
// The other offers references from the wrong set-up, which must be refused, and then hides the
// right one among them. Both go through `repariere`, which owns the output descriptor and closes
// it before the result is read back by path.
QStringList liste(const char* text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// The order matters: `nimmtKeineFalscheReferenz` takes entry 1 as its H.264 clip and entry 4 as
// the HEVC one. New set-ups belong at the end.
const Aufbau aufbauten[] = {
    {"h264", liste("-c:v libx264 -preset ultrafast -g 12 -bf 0"), liste("-c:a aac"), "mp4"},
    {"h264-b", liste("-c:v libx264 -preset fast -g 12 -bf 3"), liste("-c:a aac"), "mp4"},
    {"h264-4stuecke", liste("-c:v libx264 -preset fast -g 25 -bf 2 -slices 4"), liste("-c:a aac"), "mp4"},
    {"h264-pcm", liste("-c:v libx264 -preset fast -g 12 -bf 2"), liste("-c:a pcm_s16le"), "mov"},
    {"hevc", liste("-c:v libx265 -x265-params log-level=error:keyint=12 -tag:v hvc1"), liste("-c:a aac"), "mp4"},
};

// Carries only the parameter; clips and folders are local to the test, so no set-up sees files of
// another.
class Reparatur : public ::testing::TestWithParam<Aufbau> {};

TEST_P(Reparatur, bringtDieBilderVorDemSchadenZurueck) {
    const Aufbau& aufbau = GetParam();
    QTemporaryDir ordner;
    const QString endung = QString::fromLatin1(aufbau.endung);
    const QString original = ordner.filePath(QStringLiteral("original.") + endung);
    const QString referenz = ordner.filePath(QStringLiteral("referenz.") + endung);
    ASSERT_EQ(Beschaedigen::erzeuge(original, aufbau, 4, 10), QString());
    ASSERT_EQ(Beschaedigen::erzeuge(referenz, aufbau, 2, 90), QString());
    const QStringList bilder = Beschaedigen::hashes(original, 'v');
    const bool pcm = aufbau.ton.join(QLatin1Char(' ')).contains(QLatin1String("pcm"));
    const QStringList ton = pcm ? Beschaedigen::pcmBloecke(original) : Beschaedigen::hashes(original, 'a');
    ASSERT_EQ(bilder.size(), 100);

    QFile fremd(referenz); // another clip of the same camera behind the surviving part
    ASSERT_TRUE(fremd.open(QIODevice::ReadOnly));
    const struct {
        const char* name;
        Beschaedigen::Schaden schaden;
    } faelle[] = {
        {"Index verloren bei 30 %", Beschaedigen::ohneIndex(original, ordner.filePath(QStringLiteral("k30")), 30)},
        {"Index verloren bei 60 %", Beschaedigen::ohneIndex(original, ordner.filePath(QStringLiteral("k60")), 60)},
        {"Index verloren bei 90 %", Beschaedigen::ohneIndex(original, ordner.filePath(QStringLiteral("k90")), 90)},
        {"fremdes Ende", Beschaedigen::ohneIndex(original, ordner.filePath(QStringLiteral("kf")), 60, fremd.readAll())},
        {"Aufnahme unterbrochen", Beschaedigen::unterbrochen(original, ordner.filePath(QStringLiteral("k0")))},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        const QString ausgabe = fall.schaden.kaputt + QStringLiteral("-repariert.") + endung;
        const reparatur::Reparaturergebnis ergebnis =
            Beschaedigen::repariere(fall.schaden.kaputt, fall.schaden.roh, {referenz}, ausgabe);
        ASSERT_TRUE(ergebnis.repariert());
        EXPECT_EQ(ergebnis.referenz, referenz);

        const QStringList repariert = Beschaedigen::hashes(ausgabe, 'v');
        const int vorhanden = Beschaedigen::vorhanden(original, 'v', fall.schaden.schnitt);
        EXPECT_EQ(ergebnis.bilder, repariert.size());
        // Every picture identical to the original's, in display order; at most the last one lost.
        EXPECT_EQ(Beschaedigen::inFolge(repariert, bilder), repariert.size());
        EXPECT_GE(repariert.size(), vorhanden - 1);
        EXPECT_NEAR(ergebnis.sekunden, vorhanden / 25.0, 0.1);

        QStringList tonRepariert = pcm ? Beschaedigen::pcmBloecke(ausgabe) : Beschaedigen::hashes(ausgabe, 'a');
        if (pcm && !tonRepariert.isEmpty())
            tonRepariert.removeLast(); // PCM's end is judged by its sound: a few samples may be foreign
        const int tonVorhanden = pcm ? Beschaedigen::vorhanden(original, 'a', fall.schaden.schnitt, true) / 4096
                                     : Beschaedigen::vorhanden(original, 'a', fall.schaden.schnitt);
        EXPECT_EQ(Beschaedigen::inFolge(tonRepariert, ton), tonRepariert.size());
        EXPECT_GE(tonRepariert.size(), tonVorhanden - 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Aufbauten, Reparatur, ::testing::ValuesIn(aufbauten), [](const auto& fall) {
    std::string name = fall.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

TEST(Reparatur, nimmtKeineFalscheReferenz) {
    QTemporaryDir ordner;
    const Aufbau aufbau = aufbauten[1];
    const QString original = ordner.filePath(QStringLiteral("original.mp4"));
    ASSERT_EQ(Beschaedigen::erzeuge(original, aufbau, 3, 10), QString());
    const Beschaedigen::Schaden schaden = Beschaedigen::ohneIndex(original, ordner.filePath(QStringLiteral("k")), 60);

    Aufbau andereGroesse = aufbau;
    andereGroesse.groesse = QStringLiteral("352x288");
    Aufbau cavlc = aufbau;
    cavlc.video << QStringLiteral("-coder") << QStringLiteral("0");
    const struct {
        const char* name;
        Aufbau aufbau;
    } falsche[] = {{"andere Groesse", andereGroesse}, {"CAVLC", cavlc}, {"HEVC", aufbauten[4]}};
    QStringList alle;
    for (const auto& falsch : falsche) {
        SCOPED_TRACE(falsch.name);
        const QString referenz = ordner.filePath(QString::fromLatin1(falsch.name) + QStringLiteral(".mp4"));
        ASSERT_EQ(Beschaedigen::erzeuge(referenz, falsch.aufbau, 1, 90), QString());
        const reparatur::Reparaturergebnis ergebnis =
            Beschaedigen::repariere(schaden.kaputt, {}, {referenz}, ordner.filePath(QStringLiteral("aus.mp4")));
        EXPECT_EQ(ergebnis.ausgang, reparatur::Ausgang::KeineReferenz);
        alle << referenz;
    }

    // Among wrong candidates the right one is found.
    const QString richtig = ordner.filePath(QStringLiteral("richtig.mp4"));
    ASSERT_EQ(Beschaedigen::erzeuge(richtig, aufbau, 1, 90), QString());
    alle.insert(1, richtig);
    const reparatur::Reparaturergebnis ergebnis =
        Beschaedigen::repariere(schaden.kaputt, {}, alle, ordner.filePath(QStringLiteral("aus.mp4")));
    EXPECT_TRUE(ergebnis.repariert());
    EXPECT_EQ(ergebnis.referenz, richtig);
}

} // namespace
