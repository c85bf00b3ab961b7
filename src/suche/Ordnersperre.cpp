// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/Ordnersperre.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>

namespace {
Deskriptor oeffne(const QString& ordner) {
    return Deskriptor(::open(QFile::encodeName(ordner).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}
} // namespace

Ordnersperre::Ordnersperre(const QString& ordner) : m_fd(oeffne(ordner)) {
    if (m_fd)
        ::flock(m_fd.get(), LOCK_EX | LOCK_NB);
}

bool Ordnersperre::gehalten(const QString& ordner) {
    const Deskriptor fd = oeffne(ordner);
    if (!fd)
        return false;
    // Each open file description locks on its own, so this asks even for a lock held by this process.
    return ::flock(fd.get(), LOCK_SH | LOCK_NB) != 0;
}
