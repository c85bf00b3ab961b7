// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Grenzen.h"

#include "gemeinsam/Prozess.h"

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

} // namespace

void setzeImKind() {
#ifndef KADRELLO_OHNE_ADRESSRAUMGRENZE
    setze(RLIMIT_AS, adressraum);
#endif
    setze(RLIMIT_CORE, 0);
    setze(RLIMIT_FSIZE, 0);
    // The program may die without killing its workers; they go with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // CLOEXEC rather than close: QProcess reports exec failures through a pipe of its own.
    markiereDeskriptorenCloexec();
}

} // namespace Grenzen
