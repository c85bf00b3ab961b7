// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// Reading the boxes an MP4/MOV file is made of. Only the header is read here: where the bytes come from
// (a file, a window of one, the card) and how far a walk may go is each walker's business.
namespace mp4 {

// The big-endian number in the `bytes` bytes (at most 8) at `p`.
std::uint64_t zahl(const std::uint8_t* p, int bytes);

// Whether the four bytes at `p` can be a box type or brand: printable ASCII, as every one is.
bool istKennung(const std::uint8_t* p);

struct Boxkopf {
    // The whole box with its header, as the header says. 0, in either form, runs up to the end of the file:
    // a camera that writes 64-bit sizes reserves the field and fills it in only when the recording ends.
    std::uint64_t groesse = 0;
    std::uint64_t kopfLaenge = 8; // 16 with a 64-bit size
    char art[4] = {};

    bool ist(const char (&name)[5]) const;
    // A size too small for its own header marks no box at all.
    bool stimmig() const { return groesse == 0 || groesse >= kopfLaenge; }
};

// The header at `daten`, of which `verfuegbar` bytes are there; empty when they don't hold all of it (8 bytes,
// 16 for a 64-bit size). Sizes and types are given as they stand, checked by neither.
std::optional<Boxkopf> liesKopf(const std::uint8_t* daten, std::size_t verfuegbar);

} // namespace mp4
