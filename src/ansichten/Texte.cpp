// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Texte.h"

#include "gemeinsam/GroessenText.h"

#include <algorithm>

namespace Texte {

double anteil(const Fortschritt& fortschritt) {
    if (fortschritt.gesamt < 1)
        return 0.0;
    const double quotient = static_cast<double>(fortschritt.gelesen) / static_cast<double>(fortschritt.gesamt);
    return std::clamp(quotient, 0.0, 1.0);
}

namespace {

QString restText(qint64 sekunden) {
    if (sekunden >= 3600)
        return QStringLiteral(", noch etwa %1 Std. %2 Min.").arg(sekunden / 3600).arg((sekunden / 60) % 60);
    if (sekunden >= 60)
        return QStringLiteral(", noch etwa %1 Min.").arg(sekunden / 60);
    return QStringLiteral(", gleich fertig");
}

} // namespace

QString laufText(const Fortschritt& fortschritt) {
    if (fortschritt.gesamt < 1)
        return QStringLiteral("Die Suche beginnt …");
    const double quotient =
        std::min(static_cast<double>(fortschritt.gelesen) / static_cast<double>(fortschritt.gesamt), 1.0);
    const auto prozent = static_cast<qint64>(quotient * 100.0);
    QString text = QStringLiteral("Durchgang %1, %2 %").arg(fortschritt.durchgang).arg(prozent);
    if (fortschritt.restSekunden && *fortschritt.restSekunden >= 1)
        text += restText(*fortschritt.restSekunden);
    return text;
}

QString ergebnisKopf(const Suche::Nacharbeit& nacharbeit, bool abgebrochen) {
    using Art = Suche::Nacharbeit::Art;
    switch (nacharbeit.art) {
    case Art::Pruefen:
        return QStringLiteral("Clips werden geprüft … (%1 von %2)").arg(nacharbeit.erledigt).arg(nacharbeit.gesamt);
    case Art::Reparieren:
        return QStringLiteral("Clips werden repariert … (%1 von %2)").arg(nacharbeit.erledigt).arg(nacharbeit.gesamt);
    case Art::Keine:
        break;
    }
    return abgebrochen ? QStringLiteral("Suche abgebrochen") : QStringLiteral("Suche fertig");
}

QString fundZahl(qsizetype anzahl) {
    if (anzahl == 1)
        return QStringLiteral("1 Clip gefunden");
    return QStringLiteral("%1 Clips gefunden").arg(anzahl);
}

QString auswahl(qsizetype ausgewaehlt, qsizetype alle, qint64 bytes) {
    return QStringLiteral("%1 von %2 ausgewählt, %3").arg(ausgewaehlt).arg(alle).arg(groessenText(bytes));
}

} // namespace Texte
