// SPDX-License-Identifier: GPL-3.0-or-later
#include "laufwerke/Kandidaten.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// Turns lsblk's device tree into the list of drives offered to the user. kandidaten walks the
// top-level devices, drops the one holding the running system and hands each of the others to
// alsKandidat, which either rejects it or builds a Laufwerk. Name, type and size are judged first,
// so sysfs is asked only about mmc devices that passed. No state is kept between calls.
bool istExtern(const QString& tran) {
    return tran == QLatin1String("usb") || tran == QLatin1String("ieee1394") || tran == QLatin1String("sbp");
}

// Compares whole components of the colon-separated list: "block:mmc:pci" matches,
// "block:mmc_host:pci" does not.
bool amMmcBus(const LsblkGeraet& geraet) {
    return geraet.tran == QLatin1String("mmc") ||
           geraet.subsystems.split(QLatin1Char(':')).contains(QLatin1String("mmc"));
}

// Parts of an eMMC that the kernel shows as disks of their own, and swap in RAM.
bool istNieEineKarte(const LsblkGeraet& geraet) {
    static const QRegularExpression mmcBoot(QStringLiteral("^mmcblk\\d+boot\\d+$"));
    // A size of 0 also stands for one lsblk did not give, so a reader slot without a card drops
    // out here.
    return geraet.name.startsWith(QLatin1String("zram")) || geraet.name.endsWith(QLatin1String("rpmb")) ||
           mmcBoot.match(geraet.name).hasMatch() || geraet.typ == QLatin1String("loop") || geraet.groesse <= 0;
}

QString ohneRandLeerzeichen(const QString& text) {
    // Only spaces and tabs: a line break inside a model name is kept as it is.
    qsizetype anfang = 0;
    qsizetype ende = text.size();
    const auto leer = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (anfang < ende && leer(text.at(anfang)))
        ++anfang;
    while (ende > anfang && leer(text.at(ende - 1)))
        --ende;
    // For text of nothing but blanks both ends meet and the result is empty, which anzeigeName
    // treats as no model.
    return text.mid(anfang, ende - anfang);
}

std::optional<QString> ersterVolumeName(const LsblkGeraet& geraet) {
    for (const LsblkGeraet& kind : geraet.kinder)
        if (kind.label)
            return kind.label;
    return std::nullopt;
}

std::optional<Laufwerk> alsKandidat(const LsblkGeraet& geraet, const SysfsAbfrage& sysfs) {
    if (geraet.name.isEmpty() || istNieEineKarte(geraet))
        return std::nullopt;
    // An empty or unknown transport counts as internal, so such a device must qualify through rm,
    // hotplug or an SD type.
    const bool intern = !istExtern(geraet.tran);
    const bool wechselbar = geraet.rm || geraet.hotplug;
    QString model = geraet.model.value_or(QString());
    bool sd = false;
    if (amMmcBus(geraet)) {
        // Calling an empty std::function would throw, so without a lookup the facts simply stay
        // absent.
        const SysfsFakten fakten = sysfs ? sysfs(geraet.name) : SysfsFakten{};
        // Soldered eMMC is the machine's own storage, however lsblk judges its hotplug flag.
        if (fakten.typ && *fakten.typ != QLatin1String("SD"))
            return std::nullopt;
        // Past the check above a present type can only be "SD". A built-in reader with rm and
        // hotplug both 0 is kept because of this flag; were its type unreadable, it would be
        // dropped as a fixed disk.
        sd = fakten.typ.has_value();
        if (fakten.name)
            model = *fakten.name;
    }
    if (intern && !wechselbar && !sd)
        return std::nullopt;
    return Laufwerk{geraet.name, anzeigeName(ersterVolumeName(geraet), ohneRandLeerzeichen(model)), geraet.groesse,
                    false};
}

QString ohneZeilenende(QByteArray inhalt) {
    if (inhalt.endsWith('\n'))
        inhalt.chop(1);
    return QString::fromUtf8(inhalt);
}

std::optional<QString> leseSysfsDatei(const QString& pfad) {
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadOnly))
        return std::nullopt;
    // An empty file gives an empty string, while nullopt is left to mean that the file could not
    // be opened.
    return ohneZeilenende(datei.read(4096));
}

} // namespace

SysfsFakten leseSysfsFakten(const QString& geraet) {
    const QString ordner = QLatin1String("/sys/block/") + geraet + QLatin1String("/device/");
    return {leseSysfsDatei(ordner + QLatin1String("name")), leseSysfsDatei(ordner + QLatin1String("type"))};
}

QString anzeigeName(const std::optional<QString>& ersterVolumeName, const QString& model) {
    // Label "FOTOS" and model "SD32G" give "FOTOS (SD32G)"; an empty label counts as none.
    if (ersterVolumeName && !ersterVolumeName->isEmpty())
        return model.isEmpty() ? *ersterVolumeName : *ersterVolumeName + QLatin1String(" (") + model + QLatin1Char(')');
    if (!model.isEmpty())
        return model;
    return QStringLiteral("Laufwerk ohne Namen");
}

QList<Laufwerk> kandidaten(const std::vector<LsblkGeraet>& geraete, const SysfsAbfrage& sysfs) {
    QList<Laufwerk> liste;
    for (const LsblkGeraet& geraet : geraete) {
        // The disk the system runs from is never offered, not even when it hangs on USB.
        if (enthaeltMountpoint(geraet, QStringLiteral("/")))
            continue;
        if (std::optional<Laufwerk> laufwerk = alsKandidat(geraet, sysfs))
            liste.append(*laufwerk);
    }
    return liste;
}
