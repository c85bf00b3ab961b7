// SPDX-License-Identifier: GPL-3.0-or-later
// Unmounting and mounting a card through UDisks2 without blocking: a stand-in for UDisks2 on a private bus,
// lsblk answered with a canned tree.
#include "laufwerke/Einhaenger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const Laufwerk sdb{QStringLiteral("sdb"), QStringLiteral("Karte"), 64'000'000'000, false};

// sdb1 (FAT, mounted), sdb2 (no file system), sdb3 (LUKS, unlocked, its ext4 volume mounted).
const char* const eingehaengt = R"({"blockdevices": [{"name": "sdb", "path": "/dev/sdb", "type": "disk",
  "fstype": null, "mountpoints": [null], "children": [
    {"name": "sdb1", "path": "/dev/sdb1", "type": "part", "fstype": "vfat", "mountpoints": ["/media/anna/EOS_DIGITAL"]},
    {"name": "sdb2", "path": "/dev/sdb2", "type": "part", "fstype": null, "mountpoints": [null]},
    {"name": "sdb3", "path": "/dev/sdb3", "type": "part", "fstype": "crypto_LUKS", "mountpoints": [null], "children": [
      {"name": "luks-9e1", "path": "/dev/mapper/luks-9e1", "type": "crypt", "fstype": "ext4",
       "mountpoints": ["/media/anna/geheim"]}]}]}]})";
const char* const ausgehaengt = R"({"blockdevices": [{"name": "sdb", "path": "/dev/sdb", "type": "disk",
  "fstype": null, "mountpoints": [null], "children": [
    {"name": "sdb1", "path": "/dev/sdb1", "type": "part", "fstype": "vfat", "mountpoints": [null]},
    {"name": "sdb2", "path": "/dev/sdb2", "type": "part", "fstype": null, "mountpoints": [null]},
    {"name": "sdb3", "path": "/dev/sdb3", "type": "part", "fstype": "crypto_LUKS", "mountpoints": [null], "children": [
      {"name": "luks-9e1", "path": "/dev/mapper/luks-9e1", "type": "crypt", "fstype": "ext4",
       "mountpoints": [null]}]}]}]})";

// What UDisks2 was asked, in order: "Unmount /dev/sdb1", "Mount /dev/mapper/luks-9e1" …
struct Protokollant {
    QStringList rufe;
    QSet<QString> scheitert; // calls that fail, as "Unmount /dev/sdb1"
    bool fragteNutzer = false;
};

QString objekt(const QString& geraet) {
    QString name = geraet.section(QLatin1Char('/'), -1);
    name.replace(QLatin1Char('-'), QStringLiteral("_2d"));
    return QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + name;
}

class FalscherManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Manager")
public:
    explicit FalscherManager(QStringList bekannt) : m_bekannt(std::move(bekannt)) {}

public slots:
    QList<QDBusObjectPath> ResolveDevice(const QVariantMap& angabe, const QVariantMap&) {
        const QString pfad = angabe.value(QStringLiteral("path")).toString();
        if (!m_bekannt.contains(pfad))
            return {};
        return {QDBusObjectPath(objekt(pfad))};
    }

private:
    QStringList m_bekannt;
};

class FalschesDateisystem : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UDisks2.Filesystem")
public:
    FalschesDateisystem(QString geraet, Protokollant& protokoll)
        : m_geraet(std::move(geraet)), m_protokoll(protokoll) {}

public slots:
    void Unmount(const QVariantMap& optionen) { beantworte(QStringLiteral("Unmount"), optionen); }
    QString Mount(const QVariantMap& optionen) {
        beantworte(QStringLiteral("Mount"), optionen);
        return QStringLiteral("/media/anna/x");
    }

private:
    void beantworte(const QString& methode, const QVariantMap& optionen) {
        const QString ruf = methode + QLatin1Char(' ') + m_geraet;
        m_protokoll.rufe << ruf;
        if (optionen.value(QStringLiteral("auth.no_user_interaction")) != QVariant(true))
            m_protokoll.fragteNutzer = true;
        if (m_protokoll.scheitert.contains(ruf))
            sendErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy"),
                           QStringLiteral("Error unmounting %1: target is busy").arg(m_geraet));
    }

    QString m_geraet;
    Protokollant& m_protokoll;
};

class EinhaengerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForReadyRead(10000)) << "dbus-daemon is needed";
        const QString adresse = QString::fromUtf8(m_daemon.readLine().trimmed());
        QDBusConnection dienst = QDBusConnection::connectToBus(adresse, QStringLiteral("udisks"));
        const QStringList geraete{QStringLiteral("/dev/sdb"), QStringLiteral("/dev/sdb1"),
                                  QStringLiteral("/dev/mapper/luks-9e1")};
        m_manager = std::make_unique<FalscherManager>(geraete);
        ASSERT_TRUE(dienst.registerObject(QStringLiteral("/org/freedesktop/UDisks2/Manager"), m_manager.get(),
                                          QDBusConnection::ExportAllSlots));
        for (const QString& geraet : geraete) {
            m_dateisysteme.push_back(std::make_unique<FalschesDateisystem>(geraet, m_protokoll));
            ASSERT_TRUE(
                dienst.registerObject(objekt(geraet), m_dateisysteme.back().get(), QDBusConnection::ExportAllSlots));
        }
        ASSERT_TRUE(dienst.registerService(QStringLiteral("org.freedesktop.UDisks2")));
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(adresse, QStringLiteral("kadrello")));
        ASSERT_TRUE(m_bus->isConnected());
    }

    void TearDown() override {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("kadrello"));
        QDBusConnection::disconnectFromBus(QStringLiteral("udisks"));
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    // An Einhaenger whose lsblk prints `baum` a moment later, as a real child process would.
    std::unique_ptr<Einhaenger> einhaenger(const char* baum) {
        return std::make_unique<Einhaenger>(*m_bus, [this, baum](const QString& programm, const QStringList& argumente,
                                                                 QObject* kontext,
                                                                 std::function<void(const ProzessAusgang&)> fertig) {
            m_lsblk << (QStringList{programm} + argumente).join(QLatin1Char(' '));
            QTimer::singleShot(1, kontext, [baum, fertig] { fertig({true, 0, QString::fromUtf8(baum)}); });
        });
    }

    // Runs `aufruf` and waits for its answer; nothing when none comes.
    std::optional<Laufwerke::Rueckmeldung> warte(const std::function<void(QObject*, Einhaenger::Fertig)>& aufruf) {
        std::optional<Laufwerke::Rueckmeldung> ausgang;
        QObject kontext;
        aufruf(&kontext, [&](const Laufwerke::Rueckmeldung& a) { ausgang = a; });
        EXPECT_FALSE(ausgang) << "the answer never comes before the call returns";
        EXPECT_TRUE(QTest::qWaitFor([&] { return ausgang.has_value(); }, 10000)) << "no answer";
        return ausgang;
    }

    QProcess m_daemon;
    std::unique_ptr<QDBusConnection> m_bus;
    std::unique_ptr<FalscherManager> m_manager;
    std::vector<std::unique_ptr<FalschesDateisystem>> m_dateisysteme;
    Protokollant m_protokoll;
    QStringList m_lsblk;
};

} // namespace

TEST_F(EinhaengerTest, haengeAus_tiefsteZuerst_ohneZuFragen) {
    const auto e = einhaenger(eingehaengt);
    const auto ausgang = warte([&](QObject* k, Einhaenger::Fertig f) { e->haengeAus(sdb, k, std::move(f)); });
    ASSERT_TRUE(ausgang);
    EXPECT_TRUE(ausgang->ok) << ausgang->ausgabe.toStdString();
    EXPECT_EQ(m_protokoll.rufe,
              (QStringList{QStringLiteral("Unmount /dev/sdb1"), QStringLiteral("Unmount /dev/mapper/luks-9e1")}));
    EXPECT_FALSE(m_protokoll.fragteNutzer);
    ASSERT_EQ(m_lsblk.size(), 1);
    EXPECT_TRUE(m_lsblk.first().endsWith(QStringLiteral(" /dev/sdb")));
}

// One file system that won't go: what already went comes back, and the answer carries UDisks' reason.
TEST_F(EinhaengerTest, haengeAus_scheitert_undHaengtWiederEin) {
    m_protokoll.scheitert = {QStringLiteral("Unmount /dev/mapper/luks-9e1")};
    const auto e = einhaenger(eingehaengt);
    const auto ausgang = warte([&](QObject* k, Einhaenger::Fertig f) { e->haengeAus(sdb, k, std::move(f)); });
    ASSERT_TRUE(ausgang);
    EXPECT_FALSE(ausgang->ok);
    EXPECT_TRUE(ausgang->ausgabe.contains(QStringLiteral("target is busy"))) << ausgang->ausgabe.toStdString();
    EXPECT_EQ(m_protokoll.rufe,
              (QStringList{QStringLiteral("Unmount /dev/sdb1"), QStringLiteral("Unmount /dev/mapper/luks-9e1"),
                           QStringLiteral("Mount /dev/sdb1")}));
}

