// The reading of a media file without a Fund around it: dates and the deadline.
#include "fund/Medienleser.h"

#include "support/Medien.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

TEST(Medienleser, leseDatum_liestIso8601AlsUtc) {
    const QDateTime utc(QDate(2024, 5, 11), QTime(9, 41, 27), Qt::UTC);
    const struct {
        const char* text;
        std::optional<QDateTime> erwartet;
    } faelle[] = {
        {"2024-05-11T09:41:27Z", utc},
        {"2024-05-11T09:41:27.000000Z", utc}, // how FFmpeg writes it
        {"2024-05-11T09:41:27", utc},          // no offset: still UTC, not local time
        {"2024-05-11T11:41:27+02:00", utc},
        {"2024-05-11T09:41:27.250Z", utc.addMSecs(250)},
        {"", std::nullopt},
        {"gestern", std::nullopt},
        {"2024-13-45T99:00:00Z", std::nullopt},
    };
    for (const auto& fall : faelle) {
        const auto datum = Medienleser::leseDatum(QString::fromUtf8(fall.text));
        EXPECT_EQ(datum, fall.erwartet) << fall.text;
        if (datum) {
            EXPECT_EQ(datum->timeSpec(), Qt::UTC) << fall.text;
        }
    }
}

TEST(Medienleser, frist_brichtDasLesenAb) {
    QTemporaryDir ordner;
    const QString pfad = ordner.filePath(QStringLiteral("clip.mp4"));
    ASSERT_EQ(Medien::erzeuge(pfad, {}), QString());
    ASSERT_TRUE(Medienleser::lies(pfad).lesbar()); // the file itself is fine

    const Medienauswertung abgebrochen = Medienleser::lies(pfad, std::chrono::milliseconds(0));
    EXPECT_FALSE(abgebrochen.dauer);
    EXPECT_FALSE(abgebrochen.lesbar());
}
