// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/FundOrdner.h"

#include "gemeinsam/Deskriptor.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace FundOrdner {
namespace {

// A folder's times come from the kernel's coarse clock, in steps of up to 2 s on FAT: a listing read less
// than this after the folder's last change may miss an entry added in the same step, which would leave the
// times unchanged. Such a folder is read again at every look until it has been still for longer.
constexpr qint64 unsicherNs = 3'000'000'000;
// However sure a listing looks (a file server's clock may lag), it is read again after this long.
constexpr qint64 hoechstesAlterMs = 30'000;

bool istPunktEintrag(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool istVersteckt(const char* name, const char* endung) {
    const std::size_t laenge = std::strlen(name);
    const std::size_t endungLaenge = std::strlen(endung);
    return name[0] == '.' && laenge > endungLaenge + 1 && std::strcmp(name + laenge - endungLaenge, endung) == 0;
}

// Material for a repair, not finds: the driver's hidden copy of the card's bytes behind an interrupted
// recording, and a repair the worker is still writing (or never finished).
bool istHilfsdatei(const char* name) {
    return istVersteckt(name, Protokoll::rohEndung) || istVersteckt(name, ".teil");
}

qint64 ns(const timespec& zeit) {
    return qint64{zeit.tv_sec} * 1'000'000'000 + zeit.tv_nsec;
}

QList<Datei> leseFundOrdner(int basis, const char* name, const QString& praefix) {
    QList<Datei> dateien;
    Verzeichnis ordner = leseVerzeichnis(basis, name);
    if (!ordner)
        return dateien;
    while (const dirent* eintrag = ::readdir(ordner.get())) {
        if (istPunktEintrag(eintrag->d_name) || std::strcmp(eintrag->d_name, Protokoll::bericht) == 0 ||
            istHilfsdatei(eintrag->d_name))
            continue;
        QByteArray dateiname(eintrag->d_name);
        QString pfad = praefix + QFile::decodeName(dateiname);
        dateien.append({std::move(dateiname), std::move(pfad)});
    }
    return dateien;
}

bool nachName(const Datei& a, const Datei& b) {
    return a.name < b.name;
}

} // namespace

bool Bestand::Kennung::operator==(const Kennung& andere) const {
    return geraet == andere.geraet && inode == andere.inode && ns(geaendert) == ns(andere.geaendert);
}

qint64 groesse(const QString& pfad) {
    struct stat info {};
    if (::stat(QFile::encodeName(pfad).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return qint64{info.st_size};
}

QList<Datei> liste(const QString& arbeitsordner) {
    return Bestand().aktualisiere(arbeitsordner, true).neu;
}

Bestand::Aenderung Bestand::aktualisiere(const QString& arbeitsordner, bool alles) {
    // Taken before anything is read, so that every change after it is later than this.
    timespec jetzt{};
    ::clock_gettime(CLOCK_REALTIME, &jetzt);

    QHash<QByteArray, Ordner*> alt;
    for (Ordner& ordner : m_ordner)
        alt.insert(ordner.name, &ordner);

    Aenderung aenderung;
    QList<Ordner> neu;
    const QString ablageOrdner = arbeitsordner + QLatin1Char('/') + QLatin1String(ablage);
    if (Verzeichnis verzeichnis = leseVerzeichnis(AT_FDCWD, QFile::encodeName(ablageOrdner).constData())) {
        const int fd = ::dirfd(verzeichnis.get());
        while (const dirent* eintrag = ::readdir(verzeichnis.get())) {
            if (std::strncmp(eintrag->d_name, Protokoll::fundPraefix, sizeof Protokoll::fundPraefix - 1) != 0)
                continue;
            Ordner ordner;
            ordner.name = QByteArray(eintrag->d_name);
            struct stat info {};
            if (::fstatat(fd, eintrag->d_name, &info, 0) == 0)
                ordner.kennung = {info.st_dev, info.st_ino, info.st_mtim};
            Ordner* vorher = alt.take(ordner.name);
            if (!alles && vorher && vorher->sicher && vorher->kennung == ordner.kennung &&
                vorher->gelesen.elapsed() < hoechstesAlterMs) {
                neu.append(std::move(*vorher));
                continue;
            }
            const QString praefix = ablageOrdner + QLatin1Char('/') + QFile::decodeName(ordner.name) + QLatin1Char('/');
            ordner.dateien = leseFundOrdner(fd, eintrag->d_name, praefix);
            const qint64 zuletzt = ns(ordner.kennung.geaendert);
            ordner.sicher = zuletzt != 0 && zuletzt < ns(jetzt) - unsicherNs;
            ordner.gelesen.start();

            QSet<QByteArray> bekannt;
            if (vorher) {
                QSet<QByteArray> jetztDa;
                for (const Datei& datei : std::as_const(ordner.dateien))
                    jetztDa.insert(datei.name);
                for (const Datei& datei : std::as_const(vorher->dateien)) {
                    bekannt.insert(datei.name);
                    if (!jetztDa.contains(datei.name))
                        aenderung.weg.insert(datei.pfad);
                }
            }
            for (const Datei& datei : std::as_const(ordner.dateien))
                if (!bekannt.contains(datei.name))
                    aenderung.neu.append(datei);
            neu.append(std::move(ordner));
        }
    }
    // Folders that went took their entries with them.
    for (const Ordner* vorher : std::as_const(alt))
        for (const Datei& datei : vorher->dateien)
            aenderung.weg.insert(datei.pfad);
    m_ordner = std::move(neu);
    std::stable_sort(aenderung.neu.begin(), aenderung.neu.end(), nachName);
    return aenderung;
}

} // namespace FundOrdner
