// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Ergebnis.h"
#include "laufwerke/Laufwerke.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <sys/types.h>

class AuswertungsPool;
class QObject;

// What a search reaches outside the process. `standard()` is the real system; tests replace parts.
struct SucheUmgebung {
    std::function<QString(const QString& name)> ressource;
    // Unmounting a card before the search and mounting it after, without blocking: `fertig` runs later on the
    // GUI thread, unless `kontext` is gone by then.
    using Einhaengen = std::function<void(const Laufwerk&, QObject* kontext,
                                          std::function<void(const Laufwerke::Rueckmeldung&)> fertig)>;
    Einhaengen aushaengen;
    Einhaengen einhaengen;
    // The card door's path when it may be run as root: installed, and only root can change it or any folder
    // above it. Otherwise the German sentence why the card can't be searched.
    std::function<Ergebnis<QString>()> kartenHelfer;
    // Runs `programm` with `argumente` as administrator without blocking the caller, and reports its exit
    // status and standard output through `fertig` on the GUI thread, unless `kontext` is gone by then.
    // 126: the user dismissed the password dialog; 127: no authentication happened.
    std::function<void(const QString& programm, const QStringList& argumente, QObject* kontext,
                       std::function<void(int status, const QByteArray& ausgabe)> fertig)>
        alsAdministrator;
    // Whether a folder lies on the drive (or in the image) to be searched; see Laufwerke::liegt.
    std::function<bool(const QString& ordner, const Laufwerk&)> liegt =
        [](const QString& ordner, const Laufwerk& laufwerk) { return Laufwerke::liegt(ordner, laufwerk); };
    // Whether a folder lies on FAT32, which holds no file of 4 GiB or more; see Laufwerke::istFat.
    std::function<bool(const QString& ordner)> istFat = [](const QString& ordner) { return Laufwerke::istFat(ordner); };
    // The local time that names work folders and saved folders.
    std::function<QDateTime()> jetzt = [] { return QDateTime::currentDateTime(); };
    // How often a running search is looked at.
    std::chrono::milliseconds takt{500};
    // How long a freshly launched driver may take to leave its pid before it counts as gone.
    std::chrono::milliseconds treiberFrist{5000};
    // Evaluates the finds and repairs the broken ones; one for the whole program, made at its start.
    std::shared_ptr<AuswertungsPool> pool;

    static SucheUmgebung standard(std::shared_ptr<AuswertungsPool> pool);
};
