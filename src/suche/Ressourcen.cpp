// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/Ressourcen.h"

#include "RessourcenPfade.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString Ressourcen::ordnerNeben(const QString& programmOrdner) {
    return QDir::cleanPath(programmOrdner + QLatin1Char('/') + QStringLiteral(KADRELLO_VON_BIN_ZU_RESSOURCEN));
}

QString Ressourcen::ordner() {
    // Without an application object (early in main, or in a tool) the kernel still knows the binary.
    const QString programmOrdner =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                     : QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return ordnerNeben(programmOrdner);
}

QString Ressourcen::pfad(const QString& name, const QString& ressourcenOrdner) {
    const QString eigen = ressourcenOrdner + QLatin1Char('/') + name;
    if (!ressourcenOrdner.isEmpty() && QFileInfo::exists(eigen))
        return eigen;
    // The carver is the distribution's, at its fixed path: no link or copy of it ships with Kadrello.
    const QString carver = QStringLiteral(KADRELLO_PHOTOREC);
    if (name == QFileInfo(carver).fileName() && QFileInfo(carver).isExecutable())
        return carver;
    if (qEnvironmentVariableIsSet("KADRELLO_RESSOURCEN"))
        return qEnvironmentVariable("KADRELLO_RESSOURCEN") + QLatin1Char('/') + name;
    return name;
}

QString Ressourcen::pfad(const QString& name) {
    return pfad(name, ordner());
}
