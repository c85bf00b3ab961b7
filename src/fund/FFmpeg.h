// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ownership of FFmpeg objects: one deleter type per free function, so no FFmpeg object is ever held
// by a raw owning pointer. Internal to the evaluation; nothing outside src/fund includes this.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <memory>

namespace ffmpeg {

struct FormatLoescher {
    void operator()(AVFormatContext* kontext) const { avformat_close_input(&kontext); }
};
struct CodecLoescher {
    void operator()(AVCodecContext* kontext) const { avcodec_free_context(&kontext); }
};
struct BildLoescher {
    void operator()(AVFrame* bild) const { av_frame_free(&bild); }
};
struct PaketLoescher {
    void operator()(AVPacket* paket) const { av_packet_free(&paket); }
};
struct SkalierLoescher {
    void operator()(SwsContext* kontext) const { sws_freeContext(kontext); }
};
struct WoerterbuchLoescher {
    void operator()(AVDictionary* woerterbuch) const { av_dict_free(&woerterbuch); }
};

using Format = std::unique_ptr<AVFormatContext, FormatLoescher>;
using Codec = std::unique_ptr<AVCodecContext, CodecLoescher>;
using Bild = std::unique_ptr<AVFrame, BildLoescher>;
using Paket = std::unique_ptr<AVPacket, PaketLoescher>;
using Skalierer = std::unique_ptr<SwsContext, SkalierLoescher>;
using Woerterbuch = std::unique_ptr<AVDictionary, WoerterbuchLoescher>;

// A point in time after which every blocking FFmpeg call gives up (through the interrupt callback)
// and every loop of ours stops. Carved files can make a demuxer read forever.
class Frist {
public:
    explicit Frist(std::chrono::milliseconds dauer) : m_ende(std::chrono::steady_clock::now() + dauer) {}
    bool abgelaufen() const { return std::chrono::steady_clock::now() >= m_ende; }

    // For AVIOInterruptCB: `opaque` is the Frist, which must outlive the format context.
    static int unterbrich(void* opaque) { return static_cast<const Frist*>(opaque)->abgelaufen() ? 1 : 0; }

private:
    std::chrono::steady_clock::time_point m_ende;
};

} // namespace ffmpeg
