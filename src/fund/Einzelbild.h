// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ffmpeg/Frist.h"
#include "ffmpeg/Zeiger.h"

// Decodes one frame of a video stream near a point in time. Runs on a worker thread.
namespace Einzelbild {

// The first frame of stream `index` at or after `sekunden` (measured from the stream's start),
// reached by seeking back to a key frame and decoding forward; if the stream ends first, the last
// frame that decoded. Empty when no frame decodes before the stream ends, a bound is hit or `frist`
// runs out.
ffmpeg::Bild dekodiere(AVFormatContext& format, int index, double sekunden, const ffmpeg::Frist& frist);

} // namespace Einzelbild
