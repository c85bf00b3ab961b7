// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Schaden.h"

#include "ffmpeg/Dekoder.h"
#include "ffmpeg/Eingabe.h"
#include "reparatur/Parametersaetze.h"
#include "reparatur/Quelle.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <deque>

namespace reparatur {

using ffmpeg::Frist;

namespace {

// The NAL units of a length-prefixed packet of `groesse` bytes fill it exactly, and each is one the
// set-up knows. `lies(stelle, anzahl, ziel)` copies bytes of the packet: only each unit's length and
// head are read.
template <typename Lies> bool nalsGanz(std::size_t groesse, const Parametersaetze& saetze, const Lies& lies) {
    const auto l = static_cast<std::size_t>(saetze.laengenBytes());
    constexpr std::size_t kopfBytes = 64;
    std::uint8_t kopf[4 + kopfBytes];
    std::size_t stelle = 0;
    bool bild = false;
    while (stelle < groesse) {
        const std::size_t rest = groesse - stelle;
        const std::size_t anzahl = std::min(rest, l + kopfBytes);
        if (rest < l + 1 || !lies(stelle, anzahl, kopf))
            return false;
        std::size_t laenge = 0;
        for (std::size_t i = 0; i < l; ++i)
            laenge = (laenge << 8) | kopf[i];
        if (laenge == 0 || laenge > rest - l)
            return false;
        const std::optional<Nal> nal = saetze.pruefe(kopf + l, std::min(laenge, anzahl - l));
        if (!nal)
            return false;
        bild = bild || nal->vcl;
        stelle += l + laenge;
    }
    return bild;
}

bool nalsGanz(const AVPacket& paket, const Parametersaetze& saetze) {
    return nalsGanz(static_cast<std::size_t>(paket.size), saetze,
                    [&](std::size_t stelle, std::size_t anzahl, std::uint8_t* ziel) {
                        std::memcpy(ziel, paket.data + stelle, anzahl);
                        return true;
                    });
}

// A key frame held back: the packet itself, or where it lies in the file.
struct Schluessel {
    std::int64_t zeit = AV_NOPTS_VALUE;
    ffmpeg::Paket paket;
    std::uint64_t stelle = 0;
    int groesse = 0;
};

// Decoding every key frame would cost several times the evaluation itself: one key frame in this many
// seconds is decoded, the first of them this far into the clip (the thumbnail came from its start).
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

Spielbarkeit miss(AVFormatContext& formatKontext, const QString& pfad, const Frist& frist, bool frisch);

} // namespace

Spielbarkeit wieVielSpielt(const QString& pfad, std::chrono::milliseconds dauer) {
    ffmpeg::stelleLogStill();
    const Frist frist(dauer);
    const ffmpeg::Eingabe format = ffmpeg::oeffne(pfad, frist, ffmpeg::kameraFormate, true);
    if (!format)
        return {};
    return miss(*format, pfad, frist, true);
}

Spielbarkeit wieVielSpielt(AVFormatContext& format, const QString& pfad, std::chrono::milliseconds dauer) {
    ffmpeg::stelleLogStill();
    return miss(format, pfad, Frist(dauer), false);
}

namespace {

Spielbarkeit miss(AVFormatContext& formatKontext, const QString& pfad, const Frist& frist, bool frisch) {
    AVFormatContext* const format = &formatKontext;
    Spielbarkeit ergebnis;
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
    if (avcodec_find_decoder(par.codec_id) == nullptr)
        return ergebnis;
    const ffmpeg::Paket paket(av_packet_alloc());
    const ffmpeg::Bild bild(av_frame_alloc());
    if (!paket || !bild)
        return ergebnis;
    // Made at the first key frame to decode: setting up a decoder costs as much as a short clip's check.
    ffmpeg::Codec decoder;
    bool decoderKaputt = false;
    const auto oeffneDecoder = [&] {
        decoder = ffmpeg::oeffneDekoder(par, [](AVCodecContext& kontext) {
            kontext.skip_frame = AVDISCARD_NONKEY;
            kontext.err_recognition = AV_EF_EXPLODE;
        });
        return decoder != nullptr;
    };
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
    // Where the container keeps a complete index (MP4/MOV with all its samples in `moov`, not in
    // fragments read on the way), the packets are checked where they lie, reading a few bytes of each
    // instead of demuxing the whole file.
    const bool ausIndex = saetze && std::strcmp(format->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") == 0 &&
                          strom.nb_frames > 0 && avformat_index_get_entries_count(&strom) >= strom.nb_frames;
    Quelle quelle(ausIndex ? pfad : QString());
    const auto dekodiert = [&](Schluessel& schluessel) {
        if (!schluessel.paket) {
            schluessel.paket.reset(av_packet_alloc());
            if (!schluessel.paket || av_new_packet(schluessel.paket.get(), schluessel.groesse) < 0 ||
                !quelle.lies(schluessel.stelle, static_cast<std::size_t>(schluessel.groesse), schluessel.paket->data))
                return false;
        }
        if (!decoder && !decoderKaputt)
            decoderKaputt = !oeffneDecoder();
        // Without a decoder only the packets' form is checked.
        return decoderKaputt || dekodiertSauber(*decoder, *bild, *schluessel.paket);
    };
    // The key frames skipped since the last one decoded; when a decoded one fails, the first of these
    // that fails too is where the damage began.
    std::deque<Schluessel> uebersprungen;
    double zuletztDekodiert = 0; // the start counts as decoded: the thumbnail came from there
    const auto pruefeMitVorgaengern = [&](Schluessel& schluessel) {
        if (dekodiert(schluessel))
            return true;
        for (Schluessel& frueher : uebersprungen)
            if (!dekodiert(frueher)) {
                beschaedigt(frueher.zeit);
                return false;
            }
        beschaedigt(schluessel.zeit);
        return false;
    };
    // Decodes one key frame in `probeAbstand` seconds; false when the clip is damaged.
    const auto nimmSchluessel = [&](Schluessel schluessel) {
        if (sekunden(schluessel.zeit) - zuletztDekodiert < probeAbstand) {
            uebersprungen.push_back(std::move(schluessel));
            if (uebersprungen.size() > hoechstensUebersprungen)
                uebersprungen.pop_front();
            return true;
        }
        if (!pruefeMitVorgaengern(schluessel))
            return false;
        zuletztDekodiert = sekunden(schluessel.zeit);
        uebersprungen.clear();
        return true;
    };

    const int eintraege = ausIndex ? avformat_index_get_entries_count(&strom) : 0;
    std::int64_t schritt = 0;
    for (int i = 0; ausIndex && i < eintraege && !ergebnis.beschaedigtAb; ++i) {
        if (frist.abgelaufen()) {
            ergebnis.unvollstaendig = true;
            break;
        }
        const AVIndexEntry& eintrag = *avformat_index_get_entry(const_cast<AVStream*>(&strom), i);
        const auto stelle = static_cast<std::uint64_t>(std::max<std::int64_t>(0, eintrag.pos));
        const auto groesse = static_cast<std::size_t>(eintrag.size);
        // A file that ends before its index does fails here too.
        if (eintrag.pos < 0 ||
            !nalsGanz(groesse, *saetze, [&](std::size_t von, std::size_t anzahl, std::uint8_t* ziel) {
                return quelle.lies(stelle + von, anzahl, ziel);
            })) {
            beschaedigt(eintrag.timestamp);
            break;
        }
        const AVIndexEntry* naechster =
            i + 1 < eintraege ? avformat_index_get_entry(const_cast<AVStream*>(&strom), i + 1) : nullptr;
        // The last sample lasts as long as the one before it.
        schritt = naechster ? naechster->timestamp - eintrag.timestamp : schritt;
        bis = std::max(bis, eintrag.timestamp + std::max<std::int64_t>(schritt, 0));
        if ((eintrag.flags & AVINDEX_KEYFRAME) != 0 &&
            !nimmSchluessel({eintrag.timestamp, nullptr, stelle, static_cast<int>(eintrag.size)}))
            break;
    }

    // A file read before is read again from its start; one just opened is there already.
    if (!ausIndex && !frisch &&
        av_seek_frame(format, index, strom.start_time != AV_NOPTS_VALUE ? strom.start_time : 0, AVSEEK_FLAG_BACKWARD) <
            0) {
        ergebnis.gemessen = false;
        return ergebnis;
    }
    while (!ausIndex && !ergebnis.beschaedigtAb) {
        const int antwort = av_read_frame(format, paket.get());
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
        if ((halter->flags & AV_PKT_FLAG_KEY) != 0 && !nimmSchluessel({zeit, std::move(halter)}))
            break;
    }
    ergebnis.gemessenBis = sekunden(bis);
    return ergebnis;
}

} // namespace

} // namespace reparatur
