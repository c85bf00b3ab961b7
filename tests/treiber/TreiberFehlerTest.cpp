// SPDX-License-Identifier: GPL-3.0-or-later
// The driver on a failing source and on a destination with a file-size limit: unreadable places are counted
// and the search goes on; a find cut at the limit ends the search and is not left as a whole one.

#include "TreiberHilfe.h"
#include "support/Fehlerplatte.h"
#include "support/Karte.h"
#include "support/Medien.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TreiberHilfe;
using namespace std::chrono_literals;

namespace {

constexpr qint64 mib = 1 << 20;

QString photorec() {
    return QStringLiteral("/usr/bin/photorec");
}

// How many bytes were read through kadrello-fehlerplatte, from its log of reads.
qint64 gelesenLaut(const QString& protokoll) {
    qint64 bytes = 0;
    for (const QString& zeile : lies(protokoll).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        bytes += zeile.section(QLatin1Char(' '), 1, 1).toLongLong();
    return bytes;
}

class TreiberFehler : public ::testing::Test {
protected:
    void SetUp() override {
        m_arbeit = m_tmp.filePath(QStringLiteral("arbeit"));
        QDir().mkdir(m_arbeit);
    }

    QString clip(const QString& name, const Medien::Clip& art = {}) {
        const QString pfad = m_tmp.filePath(name);
        EXPECT_EQ(Medien::erzeuge(pfad, art), QString());
        return pfad;
    }

    QTemporaryDir m_tmp;
    QString m_arbeit;
};

} // namespace

// Two bad places between two clips: the search ends as a whole one, both clips come out, and the note says two
// places with at least their bytes (PhotoRec loses the rest of each failed read, so it may say a little more).
TEST_F(TreiberFehler, unlesbareStellen_werdenGezaehlt_undDieSucheLaeuftDurch) {
    const QString abbild = m_tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Karte::baueRoh(abbild, 64 * mib,
                             {{10 * mib, clip(QStringLiteral("a.mp4"))}, {40 * mib, clip(QStringLiteral("b.mp4"))}}),
              QString());
    Fehlerplatte platte(abbild, {{20 * mib, 20 * mib + 65536}, {32 * mib, 32 * mib + 8192}});
    ASSERT_TRUE(platte.grund().isEmpty()) << platte.grund().toStdString();

    ASSERT_EQ(laufe({photorec(), platte.datei(), m_arbeit}, {}, 120s), 0);

    EXPECT_EQ(lies(m_arbeit + QStringLiteral("/.fertig")), QStringLiteral("normal\n"));
    EXPECT_EQ(funde(m_arbeit), (QStringList{QStringLiteral("f0020480.mp4"), QStringLiteral("f0081920.mp4")}));
    const QStringList notiz = lies(m_arbeit + QStringLiteral("/.lesefehler")).trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(notiz.size(), 2) << notiz.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(notiz[0], QStringLiteral("2"));
    EXPECT_GE(notiz[1].toLongLong(), 65536 + 8192);
    EXPECT_LE(notiz[1].toLongLong(), 2 * mib);
    EXPECT_TRUE(prozesseMit(m_arbeit).isEmpty());
}

