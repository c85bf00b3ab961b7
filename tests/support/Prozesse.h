// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// Pids of the processes whose command line mentions `text` (a work folder, a device, a socket folder).
inline QStringList prozesseMit(const QString& text) {
    QStringList treffer;
    const QByteArray gesucht = text.toUtf8();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(gesucht))
            treffer.append(pid);
    }
    return treffer;
}
