// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/FundModell.h"

#include "ansichten/FundTexte.h"

#include <QSet>

// Keeps a flat list of finds in step with a search's list and turns the finds' change signals into
// row changes. setzeFunde first drops the rows whose finds are gone, then appends the new tail;
// each row added is connected to its find, each row dropped is disconnected. The signals carry no
// row, so the slots look up their sender in a hash from find to row, which must be rebuilt after
// every change of the list. A check state set by a view goes to the find and comes back as the
// find's signal.
FundModell::FundModell(QObject* parent) : QAbstractListModel(parent) {}

// Rows A B C and a new list A C D: B is removed, A C matches the start of the list, D is appended
// as row 2. With C A D the start differs, so the rows are cleared and three fresh ones inserted.
void FundModell::setzeFunde(const QList<std::shared_ptr<Fund>>& funde) {
    entferneFehlende(funde);

    // The search only appends; if its list holds the survivors in another order, start over.
    const bool gleicherAnfang =
        m_zeilen.size() <= funde.size() &&
        std::equal(m_zeilen.cbegin(), m_zeilen.cend(), funde.cbegin(),
                   [](const Zeile& zeile, const std::shared_ptr<Fund>& fund) { return zeile.fund == fund; });
    if (!gleicherAnfang) {
        beginResetModel();
        // The finds are connected again when they are appended below; without this each change
        // would be announced twice.
        for (const Zeile& zeile : std::as_const(m_zeilen))
            disconnect(zeile.fund.get(), nullptr, this, nullptr);
        // The hash is stale from here on, but the append below rebuilds it: the rows cleared were
        // in `funde`, so that list is not empty.
        m_zeilen.clear();
        endResetModel();
    }

    const auto alt = static_cast<int>(m_zeilen.size());
    if (funde.size() > alt) {
        // The last row is inclusive: going from 3 rows to 5 announces 3 to 4.
        beginInsertRows({}, alt, static_cast<int>(funde.size()) - 1);
        for (auto i = alt; i < funde.size(); ++i) {
            m_zeilen.append({funde[i], m_naechsterSchluessel++});
            beobachte(funde[i].get());
        }
        // Done before endInsertRows, so a find that changes while views react to the insertion is
        // already found.
        merkeZeilen();
        endInsertRows();
    }
}

// Finds are compared by pointer. With rows A B C D E and B C gone, E and D are passed over, then
// rows 1 to 2 go in one removal and the walk goes on at A.
void FundModell::entferneFehlende(const QList<std::shared_ptr<Fund>>& funde) {
    QSet<const Fund*> bleibende;
    for (const auto& fund : funde)
        bleibende.insert(fund.get());

    // From the end, one contiguous run at a time, so earlier row numbers stay valid.
    auto ende = static_cast<int>(m_zeilen.size());
    while (ende > 0) {
        if (bleibende.contains(m_zeilen[ende - 1].fund.get())) {
            --ende;
            continue;
        }
        int anfang = ende - 1;
        while (anfang > 0 && !bleibende.contains(m_zeilen[anfang - 1].fund.get()))
            --anfang;
        beginRemoveRows({}, anfang, ende - 1);
        for (int i = anfang; i < ende; ++i)
            disconnect(m_zeilen[i].fund.get(), nullptr, this, nullptr);
        m_zeilen.remove(anfang, ende - anfang);
        merkeZeilen();
        endRemoveRows();
        ende = anfang;
    }
}

// Call once per row added. The raw pointer is enough, as the row's shared pointer keeps the find
// alive while it is connected.
void FundModell::beobachte(Fund* fund) {
    connect(fund, &Fund::groesseGeaendert, this, &FundModell::fundGeaendert);
    connect(fund, &Fund::dauerGeaendert, this, &FundModell::fundGeaendert);
    connect(fund, &Fund::datumGeaendert, this, &FundModell::fundGeaendert);
    connect(fund, &Fund::lesbarGeaendert, this, &FundModell::fundGeaendert);
    connect(fund, &Fund::beschaedigtAbGeaendert, this, &FundModell::fundGeaendert);
    connect(fund, &Fund::reparaturGeaendert, this, &FundModell::fundGeaendert);
    connect(fund, &Fund::bildGeaendert, this, &FundModell::bildGeaendert);
    connect(fund, &Fund::ausgewaehltGeaendert, this, &FundModell::auswahlVonFundGeaendert);
}

