// SPDX-License-Identifier: GPL-3.0-or-later
// A worker for tests of what no real file does reliably: it crashes on a file whose name holds
// "absturz" and never answers on one whose name holds "endlos"; any other file it reads like the
// real worker.
#include "fund/Auswerter.h"
#include "fund/Medienleser.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    const int aus = Auswerter::nimmStandardausgabe();
    QCoreApplication anwendung(argc, argv);
    return Auswerter::bediene(STDIN_FILENO, aus, [](const QString& pfad, std::chrono::milliseconds frist) {
        const QString name = QFileInfo(pfad).fileName();
        if (name.contains(QLatin1String("absturz")))
            std::raise(SIGSEGV);
        while (name.contains(QLatin1String("endlos")))
            pause();
        return Medienleser::lies(pfad, frist);
    });
}
