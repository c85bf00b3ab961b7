// SPDX-License-Identifier: GPL-3.0-or-later
#include "laufwerke/Laufwerke.h"
#include "laufwerke/LsblkBaum.h"

#include <QSet>

namespace {

const QString udisksctl = QStringLiteral("udisksctl");

// Holders of other file systems rather than file systems of their own: udisksctl can't mount them.
bool istBehaelter(const QString& fstype) {
    static const QSet<QString> behaelter = {
        QStringLiteral("crypto_LUKS"), QStringLiteral("LVM2_member"), QStringLiteral("linux_raid_member"),
        QStringLiteral("swap"),        QStringLiteral("bcache"),      QStringLiteral("zfs_member")};
    return behaelter.contains(fstype);
}

bool istEingehaengt(const LsblkGeraet& geraet) {
    for (const QString& mountpoint : geraet.mountpoints)
        if (mountpoint.startsWith(QLatin1Char('/'))) // "[SWAP]" is no mount
            return true;
    return false;
}

// Deepest first, so that a LUKS or LVM volume goes before the partition that carries it.
void sammle(const LsblkGeraet& geraet, const std::function<bool(const LsblkGeraet&)>& passt, QStringList& pfade) {
    for (const LsblkGeraet& kind : geraet.kinder)
        sammle(kind, passt, pfade);
    if (passt(geraet) && !pfade.contains(geraet.pfad))
        pfade.append(geraet.pfad);
}

struct Baum {
    std::optional<LsblkGeraet> laufwerk;
    QString fehler;
};

Baum leseBaum(const Laufwerk& laufwerk, const Ausfuehrer& ausfuehrer) {
    const ProzessAusgang ausgang =
        ausfuehrer(QStringLiteral("lsblk"), lsblkArgumente() << QLatin1String("/dev/") + laufwerk.id);
    for (LsblkGeraet& geraet : leseLsblk(ausgang.ausgabe.toUtf8()))
        if (geraet.name == laufwerk.id)
            return {std::move(geraet), {}};
    return {std::nullopt, ausgang.ausgabe.isEmpty() ? QStringLiteral("lsblk kennt /dev/%1 nicht.").arg(laufwerk.id)
                                                    : ausgang.ausgabe};
}

ProzessAusgang udisks(const Ausfuehrer& ausfuehrer, const char* befehl, const QString& pfad) {
    return ausfuehrer(udisksctl,
                      {QLatin1String(befehl), QStringLiteral("-b"), pfad, QStringLiteral("--no-user-interaction")});
}

} // namespace

namespace Laufwerke {

Ausgang aushaengen(const Laufwerk& laufwerk, const Ausfuehrer& ausfuehrer) {
    if (laufwerk.istAbbild)
        return {true, {}};
    const Baum baum = leseBaum(laufwerk, ausfuehrer);
    if (!baum.laufwerk)
        return {false, baum.fehler};
    QStringList pfade;
    sammle(*baum.laufwerk, istEingehaengt, pfade);

    QString ausgabe;
    for (qsizetype i = 0; i < pfade.size(); ++i) {
        const ProzessAusgang ausgang = udisks(ausfuehrer, "unmount", pfade.at(i));
        if (!ausgang.ok) {
            // Leave the card as it was: what is already unmounted comes back before we report.
            for (qsizetype j = i - 1; j >= 0; --j)
                udisks(ausfuehrer, "mount", pfade.at(j));
            return {false, ausgang.ausgabe};
        }
        ausgabe += ausgang.ausgabe;
    }
    return {true, ausgabe};
}

Ausgang einhaengen(const Laufwerk& laufwerk, const Ausfuehrer& ausfuehrer) {
    if (laufwerk.istAbbild)
        return {true, {}};
    const Baum baum = leseBaum(laufwerk, ausfuehrer);
    if (!baum.laufwerk)
        return {false, baum.fehler};
    QStringList pfade;
    sammle(
        *baum.laufwerk,
        [](const LsblkGeraet& g) { return !g.fstype.isEmpty() && !istBehaelter(g.fstype) && !istEingehaengt(g); },
        pfade);

    // Every file system is tried, so one that won't mount doesn't keep the others away.
    Ausgang ergebnis{true, {}};
    for (const QString& pfad : pfade) {
        const ProzessAusgang ausgang = udisks(ausfuehrer, "mount", pfad);
        ergebnis.ok = ergebnis.ok && ausgang.ok;
        ergebnis.ausgabe += ausgang.ausgabe;
    }
    return ergebnis;
}

} // namespace Laufwerke
