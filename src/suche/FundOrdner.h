// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// What the carver has written so far into the fund.* folders of a work folder.
namespace FundOrdner {

// The folder inside the work folder where the carver runs and writes. In card mode it belongs to root while
// the carver runs, so nothing the user's processes do can redirect what root writes.
inline constexpr char ablage[] = "ablage";

struct Datei {
    QByteArray name; // as on disk; sorting the bytes of UTF-8 names is code-point order
    QString pfad;
    // 0 for anything but a regular file, and when it can't be read; -1 when it wasn't asked for
    qint64 groesse = 0;
};

// Whether a file's size is wanted; a stat per file is most of what a look costs.
using GroesseGefragt = std::function<bool(const QString& pfad)>;

// Every entry of every folder directly in the work folder's `ablage` whose name begins with "fund." (hidden ones too),
// except those named report.xml and the driver's raw copies (".<find>.roh"); sub-folders count. Sorted by name,
// stably across folders.
// An unreadable folder counts as empty. Without `gefragt` every size is read.
QList<Datei> liste(const QString& arbeitsordner, const GroesseGefragt& gefragt = {});

} // namespace FundOrdner
