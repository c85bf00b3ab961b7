// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fund/Medienauswertung.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

// The messages between the program and its evaluation workers over a pipe. Each is a frame: its
// length (4 bytes, little-endian), then the body, which starts with its kind. A worker answers each
// request with exactly one message of the same kind, in order. New kinds add a value to `Art`.
namespace Botschaft {

enum class Art : quint8 {
    Auswertung = 1, // request: path and deadline; answer: a Medienauswertung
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
};

QByteArray anfrage(const Anfrage& anfrage);
std::optional<Anfrage> leseAnfrage(const QByteArray& inhalt);

QByteArray antwort(const Medienauswertung& auswertung);
// What a worker answered, checked as if it came from the file itself: a duration that is not
// finite and positive, or a thumbnail larger than a thumbnail can be, makes the answer invalid.
std::optional<Medienauswertung> leseAntwort(const QByteArray& inhalt);

} // namespace Botschaft
