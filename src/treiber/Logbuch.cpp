// SPDX-License-Identifier: GPL-3.0-or-later
#include "treiber/Logbuch.h"

#include "gemeinsam/Deskriptor.h"

#include <QRegularExpression>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 happen = 1 << 20;
// More distinct failed reads than a card could show in a day are not kept: their count would say nothing more.
constexpr std::size_t hoechstensFehlreads = 1'000'000;

} // namespace

void Logbuch::lies() {
    if (m_ablage < 0)
        return;
    const Deskriptor fd(::openat(m_ablage, "photorec.log", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return;
    QByteArray puffer(happen, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::pread(fd.get(), puffer.data(), static_cast<size_t>(puffer.size()), m_gelesen);
        if (n <= 0)
            break;
        m_gelesen += n;
        m_rest.append(puffer.constData(), n);
        qsizetype anfang = 0;
        for (qsizetype ende; (ende = m_rest.indexOf('\n', anfang)) >= 0; anfang = ende + 1)
            nimm(QByteArrayView(m_rest).sliced(anfang, ende - anfang));
        m_rest.remove(0, anfang);
    }
}

void Logbuch::nimm(QByteArrayView zeile) {
    // "file_pread(3,897,buffer,64646(4/6/9)) read err: Partial read" for an image; the same with the name of
    // the device reader for a card.
    static const QRegularExpression fehlread(
        QStringLiteral("^\\w+\\(\\d+,(\\d+),buffer,(\\d+)\\(\\d+/\\d+/\\d+\\)\\) read err: (.*)$"));
    // "fund.1/f0020480.mp4\t 20480-21783": a find saved, with its first and last sector.
    static const QRegularExpression gespeichert(QStringLiteral("^fund\\.\\d+/\\S+\\s+\\d+-(\\d+)$"));
    // "Cannot write to file fund.1/f0081920.mp4: No space left on device": the find is named after its sector.
    static const QRegularExpression nichtGeschrieben(
        QStringLiteral("^Cannot write to file (fund\\.\\d+/f(\\d{7,})[^/]*): (.*)$"));
    if (zeile.contains("No space left"))
        m_voll = true;
    if (!zeile.contains("read err: ") && !zeile.startsWith("fund.") && !zeile.startsWith("Cannot write"))
        return;
    const QString text = QString::fromUtf8(zeile);
    if (const auto treffer = fehlread.match(text); treffer.hasMatch()) {
        const Fehlread f{treffer.captured(2).toLongLong(), treffer.captured(1).toLongLong(),
                         treffer.captured(3).startsWith(QLatin1String("Partial read"))};
        if (f.anzahl > 0 && m_fehlreads.size() < hoechstensFehlreads)
            m_fehlreads.insert(f);
        m_reichweite = std::max(m_reichweite, f.sektor + f.anzahl);
    } else if (const auto fund = gespeichert.match(text); fund.hasMatch()) {
        m_reichweite = std::max(m_reichweite, fund.captured(1).toLongLong() + 1);
    } else if (const auto verweigert = nichtGeschrieben.match(text); verweigert.hasMatch()) {
        m_reichweite = std::max(m_reichweite, verweigert.captured(2).toLongLong());
        if (verweigert.captured(3) == QLatin1String("File too large") && !m_zuGross.contains(verweigert.captured(1)))
            m_zuGross.append(verweigert.captured(1));
    }
}
