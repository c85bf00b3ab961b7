// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Referenz.h"

#include "ffmpeg/Eingabe.h"
#include "reparatur/Quelle.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>

namespace reparatur {
namespace {

// Samples of a side track read for what they have in common: enough to see a pattern, cheap on a long clip.
constexpr int gelesenProSpur = 256;
// More tracks than a camera writes are a hostile file's: the rest are left out.
constexpr std::size_t hoechstensToene = 8;
constexpr std::size_t hoechstensNeben = 24;

// Reads a healthy clip through the mov demuxer and condenses it into a Referenz. The first video
// stream that is not a cover picture must yield parameter sets and a frame duration, or the clip
// is refused; the first audio stream is optional and is taken over only as AAC or one of the
// listed PCM kinds. Frame duration and sound runs come from the demuxer's index, without reading
// packets. Codec parameters are deep copies, because the streams they come from are freed with the
// format context on return.
ffmpeg::Parameter kopiere(const AVCodecParameters& quelle) {
    ffmpeg::Parameter kopie(avcodec_parameters_alloc());
    if (!kopie || avcodec_parameters_copy(kopie.get(), &quelle) < 0)
        return {};
    return kopie;
}

Spurangaben angaben(const AVStream& strom) {
    Spurangaben angaben;
    if (const AVDictionaryEntry* sprache = av_dict_get(strom.metadata, "language", nullptr, 0))
        angaben.sprache = QString::fromUtf8(sprache->value);
    if (const AVDictionaryEntry* handler = av_dict_get(strom.metadata, "handler_name", nullptr, 0))
        angaben.handler = QString::fromUtf8(handler->value);
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    const AVPacketSideData* seite = av_packet_side_data_get(
        strom.codecpar->coded_side_data, strom.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    if (seite != nullptr && seite->size == 9 * sizeof(std::int32_t))
        angaben.matrix.assign(seite->data, seite->data + seite->size);
#else
    std::size_t groesse = 0;
    const std::uint8_t* matrix = av_stream_get_side_data(&strom, AV_PKT_DATA_DISPLAYMATRIX, &groesse);
    if (matrix != nullptr && groesse == 9 * sizeof(std::int32_t))
        angaben.matrix.assign(matrix, matrix + groesse);
#endif
    return angaben;
}

struct Laeufe {
    std::vector<std::uint32_t> groessen;
    int meisteProben = 0;
};

// Runs of samples that lie back to back in the file are the muxer's chunks.
Laeufe tonblocke(AVStream& strom) {
    Laeufe laeufe;
    std::map<std::uint32_t, int> haeufigkeit;
    // No sample ends at -1, so the first entry starts a new run, and closing the empty one before
    // it does nothing.
    std::int64_t ende = -1;
    std::uint64_t bytes = 0;
    int proben = 0;
    const auto schliesse = [&] {
        if (proben == 0)
            return;
        const auto groesse = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
        laeufe.meisteProben = std::max(laeufe.meisteProben, proben);
        ++haeufigkeit[groesse];
    };
    const int anzahl = avformat_index_get_entries_count(&strom);
    for (int i = 0; i < anzahl; ++i) {
        const AVIndexEntry* eintrag = avformat_index_get_entry(&strom, i);
        // Entries at 100 (20 bytes), 120 (30 bytes) and 400 (10 bytes) give a run of 50 bytes with
        // two samples and a run of 10 bytes with one.
        if (eintrag->pos != ende) {
            schliesse();
            bytes = 0;
            proben = 0;
        }
        bytes += static_cast<std::uint64_t>(eintrag->size);
        ++proben;
        ende = eintrag->pos + eintrag->size;
    }
    // The last run has no following gap to close it.
    schliesse();
    std::vector<std::pair<int, std::uint32_t>> nachHaeufigkeit;
    for (const auto& [groesse, mal] : haeufigkeit)
        nachHaeufigkeit.emplace_back(mal, groesse);
    // Descending by count, then by size, so among equally common runs the larger are kept first.
    std::sort(nachHaeufigkeit.rbegin(), nachHaeufigkeit.rend());
    for (std::size_t i = 0; i < nachHaeufigkeit.size() && i < 8; ++i)
        laeufe.groessen.push_back(nachHaeufigkeit[i].second);
    // Back to ascending size. The last element is the largest of the kept sizes; a rarer, larger
    // run may have been dropped.
    std::sort(laeufe.groessen.begin(), laeufe.groessen.end());
    return laeufe;
}

std::optional<Tonspur> tonspur(AVStream& ton) {
    const AVCodecParameters& par = *ton.codecpar;
    const AVCodecID id = par.codec_id;
    const bool aac = id == AV_CODEC_ID_AAC && par.extradata_size > 0;
    const int bytesProProbe = av_get_bits_per_sample(id) / 8;
    const bool pcm = bytesProProbe > 0 && par.ch_layout.nb_channels > 0 &&
                     (id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S16BE || id == AV_CODEC_ID_PCM_S24LE ||
                      id == AV_CODEC_ID_PCM_S24BE || id == AV_CODEC_ID_PCM_S32LE || id == AV_CODEC_ID_PCM_S32BE);
    if (!(aac || pcm) || par.sample_rate <= 0)
        return std::nullopt;
    Tonspur spur;
    spur.parameter = kopiere(par);
    if (!spur.parameter)
        return std::nullopt;
    spur.zeitbasis = AVRational{1, par.sample_rate};
    spur.pcm = pcm;
    spur.pcmBlock = pcm ? bytesProProbe * par.ch_layout.nb_channels : 0;
    spur.aacProben = par.frame_size > 0 ? par.frame_size : 1024;
    const Laeufe laeufe = tonblocke(ton);
    spur.blockGroessen = laeufe.groessen;
    spur.meisteProben = laeufe.meisteProben;
    if (avformat_index_get_entries_count(&ton) > 0) {
        const std::int64_t anfang = avformat_index_get_entry(&ton, 0)->timestamp;
        if (anfang < 0)
            spur.anfang = av_rescale_q(anfang, ton.time_base, spur.zeitbasis);
    }
    spur.angaben = angaben(ton);
    return spur;
}

Nebenspur nebenspur(AVStream& strom, Quelle& datei) {
    Nebenspur spur;
    spur.klv = strom.codecpar->codec_tag == MKTAG('g', 'p', 'm', 'd');
    spur.movText = strom.codecpar->codec_id == AV_CODEC_ID_MOV_TEXT;
    std::set<std::uint32_t> groessen;
    std::optional<QByteArray> praefix;
    const int anzahl = avformat_index_get_entries_count(&strom);
    for (int i = 0; i < anzahl; ++i) {
        const AVIndexEntry* eintrag = avformat_index_get_entry(&strom, i);
        const auto groesse = static_cast<std::uint32_t>(std::max(0, eintrag->size));
        spur.groesste = std::max(spur.groesste, groesse);
        if (groessen.size() <= 8)
            groessen.insert(groesse);
        if (i >= gelesenProSpur || eintrag->pos < 0)
            continue;
        std::uint8_t kopf[4] = {};
        const std::size_t n = std::min<std::size_t>(4, groesse);
        if (!datei.lies(static_cast<std::uint64_t>(eintrag->pos), n, kopf))
            continue;
        const QByteArray diese(reinterpret_cast<const char*>(kopf), static_cast<qsizetype>(n));
        if (!praefix) {
            praefix = diese;
            continue;
        }
        qsizetype gemeinsam = 0;
        while (gemeinsam < praefix->size() && gemeinsam < diese.size() && praefix->at(gemeinsam) == diese[gemeinsam])
            ++gemeinsam;
        praefix->truncate(gemeinsam);
    }
    // One or two bytes in common are chance; "GP" of a camera's own records is not.
    if (praefix && praefix->size() >= 2)
        spur.praefix = *praefix;
    if (groessen.size() <= 8)
        spur.groessen.assign(groessen.begin(), groessen.end());
    return spur;
}

struct Eintrag {
    std::int64_t pos;
    int spur;
    double sekunde;
};

// How the muxer interleaved the tracks: which track's sample follows which.
std::vector<std::vector<int>> verflechtung(const std::vector<std::pair<AVStream*, int>>& stroeme, int spuren,
                                           double& laengsterBlock) {
    std::vector<Eintrag> eintraege;
    for (const auto& [strom, spur] : stroeme) {
        const int anzahl = avformat_index_get_entries_count(strom);
        for (int i = 0; i < anzahl; ++i) {
            const AVIndexEntry* eintrag = avformat_index_get_entry(strom, i);
            eintraege.push_back(
                {eintrag->pos, spur, static_cast<double>(eintrag->timestamp) * av_q2d(strom->time_base)});
        }
    }
    std::stable_sort(eintraege.begin(), eintraege.end(),
                     [](const Eintrag& a, const Eintrag& b) { return a.pos < b.pos; });
    std::vector<std::vector<int>> tabelle(static_cast<std::size_t>(spuren + 1),
                                          std::vector<int>(static_cast<std::size_t>(spuren), 0));
    int vorher = spuren;
    double blockAnfang = 0;
    for (const Eintrag& eintrag : eintraege) {
        ++tabelle[static_cast<std::size_t>(vorher)][static_cast<std::size_t>(eintrag.spur)];
        if (eintrag.spur != vorher)
            blockAnfang = eintrag.sekunde;
        laengsterBlock = std::max(laengsterBlock, eintrag.sekunde - blockAnfang);
        vorher = eintrag.spur;
    }
    return tabelle;
}

} // namespace

std::optional<Referenz> Referenz::lies(const QString& pfad, const Frist& frist) {
    const ffmpeg::Eingabe format = ffmpeg::oeffne(pfad, frist, "mov");
    if (!format)
        return std::nullopt;
    Referenz referenz;
    referenz.pfad = pfad;
    if (const AVDictionaryEntry* marke = av_dict_get(format->metadata, "major_brand", nullptr, 0))
        referenz.marke = QString::fromLatin1(marke->value);
    AVStream* video = nullptr;
    for (unsigned i = 0; i < format->nb_streams && video == nullptr; ++i) {
        AVStream* strom = format->streams[i];
        if (strom->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (strom->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            video = strom;
    }
    if (video == nullptr)
        return std::nullopt;
    auto saetze = Parametersaetze::aus(video->codecpar->codec_id, video->codecpar->extradata,
                                       static_cast<std::size_t>(std::max(0, video->codecpar->extradata_size)));
    if (!saetze)
        return std::nullopt;
    referenz.saetze = *saetze;
    referenz.video = kopiere(*video->codecpar);
    referenz.videoZeitbasis = video->time_base;
    referenz.videoAngaben = angaben(*video);

    // The most common distance of decode times is the frame duration; cameras record at a constant rate.
    std::map<std::int64_t, int> abstaende;
    const int bilder = avformat_index_get_entries_count(video);
    for (int i = 0; i < bilder; ++i) {
        const AVIndexEntry* eintrag = avformat_index_get_entry(video, i);
        referenz.groesstesBild = std::max(referenz.groesstesBild, static_cast<std::uint32_t>(eintrag->size));
        if (i > 0)
            ++abstaende[eintrag->timestamp - avformat_index_get_entry(video, i - 1)->timestamp];
    }
    int meiste = 0;
    for (const auto& [abstand, mal] : abstaende)
        if (abstand > 0 && mal > meiste) {
            meiste = mal;
            referenz.bildDauer = abstand;
        }
    if (referenz.bildDauer <= 0 || !referenz.video)
        return std::nullopt;

    Quelle datei(pfad);
    std::vector<std::pair<AVStream*, int>> toene;
    std::vector<AVStream*> neben;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* strom = format->streams[i];
        if (strom == video || avformat_index_get_entries_count(strom) == 0)
            continue;
        if (strom->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && referenz.toene.size() < hoechstensToene) {
            if (std::optional<Tonspur> spur = tonspur(*strom)) {
                referenz.toene.push_back(std::move(*spur));
                toene.emplace_back(strom, static_cast<int>(referenz.toene.size()));
                continue;
            }
        }
        if (neben.size() < hoechstensNeben)
            neben.push_back(strom);
    }
    std::vector<std::pair<AVStream*, int>> stroeme{{video, 0}};
    stroeme.insert(stroeme.end(), toene.begin(), toene.end());
    for (AVStream* strom : neben) {
        referenz.neben.push_back(nebenspur(*strom, datei));
        stroeme.emplace_back(strom, static_cast<int>(referenz.toene.size() + referenz.neben.size()));
    }
    referenz.folge = verflechtung(stroeme, referenz.spuren(), referenz.laengsterBlock);
    return referenz;
}

} // namespace reparatur
