// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "suche/Suche.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A headless search of a disk-image file, reported line by line on standard output.
namespace Selbsttest {

// Never returns normally: ends the process with status 0 when the run is over, calling `zumSchluss` first.
int laufe(int argc, char** argv, const QString& abbild, const QString& ziel, std::function<void()> zumSchluss = {});

// Decides which progress samples are printed: the first always, then one whenever the share read has grown
// by a quarter since the last printed line, and the full share once.
class Fortschrittsprobe {
public:
    // The progress line for this sample, or nothing when it isn't printed.
    std::optional<QString> probe(const Fortschritt& fortschritt, qsizetype anzahlFunde);

private:
    double m_zuletzt = -1.0;
};

// The state as declared in code, `fehler("…")` with the text escaped.
QString zustandsText(const Suche::Zustand& zustand);
QString fundZeile(const Fund& fund);
// `eintraege` in any order; they are sorted by code point.
QString gespeichertZeile(const QString& ordner, QStringList eintraege);

} // namespace Selbsttest
