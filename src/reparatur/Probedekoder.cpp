#include "reparatur/Probedekoder.h"

#include "reparatur/Frist.h"
#include "reparatur/Laeufer.h"
#include "reparatur/Quelle.h"

#include <algorithm>

namespace reparatur {

Probedekoder::Probedekoder(const AVCodecParameters& video) {
    const AVCodec* codec = avcodec_find_decoder(video.codec_id);
    if (codec == nullptr)
        return;
    ffmpeg::Codec decoder(avcodec_alloc_context3(codec));
    m_paket.reset(av_packet_alloc());
    m_bild.reset(av_frame_alloc());
    if (!decoder || !m_paket || !m_bild || avcodec_parameters_to_context(decoder.get(), &video) < 0)
        return;
    // One thread: an error then belongs to the packet just sent.
    decoder->thread_count = 1;
    decoder->err_recognition = AV_EF_EXPLODE | AV_EF_BUFFER | AV_EF_BITSTREAM;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return;
    m_breite = video.width;
    m_hoehe = video.height;
    m_decoder = std::move(decoder);
}

bool Probedekoder::empfange(int& bilder) {
    while (true) {
        const int antwort = avcodec_receive_frame(m_decoder.get(), m_bild.get());
        if (antwort == AVERROR(EAGAIN) || antwort == AVERROR_EOF)
            return true;
        if (antwort < 0)
            return false;
        const bool gut = m_bild->decode_error_flags == 0 && (m_bild->flags & AV_FRAME_FLAG_CORRUPT) == 0 &&
                         m_bild->width == m_breite && m_bild->height == m_hoehe;
        av_frame_unref(m_bild.get());
        if (!gut)
            return false;
        ++bilder;
    }
}

std::size_t Probedekoder::dekodiere(Quelle& quelle, const std::vector<Probe>& proben,
                                    const std::vector<std::size_t>& indizes, bool nurSchluessel) {
    avcodec_flush_buffers(m_decoder.get());
    m_decoder->skip_frame = nurSchluessel ? AVDISCARD_NONKEY : AVDISCARD_DEFAULT;
    int bilder = 0;
    for (std::size_t n = 0; n < indizes.size(); ++n) {
        const Probe& probe = proben[indizes[n]];
        av_packet_unref(m_paket.get());
        if (av_new_packet(m_paket.get(), static_cast<int>(probe.groesse)) < 0 ||
            !quelle.lies(probe.stelle, probe.groesse, m_paket->data))
            return n;
        m_paket->pts = m_paket->dts = static_cast<std::int64_t>(n);
        if (probe.schluessel)
            m_paket->flags |= AV_PKT_FLAG_KEY;
        if (avcodec_send_packet(m_decoder.get(), m_paket.get()) < 0 || !empfange(bilder))
            return n;
    }
    if (indizes.empty())
        return 0;
    if (avcodec_send_packet(m_decoder.get(), nullptr) < 0 || !empfange(bilder) ||
        bilder != static_cast<int>(indizes.size()))
        return indizes.size() - 1;
    return indizes.size();
}

std::size_t Probedekoder::ersterFehler(Quelle& quelle, const std::vector<Probe>& proben, const Frist& frist) {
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
    const std::vector<std::size_t> erste = gruppe(schluessel.front(), zweiter);
    if (const std::size_t n = dekodiere(quelle, proben, erste, false); n < erste.size())
        return erste[n];
    std::size_t gut = proben.size();
    for (std::size_t k = 1; k < schluessel.size(); ++k) {
        if (frist.abgelaufen())
            return schluessel[k];
        if (dekodiere(quelle, proben, {schluessel[k]}, true) == 0) {
            gut = schluessel[k];
            break;
        }
    }
    // The last group before the end found so far: the surviving part often ends inside a picture
    // whose length still fit, with foreign bytes in its tail.
    const auto letzter = std::find_if(schluessel.rbegin(), schluessel.rend(), [&](std::size_t i) { return i < gut; });
    if (letzter != schluessel.rend() && *letzter != schluessel.front()) {
        const std::vector<std::size_t> ende = gruppe(*letzter, gut);
        if (const std::size_t n = dekodiere(quelle, proben, ende, false); n < ende.size())
            return ende[n];
    }
    return gut;
}

} // namespace reparatur
