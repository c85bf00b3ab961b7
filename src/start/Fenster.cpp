// SPDX-License-Identifier: GPL-3.0-or-later
#include "start/Fenster.h"

#include "ansichten/AnsichtUmgebung.h"
#include "ansichten/Hauptansicht.h"
#include "ansichten/Sprache.h"
#include "fund/AuswertungsPool.h"
#include "start/Signalwaechter.h"
#include "suche/Ausklang.h"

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

Hauptansicht* Fenster::neuesFenster(const std::shared_ptr<AuswertungsPool>& pool) {
    auto* fenster = new Hauptansicht(AnsichtUmgebung::standard(pool));
    fenster->setAttribute(Qt::WA_DeleteOnClose);
    fenster->resize(Hauptansicht::anfangsGroesse(fenster->screen()));
    auto* neu = new QShortcut(QKeySequence::New, fenster);
    QObject::connect(neu, &QShortcut::activated, fenster, [pool] { neuesFenster(pool)->show(); });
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
    // One pool for every window; whether the clips can be read in a sandbox here is tried now, beside the
    // window, and said at start-up rather than at the first find.
    const auto pool = std::make_shared<AuswertungsPool>(AuswertungsPool::standard());
    neuesFenster(pool)->show();
    const int status = QApplication::exec();

    // Closed windows left their running searches to see the driver's end and mount the card again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!Ausklang::warte(ausklangFrist)) {
        const QByteArray text = (QStringLiteral("Kadrello beendet sich, ohne das Ende dieser Suche abzuwarten: ") +
                                 Ausklang::laufende().join(QStringLiteral(", ")) + QLatin1Char('\n'))
                                    .toLocal8Bit();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    }
    // Searches left waiting may still hold the pool; its workers go before the application object.
    pool->beende();
    return status;
}
