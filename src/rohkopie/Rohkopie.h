// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>

// A recording cut off by a power loss leaves an MP4/MOV whose `mdat` has size 0 and no index; PhotoRec carves
// only its first few dozen bytes (it stops before such an `mdat`), while the frames lie on the card right behind.
// After PhotoRec has ended, this copies the source's bytes from such a find's first byte up to the next carved
// file into a hidden `.<name>.roh` beside it, where the repair reads them.
namespace Rohkopie {

inline constexpr std::int64_t grenze = std::int64_t{4} << 30; // as much as a FAT32 file can hold, about

struct Kopierergebnis {
    int dateien = 0;   // raw files written, whole or cut short
    bool voll = false; // the destination ran out of room; what was written stays
};

// `quelle`: the card or image, open for reading (a block device or a regular file). `ablage`: the folder
// holding PhotoRec's fund.N folders. Everything is opened below `ablage` without following a link, and a raw
// file is only ever created, never opened when something of that name exists. `abbrechen` is asked between
// chunks. `hoechstens` bounds each raw file.
Kopierergebnis kopiere(int quelle, int ablage, const std::function<bool()>& abbrechen = {},
                       std::int64_t hoechstens = grenze);

// What cuts a driver's copy short: a signal noted in `signal`, or a `.stopp` that appears in the work folder
// while it copies. The user's own stop ends PhotoRec first and still leaves the raw copies, so a `.stopp`
// already there when this is made doesn't count.
std::function<bool()> abbruch(int arbeitsordner, const volatile std::sig_atomic_t& signal);

} // namespace Rohkopie
