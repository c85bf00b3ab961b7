// SPDX-License-Identifier: GPL-3.0-or-later
#include "reparatur/Laeufer.h"

#include "ffmpeg/Frist.h"
#include "gemeinsam/Mp4Box.h"
#include "reparatur/AacRahmen.h"
#include "reparatur/Quelle.h"
#include "reparatur/Referenz.h"

#include <QDateTime>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace reparatur {
namespace {

// Bytes of a NAL unit's start the checks read: the header and the first fields of a slice header.
constexpr std::size_t kopfBytes = 64;
// A picture of more NAL units than this is not a camera's.
constexpr int hoechstensNals = 1000;
constexpr std::uint64_t sektor = 512;

struct Einheit {
    std::uint64_t groesse = 0;
    Nal erste;
    int stuecke = 0;
};

// "yymmddhhmmss.sss" of a GPMF GPSU entry, in seconds since 1970.
std::optional<std::int64_t> gpsZeit(const std::uint8_t* text) {
    int werte[6] = {};
    for (int i = 0; i < 6; ++i) {
        const int a = text[2 * i] - '0';
        const int b = text[2 * i + 1] - '0';
        if (a < 0 || a > 9 || b < 0 || b > 9)
            return std::nullopt;
        werte[i] = 10 * a + b;
    }
    const QDateTime zeit(QDate(2000 + werte[0], werte[1], werte[2]), QTime(werte[3], werte[4], werte[5]), Qt::UTC);
    if (!zeit.isValid())
        return std::nullopt;
    return zeit.toSecsSinceEpoch();
}

class Laeufer {
public:
    Laeufer(Quelle& quelle, std::uint64_t ende, const Referenz& referenz)
        : m_quelle(quelle), m_ende(ende), m_referenz(referenz), m_saetze(referenz.saetze),
          m_hoechstensNal(std::max<std::uint64_t>(4ull * referenz.groesstesBild, 2ull * 1024 * 1024)) {
        for (const Tonspur& ton : referenz.toene) {
            m_aac.emplace_back();
            if (!ton.pcm)
                m_aac.back().emplace(*ton.parameter);
        }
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

    // Whether a key frame may start at `stelle`, judged by its first bytes alone: cheap enough to ask at
    // every byte of a stretch the walk skips.
    bool schluesselMoeglich(std::uint64_t stelle) {
        const int l = m_saetze.laengenBytes();
        const std::uint8_t* p = m_quelle.blick(stelle, static_cast<std::size_t>(l) + 1);
        if (p == nullptr || (l == 4 && p[0] != 0))
            return false;
        const std::uint8_t kopf = p[l];
        if ((kopf & 0x80) != 0)
            return false;
        if (m_saetze.hevc()) {
            const int typ = (kopf >> 1) & 0x3f;
            return (typ >= 16 && typ <= 21) || (typ >= 32 && typ <= 35) || typ == 39;
        }
        const int typ = kopf & 0x1f;
        return typ >= 5 && typ <= 9;
    }

    // The header of a box that only opens a file (or its index), followed by another box: another recording
    // starts at `stelle`.
    bool andereDatei(std::uint64_t stelle) {
        const std::uint8_t* p = m_quelle.blick(stelle, 16);
        if (p == nullptr)
            return false;
        const std::uint64_t groesse = mp4::zahl(p, 4);
        if (std::memcmp(p + 4, "ftyp", 4) == 0) {
            if (groesse < 16 || groesse > 4096 || !mp4::istKennung(p + 8))
                return false;
            const std::uint8_t* naechste = m_quelle.blick(stelle + groesse, 8);
            return naechste != nullptr && mp4::istKennung(naechste + 4);
        }
        return std::memcmp(p + 4, "moov", 4) == 0 && groesse >= 16 && mp4::istKennung(p + 12);
    }

    // Where another file starts inside the bytes (von, bis), if one does. Files on a card start at a sector,
    // and so does every find: only those places need a look.
    std::optional<std::uint64_t> andereDateiIn(std::uint64_t von, std::uint64_t bis, std::uint64_t schritt = sektor) {
        for (std::uint64_t stelle = (von / schritt + 1) * schritt; stelle < bis; stelle += schritt)
            if (andereDatei(stelle))
                return stelle;
        return std::nullopt;
    }

    // The sample of sound track `ton` at `stelle`, appended to `proben`; false when none starts there.
    // Sets `letzter` when no picture follows a run of PCM: PCM can't show its own end.
    bool tonprobe(int ton, std::uint64_t stelle, std::vector<Probe>& proben, std::uint64_t& bis, bool& letzter) {
        const Tonspur& spur = m_referenz.toene[static_cast<std::size_t>(ton)];
        if (spur.pcm)
            return pcm(ton, stelle, proben, bis, letzter);
        const std::optional<std::size_t> laenge = aacLaenge(ton, stelle);
        if (!laenge)
            return false;
        Probe probe;
        probe.stelle = stelle;
        probe.groesse = static_cast<std::uint32_t>(*laenge);
        probe.video = false;
        probe.ton = static_cast<std::uint8_t>(ton);
        probe.wert = spur.aacProben;
        proben.push_back(probe);
        bis = stelle + *laenge;
        return true;
    }

    // The length of a sample of side track `neben` at `stelle`, where a sample of track `vorher` ended.
    std::optional<std::uint64_t> nebenprobe(int neben, std::uint64_t stelle, int vorher) {
        const Nebenspur& spur = m_referenz.neben[static_cast<std::size_t>(neben)];
        const int nummer = 1 + static_cast<int>(m_referenz.toene.size()) + neben;
        const std::uint64_t rest = m_ende - stelle;
        if (!spur.praefix.isEmpty()) {
            const auto n = static_cast<std::size_t>(spur.praefix.size());
            const std::uint8_t* p = m_quelle.blick(stelle, n);
            if (p == nullptr || std::memcmp(p, spur.praefix.constData(), n) != 0)
                return std::nullopt;
        } else if (!m_referenz.folgt(vorher, nummer)) {
            return std::nullopt; // nothing in its bytes to tell it by, and not where the reference has one
        }
        const std::uint64_t hoechstens = std::min<std::uint64_t>(rest, 2ull * spur.groesste + 64);
        if (spur.klv)
            return klv(stelle, hoechstens, nummer);
        if (spur.movText) {
            const std::uint8_t* p = m_quelle.blick(stelle, 2);
            const std::uint64_t laenge = p == nullptr ? rest + 1 : 2u + ((p[0] << 8) | p[1]);
            if (laenge <= hoechstens && erkennbar(stelle + laenge, nummer))
                return laenge;
            return std::nullopt;
        }
        for (const std::uint32_t groesse : spur.groessen)
            if (groesse > 0 && groesse <= rest && erkennbar(stelle + groesse, nummer))
                return groesse;
        if (!spur.groessen.empty() || spur.praefix.isEmpty())
            return std::nullopt;
        // Samples of any length that open with the track's own bytes end where the next sample begins.
        for (std::uint64_t laenge = spur.praefix.size(); laenge <= hoechstens; ++laenge)
            if (erkennbar(stelle + laenge, nummer, true))
                return laenge;
        return std::nullopt;
    }

    std::optional<std::int64_t> datum() const { return m_datum; }

private:
    std::optional<std::size_t> aacLaenge(int ton, std::uint64_t stelle) {
        std::optional<AacRahmen>& aac = m_aac[static_cast<std::size_t>(ton)];
        if (!aac || !aac->bereit() || stelle >= m_ende)
            return std::nullopt;
        const std::size_t verfuegbar =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_ende - stelle, aac->hoechstens()));
        const std::uint8_t* daten = m_quelle.blick(stelle, verfuegbar);
        return daten == nullptr ? std::nullopt : aac->laenge(daten, verfuegbar);
    }

