// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

// The desktop's file manager.
namespace Dateimanager {
// Shows `ordner` selected in its parent folder, through the FileManager1 D-Bus service; when that service
// doesn't answer in time, opens the parent folder with the desktop's program for folders instead. Returns
// at once; `danach` learns on the GUI thread whether either worked.
void zeige(const QString& ordner, std::function<void(bool gezeigt)> danach);
} // namespace Dateimanager
