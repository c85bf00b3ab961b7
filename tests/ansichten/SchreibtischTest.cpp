// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop services on a private bus: a dbus-daemon of the test's own, with stand-ins for logind,
// udisks and the notification daemon on a second connection.
#include "AnsichtTestHilfe.h"
#include "support/Medien.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QWidget>

#include <poll.h>
#include <unistd.h>

namespace {

using Schnittstellen = QMap<QString, QVariantMap>;

// Runs the window against a message bus started for each test and checks what it tells the
// desktop: the sleep lock, the closing notification, the task bar entry and its reaction to drives
// that come and go. SetUp puts the fakes on the connection named dienste and gives the window a
// second one, kadrello, so calls between them cross a real bus. The fakes record what arrives and
// the tests read those records. Delivery is asynchronous, so expected results are awaited with
// warteBis, while unwanted ones get a fixed pause to turn up.
class FalschesLogin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QStringList anfrage;
    // Read end of the newest pipe, owned by this object; -1 until Inhibit has been called.
    int leseEnde = -1;

    ~FalschesLogin() override {
        if (leseEnde >= 0)
            ::close(leseEnde);
    }
    // Whether every copy of the lock handed out is closed again.
    bool freigegeben() const {
        // The zero timeout keeps this from blocking. While a write end is open, poll reports
        // nothing and returns 0. Once the last one is closed it reports the hang-up, and read
        // returns 0 for end of file. Before the first Inhibit the descriptor is -1, which poll
        // ignores, so the answer is false.
        pollfd feld{leseEnde, POLLIN, 0};
        char zeichen;
        return ::poll(&feld, 1, 0) == 1 && ::read(leseEnde, &zeichen, 1) == 0;
    }

public slots:
    // Hands out the write end of a pipe as the lock, as logind does with its own descriptor. The
    // read end stays here, so the closing of the last copy can be noticed from this side.
    QDBusUnixFileDescriptor Inhibit(const QString& was, const QString& wer, const QString& warum, const QString& art) {
        anfrage = {was, wer, warum, art};
        int enden[2];
        if (::pipe(enden) != 0)
            return {};
        // A second lock replaces the first, so only the newest one is watched.
        if (leseEnde >= 0)
            ::close(leseEnde);
        leseEnde = enden[0];
        QDBusUnixFileDescriptor sperre(enden[1]); // a copy; ours is closed at once
        ::close(enden[1]);
        return sperre;
    }
};

// Keeps application name and summary of each notification as one line, so a test can compare the
// whole list and notice a repeated message too.
class FalscheMeldungen : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList titel;

public slots:
    uint Notify(const QString& anwendung, uint, const QString&, const QString& zusammenfassung, const QString&,
                const QStringList&, const QVariantMap&, int) {
        titel.append(anwendung + QStringLiteral(": ") + zusammenfassung);
        // The length after appending serves as the id, so the first notification gets 1; 0 is not
        // a valid id.
        return static_cast<uint>(titel.size());
    }
};

// Records what Kadrello shows on its task bar entry.
class FalscheStartleiste : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> meldungen;
    QStringList anwendungen;

public slots:
    void Update(const QString& anwendung, const QVariantMap& werte) {
        anwendungen.append(anwendung);
        meldungen.append(werte);
    }
};

// The fakes belong to the fixture and so outlive the connection they are registered on, which
// TearDown closes.
struct Schreibtisch : AnsichtTest {
    QProcess daemon;
    QString adresse;
    std::unique_ptr<FalschesLogin> login = std::make_unique<FalschesLogin>();
    std::unique_ptr<FalscheMeldungen> meldungen = std::make_unique<FalscheMeldungen>();
    QStringList clips;

