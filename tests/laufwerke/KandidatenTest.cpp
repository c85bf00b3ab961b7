// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of candidate drives from lsblk's JSON: canned outputs of real machine shapes,
// the naming rules, and output that is broken in every way lsblk or its environment can break it.
#include "laufwerke/Kandidaten.h"

#include "Drucken.h"
#include "laufwerke/Laufwerke.h"
#include "laufwerke/LsblkBaum.h"

#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

namespace {

// Raw lsblk output goes through leseLsblk and kandidaten, and the resulting list of drives is
// compared with what each case expects. Recorded outputs of whole machines check which devices are
// offered, small generated ones check the naming and the handling of odd field types. The tables
// feed parameterised tests, with the sysfs lookup replaced by a function so that no real device is
// touched. The last test goes one level up to Laufwerke::liste and replaces the process runner as
// well.
QByteArray fixture(const char* name) {
    // KADRELLO_TESTDATEN has to be a string literal set by the build, because it is joined to the
    // next literal at compile time.
    QFile datei(QStringLiteral(KADRELLO_TESTDATEN "/laufwerke/lsblk/") + QLatin1String(name));
    // ASSERT_TRUE can't be used in a function that returns a value. After a failed open readAll()
    // gives an empty array and the case goes on with that.
    EXPECT_TRUE(datei.open(QIODevice::ReadOnly)) << name;
    return datei.readAll();
}

// sysfs as the machines behind the fixtures have it; anything else unreadable.
SysfsFakten sysfs(const QString& geraet) {
    // "eMMC:mmcblk0" is a key of this table and no device name. It lets two machines that both
    // have an mmcblk0 get different answers from one table.
    static const QMap<QString, SysfsFakten> fakten = {
        {QStringLiteral("mmcblk0"), {QStringLiteral("SD32G"), QStringLiteral("SD")}},
        {QStringLiteral("eMMC:mmcblk0"), {QStringLiteral("DA4064"), QStringLiteral("MMC")}},
        {QStringLiteral("mmcblk1"), {QStringLiteral("SR128"), QStringLiteral("SD")}},
    };
    // An unknown device gives a default-constructed SysfsFakten, which stands for attributes that
    // can't be read.
    return fakten.value(geraet);
}

// Redirects mmcblk0 to its eMMC entry and passes other names through, so mmcblk1 is still an SD
// card on that board.
SysfsFakten sysfsMitEmmc(const QString& geraet) {
    return sysfs(geraet == QLatin1String("mmcblk0") ? QStringLiteral("eMMC:mmcblk0") : geraet);
}

// The pure part of the listing: bytes in, drives out, without a process or an environment
// variable.
QList<Laufwerk> auswahl(const QByteArray& json, const SysfsAbfrage& abfrage = sysfs) {
    return kandidaten(leseLsblk(json), abfrage);
}

Laufwerk karte(const char* id, const char* name, qint64 groesse) {
    return {QString::fromUtf8(id), QString::fromUtf8(name), groesse, false};
}

// The lookup is part of the case because the device name alone doesn't tell a soldered eMMC from a
// card.
struct MaschinenFall {
    const char* beschreibung;
    const char* fixture;
    SysfsAbfrage sysfs;
    QList<Laufwerk> erwartet;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the type. Without it the struct would be printed as raw bytes.
void PrintTo(const MaschinenFall& fall, std::ostream* os) {
    *os << fall.beschreibung;
}

class Maschinen : public ::testing::TestWithParam<MaschinenFall> {};

TEST_P(Maschinen, bietetNurKartenUndExterneLaufwerkeAn) {
    const MaschinenFall& fall = GetParam();
    // Compares complete lists, so order, name and size in bytes must match as well as the choice
    // of devices.
    EXPECT_EQ(auswahl(fixture(fall.fixture), fall.sysfs), fall.erwartet) << fall.beschreibung;
}

INSTANTIATE_TEST_SUITE_P(
    Laufwerke, Maschinen,
    ::testing::Values(
        // USB reader and built-in reader kept; empty reader, zram, the start-up NVMe and a fixed SATA disk dropped.
        MaschinenFall{
            "Laptop",
            "laptop.json",
            sysfs,
            {karte("sda", "EOS_DIGITAL (USB3.0 CRW-SD)", 63864569856), karte("mmcblk0", "GOPRO (SD32G)", 31914983424)}},
        // The system itself on a USB SSD, "/" on LVM inside LUKS inside a partition; a loop device is no card.
        MaschinenFall{
            "System auf USB", "system-auf-usb.json", sysfs, {karte("sdb", "Untitled (SD/MMC Reader)", 127865454592)}},
        // Soldered eMMC (even with its hotplug flag set), its boot and RPMB areas dropped; an SD card
        // that lsblk calls neither removable nor hotpluggable kept.
        MaschinenFall{"Board mit eMMC", "emmc.json", sysfsMitEmmc, {karte("mmcblk1", "SR128", 127865454592)}}),
    [](const ::testing::TestParamInfo<MaschinenFall>& fall) {
        std::string name = fall.param.beschreibung;
        std::erase(name, ' ');
        return name;
    });

// A one-disk lsblk output: a USB disk with the given model and partition labels (nullptr: null).
QByteArray usbScheibe(const char* model, std::initializer_list<const char*> labels) {
    // Keeps null and the empty string apart, since the naming rules treat them differently. The
    // text goes in unescaped: tabs and line breaks reach the parser raw, and a quote or backslash
    // in a label would break the JSON.
    const auto text = [](const char* wert) {
        return wert ? QByteArray("\"") + QByteArray(wert) + "\"" : QByteArray("null");
    };
    QByteArray kinder;
    // Partitions are numbered from 1 in the order of the labels, so {nullptr, "ZWEI"} gives sdb1
    // without a label and sdb2 with one.
    int nummer = 1;
    for (const char* label : labels)
        kinder += QByteArray(kinder.isEmpty() ? "" : ",") + "{\"name\": \"sdb" + QByteArray::number(nummer++) +
                  "\", \"type\": \"part\", \"size\": 1000, \"label\": " + text(label) + "}";
    // Type, size, removable flag and transport are fixed to values that get the disk listed, so
    // the cases differ in nothing but the name.
    return "{\"blockdevices\": [{\"name\": \"sdb\", \"path\": \"/dev/sdb\", \"size\": 64000000000, \"type\": "
           "\"disk\", \"rm\": true, \"hotplug\": true, \"tran\": \"usb\", \"model\": " +
           text(model) + ", \"children\": [" + kinder + "]}]}";
}

struct NamensFall {
    const char* beschreibung;
    QByteArray json;
    QString erwartet;
};

void PrintTo(const NamensFall& fall, std::ostream* os) {
    *os << fall.beschreibung;
}

class Namen : public ::testing::TestWithParam<NamensFall> {};

TEST_P(Namen, folgtDerNamensregel) {
    const QList<Laufwerk> liste = auswahl(GetParam().json);
    // Must be an ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(liste.size(), 1);
    EXPECT_EQ(liste.first().name, GetParam().erwartet) << GetParam().beschreibung;
}

INSTANTIATE_TEST_SUITE_P(
    Laufwerke, Namen,
    ::testing::Values(
        NamensFall{"VolumeUndModel", usbScheibe(" \tCard\tReader \t", {"EOS_DIGITAL"}),
                   QStringLiteral("EOS_DIGITAL (Card\tReader)")},
        NamensFall{"VolumeNichtGetrimmt", usbScheibe("Reader", {" NIKON D850 "}),
                   QStringLiteral(" NIKON D850  (Reader)")},
        NamensFall{"ZeilenumbruchBleibt", usbScheibe(" Reader\n ", {}), QStringLiteral("Reader\n")},
        NamensFall{"VolumeOhneModel", usbScheibe(nullptr, {"GOPRO"}), QStringLiteral("GOPRO")},
        NamensFall{"LeeresModelWieKeins", usbScheibe("  ", {"GOPRO"}), QStringLiteral("GOPRO")},
        NamensFall{"NurModel", usbScheibe("Card Reader", {}), QStringLiteral("Card Reader")},
        NamensFall{"NichtsBekannt", usbScheibe(nullptr, {nullptr}), QStringLiteral("Laufwerk ohne Namen")},
        NamensFall{"PartitionOhneLabelUebersprungen", usbScheibe("R", {nullptr, "ZWEI"}), QStringLiteral("ZWEI (R)")},
        NamensFall{"LeeresErstesLabelBeendetDieSuche", usbScheibe("R", {"", "ZWEI"}), QStringLiteral("R")},
        NamensFall{"NurDasErsteLabelZaehlt", usbScheibe("R", {"EINS", "ZWEI"}), QStringLiteral("EINS (R)")}),
    [](const ::testing::TestParamInfo<NamensFall>& fall) { return std::string(fall.param.beschreibung); });

// The transport is "sata", an internal one, so the disk is listed just when the given fields mark
// it as removable or hotpluggable.
QByteArray einGeraet(const QByteArray& felder) {
    return "{\"blockdevices\": [{\"name\": \"sdb\", \"type\": \"disk\", \"tran\": \"sata\", " + felder + "}]}";
}

struct TypFall {
    const char* beschreibung;
    QByteArray json;
    qint64 erwarteteGroesse; // -1: not listed
};

void PrintTo(const TypFall& fall, std::ostream* os) {
    *os << fall.beschreibung;
}

class Typen : public ::testing::TestWithParam<TypFall> {};

TEST_P(Typen, nimmtWasLsblkSchreibtUndSonstDenVorgabewert) {
    const QList<Laufwerk> liste = auswahl(GetParam().json);
    // Returns here because a device that isn't listed has no entry whose size could be compared.
    if (GetParam().erwarteteGroesse < 0) {
        EXPECT_TRUE(liste.isEmpty()) << GetParam().beschreibung;
        return;
    }
    ASSERT_EQ(liste.size(), 1) << GetParam().beschreibung;
    EXPECT_EQ(liste.first().groesse, GetParam().erwarteteGroesse);
}

INSTANTIATE_TEST_SUITE_P(
    Laufwerke, Typen,
    ::testing::Values(
        TypFall{"RmAlsText", einGeraet("\"size\": 4000, \"rm\": \"1\""), 4000},
        TypFall{"HotplugAlsZahl", einGeraet("\"size\": 4000, \"hotplug\": 1"), 4000},
        TypFall{"RmNullAlsText", einGeraet("\"size\": 4000, \"rm\": \"0\""), -1},
        TypFall{"RmFalscherTyp", einGeraet("\"size\": 4000, \"rm\": \"yes\", \"hotplug\": [true]"), -1},
        TypFall{"GroesseAlsText", einGeraet("\"size\": \"4000\", \"rm\": true"), 4000},
        TypFall{"GroesseKeineZahl", einGeraet("\"size\": \"4k\", \"rm\": true"), -1},
        TypFall{"GroesseNegativ", einGeraet("\"size\": -5, \"rm\": true"), -1},
        TypFall{"GroesseRiesig", einGeraet("\"size\": 1e300, \"rm\": true"), -1},
        TypFall{"NameKeinText", "{\"blockdevices\": [{\"name\": 7, \"size\": 4000, \"rm\": true}]}", -1},
        TypFall{"TranFalscherTypZaehltAlsIntern", einGeraet("\"size\": 4000, \"tran\": 3"), -1},
        TypFall{"FirewireIstExtern",
                "{\"blockdevices\": [{\"name\": \"sdb\", \"size\": 4000, \"tran\": \"ieee1394\"}]}", 4000},
        TypFall{"KinderUndMountpointsFalscherTyp",
                einGeraet("\"size\": 4000, \"rm\": true, \"children\": {}, \"mountpoints\": \"/\""), 4000},
        TypFall{"WarnungVorDemJson",
                "lsblk: dm-0: failed to get device path\n" + einGeraet("\"size\": 4000, \"rm\": 1"), 4000}),
    [](const ::testing::TestParamInfo<TypFall>& fall) { return std::string(fall.param.beschreibung); });

TEST(Kandidaten, kaputteAusgabeGibtEineLeereListe) {
    // 100000 open brackets would exhaust the stack of a parser that recurses without a limit; the
    // result has to be an empty list, not a crash.
    const QByteArray tief = QByteArray("{\"blockdevices\": ") + QByteArray(100000, '[');
    // Covers missing output, plain text, an array at the top level, an object where the list
    // should be, list entries that aren't objects, and output cut off in the middle of a word. The
    // failure message shows the first 80 bytes, as the nested input would flood it.
    for (const QByteArray& json : {QByteArray(), QByteArray("lsblk: failed to access sysfs directory"),
                                   QByteArray("[{\"name\": \"sdb\", \"size\": 4000, \"rm\": true}]"),
                                   QByteArray("{\"blockdevices\": {\"name\": \"sdb\"}}"),
                                   QByteArray("{\"blockdevices\": [1, \"sdb\", null, []]}"),
                                   QByteArray("{\"blockdevices\": [{\"name\": \"sdb\", \"size\": 4000, \"rm\": tr"),
                                   QByteArray("\xff\xfe{\x00\x01"), tief})
        EXPECT_TRUE(auswahl(json).isEmpty()) << json.left(80).constData();
}

TEST(Kandidaten, verkraftetMegabytesVonAusgabe) {
    // 20000 entries of roughly 260 bytes make about 5 MB.
    QByteArray json = "{\"blockdevices\": [";
    for (int i = 0; i < 20000; ++i)
        json += QByteArray(i ? "," : "") + "{\"name\": \"sd" + QByteArray::number(i) +
                "\", \"size\": 1000, \"rm\": true, \"model\": \"" + QByteArray(200, 'x') + "\"}";
    json += "]}";
    // Guards the test input itself: if the entries got shorter, the test would no longer cover
    // large output.
    ASSERT_GT(json.size(), 4'000'000);
    const QList<Laufwerk> liste = auswahl(json);
    ASSERT_EQ(liste.size(), 20000);
    EXPECT_EQ(liste.last().id, QStringLiteral("sd19999"));
}

// The whole listing behind its seams: which tool runs, and what happens when it can't.
TEST(Kandidaten, listeFragtLsblkUndUebersteht_dassEsFehlt) {
    // With the variable set in the caller's environment the listing would return image files and
    // not ask lsblk.
    ASSERT_EQ(qunsetenv("KADRELLO_TESTABBILD"), true);
    QStringList aufrufe;
    // Builds a runner with a fixed answer. The answer is captured by value because the parameter
    // is gone once this lambda returns; the log is shared by reference and collects the calls of
    // each runner.
    const auto mit = [&](ProzessAusgang ausgang) {
        return [&aufrufe, ausgang](const QString& programm, const QStringList& argumente) {
            aufrufe << programm + QLatin1Char(' ') + argumente.join(QLatin1Char(' '));
            return ausgang;
        };
    };
    EXPECT_EQ(Laufwerke::liste(mit({true, 0, QString::fromUtf8(fixture("laptop.json"))}), sysfs).size(), 2);
    // Compared before the next listings run, since they append to the same log. With -b the sizes
    // come as plain byte counts, and the JSON keys follow from this column list.
    EXPECT_EQ(
        aufrufe,
        QStringList{QStringLiteral(
            "lsblk -J -b -o NAME,PATH,SIZE,TYPE,RM,HOTPLUG,TRAN,SUBSYSTEMS,MODEL,LABEL,FSTYPE,MOUNTPOINTS,PKNAME")});
    // First a tool that couldn't be started, then one that started and refused a column. Both give
    // an empty list, with the error text not taken for output.
    EXPECT_TRUE(
        Laufwerke::liste(mit({false, -1, QStringLiteral("execvp: No such file or directory")}), sysfs).isEmpty());
    EXPECT_TRUE(Laufwerke::liste(mit({false, 1, QStringLiteral("lsblk: unknown column: PKNAME")}), sysfs).isEmpty());
}

} // namespace
