// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Auswerter.h"

#include "fund/Botschaft.h"
#include "gemeinsam/Deskriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Auswerter {
namespace {

bool schreibeAlles(int fd, const QByteArray& daten) {
    return schreibeGanz(fd, daten.constData(), static_cast<std::size_t>(daten.size()));
}

// The next message's body; nothing at the end of `ein` or when the stream is broken (`kaputt`).
std::optional<QByteArray> naechste(int ein, QByteArray& puffer, bool& kaputt) {
    for (;;) {
        // Tried before reading, because one read may bring several messages, and read() could
        // block while a complete one is waiting.
        if (auto inhalt = Botschaft::nimmRahmen(puffer, kaputt))
            return inhalt;
        if (kaputt)
            return std::nullopt;
        char block[64 * 1024];
        const ssize_t n = ::read(ein, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Input may end only between messages: leftover bytes are a cut-off frame, and bediene
            // then returns 1.
            kaputt = n < 0 || !puffer.isEmpty();
            return std::nullopt;
        }
        puffer.append(block, n);
    }
}

// SIGXCPU ends the process once it has used this evaluation's share on top of what it used before.
void begrenzeRechenzeit(std::chrono::milliseconds frist) {
    rusage verbrauch{};
    rlimit grenze{};
    if (getrusage(RUSAGE_SELF, &verbrauch) != 0 || getrlimit(RLIMIT_CPU, &grenze) != 0)
        return;
    const rlim_t bisher = static_cast<rlim_t>(verbrauch.ru_utime.tv_sec + verbrauch.ru_stime.tv_sec) + 1;
    const rlim_t anteil = static_cast<rlim_t>(std::chrono::ceil<std::chrono::seconds>(frist).count()) + 1;
    // RLIMIT_CPU counts over the whole process life, so the soft limit moves up with each request.
    // With 3.9 s user and 1.0 s system time used, bisher is 3 + 1 + 1 = 5; a deadline of 2500 ms
    // gives anteil 3 + 1 = 4, so the limit is 9 s.
    grenze.rlim_cur = grenze.rlim_max == RLIM_INFINITY ? bisher + anteil : std::min(grenze.rlim_max, bisher + anteil);
    setrlimit(RLIMIT_CPU, &grenze);
}

} // namespace

int bediene(int ein, int aus, const Bearbeiter& bearbeiter) {
    QByteArray puffer;
    bool kaputt = false;
    while (const auto inhalt = naechste(ein, puffer, kaputt)) {
        const auto anfrage = Botschaft::leseAnfrage(*inhalt);
        if (!anfrage)
            return 1;
        begrenzeRechenzeit(anfrage->frist);
        QByteArray antwort;
        // Out of memory under the address-space limit: not playable, nothing repaired.
        if (anfrage->art == Botschaft::Art::Reparatur) {
            Reparaturbericht bericht;
            try {
                bericht = bearbeiter.repariere(*anfrage);
            } catch (...) {
                // An exception costs only this request: a default answer still goes out, keeping
                // answers in step with requests.
                bericht = {};
            }
            antwort = Botschaft::reparaturAntwort(bericht);
        } else {
            Medienauswertung auswertung;
            try {
                auswertung = bearbeiter.werteAus(anfrage->pfad, anfrage->frist);
            } catch (...) {
                auswertung = {};
            }
            antwort = Botschaft::antwort(auswertung);
        }
        if (!schreibeAlles(aus, Botschaft::rahmen(antwort)))
            return 1;
    }
    return kaputt ? 1 : 0;
}

int nimmStandardausgabe() {
    const int pipe = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const Deskriptor leer(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (pipe < 0 || !leer || dup2(leer.get(), STDOUT_FILENO) < 0)
        return -1;
    return pipe;
}

} // namespace Auswerter
