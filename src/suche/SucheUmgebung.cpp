// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/SucheUmgebung.h"

#include "gemeinsam/NurRoot.h"
#include "gemeinsam/Prozess.h"
#include "laufwerke/Einhaenger.h"
#include "suche/Ressourcen.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QProcess>

#include <memory>
#include <unistd.h>

namespace {

// pkexec asks for the password through the desktop's polkit agent, under Kadrello's own action for the card
// door. It is started attached and watched asynchronously: pkexec refuses to run for a parent that has
// gone, and the GUI thread never waits. It is the system's, by its path: never one found in PATH.
void alsAdministratorMitPkexec(const QString& programm, const QStringList& argumente, QObject* kontext,
                               std::function<void(int, const QByteArray&)> fertig) {
    auto* prozess = new QProcess(kontext);
    prozess->setProgram(QStringLiteral("/usr/bin/pkexec"));
    prozess->setArguments(QStringList{QStringLiteral("--disable-internal-agent"), programm} + argumente);
    prozess->setStandardInputFile(QProcess::nullDevice());
    prozess->setStandardErrorFile(QProcess::nullDevice());
    schliesseGeerbteDeskriptoren(*prozess);
    QObject::connect(prozess, &QProcess::finished, prozess, [prozess, fertig](int status, QProcess::ExitStatus art) {
        prozess->deleteLater();
        fertig(art == QProcess::NormalExit ? status : -1, prozess->readAllStandardOutput());
    });
    QObject::connect(prozess, &QProcess::errorOccurred, prozess, [prozess, fertig](QProcess::ProcessError fehler) {
        if (fehler != QProcess::FailedToStart)
            return;
        prozess->deleteLater();
        fertig(127, {});
    });
    prozess->start(QIODevice::ReadOnly);
}

// Only an installed door that no user can have replaced is handed to pkexec.
Ergebnis<QString> installierterKartenHelfer() {
    const QString pfad = QStringLiteral(KADRELLO_KARTENHELFER);
    const QString anfang = QStringLiteral("Kadrello ist nicht vollständig installiert: ");
    if (!QFileInfo::exists(pfad))
        return Ergebnis<QString>::fehler(anfang + pfad + QStringLiteral(" fehlt."));
    if (!nurRootKannAendern(QFile::encodeName(pfad).constData()))
        return Ergebnis<QString>::fehler(anfang + pfad +
                                         QStringLiteral(" und die Ordner darüber dürfen nur von root änderbar sein."));
    return pfad;
}

} // namespace

SucheUmgebung SucheUmgebung::standard(std::shared_ptr<AuswertungsPool> pool) {
    SucheUmgebung umgebung;
    umgebung.pool = std::move(pool);
    umgebung.ressource = [](const QString& name) { return Ressourcen::pfad(name); };
    // Shared by the copies of this value; the system bus is only reached once a card is searched. The
    // application owns it rather than this value: a search that ends after its window closed asks for its
    // card back and goes at once, and the card must still be mounted then.
    auto einhaenger = std::make_shared<QPointer<Einhaenger>>();
    auto bereit = [einhaenger]() -> Einhaenger& {
        if (!*einhaenger)
            *einhaenger = new Einhaenger(QDBusConnection::systemBus(), {}, QCoreApplication::instance());
        return **einhaenger;
    };
    umgebung.aushaengen = [bereit](const Laufwerk& laufwerk, QObject* kontext, auto fertig) {
        bereit().haengeAus(laufwerk, kontext, std::move(fertig));
    };
    umgebung.einhaengen = [bereit](const Laufwerk& laufwerk, QObject* kontext, auto fertig) {
        bereit().haengeEin(laufwerk, kontext, std::move(fertig));
    };
    umgebung.kartenHelfer = installierterKartenHelfer;
    umgebung.alsAdministrator = alsAdministratorMitPkexec;
    return umgebung;
}