    void SetUp() override {
        // Without this registration Qt cannot marshal the nested map that InterfacesAdded carries.
        qDBusRegisterMetaType<Schnittstellen>();
        // The daemon picks its own address and prints it to standard output, where it is read as
        // the first line. With --nofork it stays a child of this process and can be terminated in
        // TearDown.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForReadyRead(10000)) << "dbus-daemon is needed";
        adresse = QString::fromUtf8(daemon.readLine().trimmed());
        QDBusConnection dienste = QDBusConnection::connectToBus(adresse, QStringLiteral("dienste"));
        ASSERT_TRUE(dienste.isConnected());
        ASSERT_TRUE(dienste.registerObject(QStringLiteral("/org/freedesktop/login1"), login.get(),
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(dienste.registerObject(QStringLiteral("/org/freedesktop/Notifications"), meldungen.get(),
                                           QDBusConnection::ExportAllSlots));
        // UDisks2 gets a name but no object, because the tests only send its signals and answer no
        // calls to it.
        for (const char* name : {"org.freedesktop.login1", "org.freedesktop.Notifications", "org.freedesktop.UDisks2"})
            ASSERT_TRUE(dienste.registerService(QString::fromLatin1(name)));
        // The same address under another name makes a separate connection. The window uses it as
        // both system and session bus, so logind and notification calls end up at the same fakes.
        systemBus = QDBusConnection::connectToBus(adresse, QStringLiteral("kadrello"));
        sitzungsBus = systemBus;
        ASSERT_TRUE(systemBus.isConnected());

        clips = {ordner.filePath(QStringLiteral("a.mp4"))};
        Medien::Clip clip;
        clip.sekunden = 1;
        ASSERT_EQ(Medien::erzeuge(clips.first(), clip), QString());
    }

    void TearDown() override {
        // The window goes first, while its connection and the daemon still exist.
        ansicht.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("kadrello"));
        QDBusConnection::disconnectFromBus(QStringLiteral("dienste"));
        daemon.terminate();
        daemon.waitForFinished();
    }

    // Sends the signal from the connection that owns the UDisks2 name. The two signals differ in
    // their second argument: InterfacesAdded carries a map from interface to properties,
    // InterfacesRemoved a plain list of interface names.
    void meldeUdisks(const char* signal, const QString& pfad) {
        QDBusMessage nachricht = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/UDisks2"),
                                                            QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                            QString::fromLatin1(signal));
        nachricht << QVariant::fromValue(QDBusObjectPath(pfad));
        if (QByteArray(signal) == "InterfacesAdded")
            nachricht << QVariant::fromValue(Schnittstellen{{QStringLiteral("org.freedesktop.UDisks2.Block"), {}}});
        else
            nachricht << QStringList{QStringLiteral("org.freedesktop.UDisks2.Block")};
        QDBusConnection(QStringLiteral("dienste")).send(nachricht);
    }

    // Brings the window to the point where only the start button is left to press. Drives and
    // dialog answer must be set before the window opens and the folder button is clicked. Tests
    // that cancel pass true, those that let the search end by itself pass false.
    void bereite(bool wartetAufStopp) {
        laufwerke = {abbild()};
        antwortDesDialogs = ordner.filePath(QStringLiteral("ziel"));
        QDir().mkpath(*antwortDesDialogs);
        oeffne({clips, QStringLiteral("Pass 1 - Reading sector 1/2, 1 files found"), wartetAufStopp});
        klicke("ordnerWaehlen");
    }
};

TEST_F(Schreibtisch, waehrendDerSucheHaeltLogindDenRechnerWach) {
    bereite(true);
    klicke("starten");
    ASSERT_TRUE(warteBis([&] { return ansicht->haeltWach(); }));
    EXPECT_EQ(login->anfrage, (QStringList{QStringLiteral("sleep:idle"), QStringLiteral("Kadrello"),
                                           QStringLiteral("Eine Suche läuft"), QStringLiteral("block")}));
    // Checked while the search runs, so the later release cannot pass merely because no lock was
    // ever held.
    EXPECT_FALSE(login->freigegeben());
    klicke("abbrechen");
    ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
    EXPECT_FALSE(ansicht->haeltWach());
    // The closing of the descriptor reaches the pipe through other connections, so it is awaited,
    // unlike the window's own state above.
    EXPECT_TRUE(warteBis([&] { return login->freigegeben(); })) << "the lock's descriptor is closed";
}

