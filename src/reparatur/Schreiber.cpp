// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Schreiber.h"

#include "ffmpeg/Frist.h"
#include "ffmpeg/Zeiger.h"
#include "gemeinsam/Deskriptor.h"
#include "reparatur/Laeufer.h"
#include "reparatur/Quelle.h"
#include "reparatur/Referenz.h"
#include "reparatur/Zeitstempel.h"

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <string>
#include <unistd.h>

namespace reparatur {
namespace {

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using Schreibpuffer = const std::uint8_t*;
#else
using Schreibpuffer = std::uint8_t*;
#endif

int schreibeFd(void* opaque, Schreibpuffer daten, int anzahl) {
    const int fd = *static_cast<const int*>(opaque);
    if (anzahl <= 0)
        return 0;
    if (!schreibeGanz(fd, daten, static_cast<std::size_t>(anzahl)))
        return AVERROR(errno);
    return anzahl;
}

// The mov muxer goes back to patch sizes it wrote earlier. AVSEEK_SIZE asks for the file's size
// instead of a move: it is found at the end, then the old position is restored so that the next
// write continues there.
std::int64_t springeFd(void* opaque, std::int64_t stelle, int woher) {
    const int fd = *static_cast<const int*>(opaque);
    if (woher == AVSEEK_SIZE) {
        const off_t jetzt = ::lseek(fd, 0, SEEK_CUR);
        const off_t ende = ::lseek(fd, 0, SEEK_END);
        ::lseek(fd, jetzt, SEEK_SET);
        return ende;
    }
    // AVSEEK_FORCE is libavformat's own flag and means nothing to lseek.
    const off_t neu = ::lseek(fd, static_cast<off_t>(stelle), woher & ~AVSEEK_FORCE);
    return neu < 0 ? AVERROR(errno) : neu;
}

// The reference's tag when the output format knows it for this codec, else the muxer's choice.
unsigned int kennung(const AVOutputFormat& format, const AVCodecParameters& par) {
    if (par.codec_tag != 0 && format.codec_tag != nullptr &&
        av_codec_get_id(format.codec_tag, par.codec_tag) == par.codec_id)
        return par.codec_tag;
    return 0;
}

AVStream* neuerStrom(AVFormatContext& ausgabe, const AVCodecParameters& par, AVRational zeitbasis,
                     const Spurangaben& angaben) {
    AVStream* strom = avformat_new_stream(&ausgabe, nullptr);
    if (strom == nullptr || avcodec_parameters_copy(strom->codecpar, &par) < 0)
        return nullptr;
    strom->codecpar->codec_tag = kennung(*ausgabe.oformat, par);
    strom->time_base = zeitbasis;
    if (!angaben.sprache.isEmpty())
        av_dict_set(&strom->metadata, "language", angaben.sprache.toUtf8().constData(), 0);
    if (!angaben.handler.isEmpty())
        av_dict_set(&strom->metadata, "handler_name", angaben.handler.toUtf8().constData(), 0);
    if (!angaben.matrix.empty()) {
#if LIBAVFORMAT_VERSION_MAJOR >= 61
        AVPacketSideData* seite =
            av_packet_side_data_new(&strom->codecpar->coded_side_data, &strom->codecpar->nb_coded_side_data,
                                    AV_PKT_DATA_DISPLAYMATRIX, angaben.matrix.size(), 0);
        std::uint8_t* matrix = seite != nullptr ? seite->data : nullptr;
#else
        std::uint8_t* matrix = av_stream_new_side_data(strom, AV_PKT_DATA_DISPLAYMATRIX, angaben.matrix.size());
#endif
        if (matrix == nullptr)
            return nullptr;
        std::copy(angaben.matrix.begin(), angaben.matrix.end(), matrix);
    }
    return strom;
}

// ISO 8601 in UTC, as the muxer reads its creation_time.
std::string zeitText(std::int64_t sekunden) {
    return QDateTime::fromSecsSinceEpoch(sekunden, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.000000Z"))
        .toStdString();
}

} // namespace

Geschrieben schreibe(Quelle& quelle, const std::vector<Probe>& proben, const std::vector<Zeit>& zeiten,
                     const Referenz& referenz, const char* format, int fd, const Frist& frist,
                     std::optional<std::int64_t> datum) {
    Geschrieben ergebnis;
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        return ergebnis;
    AVFormatContext* roh = nullptr;
    if (avformat_alloc_output_context2(&roh, nullptr, format, nullptr) < 0)
        return ergebnis;
    const ffmpeg::Ausgabe ausgabe(roh);
    constexpr int puffer = 1 << 16;
    auto* speicher = static_cast<std::uint8_t*>(av_malloc(puffer));
    if (speicher == nullptr)
        return ergebnis;
    int fdKopie = fd;
    const ffmpeg::EinAusgabe ea(avio_alloc_context(speicher, puffer, 1, &fdKopie, nullptr, &schreibeFd, &springeFd));
    if (!ea) {
        av_free(speicher);
        return ergebnis;
    }
    ausgabe->pb = ea.get();
    ausgabe->flags |= AVFMT_FLAG_BITEXACT;

    if (datum)
        av_dict_set(&ausgabe->metadata, "creation_time", zeitText(*datum).c_str(), 0);
    AVStream* video = neuerStrom(*ausgabe, *referenz.video, referenz.videoZeitbasis, referenz.videoAngaben);
    if (video == nullptr)
        return ergebnis;
    std::vector<bool> hatTon(referenz.toene.size(), false);
    for (const Probe& probe : proben)
        if (!probe.video && probe.ton < hatTon.size())
            hatTon[probe.ton] = true;
    // Every sound track the walk found keeps its place, its own track.
    std::vector<AVStream*> toene(referenz.toene.size(), nullptr);
    for (std::size_t t = 0; t < toene.size(); ++t) {
        const Tonspur& spur = referenz.toene[t];
        if (hatTon[t] && (toene[t] = neuerStrom(*ausgabe, *spur.parameter, spur.zeitbasis, spur.angaben)) == nullptr)
            return ergebnis;
    }
    if (avformat_write_header(ausgabe.get(), nullptr) < 0)
        return ergebnis;

    const ffmpeg::Paket paket(av_packet_alloc());
    if (!paket)
        return ergebnis;
    std::int64_t ende = 0;
    for (std::size_t i = 0; i < proben.size(); ++i) {
        const Probe& probe = proben[i];
        if (frist.abgelaufen())
            return ergebnis;
        AVStream* ton = probe.video || probe.ton >= toene.size() ? nullptr : toene[probe.ton];
        if (!probe.video && ton == nullptr)
            continue;
        av_packet_unref(paket.get());
        if (av_new_packet(paket.get(), static_cast<int>(probe.groesse)) < 0 ||
            !quelle.lies(probe.stelle, probe.groesse, paket->data))
            return ergebnis;
        AVStream* strom = probe.video ? video : ton;
        const AVRational zeitbasis = probe.video ? referenz.videoZeitbasis : referenz.toene[probe.ton].zeitbasis;
        paket->stream_index = strom->index;
        paket->pts = zeiten[i].pts;
        paket->dts = zeiten[i].dts;
        paket->duration = probe.video ? referenz.bildDauer : probe.wert;
        if (probe.video && probe.schluessel)
            paket->flags |= AV_PKT_FLAG_KEY;
        if (!probe.video)
            paket->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(paket.get(), zeitbasis, strom->time_base);
        if (probe.video) {
            ++ergebnis.bilder;
            ende = std::max(ende, av_rescale_q(zeiten[i].pts + referenz.bildDauer, zeitbasis, AV_TIME_BASE_Q));
        } else {
            ergebnis.tonrahmen += referenz.toene[probe.ton].pcm ? 0 : 1;
        }
        if (av_write_frame(ausgabe.get(), paket.get()) < 0)
            return ergebnis;
    }
    if (av_write_trailer(ausgabe.get()) < 0)
        return ergebnis;
    avio_flush(ea.get());
    ergebnis.sekunden = static_cast<double>(ende) / AV_TIME_BASE;
    ergebnis.gut = ergebnis.bilder > 0;
    return ergebnis;
}

} // namespace reparatur
