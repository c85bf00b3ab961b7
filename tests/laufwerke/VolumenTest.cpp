// SPDX-License-Identifier: GPL-3.0-or-later
// Where a folder lives and how much room it has: mountinfo read with canned text, whole disks
// found in a fake sysfs tree, and the real answers for folders of this machine.
#include "Drucken.h"
#include "laufwerke/Einhaengeort.h"
#include "laufwerke/Laufwerke.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Follows the path from a folder to its disk in steps: mountFuer picks the mount entry for a path,
// blockGeraetVon turns that entry into a kernel device name, and ganzeLaufwerke goes from there to
// the whole disks below. Each step is tested alone with canned input, the first with this text and
// the others with a small tree of links in a temporary folder. The tests at the end call
// Laufwerke::liegt and freierPlatz on real folders and compare them with findmnt, lsblk and
// QStorageInfo.
const QByteArray mountinfo =
    "27 1 254:0 / / rw,relatime - ext4 /dev/nvme0n1p2 rw\n"
    "40 27 179:1 / /media/karte rw,nosuid - exfat /dev/mmcblk1p1 rw\n"
    "41 27 179:9 / /media/karte10 rw,nosuid - exfat /dev/mmcblk10p1 rw\n"
    "42 27 0:52 / /media/anna/Mein\\040Urlaub\\011\\134x rw,nosuid shared:7 master:1 - fuseblk /dev/sdb1 rw\n"
    "43 27 0:22 / /mnt rw - tmpfs tmpfs rw\n"
    "44 27 8:33 / /mnt rw - vfat /dev/disk/by-label/NIKON\\040D850 rw\n"
    "kaputt\n"
    "45 27 253:1 /sub /media/anna/Daten rw - btrfs /dev/mapper/luks-9e1 rw\n";

struct MountFall {
    const char* pfad;
    const char* quelle; // nullptr: no entry at all
};

void PrintTo(const MountFall& fall, std::ostream* os) {
    *os << fall.pfad;
}

class Mountinfo : public ::testing::TestWithParam<MountFall> {};

// The mount point has to match in whole path components; among those that match, the longest
// decides.
TEST_P(Mountinfo, findetDenLaengstenGanzenPfadanfang) {
    const std::optional<MountEintrag> eintrag = mountFuer(mountinfo, QString::fromUtf8(GetParam().pfad));
    // A null source means that no entry may be found, not even the one for "/".
    if (!GetParam().quelle) {
        EXPECT_FALSE(eintrag.has_value());
        return;
    }
    ASSERT_TRUE(eintrag.has_value());
    EXPECT_EQ(eintrag->quelle, QString::fromUtf8(GetParam().quelle)) << GetParam().pfad;
}

// "/media/karte1" begins with the letters of "/media/karte" but isn't below it, so it falls back
// to "/". Two entries share /mnt, and the later one wins because it covers the earlier. The kernel
// writes blank, tab and backslash as \040, \011 and \134, which must be decoded in mount points
// and in sources. The malformed line is skipped without losing the entry after it.
INSTANTIATE_TEST_SUITE_P(
    Laufwerke, Mountinfo,
    ::testing::Values(MountFall{"/media/karte/DCIM", "/dev/mmcblk1p1"}, MountFall{"/media/karte", "/dev/mmcblk1p1"},
                      MountFall{"/media/karte10/DCIM", "/dev/mmcblk10p1"}, MountFall{"/media/karte1", "/dev/nvme0n1p2"},
                      MountFall{"/media/anna/Mein Urlaub\t\\x/a", "/dev/sdb1"},
                      MountFall{"/media/anna/Mein Urlaub", "/dev/nvme0n1p2"},
                      MountFall{"/mnt/x", "/dev/disk/by-label/NIKON D850"},
                      MountFall{"/media/anna/Daten", "/dev/mapper/luks-9e1"}, MountFall{"relativ", nullptr}));

