/*
 * Builds a shell command line from plain strings, quoting each one separately so that spaces, $ or
 * quotes in a path reach bash as data.
 */
#include "suche/ShellZitat.h"

QString ShellZitat::zitiere(const QString& wert) {
    QString innen = wert;
    // Close, escaped quote, reopen: a'b becomes 'a'\''b'.
    innen.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + innen + QLatin1Char('\'');
}

QString ShellZitat::treiberBefehl(const QStringList& werte) {
    QStringList zitiert;
    zitiert.reserve(werte.size());
    for (const QString& wert : werte)
        zitiert.append(zitiere(wert));
    return QStringLiteral("setsid -f /bin/bash ") + zitiert.join(QLatin1Char(' ')) +
           QStringLiteral(" >/dev/null 2>&1 </dev/null");
}
