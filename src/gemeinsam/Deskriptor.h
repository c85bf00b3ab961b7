// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Owns one file descriptor and closes it when it goes.
class Deskriptor {
public:
    Deskriptor() = default;
    explicit Deskriptor(int fd) : m_fd(fd) {}
    Deskriptor(Deskriptor&& anderer) noexcept : m_fd(std::exchange(anderer.m_fd, -1)) {}
    Deskriptor& operator=(Deskriptor&& anderer) noexcept {
        if (this != &anderer)
            Deskriptor(std::move(anderer)).tausche(*this);
        return *this;
    }
    Deskriptor(const Deskriptor&) = delete;
    Deskriptor& operator=(const Deskriptor&) = delete;
    ~Deskriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    void tausche(Deskriptor& anderer) noexcept { std::swap(m_fd, anderer.m_fd); }
    int m_fd = -1;
};

// Writes all `laenge` bytes of `daten` to `fd`, across short writes and interrupted calls. False at the first
// failure, with errno saying why (ENOSPC, EFBIG …).
inline bool schreibeGanz(int fd, const void* daten, std::size_t laenge) {
    const auto* rest = static_cast<const char*>(daten);
    while (laenge > 0) {
        const ssize_t n = ::write(fd, rest, laenge);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        rest += n;
        laenge -= static_cast<std::size_t>(n);
    }
    return true;
}

// Whether `ordner` holds an entry `name` of any kind; a link is looked at itself, never followed.
inline bool gibtEintrag(int ordner, const char* name) {
    struct stat info {};
    return ::fstatat(ordner, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

struct VerzeichnisSchliesser {
    void operator()(DIR* ordner) const { ::closedir(ordner); }
};
using Verzeichnis = std::unique_ptr<DIR, VerzeichnisSchliesser>;

// The folder `name` below the folder descriptor `basis` (or AT_FDCWD), opened for reading with a descriptor
// of its own: a duplicate would share its read position with whoever else walks the folder.
inline Verzeichnis leseVerzeichnis(int basis, const char* name, int zusatz = 0) {
    const int fd = ::openat(basis, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | zusatz);
    if (fd < 0)
        return nullptr;
    Verzeichnis ordner(::fdopendir(fd));
    if (!ordner)
        ::close(fd);
    return ordner;
}
