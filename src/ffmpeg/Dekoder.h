// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ffmpeg/Zeiger.h"

#include <functional>

namespace ffmpeg {

// A decoder for the stream `parameter` describes, with one thread: the worker already keeps every core busy
// with a clip of its own, and with one thread an error belongs to the packet just sent. `einstellen` sets up
// the context (skipping, error checks, buffers) before it opens. Empty when FFmpeg has no such decoder or it
// won't open.
Codec oeffneDekoder(const AVCodecParameters& parameter, const std::function<void(AVCodecContext&)>& einstellen = {});

} // namespace ffmpeg
