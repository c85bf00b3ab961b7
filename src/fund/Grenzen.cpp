// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Grenzen.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    const long grenze = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (grenze > 0 && grenze < 65536 ? grenze : 65536); ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0)
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace Grenzen
