#include "suche/SucheUmgebung.h"

#include "gemeinsam/Prozess.h"
#include "suche/Ressourcen.h"

#include <QObject>
#include <QProcess>

#include <unistd.h>

namespace {

// pkexec asks for the password through the desktop's polkit agent. It is started attached and watched
// asynchronously: pkexec refuses to run for a parent that has gone, and the GUI thread never waits.
void alsAdministratorMitPkexec(const QString& befehl, QObject* kontext, std::function<void(int)> fertig) {
    auto* prozess = new QProcess(kontext);
    prozess->setProgram(QStringLiteral("pkexec"));
    prozess->setArguments({QStringLiteral("--disable-internal-agent"), QStringLiteral("/bin/bash"),
                           QStringLiteral("-c"), befehl});
    prozess->setStandardInputFile(QProcess::nullDevice());
    prozess->setStandardOutputFile(QProcess::nullDevice());
    prozess->setStandardErrorFile(QProcess::nullDevice());
    schliesseGeerbteDeskriptoren(*prozess);
    QObject::connect(prozess, &QProcess::finished, prozess, [prozess, fertig](int status, QProcess::ExitStatus art) {
        prozess->deleteLater();
        fertig(art == QProcess::NormalExit ? status : -1);
    });
    QObject::connect(prozess, &QProcess::errorOccurred, prozess, [prozess, fertig](QProcess::ProcessError fehler) {
        if (fehler != QProcess::FailedToStart)
            return;
        prozess->deleteLater();
        fertig(127);
    });
    prozess->start();
}

} // namespace

SucheUmgebung SucheUmgebung::standard() {
    SucheUmgebung umgebung;
    umgebung.ressource = [](const QString& name) { return Ressourcen::pfad(name); };
    umgebung.aushaengen = [](const Laufwerk& laufwerk) { return Laufwerke::aushaengen(laufwerk); };
    umgebung.einhaengen = [](const Laufwerk& laufwerk) { return Laufwerke::einhaengen(laufwerk); };
    umgebung.alsAdministrator = alsAdministratorMitPkexec;
    umgebung.uid = getuid();
    return umgebung;
}
