// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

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
// The tile read aloud, everything a sighted person sees on it, its selection last:
// "Clip vom 3. August 2025, 14:45, 0:04, 2,5 MB, nicht abspielbar, ausgewählt".
QString vorlesen(const Fund& fund);
// What the tile's marks mean and why it is not chosen, one sentence each; empty for a plain playable clip.
QStringList erklaerungen(const Fund& fund);
// The tooltip: date, duration, size and the name the carver gave the file (or the name of the clip it
// was repaired from), then the explanations. Never the path into the work folder.
QString tipp(const Fund& fund);

} // namespace FundTexte
