// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Einzelbild.h"

#include "ffmpeg/Dekoder.h"

#include <cmath>
#include <limits>

namespace Einzelbild {
namespace {

// Generous for any real clip (the target is at most one second in), small enough that a file of
// endless garbage packets ends long before the deadline.
constexpr int hoechstensPakete = 20'000;
constexpr int hoechstensBilder = 2'000;
constexpr std::int64_t hoechstensPixel = 8192 * 8192;

ffmpeg::Codec oeffneDecoder(const AVStream& strom) {
    return ffmpeg::oeffneDekoder(*strom.codecpar, [](AVCodecContext& kontext) {
        // A frame larger than this is a bomb, not a video: refused before its memory is taken.
        kontext.max_pixels = hoechstensPixel;
        // Frames no other frame refers to cost decoding time and are never shown until the target.
        kontext.skip_frame = AVDISCARD_NONREF;
        // The deblocking of the frames before the target only smooths block edges of its references: without
        // it the target differs by a fraction of a grey level at thumbnail size, and decoding costs about 8 %
        // less.
        kontext.skip_loop_filter = AVDISCARD_ALL;
    });
}

std::int64_t zielzeit(const AVStream& strom, double sekunden) {
    const double schritte = sekunden / av_q2d(strom.time_base);
    const std::int64_t start = strom.start_time == AV_NOPTS_VALUE ? 0 : strom.start_time;
    if (!std::isfinite(schritte) || std::fabs(schritte) > 1e15)
        return start;
    return start + std::llround(schritte);
}

// Keeps decoding state across packets: the newest frame and whether the target was reached.
class Dekodierer {
public:
    Dekodierer(AVCodecContext& codec, std::int64_t ziel) : m_codec(codec), m_ziel(ziel) {}

    // Feeds one packet (nullptr: the end) and takes every frame it yields. True once the target is reached.
    bool gib(const AVPacket* paket) {
        // From the first packet at or after the target on, every frame may be the one shown.
        if (paket != nullptr && m_codec.skip_frame != AVDISCARD_DEFAULT) {
            const std::int64_t zeit = paket->pts != AV_NOPTS_VALUE ? paket->pts : paket->dts;
            if (zeit != AV_NOPTS_VALUE && zeit >= m_ziel) {
                m_codec.skip_frame = AVDISCARD_DEFAULT;
                m_codec.skip_loop_filter = AVDISCARD_DEFAULT;
            }
        }
        // Broken packets are normal in carved files: skip them and go on with the next.
        if (avcodec_send_packet(&m_codec, paket) < 0 && paket == nullptr)
            return false;
        while (m_bilder < hoechstensBilder && avcodec_receive_frame(&m_codec, m_neu.get()) == 0) {
            ++m_bilder;
            av_frame_unref(m_letztes.get());
            av_frame_move_ref(m_letztes.get(), m_neu.get());
            m_hatBild = true;
            const std::int64_t zeit = m_letztes->best_effort_timestamp;
            if (zeit != AV_NOPTS_VALUE && zeit >= m_ziel)
                return true;
        }
        return false;
    }

    bool erschoepft() const { return m_bilder >= hoechstensBilder; }
    bool bereit() const { return m_neu && m_letztes; }
    ffmpeg::Bild ergebnis() { return m_hatBild ? std::move(m_letztes) : ffmpeg::Bild{}; }

private:
    AVCodecContext& m_codec;
    std::int64_t m_ziel;
    ffmpeg::Bild m_neu{av_frame_alloc()};
    ffmpeg::Bild m_letztes{av_frame_alloc()};
    int m_bilder = 0;
    bool m_hatBild = false;
};

} // namespace

ffmpeg::Bild dekodiere(AVFormatContext& format, int index, double sekunden, const ffmpeg::Frist& frist) {
    if (index < 0 || static_cast<unsigned>(index) >= format.nb_streams)
        return {};
    const AVStream& strom = *format.streams[index];
    ffmpeg::Codec codec = oeffneDecoder(strom);
    ffmpeg::Paket paket(av_packet_alloc());
    if (!codec || !paket)
        return {};
    const std::int64_t ziel = zielzeit(strom, sekunden);
    Dekodierer dekodierer(*codec, ziel);
    if (!dekodierer.bereit())
        return {};

    // Packets of the other streams need not even be read.
    for (unsigned i = 0; i < format.nb_streams; ++i)
        if (static_cast<int>(i) != index)
            format.streams[i]->discard = AVDISCARD_ALL;

    // If the seek fails the demuxer stays where it was, at the start: decoding forward still works.
    av_seek_frame(&format, index, ziel, AVSEEK_FLAG_BACKWARD);

    for (int gelesen = 0; gelesen < hoechstensPakete && !frist.abgelaufen() && !dekodierer.erschoepft(); ++gelesen) {
        if (av_read_frame(&format, paket.get()) < 0)
            break;
        const bool unserStrom = paket->stream_index == index;
        const bool erreicht = unserStrom && dekodierer.gib(paket.get());
        av_packet_unref(paket.get());
        if (erreicht)
            return dekodierer.ergebnis();
    }
    if (!frist.abgelaufen())
        dekodierer.gib(nullptr);
    return dekodierer.ergebnis();
}

} // namespace Einzelbild
