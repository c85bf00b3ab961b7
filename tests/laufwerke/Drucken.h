// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Readable failure messages: GoogleTest would print Qt values as raw bytes.
#include "laufwerke/Laufwerk.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const Laufwerk& laufwerk, std::ostream* os) {
    *os << "{" << laufwerk.id.toStdString() << ", \"" << laufwerk.name.toStdString() << "\", " << laufwerk.groesse
        << (laufwerk.istAbbild ? ", Abbild}" : "}");
}
