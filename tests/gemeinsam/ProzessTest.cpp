// SPDX-License-Identifier: GPL-3.0-or-later
#include "gemeinsam/Prozess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(Prozess, mischtAusgabeUndFehlerUndMeldetDenStatus) {
    const ProzessAusgang ausgang = fuehreAus(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo aus; echo fehler >&2; exit 3")});
    EXPECT_FALSE(ausgang.ok);
    EXPECT_EQ(ausgang.status, 3);
    EXPECT_TRUE(ausgang.ausgabe.contains(QStringLiteral("aus")));
    EXPECT_TRUE(ausgang.ausgabe.contains(QStringLiteral("fehler")));
}

TEST(Prozess, ersetztUngueltigesUtf8StattEsWegzuwerfen) {
    // printf turns the octal escape into the byte 0xFF, which is never valid in UTF-8 and must
    // come back as U+FFFD between the intact letters.
    const ProzessAusgang ausgang = fuehreAus(QStringLiteral("/usr/bin/printf"), {QStringLiteral("a\\377b")});
    EXPECT_TRUE(ausgang.ok);
    EXPECT_EQ(ausgang.ausgabe, QStringLiteral("a\uFFFDb"));
}

TEST(Prozess, einFehlendesProgrammIstKeinErfolg) {
    const ProzessAusgang ausgang = fuehreAus(QStringLiteral("/gibt/es/nicht"), {});
    EXPECT_FALSE(ausgang.ok);
    // The output must hold some text even though no program ran.
    EXPECT_FALSE(ausgang.ausgabe.isEmpty());
}

TEST(Prozess, vererbtKeineOffenenDeskriptoren) {
    const int fd = open("/dev/null", O_RDONLY); // without O_CLOEXEC on purpose
    ASSERT_GE(fd, 3);
    const ProzessAusgang ausgang =
        fuehreAus(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("test -e /proc/self/fd/%1 && echo offen || echo zu").arg(fd)});
    close(fd);
    EXPECT_EQ(ausgang.ausgabe.trimmed(), QStringLiteral("zu"));
}

TEST(Prozess, beendetEinWerkzeugNachDerFrist) {
    const ProzessAusgang ausgang =
        fuehreAus(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, std::chrono::milliseconds(300));
    // Left alone, sleep would succeed after 30 seconds, so a failure shows it was cut short.
    EXPECT_FALSE(ausgang.ok);
}
