// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Medienleser.h"

#include "ffmpeg/Eingabe.h"
#include "fund/Bildlage.h"
#include "fund/Einzelbild.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Medienleser {
namespace {

// Turns a media file into a Medienauswertung. `lies` opens it, picks the first video stream that
// is no cover art and derives duration, date and a JPEG thumbnail, in that order; one deadline
// covers opening and decoding. A step that finds nothing usable ends with what was gathered so
// far: without a positive duration the result is empty, while a clip whose frame does not decode
// keeps its duration and date.
int videoStrom(const AVFormatContext& format) {
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& strom = *format.streams[i];
        // Cover art in an audio file is a "video" stream of one picture, not a clip.
        if (strom.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (strom.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// The container's duration counts in units of 1/AV_TIME_BASE, so 12,500,000 gives 12.5 seconds;
// the stream's own, the fallback, counts in its time base. With neither the answer is NaN, which
// `lies` rejects.
double sekunden(const AVFormatContext& format, const AVStream& strom) {
    if (format.duration != AV_NOPTS_VALUE && format.duration > 0)
        return static_cast<double>(format.duration) / AV_TIME_BASE;
    if (strom.duration != AV_NOPTS_VALUE && strom.duration > 0)
        return static_cast<double>(strom.duration) * av_q2d(strom.time_base);
    return std::numeric_limits<double>::quiet_NaN();
}

std::optional<QDateTime> datumAus(const AVFormatContext& format, const AVStream& strom) {
    for (const AVDictionary* metadaten : {format.metadata, strom.metadata}) {
        const AVDictionaryEntry* eintrag = av_dict_get(metadaten, "creation_time", nullptr, 0);
        if (eintrag != nullptr && eintrag->value != nullptr)
            if (auto datum = leseDatum(QString::fromUtf8(eintrag->value)))
                return datum;
    }
    return std::nullopt;
}

const std::int32_t* anzeigematrix(const AVStream& strom) {
    constexpr std::size_t matrixGroesse = 9 * sizeof(std::int32_t);
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 30, 100)
    const AVPacketSideData* daten = av_packet_side_data_get(
        strom.codecpar->coded_side_data, strom.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    if (daten == nullptr || daten->size < matrixGroesse)
        return nullptr;
    return reinterpret_cast<const std::int32_t*>(daten->data);
#else
    std::size_t groesse = 0;
    const std::uint8_t* daten = av_stream_get_side_data(&strom, AV_PKT_DATA_DISPLAYMATRIX, &groesse);
    if (daten == nullptr || groesse < matrixGroesse)
        return nullptr;
    return reinterpret_cast<const std::int32_t*>(daten);
#endif
}

QByteArray alsJpeg(const QImage& bild) {
    if (bild.isNull())
        return {};
    // A frame of 100,000 bytes at quality 80 and 70,000 at 60 is returned at 60, the bound being
    // 81,920. One too large even at 20 gives no thumbnail, and the clip then counts as not
    // playable.
    for (const int qualitaet : {80, 60, 40, 20}) {
        QByteArray daten;
        QBuffer puffer(&daten);
        if (!puffer.open(QIODevice::WriteOnly) || !bild.save(&puffer, "JPG", qualitaet))
            return {};
        if (daten.size() <= hoechstensBildBytes) {
            daten.squeeze();
            return daten;
        }
    }
    return {};
}

QByteArray vorschau(AVFormatContext& format, int index, double dauer, const ffmpeg::Frist& frist) {
    const AVStream& strom = *format.streams[index];
    // One second in, or the middle of a clip shorter than two: 0.6 seconds gives 0.3, so the
    // target stays inside the clip.
    const ffmpeg::Bild bild = Einzelbild::dekodiere(format, index, std::min(dauer / 2.0, 1.0), frist);
    if (!bild)
        return {};
    const AVRational seitenverhaeltnis = av_guess_sample_aspect_ratio(&format, format.streams[index], bild.get());
    return alsJpeg(Bildlage::alsBild(*bild, seitenverhaeltnis, Bildlage::drehung(anzeigematrix(strom))));
}

} // namespace

// 12:00 with the offset +02:00 becomes 10:00 UTC; without an offset it stays 12:00, because only
// the zone is replaced and not the clock reading.
std::optional<QDateTime> leseDatum(const QString& text) {
    QDateTime datum = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!datum.isValid())
        return std::nullopt;
    // FFmpeg writes these tags in UTC; a text without offset means UTC, not the local zone.
    if (datum.timeSpec() == Qt::LocalTime)
        datum.setTimeSpec(Qt::UTC);
    return datum.toUTC();
}

Medienauswertung lies(const QString& pfad, std::chrono::milliseconds frist,
                      const std::function<void(AVFormatContext& format)>& danach) {
    ffmpeg::stelleLogStill();
    // Declared before `format` and so destroyed after it: the interrupt callback reads the
    // deadline through a pointer.
    const ffmpeg::Frist ende(frist);
    Medienauswertung auswertung;
    // Where the container already describes its streams, working out what it left open by decoding
    // frames costs as much as the thumbnail itself and is not needed for it.
    const ffmpeg::Eingabe format = ffmpeg::oeffne(pfad, ende, ffmpeg::kameraFormate, true);
    if (!format)
        return auswertung;
    const int index = videoStrom(*format);
    if (index < 0)
        return auswertung;
    const double dauer = sekunden(*format, *format->streams[index]);
    if (!std::isfinite(dauer) || dauer <= 0)
        return auswertung;
    auswertung.dauer = dauer;
    auswertung.datum = datumAus(*format, *format->streams[index]);
    auswertung.bild = vorschau(*format, index, dauer, ende);
    // By now the thumbnail has moved the read position and set the other streams to be discarded,
    // so `danach` must seek if it wants to read from the start.
    if (auswertung.lesbar() && danach)
        danach(*format);
    return auswertung;
}

} // namespace Medienleser