// An image cut short while it is searched: what lay past its new end is lost, and the note says so, counted up
// to the size the search began with, instead of a search that read everything.
TEST_F(TreiberFehler, eineQuelleDieWaehrendDerSucheSchrumpft_zaehltDenVerlorenenRest) {
    const QString abbild = m_tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Karte::baueRoh(abbild, 64 * mib,
                             {{10 * mib, clip(QStringLiteral("a.mp4"))}, {40 * mib, clip(QStringLiteral("b.mp4"))}}),
              QString());
    const QString protokoll = m_tmp.filePath(QStringLiteral("lesungen.txt"));
    Fehlerplatte platte(abbild, {}, {QStringLiteral("langsam=5000"), QStringLiteral("protokoll=") + protokoll});
    ASSERT_TRUE(platte.grund().isEmpty()) << platte.grund().toStdString();
    // PhotoRec looks at the image's end first, then reads it from the start: the bytes read say how far it got.
    const auto gelesen = [&] { return gelesenLaut(protokoll); };

    auto prozess = starte({photorec(), platte.datei(), m_arbeit});
    const bool halb = warteAuf([&] { return gelesen() > 16 * mib; }, 60s);
    const qint64 bisDahin = gelesen();
    // Short of the second clip, far enough ahead of the reads that a busy machine can't overtake the cut.
    ASSERT_TRUE(QFile::resize(abbild, 36 * mib));
    ASSERT_TRUE(prozess->waitForFinished(120'000));
    ASSERT_TRUE(halb);
    ASSERT_LT(bisDahin, 36 * mib) << "the search had read too far before the image was cut";

    EXPECT_EQ(funde(m_arbeit), QStringList{QStringLiteral("f0020480.mp4")});
    const QStringList notiz = lies(m_arbeit + QStringLiteral("/.lesefehler")).trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(notiz.size(), 2) << "no note of the lost part";
    EXPECT_GE(notiz[1].toLongLong(), 24 * mib) << notiz.join(QLatin1Char(' ')).toStdString();
    EXPECT_LE(notiz[1].toLongLong(), 28 * mib) << notiz.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(prozesseMit(m_arbeit).isEmpty());
}

// A whole source leaves no note.
TEST_F(TreiberFehler, ganzeQuelle_hinterlaesstKeineNotiz) {
    const QString abbild = m_tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Karte::baueRoh(abbild, 16 * mib, {{4 * mib, clip(QStringLiteral("a.mp4"))}}), QString());
    ASSERT_EQ(laufe({photorec(), abbild, m_arbeit}), 0);
    EXPECT_EQ(lies(m_arbeit + QStringLiteral("/.fertig")), QStringLiteral("normal\n"));
    EXPECT_FALSE(QFileInfo::exists(m_arbeit + QStringLiteral("/.lesefehler")));
}

// The destination takes no file over 512 KiB (as FAT32 takes none over 4 GiB): the clip cut there ends the
// search as "zugross" and goes; the limit does not kill PhotoRec, and a smaller clip before it stays.
TEST_F(TreiberFehler, zuGrosserFund_endetZugross_undWirdEntfernt) {
    Medien::Clip gross;
    gross.sekunden = 4;
    gross.zusatz = QStringLiteral("-b:v 4M -maxrate 4M -bufsize 1M");
    const QString grosserClip = clip(QStringLiteral("gross.mp4"), gross);
    ASSERT_GT(QFileInfo(grosserClip).size(), 512 * 1024);
    const QString kleinerClip = clip(QStringLiteral("klein.mp4"));
    ASSERT_LT(QFileInfo(kleinerClip).size(), 512 * 1024);
    const QString abbild = m_tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Karte::baueRoh(abbild, 64 * mib, {{2 * mib, kleinerClip}, {20 * mib, grosserClip}}), QString());

    QProcess prozess;
    prozess.setStandardInputFile(QProcess::nullDevice());
    prozess.setProcessChannelMode(QProcess::MergedChannels);
    prozess.start(QStringLiteral("/usr/bin/prlimit"),
                  {QStringLiteral("--fsize=524288"), QStringLiteral("--"), treiber(), photorec(), abbild, m_arbeit});
    const bool beendet = prozess.waitForFinished(120'000);
    if (!beendet)
        prozess.kill(), prozess.waitForFinished();

    ASSERT_TRUE(beendet);
    EXPECT_EQ(prozess.exitCode(), 0) << prozess.readAll().toStdString();
    EXPECT_EQ(lies(m_arbeit + QStringLiteral("/.fertig")), QStringLiteral("zugross\n"));
    EXPECT_EQ(funde(m_arbeit), QStringList{QStringLiteral("f0004096.mp4")}) << "the cut clip is gone";
    EXPECT_TRUE(prozesseMit(m_arbeit).isEmpty());
}

