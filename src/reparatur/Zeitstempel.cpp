// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Zeitstempel.h"

#include "reparatur/Laeufer.h"
#include "reparatur/Parametersaetze.h"
#include "reparatur/Referenz.h"

#include <algorithm>
#include <numeric>

namespace reparatur {
namespace {

// The picture order count of each picture, made absolute: every IDR starts a new period after all
// earlier ones, so sorting by it gives the display order of the whole walk.
class Anzeigefolge {
public:
    explicit Anzeigefolge(const Parametersaetze& saetze)
        : m_hevc(saetze.hevc()), m_poc(saetze.zaehltPoc()), m_maxLsb(std::int64_t{1} << saetze.log2MaxPocLsb()) {}

    std::int64_t naechste(const Probe& bild, std::int64_t index) {
        if (!m_poc)
            return index;
        const std::int64_t lsb = bild.wert;
        if (bild.idr || m_erstes) {
            if (!m_erstes)
                m_basis = m_groesste + 1;
            m_erstes = false;
            m_vorigesMsb = 0;
            m_vorigesLsb = bild.idr ? 0 : lsb;
            if (bild.idr && !m_hevc)
                m_vorigesLsb = 0;
        }
        std::int64_t msb = m_vorigesMsb;
        if (lsb < m_vorigesLsb && m_vorigesLsb - lsb >= m_maxLsb / 2)
            msb += m_maxLsb;
        else if (lsb > m_vorigesLsb && lsb - m_vorigesLsb > m_maxLsb / 2)
            msb -= m_maxLsb;
        if (bild.idr)
            msb = 0;
        const bool anker = m_hevc ? (bild.zeitschicht == 0 && !bild.pocLeiter) : bild.referenz;
        if (anker) {
            m_vorigesMsb = msb;
            m_vorigesLsb = lsb;
        }
        // Leading pictures may count below the period's start: keep a margin below each period.
        const std::int64_t wert = m_basis + (std::int64_t{1} << 20) + msb + lsb;
        m_groesste = std::max(m_groesste, wert + (std::int64_t{1} << 20));
        return wert;
    }

private:
    bool m_hevc;
    bool m_poc;
    std::int64_t m_maxLsb;
    bool m_erstes = true;
    std::int64_t m_basis = 0;
    std::int64_t m_groesste = 0;
    std::int64_t m_vorigesMsb = 0;
    std::int64_t m_vorigesLsb = 0;
};

} // namespace

std::vector<Zeit> zeitstempel(const std::vector<Probe>& proben, const Referenz& referenz) {
    const std::int64_t bildDauer = referenz.bildDauer;
    std::vector<Zeit> zeiten(proben.size());
    std::vector<std::size_t> bilder;
    std::vector<std::int64_t> folge;
    Anzeigefolge anzeige(referenz.saetze);
    std::vector<std::int64_t> ton;
    for (const Tonspur& spur : referenz.toene)
        ton.push_back(spur.anfang);
    std::uint16_t abschnitt = 0;
    for (std::size_t i = 0; i < proben.size(); ++i) {
        const Probe& probe = proben[i];
        if (probe.abschnitt != abschnitt) {
            // What was lost in the skipped stretch is unknown: sound resumes with the pictures.
            abschnitt = probe.abschnitt;
            const std::int64_t bildZeit = static_cast<std::int64_t>(bilder.size()) * bildDauer;
            for (std::size_t t = 0; t < ton.size(); ++t)
                ton[t] = std::max(ton[t], av_rescale_q(bildZeit, referenz.videoZeitbasis, referenz.toene[t].zeitbasis));
        }
        if (probe.video) {
            folge.push_back(anzeige.naechste(probe, static_cast<std::int64_t>(bilder.size())));
            bilder.push_back(i);
        } else if (probe.ton < ton.size()) {
            zeiten[i].pts = zeiten[i].dts = ton[probe.ton];
            ton[probe.ton] += probe.wert;
        }
    }
    std::vector<std::size_t> reihe(bilder.size());
    std::iota(reihe.begin(), reihe.end(), std::size_t{0});
    std::stable_sort(reihe.begin(), reihe.end(), [&](std::size_t a, std::size_t b) { return folge[a] < folge[b]; });
    std::vector<std::int64_t> rang(bilder.size());
    for (std::size_t r = 0; r < reihe.size(); ++r)
        rang[reihe[r]] = static_cast<std::int64_t>(r);
    // A picture shown before it is decoded is impossible: decoding starts that many frames early.
    std::int64_t vorlauf = 0;
    for (std::size_t d = 0; d < bilder.size(); ++d)
        vorlauf = std::max(vorlauf, static_cast<std::int64_t>(d) - rang[d]);
    for (std::size_t d = 0; d < bilder.size(); ++d) {
        zeiten[bilder[d]].pts = rang[d] * bildDauer;
        zeiten[bilder[d]].dts = (static_cast<std::int64_t>(d) - vorlauf) * bildDauer;
    }
    return zeiten;
}

} // namespace reparatur
