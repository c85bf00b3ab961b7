// SPDX-License-Identifier: GPL-3.0-or-later
// kadrello-auswerter: evaluates and repairs carved files for Kadrello, one request after another on
// standard input, answers on standard output. Started by the program only, with limits already set.
#include "fund/Arbeit.h"
#include "fund/Auswerter.h"

#include <QCoreApplication>

#include <malloc.h>
#include <unistd.h>

int main(int argc, char** argv) {
    // Each clip takes the same large frame buffers again, which FFmpeg zeroes. Handed back to the kernel after
    // every clip, they were faulted in and cleared anew each time: a third of the CPU per clip. Kept in the
    // heap they are reused; only a bomb's buffers beyond 64 MiB still come from and go back to the kernel.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    const int aus = Auswerter::nimmStandardausgabe();
    if (aus < 0)
        return 1;
    // The JPEG writer is a plugin, found through the application object.
    QCoreApplication anwendung(argc, argv);
    return Auswerter::bediene(STDIN_FILENO, aus, Arbeit::bearbeiter());
}
