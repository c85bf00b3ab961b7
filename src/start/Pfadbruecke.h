// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

// Qt carries a file name that is not valid UTF-8 only with replacement characters, which would name another
// file. For such a command-line path a private folder gets a link with a plain name that points at the bytes
// as they were given; everything downstream uses the link, and the kernel follows it to exactly the file or
// folder the person named. Paths that survive the trip through QString are used as they are.
class Pfadbruecke {
public:
    Pfadbruecke() = default;
    Pfadbruecke(const Pfadbruecke&) = delete;
    Pfadbruecke& operator=(const Pfadbruecke&) = delete;
    ~Pfadbruecke() { raeumeAuf(); }

    // The path as Qt can carry it; nothing when a link was needed and couldn't be made. With
    // `ordnerAnlegen` a missing folder is created first, as the search would create its destination.
    std::optional<QString> weg(const std::string& bytes, bool ordnerAnlegen = false);

    // Removes the links and their folder; safe to call more than once.
    void raeumeAuf();

private:
    QByteArray m_ordner;
    int m_anzahl = 0;
};
