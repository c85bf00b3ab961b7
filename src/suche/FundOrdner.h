// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "treiber/Protokoll.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QString>

#include <sys/types.h>
#include <time.h>

// What the carver has written so far into the fund.* folders of a work folder.
namespace FundOrdner {

// The folder inside the work folder where the carver runs and writes.
using Protokoll::ablage;

struct Datei {
    QByteArray name; // as on disk; sorting the bytes of UTF-8 names is code-point order
    QString pfad;
};

// The size of a carved file; 0 for anything but a regular file, and when it can't be read.
qint64 groesse(const QString& pfad);

// Every entry of every folder directly in the work folder's `ablage` whose name begins with "fund." (hidden ones too),
// except those named report.xml, the driver's raw copies (".<find>.roh") and unfinished repairs (".<name>.teil");
// sub-folders count. Sorted by name, stably across folders. An unreadable folder counts as empty.
QList<Datei> liste(const QString& arbeitsordner);

// The same listing kept from one look to the next, so that a look over thousands of carved files reads only the
// fund folders that may have changed since: those whose modification time moved (it moves whenever an entry
// comes, goes or is renamed), and those whose last reading can't be trusted because a change in the same clock
// tick would leave that time as it was.
class Bestand {
public:
    struct Aenderung {
        QList<Datei> neu;  // entries not there at the last look, sorted by name
        QSet<QString> weg; // paths of entries gone since
    };

    // Brings the listing up to date; `alles` reads every folder again whatever its times say.
    Aenderung aktualisiere(const QString& arbeitsordner, bool alles = false);

private:
    struct Kennung {
        dev_t geraet = 0;
        ino_t inode = 0;
        timespec geaendert{}; // modification time
        bool operator==(const Kennung& andere) const;
    };
    struct Ordner {
        QByteArray name;
        Kennung kennung;
        // Read long enough after its last change that any later change must move its times.
        bool sicher = false;
        QElapsedTimer gelesen;
        QList<Datei> dateien;
    };
    QList<Ordner> m_ordner; // in the order the work folder lists them
};

} // namespace FundOrdner
