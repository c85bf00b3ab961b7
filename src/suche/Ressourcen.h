#pragma once

#include <QString>

// Files shipped beside the program: the driver script and the carver.
namespace Ressourcen {
// The installed resource folder (or the build's), then $KADRELLO_RESSOURCEN, then the bare name.
QString pfad(const QString& name);
} // namespace Ressourcen
