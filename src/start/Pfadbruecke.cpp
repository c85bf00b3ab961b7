// SPDX-License-Identifier: GPL-3.0-or-later
#include "start/Pfadbruecke.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives Qt a usable path for raw command-line bytes. A path that survives decoding and encoding
// unchanged goes through as it is; for any other, weg makes the path absolute, creates its folders
// if asked, and returns a numbered link in a temporary folder shared by all links of the object.
// raeumeAuf removes them again.
bool traegtQt(const std::string& bytes) {
    const QByteArray roh = QByteArray::fromStdString(bytes);
    return QFile::encodeName(QFile::decodeName(roh)) == roh;
}

// Absolute, so the link means the same wherever it lies; the bytes themselves are never cleaned up.
std::optional<std::string> absolut(const std::string& bytes) {
    if (!bytes.empty() && bytes.front() == '/')
        return bytes;
    const std::unique_ptr<char, decltype(&std::free)> hier(::getcwd(nullptr, 0), &std::free);
    if (!hier)
        return std::nullopt;
    return std::string(hier.get()) + '/' + bytes;
}

bool legeOrdnerAn(const std::string& pfad) {
    for (std::size_t ende = pfad.find('/', 1);; ende = pfad.find('/', ende + 1)) {
        const std::string teil = pfad.substr(0, ende);
        if (::mkdir(teil.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (ende == std::string::npos)
            return true;
    }
}

} // namespace

std::optional<QString> Pfadbruecke::weg(const std::string& bytes, bool ordnerAnlegen) {
    // Returns before ordnerAnlegen is looked at: no folder is created for a path that needs no
    // link.
    if (traegtQt(bytes))
        return QFile::decodeName(QByteArray::fromStdString(bytes));
    const std::optional<std::string> ziel = absolut(bytes);
    // Folders come before the link, because mkdir on a dangling link only reports EEXIST.
    if (!ziel || (ordnerAnlegen && !legeOrdnerAn(*ziel)))
        return std::nullopt;
    if (m_ordner.isEmpty()) {
        QByteArray muster = QFile::encodeName(QDir::tempPath()) + "/kadrello-pfade-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so muster then holds the real name.
        if (!::mkdtemp(muster.data()))
            return std::nullopt;
        m_ordner = muster;
    }
    const QByteArray link = m_ordner + '/' + QByteArray::number(++m_anzahl);
    if (::symlink(ziel->c_str(), link.constData()) != 0)
        return std::nullopt;
    return QFile::decodeName(link);
}

void Pfadbruecke::raeumeAuf() {
    if (m_ordner.isEmpty())
        return;
    for (int i = 1; i <= m_anzahl; ++i)
        ::unlink((m_ordner + '/' + QByteArray::number(i)).constData());
    ::rmdir(m_ordner.constData());
    // Emptied so that a second call returns early and a later weg starts a new folder.
    m_ordner.clear();
    m_anzahl = 0;
}
