#pragma once

#include <QString>

// Files shipped beside the program: the driver script and the carver.
namespace Ressourcen {
// The installed resource folder (in a build tree the one beside bin/), then $KADRELLO_RESSOURCEN,
// then the bare name.
QString pfad(const QString& name);

// The same lookup with the resource folder given, so it can be tested without installing anything.
QString pfad(const QString& name, const QString& ressourcenOrdner);

// <bindir>/../share/kadrello of the running program.
QString ordner();
} // namespace Ressourcen