    // Whether a sample of the reference's tracks that may follow track `vorher` starts at `stelle`.
    // `billig`: only what is cheap to ask at every byte.
    bool erkennbar(std::uint64_t stelle, int vorher, bool billig = false) {
        if (stelle == m_ende)
            return true;
        if (stelle > m_ende || andereDatei(stelle))
            return false;
        if (einheit(stelle))
            return true;
        const int toene = static_cast<int>(m_referenz.toene.size());
        for (int spur = 1; spur < m_referenz.spuren(); ++spur) {
            if (!m_referenz.folgt(vorher, spur))
                continue;
            if (spur <= toene) {
                if (!billig && !m_referenz.toene[static_cast<std::size_t>(spur - 1)].pcm && aacLaenge(spur - 1, stelle))
                    return true;
                continue;
            }
            const QByteArray& praefix = m_referenz.neben[static_cast<std::size_t>(spur - 1 - toene)].praefix;
            const std::uint8_t* p =
                praefix.isEmpty() ? nullptr : m_quelle.blick(stelle, static_cast<std::size_t>(praefix.size()));
            if (p != nullptr && std::memcmp(p, praefix.constData(), static_cast<std::size_t>(praefix.size())) == 0)
                return true;
        }
        return false;
    }

    // A GPMF sample: a chain of entries (key, type, size, repeat, payload padded to 4 bytes) up to where the
    // next sample begins. Notes the camera's GPS time on the way.
    std::optional<std::uint64_t> klv(std::uint64_t stelle, std::uint64_t hoechstens, int nummer) {
        std::uint64_t laenge = 0;
        while (laenge + 8 <= hoechstens) {
            const std::uint8_t* p = m_quelle.blick(stelle + laenge, 8);
            if (p == nullptr || !mp4::istKennung(p))
                return std::nullopt;
            const std::uint64_t nutz = std::uint64_t{p[5]} * ((p[6] << 8) | p[7]);
            const std::uint64_t eintrag = 8 + ((nutz + 3) & ~std::uint64_t{3});
            if (laenge + eintrag > hoechstens)
                return std::nullopt;
            if (!m_datum)
                sucheGpsZeit(stelle + laenge, eintrag);
            laenge += eintrag;
            if (erkennbar(stelle + laenge, nummer))
                return laenge;
        }
        return std::nullopt;
    }

