// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Stummel.h"

#include "support/Karte.h"
#include "support/Medien.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

// Walks the clip's top-level boxes, keeps `ftyp` and the contents of `mdat`, and writes them out
// again with a new header between them; whatever else the clip has, `moov` included, is dropped.
// Pass `bilder` empty: it is set only when an `mdat` is found, and the check after the walk relies
// on it.
QString Stummel::schreibe(const QString& clip, const QString& ziel, QByteArray& bilder) {
    QFile quelle(clip);
    if (!quelle.open(QIODevice::ReadOnly))
        return quelle.errorString();
    const QByteArray inhalt = quelle.readAll();
    QByteArray ftyp;
    for (qsizetype pos = 0; pos + 8 <= inhalt.size();) {
        // A box starts with its size, big-endian and counting these 8 header bytes, then its type.
        const auto groesse = static_cast<qsizetype>(qFromBigEndian<quint32>(inhalt.constData() + pos));
        const QByteArray typ = inhalt.mid(pos + 4, 4);
        // Ends the walk at a size that can't be stepped over: 0 (up to the end of the file) and 1
        // (a 64-bit size follows) fall under 8 as well.
        if (groesse < 8 || pos + groesse > inhalt.size())
            break;
        if (typ == "ftyp")
            ftyp = inhalt.mid(pos, groesse);
        else if (typ == "mdat")
            bilder = inhalt.mid(pos + 8, groesse - 8);
        pos += groesse;
    }
    if (ftyp.isEmpty() || bilder.isEmpty())
        return QStringLiteral("%1 hat kein ftyp und kein mdat").arg(clip);
    QFile aus(ziel);
    // free of 8 bytes, then mdat with its size still 0
    const QByteArray kopf = ftyp + QByteArray::fromHex("0000000866726565000000006d646174");
    if (!aus.open(QIODevice::WriteOnly) || aus.write(kopf + bilder) != kopf.size() + bilder.size())
        return aus.errorString();
    return {};
}

// Appends to the lists in `karte`, so pass a fresh one. Inside this namespace `Karte` is the
// struct; the image builder needs the leading `::`.
QString Stummel::baueKarte(const QString& ordner, const QString& abbild, qint64 groesse, int anzahl, Karte& karte) {
    const QDir dir(ordner);
    ::Karte::Dateien dateien;
    QStringList zuLoeschen;
    const auto lies = [](const QString& pfad) {
        QFile datei(pfad);
        return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
    };
    for (int i = 0; i < anzahl; ++i) {
        // Distinct pictures, so that each recording is found on the image by its own bytes.
        const QString clip = dir.filePath(QStringLiteral("ganz%1.mp4").arg(i));
        const QString stummel = dir.filePath(QStringLiteral("stummel%1.mp4").arg(i));
        QByteArray bilder;
        Medien::Clip art;
        // 320, 352, 384 and so on: even widths, as yuv420p needs.
        art.breite = 320 + 32 * i;
        if (QString fehler = Medien::erzeuge(clip, art); !fehler.isEmpty())
            return fehler;
        if (QString fehler = schreibe(clip, stummel, bilder); !fehler.isEmpty())
            return fehler;
        karte.stummel.append(lies(stummel));
        karte.bilder.append(bilder);
        dateien.append({QStringLiteral("DCIM/100TEST/MVI_%1.MP4").arg(i + 1, 4, 10, QLatin1Char('0')), stummel});
    }
    // The healthy clip goes last, so the last recording too has a file behind it that marks its
    // end.
    const QString clip = dir.filePath(QStringLiteral("danach.mp4"));
    Medien::Clip kurz;
    kurz.sekunden = 1.0;
    if (QString fehler = Medien::erzeuge(clip, kurz); !fehler.isEmpty())
        return fehler;
    karte.clip = lies(clip);
    dateien.append({QStringLiteral("DCIM/100TEST/MVI_9999.MP4"), clip});
    // Deletion comes after all copying; space freed earlier could be reused by the next file.
    for (const auto& datei : dateien)
        zuLoeschen.append(datei.first);
    return ::Karte::baue(abbild, groesse, dateien, zuLoeschen);
}

QByteArray Stummel::hinterDemErsten(const QString& abbild, const Karte& karte) {
    QFile datei(abbild);
    if (karte.stummel.isEmpty() || !datei.open(QIODevice::ReadOnly))
        return {};
    const QByteArray anfang = datei.read(64 << 20);
    // With a single recording the next file is the healthy clip.
    const QByteArray naechster = karte.stummel.size() > 1 ? karte.stummel[1] : karte.clip;
    // 4096 bytes reach past the short header, which the recordings share, into the frames that
    // tell them apart.
    const qsizetype von = anfang.indexOf(karte.stummel[0].left(4096));
    const qsizetype bis = anfang.indexOf(naechster.left(4096));
    // Both positions are -1 when not found; `bis > von` covers that for `bis`. The range includes
    // the filling between the file's last byte and the next file's start.
    return von >= 0 && bis > von ? anfang.mid(von, bis - von) : QByteArray();
}
