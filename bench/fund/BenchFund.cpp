// SPDX-License-Identifier: GPL-3.0-or-later
// Evaluates every clip named on the command line through the evaluation pool with the real worker processes and
// prints: the wall time, the longest single step of the GUI thread, and the heap that each evaluated
// find keeps (with its thumbnail), and the CPU time of the program and its workers. With --still only
// the wall and CPU times are printed.
#include "fund/AuswertungsPool.h"
#include "fund/Fund.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

qint64 rechenzeit() {
    timespec zeit{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &zeit);
    return qint64(zeit.tv_sec) * 1'000'000'000 + zeit.tv_nsec;
}

// Times every event the GUI thread handles: each is one uninterrupted step of its event loop. The
// wall time includes waiting for a core on a busy machine; the thread's CPU time is the work itself.
class Messanwendung : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject* empfaenger, QEvent* ereignis) override {
        QElapsedTimer uhr;
        uhr.start();
        const qint64 rechnenVorher = rechenzeit();
        const bool ergebnis = QGuiApplication::notify(empfaenger, ereignis);
        m_laengsterSchritt = std::max(m_laengsterSchritt, uhr.nsecsElapsed());
        m_laengsteRechnung = std::max(m_laengsteRechnung, rechenzeit() - rechnenVorher);
        return ergebnis;
    }
    qint64 m_laengsterSchritt = 0;
    qint64 m_laengsteRechnung = 0;
};

double inSekunden(const timeval& zeit) {
    return double(zeit.tv_sec) + double(zeit.tv_usec) / 1e6;
}

// CPU seconds of every living process below this one: the workers, with bubblewrap around them or
// not. Bubblewrap does not hand its children's times on to its parent, so waiting for them counts
// nothing; read while they live, their times are complete once they are idle.
double nachkommenSekunden() {
    std::map<long, std::vector<long>> kinder;
    std::map<long, double> zeit;
    const double takt = double(sysconf(_SC_CLK_TCK));
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool zahl = false;
        const long pid = name.toLong(&zahl);
        QFile datei(QStringLiteral("/proc/%1/stat").arg(name));
        if (!zahl || !datei.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = datei.readAll();
        // After the command in parentheses: state, ppid, ..., utime and stime as fields 12 and 13.
        const QList<QByteArray> felder = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (felder.size() < 13)
            continue;
        kinder[felder[1].toLong()].push_back(pid);
        zeit[pid] = (felder[11].toDouble() + felder[12].toDouble()) / takt;
    }
    double summe = 0;
    std::vector<long> offen = kinder[long(getpid())];
    while (!offen.empty()) {
        const long pid = offen.back();
        offen.pop_back();
        summe += zeit[pid];
        for (const long kind : kinder[pid])
            offen.push_back(kind);
    }
    return summe;
}

std::size_t heapInBenutzung() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The bench's evaluation pool, as the program has one; its workers end just before the application object.
AuswertungsPool& pool() {
    static AuswertungsPool einer(AuswertungsPool::standard());
    static const bool angemeldet = (qAddPostRoutine([] { pool().beende(); }), true);
    Q_UNUSED(angemeldet);
    return einer;
}

void raeumeAuf() {
    QEventLoop schleife;
    while (!pool().untaetig())
        schleife.processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Evaluates `pfade`, each werteAus() in a GUI step of its own as the search's timer would do it.
void werteAlleAus(std::vector<std::unique_ptr<Fund>>& funde, const QStringList& pfade, qint64& laengsterAufruf) {
    int offen = int(pfade.size());
    QEventLoop schleife;
    for (const QString& pfad : pfade) {
        funde.push_back(std::make_unique<Fund>(pfad, 0));
        Fund* fund = funde.back().get();
        QObject::connect(fund, &Fund::lesbarGeaendert, &schleife, [&] {
            if (--offen == 0)
                schleife.quit();
        });
        QTimer::singleShot(0, fund, [fund, &laengsterAufruf] {
            QElapsedTimer uhr;
            uhr.start();
            pool().werteAus(*fund);
            laengsterAufruf = std::max(laengsterAufruf, uhr.nsecsElapsed());
        });
    }
    schleife.exec();
}

} // namespace

int main(int argc, char** argv) {
    Messanwendung anwendung(argc, argv);
    QStringList pfade = QCoreApplication::arguments().mid(1);
    const bool still = pfade.removeAll(QStringLiteral("--still")) > 0;
    if (pfade.isEmpty()) {
        std::fprintf(stderr, "Aufruf: kadrello_bench_fund [--still] <clip>...\n");
        return 2;
    }

    // One evaluation first, so that what is loaded once per process (codecs, the JPEG writer) is
    // neither in the memory figure nor in the longest step.
    qint64 laengsterAufruf = 0;
    {
        std::vector<std::unique_ptr<Fund>> vorlauf;
        werteAlleAus(vorlauf, {pfade.first()}, laengsterAufruf);
    }
    raeumeAuf();
    malloc_trim(0);
    anwendung.m_laengsterSchritt = 0;
    anwendung.m_laengsteRechnung = 0;
    laengsterAufruf = 0;
    const std::size_t vorher = heapInBenutzung();

    std::vector<std::unique_ptr<Fund>> funde;
    funde.reserve(std::size_t(pfade.size()));
    QElapsedTimer uhr;
    uhr.start();
    werteAlleAus(funde, pfade, laengsterAufruf);
    const double sekunden = double(uhr.nsecsElapsed()) / 1e9;
    raeumeAuf();
    const std::size_t nachher = heapInBenutzung();

    rusage selbst{};
    getrusage(RUSAGE_SELF, &selbst);
    const double rechnenArbeiter = nachkommenSekunden();
    const double rechnenSelbst = inSekunden(selbst.ru_utime) + inSekunden(selbst.ru_stime);
    pool().entlasseUntaetige();
    {
        QEventLoop schleife;
        while (pool().arbeiter() > 0)
            schleife.processEvents(QEventLoop::WaitForMoreEvents);
    }

    const auto lesbar = std::count_if(funde.begin(), funde.end(), [](const auto& f) { return f->lesbar() == true; });
    qint64 bildBytes = 0;
    for (const auto& fund : funde)
        bildBytes += fund->bildDaten().size();
    const double anzahl = double(funde.size());
    std::printf("Kadrello: %lld Clips in %.3f s ausgewertet (%lld abspielbar)\n", static_cast<long long>(funde.size()),
                sekunden, static_cast<long long>(lesbar));
    std::printf("Rechenzeit: %.3f s (Programm %.3f s, Arbeiter %.3f s)\n", rechnenSelbst + rechnenArbeiter,
                rechnenSelbst, rechnenArbeiter);
    if (still)
        return lesbar == qsizetype(funde.size()) ? 0 : 1;
    std::printf("Laengster Schritt des GUI-Threads: %.3f ms Rechenzeit, %.3f ms Wanduhr "
                "(laengster werteAus-Aufruf: %.3f ms Wanduhr)\n",
                double(anwendung.m_laengsteRechnung) / 1e6, double(anwendung.m_laengsterSchritt) / 1e6,
                double(laengsterAufruf) / 1e6);
    std::printf("Speicher pro ausgewertetem Fund: %.1f KB Heap (davon Vorschaubild: %.1f KB JPEG)\n",
                (double(nachher) - double(vorher)) / anzahl / 1024.0, double(bildBytes) / anzahl / 1024.0);
    return lesbar == qsizetype(funde.size()) ? 0 : 1;
}
