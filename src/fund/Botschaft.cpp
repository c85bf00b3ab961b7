// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Botschaft.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <cmath>
#include <unistd.h>

namespace Botschaft {
namespace {

// Both ends are built together, so the format never has to negotiate; pinning it keeps a Qt update
// from changing it under a running worker.
constexpr QDataStream::Version version = QDataStream::Qt_6_4;

// The largest thumbnail the reader writes, with room to spare.
constexpr qsizetype hoechstensBildBytes = 1024 * 1024;

// The status catches a message that ends too early, `atEnd` one with bytes left over. Both are
// needed, since a stream read past its end reports no error by itself until the status is checked.
bool vollstaendig(const QDataStream& strom) {
    return strom.status() == QDataStream::Ok && strom.atEnd();
}

} // namespace

// The length counts the content only, not its own four bytes: 5 bytes of content make a frame of
// 9. The limit isn't checked here; `nimmRahmen` refuses content longer than `hoechstensBytes`.
QByteArray rahmen(const QByteArray& inhalt) {
    QByteArray ergebnis(4, '\0');
    qToLittleEndian(static_cast<quint32>(inhalt.size()), ergebnis.data());
    return ergebnis + inhalt;
}

// An empty result has two meanings. With `kaputt` false the frame is still incomplete and the
// buffer stays as it is until more bytes arrive; with `kaputt` true the length is out of bounds,
// and as nothing is removed, another call on the same buffer fails the same way.
std::optional<QByteArray> nimmRahmen(QByteArray& puffer, bool& kaputt) {
    kaputt = false;
    if (puffer.size() < 4)
        return std::nullopt;
    const quint32 laenge = qFromLittleEndian<quint32>(puffer.constData());
    // Checked before waiting for the content, so an absurd length is refused from its four bytes
    // alone instead of letting the buffer grow towards it.
    if (laenge > static_cast<quint32>(hoechstensBytes)) {
        kaputt = true;
        return std::nullopt;
    }
    if (puffer.size() < 4 + static_cast<qsizetype>(laenge))
        return std::nullopt;
    QByteArray inhalt = puffer.mid(4, laenge);
    // Whatever follows stays in front as the start of the next frame, so one read holding several
    // frames can be taken apart by repeated calls.
    puffer.remove(0, 4 + laenge);
    return inhalt;
}

QByteArray anfrage(const Anfrage& anfrage) {
    QByteArray inhalt;
    QDataStream strom(&inhalt, QIODevice::WriteOnly);
    strom.setVersion(version);
    // `leseAnfrage` reads the fields in exactly this order; the kind comes first because it
    // decides whether the repair fields follow.
    strom << static_cast<quint8>(anfrage.art) << anfrage.pfad << static_cast<qint64>(anfrage.frist.count());
    if (anfrage.art == Art::Reparatur)
        strom << anfrage.roh << anfrage.referenzen << static_cast<qint32>(anfrage.ausgabe);
    return inhalt;
}

std::optional<Anfrage> leseAnfrage(const QByteArray& inhalt) {
    QDataStream strom(inhalt);
    strom.setVersion(version);
    quint8 art = 0;
    Anfrage anfrage;
    qint64 frist = 0;
    strom >> art >> anfrage.pfad >> frist;
    if (art == static_cast<quint8>(Art::Reparatur)) {
        qint32 ausgabe = -1;
        strom >> anfrage.roh >> anfrage.referenzen >> ausgabe;
        anfrage.ausgabe = ausgabe;
        if (ausgabe <= STDERR_FILENO) // never the worker's own channels
            return std::nullopt;
    } else if (art != static_cast<quint8>(Art::Auswertung)) {
        return std::nullopt;
    }
    // Read errors surface only here, so nothing read above may be relied on before this check.
    if (!vollstaendig(strom) || frist < 0)
        return std::nullopt;
    anfrage.art = static_cast<Art>(art);
    anfrage.frist = std::chrono::milliseconds(frist);
    return anfrage;
}

QByteArray antwort(const Medienauswertung& auswertung) {
    QByteArray inhalt;
    QDataStream strom(&inhalt, QIODevice::WriteOnly);
    strom.setVersion(version);
    // Each optional value travels as a flag and a value, with a zero standing in when it is
    // absent. The set of fields thus stays the same, and the flag alone tells a missing value from
    // a real 0.
    strom << static_cast<quint8>(Art::Auswertung) << auswertung.dauer.has_value() << auswertung.dauer.value_or(0.0)
          << auswertung.datum.has_value()
          << static_cast<qint64>(auswertung.datum ? auswertung.datum->toMSecsSinceEpoch() : 0) << auswertung.bild
          << auswertung.beschaedigtAb.has_value() << auswertung.beschaedigtAb.value_or(0.0) << auswertung.ohneDaten;
    return inhalt;
}

std::optional<Medienauswertung> leseAntwort(const QByteArray& inhalt) {
    QDataStream strom(inhalt);
    strom.setVersion(version);
    quint8 art = 0;
    bool hatDauer = false;
    double dauer = 0;
    bool hatDatum = false;
    qint64 datum = 0;
    bool beschaedigt = false;
    double ab = 0;
    Medienauswertung auswertung;
    strom >> art >> hatDauer >> dauer >> hatDatum >> datum >> auswertung.bild >> beschaedigt >> ab >>
        auswertung.ohneDaten;
    // The kind is compared too, so a repair's answer is never taken for an evaluation.
    if (!vollstaendig(strom) || art != static_cast<quint8>(Art::Auswertung))
        return std::nullopt;
    // Written as a negated condition so that NaN fails as well. A thumbnail of exactly
    // `hoechstensBildBytes` still passes.
    if ((hatDauer && !(std::isfinite(dauer) && dauer > 0)) || auswertung.bild.size() > hoechstensBildBytes)
        return std::nullopt;
    // Damage is measured only in a clip that plays, and only from its start on.
    if (beschaedigt && (!(std::isfinite(ab) && ab >= 0) || auswertung.bild.isEmpty()))
        return std::nullopt;
    // A clip without data can't have yielded a thumbnail, so an answer claiming both contradicts
    // itself.
    if (auswertung.ohneDaten && !auswertung.bild.isEmpty())
        return std::nullopt;
    if (hatDauer)
        auswertung.dauer = dauer;
    if (beschaedigt)
        auswertung.beschaedigtAb = ab;
    // Only the instant was sent, as milliseconds since the epoch; a time zone the date had before
    // is not restored.
    if (hatDatum)
        auswertung.datum = QDateTime::fromMSecsSinceEpoch(datum, Qt::UTC);
    return auswertung;
}

QByteArray reparaturAntwort(const Reparaturbericht& bericht) {
    QByteArray inhalt;
    QDataStream strom(&inhalt, QIODevice::WriteOnly);
    strom.setVersion(version);
    // The frame count is cast to a fixed width, so that `leseReparaturAntwort` takes as many bytes
    // as were written.
    strom << static_cast<quint8>(Art::Reparatur) << bericht.repariert << bericht.keineReferenz << bericht.format
          << static_cast<qint32>(bericht.bilder) << bericht.sekunden;
    return inhalt;
}

std::optional<Reparaturbericht> leseReparaturAntwort(const QByteArray& inhalt) {
    QDataStream strom(inhalt);
    strom.setVersion(version);
    quint8 art = 0;
    qint32 bilder = 0;
    Reparaturbericht bericht;
    strom >> art >> bericht.repariert >> bericht.keineReferenz >> bericht.format >> bilder >> bericht.sekunden;
    if (!vollstaendig(strom) || art != static_cast<quint8>(Art::Reparatur) || bilder < 0 ||
        !(std::isfinite(bericht.sekunden) && bericht.sekunden >= 0))
        return std::nullopt;
    // A success has to be consistent: at least one frame, no missing reference and one of the two
    // known formats. A failed repair isn't held to this, so its format may be empty and its count
    // 0.
    if (bericht.repariert && (bilder == 0 || bericht.keineReferenz ||
                              (bericht.format != QLatin1String("mp4") && bericht.format != QLatin1String("mov"))))
        return std::nullopt;
    bericht.bilder = bilder;
    return bericht;
}

} // namespace Botschaft
