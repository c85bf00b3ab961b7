// SPDX-License-Identifier: GPL-3.0-or-later
#include "wurzel/Ablage.h"

#include "suche/FundOrdner.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <memory>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

// Creates the folder PhotoRec works in and, after the search, hands it and its contents over to
// the user. legeAn makes and opens the folder, then lets it through on one of two grounds: root
// alone can write there, or the file system knows no links. uebergib later walks the tree through
// uebergibInhalt, which goes from folder to folder by descriptor and reports whether every change
// of owner worked.
constexpr long exfatMagie = 0x2011BAB0;

// A failed fstatfs counts as "may have links", so legeAn then insists on a folder of root's.
bool kenntKeineLinks(int fd) {
    struct statfs info {};
    return ::fstatfs(fd, &info) == 0 && (info.f_type == MSDOS_SUPER_MAGIC || info.f_type == exfatMagie);
}

// PhotoRec makes fund.N folders with files in them; anything deeper is not its doing and is left alone.
constexpr int tiefeGrenze = 4;

bool uebergibInhalt(int ordnerFd, uid_t nutzer, gid_t gruppe, int tiefe) {
    const Verzeichnis ordner = leseVerzeichnis(ordnerFd, ".");
    if (!ordner)
        return false;
    bool alles = true;
    while (const dirent* eintrag = ::readdir(ordner.get())) {
        if (std::strcmp(eintrag->d_name, ".") == 0 || std::strcmp(eintrag->d_name, "..") == 0)
            continue;
        struct stat info {};
        // Some file systems leave d_type at DT_UNKNOWN; only then is fstatat needed. A link to a
        // folder doesn't count as a folder here.
        const bool ordnerEintrag = eintrag->d_type == DT_DIR ||
                                   (eintrag->d_type == DT_UNKNOWN &&
                                    ::fstatat(ordnerFd, eintrag->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                                    S_ISDIR(info.st_mode));
        // `ablage` itself has tiefe 0, so folders down to level 4 are entered; one met inside
        // level 4 only changes owner itself.
        if (ordnerEintrag && tiefe < tiefeGrenze) {
            const Deskriptor unter(
                ::openat(ordnerFd, eintrag->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // Contents first, the folder last: once it is the user's, their processes can swap
            // entries in it. `alles` stands at the end so that an earlier failure doesn't skip the
            // calls.
            alles = unter && uebergibInhalt(unter.get(), nutzer, gruppe, tiefe + 1) &&
                    ::fchown(unter.get(), nutzer, gruppe) == 0 && alles;
            continue;
        }
        alles = ::fchownat(ordnerFd, eintrag->d_name, nutzer, gruppe, AT_SYMLINK_NOFOLLOW) == 0 && alles;
    }
    return alles;
}

} // namespace

namespace Ablage {

std::variant<Deskriptor, Absage> legeAn(int arbeitsordner) {
    if (::mkdirat(arbeitsordner, FundOrdner::ablage, 0755) != 0)
        return Absage::Ordner;
    Deskriptor ablage(::openat(arbeitsordner, FundOrdner::ablage, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!ablage || ::fstat(ablage.get(), &info) != 0)
        return Absage::Ordner;
    // The user may have swapped in a folder of their own between the two calls: then the owner tells.
    const bool nurRoot = info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_nlink == 2;
    // On a FAT mount with uid=1000 st_uid is 1000, so nurRoot is false and the file system
    // decides.
    if (!nurRoot && !kenntKeineLinks(ablage.get()))
        return Absage::Ordner;
    return ablage;
}

bool uebergib(int ablage, uid_t nutzer, gid_t gruppe) {
    const bool inhalt = uebergibInhalt(ablage, nutzer, gruppe, 0);
    // fchown stands before `inhalt`, so the folder changes hands even when something in it didn't.
    return ::fchown(ablage, nutzer, gruppe) == 0 && inhalt;
}

} // namespace Ablage
