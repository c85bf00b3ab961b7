// SPDX-License-Identifier: GPL-3.0-or-later
#include "gemeinsam/NurRoot.h"

#include <string>
#include <sys/stat.h>

namespace {

// A folder writable by the root group only is still root's.
bool nurRootDarfSchreiben(const struct stat& info) {
    const bool gruppeDarf = (info.st_mode & S_IWGRP) != 0 && info.st_gid != 0;
    return info.st_uid == 0 && !gruppeDarf && (info.st_mode & S_IWOTH) == 0;
}

} // namespace

// Checks each prefix of the path from the root down, so "/usr/bin" tests "/", "/usr" and
// "/usr/bin"; the first one that fails ends the walk with false.
bool nurRootKannAendern(const char* pfad) {
    if (!pfad || pfad[0] != '/')
        return false;
    std::string teil;
    for (const char* zeichen = pfad;; ++zeichen) {
        if (*zeichen == '/' || *zeichen == '\0') {
            struct stat info {};
            // lstat looks at a link itself instead of following it, which is what lets S_ISLNK
            // refuse it.
            if (::lstat(teil.empty() ? "/" : teil.c_str(), &info) != 0 || S_ISLNK(info.st_mode) ||
                !nurRootDarfSchreiben(info))
                return false;
            // The full path must be a regular file or a folder; devices, sockets and pipes are
            // refused.
            if (*zeichen == '\0')
                return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
        }
        teil.push_back(*zeichen);
    }
}
