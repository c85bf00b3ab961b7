// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of measuring how far a clip plays: evaluates every clip named on the command line in this
// process, once as the worker did before (thumbnail, duration, date) and once as it does now (and how
// far it plays), in turns, and prints the CPU seconds per clip of both side by side.
#include "fund/Arbeit.h"
#include "fund/Medienleser.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

double rechenzeit() {
    rusage verbrauch{};
    getrusage(RUSAGE_SELF, &verbrauch);
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(verbrauch.ru_utime) + s(verbrauch.ru_stime);
}

double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication anwendung(argc, argv); // the JPEG writer is a plugin
    QStringList clips = QCoreApplication::arguments().mid(1);
    if (clips.isEmpty()) {
        std::fprintf(stderr, "Aufruf: %s <clip>...\n", argv[0]);
        return 1;
    }
    const int laeufe = std::max(1, qEnvironmentVariableIntValue("LAEUFE"));
    std::vector<double> ohne, mit;
    int beschaedigt = 0;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        double anfang = rechenzeit();
        for (const QString& clip : clips)
            Medienleser::lies(clip);
        ohne.push_back((rechenzeit() - anfang) / double(clips.size()));
        anfang = rechenzeit();
        beschaedigt = 0;
        for (const QString& clip : clips)
            beschaedigt += Arbeit::werteAus(clip, std::chrono::seconds(15)).beschaedigtAb ? 1 : 0;
        mit.push_back((rechenzeit() - anfang) / double(clips.size()));
    }
    const double a = median(ohne), b = median(mit);
    std::printf("%-28s %10s\n", "", "CPU/Clip");
    std::printf("%-28s %9.3fs\n", "ohne Schadensmessung", a);
    std::printf("%-28s %9.3fs\n", "mit Schadensmessung", b);
    std::printf("Mehraufwand: %+.0f %% (Ziel: höchstens +25 %%), %d von %lld als beschädigt gemeldet\n",
                (b / a - 1) * 100, beschaedigt, static_cast<long long>(clips.size()));
    return 0;
}
