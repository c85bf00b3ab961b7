// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "laufwerke/Laufwerk.h"
#include "suche/SucheUmgebung.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// What a window reaches outside itself. `standard()` is the real system; tests replace parts.
struct AnsichtUmgebung {
    std::function<QList<Laufwerk>()> laufwerke;
    std::function<std::optional<QStringList>()> testAbbilder;
    std::function<qint64(const QString& ordner)> freierPlatz;
    std::function<bool(const QString& ordner, const Laufwerk&)> liegt;
    // Asks the user for a folder without blocking, starting in `start`; `gewaehlt` runs on the GUI thread
    // only when the user confirmed one, and not at all when `eltern` is gone by then.
    std::function<void(QWidget* eltern, const QString& start, std::function<void(const QString& ordner)> gewaehlt)>
        waehleOrdner;
    // Asks the user for a video file the same way, for a repair with a clip of their own.
    std::function<void(QWidget* eltern, const QString& start, std::function<void(const QString& datei)> gewaehlt)>
        waehleClip;
    // Opens the file manager with `ordner` selected.
    std::function<void(const QString& ordner)> zeigeOrdner;
    // The process environment: the value of a variable, or nothing when it is unset.
    std::function<std::optional<QByteArray>(const char* name)> variable;
    SucheUmgebung suche;
    // Where logind and udisks live, and where notifications go.
    std::function<QDBusConnection()> systemBus;
    std::function<QDBusConnection()> sitzungsBus;

    static AnsichtUmgebung standard();
};
