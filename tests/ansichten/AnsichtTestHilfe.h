// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FalscherTreiber.h"
#include "ansichten/Hauptansicht.h"
#include "suche/Suche.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Runs the event loop until `bedingung` holds or `ms` have passed.
inline bool warteBis(const std::function<bool()>& bedingung, int ms = 15000) {
    return QTest::qWaitFor(bedingung, ms);
}

// A main view with its outside world replaced: a drive list the test sets, a folder chooser that answers
// at once, a file manager that only records, and a fake driver.
struct AnsichtTest : ::testing::Test {
    QTemporaryDir ordner;
    QList<Laufwerk> laufwerke;
    int eingelesen = 0;
    bool liegtAufKarte = false;
    qint64 frei = 1'000'000'000'000;
    std::optional<QString> antwortDesDialogs;
    std::optional<QString> gewaehlterClip; // what the clip chooser answers, if anything
    QStringList gezeigt;
    QStringList dialogStarts;
    // No bus unless a test brings its own.
    QDBusConnection systemBus{QStringLiteral("kein-bus")};
    QDBusConnection sitzungsBus{QStringLiteral("kein-bus")};
    std::unique_ptr<FalscherTreiber> treiber;
    std::unique_ptr<Hauptansicht> ansicht;

    Laufwerk abbild(qint64 groesse = 1000) {
        const QString pfad = ordner.filePath(QStringLiteral("karte.img"));
        QFile datei(pfad);
        if (datei.open(QIODevice::WriteOnly))
            datei.write(QByteArray(16, '\0'));
        return {pfad, QStringLiteral("Testkarte karte.img"), groesse, true};
    }

    AnsichtUmgebung umgebung() {
        AnsichtUmgebung umgebung = AnsichtUmgebung::standard();
        umgebung.laufwerke = [this] {
            ++eingelesen;
            return laufwerke;
        };
        umgebung.testAbbilder = [] { return std::optional<QStringList>(); };
        umgebung.liegt = [this](const QString&, const Laufwerk&) { return liegtAufKarte; };
        umgebung.freierPlatz = [this](const QString&) { return frei; };
        umgebung.waehleOrdner = [this](QWidget*, const QString& start, std::function<void(const QString&)> gewaehlt) {
            dialogStarts.append(start);
            if (antwortDesDialogs)
                gewaehlt(*antwortDesDialogs);
        };
        umgebung.waehleClip = [this](QWidget*, const QString&, std::function<void(const QString&)> gewaehlt) {
            if (gewaehlterClip)
                gewaehlt(*gewaehlterClip);
        };
        umgebung.zeigeOrdner = [this](const QString& pfad) { gezeigt.append(pfad); };
        umgebung.suche = treiber ? treiber->umgebung() : FalscherTreiber({}).umgebung();
        umgebung.systemBus = [this] { return systemBus; };
        umgebung.sitzungsBus = [this] { return sitzungsBus; };
        return umgebung;
    }

    Hauptansicht& oeffne(const FalscherTreiber::Ablauf& ablauf = {}) {
        treiber = std::make_unique<FalscherTreiber>(ablauf);
        ansicht = std::make_unique<Hauptansicht>(umgebung());
        ansicht->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(ansicht.get()));
        return *ansicht;
    }

    template <typename T = QAbstractButton> T* kind(const char* name) const {
        // Only what belongs to the screen shown now, so that equally named buttons elsewhere don't answer.
        T* gefunden = ansicht->seite()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(gefunden, nullptr) << name;
        return gefunden;
    }
    void klicke(const char* name) { QTest::mouseClick(kind(name), Qt::LeftButton); }
    QString text(const char* name) const { return kind<QLabel>(name)->text(); }
    QString seite() const { return ansicht->seite()->objectName(); }
    void drueckeReturn() {
        ansicht->activateWindow();
        QTest::keyClick(ansicht.get(), Qt::Key_Return);
    }
    Suche::Zustand::Art zustand() const { return ansicht->suche().zustand().art; }
};
