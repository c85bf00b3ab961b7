// SPDX-License-Identifier: GPL-3.0-or-later
#include "laufwerke/Laufwerke.h"

#include "laufwerke/Einhaengeort.h"
#include "laufwerke/Kandidaten.h"
#include "laufwerke/LsblkBaum.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace {

// Lists the drives, measures free space and decides whether a folder lies on a given drive.
// Listing takes either the test images or lsblk's output filtered by kandidaten. For the folder
// question, liegt goes from canonical path to mount entry, to block device, to whole disks, and
// then compares names or, for images, file identity. The helpers read /proc and /sys anew on each
// call, so nothing is cached.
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

// The file a loop device reads ("/sys/block/loop0/loop/backing_file"), if `scheibe` is one.
std::optional<QString> schleifenDatei(const QString& scheibe) {
    if (!scheibe.startsWith(QLatin1String("loop")))
        return std::nullopt;
    QFile datei(QStringLiteral("/sys/block/") + scheibe + QStringLiteral("/loop/backing_file"));
    if (!datei.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The kernel ends the path with a newline, which has to go before the path can be passed to
    // stat.
    const QByteArray pfad = datei.readAll().trimmed();
    return pfad.isEmpty() ? std::nullopt : std::optional(QFile::decodeName(pfad));
}

// The device number of a whole disk ("/sys/block/sdb/dev" says "8:16"), or 0.
dev_t scheibenNummer(const QString& scheibe) {
    QFile datei(QStringLiteral("/sys/block/") + scheibe + QStringLiteral("/dev"));
    if (!datei.open(QIODevice::ReadOnly))
        return 0;
    // "8:16" with its newline becomes the parts 8 and 16, which makedev packs into the form stat
    // reports.
    const QList<QByteArray> teile = datei.readAll().trimmed().split(':');
    return teile.size() == 2 ? makedev(teile[0].toUInt(), teile[1].toUInt()) : 0;
}

} // namespace

namespace Laufwerke {

std::optional<QStringList> testAbbilder() {
    const QByteArray wert = qgetenv("KADRELLO_TESTABBILD");
    if (wert.isEmpty())
        return std::nullopt;
    // A value of just ":" gives an empty list, not nullopt, so liste then shows no drives instead
    // of asking lsblk.
    return QFile::decodeName(wert).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QList<Laufwerk> liste(const Ausfuehrer& ausfuehrer, const SysfsAbfrage& sysfs) {
    // Test images replace the real drives entirely; lsblk is not run.
    if (const std::optional<QStringList> pfade = testAbbilder())
        return abbilder(*pfade);
    const ProzessAusgang ausgang = ausfuehrer(QStringLiteral("lsblk"), lsblkArgumente());
    return kandidaten(leseLsblk(ausgang.ausgabe.toUtf8()), sysfs);
}

QList<Laufwerk> liste() {
    return liste(systemAusfuehrer(), leseSysfsFakten);
}

void liesListe(QObject* kontext, std::function<void(const QList<Laufwerk>&)> fertig) {
    if (const std::optional<QStringList> pfade = testAbbilder()) {
        QTimer::singleShot(0, kontext, [liste = abbilder(*pfade), fertig] { fertig(liste); });
        return;
    }
    // The sysfs facts are a few small reads of files the kernel keeps in memory.
    fuehreAusImHintergrund(QStringLiteral("lsblk"), lsblkArgumente(), kontext, [fertig](const ProzessAusgang& ausgang) {
        fertig(kandidaten(leseLsblk(ausgang.ausgabe.toUtf8()), leseSysfsFakten));
    });
}

qint64 freierPlatz(const QString& ordner) {
    struct statvfs werte {};
    if (ordner.isEmpty() || statvfs(QFile::encodeName(ordner).constData(), &werte) != 0)
        return 0;
    constexpr auto hoechstens = static_cast<unsigned long long>(std::numeric_limits<qint64>::max());
    const unsigned long long block = werte.f_frsize;
    // Dividing the limit avoids the overflow that multiplying first could cause. With 4096-byte
    // blocks, counts above 2^51 - 1 are capped at the maximum. The zero test must come first,
    // since it guards the division.
    if (block != 0 && werte.f_bavail > hoechstens / block)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(werte.f_bavail * block);
}

bool istFat(const QString& ordner) {
    struct statfs werte {};
    return !ordner.isEmpty() && ::statfs(QFile::encodeName(ordner).constData(), &werte) == 0 &&
           werte.f_type == MSDOS_SUPER_MAGIC;
}

bool liegt(const QString& ordner, const Laufwerk& laufwerk) {
    if (laufwerk.id.isEmpty())
        return false;
    // Resolves symlinks, as mountFuer compares path components; a folder that does not exist gives
    // an empty path.
    const QString echt = QFileInfo(ordner).canonicalFilePath();
    if (echt.isEmpty())
        return false;
    const std::optional<MountEintrag> eintrag = mountFuer(leseMountinfo(), echt);
    if (!eintrag)
        return false;
    const std::optional<QString> geraet = blockGeraetVon(*eintrag);
    if (!geraet)
        return false;
    const QStringList scheiben = ganzeLaufwerke(*geraet);
    // A RAID or LVM volume can live on several disks; one match is enough.
    if (!laufwerk.istAbbild)
        return scheiben.contains(laufwerk.id);
    // An image is the card when it is mounted: through a loop device it backs, or as the device node itself.
    struct stat abbild {};
    if (::stat(QFile::encodeName(laufwerk.id).constData(), &abbild) != 0)
        return false;
    return std::any_of(scheiben.cbegin(), scheiben.cend(), [&](const QString& scheibe) {
        // For a device node, st_rdev is the device it stands for, whereas st_dev is only the file
        // system holding the node.
        if (S_ISBLK(abbild.st_mode))
            return scheibenNummer(scheibe) == abbild.st_rdev;
        const std::optional<QString> hinter = schleifenDatei(scheibe);
        struct stat datei {};
        // Device and inode together identify a file, so a symlink or another path to the same
        // image still matches. The test of `hinter` must stay first, because it is dereferenced
        // next.
        return hinter && ::stat(QFile::encodeName(*hinter).constData(), &datei) == 0 && datei.st_dev == abbild.st_dev &&
               datei.st_ino == abbild.st_ino;
    });
}

} // namespace Laufwerke
