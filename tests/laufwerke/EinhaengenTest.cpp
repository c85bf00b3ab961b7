// SPDX-License-Identifier: GPL-3.0-or-later
// Unmounting a card before the search and mounting it again afterwards, through a fake runner
// that answers lsblk with a canned tree and udisksctl as each case wants.
#include "Drucken.h"
#include "laufwerke/Laufwerke.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// Each case passes a drive and a freshly built fake runner to Laufwerke::aushaengen or einhaengen,
// then checks two things: the returned Ausgang and the log of command lines the runner was asked
// for. The production code gets the device tree from the lsblk answer, so a test describes a card
// by replacing m_baum, and makes a device refuse by adding it to m_fehler before the call. The log
// keeps the order of the calls, which is how the tests pin down sequence, early stops and the way
// back. This drive matches the trees through its id: sdb belongs to /dev/sdb.
const Laufwerk sdb{QStringLiteral("sdb"), QStringLiteral("Karte"), 64'000'000'000, false};

// A card reader sdb: sdb1 (FAT, mounted), sdb2 (no file system), sdb3 (LUKS, unlocked, mounted).
const char* const kartenBaum = R"({"blockdevices": [{"name": "sdb", "path": "/dev/sdb", "type": "disk",
  "fstype": null, "mountpoints": [null], "children": [
    {"name": "sdb1", "path": "/dev/sdb1", "type": "part", "fstype": "vfat", "mountpoints": ["/media/anna/EOS_DIGITAL"]},
    {"name": "sdb2", "path": "/dev/sdb2", "type": "part", "fstype": null, "mountpoints": [null]},
    {"name": "sdb3", "path": "/dev/sdb3", "type": "part", "fstype": "crypto_LUKS", "mountpoints": [null], "children": [
      {"name": "luks-9e1", "path": "/dev/mapper/luks-9e1", "type": "crypt", "fstype": "ext4",
       "mountpoints": ["/media/anna/geheim"]}]}]}]})";

// GoogleTest builds a new fixture object for each test, so the log, the failures and the tree
// start fresh and no case sees the calls of another.
class Einhaengen : public ::testing::Test {
protected:
    // The runner: lsblk prints `m_baum`; a udisksctl call fails when its device is in `m_fehler`.
    Ausfuehrer ausfuehrer() {
        // The lambda captures this and reads the members when it is called, so it must not outlive
        // the fixture object.
        return [this](const QString& programm, const QStringList& argumente) {
            // Logged before the answer is chosen, so a refused call shows up in the log as well.
            m_aufrufe << (QStringList{programm} + argumente).join(QLatin1Char(' '));
            if (programm == QLatin1String("lsblk"))
                return ProzessAusgang{true, 0, QString::fromUtf8(m_baum)};
            // Index 2 is the device in "unmount -b /dev/sdb1 --no-user-interaction". value() gives
            // an empty string when there are fewer arguments, where at() would assert.
            const QString geraet = argumente.value(2);
            if (m_fehler.contains(geraet))
                return ProzessAusgang{false, 1, m_fehler.value(geraet)};
            return ProzessAusgang{true, 0, QStringLiteral("%1 %2.\n").arg(argumente.value(0), geraet)};
        };
    }

    // filter() keeps entries that contain the text, in their original order, which drops the lsblk
    // line from the comparison.
    QStringList udisksAufrufe() const { return m_aufrufe.filter(QStringLiteral("udisksctl")); }

    // Spells out the whole expected command line, so a change to the arguments or their order in
    // the production code fails the comparisons that use it.
    static QString udisks(const char* befehl, const char* geraet) {
        return QStringLiteral("udisksctl %1 -b %2 --no-user-interaction")
            .arg(QLatin1String(befehl), QLatin1String(geraet));
    }

    QByteArray m_baum = kartenBaum;
    QMap<QString, QString> m_fehler;
    QStringList m_aufrufe;
};

