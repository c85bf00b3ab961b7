// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "gemeinsam/Prozess.h"
#include "laufwerke/Laufwerke.h"
#include "laufwerke/LsblkBaum.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

// Unmounts and mounts the file systems of a card through UDisks2 on the system bus, without ever blocking the
// GUI thread: the card's tree comes from lsblk run in the background, each file system is resolved to its
// UDisks2 object and unmounted or mounted by an asynchronous call, deepest first (a LUKS or LVM volume before
// the partition that carries it), never asking the user (`auth.no_user_interaction`). Lives on the GUI thread.
class Einhaenger : public QObject {
    Q_OBJECT

public:
    using Fertig = std::function<void(const Laufwerke::Rueckmeldung&)>;

    // `lsblk` runs the tool; the standard one runs it in the background.
    explicit Einhaenger(QDBusConnection bus, HintergrundAusfuehrer lsblk = {}, QObject* parent = nullptr);

    // Unmounts every mounted file system of the card; when one fails, mounts those already unmounted again
    // before it answers. `fertig` runs later on this object's thread, unless `kontext` is gone by then; a disk
    // image succeeds at once.
    void haengeAus(const Laufwerk& laufwerk, QObject* kontext, Fertig fertig);
    // Mounts every file system of the card that isn't mounted; one that fails doesn't keep the others away.
    void haengeEin(const Laufwerk& laufwerk, QObject* kontext, Fertig fertig);

    // How long one UDisks2 call may take: a file system flushing a full cache to a slow card can take long.
    static constexpr int rufFristMs = 120'000;

private:
    // A disk image succeeds at once; for a card, `weiter` gets its tree, or `fertig` learns why there is none.
    void mitBaum(const Laufwerk& laufwerk, QObject* kontext, const Fertig& fertig,
                 std::function<void(const LsblkGeraet&)> weiter);
    void lies(const Laufwerk& laufwerk, QObject* kontext,
              std::function<void(const std::optional<LsblkGeraet>&, const QString&)> weiter);
    void rufe(const QString& geraet, const QString& methode, QObject* kontext,
              std::function<void(bool gut, const QString& fehler)> weiter);
    // Calls `methode` on each of `pfade` in turn; `fertig` learns how many answered and what came of them.
    void folge(QStringList pfade, const QString& methode, bool weiterBeiFehler, QObject* kontext,
               std::function<void(qsizetype erledigt, const Laufwerke::Rueckmeldung&)> fertig);

    QDBusConnection m_bus;
    HintergrundAusfuehrer m_lsblk;
};
