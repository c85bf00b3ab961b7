// SPDX-License-Identifier: GPL-3.0-or-later
#include "wurzel/Schreiber.h"

#include <cerrno>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int ordnerFd = 3;
constexpr int rohrFd = 4;

bool schreibeGanz(int fd, const char* daten, size_t laenge) {
    while (laenge > 0) {
        const ssize_t geschrieben = ::write(fd, daten, laenge);
        if (geschrieben < 0 && errno == EINTR)
            continue;
        if (geschrieben <= 0)
            return false;
        daten += geschrieben;
        laenge -= static_cast<size_t>(geschrieben);
    }
    return true;
}

// The file appears whole or not at all; a link or a FIFO planted under the name is replaced, not followed.
void ersetze(const char* name, const char* neu, const char* zeile, size_t laenge) {
    ::unlinkat(ordnerFd, neu, 0);
    const int fd = ::openat(ordnerFd, neu, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const bool ganz = schreibeGanz(fd, zeile, laenge) && schreibeGanz(fd, "\n", 1);
    ::close(fd);
    if (ganz)
        ::renameat(ordnerFd, neu, ordnerFd, name);
}

void behandle(char* zeile, size_t laenge, int& log) {
    const char* inhalt = zeile + 1;
    const size_t inhaltLaenge = laenge - 1;
    if (zeile[0] == 'T') {
        ersetze(".treiber", ".treiber.neu", inhalt, inhaltLaenge);
    } else if (zeile[0] == 'A') {
        if (log < 0) {
            ::unlinkat(ordnerFd, ".fortschritt", 0);
            log = ::openat(ordnerFd, ".fortschritt", O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                           0644);
        }
        if (log >= 0 && schreibeGanz(log, inhalt, inhaltLaenge))
            schreibeGanz(log, "\n", 1);
    } else if (zeile[0] == 'F') {
        ersetze(".fertig", ".fertig.neu", inhalt, inhaltLaenge);
        ::_exit(0);
    }
}

// The child's whole life: lines "T...", "A..." and "F..." from the pipe, until it closes or "F" came. It was
// forked from a process that may have had threads, so it sticks to system calls: no malloc, no stdio.
[[noreturn]] void lebeAlsSchreiber() {
    static char puffer[16384];
    size_t gefuellt = 0;
    int log = -1;
    for (;;) {
        const ssize_t gelesen = ::read(rohrFd, puffer + gefuellt, sizeof puffer - gefuellt);
        if (gelesen < 0 && errno == EINTR)
            continue;
        if (gelesen <= 0)
            ::_exit(0);
        gefuellt += static_cast<size_t>(gelesen);
        char* anfang = puffer;
        while (char* ende = static_cast<char*>(std::memchr(anfang, '\n', gefuellt - static_cast<size_t>(anfang - puffer)))) {
            if (ende > anfang)
                behandle(anfang, static_cast<size_t>(ende - anfang), log);
            anfang = ende + 1;
        }
        gefuellt -= static_cast<size_t>(anfang - puffer);
        // A line longer than the buffer is no status line: it is dropped.
        if (gefuellt == sizeof puffer)
            gefuellt = 0;
        std::memmove(puffer, anfang, gefuellt);
    }
}

bool werdeNutzer(uid_t nutzer, gid_t gruppe) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gruppe, gruppe, gruppe) == 0 &&
           ::setresuid(nutzer, nutzer, nutzer) == 0 && ::setuid(0) != 0;
}

} // namespace

std::optional<Schreiber> Schreiber::starte(int arbeitsordner, uid_t nutzer, gid_t gruppe) {
    int rohr[2];
    if (::pipe2(rohr, O_CLOEXEC) != 0)
        return std::nullopt;
    Deskriptor lesen(rohr[0]);
    Deskriptor schreiben(rohr[1]);
    const pid_t kind = ::fork();
    if (kind < 0)
        return std::nullopt;
    if (kind == 0) {
        // Nothing of root's may reach the user's side: only the work folder and the pipe stay open.
        const int ordnerKopie = ::fcntl(arbeitsordner, F_DUPFD, 10);
        const int rohrKopie = ::fcntl(lesen.get(), F_DUPFD, 10);
        if (ordnerKopie < 0 || rohrKopie < 0 || ::dup2(ordnerKopie, ordnerFd) < 0 || ::dup2(rohrKopie, rohrFd) < 0 ||
            ::syscall(SYS_close_range, rohrFd + 1U, ~0U, 0U) != 0 || !werdeNutzer(nutzer, gruppe))
            ::_exit(1);
        lebeAlsSchreiber();
    }
    return Schreiber(std::move(schreiben), kind);
}

Schreiber::~Schreiber() {
    m_rohr = Deskriptor();
    warte();
}

void Schreiber::sende(char art, const QByteArray& zeile) {
    if (!m_rohr)
        return;
    QByteArray nachricht = art + zeile;
    nachricht.replace('\n', ' ');
    nachricht.append('\n');
    schreibeGanz(m_rohr.get(), nachricht.constData(), static_cast<size_t>(nachricht.size()));
}

void Schreiber::treiber(const QByteArray& zeile) { sende('T', zeile); }
void Schreiber::fortschritt(const QByteArray& zeile) { sende('A', zeile); }

void Schreiber::fertig(const QByteArray& wort) {
    sende('F', wort);
    m_rohr = Deskriptor();
    warte();
}

void Schreiber::warte() {
    if (m_kind <= 0)
        return;
    while (::waitpid(m_kind, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_kind = -1;
}
