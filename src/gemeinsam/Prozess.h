// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class QObject;
class QProcess;

// Outcome of one external tool run: `ok` only when it ran and exited with status 0.
struct ProzessAusgang {
    bool ok = false;
    int status = -1; // exit status, -1 when it never ran or was killed
    QString ausgabe; // standard output and error in one stream, invalid UTF-8 replaced
};

// Runs `programm` with `argumente` (no shell), waits for it and returns what it printed.
// Blocks the calling thread; a tool that outlives `frist` is killed.
ProzessAusgang fuehreAus(const QString& programm, const QStringList& argumente,
                         std::chrono::milliseconds frist = std::chrono::seconds(60));

// Runs `programm` with `argumente` (no shell) without blocking: `fertig` gets what it printed, on the thread of
// `kontext`, once it has ended (a tool that outlives `frist` is killed), unless `kontext` is gone by then.
void fuehreAusImHintergrund(const QString& programm, const QStringList& argumente, QObject* kontext,
                            std::function<void(const ProzessAusgang&)> fertig,
                            std::chrono::milliseconds frist = std::chrono::seconds(60));

// The seam for tools that run without blocking the GUI thread.
using HintergrundAusfuehrer = std::function<void(const QString& programm, const QStringList& argumente,
                                                 QObject* kontext, std::function<void(const ProzessAusgang&)> fertig)>;

// The seam through which Kadrello runs external tools, so tests can put a fake in its place.
using Ausfuehrer = std::function<ProzessAusgang(const QString& programm, const QStringList& argumente)>;

// The real system behind that seam.
inline const Ausfuehrer& systemAusfuehrer() {
    static const Ausfuehrer ausfuehrer = [](const QString& programm, const QStringList& argumente) {
        return fuehreAus(programm, argumente);
    };
    return ausfuehrer;
}

// Makes every descriptor the child would inherit close on exec (Qt 6.4 has no flag for it).
void schliesseGeerbteDeskriptoren(QProcess& prozess);

// The same, from inside a forked child before exec: only async-signal-safe calls.
void markiereDeskriptorenCloexec();
