// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/Treiber.h"

#include "suche/StatusDatei.h"
#include "treiber/Protokoll.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <signal.h>

namespace {

QByteArray liesKlein(const QString& pfad) {
    return StatusDatei::lies(pfad, 4096).value_or(QByteArray());
}

// Field 22 of /proc/<pid>/stat, counted after the command name, which may itself hold blanks and ')'.
// A zombie has ended, whatever its start time says.
std::optional<QByteArray> startzeit(qint64 pid) {
    const QByteArray stat = liesKlein(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype klammer = stat.lastIndexOf(')');
    if (klammer < 0)
        return std::nullopt;
    const QList<QByteArray> felder = stat.mid(klammer + 1).simplified().split(' ');
    if (felder.size() < 20)
        return std::nullopt;
    if (felder.at(0) == "Z" || felder.at(0) == "X")
        return QByteArray("beendet");
    return felder.at(19); // the fields after the name begin with field 3
}

} // namespace

Treiber::Leben Treiber::leben(const QString& arbeitsordner) {
    const QByteArray roh = liesKlein(arbeitsordner + QLatin1Char('/') + QLatin1String(Protokoll::treiber));
    const QList<QByteArray> teile = roh.simplified().split(' ');
    bool ok = false;
    const qint64 pid = teile.value(0).toLongLong(&ok);
    if (!ok || pid <= 0 || teile.size() < 2)
        return Leben::Unbekannt;
    if (const auto zeit = startzeit(pid)) {
        if (*zeit == teile.at(1))
            return Leben::Lebt;
        // Without its line end the note may still be half written.
        return roh.endsWith('\n') ? Leben::Tot : Leben::Unbekannt;
    }
    // /proc mounted with hidepid may hide a driver another process started: the kernel still answers a signal 0.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
        return Leben::Lebt;
    return Leben::Tot;
}

std::optional<QString> Treiber::ende(const QString& arbeitsordner) {
    // Anything but a regular file under the name is not the driver's word.
    const std::optional<QByteArray> wort =
        StatusDatei::lies(arbeitsordner + QLatin1Char('/') + QLatin1String(Protokoll::fertig), 256);
    if (!wort)
        return std::nullopt;
    return QString::fromUtf8(*wort).trimmed();
}

std::optional<Treiber::Lesefehler> Treiber::lesefehler(const QString& arbeitsordner) {
    const QList<QByteArray> teile =
        liesKlein(arbeitsordner + QLatin1Char('/') + QLatin1String(Protokoll::lesefehler)).trimmed().split(' ');
    bool stellenOk = false;
    bool bytesOk = false;
    const Lesefehler gezaehlt{teile.value(0).toLongLong(&stellenOk), teile.value(1).toLongLong(&bytesOk)};
    if (teile.size() != 2 || !stellenOk || !bytesOk || gezaehlt.stellen <= 0 || gezaehlt.bytes < 0)
        return std::nullopt;
    return gezaehlt;
}

std::optional<Fortschritt> Treiber::fortschritt(const QString& arbeitsordner) {
    // Only the last status line counts, so only the file's tail is read, however long the search ran.
    constexpr qint64 logEnde = 16384;
    const auto text =
        Fortschritt::ende(arbeitsordner + QLatin1Char('/') + QLatin1String(Protokoll::fortschritt), logEnde);
    return text ? Fortschritt::aus(*text) : std::nullopt;
}

std::optional<Treiber::Sicherung> Treiber::sicherung(const QString& arbeitsordner) {
    const QList<QByteArray> teile =
        liesKlein(arbeitsordner + QLatin1Char('/') + QLatin1String(Protokoll::sicherung)).trimmed().split(' ');
    if (teile.size() != 6)
        return std::nullopt;
    qint64 werte[6] = {};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        werte[i] = teile.at(i).toLongLong(&ok);
        if (!ok || (werte[i] < 0 && i != 5))
            return std::nullopt;
    }
    if (werte[0] < 1)
        return std::nullopt;
    return Sicherung{werte[0], werte[1], werte[2],
                     werte[3], werte[4], werte[5] >= 0 ? std::optional<qint64>(werte[5]) : std::nullopt};
}

std::optional<QString> Treiber::abbild(const QString& arbeitsordner) {
    const QString name =
        QString::fromUtf8(liesKlein(arbeitsordner + QLatin1Char('/') + QLatin1String(Protokoll::abbild))).trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')) ||
        !name.endsWith(QLatin1String(".img")))
        return std::nullopt;
    return name;
}
