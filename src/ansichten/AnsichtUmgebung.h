// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "laufwerke/Laufwerk.h"
#include "suche/SucheUmgebung.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// What a window reaches outside itself. `standard()` is the real system; tests replace parts.
struct AnsichtUmgebung {
    // Reads the candidate drives without blocking; `fertig` runs on the GUI thread unless `kontext` is gone.
    std::function<void(QObject* kontext, std::function<void(const QList<Laufwerk>&)> fertig)> laufwerke;
    std::function<std::optional<QStringList>()> testAbbilder;
    std::function<qint64(const QString& ordner)> freierPlatz;
    std::function<bool(const QString& ordner)> istFat; // unset: no folder counts as FAT
    std::function<bool(const QString& ordner, const Laufwerk&)> liegt;
    // Asks the user for a folder without blocking, starting in `start`; `gewaehlt` runs on the GUI thread
    // only when the user confirmed one, and not at all when `eltern` is gone by then.
    std::function<void(QWidget* eltern, const QString& start, std::function<void(const QString& ordner)> gewaehlt)>
        waehleOrdner;
    // Asks the user for a video file the same way, for a repair with a clip of their own.
    std::function<void(QWidget* eltern, const QString& start, std::function<void(const QString& datei)> gewaehlt)>
        waehleClip;
    // Asks the user for a disk image file to search instead of a card, the same way.
    std::function<void(QWidget* eltern, const QString& start, std::function<void(const QString& datei)> gewaehlt)>
        waehleAbbild;
    // Opens the file manager with `ordner` selected; `danach` learns, on the GUI thread, whether any file
    // manager (or other program for folders) answered.
    std::function<void(const QString& ordner, std::function<void(bool gezeigt)> danach)> zeigeOrdner;
    // Hands a clip to the desktop's video player; whether one took it.
    std::function<bool(const QString& clip)> spieleAb;
    // Where the window remembers things between runs (the destination folder).
    std::shared_ptr<QSettings> einstellungen;
    // The process environment: the value of a variable, or nothing when it is unset.
    std::function<std::optional<QByteArray>(const char* name)> variable;
    SucheUmgebung suche;
    // Where logind and udisks live, and where notifications go.
    std::function<QDBusConnection()> systemBus;
    std::function<QDBusConnection()> sitzungsBus;

    // The real system, with the program's evaluation pool for the search.
    static AnsichtUmgebung standard(std::shared_ptr<AuswertungsPool> pool);
};
