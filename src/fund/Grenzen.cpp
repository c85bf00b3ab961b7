// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Grenzen.h"

#include "gemeinsam/Prozess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Grenzen {
namespace {

void setze(int art, rlim_t wert) {
    const rlimit grenze{wert, wert};
    setrlimit(art, &grenze);
}

// A limit once lowered can't be raised again without privileges: each is set once, to its final value.
void setzeAlle(rlim_t dateigroesse) {
#ifndef KADRELLO_OHNE_ADRESSRAUMGRENZE
    setze(RLIMIT_AS, adressraum);
#endif
    setze(RLIMIT_CORE, 0);
    setze(RLIMIT_FSIZE, dateigroesse);
    // The program may die without killing its workers; they go with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // CLOEXEC rather than close: QProcess reports exec failures through a pipe of its own.
    markiereDeskriptorenCloexec();
}

} // namespace

void setzeImKind() {
    setzeAlle(0);
}

void setzeImKind(int ausgabe, unsigned long long hoechstensBytes) {
    setzeAlle(static_cast<rlim_t>(hoechstensBytes));
    // The same number on the other side of exec: no dup2, which might land on a descriptor QProcess uses.
    fcntl(ausgabe, F_SETFD, 0);
}

} // namespace Grenzen
