// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/Fortschritt.h"

#include "suche/StatusDatei.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns a carver's status output into numbers. ende reads the tail of a file as text, aus takes
// the last status line and a later time estimate from such text, and prozent computes the share
// from the sector counts. A number too large for qint64 is read as 0, which prozent treats as no
// progress.
qint64 zahl(const QString& text) {
    bool ok = false;
    const qint64 wert = text.toLongLong(&ok);
    return ok ? wert : 0;
}

// Hours, minutes and seconds in seconds; nothing when the total doesn't fit.
std::optional<qint64> sekunden(qint64 stunden, qint64 minuten, qint64 rest) {
    qint64 a = 0;
    qint64 b = 0;
    qint64 summe = 0;
    // Each builtin returns true on overflow, which ends the chain. 1h2m3 gives 3600 + 120 + 3 =
    // 3723.
    if (__builtin_mul_overflow(stunden, qint64{3600}, &a) || __builtin_mul_overflow(minuten, qint64{60}, &b) ||
        __builtin_add_overflow(a, b, &summe) || __builtin_add_overflow(summe, rest, &summe))
        return std::nullopt;
    return summe;
}

} // namespace

qint64 Fortschritt::prozent() const {
    // From the integers themselves: the floating-point product 0.29 × 100 would cut 29 of 100 to 28.
    if (gesamt <= 0 || gelesen <= 0)
        return 0;
    // From here on gelesen is below gesamt; more sectors than the total still give 100.
    if (gelesen >= gesamt)
        return 100;
    // Up to this bound gelesen * 100 fits into qint64; beyond it only the division in floating
    // point is left.
    if (gelesen <= std::numeric_limits<qint64>::max() / 100)
        return gelesen * 100 / gesamt;
    return static_cast<qint64>(static_cast<double>(gelesen) / static_cast<double>(gesamt) * 100);
}

std::optional<Fortschritt> Fortschritt::aus(const QString& text) {
    static const QRegularExpression status(
        QStringLiteral(R"(Pass (\d+) - Reading sector\s+(\d+)/(\d+), (\d+) files? found)"));
    static const QRegularExpression zeit(QStringLiteral(R"(Estimated time to completion (\d+)h(\d+)m(\d+))"));

    QRegularExpressionMatch letzter;
    // Runs through all matches to keep the last, the newest in a text that grows at its end.
    for (auto treffer = status.globalMatch(text); treffer.hasNext();)
        letzter = treffer.next();
    if (!letzter.hasMatch())
        return std::nullopt;

    Fortschritt fortschritt;
    fortschritt.durchgang = zahl(letzter.captured(1));
    fortschritt.gelesen = zahl(letzter.captured(2));
    fortschritt.gesamt = zahl(letzter.captured(3));
    fortschritt.gefunden = zahl(letzter.captured(4));

    QRegularExpressionMatch schaetzung;
    for (auto treffer = zeit.globalMatch(text); treffer.hasNext();)
        schaetzung = treffer.next();
    // An estimate standing before the last status line belongs to an earlier one, so restSekunden
    // stays empty.
    if (schaetzung.hasMatch() && schaetzung.capturedStart() > letzter.capturedStart())
        fortschritt.restSekunden =
            sekunden(zahl(schaetzung.captured(1)), zahl(schaetzung.captured(2)), zahl(schaetzung.captured(3)));
    return fortschritt;
}

std::optional<QString> Fortschritt::ende(const QString& pfad, qint64 bytes) {
    const Deskriptor fd = StatusDatei::oeffne(pfad);
    if (!fd)
        return std::nullopt;
    struct stat info {};
    // A failed fstat counts as size 0, which ends in the empty result below.
    const qint64 groesse = ::fstat(fd.get(), &info) == 0 ? info.st_size : 0;
    // With 100 bytes in the file and 40 wanted, reading starts at 60; a shorter file is read from
    // 0.
    const qint64 anfang = groesse >= bytes ? groesse - bytes : 0;
    QByteArray daten(static_cast<qsizetype>(groesse - anfang), Qt::Uninitialized);
    qsizetype gelesen = 0;
    // pread may deliver less than asked, so it repeats from where it stopped. An error or an early
    // end of file keeps what has arrived.
    while (gelesen < daten.size()) {
        const ssize_t n = ::pread(fd.get(), daten.data() + gelesen, static_cast<size_t>(daten.size() - gelesen),
                                  static_cast<off_t>(anfang + gelesen));
        if (n <= 0)
            break;
        gelesen += n;
    }
    if (gelesen == 0)
        return std::nullopt;
    // Cuts off the part of the uninitialized buffer that was never filled.
    daten.truncate(gelesen);
    return QString::fromUtf8(daten);
}
