// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running the card door as pkexec would (as root, with PKEXEC_UID) against a loop-device card, an attacker
// as uid 65534 beside it (the user who searches, whose driver runs with the same uid), and a canary tree of
// root's files that nothing may change.
#include "e2e/E2eHilfe.h"
#include "support/Fehlerplatte.h"

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <sys/types.h>

namespace WurzelHilfe {

constexpr uid_t kNutzer = 65534;

struct Antwort {
    int status = -1;
    QByteArray ausgabe; // the refusal's word, trimmed
};

// Runs the door (the test build unless `echt`) with `argumente` and PKEXEC_UID `uid` ("" for none) and
// whatever `umgebung` adds; returns when the door's own process has ended.
Antwort helfer(const QStringList& argumente, const QString& uid = QString::number(kNutzer), bool echt = false,
               const QMap<QString, QString>& umgebung = {}, int fristMs = 60'000);

// Runs `skript` with bash as uid 65534 in `ort`, with `argumente` as $1, $2, …; started and not waited for.
std::unique_ptr<QProcess> alsAngreifer(const QString& skript, const QString& ort, const QStringList& argumente = {});
// The same, waited for: its standard output and error, trimmed.
QString alsNutzer(const QString& skript, const QStringList& argumente = {}, const QString& ort = QStringLiteral("/"));

// The processes working at or below `ordner`, by their current folder or their command line: the search's
// driver, its tmux and PhotoRec.
QList<qint64> prozesseIn(const QString& ordner);

// The card image's content as far as it holds data, with where its holes lie: equal exactly when nothing was
// written to the card, and quick on a large sparse one.
QByteArray kartenAbdruck(const QString& abbild);

// Checksums and owners of every entry below a folder, to compare before and after.
QMap<QString, QString> abdruck(const QString& ordner);

// A card image with a deleted clip on a loop device, a canary tree only root can touch, and a destination
// folder of the user with an empty work folder in it.
class Schauplatz {
public:
    // Builds the card in `tmp` with `baue(tmp, abbild)` when given, instead of the one deleted clip.
    using Kartenbau = std::function<QString(const QString& ordner, const QString& abbild)>;
    // With `kaputt`, the loop device reads the card through kadrello-fehlerplatte: a failing card.
    explicit Schauplatz(qint64 kartenGroesse = 64LL << 20, const Kartenbau& baue = {},
                        const Fehlerplatte::Bereiche& kaputt = {});

    QString grund; // why there is no card; the test skips then
    QTemporaryDir tmp;
    QString abbild;
    std::unique_ptr<Fehlerplatte> platte; // goes after the loop device that reads it
    std::unique_ptr<E2e::Schleifengeraet> schleife;
    QString kanarien; // root-only: a secret, a passwd copy and a folder
    QString ziel;     // the user's own folder
    QString arbeit;   // the user's work folder in it, 0700

    QString geraet() const { return schleife ? schleife->geraet() : QString(); }
    // Waits for `.fertig` in the work folder (or `ordner`) and returns its word.
    QString fertig(const QString& ordner = {}, int fristMs = 120'000) const;
    // Nothing outside the work folder changed, the card is unchanged, and (unless the test itself made things
    // for others there) everything in the destination is the user's.
    void pruefeUnversehrt(bool allesDesNutzers = true) const;

private:
    QMap<QString, QString> m_kanarienVorher;
    QByteArray m_karteVorher;
};

} // namespace WurzelHilfe
