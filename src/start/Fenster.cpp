// SPDX-License-Identifier: GPL-3.0-or-later
#include "start/Fenster.h"

#include "ansichten/Hauptansicht.h"
#include "ansichten/Sprache.h"
#include "fund/AuswertungsPool.h"
#include "start/Signalwaechter.h"
#include "suche/Suche.h"

#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QShortcut>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>

namespace {
// How long a quitting program waits for the searches its windows left running.
constexpr std::chrono::seconds ausklangFrist{30};
} // namespace

Hauptansicht* Fenster::neuesFenster() {
    auto* fenster = new Hauptansicht;
    fenster->setAttribute(Qt::WA_DeleteOnClose);
    fenster->resize(Hauptansicht::anfangsGroesse(fenster->screen()));
    auto* neu = new QShortcut(QKeySequence::New, fenster);
    QObject::connect(neu, &QShortcut::activated, fenster, [] { neuesFenster()->show(); });
    return fenster;
}

int Fenster::oeffne(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kadrello"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kadrello"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.kadrello.Kadrello"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("io.github.kadrello.Kadrello")));
    const auto qtDeutsch = installiereQtDeutsch();
    // Logging out, kill and Ctrl+C in a terminal end the program the way quitting does.
    Signalwaechter waechter{SIGTERM, SIGINT, SIGHUP};
    QObject::connect(&waechter, &Signalwaechter::empfangen, &app, [] {
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    neuesFenster()->show();
    // Whether the clips can be read in a sandbox here is said at start-up, not at the first find.
    QTimer::singleShot(0, &app, [] { auswertungsPool(); });
    const int status = QApplication::exec();

    // Closed windows left their running searches to see the driver's end and mount the card again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!Suche::warteAufAusklingende(ausklangFrist)) {
        const QByteArray text = (QStringLiteral("Kadrello beendet sich, ohne das Ende dieser Suche abzuwarten: ") +
                                 Suche::ausklingende().join(QStringLiteral(", ")) + QLatin1Char('\n'))
                                    .toLocal8Bit();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    }
    return status;
}
