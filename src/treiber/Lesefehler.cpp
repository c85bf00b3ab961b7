// SPDX-License-Identifier: GPL-3.0-or-later
#include "treiber/Lesefehler.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <map>
#include <unistd.h>

namespace {

constexpr qint64 sektor = 512;
// Reading again costs a failing card seconds per read: past this many, or this long, a short read counts whole.
constexpr int hoechstensNachlesen = 4096;
constexpr qint64 hoechstensMs = 20'000;

// How many bytes from `start` can be read now, up to `laenge`.
qint64 lesbar(int quelle, qint64 start, qint64 laenge) {
    QByteArray puffer(static_cast<qsizetype>(std::min<qint64>(laenge, 1 << 20)), Qt::Uninitialized);
    qint64 gelesen = 0;
    while (gelesen < laenge) {
        const qint64 stueck = std::min<qint64>(laenge - gelesen, puffer.size());
        const ssize_t n = ::pread(quelle, puffer.data(), static_cast<size_t>(stueck), start + gelesen);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        gelesen += n;
    }
    return gelesen;
}

} // namespace

namespace Lesefehler {

Summe zaehle(const std::set<Logbuch::Fehlread>& fehlreads, int quelle, std::optional<qint64> sektoren) {
    std::map<qint64, qint64> bereiche; // first sector -> past the last, not yet merged
    int nachgelesen = 0;
    QElapsedTimer uhr;
    uhr.start();
    for (const Logbuch::Fehlread& f : fehlreads) {
        qint64 von = f.sektor;
        const qint64 bis = sektoren ? std::min(f.sektor + f.anzahl, *sektoren) : f.sektor + f.anzahl;
        if (f.teilweise && quelle >= 0 && nachgelesen < hoechstensNachlesen && uhr.elapsed() < hoechstensMs &&
            von < bis) {
            ++nachgelesen;
            von += lesbar(quelle, von * sektor, (bis - von) * sektor) / sektor;
        }
        if (von < bis) {
            auto [it, neu] = bereiche.try_emplace(von, bis);
            if (!neu)
                it->second = std::max(it->second, bis);
        }
    }
    Summe summe;
    qint64 ende = -1;
    for (const auto& [von, bis] : bereiche) {
        if (von > ende) {
            ++summe.stellen;
            summe.bytes += (bis - von) * sektor;
            ende = bis;
        } else if (bis > ende) {
            summe.bytes += (bis - ende) * sektor;
            ende = bis;
        }
    }
    return summe;
}

} // namespace Lesefehler
