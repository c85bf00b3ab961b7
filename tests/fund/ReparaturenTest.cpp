// SPDX-License-Identifier: GPL-3.0-or-later
// Repairs of a search's broken clips in the real worker: what becomes a new find, what stays broken,
// and that a worker that fails leaves neither a file nor a hanging repair behind.
#include "fund/Reparaturen.h"

#include "fund/AuswertungsPool.h"
#include "reparatur/Beschaedigen.h"
#include "support/Pool.h"
#include "support/Warten.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Breaks freshly encoded clips, has them repaired by worker processes and checks what the finds
// report afterwards. The parameterized test takes its broken clip from a function in the case
// table and uses the seconds that function returns as the length the repaired clip must reach. The
// two tests after it run a stub worker in a pool of their own and name the broken clip "endlos",
// which keeps the repair from finishing. Repairs run in the background, so each test starts its
// work and then waits with warteBis before judging the outcome.
QStringList liste(const char* text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// Keyframes come at most 12 pictures apart, about half a second at 25 pictures per second, and
// B-frames make decoding order differ from display order. Where a case also uses this as its
// reference, both clips share the same encoder settings.
const Beschaedigen::Aufbau h264{"h264", liste("-c:v libx264 -preset ultrafast -g 12 -bf 2"), liste("-c:a aac"), "mp4"};

struct ReparaturFall {
    // Becomes the suffix of the generated test's name, so it must be unique and hold only
    // characters GoogleTest accepts there.
    const char* name;
    // Writes the broken clip (and its raw file) into `ordner`, the reference beside it unless `referenz`
    // is empty; returns the seconds of pictures that survived, or a negative value on failure.
    std::function<double(const QString& ordner, const QString& kaputt, const QString& original)> beschaedige;
    // A default-constructed value has a null name, which the test reads as "no reference".
    Beschaedigen::Aufbau referenz;
    bool repariert;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const ReparaturFall& fall, std::ostream* aus) {
    *aus << fall.name;
}

// Turns the count of pictures before the cut into seconds at 25 pictures per second: 90 pictures
// give 3.6. The floating-point divisor keeps the fraction.
double sekundenVor(const QString& original, qint64 schnitt) {
    return Beschaedigen::vorhanden(original, 'v', schnitt) / 25.0;
}

class Reparieren : public ::testing::TestWithParam<ReparaturFall> {};

} // namespace

