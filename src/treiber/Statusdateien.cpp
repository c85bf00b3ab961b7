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
constexpr char lesefehlerNeu[] = ".lesefehler.neu";
constexpr char abbildNeu[] = ".abbild.neu";
constexpr char sicherungNeu[] = ".sicherung.neu";
constexpr int platz = 64;       // more than any end word needs
constexpr int standPlatz = 256; // more than any status line needs
constexpr char standNeu[] = ".stand.neu";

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

// Room of `groesse` bytes under `neu`, taken now, so that a note still fits on a destination filled up since.
Deskriptor nimmRaum(int ordner, const char* neu, int groesse) {
    Deskriptor raum = legeAn(ordner, neu);
    const QByteArray leer = QByteArray(groesse - 1, ' ') + '\n';
    if (raum && !schreibeGanz(raum.get(), leer.constData(), static_cast<size_t>(leer.size())))
        return {};
    return raum;
}

// `inhalt` into that room, which then takes the name `name`; should the room have gone, it is written afresh.
void fuelleRaum(int ordner, Deskriptor& raum, const char* neu, const char* name, const QByteArray& inhalt) {
    if (raum && istDasselbe(ordner, neu, raum.get()) &&
        ::pwrite(raum.get(), inhalt.constData(), static_cast<size_t>(inhalt.size()), 0) == inhalt.size() &&
        ::ftruncate(raum.get(), inhalt.size()) == 0) {
        raum = Deskriptor();
        ::renameat(ordner, neu, ordner, name);
        return;
    }
    raum = Deskriptor();
    ersetze(ordner, name, neu, inhalt);
}

} // namespace

void Statusdateien::beginne() {
    for (const char* name :
         {Protokoll::fertig, fertigNeu, Protokoll::treiber, treiberNeu, Protokoll::fortschritt, Protokoll::lesefehler,
          lesefehlerNeu, Protokoll::abbild, abbildNeu, Protokoll::sicherung, sicherungNeu, Protokoll::stand, standNeu})
        ::unlinkat(m_ordner, name, 0);
    ersetze(m_ordner, Protokoll::treiber, treiberNeu, QByteArray::number(::getpid()) + ' ' + startzeit() + '\n');
    m_platz = nimmRaum(m_ordner, fertigNeu, platz);
    m_standPlatz = nimmRaum(m_ordner, standNeu, standPlatz);
}

void Statusdateien::fortschritt(const QByteArray& zeile) {
    if (zeile.startsWith("Pass "))
        m_letzterStand = zeile;
    if (!m_log)
        m_log = legeAn(m_ordner, Protokoll::fortschritt, O_APPEND);
    // One write per line: a reader never meets half of one.
    const QByteArray ganz = zeile + '\n';
    if (m_log)
        schreibeGanz(m_log.get(), ganz.constData(), static_cast<size_t>(ganz.size()));
}

void Statusdateien::lesefehler(qint64 stellen, qint64 bytes) {
    ersetze(m_ordner, Protokoll::lesefehler, lesefehlerNeu,
            QByteArray::number(stellen) + ' ' + QByteArray::number(bytes) + '\n');
}

void Statusdateien::abbild(const QByteArray& name) {
    ersetze(m_ordner, Protokoll::abbild, abbildNeu, name + '\n');
}

void Statusdateien::sicherung(const QByteArray& zeile) {
    ersetze(m_ordner, Protokoll::sicherung, sicherungNeu, zeile + '\n');
}

void Statusdateien::beende(Protokoll::Ende ende) {
    const std::string_view text = Protokoll::wort(ende);
    m_log = Deskriptor();
    if (!m_letzterStand.isEmpty() && m_letzterStand.size() < standPlatz) {
        fuelleRaum(m_ordner, m_standPlatz, standNeu, Protokoll::stand, m_letzterStand + '\n');
    } else {
        m_standPlatz = Deskriptor();
        ::unlinkat(m_ordner, standNeu, 0);
    }
    fuelleRaum(m_ordner, m_platz, fertigNeu, Protokoll::fertig,
               QByteArray(text.data(), static_cast<qsizetype>(text.size())) + '\n');
}
