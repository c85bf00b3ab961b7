#include "support/Medien.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>

QString Medien::fuehreAus(const QString& programm, const QStringList& argumente) {
    QProcess prozess;
    prozess.setProcessChannelMode(QProcess::MergedChannels);
    prozess.start(programm, argumente);
    if (!prozess.waitForFinished(300'000))
        return QStringLiteral("%1 lief nicht: %2").arg(programm, prozess.errorString());
    const QString ausgabe = QString::fromUtf8(prozess.readAll());
    if (prozess.exitStatus() != QProcess::NormalExit || prozess.exitCode() != 0)
        return QStringLiteral("%1 %2 scheiterte:\n%3").arg(programm, argumente.join(QLatin1Char(' ')), ausgabe);
    return {};
}

QString Medien::erzeuge(const QString& pfad, const Clip& clip) {
    const QString dauer = QString::number(clip.sekunden, 'f', 3);
    QStringList argumente{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-y")};
    if (!clip.nurTon) {
        const QString quelle = clip.quelle.isEmpty()
                                   ? QStringLiteral("testsrc2=size=%1x%2:rate=%3").arg(clip.breite).arg(clip.hoehe).arg(clip.bilderProSekunde)
                                   : clip.quelle;
        argumente << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-t") << dauer
                  << QStringLiteral("-i") << quelle;
    }
    if (clip.ton || clip.nurTon)
        argumente << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-t") << dauer
                  << QStringLiteral("-i") << QStringLiteral("sine=frequency=440:sample_rate=48000");

    const QString endung = QFileInfo(pfad).suffix().toLower();
    const bool transportStrom = endung == QLatin1String("mts") || endung == QLatin1String("m2ts") ||
                                endung == QLatin1String("ts");
    if (!clip.nurTon) {
        argumente << QStringLiteral("-c:v") << clip.videoCodec << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
        if (clip.videoCodec == QLatin1String("libx264"))
            argumente << QStringLiteral("-preset") << QStringLiteral("ultrafast");
    }
    if (clip.ton || clip.nurTon) {
        const bool ac3 = transportStrom;
        const bool pcm = endung == QLatin1String("avi") || endung == QLatin1String("wav");
        argumente << QStringLiteral("-c:a")
                  << (ac3 ? QStringLiteral("ac3") : pcm ? QStringLiteral("pcm_s16le") : QStringLiteral("aac"));
    }
    if (!clip.datum.isEmpty())
        argumente << QStringLiteral("-metadata") << QStringLiteral("creation_time=%1").arg(clip.datum);
    if (clip.drehung != 0 && !clip.nurTon)
        argumente << QStringLiteral("-metadata:s:v:0") << QStringLiteral("rotate=%1").arg(clip.drehung);
    if (transportStrom)
        argumente << QStringLiteral("-f") << QStringLiteral("mpegts") << QStringLiteral("-mpegts_m2ts_mode")
                  << QStringLiteral("1");
    if (!clip.zusatz.isEmpty())
        argumente << clip.zusatz.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    argumente << pfad;
    return fuehreAus(QStringLiteral("ffmpeg"), argumente);
}
