// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Fund;

// The words a tile shows and a screen reader speaks for one find.
namespace FundTexte {

// "15.12.2026, 03:40" when the clip has a date, else "MP4-Clip", "AVCHD-Clip", "-Clip"; a repaired
// clip's with " (repariert)" behind.
QString titel(const Fund& fund);
// "0:05 · 12,3 MB", or the size alone; a damaged clip's with " · beschädigt ab 0:02" behind.
QString info(const Fund& fund);
// "beschädigt ab 0:02" for a damaged clip, else nothing.
QString schaden(const Fund& fund);
// "01.06.2024, 18:00, 0:08, 3 MB, ausgewählt": the tile read aloud, its selection last.
QString vorlesen(const Fund& fund);

} // namespace FundTexte
