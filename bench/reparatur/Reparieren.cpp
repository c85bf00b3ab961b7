// SPDX-License-Identifier: GPL-3.0-or-later
// kadrello_bench_reparatur repariere <kaputt> <ausgabe> [--roh <datei>] <referenz>...
// kadrello_bench_reparatur spielt <datei>
// Prints one line of key=value pairs; the exit code is 0 when a repair was written.
#include "reparatur/Reparatur.h"
#include "reparatur/Schaden.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The returned word is what follows ausgang= in the result line. The switch has no default, so a
// compiler that checks enum switches can point out a new Ausgang that has no word here; at run
// time such a value comes out as "?".
const char* name(reparatur::Ausgang ausgang) {
    switch (ausgang) {
    case reparatur::Ausgang::Repariert:
        return "repariert";
    case reparatur::Ausgang::KeinMdat:
        return "kein-mdat";
    case reparatur::Ausgang::KeineReferenz:
        return "keine-referenz";
    case reparatur::Ausgang::NichtsGefunden:
        return "nichts-gefunden";
    case reparatur::Ausgang::Frist:
        return "frist";
    case reparatur::Ausgang::Fehler:
        return "fehler";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList argumente = app.arguments().mid(1);
    if (argumente.size() >= 2 && argumente.first() == QLatin1String("spielt")) {
        const reparatur::Spielbarkeit s = reparatur::wieVielSpielt(argumente.at(1));
        std::printf("gemessen=%d beschaedigt_ab=%s unvollstaendig=%d bis=%.3f\n", s.gemessen ? 1 : 0,
                    s.beschaedigtAb ? QByteArray::number(*s.beschaedigtAb, 'f', 3).constData() : "-",
                    s.unvollstaendig ? 1 : 0, s.gemessenBis);
        return 0;
    }
    if (argumente.size() < 4 || argumente.first() != QLatin1String("repariere")) {
        std::fprintf(stderr,
                     "Aufruf: %s repariere <kaputt> <ausgabe> [--roh <datei>] <referenz>...\n"
                     "       %s spielt <datei>\n",
                     argv[0], argv[0]);
        return 2;
    }
    reparatur::Reparaturangaben auftrag;
    auftrag.kaputt = argumente.at(1);
    const QByteArray ausgabe = QFile::encodeName(argumente.at(2));
    argumente = argumente.mid(3);
    if (argumente.size() >= 2 && argumente.first() == QLatin1String("--roh")) {
        auftrag.roh = argumente.at(1);
        argumente = argumente.mid(2);
    }
    auftrag.referenzen = argumente;
    const int fd = ::open(ausgabe.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(ausgabe.constData());
        return 2;
    }
    auftrag.ausgabe = fd;
    const reparatur::Reparaturergebnis e = reparatur::repariere(auftrag);
    ::close(fd);
    std::printf("ausgang=%s format=%s bilder=%d tonrahmen=%d sekunden=%.3f gelesen=%llu\n", name(e.ausgang),
                e.format.toLatin1().constData(), e.bilder, e.tonrahmen, e.sekunden,
                static_cast<unsigned long long>(e.gelesen));
    return e.repariert() ? 0 : 1;
}
