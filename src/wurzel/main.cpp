// SPDX-License-Identifier: GPL-3.0-or-later
// kadrello-karte: the card door, the only part of Kadrello that runs as root. pkexec starts it for one card
// search:
//   kadrello-karte /dev/<disk> <work folder> [--sichern]
// (--sichern: the driver copies the card into an image with ddrescue first, and searches that)
// It checks everything it was given and answers a refusal with `Protokoll::absageStatus` and one word on
// standard output. Otherwise it makes the card readable to the user's driver alone, gives up root for good,
// opens the work folder with the user's rights and becomes that driver, in the background; pkexec sees exit
// status 0. Nothing runs as root after that, and nothing of root's waits for the search.
#include "gemeinsam/Deskriptor.h"
#include "gemeinsam/NurRoot.h"
#include "treiber/Protokoll.h"
#include "wurzel/Freigabe.h"
#include "wurzel/Pruefung.h"
#include "wurzel/Uebergabe.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#ifdef KADRELLO_SCHLEIFEN_ERLAUBT
constexpr bool schleifenErlaubt = true; // the test build: the test suite's cards are loop devices
#else
constexpr bool schleifenErlaubt = false;
#endif

constexpr char carver[] = KADRELLO_PHOTOREC;

int lehneAb(Protokoll::Absage absage) {
    const std::string_view wort = Protokoll::wort(absage);
    std::printf("%.*s\n", static_cast<int>(wort.size()), wort.data());
    std::fflush(stdout);
    return Protokoll::absageStatus;
}

// Nothing from the caller's environment may steer what runs as root.
void setzeUmgebungZurueck() {
    ::clearenv();
    ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::umask(022);
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<uid_t> nutzer = Pruefung::nutzer(std::getenv("PKEXEC_UID"));
    setzeUmgebungZurueck();
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], Protokoll::sichern) == 0))
        return lehneAb(Protokoll::Absage::Argumente);
    const bool sichern = argc == 4;
    if (!nutzer)
        return lehneAb(Protokoll::Absage::Nutzer);
    for (const char* programm : {carver, "/usr/bin/tmux", KADRELLO_TREIBER, sichern ? Protokoll::ddrescue : carver})
        if (!nurRootKannAendern(programm))
            return lehneAb(Protokoll::Absage::Programm);

    auto karte = Pruefung::karte(argv[1], schleifenErlaubt);
    if (const auto* nein = std::get_if<Protokoll::Absage>(&karte))
        return lehneAb(*nein);
    const std::optional<Uebergabe::Nutzer> wer = Uebergabe::nutzer(*nutzer);
    if (!wer)
        return lehneAb(Protokoll::Absage::Nutzer);
    const Pruefung::Karte& gepruefteKarte = std::get<Pruefung::Karte>(karte);
    if (const auto nein = Freigabe::richteEin(gepruefteKarte.nummer, *nutzer))
        return lehneAb(*nein);

    // Root's part ends here, before the work folder is touched: it is the user's, so only the user's rights
    // reach it. A FUSE file system of theirs then answers a process of theirs and can't hold up root, and a
    // network share that maps root to nobody serves the user as it always does.
    if (!Uebergabe::wirdNutzer(*wer))
        return lehneAb(Protokoll::Absage::Nutzer);
    auto arbeitsordner = Pruefung::arbeitsordner(argv[2], *nutzer);
    if (const auto* nein = std::get_if<Protokoll::Absage>(&arbeitsordner))
        return lehneAb(*nein);
    const Deskriptor& ordner = std::get<Deskriptor>(arbeitsordner);
    // A fresh work folder holds nothing yet; one prepared by someone else is not searched into.
    if (gibtEintrag(ordner.get(), Protokoll::ablage))
        return lehneAb(Protokoll::Absage::Ordner);
    const pid_t kind = ::fork();
    if (kind < 0)
        return 1;
    if (kind > 0)
        return 0;
    const std::string geraet = "/dev/" + gepruefteKarte.name.toStdString();
    Uebergabe::starteTreiber(ordner.get(), gepruefteKarte.fd.get(), KADRELLO_TREIBER, carver, geraet.c_str(), sichern);
    ::_exit(1);
}
