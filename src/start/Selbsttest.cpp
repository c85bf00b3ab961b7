#include "start/Selbsttest.h"

// Placeholder until the search lands.
int Selbsttest::laufe(int, char**, const QString&, const QString&) { return 0; }
