// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ffmpeg/Frist.h"
#include "ffmpeg/Zeiger.h"

#include <QString>

namespace ffmpeg {

// Only containers a camera or phone writes. Anything else (playlists, concat lists, images, raw
// streams) a carved file might look like is refused before a demuxer follows references in it.
inline constexpr const char* kameraFormate = "mov,avi,matroska,mpeg,mpegts,mpegvideo,flv,asf,mxf,dv,ogg";

// Opens the regular file `pfad` (never a URL, even with a colon in it) with the demuxers of `formate`
// only, and reads its streams; every blocking call gives up at `frist`, which must outlive the result.
// `ohneDekoder`: no decoder opens while the streams are looked at, which leaves open what only frames
// tell (pixel format, reorder delay). Empty on any failure.
Eingabe oeffne(const QString& pfad, const Frist& frist, const char* formate, bool ohneDekoder = false);

// Card data makes demuxers and decoders complain on every packet; we listen to return codes only.
void stelleLogStill();

} // namespace ffmpeg
