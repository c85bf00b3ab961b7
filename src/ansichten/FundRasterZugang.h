// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a screen reader sees of the find grid: a list named like the grid, one checkable item per tile,
// named with the tile's spoken text and described with what its marks mean, with a toggle action where
// finds can be chosen.
namespace FundRasterZugang {
// Registers the grid's accessibility with Qt; the first call does it, later calls do nothing.
void melde();
} // namespace FundRasterZugang
