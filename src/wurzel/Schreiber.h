// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Deskriptor.h"

#include <QByteArray>

#include <optional>
#include <utility>
#include <sys/types.h>

// Writes the driver's status files into the work folder with the user's rights, never root's: a child
// process that dropped to the user before it touches a file, fed one line per file through a pipe.
// Whatever the user's processes do in their own folder, they can't turn these writes against root.
class Schreiber {
public:
    // `arbeitsordner` stays open in the child; every other descriptor of this process is closed there.
    static std::optional<Schreiber> starte(int arbeitsordner, uid_t nutzer, gid_t gruppe);
    Schreiber(Schreiber&& anderer) noexcept : m_rohr(std::move(anderer.m_rohr)), m_kind(std::exchange(anderer.m_kind, -1)) {}
    Schreiber& operator=(Schreiber&&) = delete;
    ~Schreiber();

    // ".treiber": "<pid> <start time>" of the driver.
    void treiber(const QByteArray& zeile);
    // Appends one status line to ".fortschritt".
    void fortschritt(const QByteArray& zeile);
    // ".fertig" with its word, then the child ends; waits for it.
    void fertig(const QByteArray& wort);

private:
    Schreiber(Deskriptor rohr, pid_t kind) : m_rohr(std::move(rohr)), m_kind(kind) {}
    void sende(char art, const QByteArray& zeile);
    void warte();

    Deskriptor m_rohr;
    pid_t m_kind = -1;
};
