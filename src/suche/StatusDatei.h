// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Deskriptor.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The driver's status files, opened the way nothing planted in the work folder can hold Kadrello up:
// a link is not followed, a FIFO or device never blocks, and only a regular file counts.
namespace StatusDatei {

// The open file, or an invalid descriptor when there is no regular file under that name.
Deskriptor oeffne(const QString& pfad);

// Up to `hoechstens` bytes from its start; nothing when it isn't a readable regular file.
std::optional<QByteArray> lies(const QString& pfad, qint64 hoechstens);

} // namespace StatusDatei
