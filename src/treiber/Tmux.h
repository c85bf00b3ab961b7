// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A private tmux server for one search: its socket lies in a fresh folder of the driver's own (never
// /tmp/tmux-<uid>, which any process can claim first, and never on the work folder, which may be FAT), and
// the server hangs up on its panes when the driver is gone, however it ended.
class Tmux {
public:
    // Starts the server; nothing when tmux is missing or won't come up.
    static std::unique_ptr<Tmux> starte();

    struct Schluessel; // only starte() makes one
    Tmux(const Schluessel&, QString ordner, std::unique_ptr<QProcess> server);
    // Ends the server, which hangs up on its panes, and removes its folder.
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Runs `befehl` (tmux's own commands, several joined by ";") against this server; its output, or
    // nothing when tmux failed.
    std::optional<QByteArray> frage(const QStringList& befehl) const;

    // A running `wait-for kanal`: it ends when the channel is signalled (also when that happened before it
    // began to wait) or the server is gone. Nothing when it won't start.
    std::unique_ptr<QProcess> wecker(const QString& kanal) const;

    // tmux reads an argument ending in ";" as the end of its command; this one stands for itself.
    static QString woertlich(QString argument);

private:
    QString m_ordner;
    QString m_socket;
    std::unique_ptr<QProcess> m_server;
};
