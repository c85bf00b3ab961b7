// SPDX-License-Identifier: GPL-3.0-or-later
// A worker for tests of what no real file does reliably: it crashes on a file whose name holds
// "absturz" and never answers on one whose name holds "endlos"; any other file it reads, or repairs,
// like the real worker.
#include "fund/Arbeit.h"
#include "fund/Auswerter.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <unistd.h>

namespace {

void spieleFeind(const QString& pfad) {
    const QString name = QFileInfo(pfad).fileName();
    if (name.contains(QLatin1String("absturz")))
        std::raise(SIGSEGV);
    while (name.contains(QLatin1String("endlos")))
        pause();
}

} // namespace

int main(int argc, char** argv) {
    const int aus = Auswerter::nimmStandardausgabe();
    QCoreApplication anwendung(argc, argv);
    return Auswerter::bediene(STDIN_FILENO, aus,
                              {[](const QString& pfad, std::chrono::milliseconds frist) {
                                   spieleFeind(pfad);
                                   return Arbeit::werteAus(pfad, frist);
                               },
                               [](const Botschaft::Anfrage& anfrage) {
                                   spieleFeind(anfrage.pfad);
                                   return Arbeit::repariere(anfrage);
                               }});
}
