// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bounds of an evaluation worker, set in the forked child just before it runs the worker (or
// bubblewrap): at most `adressraum` bytes of address space, no core files, no files written, killed
// with the program, and no descriptor of the program beyond the three standard ones. Only
// async-signal-safe calls. Sanitizer builds leave the address space open: their shadow memory alone
// reserves terabytes.
namespace Grenzen {

inline constexpr unsigned long long adressraum = 1ULL << 30;

void setzeImKind();

// The same for a repair worker, which keeps its one output file `ausgabe` (the program's descriptor, under
// the same number) and may write at most `hoechstensBytes` into it.
void setzeImKind(int ausgabe, unsigned long long hoechstensBytes);

} // namespace Grenzen
