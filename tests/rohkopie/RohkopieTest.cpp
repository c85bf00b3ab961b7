// SPDX-License-Identifier: GPL-3.0-or-later
// The copy of the source's bytes behind an interrupted recording, on made-up sources and fund folders: which
// finds get a raw file, where it ends, and what it never touches.
#include "rohkopie/Rohkopie.h"

#include "gemeinsam/Deskriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Lays out made-up sources and the carved files belonging to them, runs the copy and compares the
// hidden `.roh` files it leaves with exact byte ranges of the source. A test first puts boxes on
// the in-memory source with `lege`, then carves from it with `fund`, and `kopiere` writes the
// source to disk and starts the copy. That order counts, as `fund` reads the source as it stands
// at that moment. A table covers which finds get a raw file and where it ends; the tests after it
// cover links, full disks, device sectors and interruption.
constexpr qint64 kSektor = 512;

// The declared size is given apart from the content, so a box can lie: `box("mdat", 0,
// bilder(3000))` declares 0 and carries 3000 bytes, while 108 with 100 bytes of content is honest.
QByteArray box(const char* typ, quint32 groesse, const QByteArray& inhalt = {}) {
    QByteArray kopf(8, '\0');
    qToBigEndian<quint32>(groesse, kopf.data());
    std::memcpy(kopf.data() + 4, typ, 4);
    return kopf + inhalt;
}

// ftyp and free, as a camera begins a clip: 32 bytes.
QByteArray anfang() {
    return box("ftyp", 24, QByteArray("isom\0\0\x02\0isommp42", 16)) + box("free", 8);
}

// The pattern repeats every 251 bytes, which does not divide 512, so neighbouring sectors differ
// and a copy starting one sector off fails the comparison.
QByteArray bilder(qsizetype laenge) {
    QByteArray daten(laenge, '\0');
    for (qsizetype i = 0; i < laenge; ++i)
        daten[i] = static_cast<char>((i * 131 + 7) % 251);
    return daten;
}

