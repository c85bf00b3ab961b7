// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace reparatur {

class Quelle;

// Where the media data of an MP4/MOV file lies, read from its top-level boxes alone.
struct MdatLage {
    std::uint64_t anfang = 0; // first byte after the box header
    std::uint64_t ende = 0;   // as the size field says, but never past the file
    bool offen = false;       // size 0, or a size that runs past the end of the file
    bool mitIndex = false;    // the clip's own index (`moov`) follows: every byte up to `ende` is the clip's
    QString marke;            // the ftyp major brand, e.g. "isom" or "qt  "
};

// Empty when the file does not start with a chain of boxes leading to an `mdat`.
std::optional<MdatLage> findeMdat(Quelle& quelle);

// The recording date its own index (`moov`/`mvhd`) gives, in seconds since 1970; empty when the file keeps
// no index or no date.
std::optional<std::int64_t> findeDatum(Quelle& quelle);

} // namespace reparatur