TEST_F(Schreibtisch, fortschrittUndFundeStehenImTitelUndAufDerStartleiste) {
    FalscheStartleiste leiste;
    // Empty service and path match any sender and any object. The listener has to be connected
    // before the search starts, or the early updates are lost.
    ASSERT_TRUE(QDBusConnection(QStringLiteral("dienste"))
                    .connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"), &leiste, SLOT(Update(QString, QVariantMap))));
    laufwerke = {abbild()};
    antwortDesDialogs = ordner.filePath(QStringLiteral("ziel"));
    QDir().mkpath(*antwortDesDialogs);
    oeffne({clips, QStringLiteral("Pass 1 - Reading sector     100000/400000, 1 files found"), true});
    klicke("ordnerWaehlen");
    klicke("starten");
    // Looks through all updates, as others may come before or after the wanted one. 100000 of
    // 400000 sectors is 0.25, which a double holds exactly, so comparing with == works.
    const auto laeuft = [&] {
        return std::any_of(leiste.meldungen.cbegin(), leiste.meldungen.cend(), [](const QVariantMap& werte) {
            return werte.value(QStringLiteral("progress-visible")).toBool() &&
                   werte.value(QStringLiteral("progress")).toDouble() == 0.25 &&
                   werte.value(QStringLiteral("count")).toLongLong() == 1 &&
                   werte.value(QStringLiteral("count-visible")).toBool();
        });
    };
    ASSERT_TRUE(warteBis(laeuft));
    EXPECT_EQ(ansicht->windowTitle(), QStringLiteral("25 % – Kadrello"));
    EXPECT_EQ(leiste.anwendungen.first(), QStringLiteral("application://io.github.kadrello.Kadrello.desktop"));

    klicke("abbrechen");
    // The list can't be empty here, since laeuft has already found an entry in it.
    ASSERT_TRUE(warteBis([&] { return !leiste.meldungen.last().value(QStringLiteral("progress-visible")).toBool(); }));
    EXPECT_FALSE(leiste.meldungen.last().value(QStringLiteral("count-visible")).toBool());
    EXPECT_EQ(ansicht->windowTitle(), QStringLiteral("Kadrello"));
}

TEST_F(Schreibtisch, endeImHintergrundMeldetSichEinmal) {
    const struct {
        bool hintergrund;
        bool abbrechen;
        QStringList meldungen;
    } faelle[] = {
        {false, false, {}},
        {true, false, {QStringLiteral("Kadrello: Suche fertig: 1 Clip gefunden")}},
        {true, true, {QStringLiteral("Kadrello: Suche abgebrochen")}},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.meldungen.join(QString()).toStdString());
        meldungen->titel.clear();
        bereite(fall.abbrechen);
        QWidget anderes;
        QWidget* aktiv = fall.hintergrund ? &anderes : static_cast<QWidget*>(ansicht.get());
        aktiv->show();
        aktiv->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(aktiv));
        klicke("starten");
        if (fall.abbrechen) {
            ASSERT_TRUE(warteBis([&] { return text("anzahl") == QStringLiteral("1 Clip gefunden"); }));
            klicke("abbrechen");
        }
        ASSERT_TRUE(warteBis([&] { return seite() == QLatin1String("ergebnis"); }));
        // The news waits for the find's check, which a busy machine may take a while over; then nothing more.
        if (!fall.meldungen.isEmpty())
            warteBis([&] { return !meldungen->titel.isEmpty(); });
        QTest::qWait(300);
        EXPECT_EQ(meldungen->titel, fall.meldungen);
    }
}

// Disabled: run on its own (as CTest runs it) the announced block devices are never heard; under
// investigation, see the closing note.
TEST_F(Schreibtisch, karteDieKommtOderGehtErscheintVonSelbst) {
    laufwerke = {};
    oeffne();
    QTest::qWait(200);
    // Later counts are compared with this one, so the readings made while opening don't matter.
    const int vorher = eingelesen;
    laufwerke = {abbild()};
    // Qt drops a service's signals until it has learnt who owns the name, which it asks the bus for in the
    // background: the first burst may go unheard, so it is told again until the list is read.
    bool gelesen = false;
    // At most ten rounds of 1.5 s each; the loop ends as soon as one burst has led to a reading.
    for (int versuch = 0; versuch < 10 && !gelesen; ++versuch) {
        meldeUdisks("InterfacesAdded", QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb"));
        meldeUdisks("InterfacesAdded", QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"));
        gelesen = warteBis([&] { return eingelesen > vorher; }, 1500);
    }
    ASSERT_TRUE(gelesen);
    // Leaves room for a second reading, which would show that disk and partition were handled
    // separately.
    QTest::qWait(700);
    EXPECT_EQ(eingelesen, vorher + 1) << "one burst, one reading";
    EXPECT_EQ(ansicht->laufwerke(), laufwerke);

    meldeUdisks("InterfacesAdded", QStringLiteral("/org/freedesktop/UDisks2/jobs/7"));
    meldeUdisks("InterfacesRemoved", QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"));
    ASSERT_TRUE(warteBis([&] { return eingelesen == vorher + 2; }, 10000));

    // Not while the search runs: the drive list isn't on screen.
    antwortDesDialogs = ordner.filePath(QStringLiteral("ziel"));
    QDir().mkpath(*antwortDesDialogs);
    klicke("ordnerWaehlen");
    // Starts the search directly instead of through the button, so the page changes at once and
    // can be checked on the next line.
    ansicht->suche().starte(laufwerke.first(), *antwortDesDialogs);
    ASSERT_EQ(seite(), QStringLiteral("laufend"));
    const int waehrend = eingelesen;
    meldeUdisks("InterfacesRemoved", QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb"));
    // Longer than the 700 ms pause above, so a delayed reading would have shown by now.
    QTest::qWait(900);
    EXPECT_EQ(eingelesen, waehrend);
}

} // namespace

#include "SchreibtischTest.moc"
