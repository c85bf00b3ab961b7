// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Schreibtisch.h"

#include "gemeinsam/Logbuch.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString udisks = QStringLiteral("org.freedesktop.UDisks2");

} // namespace

Wachhalter::Wachhalter(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

// Takes or gives up the lock. Only a change of the wish does anything, so repeated calls with the
// same value send no second request. Taking it finishes later, when logind answers; giving it up
// takes effect at once.
void Wachhalter::halte(bool halten) {
    if (halten == m_gewuenscht)
        return;
    m_gewuenscht = halten;
    // Counted up on release as well as on request, so an answer still under way at the time of a
    // release is recognised as outdated.
    ++m_anfrage;
    if (!halten) {
        // Read before the descriptor is replaced, because geaendert should announce a lock that
        // was really held, not a request still waiting for its answer.
        const bool hielt = m_sperre.isValid();
        m_sperre = QDBusUnixFileDescriptor(); // closes our copy: logind drops the lock
        if (hielt)
            emit geaendert();
        return;
    }
    if (!m_bus.isConnected()) {
        qCInfo(lcSchreibtisch) << "Kein Systembus: der Rechner kann während der Suche einschlafen";
        return;
    }
    QDBusMessage aufruf =
        QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // Inhibit takes what to block, who asks, why, and the mode; "block" holds sleep off entirely,
    // where "delay" would only postpone it.
    aufruf << QStringLiteral("sleep:idle") << QStringLiteral("Kadrello") << QStringLiteral("Eine Suche läuft")
           << QStringLiteral("block");
    auto* waechter = new QDBusPendingCallWatcher(m_bus.asyncCall(aufruf), this);
    // The capture freezes the request's number at sending. With halte(true), halte(false),
    // halte(true) the numbers run 1, 2, 3: answer 1 finds m_anfrage at 3 and is dropped, answer 3
    // is kept.
    connect(waechter, &QDBusPendingCallWatcher::finished, this, [this, waechter, anfrage = m_anfrage] {
        waechter->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> antwort = *waechter;
        if (antwort.isError())
            qCInfo(lcSchreibtisch) << "logind hält den Rechner nicht wach:" << antwort.error().message();
        // An outdated answer may still carry a valid lock. Leaving here lets its descriptor go
        // with the reply, which closes it and so releases that lock.
        if (anfrage != m_anfrage || antwort.isError())
            return;
        m_sperre = antwort.value();
        emit geaendert();
    });
}

void benachrichtige(QDBusConnection bus, const QString& text) {
    if (!bus.isConnected()) {
        qCInfo(lcSchreibtisch) << "Kein Sitzungsbus für die Meldung:" << text;
        return;
    }
    QDBusMessage aufruf = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hinweise{{QStringLiteral("desktop-entry"), QStringLiteral("io.github.kadrello.Kadrello")}};
    // The order is fixed by Notify: program, id to replace, icon, summary, body, actions, hints,
    // timeout. 0u opens a new notification and must be unsigned to match the D-Bus signature; -1
    // leaves the duration to the desktop.
    aufruf << QStringLiteral("Kadrello") << 0u << QStringLiteral("io.github.kadrello.Kadrello") << text << QString()
           << QStringList() << hinweise << -1;
    bus.asyncCall(aufruf);
}

// Broadcasts a signal instead of calling a service, so no receiver has to exist and no answer is
// awaited.
void zeigeImStarter(QDBusConnection bus, std::optional<double> anteil, qsizetype funde) {
    if (!bus.isConnected())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/io/github/kadrello/Kadrello"),
                                   QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    // Values are sent along even when hidden. A share of 0.42 with 0 finds shows the bar without a
    // count; no share with 5 finds hides both. The cast fixes the count's D-Bus type at 64 bits.
    const QVariantMap werte{{QStringLiteral("progress"), anteil.value_or(0.0)},
                            {QStringLiteral("progress-visible"), anteil.has_value()},
                            {QStringLiteral("count"), static_cast<qint64>(funde)},
                            {QStringLiteral("count-visible"), anteil.has_value() && funde > 0}};
    signal << QStringLiteral("application://io.github.kadrello.Kadrello.desktop") << werte;
    bus.send(signal);
}

// Both udisks signals end in melde, which starts m_ruhe; its timeout is what emits geaendert.
// Without a bus nothing is subscribed and the signal stays silent.
LaufwerkWaechter::LaufwerkWaechter(QDBusConnection bus, QObject* parent) : QObject(parent) {
    m_ruhe.setSingleShot(true);
    m_ruhe.setInterval(500);
    connect(&m_ruhe, &QTimer::timeout, this, &LaufwerkWaechter::geaendert);
    if (!bus.isConnected()) {
        qCInfo(lcSchreibtisch) << "Kein Systembus: neue Karten erscheinen erst mit „Neu einlesen“";
        return;
    }
    // Qt finds the slots' D-Bus types by name, and Qt 6 knows a type's name only once it has been registered:
    // without this, connecting fails in a program that hasn't handled an object path before.
    qRegisterMetaType<QDBusObjectPath>();
    const QString pfad = QStringLiteral("/org/freedesktop/UDisks2");
    const QString schnittstelle = QStringLiteral("org.freedesktop.DBus.ObjectManager");
    // The D-Bus signal carries more arguments than the path; QtDBus lets a slot take just the
    // leading ones.
    bus.connect(udisks, pfad, schnittstelle, QStringLiteral("InterfacesAdded"), this,
                SLOT(objektGekommen(QDBusObjectPath)));
    bus.connect(udisks, pfad, schnittstelle, QStringLiteral("InterfacesRemoved"), this,
                SLOT(objektGegangen(QDBusObjectPath)));
}

void LaufwerkWaechter::objektGekommen(const QDBusObjectPath& pfad) {
    melde(pfad);
}
void LaufwerkWaechter::objektGegangen(const QDBusObjectPath& pfad) {
    melde(pfad);
}

// Starting a running timer begins its 500 ms anew, so signals at 0, 200 and 400 ms lead to one
// announcement at about 900 ms.
void LaufwerkWaechter::melde(const QDBusObjectPath& pfad) {
    // Drives, jobs and partitions' filesystems come and go too; only block devices change the list.
    if (pfad.path().startsWith(QStringLiteral("/org/freedesktop/UDisks2/block_devices/")))
        m_ruhe.start();
}
