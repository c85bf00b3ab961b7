#include "laufwerke/Laufwerke.h"

// Placeholder until the drive enumeration lands.
namespace Laufwerke {
QList<Laufwerk> liste() { return {}; }
std::optional<QStringList> testAbbilder() { return std::nullopt; }
qint64 freierPlatz(const QString&) { return 0; }
bool liegt(const QString&, const Laufwerk&) { return false; }
Ausgang aushaengen(const Laufwerk&, const Ausfuehrer&) { return {true, {}}; }
Ausgang einhaengen(const Laufwerk&, const Ausfuehrer&) { return {true, {}}; }
} // namespace Laufwerke
