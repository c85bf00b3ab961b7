// SPDX-License-Identifier: GPL-3.0-or-later
#include "wurzel/Freigabe.h"

#include <cerrno>
#include <endian.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

namespace {

// The mount point itself stays in /run, empty and root's, for the next search; only its namespace's tmpfs
// goes.
bool mountpunktDa() {
    if (::mkdir(Protokoll::freigabeOrdner, 0755) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    return ::lstat(Protokoll::freigabeOrdner, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Root may read, `nutzer` may read, nobody else anything: the same as `setfacl -m u:<nutzer>:r` on a 0400 node.
bool nurLesbarFuer(const char* knoten, uid_t nutzer) {
    struct Acl {
        posix_acl_xattr_header kopf;
        posix_acl_xattr_entry eintraege[5];
    } acl{};
    acl.kopf.a_version = htole32(POSIX_ACL_XATTR_VERSION);
    const auto eintrag = [](int art, int rechte, std::uint32_t id) {
        return posix_acl_xattr_entry{htole16(static_cast<std::uint16_t>(art)),
                                     htole16(static_cast<std::uint16_t>(rechte)), htole32(id)};
    };
    acl.eintraege[0] = eintrag(ACL_USER_OBJ, ACL_READ, ACL_UNDEFINED_ID);
    acl.eintraege[1] = eintrag(ACL_USER, ACL_READ, nutzer);
    acl.eintraege[2] = eintrag(ACL_GROUP_OBJ, 0, ACL_UNDEFINED_ID);
    acl.eintraege[3] = eintrag(ACL_MASK, ACL_READ, ACL_UNDEFINED_ID);
    acl.eintraege[4] = eintrag(ACL_OTHER, 0, ACL_UNDEFINED_ID);
    return ::setxattr(knoten, "system.posix_acl_access", &acl, sizeof acl, 0) == 0;
}

} // namespace

namespace Freigabe {

std::optional<Protokoll::Absage> richteEin(dev_t karte, uid_t nutzer) {
    if (!mountpunktDa() || ::unshare(CLONE_NEWNS) != 0)
        return Protokoll::Absage::Freigabe;
    // Nothing mounted here reaches the system's namespace; what the system unmounts, this one lets go of too,
    // so a destination in use by the search stays busy for the desktop, as it would without a namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0 ||
        ::mount("kadrello", Protokoll::freigabeOrdner, "tmpfs", MS_NOSUID | MS_NOEXEC,
                "mode=0755,size=16k,nr_inodes=8") != 0)
        return Protokoll::Absage::Freigabe;
    if (::mknod(Protokoll::karteKnoten, S_IFBLK | 0400, karte) != 0 || !nurLesbarFuer(Protokoll::karteKnoten, nutzer))
        return Protokoll::Absage::Freigabe;
    struct stat info {};
    if (::lstat(Protokoll::karteKnoten, &info) != 0 || !S_ISBLK(info.st_mode) || info.st_rdev != karte ||
        info.st_uid != 0 || (info.st_mode & 0222) != 0)
        return Protokoll::Absage::Freigabe;
    return std::nullopt;
}

} // namespace Freigabe
