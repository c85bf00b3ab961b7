// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Texte.h"

#include "gemeinsam/GroessenText.h"

#include <algorithm>

namespace Texte {

// The early return also guards the division against a size of zero. The clamp keeps the bar in
// range if more is reported as read than the device holds.
double anteil(const Fortschritt& fortschritt) {
    if (fortschritt.gesamt < 1)
        return 0.0;
    const double quotient = static_cast<double>(fortschritt.gelesen) / static_cast<double>(fortschritt.gesamt);
    return std::clamp(quotient, 0.0, 1.0);
}

namespace {

// From the last tenth of a pass on, under a minute left is believable; before, PhotoRec's estimate still
// jumps (it said under a minute at 9 %), and the line says nothing rather than "gleich fertig".
constexpr qint64 gleichFertigAb = 90;

// Cuts down to whole minutes: 3900 seconds give 1 Std. and 65 % 60 = 5 Min., 3599 give 59 Min.
// Below a minute the percentage decides whether anything is said.
QString restText(qint64 sekunden, qint64 prozent) {
    if (sekunden >= 3600)
        return QStringLiteral(", noch etwa %1 Std. %2 Min.").arg(sekunden / 3600).arg((sekunden / 60) % 60);
    if (sekunden >= 60)
        return QStringLiteral(", noch etwa %1 Min.").arg(sekunden / 60);
    return prozent >= gleichFertigAb ? QStringLiteral(", gleich fertig") : QString();
}

} // namespace

QString laufText(const Fortschritt& fortschritt) {
    if (fortschritt.gesamt < 1)
        return QStringLiteral("Die Suche beginnt …");
    const double quotient =
        std::min(static_cast<double>(fortschritt.gelesen) / static_cast<double>(fortschritt.gesamt), 1.0);
    // Cut off, not rounded, so 99.9 still reads 99 and "100 %" waits until the whole pass is read.
    const auto prozent = static_cast<qint64>(quotient * 100.0);
    QString text = QStringLiteral("Durchgang %1, %2 %").arg(fortschritt.durchgang).arg(prozent);
    // A missing estimate and one below a second both leave the line without a remaining time.
    if (fortschritt.restSekunden && *fortschritt.restSekunden >= 1)
        text += restText(*fortschritt.restSekunden, prozent);
    return text;
}

// Work on the clips takes precedence: while they are being checked or repaired, the headline
// doesn't say whether the search was cancelled. That shows once the kind is Keine.
QString ergebnisKopf(const Suche::Nacharbeit& nacharbeit, bool abgebrochen) {
    using Art = Suche::Nacharbeit::Art;
    // The switch has no default, so the compiler can warn when a new kind is added without a text.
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

// Only exactly one takes the singular; zero reads "0 Clips gefunden".
QString fundZahl(qsizetype anzahl) {
    if (anzahl == 1)
        return QStringLiteral("1 Clip gefunden");
    return QStringLiteral("%1 Clips gefunden").arg(anzahl);
}

QString auswahl(qsizetype ausgewaehlt, qsizetype alle, qint64 bytes) {
    const QString anteil = QStringLiteral("%1 von %2 ausgewählt").arg(ausgewaehlt).arg(alle);
    // "Null KB" says nothing that "0 von" hasn't said.
    return ausgewaehlt == 0 ? anteil : anteil + QStringLiteral(", ") + groessenText(bytes);
}

QString gespeichert(qsizetype clips, const QString& ordnerName) {
    if (clips == 1)
        return QStringLiteral("1 Clip gespeichert in „%1“").arg(ordnerName);
    // The folder's name goes in last. Chained arg calls search the text already filled in, so a
    // name containing "%1" would be altered by a later one.
    return QStringLiteral("%1 Clips gespeichert in „%2“").arg(clips).arg(ordnerName);
}

QString fensterTitel(std::optional<qint64> prozent) {
    const QString name = QStringLiteral("Kadrello");
    return prozent ? QStringLiteral("%1 % – ").arg(*prozent) + name : name;
}

// Reports one obstacle at a time, in the order the screen is filled in. laufwerkDa only changes
// the wording: "die Karte" when one is listed to choose from, "eine Karte" when it first has to be
// plugged in.
QString startHinweis(const StartLage& lage) {
    if (!lage.laufwerkGewaehlt && !lage.zielGewaehlt)
        return lage.laufwerkDa ? QStringLiteral("Zum Starten fehlen noch die Karte und der Speicherort.")
                               : QStringLiteral("Zum Starten fehlen noch eine Karte und der Speicherort.");
    if (!lage.laufwerkGewaehlt)
        return lage.laufwerkDa ? QStringLiteral("Zum Starten fehlt noch die Wahl der Karte.")
                               : QStringLiteral("Zum Starten fehlt noch eine Karte.");
    if (!lage.zielGewaehlt)
        return QStringLiteral("Zum Starten fehlt noch der Speicherort.");
    // Reached only with both drive and folder chosen.
    if (lage.zielAufKarte)
        return QStringLiteral("Der Speicherort liegt auf der Karte; wähl einen Ordner auf einer anderen Platte.");
    return {};
}

// Recognises the failure by the wording of its message, so a changed message where it is produced
// has to be matched here, or the user gets the general advice at the end.
QString rat(const QString& fehler) {
    // Sentences that say what to do already need nothing more.
    if (fehler.contains(QStringLiteral("Wähl ")) || fehler.contains(QStringLiteral("noch einmal")))
        return {};
    // From here on only the beginning counts, so whatever follows it, such as a path or a reason,
    // doesn't matter.
    if (fehler.startsWith(QStringLiteral("Kadrello ist nicht vollständig installiert")))
        return QStringLiteral("Installier Kadrello neu, zum Beispiel mit „sudo apt install --reinstall kadrello“.");
    if (fehler.startsWith(QStringLiteral("Im gewählten Ordner")))
        return QStringLiteral("Geh zurück und wähl einen Ordner, in dem du schreiben darfst, etwa in deinem "
                              "persönlichen Ordner.");
    if (fehler.startsWith(QStringLiteral("Die Anmeldung als Administrator")))
        return QStringLiteral("Geh zurück und starte die Suche noch einmal; Kadrello fragt dann wieder nach dem "
                              "Passwort.");
    if (fehler.startsWith(QStringLiteral("Dieses Laufwerk")))
        return QStringLiteral("Geh zurück und wähl eine Speicherkarte oder ein externes Laufwerk.");
    // Everything unrecognised ends here, with the command that turns on the log for the details.
    return QStringLiteral("Prüf, ob die Karte noch steckt und der Speicherort erreichbar ist, und starte die Suche "
                          "noch einmal. Hilft das nicht, zeigt „QT_LOGGING_RULES='kadrello.*=true' kadrello“ im "
                          "Terminal, was dabei geschieht.");
}

QString lesefehler(const Treiber::Lesefehler& lesefehler) {
    const QString stellen = lesefehler.stellen == 1 ? QStringLiteral("1 unlesbare Stelle")
                                                    : QStringLiteral("%1 unlesbare Stellen").arg(lesefehler.stellen);
    return QStringLiteral("Die Karte hatte %1 (%2). Kadrello kann sie zuerst in eine Abbilddatei sichern und darin "
                          "suchen.")
        .arg(stellen, groessenText(lesefehler.bytes));
}

double sicherungAnteil(const Treiber::Sicherung& sicherung) {
    if (sicherung.gesamt < 1)
        return 0.0;
    return std::clamp(
        static_cast<double>(sicherung.gerettet + sicherung.unlesbar) / static_cast<double>(sicherung.gesamt), 0.0, 1.0);
}

QString sicherungText(const Treiber::Sicherung& sicherung) {
    const auto prozent = static_cast<qint64>(sicherungAnteil(sicherung) * 100.0);
    QString text = QStringLiteral("Karte wird gesichert … %1 %").arg(prozent);
    if (sicherung.stellen == 1)
        text += QStringLiteral(", 1 unlesbare Stelle");
    else if (sicherung.stellen > 1)
        text += QStringLiteral(", %1 unlesbare Stellen").arg(sicherung.stellen);
    if (sicherung.bytesProSekunde > 0)
        text += QStringLiteral(", ") + groessenText(sicherung.bytesProSekunde) + QStringLiteral("/s");
    if (sicherung.restSekunden && *sicherung.restSekunden >= 1)
        text += restText(*sicherung.restSekunden, prozent);
    return text;
}

QString abbildText(const QString& abbild, qint64 bytes) {
    return QStringLiteral("Die Abbilddatei „%1“ (%2) bleibt im Speicherort. Eine spätere Sicherung derselben Karte "
                          "setzt darin fort.")
        .arg(abbild, groessenText(bytes));
}

} // namespace Texte
