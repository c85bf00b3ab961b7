// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ownership of FFmpeg objects: one deleter type per free function, so no FFmpeg object is ever held
// by a raw owning pointer. For the worker's code only: the program itself never links FFmpeg.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace ffmpeg {

struct EingabeLoescher {
    void operator()(AVFormatContext* kontext) const { avformat_close_input(&kontext); }
};
// An output context owns neither its streams' files nor its AVIOContext: those have their own owners.
struct AusgabeLoescher {
    void operator()(AVFormatContext* kontext) const { avformat_free_context(kontext); }
};
struct EinAusgabeLoescher {
    void operator()(AVIOContext* kontext) const {
        if (kontext != nullptr)
            av_freep(&kontext->buffer);
        avio_context_free(&kontext);
    }
};
struct CodecLoescher {
    void operator()(AVCodecContext* kontext) const { avcodec_free_context(&kontext); }
};
struct ParameterLoescher {
    void operator()(AVCodecParameters* parameter) const { avcodec_parameters_free(&parameter); }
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

using Eingabe = std::unique_ptr<AVFormatContext, EingabeLoescher>;
using Ausgabe = std::unique_ptr<AVFormatContext, AusgabeLoescher>;
using EinAusgabe = std::unique_ptr<AVIOContext, EinAusgabeLoescher>;
using Codec = std::unique_ptr<AVCodecContext, CodecLoescher>;
using Parameter = std::unique_ptr<AVCodecParameters, ParameterLoescher>;
using Bild = std::unique_ptr<AVFrame, BildLoescher>;
using Paket = std::unique_ptr<AVPacket, PaketLoescher>;
using Skalierer = std::unique_ptr<SwsContext, SkalierLoescher>;
using Woerterbuch = std::unique_ptr<AVDictionary, WoerterbuchLoescher>;

} // namespace ffmpeg
