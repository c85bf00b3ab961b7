// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>

// Repairs an MP4/MOV clip whose index (`moov`) is lost, with the codec set-up of a healthy clip of the
// same camera: the walk through its `mdat` finds pictures and sound, the mov muxer writes them anew.
namespace reparatur {

struct Reparaturangaben {
    QString kaputt;         // the carved file
    QString roh;            // optional: the card's bytes from the carved file's start on, for an `mdat`
                            // that runs past the carved end (an interrupted recording)
    QStringList referenzen; // candidates, best first: playable, undamaged clips of the same search
    int ausgabe = -1;       // an empty regular file open for writing and seeking; not closed here
    std::chrono::milliseconds frist = std::chrono::minutes(10);
};

enum class Ausgang {
    Repariert,
    KeinMdat,       // not an MP4/MOV whose media data can be walked
    KeineReferenz,  // no candidate's codec set-up fits the pictures in the file
    NichtsGefunden, // what decodes is a second or less of what the bytes could hold
    Frist,          // the deadline ended the repair
    Fehler,         // reading or writing failed
};

struct Reparaturergebnis {
    Ausgang ausgang = Ausgang::Fehler;
    QString referenz;          // the candidate used
    QString format;            // "mp4" or "mov": what the output holds
    int bilder = 0;            // pictures written
    int tonrahmen = 0;         // AAC frames written (0 for PCM)
    double sekunden = 0;       // duration of the pictures written
    std::uint64_t gelesen = 0; // bytes of media data walked

    bool repariert() const { return ausgang == Ausgang::Repariert; }
};

// Never throws; never takes much longer than `auftrag.frist`, whatever the files hold. Safe on any
// thread. On any outcome but Repariert the output file's contents are meaningless.
Reparaturergebnis repariere(const Reparaturangaben& auftrag);

} // namespace reparatur
