// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Medien.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QtEndian>

#include <cmath>

namespace {

// The muxer of FFmpeg 5.1 ignores a "rotate" tag, so the turn is written straight into the 3 × 3
// matrix of every video track header ('tkhd' with a non-zero width).
QString setzeDrehung(const QString& pfad, int grad) {
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadWrite))
        return datei.errorString();
    QByteArray inhalt = datei.readAll();
    const double bogen = grad * M_PI / 180.0;
    const auto fest = [](double wert) { return static_cast<qint32>(std::lround(wert * 65536.0)); };
    const qint32 matrix[9] = {fest(std::cos(bogen)),
                              fest(std::sin(bogen)),
                              0,
                              fest(-std::sin(bogen)),
                              fest(std::cos(bogen)),
                              0,
                              0,
                              0,
                              1 << 30};
    int gesetzt = 0;
    for (qsizetype stelle = inhalt.indexOf("tkhd"); stelle >= 0; stelle = inhalt.indexOf("tkhd", stelle + 4)) {
        const bool version1 = inhalt.at(stelle + 4) == 1;
        const qsizetype matrixStelle = stelle + 8 + (version1 ? 32 : 20) + 16;
        if (matrixStelle + 44 > inhalt.size() || qFromBigEndian<quint32>(inhalt.constData() + matrixStelle + 36) == 0)
            continue;
        for (int i = 0; i < 9; ++i)
            qToBigEndian<qint32>(matrix[i], inhalt.data() + matrixStelle + 4 * i);
        ++gesetzt;
    }
    if (gesetzt == 0)
        return QStringLiteral("kein Videospur-Kopf in %1").arg(pfad);
    datei.seek(0);
    return datei.write(inhalt) == inhalt.size() ? QString() : datei.errorString();
}

} // namespace

QString Medien::fuehreAus(const QString& programm, const QStringList& argumente) {
    QProcess prozess;
    // Error messages arrive on stderr; merged, they are part of the output that a failure returns.
    prozess.setProcessChannelMode(QProcess::MergedChannels);
    prozess.start(programm, argumente);
    // False both for a program that could not be started and for one still running after 300 s;
    // errorString() tells which. The QProcess destructor kills one that still runs.
    if (!prozess.waitForFinished(300'000))
        return QStringLiteral("%1 lief nicht: %2").arg(programm, prozess.errorString());
    const QString ausgabe = QString::fromUtf8(prozess.readAll());
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (prozess.exitStatus() != QProcess::NormalExit || prozess.exitCode() != 0)
        return QStringLiteral("%1 %2 scheiterte:\n%3").arg(programm, argumente.join(QLatin1Char(' ')), ausgabe);
    return {};
}

QString Medien::erzeuge(const QString& pfad, const Clip& clip) {
    const QString dauer = QString::number(clip.sekunden, 'f', 3);
    QStringList argumente{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-y")};
    if (!clip.nurTon) {
        const QString quelle = clip.quelle.isEmpty() ? QStringLiteral("testsrc2=size=%1x%2:rate=%3")
                                                           .arg(clip.breite)
                                                           .arg(clip.hoehe)
                                                           .arg(clip.bilderProSekunde)
                                                     : clip.quelle;
        argumente << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-t") << dauer
                  << QStringLiteral("-i") << quelle;
    }
    if (clip.ton || clip.nurTon)
        argumente << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-t") << dauer
                  << QStringLiteral("-i") << QStringLiteral("sine=frequency=440:sample_rate=48000");

    const QString endung = QFileInfo(pfad).suffix().toLower();
    const bool transportStrom =
        endung == QLatin1String("mts") || endung == QLatin1String("m2ts") || endung == QLatin1String("ts");
    if (!clip.nurTon) {
        argumente << QStringLiteral("-c:v") << clip.videoCodec << QStringLiteral("-pix_fmt")
                  << QStringLiteral("yuv420p");
        if (clip.videoCodec == QLatin1String("libx264"))
            argumente << QStringLiteral("-preset") << QStringLiteral("ultrafast");
    }
    if (clip.ton || clip.nurTon) {
        const bool ac3 = transportStrom;
        const bool pcm = endung == QLatin1String("avi") || endung == QLatin1String("wav");
        argumente << QStringLiteral("-c:a")
                  << (ac3   ? QStringLiteral("ac3")
                      : pcm ? QStringLiteral("pcm_s16le")
                            : QStringLiteral("aac"));
    }
    if (!clip.datum.isEmpty())
        argumente << QStringLiteral("-metadata") << QStringLiteral("creation_time=%1").arg(clip.datum);
    if (transportStrom)
        argumente << QStringLiteral("-f") << QStringLiteral("mpegts") << QStringLiteral("-mpegts_m2ts_mode")
                  << QStringLiteral("1");
    if (!clip.zusatz.isEmpty())
        argumente << clip.zusatz.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    argumente << pfad;
    const QString fehler = fuehreAus(QStringLiteral("ffmpeg"), argumente);
    if (!fehler.isEmpty() || clip.drehung == 0 || clip.nurTon)
        return fehler;
    return setzeDrehung(pfad, clip.drehung);
}

QString Medien::zerstoereSchluesselbilder(const QString& pfad) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pos,size,flags"),
                 QStringLiteral("-of"), QStringLiteral("compact=p=0"), pfad});
    if (!probe.waitForFinished(60'000) || probe.exitCode() != 0)
        return QStringLiteral("ffprobe scheiterte: %1").arg(QString::fromUtf8(probe.readAllStandardError()));
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadWrite))
        return datei.errorString();
    int zerstoert = 0;
    for (const QByteArray& zeile : probe.readAllStandardOutput().split('\n')) {
        qint64 stelle = -1;
        qint64 groesse = 0;
        bool schluessel = false;
        for (const QByteArray& feld : zeile.trimmed().split('|')) {
            if (feld.startsWith("pos="))
                stelle = feld.mid(4).toLongLong();
            else if (feld.startsWith("size="))
                groesse = feld.mid(5).toLongLong();
            else if (feld.startsWith("flags="))
                schluessel = feld.mid(6).contains('K');
        }
        if (!schluessel || stelle < 0 || groesse <= 0)
            continue;
        QByteArray muell(groesse, '\0');
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(muell.data()), groesse / 4);
        if (!datei.seek(stelle) || datei.write(muell) != groesse)
            return datei.errorString();
        ++zerstoert;
    }
    return zerstoert > 0 ? QString() : QStringLiteral("keine Schluesselbilder in %1").arg(pfad);
}
