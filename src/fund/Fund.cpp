#include "fund/Fund.h"

#include <QFileInfo>

// Placeholder until the evaluation lands.
Fund::Fund(QString url, qint64 groesse, QObject* parent) : QObject(parent), m_url(std::move(url)), m_groesse(groesse) {}
Fund::~Fund() = default;

void Fund::setzeGroesse(qint64 groesse) {
    m_groesse = groesse;
    emit groesseGeaendert();
}

void Fund::setzeAusgewaehlt(bool ausgewaehlt) {
    m_ausgewaehlt = ausgewaehlt;
    emit ausgewaehltGeaendert();
}

QImage Fund::bild() const { return QImage::fromData(m_bild); }

QString Fund::endung() const {
    const QString endung = QFileInfo(m_url).suffix().toLower();
    return istAvchd() ? QStringLiteral("mts") : endung;
}

bool Fund::istAvchd() const {
    const QString endung = QFileInfo(m_url).suffix().toLower();
    return endung == QLatin1String("ts") || endung == QLatin1String("m2ts") || endung == QLatin1String("mts");
}

std::optional<QString> Fund::dauerText() const { return std::nullopt; }

void Fund::werteAus() { m_ausgewertet = true; }
