#pragma once

#include <QString>
#include <QStringList>

// Quoting for the one command Kadrello hands to a shell: the administrator launch of the driver.
namespace ShellZitat {

// `wert` in single quotes, each ' inside written as '\'' so the shell passes it on unchanged.
QString zitiere(const QString& wert);

// "setsid -f /bin/bash 'a' 'b' … >/dev/null 2>&1 </dev/null": the driver in a session of its own,
// without a terminal and with all output discarded, so the shell returns at once.
QString treiberBefehl(const QStringList& werte);

} // namespace ShellZitat
