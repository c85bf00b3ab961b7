// SPDX-License-Identifier: GPL-3.0-or-later
#include "wurzel/Pruefung.h"

#include "gemeinsam/NurRoot.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using Protokoll::Absage;

// lsblk's tree as the helper reads it: a free USB card, one with a mounted partition, one with swap, the disk
// the system runs from (internal, and once on USB), a fixed internal disk and a loop device.
const char* const lsblk = R"({"blockdevices": [
 {"name":"sdb","type":"disk","size":32000000000,"rm":true,"hotplug":true,"tran":"usb","mountpoints":[null],
  "children":[{"name":"sdb1","type":"part","size":31000000000,"mountpoints":[null]}]},
 {"name":"sdc","type":"disk","size":32000000000,"rm":true,"hotplug":true,"tran":"usb","mountpoints":[null],
  "children":[{"name":"sdc1","type":"part","size":31000000000,"mountpoints":["/media/nutzer/KARTE"]}]},
 {"name":"sdd","type":"disk","size":32000000000,"rm":false,"hotplug":true,"tran":"usb","mountpoints":["[SWAP]"]},
 {"name":"sde","type":"disk","size":64000000000,"rm":true,"hotplug":true,"tran":"usb","mountpoints":[null],
  "children":[{"name":"sde2","type":"part","size":60000000000,"mountpoints":["/"]}]},
 {"name":"nvme0n1","type":"disk","size":512000000000,"rm":false,"hotplug":false,"tran":"nvme","mountpoints":[null],
  "children":[{"name":"nvme0n1p1","type":"part","size":500000000000,"mountpoints":["/home"]}]},
 {"name":"loop0","type":"loop","size":67108864,"rm":false,"hotplug":false,"tran":null,"mountpoints":[null]}
]})";

// One row of the table: the device name asked for, whether loop devices are allowed, and the
// expected refusal.
struct Fall {
    const char* name;
    const char* geraet;
    bool schleifen;
    // Empty means the device is accepted; otherwise the refusal must match exactly, so a right
    // "no" for the wrong reason fails too.
    std::optional<Absage> erwartet;
};

class Eignung : public ::testing::TestWithParam<Fall> {};

TEST_P(Eignung, nimmtNurFreieWechselkarten) {
    const auto geraete = leseLsblk(QByteArray(lsblk));
    EXPECT_EQ(Pruefung::eignung(geraete, QString::fromLatin1(GetParam().geraet), GetParam().schleifen),
              GetParam().erwartet);
}

INSTANTIATE_TEST_SUITE_P(Faelle, Eignung,
                         ::testing::Values(Fall{"freieKarte", "sdb", false, std::nullopt},
                                           Fall{"eingehaengtePartition", "sdc", false, Absage::Eingehaengt},
                                           Fall{"swap", "sdd", false, Absage::Eingehaengt},
                                           Fall{"systemAufUsb", "sde", false, Absage::Karte},
                                           Fall{"internePlatte", "nvme0n1", false, Absage::Karte},
                                           Fall{"partitionStattPlatte", "sdb1", false, Absage::Karte},
                                           Fall{"unbekannt", "sdz", false, Absage::Karte},
                                           Fall{"schleife", "loop0", false, Absage::Karte},
                                           Fall{"schleifeImTestbau", "loop0", true, std::nullopt}),
                         [](const auto& fall) { return std::string(fall.param.name); });

TEST(Nutzer, nurEineReineZahlOhneRoot) {
    EXPECT_EQ(Pruefung::nutzer("1000"), std::optional<uid_t>(1000));
    // 4294967295 is 2^32 - 1, which as a uid_t equals -1, the value chown takes for "leave
    // unchanged"; 99999999999 does not fit into 32 bits at all. Signs, blanks and exponents are
    // refused rather than skipped or cut off, and "00" must not pass as another spelling of root.
    for (const char* falsch : {"", "0", "00", "-1", "+5", " 5", "5 ", "1e3", "4294967295", "99999999999"})
        EXPECT_EQ(Pruefung::nutzer(falsch), std::nullopt) << falsch;
    EXPECT_EQ(Pruefung::nutzer(nullptr), std::nullopt);
}

TEST(NurRoot, alleOrdnerBisZurDateiGehoerenRoot) {
    EXPECT_TRUE(nurRootKannAendern("/usr/bin/env"));
    EXPECT_FALSE(nurRootKannAendern("usr/bin/env")) << "relative";
    EXPECT_FALSE(nurRootKannAendern("/usr/bin/gibt-es-nicht"));
    EXPECT_FALSE(nurRootKannAendern("/tmp")) << "everyone may write there";
    QTemporaryDir tmp;
    const QString datei = tmp.filePath(QStringLiteral("helfer"));
    // The file has to exist, or the refusal below would only repeat the missing-file case.
    QFile(datei).open(QIODevice::WriteOnly);
    EXPECT_FALSE(nurRootKannAendern(QFile::encodeName(datei).constData())) << "below /tmp";
    // Giving a file to another uid needs root, so other users skip this part.
    if (::geteuid() == 0 && QFile::exists(QStringLiteral("/usr/local/bin"))) {
        // The folders above are the same for all three checks, so only the file's owner and mode
        // decide.
        const QByteArray fremd = "/usr/local/bin/kadrello-test-fremd";
        QFile(QString::fromLatin1(fremd)).open(QIODevice::WriteOnly);
        ::chown(fremd.constData(), 65534, 65534);
        EXPECT_FALSE(nurRootKannAendern(fremd.constData())) << "owned by a user";
        ::chown(fremd.constData(), 0, 0);
        ::chmod(fremd.constData(), 0666);
        // Owned by root again, so the mode 0666 alone must cause the refusal.
        EXPECT_FALSE(nurRootKannAendern(fremd.constData())) << "writable by everyone";
        ::chmod(fremd.constData(), 0755);
        // Accepting the same path with 0755 shows that the folders did not cause the two refusals.
        EXPECT_TRUE(nurRootKannAendern(fremd.constData()));
        ::unlink(fremd.constData());
    }
}

} // namespace
