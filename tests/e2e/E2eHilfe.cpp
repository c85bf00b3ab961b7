// SPDX-License-Identifier: GPL-3.0-or-later
#include "E2eHilfe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace E2e {

Selbsttestausgabe selbsttest(const QString& abbild, const QString& ziel, const QString& ort, int fristMs,
                             const QStringList& vorsatz) {
    QProcess prozess;
    prozess.setWorkingDirectory(ort);
    prozess.setStandardInputFile(QProcess::nullDevice());
    QStringList befehl =
        vorsatz + QStringList{QStringLiteral(KADRELLO_BINARY), QStringLiteral("--selbsttest"), abbild, ziel};
    const QString programm = befehl.takeFirst();
    prozess.start(programm, befehl);
    Selbsttestausgabe lauf;
    lauf.beendet = prozess.waitForFinished(fristMs);
    if (!lauf.beendet) {
        prozess.kill();
        prozess.waitForFinished();
    }
    lauf.status = prozess.exitStatus() == QProcess::NormalExit ? prozess.exitCode() : -1;
    QString ausgabe = QString::fromUtf8(prozess.readAllStandardOutput());
    if (ausgabe.endsWith(QLatin1Char('\n')))
        ausgabe.chop(1);
    if (!ausgabe.isEmpty())
        lauf.zeilen = ausgabe.split(QLatin1Char('\n'));
    lauf.fehler = QString::fromUtf8(prozess.readAllStandardError());
    return lauf;
}

QByteArray pruefsumme(const QString& pfad) {
    QFile datei(pfad);
    if (!datei.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash summe(QCryptographicHash::Sha256);
    summe.addData(&datei);
    return summe.result().toHex();
}

QStringList eintraege(const QString& ordner) {
    // `QDir::System` adds entries such as sockets and broken links, so leftovers of these kinds
    // show up too.
    QStringList namen = QDir(ordner).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::sort(namen.begin(), namen.end());
    return namen;
}

Schleifengeraet::Schleifengeraet(const QString& abbild) {
    QProcess losetup;
    losetup.start(QStringLiteral("/usr/sbin/losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), abbild});
    if (!losetup.waitForFinished(30'000) || losetup.exitStatus() != QProcess::NormalExit || losetup.exitCode() != 0) {
        m_grund = QStringLiteral("losetup kann hier kein Abbild anbinden: ") + losetup.errorString() +
                  QLatin1Char(' ') + QString::fromUtf8(losetup.readAllStandardError()).trimmed();
        return;
    }
    m_geraet = QString::fromUtf8(losetup.readAllStandardOutput()).trimmed();
    if (!m_geraet.startsWith(QStringLiteral("/dev/"))) {
        m_grund = QStringLiteral("losetup nannte kein Gerät: ") + m_geraet;
        m_geraet.clear();
    }
}

Schleifengeraet::~Schleifengeraet() {
    if (m_geraet.isEmpty())
        return;
    QProcess losetup;
    losetup.start(QStringLiteral("/usr/sbin/losetup"), {QStringLiteral("-d"), m_geraet});
    losetup.waitForFinished(30'000);
}

} // namespace E2e
