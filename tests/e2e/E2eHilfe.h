// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for the end-to-end tests: running the real program, waiting on the event loop, checksums,
// and a loop device that is always detached again.
#include "support/Warten.h"

#include <QByteArray>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace E2e {

// What one run of `kadrello --selbsttest` left behind.
struct Selbsttestausgabe {
    bool beendet = false; // ended on its own within the time allowed
    int status = -1;
    QStringList zeilen; // standard output, split at newlines (the final empty piece dropped)
    QString fehler;     // standard error, shown when a check fails
};

// Runs the built program with `--selbsttest <abbild> <ziel>` in the working folder `ort`; through the command
// `vorsatz` (as "setpriv …" or "prlimit … --") when one is given.
Selbsttestausgabe selbsttest(const QString& abbild, const QString& ziel, const QString& ort, int fristMs = 180'000,
                             const QStringList& vorsatz = {});

// SHA-256 of a whole file; empty when it can't be read.
QByteArray pruefsumme(const QString& pfad);

// The names in a folder, hidden ones included, without "." and "..", sorted by code point.
QStringList eintraege(const QString& ordner);

// A disk image attached to a loop device for as long as this object lives.
class Schleifengeraet {
public:
    // Attaches `abbild`; `geraet()` is empty and `grund()` says why when that was not possible.
    explicit Schleifengeraet(const QString& abbild);
    ~Schleifengeraet();
    Schleifengeraet(const Schleifengeraet&) = delete;
    Schleifengeraet& operator=(const Schleifengeraet&) = delete;

    const QString& geraet() const { return m_geraet; } // "/dev/loopN"
    const QString& grund() const { return m_grund; }

private:
    QString m_geraet;
    QString m_grund;
};

} // namespace E2e
