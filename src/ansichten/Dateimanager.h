// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The desktop's file manager.
namespace Dateimanager {
// Shows `ordner` selected in its parent folder, through the FileManager1 D-Bus service; when that service
// doesn't answer in time, opens the parent folder instead. Returns at once.
void zeige(const QString& ordner);
} // namespace Dateimanager
