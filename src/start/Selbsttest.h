#pragma once

#include <QString>

// A headless search of a disk-image file, reported line by line on standard output.
namespace Selbsttest {
// Never returns normally: ends the process with status 0 when the run is over.
int laufe(int argc, char** argv, const QString& abbild, const QString& ziel);
} // namespace Selbsttest
