// SPDX-License-Identifier: GPL-3.0-or-later
#include "gemeinsam/Prozess.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

// Runs an external program to its end or to a deadline and collects what it prints. Before exec,
// the forked child marks every descriptor from 3 up as close on exec, so it keeps only its
// standard streams. The parent then alternates between waiting briefly and draining the output
// until the process has ended.
void markiereDeskriptorenCloexec() {
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Fallback when the kernel refuses the call: descriptors are marked one by one, with 65536 as
    // the ceiling if the limit is unknown or larger.
    const long grenze = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (grenze > 0 && grenze < 65536 ? grenze : 65536); ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0)
            fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

void schliesseGeerbteDeskriptoren(QProcess& prozess) {
    // CLOEXEC rather than close: QProcess reports exec failures through a pipe of its own.
    prozess.setChildProcessModifier(markiereDeskriptorenCloexec);
}

void fuehreAusImHintergrund(const QString& programm, const QStringList& argumente, QObject* kontext,
                            std::function<void(const ProzessAusgang&)> fertig, std::chrono::milliseconds frist) {
    // Not a child of `kontext`: a QProcess destroyed while its tool runs reports the end from its destructor,
    // into a context half torn down. A context that goes kills the tool instead, and no answer comes.
    auto* prozess = new QProcess;
    QPointer<QObject> empfaenger(kontext);
    prozess->setProcessChannelMode(QProcess::MergedChannels);
    prozess->setStandardInputFile(QProcess::nullDevice());
    schliesseGeerbteDeskriptoren(*prozess);
    auto* uhr = new QTimer(prozess);
    uhr->setSingleShot(true);
    QObject::connect(uhr, &QTimer::timeout, prozess, [prozess] { prozess->kill(); });
    QObject::connect(kontext, &QObject::destroyed, prozess, [prozess] {
        prozess->disconnect();
        prozess->kill();
        prozess->deleteLater();
    });
    QObject::connect(prozess, &QProcess::finished, prozess,
                     [prozess, empfaenger, fertig](int code, QProcess::ExitStatus art) {
                         prozess->deleteLater();
                         const bool normal = art == QProcess::NormalExit;
                         if (empfaenger)
                             fertig({normal && code == 0, normal ? code : -1, QString::fromUtf8(prozess->readAll())});
                     });
    QObject::connect(prozess, &QProcess::errorOccurred, prozess,
                     [prozess, empfaenger, fertig](QProcess::ProcessError fehler) {
                         if (fehler != QProcess::FailedToStart)
                             return;
                         prozess->deleteLater();
                         if (empfaenger)
                             fertig({false, -1, prozess->errorString()});
                     });
    uhr->start(frist);
    prozess->start(programm, argumente, QIODevice::ReadOnly);
}

ProzessAusgang fuehreAus(const QString& programm, const QStringList& argumente, std::chrono::milliseconds frist) {
    QProcess prozess;
    prozess.setProcessChannelMode(QProcess::MergedChannels);
    prozess.setStandardInputFile(QProcess::nullDevice());
    schliesseGeerbteDeskriptoren(prozess);
    prozess.start(programm, argumente, QIODevice::ReadOnly);
    if (!prozess.waitForStarted(static_cast<int>(frist.count())))
        return {false, -1, prozess.errorString()};

    QByteArray ausgabe;
    const auto ende = std::chrono::steady_clock::now() + frist;
    while (prozess.state() != QProcess::NotRunning) {
        const auto rest =
            std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now());
        if (rest.count() <= 0) {
            prozess.kill();
            prozess.waitForFinished(1000);
            ausgabe += prozess.readAll();
            return {false, -1, QString::fromUtf8(ausgabe)};
        }
        prozess.waitForReadyRead(static_cast<int>(std::min<std::int64_t>(rest.count(), 200)));
        ausgabe += prozess.readAll();
    }
    ausgabe += prozess.readAll();
    const bool normal = prozess.exitStatus() == QProcess::NormalExit;
    const int status = normal ? prozess.exitCode() : -1;
    return {normal && status == 0, status, QString::fromUtf8(ausgabe)};
}
