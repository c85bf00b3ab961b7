// SPDX-License-Identifier: GPL-3.0-or-later
#include "laufwerke/Einhaenger.h"

#include "laufwerke/LsblkBaum.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

const QString dienst = QStringLiteral("org.freedesktop.UDisks2");

// Holders of other file systems rather than file systems of their own: there is nothing to mount on them.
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

QVariantMap ohneRueckfrage() {
    return {{QStringLiteral("auth.no_user_interaction"), true}};
}

} // namespace

Einhaenger::Einhaenger(QDBusConnection bus, HintergrundAusfuehrer lsblk, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_lsblk(std::move(lsblk)) {
    if (!m_lsblk)
        m_lsblk = [](const QString& programm, const QStringList& argumente, QObject* kontext,
                     std::function<void(const ProzessAusgang&)> fertig) {
            fuehreAusImHintergrund(programm, argumente, kontext, std::move(fertig));
        };
}

void Einhaenger::lies(const Laufwerk& laufwerk, QObject* kontext,
                      std::function<void(const std::optional<LsblkGeraet>&, const QString&)> weiter) {
    const QString name = laufwerk.id;
    m_lsblk(QStringLiteral("lsblk"), lsblkArgumente() << QStringLiteral("/dev/") + name, kontext,
            [name, weiter = std::move(weiter)](const ProzessAusgang& ausgang) {
                for (LsblkGeraet& geraet : leseLsblk(ausgang.ausgabe.toUtf8()))
                    if (geraet.name == name)
                        return weiter(geraet, {});
                weiter(std::nullopt, ausgang.ausgabe.isEmpty() ? QStringLiteral("lsblk kennt /dev/%1 nicht.").arg(name)
                                                               : ausgang.ausgabe);
            });
}

void Einhaenger::rufe(const QString& geraet, const QString& methode, QObject* kontext,
                      std::function<void(bool, const QString&)> weiter) {
    QDBusMessage frage = QDBusMessage::createMethodCall(dienst, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
                                                        QStringLiteral("org.freedesktop.UDisks2.Manager"),
                                                        QStringLiteral("ResolveDevice"));
    frage << QVariantMap{{QStringLiteral("path"), geraet}} << QVariantMap{};
    auto* warten = new QDBusPendingCallWatcher(m_bus.asyncCall(frage), kontext);
    connect(warten, &QDBusPendingCallWatcher::finished, kontext,
            [this, warten, geraet, methode, kontext, weiter = std::move(weiter)] {
                warten->deleteLater();
                const QDBusPendingReply<QList<QDBusObjectPath>> antwort = *warten;
                if (antwort.isError() || antwort.value().isEmpty()) {
                    weiter(false, antwort.isError() ? antwort.error().message()
                                                    : QStringLiteral("UDisks kennt %1 nicht.").arg(geraet));
                    return;
                }
                QDBusMessage ruf =
                    QDBusMessage::createMethodCall(dienst, antwort.value().first().path(),
                                                   QStringLiteral("org.freedesktop.UDisks2.Filesystem"), methode);
                ruf << ohneRueckfrage();
                auto* wartenAufRuf = new QDBusPendingCallWatcher(m_bus.asyncCall(ruf, rufFristMs), kontext);
                connect(wartenAufRuf, &QDBusPendingCallWatcher::finished, kontext, [wartenAufRuf, weiter] {
                    wartenAufRuf->deleteLater();
                    const QDBusPendingReply<> ende = *wartenAufRuf;
                    weiter(!ende.isError(), ende.isError() ? ende.error().message() : QString());
                });
            });
}

void Einhaenger::folge(QStringList pfade, const QString& methode, bool weiterBeiFehler, QObject* kontext,
                       std::function<void(qsizetype erledigt, const Laufwerke::Rueckmeldung&)> fertig) {
    // One call after the other: the next starts when the last has answered.
    struct Stand {
        QStringList pfade;
        qsizetype naechster = 0;
        Laufwerke::Rueckmeldung ausgang{true, {}};
    };
    auto stand = std::make_shared<Stand>();
    stand->pfade = std::move(pfade);
    auto schritt = std::make_shared<std::function<void()>>();
    // The call in flight holds the step; the step holds itself only weakly, so it goes with the last answer.
    *schritt = [this, stand, methode, weiterBeiFehler, kontext, fertig, schwach = std::weak_ptr(schritt)] {
        if (stand->naechster == stand->pfade.size())
            return fertig(stand->naechster, stand->ausgang);
        rufe(stand->pfade.at(stand->naechster), methode, kontext,
             [stand, weiterBeiFehler, fertig, weiter = schwach.lock()](bool gut, const QString& fehler) {
                 if (!gut) {
                     stand->ausgang.ok = false;
                     stand->ausgang.ausgabe += fehler;
                     if (!weiterBeiFehler)
                         return fertig(stand->naechster, stand->ausgang);
                 }
                 ++stand->naechster;
                 (*weiter)();
             });
    };
    (*schritt)();
}

void Einhaenger::mitBaum(const Laufwerk& laufwerk, QObject* kontext, const Fertig& fertig,
                         std::function<void(const LsblkGeraet&)> weiter) {
    if (laufwerk.istAbbild)
        return QTimer::singleShot(0, kontext, [fertig] { fertig({true, {}}); });
    lies(laufwerk, kontext,
         [fertig, weiter = std::move(weiter)](const std::optional<LsblkGeraet>& baum, const QString& fehler) {
             if (!baum)
                 return fertig({false, fehler});
             weiter(*baum);
         });
}

void Einhaenger::haengeAus(const Laufwerk& laufwerk, QObject* kontext, Fertig fertig) {
    mitBaum(laufwerk, kontext, fertig, [this, kontext, fertig](const LsblkGeraet& baum) {
        QStringList pfade;
        sammle(baum, istEingehaengt, pfade);
        const QPointer<QObject> fragender(kontext);
        folge(pfade, QStringLiteral("Unmount"), false, this,
              [this, pfade, fragender, fertig](qsizetype erledigt, const Laufwerke::Rueckmeldung& ausgang) {
                  if (ausgang.ok && fragender)
                      return fertig(ausgang);
                  // Leave the card as it was when a file system won't go, or when the one who asked has gone
                  // meanwhile and nobody will search it: what is already unmounted comes back first.
                  QStringList zurueck = pfade.mid(0, erledigt);
                  std::reverse(zurueck.begin(), zurueck.end());
                  folge(zurueck, QStringLiteral("Mount"), true, this,
                        [ausgang, fragender, fertig](qsizetype, const Laufwerke::Rueckmeldung&) {
                            if (fragender)
                                fertig(ausgang);
                        });
              });
    });
}

void Einhaenger::haengeEin(const Laufwerk& laufwerk, QObject* kontext, Fertig fertig) {
    // A search that ends goes right after asking for its card back: the calls run as long as this object
    // does, and only the answer needs the one who asked.
    const QPointer<QObject> fragender(kontext);
    const Fertig antworte = [fragender, fertig](const Laufwerke::Rueckmeldung& ausgang) {
        if (fragender)
            fertig(ausgang);
    };
    mitBaum(laufwerk, this, antworte, [this, antworte](const LsblkGeraet& baum) {
        QStringList pfade;
        sammle(
            baum,
            [](const LsblkGeraet& g) { return !g.fstype.isEmpty() && !istBehaelter(g.fstype) && !istEingehaengt(g); },
            pfade);
        folge(pfade, QStringLiteral("Mount"), true, this,
              [antworte](qsizetype, const Laufwerke::Rueckmeldung& ausgang) { antworte(ausgang); });
    });
}
