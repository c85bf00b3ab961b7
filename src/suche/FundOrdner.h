#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the carver has written so far into the fund.* folders of a work folder.
namespace FundOrdner {

struct Datei {
    QByteArray name; // as on disk; sorting the bytes of UTF-8 names is code-point order
    QString pfad;
    qint64 groesse = 0; // 0 for anything but a regular file, and when it can't be read
};

// Every entry of every folder directly in `arbeitsordner` whose name begins with "fund." (hidden ones too),
// except those named report.xml; sub-folders count. Sorted by name, stably across folders.
// An unreadable folder counts as empty.
QList<Datei> liste(const QString& arbeitsordner);

} // namespace FundOrdner