    void sucheGpsZeit(std::uint64_t stelle, std::uint64_t laenge) {
        if (laenge > Quelle::fensterGroesse)
            return;
        const std::uint8_t* p = m_quelle.blick(stelle, static_cast<std::size_t>(laenge));
        if (p == nullptr)
            return;
        static constexpr char muster[] = {'G', 'P', 'S', 'U', 'U', 16};
        const std::uint8_t* ende = p + laenge;
        const std::uint8_t* fund = std::search(p, ende, std::begin(muster), std::end(muster));
        if (ende - fund >= 8 + 16)
            m_datum = gpsZeit(fund + 8);
    }

    // A PCM run ends where the next picture starts. Only the run lengths the reference's muxer used are
    // tried: at any other length a picture of some other recording might start by chance.
    bool pcm(int ton, std::uint64_t stelle, std::vector<Probe>& proben, std::uint64_t& bis, bool& letzter) {
        const Tonspur& spur = m_referenz.toene[static_cast<std::size_t>(ton)];
        const auto block = static_cast<std::uint64_t>(spur.pcmBlock);
        const std::uint64_t rest = m_ende - stelle;
        std::optional<std::uint64_t> laenge;
        for (const std::uint32_t groesse : spur.blockGroessen)
            if (groesse % block == 0 && groesse <= rest && (groesse == rest || einheit(stelle + groesse))) {
                laenge = groesse;
                break;
            }
        if (!laenge) {
            // The last run before the end of the surviving part: as long as the usual run, as far as it
            // sounds like sound.
            letzter = true;
            const std::uint64_t ueblich = spur.blockGroessen.empty() ? 0 : spur.blockGroessen.back();
            laenge = klingt(spur, stelle, std::min(ueblich, rest) / block * block);
            if (*laenge == 0)
                return false;
        }
        Probe probe;
        probe.stelle = stelle;
        probe.groesse = static_cast<std::uint32_t>(*laenge);
        probe.video = false;
        probe.ton = static_cast<std::uint8_t>(ton);
        probe.wert = static_cast<std::int32_t>(*laenge / block);
        proben.push_back(probe);
        bis = stelle + *laenge;
        return true;
    }

