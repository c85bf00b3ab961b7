// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Probedekoder.h"

#include "ffmpeg/Dekoder.h"
#include "ffmpeg/Frist.h"
#include "reparatur/Laeufer.h"
#include "reparatur/Quelle.h"

#include <algorithm>

namespace reparatur {
namespace {

constexpr std::size_t anfangsBilder = 8;

std::size_t bilderIn(const std::vector<Probe>& proben, std::size_t von, std::size_t bis) {
    return static_cast<std::size_t>(std::count_if(proben.begin() + static_cast<std::ptrdiff_t>(von),
                                                  proben.begin() + static_cast<std::ptrdiff_t>(bis),
                                                  [](const Probe& probe) { return probe.video; }));
}

// Pictures are decoded into buffers filled with a pattern no encoder produces, and error concealment
// is off: a block that still shows the pattern was never decoded. FFmpeg 5.1 flags no concealment
// on a frame, and a reference of a larger picture size decodes a smaller picture's slices silently.
constexpr std::uint8_t muster(int x) {
    return (x & 1) != 0 ? 0x11 : 0xee;
}

int fuelleMitMuster(AVCodecContext* kontext, AVFrame* bild, int flags) {
    const int antwort = avcodec_default_get_buffer2(kontext, bild, flags);
    if (antwort < 0 || bild->data[0] == nullptr || bild->linesize[0] <= 0)
        return antwort;
    const int breite = bild->linesize[0];
    for (int y = 0; y < bild->height; ++y) {
        std::uint8_t* zeile = bild->data[0] + static_cast<std::ptrdiff_t>(y) * breite;
        for (int x = 0; x < breite; ++x)
            zeile[x] = muster(x);
    }
    return antwort;
}

bool ganzDekodiert(const AVFrame& bild) {
    if (bild.data[0] == nullptr)
        return false;
    for (int y = 8; y + 8 <= bild.height; y += 16) {
        const std::uint8_t* zeile = bild.data[0] + static_cast<std::ptrdiff_t>(y) * bild.linesize[0];
        for (int x = 0; x + 16 <= bild.width; x += 16) {
            bool nochMuster = true;
            for (int i = 4; i < 12 && nochMuster; ++i)
                nochMuster = zeile[x + i] == muster(x + i);
            if (nochMuster)
                return false;
        }
    }
    return true;
}

} // namespace

Probedekoder::Probedekoder(const AVCodecParameters& video) {
    m_paket.reset(av_packet_alloc());
    m_bild.reset(av_frame_alloc());
    ffmpeg::Codec decoder = ffmpeg::oeffneDekoder(video, [](AVCodecContext& kontext) {
        kontext.err_recognition = AV_EF_EXPLODE | AV_EF_BUFFER | AV_EF_BITSTREAM;
        kontext.error_concealment = 0;
        kontext.get_buffer2 = &fuelleMitMuster;
    });
    if (!decoder || !m_paket || !m_bild)
        return;
    m_doppelt = video.codec_id == AV_CODEC_ID_H264;
    m_breite = video.width;
    m_hoehe = video.height;
    m_decoder = std::move(decoder);
}

void Probedekoder::empfange(std::vector<bool>& gesehen, std::size_t& fehler, std::size_t ab) {
    while (true) {
        const int antwort = avcodec_receive_frame(m_decoder.get(), m_bild.get());
        if (antwort == AVERROR(EAGAIN) || antwort == AVERROR_EOF)
            return;
        if (antwort < 0) {
            fehler = 0; // unknown which picture: none counts
            return;
        }
        // With concealment off, FFmpeg 5.1 marks every picture of several slices "error in slices";
        // missing slices show in the pattern instead.
        const bool gut = (m_bild->decode_error_flags & ~FF_DECODE_ERROR_DECODE_SLICES) == 0 &&
                         (m_bild->flags & AV_FRAME_FLAG_CORRUPT) == 0 && m_bild->width == m_breite &&
                         m_bild->height == m_hoehe && ganzDekodiert(*m_bild);
        // The time stamp is the picture's place in the group; the first is sent twice (see dekodiere).
        const std::int64_t stelle = m_bild->pts;
        av_frame_unref(m_bild.get());
        if (stelle < 0 || stelle >= static_cast<std::int64_t>(gesehen.size()))
            continue;
        gesehen[static_cast<std::size_t>(stelle)] = true;
        if (!gut && static_cast<std::size_t>(stelle) >= ab)
            fehler = std::min(fehler, static_cast<std::size_t>(stelle));
    }
}

std::size_t Probedekoder::dekodiere(Quelle& quelle, const std::vector<Probe>& proben,
                                    const std::vector<std::size_t>& indizes, bool nurSchluessel, std::size_t ab) {
    avcodec_flush_buffers(m_decoder.get());
    m_decoder->skip_frame = nurSchluessel ? AVDISCARD_NONKEY : AVDISCARD_DEFAULT;
    std::vector<bool> gesehen(indizes.size(), false);
    std::size_t fehler = indizes.size();
    // H.264 groups: the first picture goes in twice. After a flush the decoder paints the first picture grey
    // before decoding it, which would hide blocks it never decoded; the second time it doesn't. (HEVC
    // paints nothing, and would take a repeated CRA for an error.)
    const std::size_t vorweg = m_doppelt && !nurSchluessel ? 1 : 0;
    for (std::size_t n = 1 - vorweg; n < indizes.size() + 1 && fehler == indizes.size(); ++n) {
        const std::size_t stelle = n == 0 ? 0 : n - 1;
        const Probe& probe = proben[indizes[stelle]];
        av_packet_unref(m_paket.get());
        if (av_new_packet(m_paket.get(), static_cast<int>(probe.groesse)) < 0 ||
            !quelle.lies(probe.stelle, probe.groesse, m_paket->data)) {
            fehler = std::max(stelle, ab);
            break;
        }
        m_paket->pts = m_paket->dts = n == 0 ? -1 : static_cast<std::int64_t>(stelle);
        if (probe.schluessel)
            m_paket->flags |= AV_PKT_FLAG_KEY;
        if (avcodec_send_packet(m_decoder.get(), m_paket.get()) < 0) {
            fehler = std::max(stelle, ab);
            break;
        }
        empfange(gesehen, fehler, ab);
    }
    if (avcodec_send_packet(m_decoder.get(), nullptr) >= 0)
        empfange(gesehen, fehler, ab);
    // A picture that never came out failed as well.
    for (std::size_t i = ab; i < fehler; ++i)
        if (!gesehen[i])
            return i;
    return fehler;
}

std::size_t Probedekoder::ersterFehler(Quelle& quelle, const std::vector<Probe>& proben, const Frist& frist,
                                       std::size_t bilderAbstand, bool mitEnde) {
    if (!m_decoder)
        return 0;
    std::vector<std::size_t> schluessel;
    for (std::size_t i = 0; i < proben.size(); ++i)
        if (proben[i].video && proben[i].schluessel)
            schluessel.push_back(i);
    if (schluessel.empty())
        return 0;
    const auto gruppe = [&](std::size_t von, std::size_t bis) {
        std::vector<std::size_t> indizes;
        for (std::size_t i = von; i < bis; ++i)
            if (proben[i].video)
                indizes.push_back(i);
        return indizes;
    };
    const std::size_t zweiter = schluessel.size() > 1 ? schluessel[1] : proben.size();
    // The start of the first group: enough to tell a wrong reference, cheap on a short clip.
    std::vector<std::size_t> erste = gruppe(schluessel.front(), zweiter);
    if (erste.size() > anfangsBilder && zweiter < proben.size())
        erste.resize(anfangsBilder);
    if (const std::size_t n = dekodiere(quelle, proben, erste, false); n < erste.size())
        return erste[n];
    std::size_t gut = proben.size();
    std::size_t bilder = 0;
    std::size_t geprueft = 0;
    for (std::size_t k = 1; k < schluessel.size(); ++k) {
        if (frist.abgelaufen())
            return schluessel[k];
        bilder += bilderIn(proben, schluessel[k - 1], schluessel[k]);
        if (bilder - geprueft < bilderAbstand && k + 1 < schluessel.size())
            continue;
        geprueft = bilder;
        if (dekodiere(quelle, proben, {schluessel[k]}, true) == 0) {
            gut = schluessel[k];
            break;
        }
    }
    // The last group before the end found so far: the surviving part often ends inside a picture
    // whose length still fit, with foreign bytes in its tail.
    const auto letzter = std::find_if(schluessel.rbegin(), schluessel.rend(), [&](std::size_t i) { return i < gut; });
    // HEVC decoding starts a group earlier: leading pictures of an open group (RASL) refer to it.
    // H.264 key frames are IDR pictures, which close the group.
    if (mitEnde && letzter != schluessel.rend() && *letzter != schluessel.front()) {
        const std::size_t von = m_doppelt ? *letzter : *std::next(letzter);
        const std::vector<std::size_t> ende = gruppe(von, gut);
        const auto ab = static_cast<std::size_t>(std::find(ende.begin(), ende.end(), *letzter) - ende.begin());
        if (const std::size_t n = dekodiere(quelle, proben, ende, false, ab); n < ende.size())
            return ende[n];
    }
    return gut;
}

} // namespace reparatur
