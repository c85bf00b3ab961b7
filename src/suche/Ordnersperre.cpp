// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/Ordnersperre.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace {
int oeffne(const QString& ordner) {
    return ::open(QFile::encodeName(ordner).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
} // namespace

Ordnersperre::Ordnersperre(const QString& ordner) : m_fd(oeffne(ordner)) {
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_EX | LOCK_NB);
}

Ordnersperre::~Ordnersperre() {
    if (m_fd >= 0)
        ::close(m_fd);
}

Ordnersperre::Ordnersperre(Ordnersperre&& andere) noexcept : m_fd(std::exchange(andere.m_fd, -1)) {}

Ordnersperre& Ordnersperre::operator=(Ordnersperre&& andere) noexcept {
    if (this != &andere) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(andere.m_fd, -1);
    }
    return *this;
}

bool Ordnersperre::gehalten(const QString& ordner) {
    const int fd = oeffne(ordner);
    if (fd < 0)
        return false;
    // Each open file description locks on its own, so this asks even for a lock held by this process.
    const bool frei = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return !frei;
}
