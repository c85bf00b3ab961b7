// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a pool of workers the way the program does, for the sandbox's tests, which start it as the user:
//   kadrello_test_sandkasten <worker> <sandkasten: ja|nein> <workers> auswertung <file>...
//   kadrello_test_sandkasten <worker> <ja|nein> <workers> reparatur <broken> <raw> <output> <reference>...
// and prints each answer on a line: "<file> lesbar=<0|1> dauer=<d>", or "repariert=<0|1> bilder=<n>".
#include "fund/AuswertungsPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>

int main(int argc, char** argv) {
    if (argc < 6)
        return 2;
    // The sanitizers' options name files of the source tree, which the sandbox rightly doesn't show.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        qunsetenv(name);
    QCoreApplication anwendung(argc, argv);
    const QStringList argumente = anwendung.arguments();
    AuswertungsPool::Einstellungen einstellungen{argumente[1], {}, argumente[3].toInt(), std::chrono::seconds(10)};
    if (argumente[2] == QLatin1String("ja"))
        einstellungen.sandkasten = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
    AuswertungsPool pool(einstellungen);
    QObject empfaenger;
    int offen = 0;
    const auto fertig = [&] {
        if (--offen == 0)
            QCoreApplication::quit();
    };
    if (argumente[4] == QLatin1String("reparatur") && argc >= 8) {
        AuswertungsPool::Reparaturauftrag auftrag;
        auftrag.kaputt = argumente[5];
        auftrag.roh = argumente[6];
        auftrag.ausgabe = Deskriptor(::open(argv[7], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        auftrag.referenzen = argumente.mid(8);
        auftrag.hoechstensBytes = 1 << 20;
        auftrag.frist = std::chrono::seconds(10);
        ++offen;
        pool.repariere(std::move(auftrag), &empfaenger, [&](const Reparaturbericht& bericht) {
            std::printf("repariert=%d bilder=%d\n", bericht.repariert ? 1 : 0, bericht.bilder);
            fertig();
        });
    } else {
        for (const QString& pfad : argumente.mid(5)) {
            ++offen;
            pool.werteAus(pfad, &empfaenger, [&, pfad](const Medienauswertung& auswertung) {
                std::printf("%s lesbar=%d dauer=%g\n", qPrintable(QFile(pfad).fileName().section(QLatin1Char('/'), -1)),
                            auswertung.lesbar() ? 1 : 0, auswertung.dauer.value_or(0));
                fertig();
            });
        }
    }
    QTimer::singleShot(60'000, &anwendung, &QCoreApplication::quit);
    anwendung.exec();
    std::fflush(stdout);
    return offen == 0 ? 0 : 1;
}
