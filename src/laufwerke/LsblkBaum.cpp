// SPDX-License-Identifier: GPL-3.0-or-later
#include "laufwerke/LsblkBaum.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// lsblk nests at most a handful of levels (disk, partition, LUKS, LVM, RAID); anything deeper is garbage.
constexpr int maxTiefe = 32;

// Tests the JSON type first because QJsonValue::toBool gives false for anything but a real
// boolean, which would lose "1" and 1. Null and missing values match no branch and end as false.
bool alsBool(const QJsonValue& wert) {
    if (wert.isBool())
        return wert.toBool();
    if (wert.isDouble())
        return wert.toDouble() == 1.0;
    if (wert.isString())
        return wert.toString() == QLatin1String("1");
    return false;
}

qint64 alsGroesse(const QJsonValue& wert) {
    // Stays negative for null, missing or boolean values, so the range check at the end turns them
    // into 0.
    double zahl = -1;
    if (wert.isDouble()) {
        zahl = wert.toDouble();
    } else if (wert.isString()) {
        bool ok = false;
        // Parsed as an integer, not through double, so sizes above 2^53 stay exact.
        const qint64 ganz = wert.toString().toLongLong(&ok);
        return ok && ganz > 0 ? ganz : 0;
    }
    // 2^63 itself doesn't fit; doubles beyond it would overflow the cast.
    return zahl > 0 && zahl < 9.2e18 ? static_cast<qint64>(zahl) : 0;
}

QString alsText(const QJsonValue& wert) {
    return wert.isString() ? wert.toString() : QString();
}

// Keeps "no value" apart from an empty string, which alsText merges into one.
std::optional<QString> alsOptionalerText(const QJsonValue& wert) {
    if (wert.isString())
        return wert.toString();
    return std::nullopt;
}

QStringList mountpointsVon(const QJsonObject& objekt) {
    QStringList liste;
    // A missing or null column yields an empty array here, so the loop simply doesn't run.
    const QJsonValue mehrere = objekt.value(QLatin1String("mountpoints"));
    for (const QJsonValue& eintrag : mehrere.toArray())
        if (eintrag.isString() && !eintrag.toString().isEmpty())
            liste.append(eintrag.toString());
    // Older lsblk knows only the singular column.
    const QJsonValue einer = objekt.value(QLatin1String("mountpoint"));
    // Asked only when the array gave nothing, so a mount point present in both columns is not
    // listed twice.
    if (liste.isEmpty() && einer.isString() && !einer.toString().isEmpty())
        liste.append(einer.toString());
    return liste;
}

// Declared ahead because leseGeraet and leseGeraete call each other, one step per level of the
// tree.
std::vector<LsblkGeraet> leseGeraete(const QJsonValue& wert, int tiefe);

LsblkGeraet leseGeraet(const QJsonObject& objekt, int tiefe) {
    LsblkGeraet geraet;
    geraet.name = alsText(objekt.value(QLatin1String("name")));
    geraet.pfad = alsText(objekt.value(QLatin1String("path")));
    // Without a name the path stays empty rather than becoming a bare "/dev/".
    if (geraet.pfad.isEmpty() && !geraet.name.isEmpty())
        geraet.pfad = QLatin1String("/dev/") + geraet.name;
    geraet.groesse = alsGroesse(objekt.value(QLatin1String("size")));
    geraet.typ = alsText(objekt.value(QLatin1String("type")));
    geraet.rm = alsBool(objekt.value(QLatin1String("rm")));
    geraet.hotplug = alsBool(objekt.value(QLatin1String("hotplug")));
    geraet.tran = alsText(objekt.value(QLatin1String("tran")));
    geraet.subsystems = alsText(objekt.value(QLatin1String("subsystems")));
    geraet.model = alsOptionalerText(objekt.value(QLatin1String("model")));
    geraet.label = alsOptionalerText(objekt.value(QLatin1String("label")));
    geraet.fstype = alsText(objekt.value(QLatin1String("fstype")));
    geraet.mountpoints = mountpointsVon(objekt);
    geraet.kinder = leseGeraete(objekt.value(QLatin1String("children")), tiefe + 1);
    return geraet;
}

std::vector<LsblkGeraet> leseGeraete(const QJsonValue& wert, int tiefe) {
    std::vector<LsblkGeraet> geraete;
    // Ends the recursion: a device without "children" passes a non-array. Top-level devices have
    // depth 0, so depths 0 to 32 are read; anything deeper is cut off while its ancestors stay in
    // the result.
    if (!wert.isArray() || tiefe > maxTiefe)
        return geraete;
    for (const QJsonValue& eintrag : wert.toArray())
        if (eintrag.isObject())
            geraete.push_back(leseGeraet(eintrag.toObject(), tiefe));
    return geraete;
}

} // namespace

std::vector<LsblkGeraet> leseLsblk(const QByteArray& ausgabe) {
    // The runner mixes standard error in; lsblk's warnings ("failed to get device path") come first.
    const qsizetype anfang = ausgabe.indexOf('{');
    if (anfang < 0)
        return {};
    QJsonParseError fehler{};
    const QJsonDocument dokument = QJsonDocument::fromJson(ausgabe.mid(anfang), &fehler);
    // Any parse error, including text after the closing brace, discards the whole output, so
    // callers never see half a tree.
    if (fehler.error != QJsonParseError::NoError || !dokument.isObject())
        return {};
    return leseGeraete(dokument.object().value(QLatin1String("blockdevices")), 0);
}

// Depth-first search by exact text: "/" doesn't match "/home". A root file system in an encrypted
// volume on sdb2 is still found when asking about sdb.
bool enthaeltMountpoint(const LsblkGeraet& geraet, const QString& mountpoint) {
    if (geraet.mountpoints.contains(mountpoint))
        return true;
    for (const LsblkGeraet& kind : geraet.kinder)
        if (enthaeltMountpoint(kind, mountpoint))
            return true;
    return false;
}

QStringList lsblkArgumente() {
    // Without -b lsblk prints sizes such as "29.8G", which alsGroesse would turn into 0, and
    // kandidaten drops devices of size 0. The column list must follow -o as a single argument.
    return {QStringLiteral("-J"), QStringLiteral("-b"), QStringLiteral("-o"),
            QStringLiteral("NAME,PATH,SIZE,TYPE,RM,HOTPLUG,TRAN,SUBSYSTEMS,MODEL,LABEL,FSTYPE,MOUNTPOINTS,PKNAME")};
}
