// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/FundOrdner.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct OrdnerSchliesser {
    void operator()(DIR* ordner) const { ::closedir(ordner); }
};
using Ordner = std::unique_ptr<DIR, OrdnerSchliesser>;

Ordner oeffne(int basis, const char* name) {
    const int fd = ::openat(basis, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR* ordner = ::fdopendir(fd);
    if (!ordner)
        ::close(fd);
    return Ordner(ordner);
}

bool istPunktEintrag(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// The driver's hidden copy of the card's bytes behind an interrupted recording: material for a repair, not a find.
bool istRohkopie(const char* name) {
    const std::size_t laenge = std::strlen(name);
    return name[0] == '.' && laenge > 5 && std::strcmp(name + laenge - 4, ".roh") == 0;
}

// Reads one fund folder; a stat per entry is the whole cost of a look, so nothing else is asked.
void leseFundOrdner(int basis, const char* name, const QString& praefix, const FundOrdner::GroesseGefragt& gefragt,
                    QList<FundOrdner::Datei>& dateien) {
    Ordner ordner = oeffne(basis, name);
    if (!ordner)
        return;
    const int fd = ::dirfd(ordner.get());
    while (const dirent* eintrag = ::readdir(ordner.get())) {
        if (istPunktEintrag(eintrag->d_name) || std::strcmp(eintrag->d_name, "report.xml") == 0 ||
            istRohkopie(eintrag->d_name))
            continue;
        QByteArray dateiname(eintrag->d_name);
        QString pfad = praefix + QFile::decodeName(dateiname);
        qint64 groesse = -1;
        if (!gefragt || gefragt(pfad)) {
            struct stat info {};
            const bool regulaer = ::fstatat(fd, eintrag->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
            groesse = regulaer ? qint64{info.st_size} : 0;
        }
        dateien.append({std::move(dateiname), std::move(pfad), groesse});
    }
}

} // namespace

QList<FundOrdner::Datei> FundOrdner::liste(const QString& arbeitsordner, const GroesseGefragt& gefragt) {
    QList<Datei> dateien;
    const QString ablageOrdner = arbeitsordner + QLatin1Char('/') + QLatin1String(ablage);
    Ordner ordner = oeffne(AT_FDCWD, QFile::encodeName(ablageOrdner).constData());
    if (!ordner)
        return dateien;
    const int fd = ::dirfd(ordner.get());
    while (const dirent* eintrag = ::readdir(ordner.get())) {
        if (std::strncmp(eintrag->d_name, "fund.", 5) != 0)
            continue;
        const QString praefix = ablageOrdner + QLatin1Char('/') + QFile::decodeName(eintrag->d_name) + QLatin1Char('/');
        leseFundOrdner(fd, eintrag->d_name, praefix, gefragt, dateien);
    }
    std::stable_sort(dateien.begin(), dateien.end(), [](const Datei& a, const Datei& b) { return a.name < b.name; });
    return dateien;
}
