#include "start/Fenster.h"

#include "ansichten/Hauptansicht.h"

#include <QApplication>
#include <QIcon>
#include <QKeySequence>
#include <QShortcut>

Hauptansicht* Fenster::neuesFenster() {
    auto* fenster = new Hauptansicht;
    fenster->setAttribute(Qt::WA_DeleteOnClose);
    fenster->setWindowTitle(QGuiApplication::applicationDisplayName());
    fenster->resize(900, 680);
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
    neuesFenster()->show();
    return QApplication::exec();
}
