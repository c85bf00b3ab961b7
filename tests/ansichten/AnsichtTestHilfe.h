// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FalscherTreiber.h"
#include "ansichten/Hauptansicht.h"
#include "suche/Suche.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Runs the event loop until `bedingung` holds or `ms` have passed.
inline bool warteBis(const std::function<bool()>& bedingung, int ms = 15000) {
    return QTest::qWaitFor(bedingung, ms);
}

// A main view with its outside world replaced: a drive list the test sets, a folder chooser that answers
// at once, a file manager and a video player that only record, settings of the test's own, and a fake driver.
struct AnsichtTest : ::testing::Test {
    QTemporaryDir ordner;
    QList<Laufwerk> laufwerke;
    int eingelesen = 0;
    bool liegtAufKarte = false;
    qint64 frei = 1'000'000'000'000;
    std::optional<QString> antwortDesDialogs;
    std::optional<QString> gewaehlterClip;   // what the clip chooser answers, if anything
    std::optional<QString> gewaehltesAbbild; // what the image chooser answers, if anything
    QStringList gezeigt;
    bool dateimanagerDa = true;
    QStringList abgespielt;
    bool abspielerDa = true;
    QStringList dialogStarts;
    std::shared_ptr<QSettings> einstellungen =
        std::make_shared<QSettings>(ordner.filePath(QStringLiteral("kadrello.conf")), QSettings::IniFormat);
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
        AnsichtUmgebung umgebung = AnsichtUmgebung::standard(testPool());
        umgebung.laufwerke = [this](QObject*, std::function<void(const QList<Laufwerk>&)> fertig) {
            ++eingelesen;
            fertig(laufwerke);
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
        umgebung.zeigeOrdner = [this](const QString& pfad, std::function<void(bool)> danach) {
            gezeigt.append(pfad);
            danach(dateimanagerDa);
        };
        umgebung.waehleAbbild = [this](QWidget*, const QString&, std::function<void(const QString&)> gewaehlt) {
            if (gewaehltesAbbild)
                gewaehlt(*gewaehltesAbbild);
        };
        umgebung.spieleAb = [this](const QString& clip) {
            abgespielt.append(clip);
            return abspielerDa;
        };
        umgebung.einstellungen = einstellungen;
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
    // Return (or any key) where a keyboard would send it: to the widget with the focus.
    void druecke(Qt::Key taste, Qt::KeyboardModifiers umschalter = Qt::NoModifier) {
        // A closed dialog leaves no window active on the offscreen platform; a window manager would.
        if (!ansicht->isActiveWindow()) {
            ansicht->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(ansicht.get()));
        }
        QWidget* fokus = QApplication::focusWidget();
        QTest::keyClick(fokus ? fokus : ansicht.get(), taste, umschalter);
    }
    void drueckeReturn() { druecke(Qt::Key_Return); }
    // The question "Verwerfen" asks, while it is open.
    QMessageBox* frage() const { return ansicht->findChild<QMessageBox*>(QStringLiteral("verwerfenFrage")); }
    // A key pressed in the open question, where its focus is (the offscreen platform doesn't make a new
    // dialog the active window, as a window manager does).
    void drueckeInFrage(Qt::Key taste) {
        QWidget* fokus = frage()->focusWidget();
        QTest::keyClick(fokus ? fokus : frage(), taste);
    }
    // "Verwerfen", and "Verwerfen" again in the question it asks.
    void verwirf() {
        klicke("verwerfen");
        ASSERT_NE(frage(), nullptr) << "Verwerfen asks first";
        for (QAbstractButton* knopf : frage()->buttons())
            if (frage()->buttonRole(knopf) == QMessageBox::DestructiveRole)
                return QTest::mouseClick(knopf, Qt::LeftButton);
        FAIL() << "the question has no button that discards";
    }
    Suche::Zustand::Art zustand() const { return ansicht->suche().zustand().art; }
};
