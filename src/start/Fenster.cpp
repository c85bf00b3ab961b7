#include "start/Fenster.h"

#include "ansichten/Hauptansicht.h"

#include <QApplication>

int Fenster::oeffne(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kadrello"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kadrello"));
    Hauptansicht fenster;
    fenster.show();
    return QApplication::exec();
}