// Every file system gets its chance, also after one that fails; the LUKS container itself is none.
TEST_F(EinhaengerTest, haengeEin_versuchtJedes) {
    m_protokoll.scheitert = {QStringLiteral("Mount /dev/sdb1")};
    const auto e = einhaenger(ausgehaengt);
    const auto ausgang = warte([&](QObject* k, Einhaenger::Fertig f) { e->haengeEin(sdb, k, std::move(f)); });
    ASSERT_TRUE(ausgang);
    EXPECT_FALSE(ausgang->ok);
    EXPECT_EQ(m_protokoll.rufe,
              (QStringList{QStringLiteral("Mount /dev/sdb1"), QStringLiteral("Mount /dev/mapper/luks-9e1")}));
}

// A search that ends asks for its card back and goes at once (a window closed during the search): the card is
// mounted all the same, and the answer goes to nobody.
TEST_F(EinhaengerTest, haengeEin_endetAuchWennDerFragendeGeht) {
    const auto e = einhaenger(ausgehaengt);
    bool geantwortet = false;
    {
        QObject kontext;
        e->haengeEin(sdb, &kontext, [&](const Laufwerke::Rueckmeldung&) { geantwortet = true; });
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_protokoll.rufe.size() == 2; }, 10000));
    EXPECT_EQ(m_protokoll.rufe,
              (QStringList{QStringLiteral("Mount /dev/sdb1"), QStringLiteral("Mount /dev/mapper/luks-9e1")}));
    QTest::qWait(50);
    EXPECT_FALSE(geantwortet);
}

// A card formatted without a partition table carries its file system on the disk itself.
TEST_F(EinhaengerTest, haengeAus_nimmtDieScheibeSelbst_undOhneEingehaengtesKeinenRuf) {
    const char* const ohneTabelle = R"({"blockdevices": [{"name": "sdb", "path": "/dev/sdb", "type": "disk",
      "fstype": "vfat", "mountpoints": ["/media/anna/KARTE"]}]})";
    const auto e = einhaenger(ohneTabelle);
    auto ausgang = warte([&](QObject* k, Einhaenger::Fertig f) { e->haengeAus(sdb, k, std::move(f)); });
    ASSERT_TRUE(ausgang);
    EXPECT_TRUE(ausgang->ok) << ausgang->ausgabe.toStdString();
    EXPECT_EQ(m_protokoll.rufe, QStringList{QStringLiteral("Unmount /dev/sdb")});

    m_protokoll.rufe.clear();
    const auto nichts = einhaenger(ausgehaengt);
    ausgang = warte([&](QObject* k, Einhaenger::Fertig f) { nichts->haengeAus(sdb, k, std::move(f)); });
    ASSERT_TRUE(ausgang);
    EXPECT_TRUE(ausgang->ok);
    EXPECT_TRUE(m_protokoll.rufe.isEmpty());
}

// lsblk no longer knows the card (pulled out, or a name that never was one): no success.
TEST_F(EinhaengerTest, eineVerschwundeneKarte_istKeinErfolg) {
    const auto e = einhaenger(R"({"blockdevices": []})");
    const auto ausgang = warte([&](QObject* k, Einhaenger::Fertig f) { e->haengeAus(sdb, k, std::move(f)); });
    ASSERT_TRUE(ausgang);
    EXPECT_FALSE(ausgang->ok);
    EXPECT_FALSE(ausgang->ausgabe.isEmpty());
}

TEST_F(EinhaengerTest, abbildBrauchtNichts_undOhneKontextKommtNichts) {
    const auto e = einhaenger(eingehaengt);
    const Laufwerk abbild{QStringLiteral("/tmp/karte.img"), QStringLiteral("Test"), 1, true};
    const auto ausgang = warte([&](QObject* k, Einhaenger::Fertig f) { e->haengeAus(abbild, k, std::move(f)); });
    ASSERT_TRUE(ausgang);
    EXPECT_TRUE(ausgang->ok);
    EXPECT_TRUE(m_lsblk.isEmpty());

    bool geantwortet = false;
    {
        QObject kontext;
        e->haengeAus(sdb, &kontext, [&](const Laufwerke::Rueckmeldung&) { geantwortet = true; });
    }
    QTest::qWait(200);
    EXPECT_FALSE(geantwortet) << "a window that went gets no answer";
    EXPECT_TRUE(m_protokoll.rufe.isEmpty());
}

#include "EinhaengerTest.moc"
