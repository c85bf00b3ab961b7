// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// The driver's own notes in the work folder: the pid it runs under and how it ended.
namespace Treiber {

enum class Leben { Lebt, Tot, Unbekannt };

// Reads `.treiber` ("<pid> <starttime>") and asks the kernel whether that very process still runs.
// Unbekannt when the file is missing or not yet complete.
Leben leben(const QString& arbeitsordner);

// The word in `.fertig`, trimmed; nothing while the driver has not finished.
std::optional<QString> ende(const QString& arbeitsordner);

} // namespace Treiber
