// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "suche/Fortschritt.h"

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

// PhotoRec's last status line as the driver noted it; nothing before it noted one.
std::optional<Fortschritt> fortschritt(const QString& arbeitsordner);

// The source's unreadable places the driver counted, and their bytes; nothing when it met none.
struct Lesefehler {
    qint64 stellen = 0;
    qint64 bytes = 0;
    bool operator==(const Lesefehler&) const = default;
};
std::optional<Lesefehler> lesefehler(const QString& arbeitsordner);

// How far the copy of a card into an image has come, while the driver copies it first.
struct Sicherung {
    qint64 gesamt = 0;
    qint64 gerettet = 0;
    qint64 unlesbar = 0;
    qint64 stellen = 0;
    qint64 bytesProSekunde = 0;
    std::optional<qint64> restSekunden;
    bool operator==(const Sicherung&) const = default;
};
std::optional<Sicherung> sicherung(const QString& arbeitsordner);

// The name of the image the driver copies the card into, in the folder that holds the work folder; nothing
// when it copies none, or names anything but a plain file of its own there.
std::optional<QString> abbild(const QString& arbeitsordner);

} // namespace Treiber
