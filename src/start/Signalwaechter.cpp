// SPDX-License-Identifier: GPL-3.0-or-later
#include "start/Signalwaechter.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler gets no context but the signal's number: the pipe's write end has to be reachable from
// here. Set while a watcher lives, -1 otherwise.
std::atomic<int> schreibEnde{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void fangeSignal(int signal) {
    const int fehler = errno;
    const int fd = schreibEnde.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char nummer = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &nummer, 1);
    }
    errno = fehler;
}

} // namespace

Signalwaechter::Signalwaechter(std::initializer_list<int> signale, QObject* parent) : QObject(parent) {
    int enden[2];
    if (::pipe2(enden, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_lesen = Deskriptor(enden[0]);
    m_schreiben = Deskriptor(enden[1]);
    schreibEnde.store(m_schreiben.get());
    m_melder = new QSocketNotifier(m_lesen.get(), QSocketNotifier::Read, this);
    connect(m_melder, &QSocketNotifier::activated, this, &Signalwaechter::lies);

    struct sigaction aktion {};
    aktion.sa_handler = fangeSignal;
    sigemptyset(&aktion.sa_mask);
    aktion.sa_flags = SA_RESTART;
    for (const int signal : signale) {
        struct sigaction vorher {};
        if (::sigaction(signal, &aktion, &vorher) == 0)
            m_vorher.emplace_back(signal, vorher);
    }
}

Signalwaechter::~Signalwaechter() {
    for (const auto& [signal, vorher] : m_vorher)
        ::sigaction(signal, &vorher, nullptr);
    schreibEnde.store(-1);
    // The pipe closes before the notifier, a child, goes.
    if (m_melder)
        m_melder->setEnabled(false);
}

void Signalwaechter::lies() {
    unsigned char nummern[64];
    ssize_t n = 0;
    while ((n = ::read(m_lesen.get(), nummern, sizeof nummern)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            emit empfangen(nummern[i]);
}
