// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// A value or a German description of why there is none. Used where a failure must reach the caller.
template <typename T> class Ergebnis {
public:
    Ergebnis(T wert) : m_inhalt(std::in_place_index<0>, std::move(wert)) {}
    static Ergebnis fehler(QString beschreibung) { return Ergebnis(std::in_place_index<1>, std::move(beschreibung)); }

    bool ok() const { return m_inhalt.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& wert() const { return std::get<0>(m_inhalt); }
    const QString& beschreibung() const { return std::get<1>(m_inhalt); }

private:
    template <std::size_t I>
    Ergebnis(std::in_place_index_t<I> index, auto&& inhalt) : m_inhalt(index, std::move(inhalt)) {}
    std::variant<T, QString> m_inhalt;
};
