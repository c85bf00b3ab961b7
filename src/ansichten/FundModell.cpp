// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/FundModell.h"

#include "ansichten/FundTexte.h"
#include "suche/Suche.h"

#include <QSignalBlocker>

// Keeps a flat list of finds in step with a search's list and turns the finds' change signals into
// row changes. setzeFunde first drops the rows whose finds are gone, then appends the new tail;
// each row added is connected to its find, each row dropped is disconnected. The signals carry no
// row, so the slots look up their sender in a hash from find to row, which must be rebuilt after
// every change of the list. A check state set by a view goes to the find and comes back as the
// find's signal.
FundModell::FundModell(QObject* parent) : QAbstractListModel(parent) {}

void FundModell::folge(const Suche& suche) {
    if (!m_zeilen.isEmpty())
        entferne(0, static_cast<int>(m_zeilen.size()) - 1);
    disconnect(&suche, nullptr, this, nullptr);
    haengeAn(suche.funde());
    connect(&suche, &Suche::fundeAngehaengt, this,
            [this, &suche](int von, int bis) { haengeAn(suche.funde().mid(von, bis - von + 1)); });
    connect(&suche, &Suche::fundeEntfernt, this, &FundModell::entferne);
}

void FundModell::haengeAn(const QList<std::shared_ptr<Fund>>& funde) {
    if (funde.isEmpty())
        return;
    const auto alt = static_cast<int>(m_zeilen.size());
    beginInsertRows({}, alt, alt + static_cast<int>(funde.size()) - 1);
    for (const auto& fund : funde) {
        m_zeilen.append({fund, m_naechsterSchluessel++});
        beobachte(fund.get());
    }
    merkeZeilen();
    endInsertRows();
}

void FundModell::entferne(int von, int bis) {
    if (von < 0 || bis < von || bis >= m_zeilen.size())
        return;
    beginRemoveRows({}, von, bis);
    for (int i = von; i <= bis; ++i)
        disconnect(m_zeilen[i].fund.get(), nullptr, this, nullptr);
    m_zeilen.remove(von, bis - von + 1);
    merkeZeilen();
    endRemoveRows();
}

FundModell::Auswahl FundModell::auswahl() const {
    Auswahl auswahl;
    for (const Zeile& zeile : m_zeilen)
        if (zeile.fund->ausgewaehlt()) {
            ++auswahl.anzahl;
            auswahl.bytes += zeile.fund->groesse();
        }
    return auswahl;
}

void FundModell::waehleAlle(bool ausgewaehlt) {
    if (m_zeilen.isEmpty())
        return;
    for (const Zeile& zeile : std::as_const(m_zeilen)) {
        // The finds' own announcements would come once per row; this model is their only listener.
        const QSignalBlocker still(zeile.fund.get());
        zeile.fund->setzeAusgewaehlt(ausgewaehlt);
    }
    emit dataChanged(index(0), index(static_cast<int>(m_zeilen.size()) - 1));
    emit auswahlGeaendert();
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

int FundModell::zeileVon(QObject* fund) const {
    return m_zeileVon.value(fund, -1);
}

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

std::shared_ptr<Fund> FundModell::fund(const Fund* gesucht) const {
    const int zeile = m_zeileVon.value(gesucht, -1);
    return zeile >= 0 ? m_zeilen[zeile].fund : nullptr;
}
