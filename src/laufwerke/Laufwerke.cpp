// SPDX-License-Identifier: GPL-3.0-or-later
#include "laufwerke/Laufwerke.h"

#include "laufwerke/Einhaengeort.h"
#include "laufwerke/Kandidaten.h"
#include "laufwerke/LsblkBaum.h"

#include <QFile>
#include <QFileInfo>
#include <limits>
#include <sys/statvfs.h>

namespace {

QList<Laufwerk> abbilder(const QStringList& pfade) {
    QList<Laufwerk> liste;
    for (const QString& pfad : pfade) {
        const QFileInfo info(pfad);
        // A folder or a device node is no image; one we can't read couldn't be searched.
        if (!info.isFile() || !info.isReadable())
            continue;
        liste.append(Laufwerk{pfad, QStringLiteral("Testkarte ") + info.fileName(), info.size(), true});
    }
    return liste;
}

QByteArray leseMountinfo() {
    QFile datei(QStringLiteral("/proc/self/mountinfo"));
    // A proc file reports size 0: read until it ends.
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

} // namespace

namespace Laufwerke {

std::optional<QStringList> testAbbilder() {
    const QByteArray wert = qgetenv("KADRELLO_TESTABBILD");
    if (wert.isEmpty())
        return std::nullopt;
    return QFile::decodeName(wert).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QList<Laufwerk> liste(const Ausfuehrer& ausfuehrer, const SysfsAbfrage& sysfs) {
    if (const std::optional<QStringList> pfade = testAbbilder())
        return abbilder(*pfade);
    const ProzessAusgang ausgang = ausfuehrer(QStringLiteral("lsblk"), lsblkArgumente());
    return kandidaten(leseLsblk(ausgang.ausgabe.toUtf8()), sysfs);
}

QList<Laufwerk> liste() {
    return liste(systemAusfuehrer(), leseSysfsFakten);
}

qint64 freierPlatz(const QString& ordner) {
    struct statvfs werte {};
    if (ordner.isEmpty() || statvfs(QFile::encodeName(ordner).constData(), &werte) != 0)
        return 0;
    constexpr auto hoechstens = static_cast<unsigned long long>(std::numeric_limits<qint64>::max());
    const unsigned long long block = werte.f_frsize;
    if (block != 0 && werte.f_bavail > hoechstens / block)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(werte.f_bavail * block);
}

bool liegt(const QString& ordner, const Laufwerk& laufwerk) {
    if (laufwerk.istAbbild || laufwerk.id.isEmpty())
        return false;
    const QString echt = QFileInfo(ordner).canonicalFilePath();
    if (echt.isEmpty())
        return false;
    const std::optional<MountEintrag> eintrag = mountFuer(leseMountinfo(), echt);
    if (!eintrag)
        return false;
    const std::optional<QString> geraet = blockGeraetVon(*eintrag);
    return geraet && ganzeLaufwerke(*geraet).contains(laufwerk.id);
}

} // namespace Laufwerke
