// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Dateimanager.h"

#include "gemeinsam/Logbuch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// Asks the desktop's FileManager1 service over the session bus to show a folder, and falls back to
// opening the parent folder through QDesktopServices. The call is asynchronous: a watcher holds
// the pending reply and its finished handler picks the outcome. Each path ends in exactly one call
// of `danach`, with true for an answered call or else the result of the fallback.
constexpr int fristMs = 3000;

bool oeffneElternordner(const QString& ordner) {
    // The parent comes from the path text alone: "/media/x/Clips" gives "/media/x". A trailing
    // slash would give the folder itself.
    const bool geoeffnet = QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(ordner).absolutePath()));
    if (!geoeffnet)
        qCInfo(lcSchreibtisch) << "Kein Programm öffnet Ordner:" << ordner;
    return geoeffnet;
}

} // namespace

void Dateimanager::zeige(const QString& ordner, std::function<void(bool)> danach) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcSchreibtisch) << "Kein Sitzungsbus, um den Dateimanager zu fragen";
        // Without a bus there is nothing to wait for, so `danach` runs here, before zeige returns.
        danach(oeffneElternordner(ordner));
        return;
    }
    QDBusMessage aufruf = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    aufruf << QStringList{QUrl::fromLocalFile(ordner).toString()} << QString();
    // The application owns the watcher, so the reply is still handled when the view that asked is
    // gone.
    auto* waechter = new QDBusPendingCallWatcher(bus.asyncCall(aufruf, fristMs), QCoreApplication::instance());
    QObject::connect(waechter, &QDBusPendingCallWatcher::finished, waechter,
                     [waechter, ordner, danach = std::move(danach)] {
                         // The watcher is emitting this very signal, so it may only be deleted
                         // once control is back in the event loop.
                         waechter->deleteLater();
                         if (!waechter->isError()) {
                             danach(true);
                             return;
                         }
                         qCInfo(lcSchreibtisch) << "FileManager1 antwortet nicht:" << waechter->error().message();
                         danach(oeffneElternordner(ordner));
                     });
}
