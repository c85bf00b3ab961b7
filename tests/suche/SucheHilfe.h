// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in driver and small helpers that run a real Suche through starte and its timer.
#include "suche/Suche.h"
#include "support/Pool.h"
#include "support/Warten.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* aus) {
    *aus << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& text, std::ostream* aus) {
    *aus << '"' << text.toStdString() << '"';
}

namespace SucheHilfe {

// Names follow local time; the dated cases are written for Berlin, whatever the machine says.
inline void inBerlin() {
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
}

// Keeps the driver contract: leaves its pid line, idles until .stopp or .ende, then writes .fertig through a
// rename. The test ends it by writing a word into .ende; "tot" makes it vanish without an end marker.
inline const char* const stellvertreter = R"(#!/bin/bash
ordner=$3
printf '%s\0' "$@" > "$ordner/.argumente"
stat=$(</proc/$$/stat); rest=${stat##*) }; read -ra felder <<< "$rest"
echo "$$ ${felder[19]}" > "$ordner/.treiber"
while [ -d "$ordner" ] && [ ! -e "$ordner/.stopp" ] && [ ! -e "$ordner/.ende" ]; do sleep 0.02; done
if [ -e "$ordner/.ende" ]; then wort=$(<"$ordner/.ende"); else wort=gestoppt; fi
[ "$wort" = tot ] && exit 0
printf '%s\n' "$wort" > "$ordner/.fertig-neu" && mv "$ordner/.fertig-neu" "$ordner/.fertig"
)";

inline void schreibe(const QString& pfad, const QByteArray& inhalt, QIODevice::OpenMode art = QIODevice::WriteOnly) {
    QDir().mkpath(pfad.section(QLatin1Char('/'), 0, -2));
    QFile datei(pfad);
    ASSERT_TRUE(datei.open(art)) << pfad.toStdString();
    datei.write(inhalt);
}

inline QByteArray lies(const QString& pfad) {
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

// Runs the event loop for exactly `anzahl` looks of the search, and not one more.
inline bool schaue(Suche& suche, int anzahl = 1) {
    int gezaehlt = 0;
    QEventLoop schleife;
    QObject::connect(&suche, &Suche::angeschaut, &schleife, [&] {
        if (++gezaehlt == anzahl)
            schleife.quit();
    });
    QTimer::singleShot(10000, &schleife, &QEventLoop::quit);
    schleife.exec();
    return gezaehlt == anzahl;
}

// A chosen folder, an image file and the stand-in driver, with fakes for everything outside the process.
struct Platz {
    QTemporaryDir tmp;
    QString ziel = tmp.filePath(QStringLiteral("ziel"));
    QString abbild = tmp.filePath(QStringLiteral("karte.img"));
    QString treiber = tmp.filePath(QStringLiteral("kadrello-treiber"));
    QString traeger = QStringLiteral("/bin/true");
    QStringList aufrufe; // "aus sdz", "ein sdz", "admin"
    bool aushaengenGeht = true;
    bool liegt = false; // whether the destination lies on the drive
    bool fat = false;   // whether the destination is FAT32
    // What pkexec would do with the card helper and its arguments.
    std::function<void(const QString& programm, const QStringList& argumente,
                       std::function<void(int, const QByteArray&)>)>
        admin;
    Ergebnis<QString> helfer = QStringLiteral("/usr/libexec/kadrello/kadrello-karte");
    QDateTime jetzt{QDate(2024, 5, 17), QTime(14, 3, 0)};

    Platz() {
        schreibe(abbild, QByteArray(4096, '\0'));
        schreibe(treiber, stellvertreter);
        QFile::setPermissions(treiber, QFile::permissions(treiber) | QFile::ExeOwner);
        QDir().mkpath(ziel);
    }

    SucheUmgebung umgebung() {
        SucheUmgebung u;
        u.ressource = [this](const QString& name) {
            return name == QLatin1String("kadrello-treiber") ? treiber : traeger;
        };
        // Both answer later, from the event loop, as UDisks does.
        u.aushaengen = [this](const Laufwerk& l, QObject* kontext, auto fertig) {
            aufrufe << QStringLiteral("aus ") + l.id;
            QTimer::singleShot(0, kontext, [geht = aushaengenGeht, fertig] { fertig({geht, {}}); });
        };
        u.einhaengen = [this](const Laufwerk& l, QObject* kontext, auto fertig) {
            aufrufe << QStringLiteral("ein ") + l.id;
            QTimer::singleShot(0, kontext, [fertig] { fertig({true, {}}); });
        };
        u.kartenHelfer = [this] { return helfer; };
        u.liegt = [this](const QString&, const Laufwerk&) { return liegt; };
        u.istFat = [this](const QString&) { return fat; };
        u.alsAdministrator = [this](const QString& programm, const QStringList& argumente, QObject*,
                                    std::function<void(int, const QByteArray&)> fertig) {
            aufrufe << QStringLiteral("admin");
            admin(programm, argumente, std::move(fertig));
        };
        u.jetzt = [this] { return jetzt; };
        u.takt = std::chrono::milliseconds(20);
        u.treiberFrist = std::chrono::milliseconds(400);
        u.pool = testPool();
        return u;
    }

    Laufwerk bild() const { return {abbild, QStringLiteral("Test"), 4096, true}; }
    // The one work folder in `ziel`: its name ends in a random suffix.
    QString arbeitsordner() const {
        const QStringList ordner =
            QDir(ziel).entryList({QStringLiteral(".kadrello-suche-20240517-140300-*")}, QDir::Dirs | QDir::Hidden);
        return ordner.size() == 1 ? ziel + QLatin1Char('/') + ordner.first() : ziel + QStringLiteral("/(keiner)");
    }
    // Where the carver's output lies.
    QString ablage() const { return arbeitsordner() + QStringLiteral("/ablage"); }
    // Lets the stand-in driver end with `wort` and waits until the search has noticed.
    static bool beende(Suche& suche, const QByteArray& wort) {
        schreibe(*suche.ordner() + QStringLiteral("/.ende"), wort);
        return warteBis([&] { return suche.zustand().art != Suche::Zustand::Art::Laeuft; });
    }
};

inline QStringList namen(const QList<std::shared_ptr<Fund>>& funde) {
    QStringList liste;
    for (const auto& fund : funde)
        liste << fund->url().section(QLatin1Char('/'), -2);
    return liste;
}

} // namespace SucheHilfe
