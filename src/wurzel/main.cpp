// SPDX-License-Identifier: GPL-3.0-or-later
// kadrello-karte: the only part of Kadrello that runs as root. pkexec starts it for one card search:
//   kadrello-karte /dev/<disk> <work folder>
// It checks everything it was given, answers a refusal with exit status 3 and one word on standard output,
// and otherwise goes on in the background as the card's search driver; pkexec sees exit status 0.
#include "gemeinsam/NurRoot.h"
#include "wurzel/Ablage.h"
#include "wurzel/Kartentreiber.h"
#include "wurzel/Pruefung.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#ifdef KADRELLO_SCHLEIFEN_ERLAUBT
constexpr bool schleifenErlaubt = true; // the test build: the test suite's cards are loop devices
#else
constexpr bool schleifenErlaubt = false;
#endif

int lehneAb(Absage absage) {
    std::printf("%s\n", wort(absage));
    std::fflush(stdout);
    return absageStatus;
}

// Nothing from the caller's environment may steer what runs as root.
void setzeUmgebungZurueck() {
    ::clearenv();
    ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::umask(022);
    // A status writer the user's processes killed must not take the search down with a SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
}

// The search goes on without pkexec, in a session of its own, with nothing of the caller's terminal.
bool loeseAb() {
    const pid_t kind = ::fork();
    if (kind < 0)
        return false;
    if (kind > 0)
        ::_exit(0);
    ::setsid();
    const int leer = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd : {0, 1, 2})
        ::dup2(leer, fd);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<uid_t> nutzer = Pruefung::nutzer(std::getenv("PKEXEC_UID"));
    setzeUmgebungZurueck();
    if (argc != 3)
        return lehneAb(Absage::Argumente);
    if (!nutzer)
        return lehneAb(Absage::Nutzer);
    if (!nurRootKannAendern("/usr/bin/photorec") || !nurRootKannAendern("/usr/bin/tmux"))
        return lehneAb(Absage::Programm);

    auto karte = Pruefung::karte(argv[1], schleifenErlaubt);
    if (const Absage* nein = std::get_if<Absage>(&karte))
        return lehneAb(*nein);
    auto arbeitsordner = Pruefung::arbeitsordner(argv[2], *nutzer);
    if (const Absage* nein = std::get_if<Absage>(&arbeitsordner))
        return lehneAb(*nein);
    const Deskriptor& ordner = std::get<Deskriptor>(arbeitsordner);
    auto ablage = Ablage::legeAn(ordner.get());
    if (const Absage* nein = std::get_if<Absage>(&ablage))
        return lehneAb(*nein);

    struct stat ordnerInfo {};
    ::fstat(ordner.get(), &ordnerInfo);
    const Pruefung::Karte& gepruefteKarte = std::get<Pruefung::Karte>(karte);
    const Kartentreiber::Auftrag auftrag{QStringLiteral("/dev/") + gepruefteKarte.name,
                                         gepruefteKarte.fd.get(),
                                         gepruefteKarte.nummer,
                                         ordner.get(),
                                         std::get<Deskriptor>(ablage).get(),
                                         *nutzer,
                                         ordnerInfo.st_gid};
    if (!loeseAb())
        return 1;
    return Kartentreiber::laufe(auftrag);
}
