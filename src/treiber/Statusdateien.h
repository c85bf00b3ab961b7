// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Deskriptor.h"
#include "treiber/Protokoll.h"

#include <QByteArray>

// The driver's notes in the work folder, written relative to its descriptor, so renaming the folder changes
// nothing. Whatever stands under a note's name (a link, a FIFO, a folder) is replaced, never followed or
// waited on, and each note appears whole.
class Statusdateien {
public:
    explicit Statusdateien(int arbeitsordner) : m_ordner(arbeitsordner) {}

    // Removes the notes of an earlier driver, leaves this one's pid and start time, and takes the room of the
    // end marker and of the last status line now, so that they still arrive on a destination filled up since.
    void beginne();
    // Appends one status line to `.fortschritt`; the last "Pass …" line also goes into `.stand` at the end.
    void fortschritt(const QByteArray& zeile);
    // `.lesefehler`: the source's unreadable places and their bytes.
    void lesefehler(qint64 stellen, qint64 bytes);
    // `.abbild` with the image's name, `.sicherung` with one line of the copy's progress.
    void abbild(const QByteArray& name);
    void sicherung(const QByteArray& zeile);
    // `.fertig` with its word: the last thing the driver writes.
    void beende(Protokoll::Ende ende);

private:
    int m_ordner;
    Deskriptor m_log;
    Deskriptor m_platz;      // the end marker's room, written and renamed at the end
    Deskriptor m_standPlatz; // the same for `.stand`
    QByteArray m_letzterStand;
};
