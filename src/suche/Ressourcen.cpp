#include "suche/Ressourcen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString Ressourcen::ordner() {
    // Without an application object (early in main, or in a tool) the kernel still knows the binary.
    const QString programmOrdner = QCoreApplication::instance()
                                       ? QCoreApplication::applicationDirPath()
                                       : QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return QDir::cleanPath(programmOrdner + QStringLiteral("/../share/kadrello"));
}

QString Ressourcen::pfad(const QString& name, const QString& ressourcenOrdner) {
    const QString eigen = ressourcenOrdner + QLatin1Char('/') + name;
    if (!ressourcenOrdner.isEmpty() && QFileInfo::exists(eigen))
        return eigen;
    if (qEnvironmentVariableIsSet("KADRELLO_RESSOURCEN"))
        return qEnvironmentVariable("KADRELLO_RESSOURCEN") + QLatin1Char('/') + name;
    return name;
}

QString Ressourcen::pfad(const QString& name) { return pfad(name, ordner()); }
