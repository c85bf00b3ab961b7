// SPDX-License-Identifier: GPL-3.0-or-later
// kadrello-auswerter: evaluates and repairs carved files for Kadrello, one request after another on
// standard input, answers on standard output. Started by the program only, with limits already set.
#include "fund/Arbeit.h"
#include "fund/Auswerter.h"

#include <QCoreApplication>
#include <unistd.h>

int main(int argc, char** argv) {
    const int aus = Auswerter::nimmStandardausgabe();
    if (aus < 0)
        return 1;
    // The JPEG writer is a plugin, found through the application object.
    QCoreApplication anwendung(argc, argv);
    return Auswerter::bediene(STDIN_FILENO, aus, Arbeit::bearbeiter());
}