// A sysfs tree as the kernel lays it out: /class/block/<name> links into /devices, a partition's
// folder inside its disk's, device-mapper and RAID pointing at what they sit on through slaves/.
class FalschesSysfs : public ::testing::Test {
protected:
    // The stacked devices form a chain, dm-1 on dm-0 on sdb2, and md0 spans partitions of two
    // disks. mmcblk1 and mmcblk10 are there because one name is the beginning of the other.
    void SetUp() override {
        geraet(QStringLiteral("pci/sdb"));
        geraet(QStringLiteral("pci/sdb/sdb1"), true);
        geraet(QStringLiteral("pci/sdb/sdb2"), true);
        geraet(QStringLiteral("pci/sdc"));
        geraet(QStringLiteral("pci/sdc/sdc1"), true);
        geraet(QStringLiteral("mmc/mmcblk1"));
        geraet(QStringLiteral("mmc/mmcblk1/mmcblk1p1"), true);
        geraet(QStringLiteral("mmc/mmcblk10"));
        geraet(QStringLiteral("mmc/mmcblk10/mmcblk10p1"), true);
        geraet(QStringLiteral("virtual/dm-0"), false, {QStringLiteral("sdb2")});
        geraet(QStringLiteral("virtual/dm-1"), false, {QStringLiteral("dm-0")});
        geraet(QStringLiteral("virtual/md0"), false, {QStringLiteral("sdb1"), QStringLiteral("sdc1")});
        QDir(wurzel()).mkpath(QStringLiteral("dev/block"));
        // The one device number known in this tree. Other numbers have no link, so a lookup that
        // succeeds for them must have used the source.
        QFile::link(QStringLiteral("../../devices/virtual/dm-1"), wurzel() + QStringLiteral("/dev/block/253:1"));
    }

    QString wurzel() const { return m_ordner.path(); }

    void geraet(const QString& ort, bool partition = false, const QStringList& slaves = {}) {
        const QString ordner = wurzel() + QStringLiteral("/devices/") + ort;
        // The kernel name is the last part of the location: "pci/sdb/sdb1" gives "sdb1".
        const QString name = ort.section(QLatin1Char('/'), -1);
        // Creates the device folder together with its slaves folder, so this has to come before
        // the marker file and the links are placed inside.
        QDir(wurzel()).mkpath(QStringLiteral("devices/") + ort + QStringLiteral("/slaves"));
        QDir(wurzel()).mkpath(QStringLiteral("class/block"));
        QFile::link(QStringLiteral("../../devices/") + ort, wurzel() + QStringLiteral("/class/block/") + name);
        // The file named partition is what marks a partition. Its name wouldn't do, as mmcblk1
        // ends in a digit and is a whole disk.
        if (partition) {
            QFile datei(ordner + QStringLiteral("/partition"));
            // An ASSERT in a helper leaves just the helper; SetUp goes on with the next device.
            ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
        }
        for (const QString& slave : slaves)
            QFile::link(QStringLiteral("../../../devices/") + slave, ordner + QStringLiteral("/slaves/") + slave);
    }

    QTemporaryDir m_ordner;
};

TEST_F(FalschesSysfs, fuehrtJedesGeraetAufSeineGanzenScheibenZurueck) {
    // dm-1 needs two steps down through slaves and then one up from sdb2 to sdb. md0 gives both of
    // its disks. An unknown name gives an empty list, and so does "../sdb", which must not be
    // followed as a path.
    const QList<std::pair<QString, QStringList>> faelle = {
        {QStringLiteral("sdb"), {QStringLiteral("sdb")}},
        {QStringLiteral("sdb1"), {QStringLiteral("sdb")}},
        {QStringLiteral("mmcblk1p1"), {QStringLiteral("mmcblk1")}},
        {QStringLiteral("mmcblk10p1"), {QStringLiteral("mmcblk10")}},
        {QStringLiteral("dm-0"), {QStringLiteral("sdb")}},
        {QStringLiteral("dm-1"), {QStringLiteral("sdb")}},
        {QStringLiteral("md0"), {QStringLiteral("sdb"), QStringLiteral("sdc")}},
        {QStringLiteral("sdz"), {}},
        {QStringLiteral("../sdb"), {}},
    };
    for (const auto& [geraet, laufwerke] : faelle)
        EXPECT_EQ(ganzeLaufwerke(geraet, wurzel()), laufwerke) << geraet.toStdString();
}

TEST_F(FalschesSysfs, findetDasGeraetUeberDieQuelleOderDieGeraetenummer) {
    EXPECT_EQ(
        blockGeraetVon({QStringLiteral("/m"), QStringLiteral("/dev/mmcblk10p1"), QStringLiteral("179:9")}, wurzel()),
        QStringLiteral("mmcblk10p1"));
    // FUSE and btrfs give anonymous device numbers, so the source must be tried first.
    EXPECT_EQ(blockGeraetVon({QStringLiteral("/m"), QStringLiteral("/dev/sdb1"), QStringLiteral("0:52")}, wurzel()),
              QStringLiteral("sdb1"));
    // A /dev/mapper name that doesn't resolve here: the device number still knows the device.
    EXPECT_EQ(blockGeraetVon({QStringLiteral("/m"), QStringLiteral("/dev/mapper/luks-9e1"), QStringLiteral("253:1")},
                             wurzel()),
              QStringLiteral("dm-1"));
    // Neither the source nor the number leads to a block device, so there is no result.
    EXPECT_FALSE(blockGeraetVon({QStringLiteral("/m"), QStringLiteral("tmpfs"), QStringLiteral("0:22")}, wurzel()));
}

