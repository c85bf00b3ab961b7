// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A private tmux server for one search: its socket lies in a fresh folder only root can enter (never
// /tmp/tmux-<uid>, which any user can claim first), and it dies with the process that started it.
class Tmux {
public:
    // Starts the server; nothing when tmux is missing or won't come up.
    static std::unique_ptr<Tmux> starte();

    struct Schluessel; // only starte() makes one
    Tmux(const Schluessel&, QString ordner, std::unique_ptr<QProcess> server);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Runs `befehl` (tmux's own commands, several joined by ";") against this server; its output, or
    // nothing when tmux failed.
    std::optional<QByteArray> frage(const QStringList& befehl) const;

    // A running `wait-for kanal`: it ends when the channel is signalled (also when that happened before it
    // began to wait) or the server is gone. Nothing when it won't start.
    std::unique_ptr<QProcess> wecker(const QString& kanal) const;

private:
    QString m_ordner;
    QString m_socket;
    std::unique_ptr<QProcess> m_server;
};
