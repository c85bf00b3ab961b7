// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// What assistive tools hear of this process over the AT-SPI bus, through lauscher.py (pyatspi). Needs the
// display and buses of zugang.sh. Every wait runs the event loop: the listener's questions are answered by
// this process's GUI thread.
class Lauscher {
public:
    Lauscher();
    ~Lauscher();

    // Whether the listener runs and has registered for events.
    bool bereit() const { return m_bereit; }
    const QList<QJsonObject>& ereignisse() const { return m_ereignisse; }
    void vergiss() { m_ereignisse.clear(); }
    // Waits until an event satisfying `passt` has been heard.
    bool hoert(const std::function<bool(const QJsonObject&)>& passt, int ms = 10000);
    // Types `tasten` through the X server as a keyboard would ("Tab", "Shift+Tab", "Control+s", "text:abc"),
    // to whichever window has the input focus; returns once the server has them, not once they are handled.
    void tippe(const QString& tasten);
    // The objects on screen in the active window, each with "pfad", "rolle", "name", "zustaende".
    QList<QJsonObject> baum(int ms = 20000);

private:
    void lies();

    QProcess m_prozess;
    QByteArray m_rest;
    bool m_bereit = false;
    QList<QJsonObject> m_ereignisse;
    std::optional<QList<QJsonObject>> m_baum;
    bool m_getippt = false;
};

// Orca itself, speaking into a log instead of a speech server (vorleser.py). To see why it said or didn't say
// something, KADRELLO_ORCA_PROTOKOLL names a file for Orca's whole debug output.
class Orca {
public:
    Orca();
    ~Orca();
    bool laeuft() const { return m_laeuft; }
    // Everything Orca has said so far, one utterance per entry.
    QStringList gesagt() const;
    // Waits until Orca has said something containing `text`.
    bool sagt(const QString& text, int ms = 30000) const;

private:
    QString m_log;
    QProcess m_prozess;
    bool m_laeuft = false;
};
