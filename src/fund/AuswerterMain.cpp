// SPDX-License-Identifier: GPL-3.0-or-later
// kadrello-auswerter: evaluates carved files for Kadrello, one request after another on standard
// input, answers on standard output. Started by the program only, with limits already set.
#include "fund/Auswerter.h"
#include "fund/Medienleser.h"

#include <QCoreApplication>
#include <unistd.h>

int main(int argc, char** argv) {
    const int aus = Auswerter::nimmStandardausgabe();
    if (aus < 0)
        return 1;
    // The JPEG writer is a plugin, found through the application object.
    QCoreApplication anwendung(argc, argv);
    return Auswerter::bediene(STDIN_FILENO, aus, [](const QString& pfad, std::chrono::milliseconds frist) {
        return Medienleser::lies(pfad, frist);
    });
}