TEST_F(Einhaengen, aushaengenHaengtJedesDateisystemDerKarteAus) {
    const Laufwerke::Ausgang ausgang = Laufwerke::aushaengen(sdb, ausfuehrer());
    EXPECT_TRUE(ausgang.ok);
    ASSERT_FALSE(m_aufrufe.isEmpty());
    EXPECT_TRUE(m_aufrufe.first().startsWith(QLatin1String("lsblk ")));
    EXPECT_TRUE(m_aufrufe.first().endsWith(QLatin1String(" /dev/sdb")));
    // sdb2 has no mount point and sdb3 is just the locked container, so neither is unmounted
    // itself. The file system inside sdb3 is addressed by the mapper path, taken from the "path"
    // field, two levels below the disk.
    EXPECT_EQ(udisksAufrufe(),
              (QStringList{udisks("unmount", "/dev/sdb1"), udisks("unmount", "/dev/mapper/luks-9e1")}));
}

TEST_F(Einhaengen, aushaengenEinerKarteOhneDateisystemTeilungHaengtDieScheibeSelbstAus) {
    // There are no children here: file system and mount point sit on the disk entry itself, so the
    // disk has to be looked at like a partition.
    m_baum =
        R"({"blockdevices": [{"name": "sdb", "path": "/dev/sdb", "fstype": "exfat", "mountpoints": ["/media/x"]}]})";
    EXPECT_TRUE(Laufwerke::aushaengen(sdb, ausfuehrer()).ok);
    EXPECT_EQ(udisksAufrufe(), QStringList{udisks("unmount", "/dev/sdb")});
}

TEST_F(Einhaengen, nichtsEingehaengtIstErfolgOhneUdisksctl) {
    // A mountpoints list holding a single null means not mounted, although the list itself isn't
    // empty.
    m_baum = R"({"blockdevices": [{"name": "sdb", "path": "/dev/sdb", "mountpoints": [null],
                 "children": [{"name": "sdb1", "fstype": "vfat", "mountpoints": [null]}]}]})";
    EXPECT_TRUE(Laufwerke::aushaengen(sdb, ausfuehrer()).ok);
    EXPECT_TRUE(udisksAufrufe().isEmpty());
}

TEST_F(Einhaengen, eineWeigerungKommtMitDemTextDesWerkzeugsZurueck) {
    m_fehler[QStringLiteral("/dev/sdb1")] = QStringLiteral(
        "Error unmounting /dev/sdb1: GDBus.Error:org.freedesktop.UDisks2.Error.DeviceBusy: target is busy\n");
    const Laufwerke::Ausgang ausgang = Laufwerke::aushaengen(sdb, ausfuehrer());
    EXPECT_FALSE(ausgang.ok);
    // The tool's text comes back unchanged, including the line break at its end.
    EXPECT_EQ(ausgang.ausgabe, m_fehler.value(QStringLiteral("/dev/sdb1")));
    // The first refusal ends the run: luks-9e1 isn't tried, and nothing is mounted again because
    // nothing had been unmounted.
    EXPECT_EQ(udisksAufrufe(), QStringList{udisks("unmount", "/dev/sdb1")});
}

TEST_F(Einhaengen, einFehlerAufHalbemWegHaengtDasSchonAusgehaengteWiederEin) {
    m_fehler[QStringLiteral("/dev/mapper/luks-9e1")] = QStringLiteral("Error unmounting: target is busy\n");
    const Laufwerke::Ausgang ausgang = Laufwerke::aushaengen(sdb, ausfuehrer());
    EXPECT_FALSE(ausgang.ok);
    EXPECT_EQ(ausgang.ausgabe, QStringLiteral("Error unmounting: target is busy\n"));
    // sdb1 was already unmounted when luks-9e1 refused, so it is mounted again. The refusing
    // device gets no mount call, since it is still mounted, and the result stays a failure
    // although the way back worked.
    EXPECT_EQ(udisksAufrufe(), (QStringList{udisks("unmount", "/dev/sdb1"), udisks("unmount", "/dev/mapper/luks-9e1"),
                                            udisks("mount", "/dev/sdb1")}));
}

