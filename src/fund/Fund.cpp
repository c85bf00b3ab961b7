// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Fund.h"

#include "fund/Medienauswertung.h"
#include "gemeinsam/Mp4Endung.h"

#include <QFileInfo>

#include <cmath>

Fund::Fund(QString url, qint64 groesse, QObject* parent) : QObject(parent), m_url(std::move(url)), m_groesse(groesse) {}

Fund::Fund(QString url, qint64 groesse, Herkunft herkunft, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_groesse(groesse), m_herkunft(herkunft) {}

Fund::~Fund() = default;

// Size and selection are written again and again with the same value (every look at the work
// folder, "Alle"/"Keine"); announcing those would only repaint tiles that show nothing new.
void Fund::setzeGroesse(qint64 groesse) {
    if (m_groesse == groesse)
        return;
    m_groesse = groesse;
    emit groesseGeaendert();
}

void Fund::setzeAusgewaehlt(bool ausgewaehlt) {
    if (m_ausgewaehlt == ausgewaehlt)
        return;
    m_ausgewaehlt = ausgewaehlt;
    emit ausgewaehltGeaendert();
}

void Fund::setzeRohkopie(const QString& pfad, qint64 groesse) {
    m_rohkopie = pfad;
    setzeGroesse(groesse);
}

void Fund::setzeReparatur(Reparatur reparatur) {
    if (m_reparatur == reparatur)
        return;
    m_reparatur = reparatur;
    emit reparaturGeaendert();
}

namespace {
bool istMp4OderMov(const QString& url) {
    return mp4::hatEndung(url.toStdString());
}
} // namespace

bool Fund::braeuchteReparatur() const {
    return !repariert() && istMp4OderMov(m_url) && m_lesbar && (!*m_lesbar || m_beschaedigtAb);
}

bool Fund::taugtAlsReferenz() const {
    return !repariert() && istMp4OderMov(m_url) && m_lesbar == true && !m_beschaedigtAb;
}

QString Fund::endung() const {
    const QString endung = QFileInfo(m_url).suffix().toLower();
    return istAvchd() ? QStringLiteral("mts") : endung;
}

bool Fund::istAvchd() const {
    const QString endung = QFileInfo(m_url).suffix().toLower();
    return endung == QLatin1String("ts") || endung == QLatin1String("m2ts") || endung == QLatin1String("mts");
}

std::optional<QString> Fund::dauerText(std::optional<double> dauer) {
    if (!dauer || !(*dauer > 0) || !std::isfinite(*dauer))
        return std::nullopt;
    const long long s = std::llround(*dauer); // halves away from zero
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

bool Fund::beginneAuswertung() {
    if (m_ausgewertet)
        return false;
    m_ausgewertet = true;
    if (istAvchd()) {
        // Transport streams are never opened; the write still tells the tile the verdict is final.
        m_lesbar = std::nullopt;
        emit lesbarGeaendert();
        return false;
    }
    return true;
}

void Fund::uebernimm(const Medienauswertung& auswertung) {
    if (auswertung.dauer) {
        m_dauer = auswertung.dauer;
        emit dauerGeaendert();
    }
    if (auswertung.datum) {
        m_datum = auswertung.datum;
        emit datumGeaendert();
    }
    if (auswertung.lesbar()) {
        m_bild = auswertung.bild;
        emit bildGeaendert();
    }
    if (auswertung.beschaedigtAb) {
        m_beschaedigtAb = auswertung.beschaedigtAb;
        emit beschaedigtAbGeaendert();
    }
    m_ohneDaten = auswertung.ohneDaten;
    m_lesbar = auswertung.lesbar();
    emit lesbarGeaendert();
}