    // How much of the `laenge` bytes at `stelle` sounds like a recording rather than random bytes, in
    // steps of 1024 sample frames: neighbouring 16-bit samples of real sound lie close together, those
    // of random data or of a compressed stream as far apart as any two. Other sample sizes: nothing.
    std::uint64_t klingt(const Tonspur& spur, std::uint64_t stelle, std::uint64_t laenge) {
        const AVCodecID codec = spur.parameter->codec_id;
        const bool le = codec == AV_CODEC_ID_PCM_S16LE;
        if (!le && codec != AV_CODEC_ID_PCM_S16BE)
            return 0;
        const auto block = static_cast<std::uint64_t>(spur.pcmBlock);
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
    std::vector<std::optional<AacRahmen>> m_aac;
    std::optional<std::int64_t> m_datum;
};

// The tracks to try after a sample of track `vorher`: those the reference's muxer put there, most often
// first, then the sound tracks (a reference may interleave differently); side tracks only where the
// reference has them or their own first bytes tell them.
std::vector<int> reihenfolge(const Referenz& referenz, int vorher) {
    std::vector<int> spuren;
    for (int spur = 1; spur < referenz.spuren(); ++spur)
        spuren.push_back(spur);
    const std::vector<int>& zeile = referenz.folge[static_cast<std::size_t>(vorher)];
    std::stable_sort(spuren.begin(), spuren.end(), [&](int a, int b) {
        return zeile[static_cast<std::size_t>(a)] > zeile[static_cast<std::size_t>(b)];
    });
    return spuren;
}

} // namespace

