// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fund/Medienauswertung.h"
#include "fund/Reparaturbericht.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The messages between the program and its evaluation workers over a pipe. Each is a frame: its
// length (4 bytes, little-endian), then the body, which starts with its kind. A worker answers each
// request with exactly one message of the same kind, in order. New kinds add a value to `Art`.
namespace Botschaft {

enum class Art : quint8 {
    Auswertung = 1, // request: path and deadline; answer: a Medienauswertung
    Reparatur = 2,  // request: the broken clip, its raw file, the references, the output descriptor and
                    // the deadline; answer: a Reparaturbericht
};

// No message comes near this; a longer length means the stream is broken.
inline constexpr qsizetype hoechstensBytes = 4 * 1024 * 1024;

QByteArray rahmen(const QByteArray& inhalt);

// Takes the first complete frame off the front of `puffer`: its body, or nothing while it is
// incomplete. `kaputt` is set (and nothing taken) when the length is out of bounds.
std::optional<QByteArray> nimmRahmen(QByteArray& puffer, bool& kaputt);

struct Anfrage {
    Art art = Art::Auswertung;
    QString pfad;
    std::chrono::milliseconds frist{0};
    // Reparatur only:
    QString roh;            // the card's bytes from the clip's start on; empty without one
    QStringList referenzen; // best first
    int ausgabe = -1;       // the worker's descriptor of its one output file
};

QByteArray anfrage(const Anfrage& anfrage);
std::optional<Anfrage> leseAnfrage(const QByteArray& inhalt);

QByteArray antwort(const Medienauswertung& auswertung);
// What a worker answered, checked as if it came from the file itself: a duration that is not
// finite and positive, or a thumbnail larger than a thumbnail can be, makes the answer invalid.
std::optional<Medienauswertung> leseAntwort(const QByteArray& inhalt);

QByteArray reparaturAntwort(const Reparaturbericht& bericht);
// A repair that claims pictures without a format, or a duration that is not finite, is invalid.
std::optional<Reparaturbericht> leseReparaturAntwort(const QByteArray& inhalt);

} // namespace Botschaft
