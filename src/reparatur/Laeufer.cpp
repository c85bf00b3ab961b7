// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Laeufer.h"

#include "ffmpeg/Frist.h"
#include "reparatur/AacRahmen.h"
#include "reparatur/Quelle.h"
#include "reparatur/Referenz.h"

#include <algorithm>
#include <cstdlib>

namespace reparatur {
namespace {

// Bytes of a NAL unit's start the checks read: the header and the first fields of a slice header.
constexpr std::size_t kopfBytes = 64;
// A picture of more NAL units than this is not a camera's.
constexpr int hoechstensNals = 1000;

struct Einheit {
    std::uint64_t groesse = 0;
    Nal erste;
    int stuecke = 0;
};

class Laeufer {
public:
    Laeufer(Quelle& quelle, std::uint64_t ende, const Referenz& referenz)
        : m_quelle(quelle), m_ende(ende), m_referenz(referenz), m_saetze(referenz.saetze),
          m_hoechstensNal(std::max<std::uint64_t>(4ull * referenz.groesstesBild, 2ull * 1024 * 1024)) {
        if (referenz.ton && !referenz.pcm)
            m_aac.emplace(*referenz.ton);
    }

    // The picture starting at `stelle`, if one does.
    std::optional<Einheit> einheit(std::uint64_t stelle) {
        const int l = m_saetze.laengenBytes();
        std::uint64_t p = stelle;
        Einheit einheit;
        bool hatVcl = false;
        for (int nals = 0;; ++nals) {
            if (nals > hoechstensNals)
                return std::nullopt;
            if (m_ende - p < static_cast<std::uint64_t>(l) + 1)
                break;
            const std::uint8_t* kopf = m_quelle.blick(p, static_cast<std::size_t>(l));
            if (kopf == nullptr)
                break;
            std::uint64_t laenge = 0;
            for (int i = 0; i < l; ++i)
                laenge = (laenge << 8) | kopf[i];
            if (laenge == 0 || laenge > m_ende - p - static_cast<std::uint64_t>(l) || laenge > m_hoechstensNal)
                break;
            const std::size_t blick = static_cast<std::size_t>(std::min<std::uint64_t>(laenge, kopfBytes));
            const std::uint8_t* nalDaten = m_quelle.blick(p + static_cast<std::uint64_t>(l), blick);
            if (nalDaten == nullptr)
                break;
            const std::optional<Nal> nal = m_saetze.pruefe(nalDaten, blick);
            if (!nal)
                break;
            if (hatVcl && (nal->beginntEinheit || (nal->vcl && nal->erstesStueck)))
                break; // the next picture
            if (nal->vcl) {
                if (!hatVcl) {
                    if (!nal->erstesStueck)
                        break;
                    einheit.erste = *nal;
                    hatVcl = true;
                }
                ++einheit.stuecke;
            } else if (p == stelle && !nal->beginntEinheit) {
                break; // end-of-stream or filler never opens a picture
            }
            p += static_cast<std::uint64_t>(l) + laenge;
            if (p - stelle > m_hoechstensNal)
                return std::nullopt;
        }
        if (!hatVcl)
            return std::nullopt;
        einheit.groesse = p - stelle;
        return einheit;
    }

    // A run of sound at `stelle`, appended to `proben`; false when none starts there. Sets `letzter`
    // when no picture follows the run: PCM can't show its own end.
    bool tonlauf(std::uint64_t stelle, std::vector<Probe>& proben, std::uint64_t& bis, bool& letzter,
                 const Frist& frist) {
        if (!m_referenz.ton)
            return false;
        return m_referenz.pcm ? pcm(stelle, proben, bis, letzter) : aac(stelle, proben, bis, frist);
    }

private:
    bool aac(std::uint64_t stelle, std::vector<Probe>& proben, std::uint64_t& bis, const Frist& frist) {
        if (!m_aac || !m_aac->bereit())
            return false;
        const int hoechstens = std::max(64, 2 * m_referenz.meisteTonrahmen);
        std::uint64_t p = stelle;
        int rahmen = 0;
        while (p < m_ende && rahmen < hoechstens && !frist.abgelaufen()) {
            if (rahmen > 0 && einheit(p))
                break;
            const std::size_t verfuegbar =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_ende - p, m_aac->hoechstens()));
            const std::uint8_t* daten = m_quelle.blick(p, verfuegbar);
            if (daten == nullptr)
                break;
            const std::optional<std::size_t> laenge = m_aac->laenge(daten, verfuegbar);
            if (!laenge)
                break;
            Probe probe;
            probe.stelle = p;
            probe.groesse = static_cast<std::uint32_t>(*laenge);
            probe.video = false;
            probe.wert = m_referenz.aacProben;
            proben.push_back(probe);
            p += *laenge;
            ++rahmen;
        }
        bis = p;
        return rahmen > 0;
    }

