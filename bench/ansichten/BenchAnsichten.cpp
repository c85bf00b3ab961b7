// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the window, printed one per line:
//   speicher <n> <clip>   resident memory per find for n evaluated finds shown in the result grid,
//                         and the paint time of one screenful, cold and warm, beside a decode of the
//                         full thumbnail for comparison
//   ruckeln <n> <clip>    the longest lateness of a 5 ms timer while a fake driver delivers n finds
//   laufwerke <n> <ms>    the same timer while the drive list is read n times and a card is unmounted
//                         through a stand-in for UDisks2 that takes <ms> to answer, each the blocking way
//                         and the window's way side by side
#include "ansichten/FundKachel.h"
#include "ansichten/FundModell.h"
#include "ansichten/FundRaster.h"
#include "ansichten/Hauptansicht.h"
#include "fund/AuswertungsPool.h"
#include "laufwerke/Einhaenger.h"
#include "laufwerke/Laufwerke.h"
#include "suche/Suche.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmapCache>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

qint64 residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> felder = statm.readAll().split(' ');
    return felder.value(1).toLongLong() * sysconf(_SC_PAGESIZE) / 1024;
}

void warte(const std::function<bool()>& bedingung, int ms) {
    QDeadlineTimer frist(ms);
    while (!bedingung() && !frist.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Hard links of one clip: n distinct files at the cost of one.
QStringList vervielfache(const QString& clip, const QString& ordner, int n) {
    QStringList pfade;
    for (int i = 0; i < n; ++i) {
        const QString pfad = QDir(ordner).filePath(QStringLiteral("f%1.mp4").arg(i, 7, 10, QLatin1Char('0')));
        if (::link(QFile::encodeName(clip).constData(), QFile::encodeName(pfad).constData()) == 0)
            pfade.append(pfad);
    }
    return pfade;
}

double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    return werte.empty() ? 0 : werte[werte.size() / 2];
}

int speicher(int n, const QString& clip) {
    QTemporaryDir ordner;
    const QStringList pfade = vervielfache(clip, ordner.path(), n);
    const auto pool = std::make_shared<AuswertungsPool>(AuswertungsPool::standard());
    FundModell modell;
    FundRaster raster(&modell, true);
    raster.resize(852, 460); // the result screen's grid in a window of 900 × 680
    raster.show();
    warte([] { return false; }, 200);
    const qint64 vorher = residentKb();

    QList<std::shared_ptr<Fund>> funde;
    for (const QString& pfad : pfade)
        funde.append(std::make_shared<Fund>(pfad, QFileInfo(pfad).size()));
    QElapsedTimer uhr;
    uhr.start();
    for (const auto& fund : funde)
        pool->werteAus(*fund);
    warte(
        [&] {
            return std::all_of(funde.cbegin(), funde.cend(), [](const auto& f) { return f->lesbar().has_value(); });
        },
        600'000);
    const double auswertungS = uhr.elapsed() / 1000.0;
    modell.haengeAn(funde);
    warte([] { return false; }, 300);

    // Every screenful once from top to bottom: each is painted cold (thumbnails decoded), then warm.
    std::vector<double> kalt, warm;
    QScrollBar* leiste = raster.verticalScrollBar();
    for (int wert = 0; wert <= leiste->maximum() && kalt.size() < 200; wert += leiste->pageStep()) {
        leiste->setValue(wert);
        uhr.restart();
        raster.viewport()->repaint();
        kalt.push_back(uhr.nsecsElapsed() / 1e6);
        uhr.restart();
        raster.viewport()->repaint();
        warm.push_back(uhr.nsecsElapsed() / 1e6);
    }
    const qint64 nachher = residentKb();

    // For comparison: decoding each visible thumbnail in full and scaling it, as Fund::bild() would.
    std::vector<double> voll;
    const int sichtbar = raster.spalten() * (raster.viewport()->height() / raster.kachelRechteck(0).height() + 1);
    for (int seite = 0; seite < 20; ++seite) {
        uhr.restart();
        for (int i = 0; i < sichtbar; ++i) {
            const QImage bild = QImage::fromData(funde[(seite * sichtbar + i) % funde.size()]->bildDaten(), "JPG");
            const QImage klein =
                bild.scaled(raster.kachelRechteck(0).size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            Q_UNUSED(klein);
        }
        voll.push_back(uhr.nsecsElapsed() / 1e6);
    }

    const qint64 bildBytes = funde.first()->bildDaten().size();
    const QImage erstes = QImage::fromData(funde.first()->bildDaten(), "JPG");
    std::printf("finds                         %d (thumbnail %dx%d, %lld bytes JPEG)\n", n, erstes.width(),
                erstes.height(), static_cast<long long>(bildBytes));
    std::printf("evaluation                    %.1f s\n", auswertungS);
    std::printf("rss before / after            %lld KB / %lld KB\n", static_cast<long long>(vorher),
                static_cast<long long>(nachher));
    std::printf("rss growth per find           %.1f KB   (limit 150)\n", double(nachher - vorher) / n);
    std::printf("tiles per screenful           %d  (%d columns)\n", sichtbar, raster.spalten());
    std::printf("paint screenful, cold         median %.2f ms, max %.2f ms over %zu screenfuls   (limit 16)\n",
                median(kalt), *std::max_element(kalt.begin(), kalt.end()), kalt.size());
    std::printf("paint screenful, warm         median %.2f ms, max %.2f ms\n", median(warm),
                *std::max_element(warm.begin(), warm.end()));
    std::printf("full decode + smooth scale    median %.2f ms per screenful (the path not taken)\n", median(voll));
    return 0;
}

// A driver that puts `n` finds into the work folder, 20 at a time every 100 ms, then ends.
QString treiberSkript(const QString& ordner, const QString& clip, int n) {
    const QString pfad = QDir(ordner).filePath(QStringLiteral("kadrello-treiber"));
    QFile datei(pfad);
    if (!datei.open(QIODevice::WriteOnly))
        return {};
    datei.write(QStringLiteral("#!/bin/bash\ncd \"$3\" || exit 1\nread -r -a stat < /proc/$$/stat\n"
                               "echo \"$$ ${stat[21]}\" > .treiber.neu && mv .treiber.neu .treiber\n"
                               "mkdir -p ablage/fund.1\n"
                               "for ((i = 0; i < %2; i++)); do\n"
                               "  printf 'Pass 1 - Reading sector %d/%2, %d files found\\n' $i $i >> .fortschritt\n"
                               "  ln '%1' ablage/fund.1/f$(printf %07d $i).mp4\n"
                               "  (( i % 20 == 19 )) && sleep 0.1\n"
                               "done\nsleep 1\necho normal > .fertig.neu && mv .fertig.neu .fertig\n")
                    .arg(clip)
                    .arg(n)
                    .toUtf8());
    datei.setPermissions(datei.permissions() | QFile::ExeOwner);
    return pfad;
}

// CPU time of the calling thread: tells the GUI thread's own work from waiting for a busy machine.
qint64 threadCpuUs() {
    timespec zeit{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &zeit);
    return zeit.tv_sec * 1'000'000LL + zeit.tv_nsec / 1000;
}

// A 5 ms timer that notes how late it fires, while `bedingung` is false.
struct Stau {
    double laengsteMs = 0;
    double laengsteArbeitMs = 0; // CPU time the GUI thread itself spent between two ticks
    double arbeitBeiS = 0;       // when that was, from the start of the measurement
    qint64 ueber50 = 0;
    qint64 ticks = 0;
};

Stau messeStau(const std::function<bool()>& bedingung, int ms) {
    Stau stau;
    QElapsedTimer uhr;
    qint64 letzte = 0;
    qint64 letzteArbeit = threadCpuUs();
    QTimer takt;
    takt.setTimerType(Qt::PreciseTimer);
    takt.setInterval(5);
    QObject::connect(&takt, &QTimer::timeout, [&] {
        const qint64 jetzt = uhr.nsecsElapsed() / 1000;
        const qint64 verspaetung = jetzt - letzte - 5000;
        stau.laengsteMs = std::max(stau.laengsteMs, verspaetung / 1000.0);
        const qint64 arbeit = threadCpuUs();
        if ((arbeit - letzteArbeit) / 1000.0 > stau.laengsteArbeitMs) {
            stau.laengsteArbeitMs = (arbeit - letzteArbeit) / 1000.0;
            stau.arbeitBeiS = jetzt / 1e6;
        }
        letzteArbeit = arbeit;
        stau.ueber50 += verspaetung > 50'000;
        ++stau.ticks;
        letzte = jetzt;
    });
    uhr.start();
    takt.start();
    warte(bedingung, ms);
    return stau;
}

void druckeStau(const char* was, const Stau& stau) {
    std::printf("%-29s %.1f ms longest, %lld of %lld ticks late over 50 ms; longest GUI-thread work between "
                "two ticks %.1f ms (at %.2f s)\n",
                was, stau.laengsteMs, static_cast<long long>(stau.ueber50), static_cast<long long>(stau.ticks),
                stau.laengsteArbeitMs, stau.arbeitBeiS);
}

int ruckeln(int n, const QString& clip) {
    QTemporaryDir ordner;
    const QString skript = treiberSkript(ordner.path(), clip, n);
    QFile abbild(ordner.filePath(QStringLiteral("karte.img")));
    abbild.open(QIODevice::WriteOnly);
    abbild.write("x");
    abbild.close();

    AnsichtUmgebung umgebung =
        AnsichtUmgebung::standard(std::make_shared<AuswertungsPool>(AuswertungsPool::standard()));
    const Laufwerk laufwerk{abbild.fileName(), QStringLiteral("Testkarte"), 1, true};
    umgebung.laufwerke = [laufwerk](QObject*, std::function<void(const QList<Laufwerk>&)> fertig) {
        fertig({laufwerk});
    };
    umgebung.testAbbilder = [] { return std::optional<QStringList>(); };
    umgebung.suche.ressource = [skript](const QString& name) {
        return name == QLatin1String("kadrello-treiber") ? skript : QStringLiteral("/bin/true");
    };
    Hauptansicht ansicht(umgebung);
    ansicht.resize(900, 680);
    ansicht.show();
    warte([] { return false; }, 300);

    // The same timer on the idle window first: what the machine's own scheduling costs.
    const Stau ruhig = messeStau([] { return false; }, 5000);

    QElapsedTimer uhr;
    uhr.start();
    ansicht.suche().starte(laufwerk, ordner.path());
    auto fertig = [&] {
        const auto& funde = ansicht.suche().funde();
        return ansicht.suche().zustand().art != Suche::Zustand::Art::Laeuft &&
               std::all_of(funde.cbegin(), funde.cend(), [](const auto& f) { return f->lesbar().has_value(); });
    };
    const Stau suche = messeStau(fertig, 600'000);
    std::printf("finds delivered               %lld in %.1f s, all evaluated\n",
                static_cast<long long>(ansicht.suche().funde().size()), uhr.elapsed() / 1000.0);
    druckeStau("GUI stall, idle window", ruhig);
    druckeStau("GUI stall, during the search", suche);
    std::printf("                              (limit 50 ms)\n");
    ansicht.suche().zuruecksetzen();
    return 0;
}

// UDisks2's manager and one file system, /dev/sdb1, whose Unmount answers after a while, as a slow card does.
// Lives on a thread of its own, so that a blocking call from the GUI thread still gets its answer.
class LangsamesUdisks : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Filesystem")

public:
    explicit LangsamesUdisks(int verzugMs) : m_verzugMs(verzugMs) {}

public slots:
    void Unmount(const QVariantMap&) {
        setDelayedReply(true);
        QTimer::singleShot(m_verzugMs, this,
                           [antwort = message().createReply(), bus = connection()] { bus.send(antwort); });
    }

private:
    int m_verzugMs;
};

class UdisksManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Manager")

public slots:
    QList<QDBusObjectPath> ResolveDevice(const QVariantMap&, const QVariantMap&) {
        return {QDBusObjectPath(QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"))};
    }
};

int laufwerke(int n, int verzugMs) {
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon.waitForReadyRead(10000)) {
        std::fprintf(stderr, "dbus-daemon is needed\n");
        return 1;
    }
    const QString adresse = QString::fromUtf8(daemon.readLine().trimmed());
    QThread dienstFaden;
    dienstFaden.start();
    LangsamesUdisks dateisystem(verzugMs);
    UdisksManager manager;
    dateisystem.moveToThread(&dienstFaden);
    manager.moveToThread(&dienstFaden);
    QDBusConnection dienst = QDBusConnection::connectToBus(adresse, QStringLiteral("udisks"));
    dienst.registerObject(QStringLiteral("/org/freedesktop/UDisks2/Manager"), &manager,
                          QDBusConnection::ExportAllSlots);
    dienst.registerObject(QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"), &dateisystem,
                          QDBusConnection::ExportAllSlots);
    dienst.registerService(QStringLiteral("org.freedesktop.UDisks2"));
    QDBusConnection bus = QDBusConnection::connectToBus(adresse, QStringLiteral("kadrello"));

    QWidget fenster;
    fenster.resize(400, 300);
    fenster.show();
    warte([] { return false; }, 300);
    druckeStau("GUI stall, idle window", messeStau([] { return false; }, 2000));

    // The drive list n times, one reading after the other.
    int gelesen = 0;
    QTimer naechste;
    naechste.setSingleShot(true);
    QObject::connect(&naechste, &QTimer::timeout, [&] {
        Laufwerke::liste();
        if (++gelesen < n)
            naechste.start(0);
    });
    naechste.start(0);
    druckeStau("drive list, on the GUI thread", messeStau([&] { return gelesen == n; }, 600'000));
    gelesen = 0;
    std::function<void()> lies = [&] {
        Laufwerke::liesListe(&fenster, [&](const QList<Laufwerk>&) {
            if (++gelesen < n)
                lies();
        });
    };
    lies();
    druckeStau("drive list, in the background", messeStau([&] { return gelesen == n; }, 600'000));

    // The card's tree from a canned lsblk answer, printed by a real child process.
    QTemporaryDir ordner;
    QFile baum(ordner.filePath(QStringLiteral("lsblk.json")));
    baum.open(QIODevice::WriteOnly);
    baum.write(R"({"blockdevices": [{"name": "sdb", "path": "/dev/sdb", "type": "disk", "fstype": null,
        "mountpoints": [null], "children": [{"name": "sdb1", "path": "/dev/sdb1", "type": "part",
        "fstype": "vfat", "mountpoints": ["/media/karte"]}]}]})");
    baum.close();
    bool fertig = false;
    // A moment after the timer started, so that its ticks see the wait.
    QTimer::singleShot(50, [&] {
        QDBusMessage ruf = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.UDisks2"), QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"),
            QStringLiteral("org.freedesktop.UDisks2.Filesystem"), QStringLiteral("Unmount"));
        ruf << QVariantMap{};
        bus.call(ruf, QDBus::Block, Einhaenger::rufFristMs);
        // A moment later, so that the timer's overdue tick is counted before the measurement ends.
        QTimer::singleShot(20, [&] { fertig = true; });
    });
    druckeStau("unmount, blocking call", messeStau([&] { return fertig; }, 600'000));
    fertig = false;
    Einhaenger einhaenger(bus, [pfad = baum.fileName()](const QString&, const QStringList&, QObject* kontext,
                                                        std::function<void(const ProzessAusgang&)> weiter) {
        fuehreAusImHintergrund(QStringLiteral("cat"), {pfad}, kontext, std::move(weiter));
    });
    einhaenger.haengeAus({QStringLiteral("sdb"), QStringLiteral("Karte"), 64'000'000'000, false}, &fenster,
                         [&](const Laufwerke::Rueckmeldung&) { fertig = true; });
    druckeStau("unmount, asynchronous", messeStau([&] { return fertig; }, 600'000));
    std::printf("                              (limit 16 ms, one frame)\n");

    dienstFaden.quit();
    dienstFaden.wait();
    daemon.terminate();
    daemon.waitForFinished();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList argumente = QCoreApplication::arguments();
    if (argumente.size() < 4) {
        std::fprintf(stderr, "usage: %s speicher|ruckeln <n> <clip> | laufwerke <n> <ms>\n", argv[0]);
        return 2;
    }
    const int n = argumente[2].toInt();
    if (argumente[1] == QLatin1String("speicher"))
        return speicher(n, argumente[3]);
    if (argumente[1] == QLatin1String("laufwerke"))
        return laufwerke(n, argumente[3].toInt());
    return ruckeln(n, argumente[3]);
}

#include "BenchAnsichten.moc"
