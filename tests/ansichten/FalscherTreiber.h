// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "suche/SucheUmgebung.h"
#include "support/Pool.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

// A stand-in for the search driver: a short bash script that plays one search into the work folder
// (its pid, a status line, the given clips, the end marker) without a carver, so a real `Suche` runs
// through its states quickly.
class FalscherTreiber {
public:
    struct Ablauf {
        QStringList clips; // copied into ablage/fund.1 as f<nummer>.<extension>
        QString statusZeile = QStringLiteral("Pass 1 - Reading sector     100000/400000, 0 files found");
        bool wartetAufStopp = false;      // or its work folder going; otherwise it ends at once after the clips
        bool scheitert = false;           // ends without the end marker: the driver died
        const char* endwort = nullptr;    // the end marker's word when not normal/gestoppt, e.g. "voll"
        const char* lesefehler = nullptr; // the unreadable places it leaves before its end marker, "<n> <bytes>"
        // Asked to copy first (--sichern): the progress of the copy it notes, and a 1000-byte image
        // "Kadrello-Abbild test.img" beside the work folder.
        const char* sicherung = nullptr;
    };

    explicit FalscherTreiber(const Ablauf& ablauf) {
        QString skript = QStringLiteral("#!/bin/bash\n"
                                        "[[ $1 == --sichern ]] && { shift; echo \"$*\" > \"$3/.sichern\"; }\n"
                                        "cd \"$3\" || exit 1\n"
                                        "read -r -a stat < /proc/$$/stat\n"
                                        "echo \"$$ ${stat[21]}\" > .treiber.neu && mv .treiber.neu .treiber\n"
                                        "printf '%s\\n' '%1' > .fortschritt\nmkdir -p ablage/fund.1\n")
                             .arg(ablauf.statusZeile);
        if (ablauf.sicherung)
            skript += QStringLiteral("if [[ -e .sichern ]]; then echo 'Kadrello-Abbild test.img' > .abbild\n"
                                     "head -c 1000 /dev/zero > '../Kadrello-Abbild test.img'\n"
                                     "echo '%1' > .sicherung; fi\n")
                          .arg(QString::fromLatin1(ablauf.sicherung));
        int nummer = 1000;
        for (const QString& clip : ablauf.clips)
            skript += QStringLiteral("cp '%1' ablage/fund.1/f%2.%3\n")
                          .arg(clip)
                          .arg(nummer++, 7, 10, QLatin1Char('0'))
                          .arg(clip.section(QLatin1Char('.'), -1));
        if (ablauf.wartetAufStopp)
            skript += QStringLiteral("while [[ -d \"$3\" && ! -e .stopp ]]; do sleep 0.05; done\n");
        if (ablauf.scheitert)
            skript += QStringLiteral("exit 1\n");
        if (ablauf.lesefehler)
            skript += QStringLiteral("echo '%1' > .lesefehler\n").arg(QString::fromLatin1(ablauf.lesefehler));
        // Like the real drivers, the end marker appears whole: Kadrello takes its last look the moment it appears.
        if (ablauf.endwort)
            skript += QStringLiteral("echo %1 > .fertig.neu && mv .fertig.neu .fertig\nexit 0\n")
                          .arg(QString::fromLatin1(ablauf.endwort));
        skript += QStringLiteral("[[ -e .stopp ]] && echo gestoppt > .fertig.neu || echo normal > .fertig.neu\n"
                                 "mv .fertig.neu .fertig\n");
        QFile datei(m_ordner.filePath(QStringLiteral("kadrello-treiber")));
        if (datei.open(QIODevice::WriteOnly))
            datei.write(skript.toUtf8());
        datei.setPermissions(datei.permissions() | QFile::ExeOwner);
    }

    SucheUmgebung umgebung() const {
        SucheUmgebung umgebung = SucheUmgebung::standard(testPool());
        const QString skript = m_ordner.filePath(QStringLiteral("kadrello-treiber"));
        umgebung.ressource = [skript](const QString& name) {
            return name == QLatin1String("kadrello-treiber") ? skript : QStringLiteral("/bin/true");
        };
        umgebung.takt = std::chrono::milliseconds(40);
        umgebung.alsAdministrator = [](const QString&, const QStringList&, QObject*,
                                       std::function<void(int, const QByteArray&)>) {};
        return umgebung;
    }

private:
    QTemporaryDir m_ordner;
};
