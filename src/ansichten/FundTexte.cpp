// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/FundTexte.h"

#include "fund/Fund.h"
#include "gemeinsam/GroessenText.h"

#include <QFileInfo>
#include <QLocale>

namespace FundTexte {

namespace {

// "3. August 2025, 14:45": spelt out, as a screen reader should say it.
QString langesDatum(const QDateTime& datum, const QString& zwischen) {
    // Converted once, so that day and clock time come from the same local moment: 23:30 UTC on 3
    // August reads as 4 August, 01:30 in a zone two hours ahead.
    const QDateTime ortszeit = datum.toLocalTime();
    // Fixed to German rather than taken from the system, so the month name fits the German words
    // around it.
    const QLocale deutsch(QLocale::German, QLocale::Germany);
    return deutsch.toString(ortszeit.date(), QStringLiteral("d. MMMM yyyy")) + zwischen +
           ortszeit.time().toString(QStringLiteral("HH:mm"));
}

// AVCHD is asked before the extension and wins over it; otherwise "mp4" becomes "MP4-Clip".
QString art(const Fund& fund) {
    return (fund.istAvchd() ? QStringLiteral("AVCHD") : fund.endung().toUpper()) + QStringLiteral("-Clip");
}

// Compared with false, not negated: zustaende() takes !lesbar() to mean that the check is still
// pending, and a clip waiting for its check must not be called unplayable.
bool unlesbar(const Fund& fund) {
    return fund.lesbar() == false;
}

// The marks of a tile in the words of its picture area and info line, for reading aloud.
QStringList zustaende(const Fund& fund) {
    QStringList woerter;
    // AVCHD comes first because such clips are not checked; asked the other way round, one without
    // a check result would be announced as being checked.
    if (fund.istAvchd())
        woerter << QStringLiteral("ohne Vorschau");
    else if (!fund.lesbar())
        woerter << QStringLiteral("wird geprüft");
    // At most one of these three is said. A running repair hides the verdict on the clip, and a
    // failed repair replaces the plain "nicht abspielbar".
    if (fund.reparatur() == Fund::Reparatur::Laeuft)
        woerter << QStringLiteral("wird repariert");
    else if (unlesbar(fund) && fund.reparatur() == Fund::Reparatur::Misslungen)
        woerter << QStringLiteral("nicht reparierbar");
    else if (unlesbar(fund))
        woerter << QStringLiteral("nicht abspielbar");
    // Damage is independent of the cases above, so it can follow any of them.
    if (const QString beschaedigt = schaden(fund); !beschaedigt.isEmpty())
        woerter << beschaedigt;
    if (fund.repariert())
        woerter << QStringLiteral("repariert");
    return woerter;
}

// The file name the carver gave the clip; for a repaired one, the name of the clip it was made from.
QString herkunft(const Fund& fund) {
    QString name = QFileInfo(fund.url()).fileName();
    if (!fund.repariert())
        return QStringLiteral("Datei %1 von der Karte").arg(name);
    // "f0012-repariert.mp4" becomes "f0012.mp4"; a name without that piece stays as it is.
    return QStringLiteral("Repariert aus %1").arg(name.replace(QStringLiteral("-repariert."), QStringLiteral(".")));
}

} // namespace

QString titel(const Fund& fund) {
    const QString zusatz = fund.repariert() ? QStringLiteral(" (repariert)") : QString();
    // Digits alone need no locale here, unlike the month name in langesDatum().
    if (const auto datum = fund.datum())
        return datum->toLocalTime().toString(QStringLiteral("dd.MM.yyyy, HH:mm")) + zusatz;
    return art(fund) + zusatz;
}

QString schaden(const Fund& fund) {
    const auto ab = fund.beschaedigtAb();
    // Tests for a missing value, not for zero: damage at 0 is still damage.
    if (!ab)
        return {};
    // Damage from the very first picture on still names a time.
    return QStringLiteral("beschädigt ab ") + Fund::dauerText(*ab).value_or(QStringLiteral("0:00"));
}

QString info(const Fund& fund) {
    QString text = groessenText(fund.groesse());
    // The duration goes in front of the size, so without one the text begins with the size and no
    // stray separator.
    if (const auto dauer = fund.dauerText())
        text = *dauer + QStringLiteral(" · ") + text;
    if (const QString beschaedigt = schaden(fund); !beschaedigt.isEmpty())
        text += QStringLiteral(" · ") + beschaedigt;
    return text;
}

// Builds its own wording instead of reading titel() aloud: the date is spelt out, and "repariert"
// comes from zustaende() rather than from brackets behind the title.
QString vorlesen(const Fund& fund) {
    QStringList teile;
    if (const auto datum = fund.datum())
        teile << QStringLiteral("Clip vom ") + langesDatum(*datum, QStringLiteral(", "));
    else
        teile << art(fund);
    if (const auto dauer = fund.dauerText())
        teile << *dauer;
    // The list from zustaende() is appended word by word; an empty one leaves no doubled comma in
    // the joined text.
    teile << groessenText(fund.groesse()) << zustaende(fund);
    teile << (fund.ausgewaehlt() ? QStringLiteral("ausgewählt") : QStringLiteral("nicht ausgewählt"));
    return teile.join(QStringLiteral(", "));
}

// Follows the cases and the order of zustaende(), so a mark and its sentence belong together;
// change both at once. A pending check gets no sentence.
QStringList erklaerungen(const Fund& fund) {
    QStringList saetze;
    if (fund.istAvchd())
        saetze << QStringLiteral("AVCHD, ohne Vorschau: Solche Clips prüft Kadrello nicht. Gespeichert werden sie "
                                 "trotzdem.");
    if (fund.reparatur() == Fund::Reparatur::Laeuft)
        saetze << QStringLiteral("Wird repariert: Kadrello setzt den Clip gerade neu zusammen.");
    else if (unlesbar(fund) && fund.reparatur() == Fund::Reparatur::Misslungen)
        saetze << QStringLiteral("Nicht reparierbar: Der Clip spielt nicht, und auch die Reparatur hat kein "
                                 "abspielbares Video ergeben.");
    else if (unlesbar(fund))
        saetze << QStringLiteral("Nicht abspielbar: Kadrello konnte kein Bild daraus lesen. Ist er ausgewählt, wird "
                                 "er trotzdem gespeichert; vielleicht spielt ihn ein anderes Programm.");
    // Takes the time itself, not schaden(), because it stands in the middle of the sentence; the
    // "0:00" fallback must match the one there.
    if (const auto ab = fund.beschaedigtAb())
        saetze << QStringLiteral("Beschädigt ab %1: Bis dahin spielt der Clip, danach ist das Bild gestört oder "
                                 "bricht ab.")
                      .arg(Fund::dauerText(*ab).value_or(QStringLiteral("0:00")));
    if (fund.repariert())
        saetze << QStringLiteral("Repariert: Kadrello hat diesen Clip aus einem beschädigten neu zusammengesetzt. "
                                 "Das Original ist auch noch da.");
    // Gelungen is the state of the damaged original, while repariert() marks the clip made from
    // it. The sentence therefore appears on the original, and not once the user has chosen it
    // again.
    if (!fund.ausgewaehlt() && fund.reparatur() == Fund::Reparatur::Gelungen)
        saetze << QStringLiteral("Nicht ausgewählt, weil seine reparierte Fassung ausgewählt ist.");
    return saetze;
}

QString tipp(const Fund& fund) {
    QStringList zeilen;
    if (const auto datum = fund.datum())
        zeilen << QStringLiteral("Aufgenommen am ") + langesDatum(*datum, QStringLiteral(" um "));
    else
        zeilen << QStringLiteral("Ohne Aufnahmedatum");
    if (const auto dauer = fund.dauerText())
        zeilen << QStringLiteral("Dauer ") + *dauer;
    // Each explanation becomes a line of its own through the join below.
    zeilen << groessenText(fund.groesse()) << herkunft(fund) << erklaerungen(fund);
    return zeilen.join(QLatin1Char('\n'));
}

} // namespace FundTexte
