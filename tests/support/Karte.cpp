// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Karte.h"

#include "support/Medien.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

namespace {

// Builds FAT32 card images with mkfs.vfat and mtools, without mounting anything or needing root.
// baue creates the file, formats it, copies the files in and then deletes the chosen ones, which
// leaves their data in the image for a search to find. Each step returns an empty string on
// success or a German error text, and the first error ends the build, leaving the half-made image
// where it is. baueGross first generates its own clips and then takes the same path.
constexpr qint64 kSektor = 512;
// mtools runs out of directory slots on FAT32 with fewer clusters than this (measured: 4 GiB with 32 KiB clusters).
constexpr qint64 kMindestCluster = 131072;

QString laufe(const QString& programm, const QStringList& argumente) {
    QProcess prozess;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    // mtools refuses images whose geometry it can't check against a real drive table.
    umgebung.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    prozess.setProcessEnvironment(umgebung);
    // Both output channels are merged so that the error text can quote whatever the tool printed.
    // The empty input makes a tool that asks a question reach the end of its input instead of
    // waiting for an answer.
    prozess.setProcessChannelMode(QProcess::MergedChannels);
    prozess.setStandardInputFile(QProcess::nullDevice());
    prozess.start(programm, argumente);
    // This is false both when the program can't be started and when it takes longer than two
    // minutes; errorString tells which.
    if (!prozess.waitForFinished(120'000))
        return QStringLiteral("%1 lief nicht: %2").arg(programm, prozess.errorString());
    if (prozess.exitStatus() != QProcess::NormalExit || prozess.exitCode() != 0)
        return QStringLiteral("%1 %2 scheiterte:\n%3")
            .arg(programm, argumente.join(QLatin1Char(' ')), QString::fromUtf8(prozess.readAll()));
    return {};
}

// Halves the cluster size until the card has enough clusters, starting at 64 sectors or 32 KiB. A
// card of 4 GiB has 8388608 sectors, exactly 131072 clusters of 64, and keeps that size. One of 1
// GiB has 2097152 sectors and ends at 16 per cluster. Halving from 64 keeps the value a power of
// two, as FAT requires.
int clusterFuer(qint64 groesse) {
    int sektoren = 64;
    while (sektoren > 1 && groesse / kSektor / sektoren < kMindestCluster)
        sektoren /= 2;
    return sektoren;
}

// Overwrites the last `bytes` bytes of an existing file with random data. `bytes` must not exceed
// `groesse`, or the start would lie before the file.
QString fuelleZufall(const QString& pfad, qint64 groesse, qint64 bytes) {
    QFile datei(pfad);
    // ReadWrite leaves the existing content alone, whereas WriteOnly by itself would cut the file
    // to nothing.
    if (!datei.open(QIODevice::ReadWrite) || !datei.seek(groesse - bytes))
        return QStringLiteral("%1 ließ sich nicht beschreiben: %2").arg(pfad, datei.errorString());
    QByteArray block(1 << 20, Qt::Uninitialized);
    // Each round fills the whole block anew but may write only part of it: 2.5 MiB go out as 1, 1
    // and 0.5 MiB.
    for (qint64 rest = bytes; rest > 0;) {
        const qint64 stueck = std::min<qint64>(rest, block.size());
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (datei.write(block.constData(), stueck) != stueck)
            return QStringLiteral("%1 ließ sich nicht beschreiben: %2").arg(pfad, datei.errorString());
        rest -= stueck;
    }
    return {};
}

QString legeAn(const QString& pfad, qint64 groesse, const Karte::Optionen& optionen) {
    QFile::remove(pfad);
    QFile datei(pfad);
    // Resizing gives the file its full length without writing it, so on most file systems a large
    // card takes up little space until data goes in.
    if (!datei.open(QIODevice::WriteOnly) || !datei.resize(groesse))
        return QStringLiteral("%1 ließ sich nicht anlegen: %2").arg(pfad, datei.errorString());
    datei.close();
    // The random data is limited to the rear half and written before formatting, so it can't
    // damage the file system's tables, which lie at the front.
    if (optionen.zufallAmEnde > 0) {
        const QString fehler = fuelleZufall(pfad, groesse, std::min(optionen.zufallAmEnde, groesse / 2));
        if (!fehler.isEmpty())
            return fehler;
    }
    const int cluster = optionen.sektorenProCluster > 0 ? optionen.sektorenProCluster : clusterFuer(groesse);
    // The full path is needed because /usr/sbin is often not in the search path of an ordinary
    // user.
    return laufe(QStringLiteral("/usr/sbin/mkfs.vfat"),
                 {QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-S"), QString::number(kSektor),
                  QStringLiteral("-s"), QString::number(cluster), pfad});
}

QString kopiere(const QString& abbild, const Karte::Dateien& dateien) {
    QSet<QString> ordner;
    for (const auto& [ziel, quelle] : dateien) {
        const QStringList teile = ziel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString weg;
        for (qsizetype i = 0; i + 1 < teile.size(); ++i) {
            weg += QLatin1Char('/') + teile[i];
            if (ordner.contains(weg))
                continue;
            if (const QString fehler =
                    laufe(QStringLiteral("mmd"), {QStringLiteral("-i"), abbild, QStringLiteral("::") + weg});
                !fehler.isEmpty())
                return fehler;
            ordner.insert(weg);
        }
        const QString fehler =
            laufe(QStringLiteral("mcopy"), {QStringLiteral("-i"), abbild, QFileInfo(quelle).absoluteFilePath(),
                                            QStringLiteral("::/") + teile.join(QLatin1Char('/'))});
        if (!fehler.isEmpty())
            return fehler;
    }
    return {};
}

} // namespace

QString Karte::baue(const QString& pfad, qint64 groesse, const Dateien& dateien, const QStringList& zuLoeschen,
                    const Optionen& optionen) {
    if (groesse < (64LL << 20))
        return QStringLiteral("Eine FAT32-Karte braucht mindestens 64 MiB, nicht %1 Bytes").arg(groesse);
    if (QString fehler = legeAn(pfad, groesse, optionen); !fehler.isEmpty())
        return fehler;
    if (QString fehler = kopiere(pfad, dateien); !fehler.isEmpty())
        return fehler;
    for (const QString& name : zuLoeschen) {
        const QString ziel =
            QStringLiteral("::/") + name.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
        if (QString fehler = laufe(QStringLiteral("mdel"), {QStringLiteral("-i"), pfad, ziel}); !fehler.isEmpty())
            return fehler;
    }
    return {};
}

QString Karte::baueGross(const QString& pfad, const QString& arbeitsordner, qint64 groesse) {
    const QDir ordner(arbeitsordner);
    const QList<std::pair<QString, QString>> clips{
        {QStringLiteral("DCIM/100TEST/MVI_0001.MP4"), QStringLiteral("a.mp4")},
        {QStringLiteral("DCIM/100TEST/MVI_0002.MOV"), QStringLiteral("b.mov")},
        {QStringLiteral("DCIM/100TEST/MVI_0003.MP4"), QStringLiteral("c.mp4")}};
    Dateien dateien;
    QStringList zuLoeschen;
    for (const auto& [name, datei] : clips) {
        const QString lokal = ordner.filePath(datei);
        if (QString fehler = Medien::erzeuge(lokal, {}); !fehler.isEmpty())
            return fehler;
        dateien.append({name, lokal});
        zuLoeschen.append(name);
    }
    return baue(pfad, groesse, dateien, zuLoeschen);
}

QString Karte::baueRoh(const QString& pfad, qint64 groesse, const QList<std::pair<qint64, QString>>& clips) {
    QFile abbild(pfad);
    if (!abbild.open(QIODevice::WriteOnly | QIODevice::Truncate) || !abbild.resize(groesse))
        return QStringLiteral("%1: %2").arg(pfad, abbild.errorString());
    for (const auto& [versatz, clip] : clips) {
        QFile datei(clip);
        if (!datei.open(QIODevice::ReadOnly))
            return QStringLiteral("%1: %2").arg(clip, datei.errorString());
        if (!abbild.seek(versatz) || abbild.write(datei.readAll()) != datei.size())
            return QStringLiteral("%1: %2").arg(pfad, abbild.errorString());
    }
    return {};
}
