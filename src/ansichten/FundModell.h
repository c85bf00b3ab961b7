// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fund/Fund.h"

class Suche;

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include <memory>

// The finds of a search as rows, one per find: the window's one door to them. Rows follow the search's
// announcements of rows appended and taken out, never a reset, so a tile stays bound to its find; a change of
// one find announces only that find's row. Everything a tile shows is published through roles; the selection
// is the check state, and it can be set, one find or all at once.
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

    // The selected finds: how many, and their bytes.
    struct Auswahl {
        qsizetype anzahl = 0;
        qint64 bytes = 0;
    };

    // Follows `suche` from now on: its finds as they stand, then every row it appends or takes out.
    void folge(const Suche& suche);
    // What a search announces: finds appended at the end, rows `von` to `bis` taken out.
    void haengeAn(const QList<std::shared_ptr<Fund>>& funde);
    void entferne(int von, int bis);

    Auswahl auswahl() const;
    // Selects or unselects every find, announced as one change of all rows.
    void waehleAlle(bool ausgewaehlt);

    int rowCount(const QModelIndex& eltern = {}) const override;
    QVariant data(const QModelIndex& index, int rolle) const override;
    bool setData(const QModelIndex& index, const QVariant& wert, int rolle) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    Fund* fund(int zeile) const;
    // The find behind `gesucht` while it has a row, so a caller that holds only the pointer can keep it alive;
    // nothing once its row is gone.
    std::shared_ptr<Fund> fund(const Fund* gesucht) const;

signals:
    // Some find's `ausgewaehlt` changed, or all of them at once.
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

    void beobachte(Fund* fund);
    void merkeZeilen();
    int zeileVon(QObject* fund) const;

    QList<Zeile> m_zeilen;
    QHash<const QObject*, int> m_zeileVon;
    quint64 m_naechsterSchluessel = 1;
};
