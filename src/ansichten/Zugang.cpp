// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Zugang.h"

#include "ansichten/Bausteine.h"
#include "ansichten/FundRasterZugang.h"
#include "ansichten/Hauptansicht.h"

#include <QAccessibleWidget>
#include <QTimer>

#include <chrono>

// One announcement: a notification named with its text. Outside the anonymous namespace, since the
// accessibility factory knows it by its class name.
class Ansage : public QWidget {
    Q_OBJECT
public:
    Ansage(const QString& text, QWidget* parent) : QWidget(parent) {
        setAccessibleName(text);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
    }
};

namespace {

// How long an announcement stays: long enough for a screen reader to ask for its text.
constexpr std::chrono::seconds ansageDauer{30};

QAccessibleInterface* fabrik(const QString& klasse, QObject* objekt) {
    auto* widget = qobject_cast<QWidget*>(objekt);
    if (!widget)
        return nullptr;
    if (klasse == QLatin1String("Hauptansicht") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (klasse == QLatin1String("Kasten"))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    if (klasse == QLatin1String("Seitenstapel"))
        return new QAccessibleWidget(widget, QAccessible::Client);
    if (klasse == QLatin1String("Ansage"))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    return nullptr;
}

} // namespace

namespace Zugang {

void melde() {
    static const bool gemeldet = [] {
        QAccessible::installFactory(fabrik);
        return true;
    }();
    Q_UNUSED(gemeldet);
    FundRasterZugang::melde();
}

} // namespace Zugang

Ansager::Ansager(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
}

void Ansager::sage(const QString& text) {
    if (text.isEmpty())
        return;
    m_gesagt.append(text);
    auto* ansage = new Ansage(text, this);
    ansage->show();
    QTimer::singleShot(ansageDauer, ansage, &QObject::deleteLater);
}

#include "Zugang.moc"