void FundModell::merkeZeilen() {
    m_zeileVon.clear();
    m_zeileVon.reserve(m_zeilen.size());
    for (int i = 0; i < m_zeilen.size(); ++i)
        m_zeileVon.insert(m_zeilen[i].fund.get(), i);
}

int FundModell::zeileVon(QObject* fund) const { return m_zeileVon.value(fund, -1); }

// Also runs inside auswahlVonFundGeaendert, where sender() still names the find. No roles are
// listed, which tells views that any of them may have changed.
void FundModell::fundGeaendert() {
    const int zeile = zeileVon(sender());
    if (zeile >= 0)
        emit dataChanged(index(zeile), index(zeile));
}

void FundModell::bildGeaendert() {
    const int zeile = zeileVon(sender());
    if (zeile < 0)
        return;
    // The new key must be in place before the announcement, or a repaint would fetch the old
    // picture from the cache.
    m_zeilen[zeile].bildSchluessel = m_naechsterSchluessel++;
    emit dataChanged(index(zeile), index(zeile));
}

void FundModell::auswahlVonFundGeaendert() {
    fundGeaendert();
    emit auswahlGeaendert();
}

int FundModell::rowCount(const QModelIndex& eltern) const {
    return eltern.isValid() ? 0 : static_cast<int>(m_zeilen.size());
}

QVariant FundModell::data(const QModelIndex& index, int rolle) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Zeile& zeile = m_zeilen[index.row()];
    const Fund& fund = *zeile.fund;
    switch (rolle) {
    case Qt::DisplayRole:
        return FundTexte::titel(fund);
    case Qt::ToolTipRole:
        return FundTexte::tipp(fund);
    case Qt::AccessibleTextRole:
        return FundTexte::vorlesen(fund);
    case Qt::AccessibleDescriptionRole:
        return FundTexte::erklaerungen(fund).join(QLatin1Char(' '));
    case Qt::CheckStateRole:
        return static_cast<int>(fund.ausgewaehlt() ? Qt::Checked : Qt::Unchecked);
    case BildSchluesselRolle:
        return fund.hatBild() ? zeile.bildSchluessel : quint64{0};
    case BildDatenRolle:
        return fund.bildDaten();
    case InfoRolle:
        return FundTexte::info(fund);
    case LesbarRolle:
        // An invalid value keeps "not known yet" apart from a known false.
        return fund.lesbar() ? QVariant(*fund.lesbar()) : QVariant();
    case AvchdRolle:
        return fund.istAvchd();
    case BeschaedigtAbRolle:
        return fund.beschaedigtAb() ? QVariant(*fund.beschaedigtAb()) : QVariant();
    case NichtReparierbarRolle:
        return fund.reparatur() == Fund::Reparatur::Misslungen;
    case PfadRolle:
        return fund.url();
    default:
        return {};
    }
}

bool FundModell::setData(const QModelIndex& index, const QVariant& wert, int rolle) {
    if (rolle != Qt::CheckStateRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // The find announces the change, and that announces the row.
    m_zeilen[index.row()].fund->setzeAusgewaehlt(wert.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags FundModell::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

QHash<int, QByteArray> FundModell::roleNames() const {
    QHash<int, QByteArray> namen = QAbstractListModel::roleNames();
    namen.insert(BildSchluesselRolle, "bildSchluessel");
    namen.insert(BildDatenRolle, "bildDaten");
    namen.insert(InfoRolle, "info");
    namen.insert(LesbarRolle, "lesbar");
    namen.insert(AvchdRolle, "avchd");
    namen.insert(BeschaedigtAbRolle, "beschaedigtAb");
    namen.insert(NichtReparierbarRolle, "nichtReparierbar");
    namen.insert(PfadRolle, "pfad");
    return namen;
}

// The pointer stays owned by the row; null for a row out of range.
Fund* FundModell::fund(int zeile) const {
    return zeile >= 0 && zeile < m_zeilen.size() ? m_zeilen[zeile].fund.get() : nullptr;
}
