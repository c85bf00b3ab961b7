// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fund/Fund.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <memory>

// The finds of a search as rows, one per find, for the grid. Rows follow the search's list by insertions
// and removals, never by a reset, so a tile stays bound to its find; a change of one find announces
// only that find's row. Everything a tile shows is published through roles; the selection is the
// check state, and it can be set.
class FundModell : public QAbstractListModel {
    Q_OBJECT

public:
    enum Rolle {
        // Changes whenever the find's thumbnail changes, and is never used twice: a key for cached pictures.
        // 0 while the find has no thumbnail.
        BildSchluesselRolle = Qt::UserRole + 1,
        BildDatenRolle,        // the thumbnail as compressed bytes, empty without one
        InfoRolle,             // "0:05 · 12,3 MB"
        LesbarRolle,           // bool once known, invalid before
        AvchdRolle,            // bool
        BeschaedigtAbRolle,    // seconds (double) for a damaged clip, invalid for a whole one
        NichtReparierbarRolle, // bool: a repair was tried and failed
        PfadRolle,             // the file's path, for opening it
    };

    explicit FundModell(QObject* parent = nullptr);

    // Takes the search's current list: finds gone are removed (the rest keep their order), new ones appended.
    void setzeFunde(const QList<std::shared_ptr<Fund>>& funde);

    int rowCount(const QModelIndex& eltern = {}) const override;
    QVariant data(const QModelIndex& index, int rolle) const override;
    bool setData(const QModelIndex& index, const QVariant& wert, int rolle) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    Fund* fund(int zeile) const;

signals:
    // Some find's `ausgewaehlt` changed.
    void auswahlGeaendert();

private slots:
    void fundGeaendert();
    void bildGeaendert();
    void auswahlVonFundGeaendert();

private:
    struct Zeile {
        std::shared_ptr<Fund> fund;
        quint64 bildSchluessel = 0;
    };

    void entferneFehlende(const QList<std::shared_ptr<Fund>>& funde);
    void beobachte(Fund* fund);
    void merkeZeilen();
    int zeileVon(QObject* fund) const;

    QList<Zeile> m_zeilen;
    QHash<const QObject*, int> m_zeileVon;
    quint64 m_naechsterSchluessel = 1;
};
