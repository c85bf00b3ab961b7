// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Files the program runs beside itself: its own helpers (the search driver) and Debian's carver.
namespace Ressourcen {
// The program's own folder of helpers (in a build tree the one beside bin/), then, for the carver, the
// system's photorec, then $KADRELLO_RESSOURCEN, then the bare name.
QString pfad(const QString& name);

// The same lookup with the helper folder given, so it can be tested without installing anything.
QString pfad(const QString& name, const QString& ressourcenOrdner);

// The helper folder of the running program: <libexecdir>/kadrello, reached from its bin folder.
QString ordner();

// The helper folder of a program that lies in `programmOrdner`.
QString ordnerNeben(const QString& programmOrdner);
} // namespace Ressourcen