Begehung laufe(Quelle& quelle, std::uint64_t anfang, std::uint64_t ende, const Referenz& referenz, const Frist& frist,
               std::size_t hoechstensProben, std::uint64_t sprungFenster) {
    Begehung lauf;
    ende = std::min(ende, quelle.groesse());
    Laeufer laeufer(quelle, ende, referenz);
    std::vector<std::vector<int>> reihen;
    for (int vorher = 0; vorher <= referenz.spuren(); ++vorher)
        reihen.push_back(reihenfolge(referenz, vorher));
    const int toene = static_cast<int>(referenz.toene.size());
    std::uint64_t p = anfang;
    int vorher = referenz.anfang();
    std::uint16_t abschnitt = 0;
    int meisteStuecke = 0;
    bool pcmAmEnde = false;
    bool angeschnitten = true; // whether the last sample may run into what follows
    std::vector<double> tonZeit(referenz.toene.size(), 0.0);
    // Cuts off the end of a stretch the walk leaves: see below.
    const auto schliesseAb = [&] {
        // Where foreign bytes follow, the last sample most likely ran into them: its length still fit, its
        // tail is not its own. A run of PCM at the end was judged by its sound already.
        if (!lauf.proben.empty() && lauf.proben.back().abschnitt == abschnitt && !pcmAmEnde && angeschnitten)
            lauf.proben.pop_back();
        // A picture cut off between its slices looks complete to the walk; it has fewer slices than the rest.
        const auto letztesBild =
            std::find_if(lauf.proben.rbegin(), lauf.proben.rend(), [](const Probe& probe) { return probe.video; });
        if (letztesBild != lauf.proben.rend() && letztesBild->abschnitt == abschnitt &&
            letztesBild->stuecke < meisteStuecke)
            lauf.proben.erase(std::next(letztesBild).base());
    };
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
        if (laeufer.andereDatei(p)) {
            lauf.ende = Laufende::Aufnahme;
            angeschnitten = false;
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
            probe.abschnitt = abschnitt;
            if (const auto kopf = laeufer.andereDateiIn(p, p + einheit->groesse)) {
                // The picture ran into the next recording: it is not whole, and nothing after it is this clip's.
                p = *kopf;
                lauf.ende = Laufende::Aufnahme;
                angeschnitten = false;
                break;
            }
            meisteStuecke = std::max(meisteStuecke, einheit->stuecke);
            lauf.proben.push_back(probe);
            p += einheit->groesse;
            vorher = 0;
            continue;
        }
        bool weiter = false;
        bool letzter = false;
        std::uint64_t bis = p;
        const std::vector<int>& ueblich = reihen[static_cast<std::size_t>(vorher)];
        std::vector<int> umgestellt;
        if (toene > 1) {
            umgestellt = ueblich;
            std::vector<int>& reihe = umgestellt;
            // Sound tracks alike in their bytes: a muxer writes next the one whose time is furthest behind.
            std::vector<int> ton;
            std::copy_if(reihe.begin(), reihe.end(), std::back_inserter(ton), [&](int spur) { return spur <= toene; });
            std::stable_sort(ton.begin(), ton.end(), [&](int a, int b) {
                return tonZeit[static_cast<std::size_t>(a - 1)] < tonZeit[static_cast<std::size_t>(b - 1)];
            });
            auto naechster = ton.begin();
            for (int& spur : reihe)
                if (spur <= toene)
                    spur = *naechster++;
        }
        for (const int spur : toene > 1 ? umgestellt : ueblich) {
            if (spur <= toene) {
                if (laeufer.tonprobe(spur - 1, p, lauf.proben, bis, letzter)) {
                    lauf.proben.back().abschnitt = abschnitt;
                    tonZeit[static_cast<std::size_t>(spur - 1)] +=
                        lauf.proben.back().wert * av_q2d(referenz.toene[static_cast<std::size_t>(spur - 1)].zeitbasis);
                    weiter = true;
                }
            } else if (const auto laenge = laeufer.nebenprobe(spur - 1 - toene, p, vorher)) {
                bis = p + *laenge;
                weiter = true;
            }
            if (weiter) {
                vorher = spur;
                break;
            }
        }
        if (weiter) {
            if (const auto kopf = laeufer.andereDateiIn(p, bis)) {
                if (vorher <= toene)
                    lauf.proben.pop_back();
                p = *kopf;
                lauf.ende = Laufende::Aufnahme;
                angeschnitten = false;
                break;
            }
            p = bis;
        }
        if (weiter && letzter) {
            pcmAmEnde = true;
            lauf.ende = Laufende::Daten;
            break;
        }
        if (weiter)
            continue;
        // Foreign bytes or zeros inside the clip: on at the next key frame, if one follows soon. The last
        // sample most likely ran into them; where they are the next recording, its header may lie inside it,
        // anywhere when the data was not laid out in sectors.
        const std::uint64_t letzte =
            lauf.proben.empty() || lauf.proben.back().abschnitt != abschnitt ? p : lauf.proben.back().stelle;
        if (const auto kopf = laeufer.andereDateiIn(letzte, p + 1, 1)) {
            p = *kopf;
            lauf.ende = Laufende::Aufnahme;
            break;
        }
        std::optional<std::uint64_t> naechster;
        const std::uint64_t grenze = std::min(ende, p + sprungFenster);
        bool aufnahme = false;
        for (std::uint64_t q = p + 1; q < grenze && !naechster && !aufnahme; ++q) {
            if ((q & 0xfffff) == 0 && frist.abgelaufen())
                break;
            if (laeufer.andereDatei(q)) {
                aufnahme = true;
                break;
            }
            if (!laeufer.schluesselMoeglich(q))
                continue;
            if (const std::optional<Einheit> einheit = laeufer.einheit(q); einheit && einheit->erste.schluessel)
                naechster = q;
        }
        if (!naechster || abschnitt == UINT16_MAX) {
            lauf.ende = aufnahme ? Laufende::Aufnahme : Laufende::Daten;
            break;
        }
        schliesseAb();
        ++abschnitt;
        p = *naechster;
        vorher = referenz.anfang();
    }
    lauf.bis = p;
    if (lauf.ende == Laufende::Daten || lauf.ende == Laufende::Aufnahme)
        schliesseAb();
    else if (!lauf.proben.empty()) {
        // A picture cut off between its slices at the end of the file.
        const auto letztesBild =
            std::find_if(lauf.proben.rbegin(), lauf.proben.rend(), [](const Probe& probe) { return probe.video; });
        if (letztesBild != lauf.proben.rend() && letztesBild->stuecke < meisteStuecke)
            lauf.proben.erase(std::next(letztesBild).base());
    }
    lauf.datum = laeufer.datum();
    return lauf;
}

} // namespace reparatur
