// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/FundTexte.h"

#include "fund/Fund.h"
#include "gemeinsam/GroessenText.h"

namespace FundTexte {

QString titel(const Fund& fund) {
    if (const auto datum = fund.datum())
        return datum->toLocalTime().toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
    const QString art = fund.istAvchd() ? QStringLiteral("AVCHD") : fund.endung().toUpper();
    return art + QStringLiteral("-Clip");
}

QString info(const Fund& fund) {
    const QString groesse = groessenText(fund.groesse());
    if (const auto dauer = fund.dauerText())
        return *dauer + QStringLiteral(" · ") + groesse;
    return groesse;
}

QString vorlesen(const Fund& fund) {
    QString text = titel(fund) + QStringLiteral(", ");
    if (const auto dauer = fund.dauerText())
        text += *dauer + QStringLiteral(", ");
    text += groessenText(fund.groesse());
    text += fund.ausgewaehlt() ? QStringLiteral(", ausgewählt") : QStringLiteral(", nicht ausgewählt");
    return text;
}

} // namespace FundTexte