// A destination that fills up at a clip far into the card: the last status line names how far PhotoRec had
// read, even when the pane never showed a line that far, and arrives although the destination is full.
TEST_F(TreiberFehler, vollesZiel_letzteStatuszeileNenntDieErreichteStelle) {
    Medien::Clip gross;
    gross.sekunden = 4;
    gross.zusatz = QStringLiteral("-b:v 4M -maxrate 4M -bufsize 1M");
    const QString abbild = m_tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(Karte::baueRoh(abbild, 64 * mib, {{40 * mib, clip(QStringLiteral("gross.mp4"), gross)}}), QString());
    const QString klein = m_tmp.filePath(QStringLiteral("klein"));
    QDir().mkdir(klein);
    if (::mount("tmpfs", QFile::encodeName(klein).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "Ein tmpfs lässt sich hier nicht einhängen: " << std::strerror(errno);
    const QString arbeit = klein + QStringLiteral("/arbeit");
    QDir().mkdir(arbeit);

    const int status = laufe({photorec(), abbild, arbeit}, {}, 60s);
    const QString fertig = lies(arbeit + QStringLiteral("/.fertig"));
    const QString zeile = lies(arbeit + QStringLiteral("/.stand"));
    ::umount2(QFile::encodeName(klein).constData(), MNT_DETACH);

    EXPECT_EQ(status, 0);
    EXPECT_EQ(fertig, QStringLiteral("voll\n"));
    static const QRegularExpression sektor(QStringLiteral("Reading sector\\s+(\\d+)/131072"));
    const auto treffer = sektor.match(zeile);
    ASSERT_TRUE(treffer.hasMatch()) << zeile.toStdString();
    EXPECT_GE(treffer.captured(1).toLongLong(), 40 * mib / 512) << zeile.toStdString();
}

namespace {

// A card with two clips and two bad places between them, served by kadrello-fehlerplatte; the copy goes into
// `ziel`, a folder of the unprivileged user 65534 that runs the driver.
class TreiberSicherung : public TreiberFehler {
protected:
    void SetUp() override {
        TreiberFehler::SetUp();
        ::chmod(QFile::encodeName(m_tmp.path()).constData(), 0755);
        m_abbild = m_tmp.filePath(QStringLiteral("karte.img"));
        const QString a = clip(QStringLiteral("a.mp4"));
        const QString b = clip(QStringLiteral("b.mp4"));
        ASSERT_EQ(Karte::baueRoh(m_abbild, 64 * mib, {{10 * mib, a}, {40 * mib, b}}), QString());
        m_ziel = m_tmp.filePath(QStringLiteral("ziel"));
        QDir().mkdir(m_ziel);
        ASSERT_EQ(::chown(QFile::encodeName(m_ziel).constData(), 65534, 65534), 0);
    }

    // A fresh work folder in the destination, as the window makes one for each search.
    QString arbeitsordner(const QString& name) {
        const QString ordner = m_ziel + QLatin1Char('/') + name;
        QDir().mkdir(ordner);
        EXPECT_EQ(::chown(QFile::encodeName(ordner).constData(), 65534, 65534), 0);
        return ordner;
    }

    std::unique_ptr<QProcess> starteAlsNutzer(const QString& quelle, const QString& arbeit) {
        auto prozess = std::make_unique<QProcess>();
        prozess->setStandardInputFile(QProcess::nullDevice());
        prozess->setProcessChannelMode(QProcess::MergedChannels);
        prozess->start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                   QStringLiteral("--clear-groups"), QStringLiteral("--"), treiber(),
                                                   QStringLiteral("--sichern"), photorec(), quelle, arbeit});
        prozess->waitForStarted();
        return prozess;
    }

    QString karte() const { return m_ziel + QStringLiteral("/Kadrello-Abbild abbild.img.map"); }

    // The map's blocks, "pos size status" as ddrescue writes them.
    QStringList bloecke() const {
        QStringList zeilen = lies(karte()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        zeilen.removeIf([](const QString& z) { return z.startsWith(QLatin1Char('#')); });
        return zeilen.mid(1);
    }

    QString m_abbild;
    QString m_ziel;
    const Fehlerplatte::Bereiche m_kaputt{{20 * mib, 20 * mib + 65536}, {32 * mib, 32 * mib + 8192}};
};

// The same bytes, with the bad places zeroed, as a copy holds them.
QByteArray ohneKaputte(QByteArray daten, const Fehlerplatte::Bereiche& kaputt) {
    for (const auto& [von, bis] : kaputt)
        daten.replace(von, bis - von, QByteArray(bis - von, '\0'));
    return daten;
}

QByteArray allesAus(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

} // namespace

// The copy maps exactly the bad sectors, holds every other byte of the card, and the search on it finds both
// clips; the note counts the two places and their bytes exactly.
TEST_F(TreiberSicherung, kartiertGenauDieKaputtenSektoren_undSuchtImAbbild) {
    Fehlerplatte platte(m_abbild, m_kaputt);
    ASSERT_TRUE(platte.grund().isEmpty()) << platte.grund().toStdString();
    const QString arbeit = arbeitsordner(QStringLiteral("arbeit"));

    auto prozess = starteAlsNutzer(platte.datei(), arbeit);
    ASSERT_TRUE(prozess->waitForFinished(120'000));

    EXPECT_EQ(lies(arbeit + QStringLiteral("/.fertig")), QStringLiteral("normal\n"))
        << prozess->readAll().toStdString();
    EXPECT_EQ(lies(arbeit + QStringLiteral("/.abbild")), QStringLiteral("Kadrello-Abbild abbild.img\n"));
    EXPECT_EQ(bloecke(),
              (QStringList{QStringLiteral("0x00000000  0x01400000  +"), QStringLiteral("0x01400000  0x00010000  -"),
                           QStringLiteral("0x01410000  0x00BF0000  +"), QStringLiteral("0x02000000  0x00002000  -"),
                           QStringLiteral("0x02002000  0x01FFE000  +")}));
    EXPECT_EQ(lies(arbeit + QStringLiteral("/.lesefehler")), QStringLiteral("2 73728\n"));
    EXPECT_TRUE(allesAus(m_ziel + QStringLiteral("/Kadrello-Abbild abbild.img")) ==
                ohneKaputte(allesAus(m_abbild), m_kaputt));
    EXPECT_EQ(funde(arbeit), (QStringList{QStringLiteral("f0020480.mp4"), QStringLiteral("f0081920.mp4")}));
    EXPECT_TRUE(prozesseMit(m_ziel).isEmpty());
}

// Killed outright mid-copy, the driver takes ddrescue along, whose map keeps what was read: the next search
// copies only the rest, and ends with the same image.
TEST_F(TreiberSicherung, setztNachSigkillAusDerKarteFort) {
    const QString protokoll = m_tmp.filePath(QStringLiteral("lesungen.txt"));
    Fehlerplatte platte(m_abbild, m_kaputt, {QStringLiteral("langsam=3000"), QStringLiteral("protokoll=") + protokoll});
    ASSERT_TRUE(platte.grund().isEmpty()) << platte.grund().toStdString();
    const auto gelesen = [&] { return gelesenLaut(protokoll); };

    const QString erste = arbeitsordner(QStringLiteral("erste"));
    auto prozess = starteAlsNutzer(platte.datei(), erste);
    ASSERT_TRUE(warteAuf([&] { return gelesen() > 16 * mib && bloecke().size() > 1; }, 60s));
    ::kill(static_cast<pid_t>(prozess->processId()), SIGKILL);
    prozess->waitForFinished();
    ASSERT_TRUE(warteAuf([&] { return prozesseMit(m_ziel).isEmpty(); }, 20s)) << "ddrescue went with its driver";
    const QStringList vorher = bloecke();
    EXPECT_TRUE(vorher.filter(QStringLiteral("  ?")).size() >= 1) << vorher.join(QLatin1Char('\n')).toStdString();
    const qint64 ersterLauf = gelesen();
    QFile::remove(protokoll);

    const QString zweite = arbeitsordner(QStringLiteral("zweite"));
    auto weiter = starteAlsNutzer(platte.datei(), zweite);
    ASSERT_TRUE(weiter->waitForFinished(120'000));

    EXPECT_EQ(lies(zweite + QStringLiteral("/.fertig")), QStringLiteral("normal\n"));
    EXPECT_LT(gelesen(), 64 * mib - ersterLauf / 2) << "the second copy read again what the first had saved";
    EXPECT_EQ(lies(zweite + QStringLiteral("/.lesefehler")), QStringLiteral("2 73728\n"));
    EXPECT_TRUE(allesAus(m_ziel + QStringLiteral("/Kadrello-Abbild abbild.img")) ==
                ohneKaputte(allesAus(m_abbild), m_kaputt));
    EXPECT_EQ(funde(zweite), (QStringList{QStringLiteral("f0020480.mp4"), QStringLiteral("f0081920.mp4")}));
}

// Another card seen under the same name (the next card in the same reader) gets an image of its own: the first
// card's image is neither resumed into nor written over.
TEST_F(TreiberSicherung, andereKarteUnterDemselbenNamen_bekommtEinEigenesAbbild) {
    const QString erstesBild = m_ziel + QStringLiteral("/Kadrello-Abbild abbild.img");
    {
        Fehlerplatte platte(m_abbild, {});
        ASSERT_TRUE(platte.grund().isEmpty()) << platte.grund().toStdString();
        auto prozess = starteAlsNutzer(platte.datei(), arbeitsordner(QStringLiteral("erste")));
        ASSERT_TRUE(prozess->waitForFinished(120'000));
    }
    const QByteArray erstes = allesAus(erstesBild);
    ASSERT_TRUE(erstes == allesAus(m_abbild));

    // The same size, its own bytes from the start on.
    const QString andere = m_tmp.filePath(QStringLiteral("andere.img"));
    ASSERT_EQ(Karte::baueRoh(andere, 64 * mib, {{0, clip(QStringLiteral("c.mp4"))}}), QString());
    Fehlerplatte platte(andere, {});
    ASSERT_TRUE(platte.grund().isEmpty()) << platte.grund().toStdString();
    const QString arbeit = arbeitsordner(QStringLiteral("zweite"));
    auto prozess = starteAlsNutzer(platte.datei(), arbeit);
    ASSERT_TRUE(prozess->waitForFinished(120'000));

    EXPECT_EQ(lies(arbeit + QStringLiteral("/.fertig")), QStringLiteral("normal\n"));
    EXPECT_EQ(lies(arbeit + QStringLiteral("/.abbild")), QStringLiteral("Kadrello-Abbild abbild (2).img\n"));
    EXPECT_TRUE(allesAus(m_ziel + QStringLiteral("/Kadrello-Abbild abbild (2).img")) == allesAus(andere));
    EXPECT_TRUE(allesAus(erstesBild) == erstes) << "the first card's image was written over";
}

// A stop during the copy ends the search as stopped; the image and its map stay for the next one.
TEST_F(TreiberSicherung, stoppWaehrendDerKopie_endetGestoppt_undLaesstDasAbbild) {
    Fehlerplatte platte(m_abbild, m_kaputt, {QStringLiteral("langsam=3000")});
    ASSERT_TRUE(platte.grund().isEmpty()) << platte.grund().toStdString();
    const QString arbeit = arbeitsordner(QStringLiteral("arbeit"));
    auto prozess = starteAlsNutzer(platte.datei(), arbeit);
    ASSERT_TRUE(warteAuf([&] { return QFileInfo::exists(arbeit + QStringLiteral("/.sicherung")); }, 30s));
    const QStringList stand = lies(arbeit + QStringLiteral("/.sicherung")).trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(stand.size(), 6) << stand.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(stand[0], QString::number(64 * mib));

    QFile(arbeit + QStringLiteral("/.stopp")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(prozess->waitForFinished(30'000));

    EXPECT_EQ(lies(arbeit + QStringLiteral("/.fertig")), QStringLiteral("gestoppt\n"));
    EXPECT_FALSE(QFileInfo::exists(arbeit + QStringLiteral("/ablage"))) << "PhotoRec never started";
    EXPECT_TRUE(QFileInfo::exists(karte()));
    EXPECT_TRUE(prozesseMit(m_ziel).isEmpty());
}