TEST_P(Reparieren, neuerFundNurWennErSpielt) {
    const ReparaturFall& fall = GetParam();
    QTemporaryDir ordner;
    const QString original = ordner.filePath(QStringLiteral("original.mp4"));
    const QString fundOrdner = ordner.filePath(QStringLiteral("fund.1"));
    ASSERT_TRUE(QDir().mkpath(fundOrdner));
    const QString kaputt = fundOrdner + QStringLiteral("/f0001000.mp4");
    ASSERT_EQ(Beschaedigen::erzeuge(original, h264, 6, 10), QString());
    const double ueberlebt = fall.beschaedige(ordner.path(), kaputt, original);
    ASSERT_GE(ueberlebt, 0);

    QList<std::shared_ptr<Fund>> funde{std::make_shared<Fund>(kaputt, QFileInfo(kaputt).size())};
    if (fall.referenz.name != nullptr) {
        const QString referenz = fundOrdner + QStringLiteral("/f0002000.") + QLatin1String(fall.referenz.endung);
        ASSERT_EQ(Beschaedigen::erzeuge(referenz, fall.referenz, 2, 90), QString());
        funde.append(std::make_shared<Fund>(referenz, QFileInfo(referenz).size()));
    }
    QList<std::shared_ptr<Fund>> neue;
    Reparaturen reparaturen([&](std::shared_ptr<Fund> fund) { neue.append(std::move(fund)); }, *testPool());
    for (const auto& fund : funde)
        werteAus(*fund);
    reparaturen.beginne(funde);
    EXPECT_TRUE(reparaturen.laufen());
    ASSERT_TRUE(warteBis([&] { return !reparaturen.laufen(); }, 120'000));

    const QString ziel = fundOrdner + QStringLiteral("/f0001000-repariert.mp4");
    if (!fall.repariert) {
        EXPECT_TRUE(neue.isEmpty());
        EXPECT_EQ(funde[0]->reparatur(), Fund::Reparatur::Misslungen);
        EXPECT_TRUE(funde[0]->ausgewaehlt());
        EXPECT_FALSE(QFileInfo::exists(ziel)) << "a failed repair leaves no file";
        EXPECT_FALSE(QFileInfo::exists(Reparaturen::teilPfad(kaputt)));
        return;
    }
    ASSERT_EQ(neue.size(), 1);
    const Fund& neu = *neue[0];
    EXPECT_EQ(neu.url(), ziel);
    EXPECT_TRUE(neu.repariert());
    EXPECT_EQ(neu.lesbar(), true);
    EXPECT_FALSE(neu.beschaedigtAb());
    EXPECT_FALSE(neu.datum()) << "never the reference's date";
    EXPECT_TRUE(neu.ausgewaehlt());
    EXPECT_EQ(neu.groesse(), QFileInfo(ziel).size());
    ASSERT_TRUE(neu.dauer());
    EXPECT_NEAR(*neu.dauer(), ueberlebt, 1.0);
    EXPECT_FALSE(funde[0]->ausgewaehlt());
    EXPECT_EQ(funde[0]->reparatur(), Fund::Reparatur::Gelungen);
    EXPECT_EQ(funde[1]->reparatur(), Fund::Reparatur::Keine);
}

INSTANTIATE_TEST_SUITE_P(
    Reparaturen, Reparieren,
    ::testing::Values(ReparaturFall{"abgeschnitten",
                                    [](const QString&, const QString& kaputt, const QString& original) {
                                        const auto schaden = Beschaedigen::ohneIndex(original, kaputt, 60);
                                        return sekundenVor(original, schaden.schnitt);
                                    },
                                    h264, true},
                      ReparaturFall{"unterbrochen",
                                    [](const QString&, const QString& kaputt, const QString& original) {
                                        const auto schaden = Beschaedigen::unterbrochen(original, kaputt);
                                        // Where the driver leaves the card's bytes, hidden beside the find.
                                        if (!QFile::rename(schaden.roh, Reparaturen::rohPfad(kaputt)))
                                            return -1.0;
                                        return sekundenVor(original, schaden.schnitt);
                                    },
                                    h264, true},
                      ReparaturFall{"ohneReferenz",
                                    [](const QString&, const QString& kaputt, const QString& original) {
                                        return Beschaedigen::ohneIndex(original, kaputt, 60).schnitt > 0 ? 0.0 : -1.0;
                                    },
                                    {},
                                    false},
                      ReparaturFall{"falscheReferenz",
                                    [](const QString&, const QString& kaputt, const QString& original) {
                                        return Beschaedigen::ohneIndex(original, kaputt, 60).schnitt > 0 ? 0.0 : -1.0;
                                    },
                                    {"hevc", liste("-c:v libx265 -x265-params log-level=error:keyint=12 -tag:v hvc1"),
                                     liste("-c:a aac"), "mp4"},
                                    false},
                      // Broken in its middle, its index intact: the clip plays up to the damage, the repair
                      // goes on from the next key frame behind it.
                      ReparaturFall{"mitteKaputt",
                                    [](const QString&, const QString& kaputt, const QString& original) {
                                        QFile datei(original);
                                        if (!datei.open(QIODevice::ReadOnly))
                                            return -1.0;
                                        QByteArray bytes = datei.readAll();
                                        const Beschaedigen::Box mdat = Beschaedigen::mdat(bytes);
                                        const qint64 von = mdat.anfang + mdat.groesse / 2;
                                        bytes.replace(von, 20000, Beschaedigen::zufall(20000));
                                        QFile ziel(kaputt);
                                        if (!ziel.open(QIODevice::WriteOnly) || ziel.write(bytes) != bytes.size())
                                            return -1.0;
                                        return Beschaedigen::dekodierbar(original, von, von + 20000) / 25.0;
                                    },
                                    h264, true},
                      ReparaturFall{"zufall",
                                    [](const QString&, const QString& kaputt, const QString&) {
                                        QFile datei(kaputt);
                                        const QByteArray bytes = Beschaedigen::zufall(4 * 1024 * 1024);
                                        return datei.open(QIODevice::WriteOnly) && datei.write(bytes) == bytes.size()
                                                   ? 0.0
                                                   : -1.0;
                                    },
                                    h264, false}),
    [](const ::testing::TestParamInfo<ReparaturFall>& fall) { return std::string(fall.param.name); });

// A repair worker that hangs is killed at its deadline and reported as nothing repaired; the pool goes
// on with the next request.
TEST(Reparaturen, haengenderArbeiterEndetInSeinerFrist) {
    QTemporaryDir ordner;
    const QString endlos = ordner.filePath(QStringLiteral("endlos.mp4"));
    const QString gut = ordner.filePath(QStringLiteral("gut.mp4"));
    ASSERT_EQ(Beschaedigen::erzeuge(gut, h264, 1, 10), QString());
    // The same playable bytes under another name, so it is the name and not the content that makes
    // the stub hang.
    ASSERT_TRUE(QFile::copy(gut, endlos));
    AuswertungsPool pool({QStringLiteral(KADRELLO_ATTRAPPE), {}, 1, 4s});
    QObject empfaenger;
    QElapsedTimer uhr;
    uhr.start();
    // Stays empty until the callback runs, which keeps "no answer yet" apart from "answered,
    // nothing repaired".
    std::optional<Reparaturbericht> bericht;
    qint64 ms = -1;
    AuswertungsPool::Reparaturauftrag auftrag;
    auftrag.kaputt = endlos;
    auftrag.referenzen = {gut};
    const QString ziel = ordner.filePath(QStringLiteral("endlos-repariert.mp4"));
    // The request carries an open descriptor rather than a path. O_EXCL makes the open fail if the
    // file already exists.
    auftrag.ausgabe =
        Deskriptor(::open(QFile::encodeName(ziel).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(auftrag.ausgabe);
    auftrag.hoechstensBytes = 1 << 20;
    // Shorter than the pool's own 4 s, so an answer within the limit checked below shows that the
    // request's deadline was the one applied.
    auftrag.frist = 1500ms;
    pool.repariere(std::move(auftrag), &empfaenger,
                   [&](const Reparaturbericht& b) { bericht = b, ms = uhr.elapsed(); });
    std::optional<Medienauswertung> danach;
    pool.werteAus(gut, &empfaenger, [&](const Medienauswertung& a) { danach = a; });
    // Waits only for the second request; the repair's report must have arrived by then too.
    ASSERT_TRUE(warteBis([&] { return danach.has_value(); }, 30'000));
    ASSERT_TRUE(bericht);
    EXPECT_FALSE(bericht->repariert);
    // The deadline plus one second of slack, 2500 ms in all, measured from before the request was
    // made.
    EXPECT_LE(ms, 1500 + 1000);
    EXPECT_TRUE(danach->lesbar());
    EXPECT_EQ(QFileInfo(ziel).size(), 0);
}

// A repair under way writes under a hidden name, never under the repaired clip's: a crash can't leave a
// half-written clip that passes for a repair. A search thrown away meanwhile leaves no file at all.
TEST(Reparaturen, unfertigeReparaturTraegtNieDenEndgueltigenNamen) {
    QTemporaryDir ordner;
    const QString original = ordner.filePath(QStringLiteral("original.mp4"));
    const QString kaputt = ordner.filePath(QStringLiteral("endlos.mp4"));
    const QString heil = ordner.filePath(QStringLiteral("heil.mp4"));
    ASSERT_EQ(Beschaedigen::erzeuge(original, h264, 4, 10), QString());
    ASSERT_EQ(Beschaedigen::erzeuge(heil, h264, 2, 90), QString());
    Beschaedigen::ohneIndex(original, kaputt, 60);
    const QList<std::shared_ptr<Fund>> funde{std::make_shared<Fund>(kaputt, QFileInfo(kaputt).size()),
                                             std::make_shared<Fund>(heil, QFileInfo(heil).size())};
    AuswertungsPool pool({QStringLiteral(KADRELLO_ATTRAPPE), {}, 1, 60s}); // it never answers on "endlos"
    auto reparaturen = std::make_unique<Reparaturen>([](std::shared_ptr<Fund>) {}, pool);
    for (const auto& fund : funde)
        werteAus(*fund);
    reparaturen->beginne(funde);
    ASSERT_TRUE(warteBis([&] { return funde[0]->reparatur() == Fund::Reparatur::Laeuft; }, 30'000));
    const QString teil = Reparaturen::teilPfad(kaputt);
    EXPECT_EQ(QFileInfo(teil).fileName(), QStringLiteral(".endlos-repariert.mp4.teil"));
    EXPECT_TRUE(QFileInfo::exists(teil));
    EXPECT_FALSE(QFileInfo::exists(Reparaturen::ausgabePfad(kaputt)));
    reparaturen.reset();
    EXPECT_FALSE(QFileInfo::exists(teil));
}
