// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QTimer>

#include <optional>

// What a long search asks of the desktop over D-Bus. Every call is asynchronous, and a bus without the
// service (or no bus at all) leaves the window as it would be without a desktop.

// Holds a logind inhibitor against sleep and idle while `halte(true)`: a suspended USB reader loses the
// card. The lock is the file descriptor logind hands out; closing it releases the lock.
class Wachhalter : public QObject {
    Q_OBJECT

public:
    Wachhalter(QDBusConnection bus, QObject* parent = nullptr);

    void halte(bool halten);
    bool haelt() const { return m_sperre.isValid(); }

signals:
    void geaendert();

private:
    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_sperre;
    bool m_gewuenscht = false;
    quint64 m_anfrage = 0; // answers to an older request are dropped
};

// Sends one desktop notification "Kadrello: <text>".
void benachrichtige(QDBusConnection bus, const QString& text);

// Shows a search's share (0 … 1) and its number of finds on Kadrello's entry in the task bar or dock, where
// the desktop reads Unity's launcher entries (com.canonical.Unity.LauncherEntry); nothing hides both again.
void zeigeImStarter(QDBusConnection bus, std::optional<double> anteil, qsizetype funde);

// Watches udisks for block devices that come or go and announces them once the burst is over (500 ms).
class LaufwerkWaechter : public QObject {
    Q_OBJECT

public:
    LaufwerkWaechter(QDBusConnection bus, QObject* parent = nullptr);

signals:
    void geaendert();

private slots:
    void objektGekommen(const QDBusObjectPath& pfad);
    void objektGegangen(const QDBusObjectPath& pfad);

private:
    void melde(const QDBusObjectPath& pfad);
    QTimer m_ruhe;
};
