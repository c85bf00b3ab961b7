// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU cost of one look at a running search's work folder, for work folders holding 1,000, 10,000 and
// 50,000 carved files (500 to a fund folder, as PhotoRec leaves them).
//
// A stand-in driver moves the prepared fund folders into the work folder and idles until it is asked to stop.
// The search's own timer is set to an hour so that it never fires by itself; each look is one timer event
// delivered by hand, and its cost is the GUI thread's CPU time around that event. Once every find has been
// evaluated, the looks measured are the ones a long search makes twice a second: the full fund folders have
// stood still for seconds, and the last one is being written to (its modification time is set to now before
// every look, so it is read again each time).
//
// Usage: bench_blick [anzahl ...]   (default: 1000 10000 50000)
#include "fund/AuswertungsPool.h"
#include "suche/Suche.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

const char* const kStellvertreter = R"(#!/bin/bash
ordner=$3
stat=$(</proc/$$/stat); rest=${stat##*) }; read -ra felder <<< "$rest"
printf '%s %s\n' "$$" "${felder[19]}" > "$ordner/.treiber"
mkdir -p "$ordner/ablage" && mv -- "$KADRELLO_BLICK_VORLAGE"/fund.* "$ordner/ablage"/
while [ -d "$ordner" ] && [ ! -e "$ordner/.stopp" ]; do sleep 0.05; done
printf 'gestoppt\n' > "$ordner/.fertig-neu" && mv -- "$ordner/.fertig-neu" "$ordner/.fertig"
)";

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

bool schreibe(const QString& pfad, const QByteArray& inhalt) {
    QFile datei(pfad);
    return datei.open(QIODevice::WriteOnly) && datei.write(inhalt) == inhalt.size();
}

// PhotoRec's layout: f<sector>.<ext> files, 500 to a folder, report.xml in the first.
bool legeFundeAn(const QString& vorlage, int anzahl) {
    static const char* const endungen[] = {"mp4", "mov", "avi", "m4p"};
    for (int i = 0; i < anzahl; ++i) {
        const QString ordner = vorlage + QStringLiteral("/fund.%1").arg(i / 500 + 1);
        if (i % 500 == 0 && !QDir().mkpath(ordner))
            return false;
        const QString name =
            QStringLiteral("f%1.%2").arg(2048 + i * 64, 7, 10, QLatin1Char('0')).arg(QLatin1String(endungen[i % 4]));
        if (!schreibe(ordner + QLatin1Char('/') + name, {}))
            return false;
    }
    return schreibe(vorlage + QStringLiteral("/fund.1/report.xml"), "<dfxml>\n");
}

template <typename F> bool warteBis(F bedingung, int ms) {
    const QDeadlineTimer frist(ms);
    while (!bedingung()) {
        if (frist.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    const size_t n = werte.size();
    return n % 2 ? werte[n / 2] : (werte[n / 2 - 1] + werte[n / 2]) / 2;
}

struct Messung {
    double ersterBlick = 0; // the look that finds every file new
    double median = 0;      // the looks after every find was evaluated
    int blicke = 0;
};

// One look of the search, by hand: the event its timer would get.
double blicke(QTimer& timer) {
    QTimerEvent ereignis(timer.timerId());
    const double vorher = cpuMs();
    QCoreApplication::sendEvent(&timer, &ereignis);
    return cpuMs() - vorher;
}

// Measures one work folder size; returns why not when the measurement failed.
QString miss(int anzahl, Messung& messung) {
    QTemporaryDir tmp;
    const QString vorlage = tmp.filePath(QStringLiteral("vorlage"));
    const QString treiber = tmp.filePath(QStringLiteral("treiber.sh"));
    const QString abbild = tmp.filePath(QStringLiteral("karte.img"));
    if (!legeFundeAn(vorlage, anzahl) || !schreibe(treiber, kStellvertreter) ||
        !schreibe(abbild, QByteArray(4096, '\0')) ||
        !QFile::setPermissions(treiber, QFile::permissions(treiber) | QFile::ExeOwner))
        return QStringLiteral("Vorlage nicht angelegt");
    qputenv("KADRELLO_BLICK_VORLAGE", QFile::encodeName(vorlage));

    SucheUmgebung umgebung = SucheUmgebung::standard(std::make_shared<AuswertungsPool>(AuswertungsPool::standard()));
    umgebung.ressource = [&](const QString& name) {
        return name == QLatin1String("kadrello-treiber") ? treiber : QStringLiteral("/bin/true");
    };
    umgebung.takt = std::chrono::hours(1);
    Suche suche(umgebung);
    suche.starte({abbild, QStringLiteral("Test"), 4096, true}, tmp.filePath(QStringLiteral("ziel")));
    QTimer* timer = nullptr;
    for (QTimer* kind : suche.findChildren<QTimer*>())
        if (kind->isActive())
            timer = kind;
    if (!timer || !suche.ordner())
        return QStringLiteral("Suche lief nicht an");
    const QString ordner = *suche.ordner();
    // The stand-in has moved every fund folder once the template is empty.
    if (!warteBis([&] { return QDir(vorlage).isEmpty(); }, 60'000))
        return QStringLiteral("Stellvertreter legte die Funde nicht ab");

    messung.ersterBlick = blicke(*timer);
    if (suche.funde().size() != anzahl)
        return QStringLiteral("%1 Funde statt %2").arg(suche.funde().size()).arg(anzahl);
    blicke(*timer); // the sizes held still: every find is evaluated now
    const bool ausgewertet = warteBis(
        [&] {
            return std::all_of(suche.funde().begin(), suche.funde().end(),
                               [](const auto& f) { return f->lesbar().has_value(); });
        },
        600'000);
    if (!ausgewertet)
        return QStringLiteral("Auswertung nicht fertig");

    // Folders changed within the last few seconds are read again at every look; the full ones of a long
    // search are older than that.
    QThread::sleep(4);
    const QByteArray letzter = QFile::encodeName(ordner + QStringLiteral("/ablage/fund.%1").arg((anzahl + 499) / 500));
    std::vector<double> zeiten;
    const int runden = anzahl >= 50'000 ? 15 : 31;
    for (int i = 0; i < runden; ++i) {
        ::utimensat(AT_FDCWD, letzter.constData(), nullptr, 0);
        zeiten.push_back(blicke(*timer));
        QCoreApplication::processEvents();
    }
    messung.median = median(zeiten);
    messung.blicke = runden;

    suche.stoppe();
    warteBis([&] { return QFile::exists(ordner + QStringLiteral("/.fertig")); }, 30'000);
    blicke(*timer);
    return suche.zustand() == Suche::Zustand::abgebrochen() ? QString()
                                                            : QStringLiteral("Suche endete nicht abgebrochen");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> anzahlen;
    for (int i = 1; i < argc; ++i)
        anzahlen << QString::fromLocal8Bit(argv[i]).toInt();
    if (anzahlen.isEmpty())
        anzahlen = {1000, 10'000, 50'000};

    std::printf("%10s  %22s  %20s  %s\n", "Dateien", "Median CPU je Blick", "erster Blick (CPU)", "Blicke");
    int status = 0;
    for (const int anzahl : anzahlen) {
        Messung messung;
        if (const QString grund = miss(anzahl, messung); !grund.isEmpty()) {
            std::printf("%10d  Messung gescheitert: %s\n", anzahl, qPrintable(grund));
            status = 1;
            continue;
        }
        std::printf("%10d  %19.2f ms  %17.2f ms  %d\n", anzahl, messung.median, messung.ersterBlick, messung.blicke);
        std::fflush(stdout);
    }
    return status;
}
