// SPDX-License-Identifier: GPL-3.0-or-later
// Work folders left behind by an earlier search (a crash, a power cut, a killed program).
#include "suche/Reste.h"

#include "suche/FundOrdner.h"
#include "suche/Ordnersperre.h"
#include "suche/Treiber.h"

#include <QDir>
#include <QRegularExpression>

std::optional<Reste> Reste::finde(const QString& ziel) {
    static const QRegularExpression name(QStringLiteral(R"(^\.kadrello-suche-(\d{8}-\d{6})(?:-.*)?$)"));
    std::optional<Reste> neueste;
    const QDir ort(ziel);
    for (const QString& eintrag : ort.entryList({QStringLiteral(".kadrello-suche-*")}, QDir::Dirs | QDir::Hidden)) {
        const auto treffer = name.match(eintrag);
        if (!treffer.hasMatch())
            continue;
        const QString ordner = ort.filePath(eintrag);
        // Only a search whose driver has ended, and that no window holds (in this process or another).
        const bool beendet = Treiber::ende(ordner) || Treiber::leben(ordner) == Treiber::Leben::Tot;
        if (!beendet || Ordnersperre::gehalten(ordner))
            continue;
        const QDateTime zeit = QDateTime::fromString(treffer.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
        if (neueste && (zeit < neueste->zeit || (zeit == neueste->zeit && ordner < neueste->ordner)))
            continue;
        const qsizetype clips = FundOrdner::liste(ordner).size();
        if (clips > 0)
            neueste = Reste{ordner, clips, zeit};
    }
    return neueste;
}

QString Reste::text() const {
    const QString wann = zeit.toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
    if (clips == 1)
        return QStringLiteral("Hier liegt 1 Clip aus einer früheren Suche vom %1.").arg(wann);
    return QStringLiteral("Hier liegen %1 Clips aus einer früheren Suche vom %2.").arg(clips).arg(wann);
}
