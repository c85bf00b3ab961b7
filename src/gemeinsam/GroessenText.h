// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The one text for a byte count that every place in Kadrello shows: decimal multiples,
// "Null KB" for nothing, Byte and KB whole, MB with one decimal, GB and above with two,
// trailing zeros dropped, a decimal comma, halves rounded up ("1,5 MB", "2,34 GB").
QString groessenText(qint64 bytes);
