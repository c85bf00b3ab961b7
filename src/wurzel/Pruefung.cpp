// SPDX-License-Identifier: GPL-3.0-or-later
#include "wurzel/Pruefung.h"

#include "gemeinsam/Prozess.h"
#include "laufwerke/Kandidaten.h"

#include <QFile>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Checks what the card helper is given before it acts as root: the calling user's id, the card's
// device node and the work folder. karte pins the node with a descriptor, gets its kernel name
// from sysfs, has eignung judge that name against lsblk's list, and only then opens the device for
// reading. arbeitsordner walks its path one folder at a time. Each check returns either the
// accepted value or a refusal, and the descriptors returned stand for the very objects that were
// checked.
const LsblkGeraet* finde(const std::vector<LsblkGeraet>& geraete, const QString& name) {
    for (const LsblkGeraet& geraet : geraete)
        if (geraet.name == name)
            return &geraet;
    return nullptr;
}

// Mounted anywhere, swap included, on the disk or on anything nested under it.
bool inBenutzung(const LsblkGeraet& geraet) {
    if (!geraet.mountpoints.isEmpty())
        return true;
    // The mount may sit several levels down, as with a disk whose partition holds an encrypted
    // volume, hence the recursion.
    for (const LsblkGeraet& kind : geraet.kinder)
        if (inBenutzung(kind))
            return true;
    return false;
}

// The kernel's name of a block device number, and whether it is a partition rather than a whole disk.
std::optional<QString> sysfsName(dev_t nummer, bool& istPartition) {
    // For major 8, minor 16 this is /sys/dev/block/8:16, a link whose target ends in the kernel's
    // name, such as "sdb".
    const std::string ordner = "/sys/dev/block/" + std::to_string(major(nummer)) + ':' + std::to_string(minor(nummer));
    char ziel[PATH_MAX];
    // readlink writes no terminating zero; the byte held back leaves room for it.
    const ssize_t laenge = ::readlink(ordner.c_str(), ziel, sizeof ziel - 1);
    if (laenge <= 0)
        return std::nullopt;
    ziel[laenge] = '\0';
    istPartition = ::access((ordner + "/partition").c_str(), F_OK) == 0;
    const char* name = std::strrchr(ziel, '/');
    return QFile::decodeName(name ? name + 1 : ziel);
}

} // namespace

namespace Pruefung {

std::optional<uid_t> nutzer(const char* pkexecUid) {
    if (!pkexecUid || *pkexecUid == '\0')
        return std::nullopt;
    const char* ende = pkexecUid + std::strlen(pkexecUid);
    unsigned long wert = 0;
    const auto [rest, fehler] = std::from_chars(pkexecUid, ende, wert);
    if (fehler != std::errc() || rest != ende || wert == 0 ||
        wert >= static_cast<unsigned long>(static_cast<uid_t>(-1)))
        return std::nullopt;
    return static_cast<uid_t>(wert);
}

std::optional<Absage> eignung(const std::vector<LsblkGeraet>& geraete, const QString& name, bool schleifenErlaubt) {
    const LsblkGeraet* geraet = finde(geraete, name);
    // The disk that carries "/" is refused as unsuitable, not as mounted: unmounting is no way out
    // there.
    if (!geraet || enthaeltMountpoint(*geraet, QStringLiteral("/")))
        return Absage::Karte;
    if (geraet->typ == QLatin1String("loop")) {
        if (!schleifenErlaubt)
            return Absage::Karte;
    } else if (kandidaten({*geraet}, leseSysfsFakten).isEmpty()) {
        return Absage::Karte;
    }
    // Comes last, so Eingehaengt is only said of a device that would otherwise do.
    if (inBenutzung(*geraet))
        return Absage::Eingehaengt;
    return std::nullopt;
}

std::variant<Karte, Absage> karte(const char* pfad, bool schleifenErlaubt) {
    // O_PATH gets hold of the node without opening the device behind it. Together with O_NOFOLLOW
    // it yields a link itself instead of failing, and S_ISBLK then turns that away.
    const Deskriptor knoten(::open(pfad, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!knoten || ::fstat(knoten.get(), &info) != 0 || !S_ISBLK(info.st_mode))
        return Absage::Karte;
    bool istPartition = true;
    const std::optional<QString> name = sysfsName(info.st_rdev, istPartition);
    if (!name || istPartition)
        return Absage::Karte;
    const ProzessAusgang lsblk = fuehreAus(QStringLiteral("/usr/bin/lsblk"), lsblkArgumente());
    if (const std::optional<Absage> nein = eignung(leseLsblk(lsblk.ausgabe.toUtf8()), *name, schleifenErlaubt))
        return *nein;
    // Through the descriptor, the node that was checked: not whatever the name leads to by now.
    const std::string selbst = "/proc/self/fd/" + std::to_string(knoten.get());
    Deskriptor fd(::open(selbst.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat offen {};
    // Same device number, same inode, same file system: only then is the opened node the one whose
    // number was looked up and judged.
    if (!fd || ::fstat(fd.get(), &offen) != 0 || !S_ISBLK(offen.st_mode) || offen.st_rdev != info.st_rdev ||
        offen.st_ino != info.st_ino || offen.st_dev != info.st_dev)
        return Absage::Karte;
    return Karte{std::move(fd), info.st_rdev, *name};
}

std::variant<Deskriptor, Absage> arbeitsordner(const char* pfad, uid_t nutzer) {
    if (!pfad || pfad[0] != '/')
        return Absage::Ordner;
    Deskriptor ordner(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string pfadKopie(pfad);
    // strtok writes into its text, hence the copy, and skips empty parts: "/home//u/" gives "home"
    // and "u".
    for (char* teil = std::strtok(pfadKopie.data(), "/"); teil; teil = std::strtok(nullptr, "/")) {
        if (std::strcmp(teil, ".") == 0 || std::strcmp(teil, "..") == 0)
            return Absage::Ordner;
        // O_NOFOLLOW guards only the last part of a path, so each part is opened on its own,
        // relative to the folder before it; a link anywhere along the way is refused.
        ordner = Deskriptor(::openat(ordner.get(), teil, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!ordner)
            return Absage::Ordner;
    }
    struct stat info {};
    // Only the last folder must be the user's own; with mode 0755 it passes, with 0775 it doesn't.
    if (::fstat(ordner.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != nutzer ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Absage::Ordner;
    return ordner;
}

} // namespace Pruefung
