// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Sprache.h"

#include "gemeinsam/Logbuch.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

// Loads the qtbase catalogue for German and installs it in the application, which therefore has to
// exist already. The application keeps only a bare pointer, so the caller must hold on to the
// result: destroying a QTranslator also uninstalls it.
std::unique_ptr<QTranslator> installiereQtDeutsch() {
    auto uebersetzer = std::make_unique<QTranslator>();
    const QString ordner = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!uebersetzer->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                           ordner) ||
        !QCoreApplication::installTranslator(uebersetzer.get())) {
        // Dialogs and context menus then speak English: the package qt6-translations-l10n is missing.
        qCWarning(lcFenster) << "Qts deutsche Übersetzung fehlt in" << ordner;
        return nullptr;
    }
    return uebersetzer;
}
