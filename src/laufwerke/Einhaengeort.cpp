// SPDX-License-Identifier: GPL-3.0-or-later
#include "laufwerke/Einhaengeort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Device-mapper stacks are shallow; a bound keeps a looping fake tree from recursing forever.
constexpr int maxTiefe = 16;

// mountinfo writes blank, tab, newline and backslash as three octal digits after a backslash.
QString entschluessele(const QByteArray& feld) {
    const auto oktal = [](char c) { return c >= '0' && c <= '7'; };
    QByteArray klar;
    klar.reserve(feld.size());
    for (qsizetype i = 0; i < feld.size(); ++i) {
        // A backslash without three octal digits behind it is copied unchanged.
        if (feld.at(i) == '\\' && i + 3 < feld.size() && oktal(feld.at(i + 1)) && oktal(feld.at(i + 2)) &&
            oktal(feld.at(i + 3))) {
            // For "\040" this gives 0, 4 << 3 and 0, together 32, a blank.
            klar.append(static_cast<char>(((feld.at(i + 1) - '0') << 6) | ((feld.at(i + 2) - '0') << 3) |
                                          (feld.at(i + 3) - '0')));
            i += 3;
            continue;
        }
        klar.append(feld.at(i));
    }
    // Decoding waits until all bytes are restored, because one character of a name may span
    // several of them.
    return QFile::decodeName(klar);
}

bool liegtUnter(const QString& pfad, const QString& mountpoint) {
    // The root needs its own case: the test below would look for a second slash right after the
    // first.
    if (mountpoint == QLatin1String("/"))
        return pfad.startsWith(QLatin1Char('/'));
    // The character behind the prefix must be a slash, or "/media/ab" would count as lying under
    // "/media/a". It exists, since a longer path is the only way to start with the mountpoint
    // without equalling it.
    return pfad == mountpoint || (pfad.startsWith(mountpoint) && pfad.at(mountpoint.size()) == QLatin1Char('/'));
}

std::optional<MountEintrag> leseZeile(const QByteArray& zeile) {
    // Splitting at blanks is sound because blanks inside a field are still escaped here.
    const QList<QByteArray> felder = zeile.split(' ');
    // id parent major:minor root mountpoint options [optional fields…] - fstype source superoptions
    const qsizetype trenner = felder.indexOf(QByteArray("-"), 6);
    // The number of optional fields varies, so the source is found relative to the "-", which is
    // searched for from index 6 on.
    if (felder.size() < 6 || trenner < 0 || trenner + 2 >= felder.size())
        return std::nullopt;
    return MountEintrag{entschluessele(felder.at(4)), entschluessele(felder.at(trenner + 2)),
                        QString::fromLatin1(felder.at(2))};
}

// Follows a block device down to the disks that carry it: a mapped device is replaced by its
// slaves, each resolved in the same way, and a partition by its disk. With dm-0 on sda2, the path
// is dm-0, sda2, sda. An unknown device or one beyond the depth limit yields an empty list.
QStringList ganzeLaufwerke(const QString& geraet, const QString& sysWurzel, int tiefe) {
    if (geraet.isEmpty() || geraet.contains(QLatin1Char('/')) || tiefe > maxTiefe)
        return {};
    const QString ordner = sysWurzel + QLatin1String("/class/block/") + geraet;
    if (!QFileInfo::exists(ordner))
        return {};
    const QStringList slaves = QDir(ordner + QLatin1String("/slaves"))
                                   .entryList(QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    if (!slaves.isEmpty()) {
        QStringList laufwerke;
        // Two slaves may be partitions of one disk, which is listed just once.
        for (const QString& slave : slaves)
            for (const QString& laufwerk : ganzeLaufwerke(slave, sysWurzel, tiefe + 1))
                if (!laufwerke.contains(laufwerk))
                    laufwerke.append(laufwerk);
        return laufwerke;
    }
    // A partition's sysfs folder sits inside its disk's folder.
    if (QFileInfo::exists(ordner + QLatin1String("/partition")))
        return {QFileInfo(QFileInfo(ordner).canonicalFilePath()).dir().dirName()};
    // With neither slaves nor a partition entry, the device is itself the whole drive.
    return {geraet};
}

} // namespace

std::optional<MountEintrag> mountFuer(const QByteArray& mountinfo, const QString& pfad) {
    std::optional<MountEintrag> bester;
    for (const QByteArray& zeile : mountinfo.split('\n')) {
        const std::optional<MountEintrag> eintrag = leseZeile(zeile);
        if (!eintrag || !liegtUnter(pfad, eintrag->mountpoint))
            continue;
        // The longest mountpoint wins as the closest one above the path. At equal length the later
        // line replaces the earlier, since a later mount on the same folder covers the one before.
        if (!bester || eintrag->mountpoint.size() >= bester->mountpoint.size())
            bester = eintrag;
    }
    return bester;
}

QStringList ganzeLaufwerke(const QString& geraet, const QString& sysWurzel) {
    return ganzeLaufwerke(geraet, sysWurzel, 0);
}

std::optional<QString> blockGeraetVon(const MountEintrag& eintrag, const QString& sysWurzel) {
    if (eintrag.quelle.startsWith(QLatin1String("/dev/"))) {
        // /dev/mapper/luks-… and /dev/disk/by-…/… are links to the kernel's own name.
        const QString echt = QFileInfo(eintrag.quelle).canonicalFilePath();
        // canonicalFilePath is empty for a path that doesn't exist; the name as written is tried
        // then.
        const QString knoten = echt.isEmpty() ? eintrag.quelle : echt;
        const QString name = QFileInfo(knoten).fileName();
        if (QFileInfo::exists(sysWurzel + QLatin1String("/class/block/") + name))
            return name;
    }
    // Reached when the source names no block device known to sysfs: the major:minor number, such
    // as "8:1", leads to the device's folder, whose name is the kernel's.
    const QFileInfo nummer(sysWurzel + QLatin1String("/dev/block/") + eintrag.geraetNummer);
    if (!eintrag.geraetNummer.isEmpty() && nummer.exists())
        return QFileInfo(nummer.canonicalFilePath()).fileName();
    return std::nullopt;
}
