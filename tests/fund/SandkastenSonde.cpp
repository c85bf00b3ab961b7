// SPDX-License-Identifier: GPL-3.0-or-later
// A worker for the sandbox's tests, which reads no media. Asked to evaluate a file, it follows that file's
// lines, each "<check> <path>": "lesen" must be readable, "verboten" must not, "sockel" is a Unix socket and
// "abstrakt" the name of an abstract one it must not reach. It answers with the number of checks that came
// out otherwise, plus one, as the duration: 1 when all were as they should be. Asked to repair, it makes the
// same checks on the broken file's lines and on the raw copy and each reference (all readable), writes into
// its output and answers with that number, plus one, as its pictures.
#include "fund/Auswerter.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool lesbar(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) && datei.read(1).size() >= 0;
}

bool erreicht(const QByteArray& name, bool abstrakt) {
    const int sockel = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    const std::size_t anfang = abstrakt ? 1 : 0; // an abstract name begins with a zero byte
    std::memcpy(adresse.sun_path + anfang, name.constData(),
                std::min<std::size_t>(static_cast<std::size_t>(name.size()), sizeof adresse.sun_path - 1 - anfang));
    const auto laenge =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + anfang + static_cast<std::size_t>(name.size()));
    const bool verbunden = ::connect(sockel, reinterpret_cast<const sockaddr*>(&adresse), laenge) == 0;
    ::close(sockel);
    return verbunden;
}

int abweichungen(const QString& pfad) {
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadOnly))
        return 100;
    int falsch = 0;
    for (const QByteArray& zeile : datei.readAll().split('\n')) {
        const qsizetype leer = zeile.indexOf(' ');
        const QByteArray art = zeile.left(leer);
        const QByteArray ziel = zeile.mid(leer + 1);
        if (art == "lesen")
            falsch += lesbar(QFile::decodeName(ziel)) ? 0 : 1;
        else if (art == "verboten")
            falsch += lesbar(QFile::decodeName(ziel)) ? 1 : 0;
        else if (art == "sockel" || art == "abstrakt")
            falsch += erreicht(ziel, art == "abstrakt") ? 1 : 0;
    }
    return falsch;
}

} // namespace

int main(int argc, char** argv) {
    const int aus = Auswerter::nimmStandardausgabe();
    QCoreApplication anwendung(argc, argv);
    return Auswerter::bediene(STDIN_FILENO, aus,
                              {[](const QString& pfad, std::chrono::milliseconds) {
                                   Medienauswertung auswertung;
                                   auswertung.dauer = 1.0 + abweichungen(pfad);
                                   return auswertung;
                               },
                               [](const Botschaft::Anfrage& anfrage) {
                                   int falsch = abweichungen(anfrage.pfad) + (lesbar(anfrage.roh) ? 0 : 1);
                                   for (const QString& referenz : anfrage.referenzen)
                                       falsch += lesbar(referenz) ? 0 : 1;
                                   const bool geschrieben = ::write(anfrage.ausgabe, "repariert", 9) == 9;
                                   return Reparaturbericht{geschrieben, QStringLiteral("mp4"), 1 + falsch, 1.0};
                               }});
}
