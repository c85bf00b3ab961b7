// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <optional>
#include <set>
#include <tuple>

// PhotoRec's log, read as it grows: each look reads only what was appended since the last one, so a log of
// millions of read errors costs no more per look than a short one.
class Logbuch {
public:
    // A read PhotoRec's log reports as failed: `anzahl` sectors from `sektor`. `teilweise`: the read returned
    // less than it asked for, so only some sector in the range (or none, at the source's end) failed.
    struct Fehlread {
        qint64 sektor = 0;
        qint64 anzahl = 0;
        bool teilweise = false;
        auto operator<=>(const Fehlread&) const = default;
    };

    // `ablage`: the folder PhotoRec writes its log into, open.
    explicit Logbuch(int ablage = -1) : m_ablage(ablage) {}

    // Reads what was appended to the log since the last call.
    void lies();
    // Takes one line of the log, without its line end.
    void nimm(QByteArrayView zeile);

    bool voll() const { return m_voll; }
    // A find was cut where the destination takes no more bytes per file (FAT32's 4 GiB, a file-size limit).
    bool zuGross() const { return !m_zuGross.isEmpty(); }
    // Those finds, as the log names them: relative to the ablage.
    const QStringList& zuGrosseDateien() const { return m_zuGross; }
    const std::set<Fehlread>& fehlreads() const { return m_fehlreads; }
    // The sector past the last one the log shows PhotoRec reached: a saved find's end, a failed read.
    qint64 reichweite() const { return m_reichweite; }

private:
    int m_ablage;
    qint64 m_gelesen = 0;
    QByteArray m_rest; // a line not yet ended
    bool m_voll = false;
    QStringList m_zuGross;
    std::set<Fehlread> m_fehlreads;
    qint64 m_reichweite = 0;
};
