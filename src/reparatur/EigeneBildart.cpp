// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/EigeneBildart.h"

#include "reparatur/Laeufer.h"
#include "reparatur/Quelle.h"

#include <QByteArrayView>

#include <algorithm>

namespace reparatur {
namespace {

// A camera repeats its SPS before each key frame, x264 notes its settings in the first picture.
constexpr int gelesenBilder = 32;
// Parameter sets and notes are short; a picture's slices are not read.
constexpr std::size_t hoechstensNalBytes = 4096;

// x264's note ends its settings with "qpmax=N"; unless the user set it, N is 51 + 18 plus 6 per bit of
// depth above 8, the only mark of the depth in a clip whose SPS is lost.
std::optional<Bildart> x264Notiz(QByteArrayView nal) {
    if (!nal.contains(QByteArrayView("x264 - core")))
        return std::nullopt;
    const QByteArrayView schluessel(" qpmax=");
    const qsizetype stelle = nal.indexOf(schluessel);
    if (stelle < 0)
        return std::nullopt;
    int wert = 0;
    for (qsizetype i = stelle + schluessel.size(); i < nal.size() && i < stelle + 12; ++i) {
        const char c = nal.at(i);
        if (c < '0' || c > '9')
            break;
        wert = 10 * wert + (c - '0');
    }
    for (int tiefe = 8; tiefe <= 10; ++tiefe)
        if (wert == 69 + 6 * (tiefe - 8))
            return Bildart{0, 0, tiefe, tiefe};
    return std::nullopt;
}

bool istSei(const Parametersaetze& saetze, std::uint8_t kopf) {
    return saetze.hevc() ? ((kopf >> 1) & 0x3f) == 39 || ((kopf >> 1) & 0x3f) == 40 : (kopf & 0x1f) == 6;
}

} // namespace

std::optional<Bildart> eigeneBildart(Quelle& quelle, const std::vector<Probe>& proben, const Parametersaetze& saetze) {
    const auto laengenBytes = static_cast<std::size_t>(saetze.laengenBytes());
    std::optional<Bildart> notiz;
    int bilder = 0;
    for (const Probe& probe : proben) {
        if (!probe.video)
            continue;
        if (++bilder > gelesenBilder)
            break;
        std::uint64_t stelle = probe.stelle;
        const std::uint64_t ende = probe.stelle + probe.groesse;
        while (ende - stelle > laengenBytes) {
            const std::uint8_t* kopf = quelle.blick(stelle, laengenBytes + 1);
            if (kopf == nullptr)
                return notiz;
            std::uint64_t laenge = 0;
            for (std::size_t i = 0; i < laengenBytes; ++i)
                laenge = (laenge << 8) | kopf[i];
            stelle += laengenBytes;
            if (laenge == 0 || laenge > ende - stelle)
                break;
            const std::size_t gelesen = static_cast<std::size_t>(std::min<std::uint64_t>(laenge, hoechstensNalBytes));
            const std::uint8_t* nal = quelle.blick(stelle, gelesen);
            if (nal == nullptr)
                return notiz;
            if (const std::optional<Bildart> art = saetze.bildartVon(nal, gelesen))
                return art;
            if (!notiz && istSei(saetze, nal[0]))
                notiz = x264Notiz(QByteArrayView(nal, static_cast<qsizetype>(gelesen)));
            stelle += laenge;
        }
    }
    return notiz;
}

} // namespace reparatur
