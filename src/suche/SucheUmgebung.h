#pragma once

#include "laufwerke/Laufwerke.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <sys/types.h>

class QObject;

// What a search reaches outside the process. `standard()` is the real system; tests replace parts.
struct SucheUmgebung {
    std::function<QString(const QString& name)> ressource;
    std::function<Laufwerke::Ausgang(const Laufwerk&)> aushaengen;
    std::function<Laufwerke::Ausgang(const Laufwerk&)> einhaengen;
    // Runs `befehl` with `/bin/bash -c` as administrator without blocking the caller, and reports its exit
    // status through `fertig` on the GUI thread, unless `kontext` is gone by then. 126: the user dismissed
    // the password dialog.
    std::function<void(const QString& befehl, QObject* kontext, std::function<void(int status)> fertig)>
        alsAdministrator;
    uid_t uid = 0;
    // The local time that names work folders and saved folders.
    std::function<QDateTime()> jetzt = [] { return QDateTime::currentDateTime(); };
    // How often a running search is looked at.
    std::chrono::milliseconds takt{500};
    // How long a freshly launched driver may take to leave its pid before it counts as gone.
    std::chrono::milliseconds treiberFrist{5000};

    static SucheUmgebung standard();
};
