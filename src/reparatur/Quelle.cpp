// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Quelle.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace reparatur {

Quelle::Quelle(const QString& pfad) {
    // O_NOFOLLOW: a carved file is never a link; O_NONBLOCK keeps a FIFO from hanging the open.
    Deskriptor fd(::open(QFile::encodeName(pfad).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    m_fd = std::move(fd);
    m_groesse = static_cast<std::uint64_t>(status.st_size);
}

bool Quelle::lies(std::uint64_t stelle, std::size_t anzahl, std::uint8_t* ziel) const {
    if (!m_fd || stelle > m_groesse || anzahl > m_groesse - stelle)
        return false;
    std::size_t gelesen = 0;
    while (gelesen < anzahl) {
        const ssize_t n = ::pread(m_fd.get(), ziel + gelesen, anzahl - gelesen, static_cast<off_t>(stelle + gelesen));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        gelesen += static_cast<std::size_t>(n);
    }
    return true;
}

const std::uint8_t* Quelle::blick(std::uint64_t stelle, std::size_t anzahl) {
    if (!m_fd || anzahl > fensterGroesse || stelle > m_groesse || anzahl > m_groesse - stelle)
        return nullptr;
    if (stelle >= m_fensterStelle && stelle + anzahl <= m_fensterStelle + m_fensterLaenge)
        return m_fenster.data() + (stelle - m_fensterStelle);
    m_fenster.resize(fensterGroesse);
    const std::size_t laenge = static_cast<std::size_t>(std::min<std::uint64_t>(fensterGroesse, m_groesse - stelle));
    if (!lies(stelle, laenge, m_fenster.data())) {
        m_fensterLaenge = 0;
        return nullptr;
    }
    m_fensterStelle = stelle;
    m_fensterLaenge = laenge;
    return m_fenster.data();
}

} // namespace reparatur
