// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffmpeg/Eingabe.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace ffmpeg {

Eingabe oeffne(const QString& pfad, const Frist& frist, const char* formate, bool ohneDekoder) {
    // A FIFO or device would block in open(), where no deadline reaches.
    if (!QFileInfo(pfad).isFile())
        return {};
    Eingabe format(avformat_alloc_context());
    if (!format)
        return {};
    format->interrupt_callback.callback = &Frist::unterbrich;
    format->interrupt_callback.opaque = const_cast<Frist*>(&frist);
    AVDictionary* rohOptionen = nullptr;
    av_dict_set(&rohOptionen, "protocol_whitelist", "file", 0);
    av_dict_set(&rohOptionen, "format_whitelist", formate, 0);
    // Streams the container describes only through their packets still get their parsers.
    if (ohneDekoder)
        av_dict_set(&rohOptionen, "codec_whitelist", "keiner", 0);
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(pfad);
    // avformat_open_input frees the context itself when it fails.
    AVFormatContext* roh = format.release();
    const int fehler = avformat_open_input(&roh, url.constData(), nullptr, &rohOptionen);
    const Woerterbuch optionen(rohOptionen);
    if (fehler < 0)
        return {};
    format.reset(roh);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return {};
    return format;
}

void stelleLogStill() {
    static std::once_flag einmal;
    std::call_once(einmal, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace ffmpeg
