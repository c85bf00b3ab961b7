// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fund/Botschaft.h"
#include "fund/Medienauswertung.h"
#include "fund/Reparaturbericht.h"

#include <QString>

#include <chrono>
#include <functional>

// The loop of an evaluation worker process: reads requests from `ein`, answers each on `aus`, until
// `ein` ends. Each evaluation gets the CPU time of its deadline and one second more (RLIMIT_CPU), so
// a worker whose program has gone cannot spin on a hostile file forever.
namespace Auswerter {

// What the worker does for each kind of request.
struct Bearbeiter {
    std::function<Medienauswertung(const QString& pfad, std::chrono::milliseconds frist)> werteAus;
    std::function<Reparaturbericht(const Botschaft::Anfrage& anfrage)> repariere;
};

// 0 when `ein` ended, 1 when a message was broken or an answer could not be written.
int bediene(int ein, int aus, const Bearbeiter& bearbeiter);

// Keeps stray output of libraries off the pipe: points standard output at /dev/null and returns a
// descriptor of the pipe that was there (-1 on failure).
int nimmStandardausgabe();

} // namespace Auswerter