TEST_F(Einhaengen, eineUnbekannteOderVerschwundeneKarteIstKeinErfolg) {
    // No output, text that isn't JSON, and a valid tree that holds another disk. The runner
    // reports exit code 0 for each of them, so the failure has to come from not finding sdb in the
    // tree.
    for (const QByteArray& baum : {QByteArray(), QByteArray("lsblk: /dev/sdb: not a block device"),
                                   QByteArray(R"({"blockdevices": [{"name": "sdc", "mountpoints": ["/x"]}]})")}) {
        m_baum = baum;
        const Laufwerke::Ausgang ausgang = Laufwerke::aushaengen(sdb, ausfuehrer());
        EXPECT_FALSE(ausgang.ok) << baum.constData();
        EXPECT_FALSE(ausgang.ausgabe.isEmpty());
        EXPECT_FALSE(Laufwerke::einhaengen(sdb, ausfuehrer()).ok);
    }
    // Checked after the loop, so it covers both calls for each of the three outputs.
    EXPECT_TRUE(udisksAufrufe().isEmpty());
}

TEST_F(Einhaengen, einhaengenNimmtJedesNichtEingehaengteDateisystemUndGibtNichtAuf) {
    // Two partitions qualify, sdb1 and sdb5. The disk and sdb2 have no file system, sdb3 is
    // mounted already, and sdb4 is an encrypted container that can't be mounted directly.
    m_baum = R"({"blockdevices": [{"name": "sdb", "path": "/dev/sdb", "fstype": null, "mountpoints": [null],
      "children": [
        {"name": "sdb1", "path": "/dev/sdb1", "fstype": "vfat", "mountpoints": [null]},
        {"name": "sdb2", "path": "/dev/sdb2", "fstype": null, "mountpoints": [null]},
        {"name": "sdb3", "path": "/dev/sdb3", "fstype": "exfat", "mountpoints": ["/media/anna/B"]},
        {"name": "sdb4", "path": "/dev/sdb4", "fstype": "crypto_LUKS", "mountpoints": [null]},
        {"name": "sdb5", "path": "/dev/sdb5", "fstype": "ntfs", "mountpoints": [null]}]}]})";
    m_fehler[QStringLiteral("/dev/sdb1")] = QStringLiteral("Error mounting /dev/sdb1: wrong fs type\n");
    const Laufwerke::Ausgang ausgang = Laufwerke::einhaengen(sdb, ausfuehrer());
    EXPECT_FALSE(ausgang.ok);
    EXPECT_TRUE(ausgang.ausgabe.contains(QLatin1String("wrong fs type")));
    // Unlike unmounting, mounting goes on after a failure: sdb5 is tried although sdb1 refused,
    // and the refusal still makes the overall result a failure.
    EXPECT_EQ(udisksAufrufe(), (QStringList{udisks("mount", "/dev/sdb1"), udisks("mount", "/dev/sdb5")}));

    // With the same tree and no refusals the result must be a success, which shows that the
    // skipped partitions don't count as errors.
    m_fehler.clear();
    m_aufrufe.clear();
    EXPECT_TRUE(Laufwerke::einhaengen(sdb, ausfuehrer()).ok);
}

TEST_F(Einhaengen, einAbbildBrauchtWederLsblkNochUdisksctl) {
    const Laufwerk abbild{QStringLiteral("/tmp/karte.img"), QStringLiteral("Testkarte karte.img"), 4096, true};
    EXPECT_TRUE(Laufwerke::aushaengen(abbild, ausfuehrer()).ok);
    EXPECT_TRUE(Laufwerke::einhaengen(abbild, ausfuehrer()).ok);
    // Looks at the complete log rather than the udisksctl lines, so an lsblk call would fail the
    // test too.
    EXPECT_TRUE(m_aufrufe.isEmpty());
}

} // namespace
