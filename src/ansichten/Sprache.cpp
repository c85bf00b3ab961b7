// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Sprache.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

std::unique_ptr<QTranslator> installiereQtDeutsch() {
    auto uebersetzer = std::make_unique<QTranslator>();
    if (!uebersetzer->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(uebersetzer.get()))
        return nullptr;
    return uebersetzer;
}
