// SPDX-License-Identifier: GPL-3.0-or-later
#include "rohkopie/Rohkopie.h"

#include "gemeinsam/Deskriptor.h"
#include "gemeinsam/Mp4Box.h"
#include "gemeinsam/Mp4Endung.h"
#include "treiber/Protokoll.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr std::size_t stueck = 1 << 20;
constexpr int boxGrenze = 64;            // a camera file has a handful of top-level boxes
constexpr std::int64_t vergleich = 4096; // bytes of a find compared with the source at its offset

struct Datentraeger {
    int fd = -1;
    std::int64_t groesse = 0;
    std::int64_t sektor = 512; // PhotoRec counts an image file in 512-byte sectors, a device in its own
};

std::optional<Datentraeger> vermiss(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    Datentraeger quelle{fd, info.st_size, 512};
    if (S_ISBLK(info.st_mode)) {
        std::uint64_t bytes = 0;
        int sektor = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0 || ::ioctl(fd, BLKSSZGET, &sektor) != 0 || sektor <= 0)
            return std::nullopt;
        quelle.groesse = static_cast<std::int64_t>(bytes);
        quelle.sektor = sektor;
    } else if (!S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return quelle;
}

// A file PhotoRec wrote into one of its fund folders, and the sector it started at on the card.
struct Ablagedatei {
    std::int64_t start = 0;
    std::size_t ordner = 0; // index into the open fund folders
    std::string name;
};

// PhotoRec names a find `f<first sector>` plus an optional `_suffix` and the extension; with partition_none
// the sector counts from the start of the source.
std::optional<std::int64_t> startAusName(const char* name, const Datentraeger& quelle) {
    if (name[0] != 'f')
        return std::nullopt;
    std::int64_t sektor = 0;
    std::size_t i = 1;
    for (; name[i] >= '0' && name[i] <= '9'; ++i) {
        if (i > 18)
            return std::nullopt;
        sektor = sektor * 10 + (name[i] - '0');
    }
    if (i == 1 || (name[i] != '.' && name[i] != '_') || sektor >= quelle.groesse / quelle.sektor)
        return std::nullopt;
    return sektor * quelle.sektor;
}

