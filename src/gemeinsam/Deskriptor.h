// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <utility>

// Owns one file descriptor and closes it when it goes.
class Deskriptor {
public:
    Deskriptor() = default;
    explicit Deskriptor(int fd) : m_fd(fd) {}
    Deskriptor(Deskriptor&& anderer) noexcept : m_fd(std::exchange(anderer.m_fd, -1)) {}
    Deskriptor& operator=(Deskriptor&& anderer) noexcept {
        if (this != &anderer)
            Deskriptor(std::move(anderer)).tausche(*this);
        return *this;
    }
    Deskriptor(const Deskriptor&) = delete;
    Deskriptor& operator=(const Deskriptor&) = delete;
    ~Deskriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    void tausche(Deskriptor& anderer) noexcept { std::swap(m_fd, anderer.m_fd); }
    int m_fd = -1;
};
