// SPDX-License-Identifier: GPL-3.0-or-later
// The walk through an intact clip's media data, without its index, must find exactly the samples
// the index lists: every picture and every AAC frame at its offset with its size.
#include "reparatur/Laeufer.h"

#include "Beschaedigen.h"
#include "ffmpeg/Eingabe.h"
#include "ffmpeg/Frist.h"
#include "reparatur/Mdat.h"
#include "reparatur/Quelle.h"
#include "reparatur/Referenz.h"

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace {

QStringList liste(const char* text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// (offset, size) of every packet of `strom`, as the index says.
std::set<std::pair<std::uint64_t, std::uint32_t>> index(const QString& pfad, char strom) {
    QProcess prozess;
    prozess.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QString(QLatin1Char(strom)), QStringLiteral("-show_entries"), QStringLiteral("packet=pos,size"),
                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), pfad});
    prozess.waitForFinished();
    std::set<std::pair<std::uint64_t, std::uint32_t>> proben;
    for (const QByteArray& zeile : prozess.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> felder = zeile.split(',');
        if (felder.size() >= 2) // ffprobe prints size before pos
            proben.emplace(felder.at(1).toULongLong(), felder.at(0).toUInt());
    }
    return proben;
}

TEST(Laeufer, findetJedeProbeDesIndex) {
    const Beschaedigen::Aufbau faelle[] = {
        {"h264", liste("-c:v libx264 -preset ultrafast -g 12 -bf 0"), liste("-c:a aac"), "mp4"},
        {"h264-b-4stuecke", liste("-c:v libx264 -preset fast -g 25 -bf 3 -slices 4"), liste("-c:a aac -ac 1"), "mov"},
        {"hevc", liste("-c:v libx265 -x265-params log-level=error:keyint=12 -tag:v hvc1"), liste("-c:a aac"), "mp4"},
    };
    ffmpeg::stelleLogStill();
    QTemporaryDir ordner;
    for (const auto& aufbau : faelle) {
        SCOPED_TRACE(aufbau.name);
        const QString clip = ordner.filePath(QStringLiteral("clip.") + QString::fromLatin1(aufbau.endung));
        ASSERT_EQ(Beschaedigen::erzeuge(clip, aufbau, 3, 10), QString());
        const reparatur::Frist frist(std::chrono::seconds(30));
        // The clip is its own reference: the walk must not need the index the reference brings.
        const std::optional<reparatur::Referenz> referenz = reparatur::Referenz::lies(clip, frist);
        ASSERT_TRUE(referenz);
        reparatur::Quelle quelle(clip);
        const std::optional<reparatur::MdatLage> lage = reparatur::findeMdat(quelle);
        ASSERT_TRUE(lage);
        EXPECT_FALSE(lage->offen);

        const reparatur::Begehung lauf = reparatur::laufe(quelle, lage->anfang, lage->ende, *referenz, frist);
        EXPECT_EQ(lauf.ende, reparatur::Laufende::Dateiende);
        EXPECT_EQ(lauf.bis, lage->ende);
        std::set<std::pair<std::uint64_t, std::uint32_t>> bilder;
        std::set<std::pair<std::uint64_t, std::uint32_t>> ton;
        for (const reparatur::Probe& probe : lauf.proben)
            (probe.video ? bilder : ton).emplace(probe.stelle, probe.groesse);
        EXPECT_EQ(bilder, index(clip, 'v'));
        EXPECT_EQ(ton, index(clip, 'a'));
        const auto erstesBild = std::find_if(lauf.proben.begin(), lauf.proben.end(),
                                             [](const reparatur::Probe& probe) { return probe.video; });
        ASSERT_NE(erstesBild, lauf.proben.end());
        EXPECT_TRUE(erstesBild->schluessel);
    }
}

} // namespace
