#pragma once

#include "laufwerke/Laufwerke.h"

#include <QString>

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

    static SucheUmgebung standard();
};
