// SPDX-License-Identifier: GPL-3.0-or-later
// kadrello-rohkopie: the image driver's raw copy, with the user's rights, after PhotoRec has ended:
//   kadrello-rohkopie <image> <work folder>
// It copies the image's bytes behind every interrupted recording PhotoRec carved into the work folder's
// `ablage` (see Rohkopie.h). A `.stopp` that appears in the work folder while it copies, or SIGTERM, SIGINT
// or SIGHUP, cuts it short; what was written stays. Exit status 0 when it ran, 1 when the image or the folder
// can't be opened, 2 for wrong arguments.
#include "gemeinsam/Deskriptor.h"
#include "rohkopie/Rohkopie.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t signalErhalten = 0;
void merkeSignal(int) {
    signalErhalten = 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    struct sigaction aktion {};
    aktion.sa_handler = merkeSignal;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &aktion, nullptr);
    // A driver killed outright takes the copy with it.
    const pid_t eltern = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != eltern)
        return 1;

    const Deskriptor quelle(::open(argv[1], O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const Deskriptor arbeit(::open(argv[2], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const Deskriptor ablage(arbeit ? ::openat(arbeit.get(), "ablage", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                   : -1);
    if (!quelle || !ablage)
        return 1;
    Rohkopie::kopiere(quelle.get(), ablage.get(), Rohkopie::abbruch(arbeit.get(), signalErhalten));
    return 0;
}
