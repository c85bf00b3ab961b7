// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/FundRasterZugang.h"

#include "ansichten/FundRaster.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>

namespace {

// Presents the grid to screen readers as a list with one item per tile, although the tiles are no
// widgets. The factory makes a RasterZugang for a FundRaster, and that makes a KachelZugang when a
// row is first asked for, registers it with QAccessible and keeps its id by row. An item stores no
// texts or states: it reads them from the model through a persistent index and asks the view for
// its place, focus and flips. The factory must be installed before the first request, so the
// view's constructor calls melde.
class KachelZugang : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    KachelZugang(FundRaster* raster, const QModelIndex& index) : m_raster(raster), m_index(index) {}

    int zeile() const { return m_index.row(); }

    // An item can outlive its tile: the guarded pointer turns null when the view is destroyed, and
    // the persistent index becomes invalid when its row is removed. The methods that use them ask
    // this first or check the view themselves.
    bool isValid() const override { return m_raster && m_raster->model() && m_index.isValid(); }
    // There is no object behind a tile, which is why RasterZugang registers items and finds them
    // by id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_raster ? m_raster->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_raster); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text art) const override {
        if (!isValid())
            return {};
        if (art == QAccessible::Name)
            return m_index.data(Qt::AccessibleTextRole).toString();
        if (art == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect kachel = m_raster->visualRect(m_index);
        // The view works in viewport coordinates, accessibility in screen coordinates.
        return {m_raster->viewport()->mapToGlobal(kachel.topLeft()), kachel.size()};
    }

    QAccessible::State state() const override {
        QAccessible::State zustand;
        if (!isValid())
            return zustand;
        zustand.focusable = true;
        // The current tile has the focus only while the grid itself has it.
        zustand.focused = m_raster->hasFocus() && m_raster->currentIndex() == QModelIndex(m_index);
        zustand.checkable = m_raster->waehlbar();
        zustand.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // A tile scrolled out of view stays in the list and is merely marked as out of sight.
        zustand.invisible = !m_raster->viewport()->rect().intersects(m_raster->visualRect(m_index));
        zustand.offscreen = zustand.invisible;
        return zustand;
    }

    void* interface_cast(QAccessible::InterfaceType art) override {
        // The explicit cast is needed because the result is a void pointer: the action base lies
        // at another address than the object's first base.
        return art == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        if (!isValid())
            return {};
        QStringList namen{setFocusAction()};
        if (m_raster->waehlbar())
            namen.prepend(toggleAction());
        return namen;
    }

    void doAction(const QString& name) override {
        if (!isValid())
            return;
        // kippe does nothing in a grid without choice, so no check is needed here. Press is
        // understood as toggle though it isn't listed.
        if (name == toggleAction() || name == pressAction())
            m_raster->kippe(m_index);
        else if (name == setFocusAction()) {
            // The focus comes first, so that currentChanged finds the grid focused and reports the
            // tile.
            m_raster->setFocus(Qt::OtherFocusReason);
            m_raster->setCurrentIndex(m_index);
        }
    }

    QStringList keyBindingsForAction(const QString& name) const override {
        return name == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    QPointer<FundRaster> m_raster;
    QPersistentModelIndex m_index;
};

class RasterZugang : public QAccessibleWidget {
public:
    explicit RasterZugang(FundRaster* raster) : QAccessibleWidget(raster, QAccessible::List) {}

    // The items were registered by hand and belong to no object, so they have to be deleted by
    // hand too.
    ~RasterZugang() override {
        for (const QAccessible::Id id : std::as_const(m_kinder))
            QAccessible::deleteAccessibleInterface(id);
    }

    FundRaster* raster() const { return static_cast<FundRaster*>(widget()); }

    int childCount() const override {
        return raster()->model() ? raster()->model()->rowCount(raster()->rootIndex()) : 0;
    }

    // Makes items on demand. If row 2 is removed, the item kept under 3 now says it is row 2, so
    // asking for 3 deletes it and makes a new one.
    QAccessibleInterface* child(int zeile) const override {
        if (zeile < 0 || zeile >= childCount())
            return nullptr;
        // A tile keeps its interface while it keeps its row; rows that moved get fresh ones.
        if (const auto gefunden = m_kinder.constFind(zeile); gefunden != m_kinder.constEnd()) {
            // The cast holds because this hash gets only ids of KachelZugang items.
            auto* kachel = static_cast<KachelZugang*>(QAccessible::accessibleInterface(*gefunden));
            if (kachel && kachel->isValid() && kachel->zeile() == zeile)
                return kachel;
            QAccessible::deleteAccessibleInterface(*gefunden);
        }
        auto* kachel = new KachelZugang(raster(), raster()->model()->index(zeile, 0, raster()->rootIndex()));
        m_kinder.insert(zeile, QAccessible::registerAccessibleInterface(kachel));
        return kachel;
    }

    int indexOfChild(const QAccessibleInterface* kind) const override {
        if (!kind || kind->role() != QAccessible::ListItem || !kind->isValid())
            return -1;
        const int zeile = static_cast<const KachelZugang*>(kind)->zeile();
        // The role alone doesn't prove that the item is ours; one from another grid fails this
        // comparison and gives -1.
        return child(zeile) == kind ? zeile : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const int zeile = raster()->zeileBei(raster()->viewport()->mapFromGlobal(QPoint(x, y)));
        return zeile < 0 ? nullptr : child(zeile);
    }

    QAccessibleInterface* focusChild() const override {
        const QModelIndex aktuell = raster()->currentIndex();
        return raster()->hasFocus() && aktuell.isValid() ? child(aktuell.row()) : nullptr;
    }

private:
    // Ids by the row they were made for; mutable because the const child() fills it.
    mutable QHash<int, QAccessible::Id> m_kinder;
};

// Returning null leaves the object to Qt's other factories.
QAccessibleInterface* fabrik(const QString& klasse, QObject* objekt) {
    if (klasse == QLatin1String("FundRaster"))
        if (auto* raster = qobject_cast<FundRaster*>(objekt))
            return new RasterZugang(raster);
    return nullptr;
}

} // namespace

namespace FundRasterZugang {

void melde() {
    // A static local is initialised once, so the factory is installed a single time however many
    // grids are made.
    static const bool gemeldet = [] {
        QAccessible::installFactory(fabrik);
        return true;
    }();
    Q_UNUSED(gemeldet);
}

} // namespace FundRasterZugang