// A source of 100 sectors and the fund folders PhotoRec would have left for it.
class RohkopieOrdner : public ::testing::Test {
protected:
    // Tests that need a bigger source replace `m_quelle` before they call `lege`.
    void SetUp() override {
        m_quelle = bilder(100 * kSektor);
        QDir().mkpath(ablage() + QStringLiteral("/fund.1"));
        QDir().mkpath(ablage() + QStringLiteral("/fund.2"));
    }

public:
    // Public from here on, because the table's lambdas and `stummelUndNachfolger` work on the
    // fixture from outside.
    QString ablage() const { return m_tmp.filePath(QStringLiteral("ablage")); }
    // Puts `daten` on the source at `sektor`.
    void lege(qint64 sektor, const QByteArray& daten) { m_quelle.replace(sektor * kSektor, daten.size(), daten); }
    // A carved file: the source's first `laenge` bytes at the sector its name says, unless `inhalt` is given.
    void fund(const QString& ordner, const QString& name, qint64 laenge, const QByteArray& inhalt = {}) {
        QFile datei(ablage() + QLatin1Char('/') + ordner + QLatin1Char('/') + name);
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
        // Drops the first letter and reads up to the first dot or underscore: "f0000010_ftyp.mov"
        // gives sector 10. A name without a usable number gives 0.
        const qint64 sektor = name.mid(1).section(QRegularExpression(QStringLiteral("[._]")), 0, 0).toLongLong();
        // Tests for null, not empty, so an explicitly empty content would be written as such.
        // Without content the bytes come from the source, which must therefore be laid out before.
        datei.write(inhalt.isNull() ? m_quelle.mid(sektor * kSektor, laenge) : inhalt);
    }

protected:
    QString schreibeQuelle() {
        const QString pfad = m_tmp.filePath(QStringLiteral("quelle.img"));
        QFile datei(pfad);
        EXPECT_TRUE(datei.open(QIODevice::WriteOnly) && datei.write(m_quelle) == m_quelle.size());
        return pfad;
    }
    Rohkopie::Kopierergebnis kopiere(std::int64_t hoechstens = Rohkopie::grenze,
                                     const std::function<bool()>& abbrechen = {}, const QString& pfad = {}) {
        const QByteArray name = QFile::encodeName(pfad.isEmpty() ? schreibeQuelle() : pfad);
        const Deskriptor quelle(::open(name.constData(), O_RDONLY | O_CLOEXEC));
        const Deskriptor ablageFd(::open(QFile::encodeName(ablage()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return Rohkopie::kopiere(quelle.get(), ablageFd.get(), abbrechen, hoechstens);
    }

    // Every raw file under the fund folders, by "fund.N/name", with its contents.
    QMap<QString, QByteArray> rohdateien() const {
        // Raw files begin with a dot, so QDir lists them only with the Hidden flag.
        QMap<QString, QByteArray> dateien;
        for (const QString& ordner : {QStringLiteral("fund.1"), QStringLiteral("fund.2")})
            for (const QFileInfo& info : QDir(ablage() + QLatin1Char('/') + ordner)
                                             .entryInfoList({QStringLiteral(".*.roh")}, QDir::Files | QDir::Hidden)) {
                QFile datei(info.filePath());
                datei.open(QIODevice::ReadOnly);
                dateien.insert(ordner + QLatin1Char('/') + info.fileName(), datei.readAll());
            }
        return dateien;
    }
    // Half-open: `bis` is the first byte no longer included.
    QByteArray quelle(qint64 von, qint64 bis) const { return m_quelle.mid(von, bis - von); }

    QTemporaryDir m_tmp;
    QByteArray m_quelle;
};

struct Fall {
    const char* name;
    std::function<void(RohkopieOrdner&)> lege;
    QString roh = {};        // the raw file expected, "" for none
    qint64 von = 0, bis = 0; // the source bytes it holds
    std::int64_t hoechstens = Rohkopie::grenze;
};
void PrintTo(const Fall& fall, std::ostream* aus) {
    *aus << fall.name;
}

class RohkopieFall : public RohkopieOrdner, public ::testing::WithParamInterface<Fall> {};

// The stub at sector 10, a healthy clip at sector 40 in the other fund folder.
void stummelUndNachfolger(RohkopieOrdner& t, const QByteArray& stummel, const QString& name, qint64 laenge) {
    // The stub starts at byte 5120. With 3000 bytes of pictures it takes 3040 bytes and ends well
    // before sector 40, so the sectors between are plain pattern that a raw file must carry along.
    t.lege(10, stummel);
    t.lege(40, box("ftyp", 24, QByteArray("isom\0\0\x02\0isommp42", 16)) + box("moov", 8));
    t.fund(QStringLiteral("fund.1"), name, laenge);
    // The successor lies in the other folder: the end of a raw file has to be found across all
    // fund folders, not just the stub's own.
    t.fund(QStringLiteral("fund.2"), QStringLiteral("f0000040.mp4"), 40);
}

} // namespace

TEST_P(RohkopieFall, kopiertNurHinterAbgeschnittenenClips) {
    GetParam().lege(*this);
    const Rohkopie::Kopierergebnis ergebnis = kopiere(GetParam().hoechstens);
    QMap<QString, QByteArray> erwartet;
    if (!GetParam().roh.isEmpty())
        erwartet.insert(GetParam().roh, quelle(GetParam().von, GetParam().bis));
    EXPECT_EQ(rohdateien(), erwartet);
    EXPECT_EQ(ergebnis.dateien, erwartet.size());
    EXPECT_FALSE(ergebnis.voll);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, RohkopieFall,
    ::testing::Values(
        // PhotoRec 7.1 stops right before an mdat of size 0: only the source shows it.
        Fall{"mdatGroesseNull_hinterDemFund",
             [](RohkopieOrdner& o) {
                 stummelUndNachfolger(o, anfang() + box("mdat", 0, bilder(3000)), QStringLiteral("f0000010.mp4"), 32);
             },
             QStringLiteral("fund.1/.f0000010.mp4.roh"), 10 * kSektor, 40 * kSektor},
        Fall{"mdatGroesseNull_imFund_mitNachsatz",
             [](RohkopieOrdner& o) {
                 stummelUndNachfolger(o, anfang() + box("mdat", 0, bilder(3000)), QStringLiteral("f0000010_ftyp.mov"),
                                      200);
             },
             QStringLiteral("fund.1/.f0000010_ftyp.mov.roh"), 10 * kSektor, 40 * kSektor},
        // A 64-bit size still 0: the camera writes it when the recording ends.
        Fall{"mdat64BitGroesseNull_hinterDemFund",
             [](RohkopieOrdner& o) {
                 stummelUndNachfolger(o, anfang() + box("mdat", 1, QByteArray(8, '\0') + bilder(3000)),
                                      QStringLiteral("f0000010.mp4"), 32);
             },
             QStringLiteral("fund.1/.f0000010.mp4.roh"), 10 * kSektor, 40 * kSektor},
        Fall{"mdatLaeuftUeberDasEnde",
             [](RohkopieOrdner& o) {
                 stummelUndNachfolger(o, anfang() + box("mdat", 100'000, bilder(3000)), QStringLiteral("f0000010.MP4"),
                                      1000);
             },
             QStringLiteral("fund.1/.f0000010.MP4.roh"), 10 * kSektor, 40 * kSektor},
        Fall{"ohneNachfolger_bisZumEndeDerQuelle",
             [](RohkopieOrdner& o) {
                 o.lege(10, anfang() + box("mdat", 0, bilder(3000)));
                 o.fund(QStringLiteral("fund.2"), QStringLiteral("f0000010.mp4"), 32);
             },
             QStringLiteral("fund.2/.f0000010.mp4.roh"), 10 * kSektor, 100 * kSektor},
        Fall{"hoechstensDieGrenze",
             [](RohkopieOrdner& o) {
                 stummelUndNachfolger(o, anfang() + box("mdat", 0, bilder(3000)), QStringLiteral("f0000010.mp4"), 32);
             },
             QStringLiteral("fund.1/.f0000010.mp4.roh"), 10 * kSektor, 10 * kSektor + 1000, 1000},
        Fall{"ganzerClip",
             [](RohkopieOrdner& o) {
                 stummelUndNachfolger(o, anfang() + box("mdat", 108, bilder(100)) + box("moov", 8),
                                      QStringLiteral("f0000010.mp4"), 148);
             }},
        Fall{"mdatPasstGenau_undDahinterKeinMdat",
             [](RohkopieOrdner& o) {
                 stummelUndNachfolger(o, anfang() + box("mdat", 108, bilder(100)) + box("junk", 8),
                                      QStringLiteral("f0000010.mp4"), 140);
             }},
        Fall{"keinMp4OderMov",
             [](RohkopieOrdner& o) {
                 stummelUndNachfolger(o, anfang() + box("mdat", 0, bilder(3000)), QStringLiteral("f0000010.avi"), 32);
             }},
        // The name's sector must hold what was carved, or the bytes would belong to something else.
        Fall{"fundStehtNichtWoSeinNameSagt",
             [](RohkopieOrdner& o) {
                 o.lege(10, box("ftyp", 24, QByteArray("mp42\0\0\0\0mp42isom", 16)) + box("free", 8) +
                                box("mdat", 0, bilder(3000)));
                 o.fund(QStringLiteral("fund.1"), QStringLiteral("f0000010.mp4"), 32, anfang());
             }},
        Fall{"unsinnigeNamen",
             [](RohkopieOrdner& o) {
                 o.lege(0, anfang() + box("mdat", 0, bilder(3000)));
                 for (const char* name : {"f99999999999999999999999.mp4", "f0000100.mp4", "f.mp4", "f0000000",
                                          "g0000000.mp4", "f-000001.mp4", "f 0000000.mp4"})
                     o.fund(QStringLiteral("fund.1"), QString::fromLatin1(name), 0, anfang());
             }}),
    [](const auto& fall) { return std::string(fall.param.name); });

// A link or a FIFO under a raw file's name is left as it is: nothing is written through it, nothing waits on it.
TEST_F(RohkopieOrdner, gelegteLinksUndFifos_werdenNieGeoeffnet) {
    lege(10, anfang() + box("mdat", 0, bilder(3000)));
    lege(20, anfang() + box("mdat", 0, bilder(3000)));
    fund(QStringLiteral("fund.1"), QStringLiteral("f0000010.mp4"), 32);
    fund(QStringLiteral("fund.1"), QStringLiteral("f0000020.mov"), 32);
    const QString ziel = m_tmp.filePath(QStringLiteral("ziel"));
    QFile(ziel).open(QIODevice::WriteOnly);
    const QString ordner = ablage() + QStringLiteral("/fund.1/");
    ASSERT_TRUE(QFile::link(ziel, ordner + QStringLiteral(".f0000010.mp4.roh")));
    // Opening a FIFO for writing blocks until a reader comes, and none ever does here; a copy that
    // tried would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(ordner + QStringLiteral(".f0000020.mov.roh")).constData(), 0600), 0);

    EXPECT_EQ(kopiere().dateien, 0);
    // Bytes written through the link would have landed in this file.
    EXPECT_EQ(QFileInfo(ziel).size(), 0);
    EXPECT_TRUE(QFileInfo(ordner + QStringLiteral(".f0000010.mp4.roh")).isSymLink());
}

TEST_F(RohkopieOrdner, abbrechen_behaeltWasGeschriebenIst_undKopiertNichtsMehr) {
    m_quelle = bilder(8 << 20);
    lege(0, anfang() + box("mdat", 0, bilder(3000)));
    lege(10'000, anfang() + box("mdat", 0, bilder(3000)));
    fund(QStringLiteral("fund.1"), QStringLiteral("f0000000.mp4"), 32);
    fund(QStringLiteral("fund.1"), QStringLiteral("f0010000.mp4"), 32);
    int gefragt = 0;
    const Rohkopie::Kopierergebnis ergebnis = kopiere(Rohkopie::grenze, [&] { return ++gefragt > 2; });
    const QMap<QString, QByteArray> dateien = rohdateien();
    ASSERT_EQ(dateien.keys(), QStringList{QStringLiteral("fund.1/.f0000000.mp4.roh")});
    EXPECT_EQ(dateien.first(), quelle(0, 2 << 20)) << "two chunks of a megabyte";
    EXPECT_EQ(ergebnis.dateien, 1);
}

// A full destination ends the copying; the part written stays for the repair.
TEST_F(RohkopieOrdner, volleZiel_behaeltDenAnfang) {
    const QByteArray ablageName = QFile::encodeName(ablage());
    if (::mount("tmpfs", ablageName.constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "Ein tmpfs lässt sich hier nicht einhängen: " << std::strerror(errno);
    QDir().mkpath(ablage() + QStringLiteral("/fund.1"));
    m_quelle = bilder(4 << 20);
    lege(0, anfang() + box("mdat", 0, bilder(3000)));
    lege(5000, anfang() + box("mdat", 0, bilder(3000)));
    fund(QStringLiteral("fund.1"), QStringLiteral("f0000000.mp4"), 32);
    fund(QStringLiteral("fund.1"), QStringLiteral("f0005000.mp4"), 32);

    const Rohkopie::Kopierergebnis ergebnis = kopiere();
    const QMap<QString, QByteArray> dateien = rohdateien();
    ::umount2(ablageName.constData(), MNT_DETACH);

    EXPECT_TRUE(ergebnis.voll);
    ASSERT_EQ(dateien.keys(), QStringList{QStringLiteral("fund.1/.f0000000.mp4.roh")});
    EXPECT_GT(dateien.first().size(), 100'000);
    EXPECT_EQ(dateien.first(), quelle(0, dateien.first().size()));
}

// PhotoRec counts a device in its own logical sectors (measured: f0000518 for byte 2121728 on a loop device
// with 4096-byte sectors), an image file in 512-byte ones.
TEST_F(RohkopieOrdner, einGeraet_zaehltInSeinerSektorgroesse) {
    constexpr qint64 gross = 4096;
    m_quelle = bilder(256 * gross);
    const QByteArray stummel = anfang() + box("mdat", 0, bilder(3000));
    m_quelle.replace(10 * gross, stummel.size(), stummel);
    fund(QStringLiteral("fund.1"), QStringLiteral("f0000010.mp4"), 0, anfang());
    fund(QStringLiteral("fund.2"), QStringLiteral("f0000040.avi"), 0, QByteArray("RIFF"));
    QProcess losetup;
    losetup.start(QStringLiteral("/usr/sbin/losetup"),
                  {QStringLiteral("-f"), QStringLiteral("--show"), QStringLiteral("-r"),
                   QStringLiteral("--sector-size"), QString::number(gross), schreibeQuelle()});
    losetup.waitForFinished();
    const QString geraet = QString::fromUtf8(losetup.readAllStandardOutput()).trimmed();
    if (losetup.exitCode() != 0 || geraet.isEmpty())
        GTEST_SKIP() << "losetup geht hier nicht: " << losetup.readAllStandardError().toStdString();

    const Rohkopie::Kopierergebnis ergebnis = kopiere(Rohkopie::grenze, {}, geraet);
    QProcess::execute(QStringLiteral("/usr/sbin/losetup"), {QStringLiteral("-d"), geraet});

    EXPECT_EQ(ergebnis.dateien, 1);
    EXPECT_EQ(rohdateien(), (QMap<QString, QByteArray>{
                                {QStringLiteral("fund.1/.f0000010.mp4.roh"), quelle(10 * gross, 40 * gross)}}));
}

// What cuts the driver's copy short: a search the user stopped still gets its raw copies, but a stop or a
// signal that comes while it copies ends it soon, keeping what was written.
class RohkopieAbbruch : public RohkopieOrdner {
protected:
    // A source of 3 GiB, sparse but for a stub at its start that gives the whole of it to one raw file.
    QString grosseQuelle() {
        const QString pfad = m_tmp.filePath(QStringLiteral("gross.img"));
        QFile datei(pfad);
        const QByteArray stummel = anfang() + box("mdat", 0, bilder(3000));
        // `resize` extends the file without writing, so 3 GiB take hardly any disk space, yet
        // copying them lasts long enough to be interrupted.
        EXPECT_TRUE(datei.open(QIODevice::WriteOnly) && datei.write(stummel) == stummel.size() &&
                    datei.resize(qint64{3} << 30));
        // Only the beginning is kept in memory: `fund` carves from it, and the last test compares
        // the start of the raw file with it.
        m_quelle = stummel;
        fund(QStringLiteral("fund.1"), QStringLiteral("f0000000.mp4"), 32);
        return pfad;
    }
    QString roh() const { return ablage() + QStringLiteral("/fund.1/.f0000000.mp4.roh"); }
    void stoppe() { QFile(m_tmp.filePath(QStringLiteral(".stopp"))).open(QIODevice::WriteOnly); }
    std::function<bool()> abbruch() {
        // Held in a member so that the descriptor stays open as long as the returned condition may
        // be asked.
        m_arbeitsordner = Deskriptor(::open(QFile::encodeName(m_tmp.path()).constData(), O_RDONLY | O_DIRECTORY));
        return Rohkopie::abbruch(m_arbeitsordner.get(), m_signal);
    }

    // The type a signal handler may write. The test sets it by hand after the condition has been
    // built.
    volatile std::sig_atomic_t m_signal = 0;
    Deskriptor m_arbeitsordner;
};

TEST_F(RohkopieAbbruch, einStoppVorDemKopieren_haeltEsNichtAuf) {
    stummelUndNachfolger(*this, anfang() + box("mdat", 0, bilder(3000)), QStringLiteral("f0000010.mp4"), 32);
    stoppe();

    kopiere(Rohkopie::grenze, abbruch());

    EXPECT_EQ(rohdateien(), (QMap<QString, QByteArray>{
                                {QStringLiteral("fund.1/.f0000010.mp4.roh"), quelle(10 * kSektor, 40 * kSektor)}}));
}

TEST_F(RohkopieAbbruch, einStoppOderSignalWaehrendDesKopierens_endetEsBald) {
    for (const bool mitSignal : {false, true}) {
        SCOPED_TRACE(mitSignal ? "Signal" : ".stopp");
        // Both rounds share one folder. A raw file left from the first would make the wait for the
        // copy's beginning succeed at once.
        QFile::remove(roh());
        QFile::remove(m_tmp.filePath(QStringLiteral(".stopp")));
        m_signal = 0;
        const QString quelle = grosseQuelle();
        std::atomic<bool> fertig = false;
        // The capture calls `abbruch()` here, before the thread starts and so before `stoppe()`;
        // built later, the condition might take the stop for an old one and ignore it.
        std::thread kopie([&, bedingung = abbruch()] {
            kopiere(Rohkopie::grenze, bedingung, quelle);
            fertig = true;
        });
        // Waits for the first bytes in the raw file, so that the stop or signal really comes
        // during the copying.
        const bool begonnen = QTest::qWaitFor([&] { return QFileInfo(roh()).size() > 0; }, 10'000);
        if (mitSignal)
            m_signal = 1;
        else
            stoppe();
        const bool bald = QTest::qWaitFor([&] { return fertig.load(); }, 5'000);
        // Joined before any ASSERT, since a fatal one returns and destroying a thread that is
        // still joinable ends the whole program. It also settles the file size read below.
        kopie.join();

        ASSERT_TRUE(begonnen);
        EXPECT_TRUE(bald);
        const qint64 geschrieben = QFileInfo(roh()).size();
        // Less than the whole source proves that the copy was cut short and did not just finish
        // quickly.
        EXPECT_LT(geschrieben, qint64{3} << 30);
        QFile datei(roh());
        ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
        EXPECT_EQ(datei.read(m_quelle.size()), m_quelle) << "what was written stays";
    }
}