// Every find of every fund folder, by its position on the source.
std::vector<Ablagedatei> sammle(int ablage, const Datentraeger& quelle, std::vector<Deskriptor>& ordner) {
    std::vector<Ablagedatei> funde;
    const Verzeichnis oben = leseVerzeichnis(ablage, ".");
    while (const dirent* eintrag = oben ? ::readdir(oben.get()) : nullptr) {
        if (std::strncmp(eintrag->d_name, Protokoll::fundPraefix, sizeof Protokoll::fundPraefix - 1) != 0)
            continue;
        Deskriptor fd(::openat(ablage, eintrag->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const Verzeichnis inhalt = fd ? leseVerzeichnis(fd.get(), ".") : nullptr;
        if (!inhalt)
            continue;
        while (const dirent* datei = ::readdir(inhalt.get()))
            if (const auto start = startAusName(datei->d_name, quelle))
                funde.push_back({*start, ordner.size(), datei->d_name});
        ordner.push_back(std::move(fd));
    }
    std::sort(funde.begin(), funde.end(), [](const Ablagedatei& a, const Ablagedatei& b) { return a.start < b.start; });
    return funde;
}

// The box header at `pos` of `fd`, where the data is `laenge` bytes long from `basis` on.
std::optional<mp4::Boxkopf> liesBox(int fd, std::int64_t basis, std::int64_t pos, std::int64_t laenge) {
    std::array<std::uint8_t, 16> kopf{};
    if (laenge - pos < 8 || ::pread(fd, kopf.data(), 8, basis + pos) != 8)
        return std::nullopt;
    std::size_t gelesen = 8;
    if (mp4::zahl(kopf.data(), 4) == 1) {
        if (laenge - pos < 16 || ::pread(fd, kopf.data() + 8, 8, basis + pos + 8) != 8)
            return std::nullopt;
        gelesen = 16;
    }
    std::optional<mp4::Boxkopf> box = mp4::liesKopf(kopf.data(), gelesen);
    if (!box || !box->stimmig())
        return std::nullopt;
    return box;
}

bool gleicherAnfang(int fund, std::int64_t fundGroesse, const Datentraeger& quelle, std::int64_t start) {
    const auto laenge = static_cast<std::size_t>(std::min({fundGroesse, vergleich, quelle.groesse - start}));
    std::vector<char> a(laenge), b(laenge);
    return laenge > 0 && ::pread(fund, a.data(), laenge, 0) == static_cast<ssize_t>(laenge) &&
           ::pread(quelle.fd, b.data(), laenge, start) == static_cast<ssize_t>(laenge) && a == b;
}

// Whether the find's last box is an `mdat` with size 0 or one running past the carved end. PhotoRec 7.1
// stops a find right before an `mdat` of size 0, so a walk that ends exactly at the carved end looks at the
// source for the header that follows.
bool endetImMdat(int fund, std::int64_t fundGroesse, const Datentraeger& quelle, std::int64_t start) {
    std::int64_t pos = 0;
    for (int i = 0; i < boxGrenze && pos < fundGroesse; ++i) {
        const std::optional<mp4::Boxkopf> box = liesBox(fund, 0, pos, fundGroesse);
        if (!box)
            return false;
        if (box->groesse == 0 || box->groesse > static_cast<std::uint64_t>(fundGroesse - pos))
            return box->ist("mdat");
        pos += static_cast<std::int64_t>(box->groesse);
    }
    if (pos != fundGroesse)
        return false;
    const std::optional<mp4::Boxkopf> danach = liesBox(quelle.fd, start, pos, quelle.groesse - start);
    return danach && danach->ist("mdat");
}

bool istAbgeschnitten(int ordner, const Ablagedatei& fund, const Datentraeger& quelle) {
    const Deskriptor fd(::openat(ordner, fund.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    return fd && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
           gleicherAnfang(fd.get(), info.st_size, quelle, fund.start) &&
           endetImMdat(fd.get(), info.st_size, quelle, fund.start);
}

enum class Kopie { Fertig, Voll, Abgebrochen };

// Copies [von, bis) of the source into `ziel`; a read error ends the copy with what was read so far.
Kopie uebertrage(const Datentraeger& quelle, std::int64_t von, std::int64_t bis, int ziel,
                 const std::function<bool()>& abbrechen) {
    std::vector<char> puffer(stueck);
    for (std::int64_t pos = von; pos < bis;) {
        if (abbrechen && abbrechen())
            return Kopie::Abgebrochen;
        const auto wunsch = static_cast<std::size_t>(std::min<std::int64_t>(bis - pos, stueck));
        const ssize_t gelesen = ::pread(quelle.fd, puffer.data(), wunsch, pos);
        if (gelesen < 0 && errno == EINTR)
            continue;
        if (gelesen <= 0)
            return Kopie::Fertig;
        if (!schreibeGanz(ziel, puffer.data(), static_cast<std::size_t>(gelesen)))
            return errno == ENOSPC || errno == EDQUOT ? Kopie::Voll : Kopie::Fertig;
        pos += gelesen;
    }
    return Kopie::Fertig;
}

} // namespace

namespace Rohkopie {

Kopierergebnis kopiere(int quelleFd, int ablage, const std::function<bool()>& abbrechen, std::int64_t hoechstens) {
    Kopierergebnis ergebnis;
    const std::optional<Datentraeger> quelle = vermiss(quelleFd);
    if (!quelle)
        return ergebnis;
    std::vector<Deskriptor> ordner;
    const std::vector<Ablagedatei> funde = sammle(ablage, *quelle, ordner);
    for (auto fund = funde.begin(); fund != funde.end(); ++fund) {
        const int fundOrdner = ordner[fund->ordner].get();
        const std::string rohName = '.' + fund->name + Protokoll::rohEndung;
        if (!mp4::hatEndung(fund->name) || rohName.size() > NAME_MAX || !istAbgeschnitten(fundOrdner, *fund, *quelle))
            continue;
        const auto naechster =
            std::find_if(fund, funde.end(), [&](const Ablagedatei& f) { return f.start > fund->start; });
        std::int64_t ende = std::min(quelle->groesse, fund->start + std::min(hoechstens, quelle->groesse));
        if (naechster != funde.end())
            ende = std::min(ende, naechster->start);
        // Only ever a new file: a link, a FIFO or anything else already there under that name is left alone.
        const Deskriptor roh(
            ::openat(fundOrdner, rohName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!roh)
            continue;
        ++ergebnis.dateien;
        const Kopie kopie = uebertrage(*quelle, fund->start, ende, roh.get(), abbrechen);
        if (kopie == Kopie::Voll)
            ergebnis.voll = true;
        if (kopie != Kopie::Fertig)
            break;
    }
    return ergebnis;
}

std::function<bool()> abbruch(int arbeitsordner, const volatile std::sig_atomic_t& signal) {
    return [arbeitsordner, &signal, stoppVorher = gibtEintrag(arbeitsordner, Protokoll::stopp)] {
        return signal != 0 || (!stoppVorher && gibtEintrag(arbeitsordner, Protokoll::stopp));
    };
}

} // namespace Rohkopie
