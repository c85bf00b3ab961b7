// SPDX-License-Identifier: GPL-3.0-or-later
#include "treiber/Statusdateien.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char treiberNeu[] = ".treiber.neu";
constexpr char fertigNeu[] = ".fertig.neu";
constexpr int platz = 64; // more than any end word needs

// A new file under `name`: whatever stood there goes first, and O_EXCL makes sure nothing put there since
// is opened instead.
Deskriptor legeAn(int ordner, const char* name, int zusatz = 0) {
    ::unlinkat(ordner, name, 0);
    return Deskriptor(::openat(ordner, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | zusatz, 0644));
}

// Written under a side name and renamed, so a reader finds the whole file or none.
void ersetze(int ordner, const char* name, const char* neu, const QByteArray& inhalt) {
    const Deskriptor fd = legeAn(ordner, neu);
    if (fd && schreibeGanz(fd.get(), inhalt.constData(), static_cast<size_t>(inhalt.size())))
        ::renameat(ordner, neu, ordner, name);
}

QByteArray startzeit() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 1).simplified().split(' ').value(19);
}

bool istDasselbe(int ordner, const char* name, int fd) {
    struct stat amNamen {};
    struct stat offen {};
    return ::fstatat(ordner, name, &amNamen, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &offen) == 0 &&
           amNamen.st_dev == offen.st_dev && amNamen.st_ino == offen.st_ino;
}

} // namespace

void Statusdateien::beginne() {
    for (const char* name : {Protokoll::fertig, fertigNeu, Protokoll::treiber, treiberNeu, Protokoll::fortschritt})
        ::unlinkat(m_ordner, name, 0);
    ersetze(m_ordner, Protokoll::treiber, treiberNeu, QByteArray::number(::getpid()) + ' ' + startzeit() + '\n');
    m_platz = legeAn(m_ordner, fertigNeu);
    const QByteArray leer = QByteArray(platz - 1, ' ') + '\n';
    if (m_platz && !schreibeGanz(m_platz.get(), leer.constData(), static_cast<size_t>(leer.size())))
        m_platz = Deskriptor();
}

void Statusdateien::fortschritt(const QByteArray& zeile) {
    if (!m_log)
        m_log = legeAn(m_ordner, Protokoll::fortschritt, O_APPEND);
    // One write per line: a reader never meets half of one.
    const QByteArray ganz = zeile + '\n';
    if (m_log)
        schreibeGanz(m_log.get(), ganz.constData(), static_cast<size_t>(ganz.size()));
}

void Statusdateien::beende(Protokoll::Ende ende) {
    const std::string_view text = Protokoll::wort(ende);
    const QByteArray zeile = QByteArray(text.data(), static_cast<qsizetype>(text.size())) + '\n';
    m_log = Deskriptor();
    // The room taken at the start needs no free byte; should it have gone, the word is written afresh.
    if (m_platz && istDasselbe(m_ordner, fertigNeu, m_platz.get()) &&
        ::pwrite(m_platz.get(), zeile.constData(), static_cast<size_t>(zeile.size()), 0) == zeile.size() &&
        ::ftruncate(m_platz.get(), zeile.size()) == 0) {
        m_platz = Deskriptor();
        ::renameat(m_ordner, fertigNeu, m_ordner, Protokoll::fertig);
        return;
    }
    m_platz = Deskriptor();
    ersetze(m_ordner, Protokoll::fertig, fertigNeu, zeile);
}