    // A PCM run ends where the next picture starts. Only the run lengths the reference's muxer used are
    // tried: at any other length a picture of some other recording might start by chance.
    bool pcm(std::uint64_t stelle, std::vector<Probe>& proben, std::uint64_t& bis, bool& letzter) {
        const auto block = static_cast<std::uint64_t>(m_referenz.pcmBlock);
        const std::uint64_t rest = m_ende - stelle;
        std::optional<std::uint64_t> laenge;
        for (const std::uint32_t groesse : m_referenz.tonblockGroessen)
            if (groesse % block == 0 && groesse <= rest && (groesse == rest || einheit(stelle + groesse))) {
                laenge = groesse;
                break;
            }
        if (!laenge) {
            // The last run before the end of the surviving part: as long as the usual run, as far as it
            // sounds like sound.
            letzter = true;
            const std::uint64_t ueblich = m_referenz.tonblockGroessen.empty() ? 0 : m_referenz.tonblockGroessen.back();
            laenge = klingt(stelle, std::min(ueblich, rest) / block * block);
            if (*laenge == 0)
                return false;
        }
        Probe probe;
        probe.stelle = stelle;
        probe.groesse = static_cast<std::uint32_t>(*laenge);
        probe.video = false;
        probe.wert = static_cast<std::int32_t>(*laenge / block);
        proben.push_back(probe);
        bis = stelle + *laenge;
        return true;
    }

    // How much of the `laenge` bytes at `stelle` sounds like a recording rather than random bytes, in
    // steps of 1024 sample frames: neighbouring 16-bit samples of real sound lie close together, those
    // of random data or of a compressed stream as far apart as any two. Other sample sizes: nothing.
    std::uint64_t klingt(std::uint64_t stelle, std::uint64_t laenge) {
        const AVCodecID codec = m_referenz.ton->codec_id;
        const bool le = codec == AV_CODEC_ID_PCM_S16LE;
        if (!le && codec != AV_CODEC_ID_PCM_S16BE)
            return 0;
        const auto block = static_cast<std::uint64_t>(m_referenz.pcmBlock);
        const std::uint64_t schritt = 64 * block;
        const std::size_t kanaele = block / 2;
        std::uint64_t gut = 0;
        for (std::uint64_t teil = 0; teil < laenge; teil += schritt) {
            const std::size_t anzahl = static_cast<std::size_t>(std::min(schritt, laenge - teil));
            const std::uint8_t* daten = m_quelle.blick(stelle + teil, anzahl);
            if (daten == nullptr)
                break;
            const auto probe = [&](std::size_t i) {
                const std::uint8_t* p = daten + 2 * i;
                return static_cast<std::int16_t>(le ? (p[1] << 8) | p[0] : (p[0] << 8) | p[1]);
            };
            double abstand = 0;
            double betrag = 0;
            const std::size_t proben = anzahl / 2;
            for (std::size_t i = kanaele; i < proben; ++i) {
                abstand += std::abs(probe(i) - probe(i - kanaele));
                betrag += std::abs(static_cast<int>(probe(i)));
            }
            // Silence (both zero) counts as sound.
            if (abstand > betrag)
                break;
            gut = teil + anzahl / block * block;
        }
        return gut;
    }

    Quelle& m_quelle;
    std::uint64_t m_ende;
    const Referenz& m_referenz;
    const Parametersaetze& m_saetze;
    std::uint64_t m_hoechstensNal;
    std::optional<AacRahmen> m_aac;
};

} // namespace

Lauf laufe(Quelle& quelle, std::uint64_t anfang, std::uint64_t ende, const Referenz& referenz, const Frist& frist,
           std::size_t hoechstensProben) {
    Lauf lauf;
    ende = std::min(ende, quelle.groesse());
    Laeufer laeufer(quelle, ende, referenz);
    std::uint64_t p = anfang;
    int meisteStuecke = 0;
    bool pcmAmEnde = false;
    while (true) {
        if (p >= ende) {
            lauf.ende = Laufende::Dateiende;
            break;
        }
        if (frist.abgelaufen()) {
            lauf.ende = Laufende::Frist;
            break;
        }
        if (lauf.proben.size() >= hoechstensProben) {
            lauf.ende = Laufende::Grenze;
            break;
        }
        if (const std::optional<Einheit> einheit = laeufer.einheit(p)) {
            Probe probe;
            probe.stelle = p;
            probe.groesse = static_cast<std::uint32_t>(einheit->groesse);
            probe.schluessel = einheit->erste.schluessel;
            probe.idr = einheit->erste.idr;
            probe.referenz = einheit->erste.referenz;
            probe.pocLeiter = einheit->erste.pocLeiter;
            probe.zeitschicht = static_cast<std::uint8_t>(einheit->erste.zeitschicht);
            probe.stuecke = static_cast<std::uint8_t>(std::min(einheit->stuecke, 255));
            probe.wert = einheit->erste.pocLsb;
            meisteStuecke = std::max(meisteStuecke, einheit->stuecke);
            lauf.proben.push_back(probe);
            p += einheit->groesse;
            continue;
        }
        std::uint64_t bis = p;
        bool letzter = false;
        if (laeufer.tonlauf(p, lauf.proben, bis, letzter, frist)) {
            p = bis;
            if (letzter) {
                pcmAmEnde = true;
                break;
            }
            continue;
        }
        break;
    }
    lauf.bis = p;
    // Where foreign bytes follow, the last sample most likely ran into them: its length still fit, its
    // tail is not its own. A run of PCM at the end was judged by its sound already.
    if (lauf.ende == Laufende::Daten && !lauf.proben.empty() && !pcmAmEnde)
        lauf.proben.pop_back();
    // A picture cut off between its slices looks complete to the walk; it has fewer slices than the rest.
    const auto letztesBild =
        std::find_if(lauf.proben.rbegin(), lauf.proben.rend(), [](const Probe& probe) { return probe.video; });
    if (letztesBild != lauf.proben.rend() && letztesBild->stuecke < meisteStuecke)
        lauf.proben.erase(std::next(letztesBild).base());
    return lauf;
}

} // namespace reparatur
