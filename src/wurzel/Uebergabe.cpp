// SPDX-License-Identifier: GPL-3.0-or-later
#include "wurzel/Uebergabe.h"

#include "treiber/Protokoll.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Uebergabe {

std::optional<Nutzer> nutzer(uid_t uid) {
    const passwd* eintrag = ::getpwuid(uid);
    if (!eintrag)
        return std::nullopt;
    Nutzer ergebnis{uid, eintrag->pw_gid, {}};
    int anzahl = 32;
    for (int versuch = 0; versuch < 4; ++versuch) {
        ergebnis.gruppen.resize(static_cast<std::size_t>(anzahl));
        if (::getgrouplist(eintrag->pw_name, eintrag->pw_gid, ergebnis.gruppen.data(), &anzahl) >= 0) {
            ergebnis.gruppen.resize(static_cast<std::size_t>(anzahl));
            return ergebnis;
        }
    }
    ergebnis.gruppen = {eintrag->pw_gid};
    return ergebnis;
}

bool wirdNutzer(const Nutzer& nutzer) {
    if (::setgroups(nutzer.gruppen.size(), nutzer.gruppen.data()) != 0 ||
        ::setresgid(nutzer.gid, nutzer.gid, nutzer.gid) != 0 || ::setresuid(nutzer.uid, nutzer.uid, nutzer.uid) != 0)
        return false;
    // For good: no saved id of root's is left to go back to.
    return ::setuid(0) != 0 && ::setgid(0) != 0 && ::geteuid() == nutzer.uid && ::getegid() == nutzer.gid &&
           ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

void starteTreiber(int ordner, int karte, const char* treiber, const char* carver, const char* geraet, bool sichern) {
    ::setsid();
    const int leer = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (const int fd : {0, 1, 2})
        ::dup2(leer, fd);
    // Above the two numbers first, so neither is overwritten on the way.
    const int ordnerKopie = ::fcntl(ordner, F_DUPFD_CLOEXEC, 10);
    const int karteKopie = ::fcntl(karte, F_DUPFD_CLOEXEC, 10);
    if (ordnerKopie < 0 || karteKopie < 0 || ::dup2(ordnerKopie, Protokoll::ordnerDeskriptor) < 0 ||
        ::dup2(karteKopie, Protokoll::karteDeskriptor) < 0 ||
        ::syscall(SYS_close_range, Protokoll::karteDeskriptor + 1U, ~0U, 0U) != 0)
        return;
    char* const argumente[] = {const_cast<char*>(treiber),
                               const_cast<char*>(Protokoll::kartenModus),
                               const_cast<char*>(carver),
                               const_cast<char*>(Protokoll::karteKnoten),
                               const_cast<char*>(geraet),
                               sichern ? const_cast<char*>(Protokoll::sichern) : nullptr,
                               nullptr};
    char* const umgebung[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"),
                              const_cast<char*>("LC_ALL=C.UTF-8"), nullptr};
    ::execve(treiber, argumente, umgebung);
}

} // namespace Uebergabe
