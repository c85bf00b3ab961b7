// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running the driver as a process, the way the window does for an image, and reading what it leaves behind.

#include "support/Prozesse.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

namespace TreiberHilfe {

inline QString treiber() {
    return QStringLiteral(KADRELLO_TREIBER);
}

inline std::unique_ptr<QProcess> starte(const QStringList& argumente, const QString& arbeitsverzeichnis = {}) {
    auto prozess = std::make_unique<QProcess>();
    prozess->setProcessChannelMode(QProcess::MergedChannels);
    prozess->setStandardInputFile(QProcess::nullDevice());
    if (!arbeitsverzeichnis.isEmpty())
        prozess->setWorkingDirectory(arbeitsverzeichnis);
    prozess->start(treiber(), argumente);
    prozess->waitForStarted();
    return prozess;
}

// Exit status of a whole run; -1 when it did not end within `frist` (it is killed then).
inline int laufe(const QStringList& argumente, const QString& arbeitsverzeichnis = {},
                 std::chrono::milliseconds frist = std::chrono::seconds(60)) {
    auto prozess = starte(argumente, arbeitsverzeichnis);
    if (!prozess->waitForFinished(static_cast<int>(frist.count()))) {
        prozess->kill();
        prozess->waitForFinished();
        return -1;
    }
    return prozess->exitStatus() == QProcess::NormalExit ? prozess->exitCode() : -1;
}

inline QString lies(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? QString::fromUtf8(datei.readAll()) : QString();
}

inline bool warteAuf(const std::function<bool()>& bedingung, std::chrono::milliseconds frist) {
    const auto ende = std::chrono::steady_clock::now() + frist;
    while (!bedingung()) {
        if (std::chrono::steady_clock::now() > ende)
            return false;
        QThread::msleep(50);
    }
    return true;
}

using ::prozesseMit;

// The carved files of a work folder's first fund folder, by name.
inline QStringList funde(const QString& arbeitsordner) {
    QStringList namen = QDir(arbeitsordner + QStringLiteral("/ablage/fund.1")).entryList(QDir::Files);
    namen.removeAll(QStringLiteral("report.xml"));
    return namen;
}

inline bool reportGeschlossen(const QString& arbeitsordner) {
    return lies(arbeitsordner + QStringLiteral("/ablage/fund.1/report.xml"))
        .trimmed()
        .endsWith(QStringLiteral("</dfxml>"));
}

} // namespace TreiberHilfe

// Readable failure messages for QString comparisons.
inline void PrintTo(const QString& text, std::ostream* aus) {
    *aus << '"' << text.toStdString() << '"';
}