// The disk behind a folder as the system's own tools see it; empty when it isn't on a disk.
QString scheibeLautFindmnt(const QString& ordner) {
    const ProzessAusgang quelle =
        fuehreAus(QStringLiteral("findmnt"), {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("SOURCE"),
                                              QStringLiteral("--target"), ordner});
    // findmnt ends its line with a line break, which would otherwise become part of the device
    // name passed to lsblk.
    const QString geraet = quelle.ausgabe.trimmed();
    // Sources such as tmpfs or overlay don't begin with /dev/ and have no disk to compare with.
    if (!quelle.ok || !geraet.startsWith(QLatin1String("/dev/")))
        return {};
    const ProzessAusgang eltern =
        fuehreAus(QStringLiteral("lsblk"), {QStringLiteral("-ndso"), QStringLiteral("NAME,TYPE"), geraet});
    // -s lists the device and then what it sits on; the last "disk" line is the whole disk.
    QString scheibe;
    for (const QString& zeile : eltern.ausgabe.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // lsblk pads its columns with blanks; simplified() reduces them to one, so that the split
        // gives exactly name and type.
        const QStringList teile = zeile.simplified().split(QLatin1Char(' '));
        if (teile.size() == 2 && teile.at(1) == QLatin1String("disk"))
            scheibe = teile.at(0);
    }
    return scheibe;
}

TEST(Volumen, liegtErkenntDieScheibeEinesEchtenOrdners) {
    QTemporaryDir ordner;
    // The expected value comes from other tools than the code under test. On a machine whose
    // temporary folder is in memory there is nothing to compare, and the test is skipped.
    const QString scheibe = scheibeLautFindmnt(ordner.path());
    if (scheibe.isEmpty())
        GTEST_SKIP() << "the temporary folder is on no block device here";
    // The blank in the name checks that the path is handed on in one piece.
    const QString unterordner = ordner.filePath(QStringLiteral("a b"));
    ASSERT_TRUE(QDir().mkpath(unterordner));
    // Name and size are arbitrary here; the id and the image flag decide.
    EXPECT_TRUE(Laufwerke::liegt(unterordner, {scheibe, QStringLiteral("x"), 1, false}));
    // A name one character shorter or longer must not match: for sda these are "sd" and "sda0".
    // This catches a comparison by prefix.
    EXPECT_FALSE(Laufwerke::liegt(unterordner, {scheibe.chopped(1), QStringLiteral("x"), 1, false}));
    EXPECT_FALSE(Laufwerke::liegt(unterordner, {scheibe + QLatin1Char('0'), QStringLiteral("x"), 1, false}));
    // The same id marked as an image is no disk, so no folder lies on it.
    EXPECT_FALSE(Laufwerke::liegt(unterordner, {scheibe, QStringLiteral("x"), 1, true}));
    EXPECT_FALSE(Laufwerke::liegt(ordner.filePath(QStringLiteral("fehlt")), {scheibe, QStringLiteral("x"), 1, false}));
    EXPECT_FALSE(Laufwerke::liegt(QStringLiteral("/proc"), {scheibe, QStringLiteral("x"), 1, false}));
}

TEST(Volumen, freierPlatzIstDerPlatzDesVolumesOderNull) {
    QTemporaryDir ordner;
    const qint64 frei = Laufwerke::freierPlatz(ordner.path());
    const qint64 laut = QStorageInfo(ordner.path()).bytesAvailable();
    EXPECT_GT(frei, 0);
    // Other processes may write between the two readings, so they may differ by up to 64 MiB.
    EXPECT_NEAR(static_cast<double>(frei), static_cast<double>(laut), 64.0 * 1024 * 1024);

    QFile datei(ordner.filePath(QStringLiteral("datei")));
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    // A path that can't be queried gives 0, be it below a regular file, missing or empty.
    EXPECT_EQ(Laufwerke::freierPlatz(ordner.filePath(QStringLiteral("datei/darunter"))), 0); // ENOTDIR
    EXPECT_EQ(Laufwerke::freierPlatz(ordner.filePath(QStringLiteral("fehlt"))), 0);
    EXPECT_EQ(Laufwerke::freierPlatz(QString()), 0);
}

} // namespace
