// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A failing card for as long as this object lives: kadrello-fehlerplatte serves an image as the file `datei()`
// and answers EIO for every read that touches one of the given byte ranges. Mounted with allow_other, so a
// search that runs as another user reads it too.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <utility>
#include <vector>

class Fehlerplatte {
public:
    using Bereiche = std::vector<std::pair<qint64, qint64>>; // [start, end) in bytes

    // `zusatz`: further options of kadrello-fehlerplatte, as "langsam=2000" or "protokoll=<file>".
    Fehlerplatte(const QString& abbild, const Bereiche& kaputt, const QStringList& zusatz = {}) {
        QDir(m_ort.path()).mkdir(QStringLiteral("platte"));
        // Others may walk to the mount point, as they may walk to the image.
        QFile::setPermissions(m_ort.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ExeGroup | QFileDevice::ExeOther);
        QStringList argumente = QStringList{abbild, punkt()} + zusatz;
        for (const auto& [von, bis] : kaputt)
            argumente.append(QStringLiteral("%1-%2").arg(von).arg(bis));
        argumente << QStringLiteral("--") << QStringLiteral("-o") << QStringLiteral("allow_other");
        m_prozess.setProcessChannelMode(QProcess::MergedChannels);
        m_prozess.start(QStringLiteral(KADRELLO_FEHLERPLATTE), argumente);
        m_prozess.waitForStarted();
        for (int i = 0; i < 100 && m_prozess.state() == QProcess::Running && !QFileInfo::exists(datei()); ++i)
            QThread::msleep(50);
        if (!QFileInfo::exists(datei()))
            m_grund = QStringLiteral("FUSE lässt sich hier nicht einhängen: ") +
                      QString::fromUtf8(m_prozess.readAll()).trimmed();
    }

    ~Fehlerplatte() {
        QProcess::execute(QStringLiteral("/usr/bin/fusermount3"), {QStringLiteral("-u"), punkt()});
        if (!m_prozess.waitForFinished(10'000)) {
            m_prozess.kill();
            m_prozess.waitForFinished();
        }
    }

    Fehlerplatte(const Fehlerplatte&) = delete;
    Fehlerplatte& operator=(const Fehlerplatte&) = delete;

    // The served image; it does not exist when mounting failed, and `grund()` says why.
    QString datei() const { return punkt() + QStringLiteral("/abbild"); }
    const QString& grund() const { return m_grund; }

private:
    QString punkt() const { return m_ort.filePath(QStringLiteral("platte")); }

    QTemporaryDir m_ort;
    QProcess m_prozess;
    QString m_grund;
};
