// SPDX-License-Identifier: GPL-3.0-or-later
#include "Beschaedigen.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace Beschaedigen {
namespace {

// Creates small test videos with ffmpeg, damages copies of them in a known way and measures how
// much of the original a repaired file still holds. erzeuge writes the intact file; ohneIndex and
// unterbrochen locate its media data through mdat and return a Schaden with the paths and the
// offset up to which the data is genuine. That offset goes into vorhanden, which counts what could
// be recovered at best. hashes and pcmBloecke turn a file into a list of checksums, and inFolge
// compares two such lists.
QByteArray ausgabe(const QString& programm, const QStringList& argumente) {
    QProcess prozess;
    prozess.start(programm, argumente);
    if (!prozess.waitForFinished(120'000) || prozess.exitCode() != 0)
        return {};
    return prozess.readAllStandardOutput();
}

QByteArray lies(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

bool schreibe(const QString& pfad, const QByteArray& inhalt) {
    QFile datei(pfad);
    return datei.open(QIODevice::WriteOnly | QIODevice::Truncate) && datei.write(inhalt) == inhalt.size();
}

} // namespace

QByteArray zufall(qint64 anzahl) {
    QByteArray bytes(anzahl, Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run, so a failing repair can be repeated. A
    // shorter result is the beginning of a longer one.
    QRandomGenerator zufall(4711);
    for (char& byte : bytes)
        byte = static_cast<char>(zufall.generate() & 0xff);
    return bytes;
}

// farbton changes picture and sound together: 40 turns the hue by 40 degrees and gives a tone of
// 340 Hz. Files made with different values therefore differ in both streams.
QString erzeuge(const QString& pfad, const Aufbau& aufbau, double sekunden, int farbton) {
    QStringList argumente{QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-y"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=%1:rate=25,hue=h=%2").arg(aufbau.groesse).arg(farbton),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=%1:sample_rate=48000").arg(300 + farbton),
                          QStringLiteral("-t"),
                          QString::number(sekunden),
                          QStringLiteral("-pix_fmt"),
                          QStringLiteral("yuv420p")};
    // ffmpeg applies options to the file named after them, so the codec arguments must stand
    // behind the inputs and before the output path.
    argumente << aufbau.video << aufbau.ton << pfad;
    QProcess prozess;
    // ffmpeg writes its messages to standard error; merged, they are part of what readAll()
    // returns to the caller.
    prozess.setProcessChannelMode(QProcess::MergedChannels);
    prozess.start(QStringLiteral("ffmpeg"), argumente);
    if (!prozess.waitForFinished(120'000) || prozess.exitCode() != 0)
        return QString::fromUtf8(prozess.readAll());
    return {};
}

QString ffmpeg(const QStringList& argumente) {
    QProcess prozess;
    prozess.setProcessChannelMode(QProcess::MergedChannels);
    prozess.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                        QStringLiteral("-nostdin"), QStringLiteral("-y")} +
                                                argumente);
    if (!prozess.waitForFinished(120'000) || prozess.exitCode() != 0)
        return QStringLiteral("ffmpeg: ") + QString::fromUtf8(prozess.readAll());
    return {};
}

// Walks the top-level boxes of an MP4 or MOV file. Each starts with a big-endian 32-bit size that
// includes the header, followed by a four-letter type: a 32-byte box at 0 puts the next one at 32.
Box mdat(const QByteArray& datei) {
    qint64 stelle = 0;
    while (stelle + 8 <= datei.size()) {
        // A size of 1 means that the real size follows the type as a 64-bit number, as needed for
        // boxes of 4 GiB and more.
        qint64 groesse = qFromBigEndian<quint32>(datei.constData() + stelle);
        if (groesse == 1 && stelle + 16 <= datei.size())
            groesse = static_cast<qint64>(qFromBigEndian<quint64>(datei.constData() + stelle + 8));
        if (datei.mid(stelle + 4, 4) == "mdat")
            return {stelle, groesse};
        // Sizes below 8 can't cover the header, and a size of 0 would keep the loop on the same
        // spot. mdat is checked first, so it is found with such a size as well.
        if (groesse < 8)
            break;
        stelle += groesse;
    }
    return {};
}

// Keeps the first prozent percent of the file and fills up to the end of mdat; whatever followed
// mdat is gone. With 1000 bytes, 60 percent and mdat ending at 900, 600 genuine bytes are followed
// by 300 of filling. The cut has to lie before the end of mdat.
Schaden ohneIndex(const QString& original, const QString& ziel, int prozent, const QByteArray& fuellung) {
    const QByteArray datei = lies(original);
    const Box box = mdat(datei);
    Schaden schaden;
    schaden.kaputt = ziel;
    schaden.schnitt = datei.size() * prozent / 100;
    const qint64 ende = box.anfang + box.groesse;
    QByteArray kaputt = datei.left(schaden.schnitt);
    const QByteArray rest = fuellung.isEmpty() ? zufall(ende - schaden.schnitt) : fuellung;
    // Repeats a filling that is too short and trims the last piece, so the file ends exactly where
    // mdat did.
    while (kaputt.size() < ende)
        kaputt += rest.left(ende - kaputt.size());
    schreibe(ziel, kaputt);
    return schaden;
}

// Writes two files: ziel with nothing but the beginning up to the mdat header, and a .roh file
// with the same beginning, the media data and 256 KiB of random bytes behind it.
Schaden unterbrochen(const QString& original, const QString& ziel) {
    const QByteArray datei = lies(original);
    const Box box = mdat(datei);
    QByteArray kopf = datei.left(box.anfang + 8);
    // A size of 0 means that the box runs to the end of the file, so the header no longer tells
    // how long the media data is.
    qToBigEndian<quint32>(0, kopf.data() + box.anfang);
    Schaden schaden;
    schaden.kaputt = ziel;
    schaden.roh = ziel + QStringLiteral(".roh");
    // The media data keeps its offsets in the .roh file, so the end of the original mdat is also
    // where the random bytes begin there.
    schaden.schnitt = box.anfang + box.groesse;
    schreibe(ziel, kopf);
    schreibe(schaden.roh, kopf + datei.mid(kopf.size(), box.groesse - 8) + zufall(256 * 1024));
    return schaden;
}

Schaden unterbrochen64(const QString& original, const QString& ziel) {
    const QByteArray datei = lies(original);
    const Box box = mdat(datei);
    QByteArray kopf = datei.left(box.anfang) + QByteArray("\0\0\0\1mdat\0\0\0\0\0\0\0\0", 16);
    Schaden schaden;
    schaden.kaputt = ziel;
    schaden.roh = ziel + QStringLiteral(".roh");
    schaden.schnitt = box.anfang + box.groesse;
    schreibe(ziel, kopf);
    schreibe(schaden.roh, kopf + datei.mid(box.anfang + 8, box.groesse - 8) + zufall(256 * 1024));
    return schaden;
}

Schaden ueberschrieben(const QString& original, const QString& ziel, int prozent, const QByteArray& bytes,
                       qint64& bis) {
    QByteArray datei = lies(original);
    const Box box = mdat(datei);
    Schaden schaden;
    schaden.kaputt = ziel;
    schaden.schnitt = datei.size() * prozent / 100;
    bis = std::min(schaden.schnitt + bytes.size(), box.anfang + box.groesse);
    datei.replace(schaden.schnitt, bis - schaden.schnitt, bytes.left(bis - schaden.schnitt));
    schreibe(ziel, datei);
    return schaden;
}

QStringList hashes(const QString& pfad, char strom) {
    QStringList argumente{QStringLiteral("-v"),   QStringLiteral("error"),
                          QStringLiteral("-i"),   pfad,
                          QStringLiteral("-map"), QStringLiteral("0:%1").arg(QLatin1Char(strom))};
    // Audio is copied, so its checksums cover the compressed packets; video is decoded, so there
    // they cover the pictures.
    if (strom == 'a')
        argumente << QStringLiteral("-c") << QStringLiteral("copy");
    argumente << QStringLiteral("-f") << QStringLiteral("framemd5") << QStringLiteral("-");
    QStringList ergebnis;
    for (const QByteArray& zeile : ausgabe(QStringLiteral("ffmpeg"), argumente).split('\n')) {
        const QList<QByteArray> felder = zeile.split(',');
        // framemd5 writes comment lines beginning with '#' and then one line per frame, with the
        // checksum in the sixth field.
        if (!zeile.startsWith('#') && felder.size() >= 6)
            ergebnis << QString::fromLatin1(felder.at(5).trimmed());
    }
    return ergebnis;
}

QStringList pcmBloecke(const QString& pfad) {
    const QByteArray roh =
        ausgabe(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), pfad, QStringLiteral("-map"),
                 QStringLiteral("0:a"), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    QStringList ergebnis;
    // Blocks have a fixed size and an incomplete one at the end is dropped: 10000 bytes give two
    // checksums. Sound shifted by a few samples changes the blocks from there on.
    for (qsizetype stelle = 0; stelle + 4096 <= roh.size(); stelle += 4096)
        ergebnis << QString::fromLatin1(
            QCryptographicHash::hash(roh.mid(stelle, 4096), QCryptographicHash::Md5).toHex());
    return ergebnis;
}

int vorhanden(const QString& pfad, char strom, qint64 schnitt, bool bytes) {
    const QByteArray liste =
        ausgabe(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QString(QLatin1Char(strom)), QStringLiteral("-show_entries"), QStringLiteral("packet=pos,size"),
                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), pfad});
    int anzahl = 0;
    for (const QByteArray& zeile : liste.split('\n')) {
        const QList<QByteArray> felder = zeile.split(',');
        // Counts packets that end at or before the cut: with a cut at 1000, 100 bytes at 900 count
        // and 100 bytes at 901 don't. ffprobe prints size before pos whatever order was asked for,
        // so field 0 is the size that is added up for bytes.
        if (felder.size() >= 2 && felder.at(0).toLongLong() + felder.at(1).toLongLong() <= schnitt)
            anzahl += bytes ? felder.at(0).toInt() : 1;
    }
    return anzahl;
}

int dekodierbar(const QString& pfad, qint64 von, qint64 bis) {
    const QByteArray liste =
        ausgabe(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v"),
                 QStringLiteral("-show_entries"), QStringLiteral("packet=pos,size,flags"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), pfad});
    int anzahl = 0;
    bool wieder = false;
    for (const QByteArray& zeile : liste.split('\n')) {
        const QList<QByteArray> felder = zeile.split(',');
        if (felder.size() < 3)
            continue;
        const qint64 groesse = felder.at(0).toLongLong();
        const qint64 stelle = felder.at(1).toLongLong();
        if (stelle + groesse <= von)
            ++anzahl;
        else if (stelle >= bis && (wieder || felder.at(2).startsWith('K')))
            wieder = true, ++anzahl;
    }
    return anzahl;
}

// Checks that the repaired list appears in the original in the same order, gaps allowed. Against A
// B C D, the list A C gives 2 and C A gives -1; an empty list gives 0.
int inFolge(const QStringList& repariert, const QStringList& original) {
    qsizetype j = 0;
    for (const QString& hash : repariert) {
        while (j < original.size() && original.at(j) != hash)
            ++j;
        if (j == original.size())
            return -1;
        // Moves past the match, so one original entry can't serve for two repaired ones.
        ++j;
    }
    return static_cast<int>(repariert.size());
}

reparatur::Reparaturergebnis repariere(const QString& kaputt, const QString& roh, const QStringList& referenzen,
                                       const QString& ausgabe) {
    const int fd = ::open(QFile::encodeName(ausgabe).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    reparatur::Reparaturangaben auftrag;
    auftrag.kaputt = kaputt;
    auftrag.roh = roh;
    auftrag.referenzen = referenzen;
    auftrag.ausgabe = fd;
    auftrag.frist = std::chrono::seconds(60);
    const reparatur::Reparaturergebnis ergebnis = reparatur::repariere(auftrag);
    ::close(fd);
    return ergebnis;
}

} // namespace Beschaedigen
