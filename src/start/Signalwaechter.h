// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Deskriptor.h"

#include <QObject>

#include <initializer_list>
#include <signal.h>
#include <utility>
#include <vector>

class QSocketNotifier;

// Turns process signals into a Qt signal on the thread that created it. The handler does nothing but write
// the signal's number into a pipe, which the event loop reads. One watcher at a time per process; the
// handlers it replaced come back when it goes.
class Signalwaechter : public QObject {
    Q_OBJECT

public:
    explicit Signalwaechter(std::initializer_list<int> signale, QObject* parent = nullptr);
    ~Signalwaechter() override;
    Signalwaechter(const Signalwaechter&) = delete;
    Signalwaechter& operator=(const Signalwaechter&) = delete;

signals:
    void empfangen(int signal);

private:
    void lies();

    Deskriptor m_lesen;
    Deskriptor m_schreiben;
    QSocketNotifier* m_melder = nullptr;
    std::vector<std::pair<int, struct sigaction>> m_vorher;
};
