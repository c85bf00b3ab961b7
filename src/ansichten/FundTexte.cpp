// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/FundTexte.h"

#include "fund/Fund.h"
#include "gemeinsam/GroessenText.h"

namespace FundTexte {

QString titel(const Fund& fund) {
    const QString zusatz = fund.repariert() ? QStringLiteral(" (repariert)") : QString();
    if (const auto datum = fund.datum())
        return datum->toLocalTime().toString(QStringLiteral("dd.MM.yyyy, HH:mm")) + zusatz;
    const QString art = fund.istAvchd() ? QStringLiteral("AVCHD") : fund.endung().toUpper();
    return art + QStringLiteral("-Clip") + zusatz;
}

QString schaden(const Fund& fund) {
    const auto ab = fund.beschaedigtAb();
    if (!ab)
        return {};
    // Damage from the very first picture on still names a time.
    return QStringLiteral("beschädigt ab ") + Fund::dauerText(*ab).value_or(QStringLiteral("0:00"));
}

QString info(const Fund& fund) {
    QString text = groessenText(fund.groesse());
    if (const auto dauer = fund.dauerText())
        text = *dauer + QStringLiteral(" · ") + text;
    if (const QString beschaedigt = schaden(fund); !beschaedigt.isEmpty())
        text += QStringLiteral(" · ") + beschaedigt;
    return text;
}

QString vorlesen(const Fund& fund) {
    QString text = titel(fund) + QStringLiteral(", ");
    if (const auto dauer = fund.dauerText())
        text += *dauer + QStringLiteral(", ");
    text += groessenText(fund.groesse());
    if (const QString beschaedigt = schaden(fund); !beschaedigt.isEmpty())
        text += QStringLiteral(", ") + beschaedigt;
    text += fund.ausgewaehlt() ? QStringLiteral(", ausgewählt") : QStringLiteral(", nicht ausgewählt");
    return text;
}

} // namespace FundTexte
