// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Schaden.h"

#include "ffmpeg/Eingabe.h"
#include "reparatur/Parametersaetze.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <deque>

namespace reparatur {

using ffmpeg::Frist;

namespace {

// The NAL units of a length-prefixed packet fill it exactly, and each is one the set-up knows.
bool nalsGanz(const AVPacket& paket, const Parametersaetze& saetze) {
    const int l = saetze.laengenBytes();
    const std::uint8_t* p = paket.data;
    std::size_t rest = static_cast<std::size_t>(paket.size);
    bool bild = false;
    while (rest > 0) {
        if (rest < static_cast<std::size_t>(l) + 1)
            return false;
        std::size_t laenge = 0;
        for (int i = 0; i < l; ++i)
            laenge = (laenge << 8) | p[i];
        if (laenge == 0 || laenge > rest - static_cast<std::size_t>(l))
            return false;
        const std::optional<Nal> nal = saetze.pruefe(p + l, std::min<std::size_t>(laenge, 64));
        if (!nal)
            return false;
        bild = bild || nal->vcl;
        p += static_cast<std::size_t>(l) + laenge;
        rest -= static_cast<std::size_t>(l) + laenge;
    }
    return bild;
}

// Decoding every key frame would cost several times the thumbnail: one key frame in this many seconds
// is decoded, and the last one.
constexpr double probeAbstand = 10.0;
// Key frames held back for finding the first broken one; older ones are let go.
constexpr std::size_t hoechstensUebersprungen = 64;

// Whether the key frame `paket` decodes without an error, on its own.
bool dekodiertSauber(AVCodecContext& decoder, AVFrame& bild, const AVPacket& paket) {
    bool sauber = avcodec_send_packet(&decoder, &paket) >= 0 && avcodec_send_packet(&decoder, nullptr) >= 0;
    bool bildDa = false;
    while (sauber) {
        const int antwort = avcodec_receive_frame(&decoder, &bild);
        if (antwort == AVERROR_EOF)
            break;
        if (antwort < 0) {
            sauber = false;
            break;
        }
        bildDa = true;
        sauber = bild.decode_error_flags == 0 && (bild.flags & AV_FRAME_FLAG_CORRUPT) == 0;
        av_frame_unref(&bild);
    }
    avcodec_flush_buffers(&decoder);
    return sauber && bildDa;
}

} // namespace

Spielbarkeit wieVielSpielt(const QString& pfad, std::chrono::milliseconds dauer) {
    ffmpeg::stelleLogStill();
    const Frist frist(dauer);
    Spielbarkeit ergebnis;
    if (!QFileInfo(pfad).isFile())
        return ergebnis;
    const ffmpeg::Eingabe format = ffmpeg::oeffne(pfad, frist, ffmpeg::kameraFormate, true);
    if (!format)
        return ergebnis;
    int index = -1;
    for (unsigned i = 0; i < format->nb_streams && index < 0; ++i) {
        const AVStream& strom = *format->streams[i];
        if (strom.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (strom.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            index = static_cast<int>(i);
    }
    if (index < 0)
        return ergebnis;
    const AVStream& strom = *format->streams[index];
    const AVCodecParameters& par = *strom.codecpar;
    const AVCodec* codec = avcodec_find_decoder(par.codec_id);
    if (codec == nullptr)
        return ergebnis;
    ffmpeg::Codec decoder(avcodec_alloc_context3(codec));
    const ffmpeg::Paket paket(av_packet_alloc());
    const ffmpeg::Bild bild(av_frame_alloc());
    if (!decoder || !paket || !bild || avcodec_parameters_to_context(decoder.get(), &par) < 0)
        return ergebnis;
    decoder->thread_count = 1;
    decoder->skip_frame = AVDISCARD_NONKEY;
    decoder->err_recognition = AV_EF_EXPLODE;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return ergebnis;
    // Only length-prefixed H.264/HEVC can be checked NAL by NAL.
    const std::optional<Parametersaetze> saetze =
        Parametersaetze::aus(par.codec_id, par.extradata, static_cast<std::size_t>(std::max(0, par.extradata_size)));
    ergebnis.gemessen = true;

    const std::int64_t anfang = strom.start_time != AV_NOPTS_VALUE ? strom.start_time : 0;
    const auto sekunden = [&](std::int64_t zeit) {
        return std::max(0.0, static_cast<double>(zeit - anfang) * av_q2d(strom.time_base));
    };
    std::int64_t bis = anfang;
    const auto beschaedigt = [&](std::int64_t zeit) {
        if (!ergebnis.beschaedigtAb)
            ergebnis.beschaedigtAb = sekunden(zeit == AV_NOPTS_VALUE ? bis : zeit);
    };
    const auto zeitVon = [](const AVPacket& p) { return p.pts != AV_NOPTS_VALUE ? p.pts : p.dts; };
    // The key frames skipped since the last one decoded; when a decoded one fails, the first of these
    // that fails too is where the damage began.
    std::deque<ffmpeg::Paket> uebersprungen;
    double zuletztDekodiert = 0; // the start counts as decoded: the thumbnail came from there
    const auto pruefeMitVorgaengern = [&](const AVPacket& schluessel) {
        if (dekodiertSauber(*decoder, *bild, schluessel))
            return true;
        for (const ffmpeg::Paket& frueher : uebersprungen)
            if (!dekodiertSauber(*decoder, *bild, *frueher)) {
                beschaedigt(zeitVon(*frueher));
                return false;
            }
        beschaedigt(zeitVon(schluessel));
        return false;
    };

    while (!ergebnis.beschaedigtAb) {
        const int antwort = av_read_frame(format.get(), paket.get());
        if (frist.abgelaufen()) {
            ergebnis.unvollstaendig = true;
            break;
        }
        if (antwort == AVERROR_EOF)
            break;
        if (antwort < 0) {
            beschaedigt(bis); // the file ends before its index does, or the demuxer lost its way
            break;
        }
        ffmpeg::Paket halter(av_packet_clone(paket.get()));
        av_packet_unref(paket.get());
        if (!halter || halter->stream_index != index)
            continue;
        const std::int64_t zeit = zeitVon(*halter);
        if ((halter->flags & AV_PKT_FLAG_CORRUPT) != 0 || (saetze && !nalsGanz(*halter, *saetze))) {
            beschaedigt(zeit);
            break;
        }
        if (zeit != AV_NOPTS_VALUE)
            bis = std::max(bis, zeit + std::max<std::int64_t>(halter->duration, 0));
        if ((halter->flags & AV_PKT_FLAG_KEY) == 0)
            continue;
        if (sekunden(zeit) - zuletztDekodiert < probeAbstand) {
            uebersprungen.push_back(std::move(halter));
            if (uebersprungen.size() > hoechstensUebersprungen)
                uebersprungen.pop_front();
            continue;
        }
        if (!pruefeMitVorgaengern(*halter))
            break;
        zuletztDekodiert = sekunden(zeit);
        uebersprungen.clear();
    }
    // The last key frame is always decoded: a clip cut short breaks at its end.
    if (!ergebnis.beschaedigtAb && !ergebnis.unvollstaendig && !uebersprungen.empty()) {
        ffmpeg::Paket letzter = std::move(uebersprungen.back());
        uebersprungen.pop_back();
        pruefeMitVorgaengern(*letzter);
    }
    ergebnis.gemessenBis = sekunden(bis);
    return ergebnis;
}

} // namespace reparatur
