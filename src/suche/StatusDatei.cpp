// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/StatusDatei.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace StatusDatei {

Deskriptor oeffne(const QString& pfad) {
    Deskriptor fd(::open(QFile::encodeName(pfad).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    // Checked on the open descriptor, not the path, so the file tested is the one that will be
    // read.
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return fd;
}

std::optional<QByteArray> lies(const QString& pfad, qint64 hoechstens) {
    const Deskriptor fd = oeffne(pfad);
    if (!fd)
        return std::nullopt;
    QByteArray daten(static_cast<qsizetype>(hoechstens), Qt::Uninitialized);
    qsizetype gelesen = 0;
    while (gelesen < daten.size()) {
        const ssize_t n =
            ::pread(fd.get(), daten.data() + gelesen, static_cast<size_t>(daten.size() - gelesen), gelesen);
        if (n <= 0)
            break;
        gelesen += n;
    }
    daten.truncate(gelesen);
    return daten;
}

} // namespace StatusDatei
