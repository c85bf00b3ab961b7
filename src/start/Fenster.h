#pragma once

// The window mode: the Qt application with one window per `Hauptansicht`.
namespace Fenster {
int oeffne(int argc, char** argv);
} // namespace Fenster
