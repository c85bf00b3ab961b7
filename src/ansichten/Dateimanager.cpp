// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Dateimanager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

constexpr int fristMs = 3000;

void oeffneElternordner(const QString& ordner) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(ordner).absolutePath()));
}

} // namespace

void Dateimanager::zeige(const QString& ordner) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        oeffneElternordner(ordner);
        return;
    }
    QDBusMessage aufruf = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    aufruf << QStringList{QUrl::fromLocalFile(ordner).toString()} << QString();
    auto* waechter = new QDBusPendingCallWatcher(bus.asyncCall(aufruf, fristMs), QCoreApplication::instance());
    QObject::connect(waechter, &QDBusPendingCallWatcher::finished, waechter, [waechter, ordner] {
        if (waechter->isError())
            oeffneElternordner(ordner);
        waechter->deleteLater();
    });
}
