// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Referenz.h"

#include "ffmpeg/Eingabe.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>

namespace reparatur {
namespace {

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
    AVStream* ton = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* strom = format->streams[i];
        const AVCodecParameters& par = *strom->codecpar;
        // Cover art is also a video stream, but holds a still image instead of the recording.
        if (par.codec_type == AVMEDIA_TYPE_VIDEO && video == nullptr &&
            (strom->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            video = strom;
        else if (par.codec_type == AVMEDIA_TYPE_AUDIO && ton == nullptr)
            ton = strom;
    }
    if (video == nullptr)
        return std::nullopt;
    // A negative size would turn into a huge one in the cast, hence the lower bound of 0.
    auto saetze = Parametersaetze::aus(video->codecpar->codec_id, video->codecpar->extradata,
                                       static_cast<std::size_t>(std::max(0, video->codecpar->extradata_size)));
    if (!saetze)
        return std::nullopt;
    referenz.saetze = *saetze;
    referenz.video = kopiere(*video->codecpar);
    referenz.videoZeitbasis = video->time_base;

    // The most common distance of decode times is the frame duration; cameras record at a constant rate.
    std::map<std::int64_t, int> abstaende;
    const int bilder = avformat_index_get_entries_count(video);
    for (int i = 0; i < bilder; ++i) {
        const AVIndexEntry* eintrag = avformat_index_get_entry(video, i);
        referenz.groesstesBild = std::max(referenz.groesstesBild, static_cast<std::uint32_t>(eintrag->size));
        // Timestamps 0, 512, 1024, 1537 count 512 twice and 513 once, so 512 becomes the duration.
        if (i > 0)
            ++abstaende[eintrag->timestamp - avformat_index_get_entry(video, i - 1)->timestamp];
    }
    int meiste = 0;
    // The map is ordered by distance and the comparison is strict, so a tie goes to the shorter
    // distance. Zero and negative distances never win.
    for (const auto& [abstand, mal] : abstaende)
        if (abstand > 0 && mal > meiste) {
            meiste = mal;
            referenz.bildDauer = abstand;
        }
    // A clip with a single picture has no distance to measure and ends here, as does one whose
    // parameters could not be copied.
    if (referenz.bildDauer <= 0 || !referenz.video)
        return std::nullopt;

    if (ton != nullptr) {
        const AVCodecParameters& par = *ton->codecpar;
        const AVCodecID id = par.codec_id;
        const bool aac = id == AV_CODEC_ID_AAC && par.extradata_size > 0;
        // Zero for AAC, which has no fixed number of bits per sample, so such a stream cannot pass
        // as PCM.
        const int bytesProProbe = av_get_bits_per_sample(id) / 8;
        const bool pcm = bytesProProbe > 0 && par.ch_layout.nb_channels > 0 &&
                         (id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S16BE || id == AV_CODEC_ID_PCM_S24LE ||
                          id == AV_CODEC_ID_PCM_S24BE || id == AV_CODEC_ID_PCM_S32LE || id == AV_CODEC_ID_PCM_S32BE);
        if ((aac || pcm) && par.sample_rate > 0) {
            referenz.ton = kopiere(par);
            // One tick per sample, whatever time base the container uses for the track.
            referenz.tonZeitbasis = AVRational{1, par.sample_rate};
            referenz.pcm = pcm;
            // 16-bit stereo gives 2 * 2 = 4 bytes.
            referenz.pcmBlock = pcm ? bytesProProbe * par.ch_layout.nb_channels : 0;
            referenz.aacProben = par.frame_size > 0 ? par.frame_size : 1024;
            const Laeufe laeufe = tonblocke(*ton);
            referenz.tonblockGroessen = laeufe.groessen;
            if (avformat_index_get_entries_count(ton) > 0) {
                const std::int64_t anfang = avformat_index_get_entry(ton, 0)->timestamp;
                // Only a negative start is carried over; sound that starts at zero or later keeps
                // tonAnfang at 0.
                if (anfang < 0)
                    referenz.tonAnfang = av_rescale_q(anfang, ton->time_base, referenz.tonZeitbasis);
            }
            referenz.meisteTonrahmen = laeufe.meisteProben;
        }
    }
    return referenz;
}

} // namespace reparatur
