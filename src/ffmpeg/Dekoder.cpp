// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffmpeg/Dekoder.h"

namespace ffmpeg {

Codec oeffneDekoder(const AVCodecParameters& parameter, const std::function<void(AVCodecContext&)>& einstellen) {
    const AVCodec* codec = avcodec_find_decoder(parameter.codec_id);
    if (codec == nullptr)
        return {};
    Codec kontext(avcodec_alloc_context3(codec));
    if (!kontext || avcodec_parameters_to_context(kontext.get(), &parameter) < 0)
        return {};
    kontext->thread_count = 1;
    if (einstellen)
        einstellen(*kontext);
    if (avcodec_open2(kontext.get(), codec, nullptr) < 0)
        return {};
    return kontext;
}

} // namespace ffmpeg
