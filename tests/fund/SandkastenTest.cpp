// SPDX-License-Identifier: GPL-3.0-or-later
// The workers' sandbox as the user meets it: a worker taken over by a hostile file reaches none of the user's
// sockets and private files, and reads only the files of its requests. Bubblewrap isn't used as root, so the
// pool runs as uid 65534 here, in a small program of its own.
#include "support/Medien.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr uid_t kNutzer = 65534;

// A listening Unix socket, at a path or (starting with '@') abstract, for as long as it lives.
class Sockel {
public:
    explicit Sockel(const QByteArray& name) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        std::memcpy(adresse.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        if (name.startsWith('@'))
            adresse.sun_path[0] = '\0';
        const auto laenge =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<std::size_t>(name.size()));
        m_da = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&adresse), laenge) == 0 && ::listen(m_fd, 16) == 0;
    }
    ~Sockel() { ::close(m_fd); }
    bool da() const { return m_da; }

private:
    int m_fd;
    bool m_da = false;
};

void gehoertDemNutzer(const QString& pfad, mode_t modus) {
    ::chown(QFile::encodeName(pfad).constData(), kNutzer, kNutzer);
    ::chmod(QFile::encodeName(pfad).constData(), modus);
}

void schreibe(const QString& pfad, const QByteArray& inhalt, mode_t modus = 0644) {
    QFile datei(pfad);
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    datei.write(inhalt);
    datei.close();
    gehoertDemNutzer(pfad, modus);
}

// The user's home with a private file and a socket only they may use, a folder of finds, an X11-like socket
// in /tmp and an abstract socket, as a desktop session has them.
class Sandkasten : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the test starts the pool as another user";
        QProcess probe;
        probe.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     QStringLiteral("bwrap"), QStringLiteral("--ro-bind"), QStringLiteral("/"), QStringLiteral("/"),
                     QStringLiteral("--unshare-all"), QStringLiteral("true")});
        if (!probe.waitForFinished(10'000) || probe.exitCode() != 0)
            GTEST_SKIP() << "bubblewrap runs here for no user";
        ::chmod(QFile::encodeName(m_tmp.path()).constData(), 0755);
        for (const QString& ordner : {heim(), funde(), anderswo(), m_tmp.filePath(QStringLiteral(".X11-unix"))}) {
            QDir().mkdir(ordner);
            gehoertDemNutzer(ordner, ordner == heim() ? 0700 : 0755);
        }
        schreibe(heim() + QStringLiteral("/geheim"), "nur fuer mich\n", 0600);
        schreibe(funde() + QStringLiteral("/nachbar.mp4"), "ein anderer Fund\n");
        m_sockel.push_back(std::make_unique<Sockel>(QFile::encodeName(heim() + QStringLiteral("/bus"))));
        gehoertDemNutzer(heim() + QStringLiteral("/bus"), 0600);
        m_sockel.push_back(std::make_unique<Sockel>(QFile::encodeName(x11())));
        ::chmod(QFile::encodeName(x11()).constData(), 0777);
        m_sockel.push_back(std::make_unique<Sockel>('@' + abstrakt()));
        for (const auto& sockel : m_sockel)
            ASSERT_TRUE(sockel->da());
    }

    QString heim() const { return m_tmp.filePath(QStringLiteral("home")); }
    QString funde() const { return m_tmp.filePath(QStringLiteral("funde")); }
    QString anderswo() const { return m_tmp.filePath(QStringLiteral("anderswo")); }
    QString x11() const { return m_tmp.filePath(QStringLiteral(".X11-unix/X99")); }
    QByteArray abstrakt() const { return "kadrello-sandkasten-" + QByteArray::number(::getpid()); }

    // What a worker taken over by its file would try: the home's secret, the other finds, every socket.
    QByteArray versuche() const {
        return "verboten " + QFile::encodeName(heim()) + "/geheim\nverboten " + QFile::encodeName(funde()) +
               "/nachbar.mp4\nsockel " + QFile::encodeName(heim()) + "/bus\nsockel " + QFile::encodeName(x11()) +
               "\nabstrakt " + abstrakt() + '\n';
    }

    // Runs the pool as the user with `worker`, in the sandbox or not; its answer lines, sorted.
    QStringList alsNutzer(const QString& worker, bool eingesperrt, int anzahl, const QStringList& auftrag) const {
        QProcess lauf;
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert(QStringLiteral("HOME"), heim());
        lauf.setProcessEnvironment(umgebung);
        lauf.start(QStringLiteral("setpriv"),
                   QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups"), QStringLiteral(KADRELLO_SANDKASTEN_LAUF), worker,
                               eingesperrt ? QStringLiteral("ja") : QStringLiteral("nein"), QString::number(anzahl)} +
                       auftrag);
        EXPECT_TRUE(lauf.waitForFinished(90'000));
        QStringList zeilen =
            QString::fromUtf8(lauf.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        zeilen.sort();
        return zeilen;
    }

    QTemporaryDir m_tmp;
    std::vector<std::unique_ptr<Sockel>> m_sockel;
};

} // namespace

TEST_F(Sandkasten, einArbeiter_erreichtWederSockelNochPrivateDateienDesNutzers) {
    const QString sonde = funde() + QStringLiteral("/f0001000.mp4");
    schreibe(sonde, "lesen " + QFile::encodeName(sonde) + '\n' + versuche());

    EXPECT_EQ(alsNutzer(QStringLiteral(KADRELLO_SANDKASTEN_SONDE), true, 2, {QStringLiteral("auswertung"), sonde}),
              QStringList{QStringLiteral("f0001000.mp4 lesbar=0 dauer=1")});
    // Without the sandbox the same worker reaches all five: the checks see what they look for.
    EXPECT_EQ(alsNutzer(QStringLiteral(KADRELLO_SANDKASTEN_SONDE), false, 2, {QStringLiteral("auswertung"), sonde}),
              QStringList{QStringLiteral("f0001000.mp4 lesbar=0 dauer=6")});
}

// A repair reads the broken find, its raw copy and its references, which the user may have picked anywhere,
// their home included; it writes only its output. Nothing else of the user's is there.
TEST_F(Sandkasten, eineReparatur_siehtGenauDieDateienIhresAuftrags) {
    const QString kaputt = funde() + QStringLiteral("/f0002000.mp4");
    schreibe(kaputt, versuche());
    schreibe(funde() + QStringLiteral("/.f0002000.mp4.roh"), "roh\n");
    schreibe(anderswo() + QStringLiteral("/vorbild.mp4"), "vorbild\n");
    schreibe(heim() + QStringLiteral("/Urlaub.mov"), "vorbild\n", 0600);
    const QString ausgabe = funde() + QStringLiteral("/f0002000-repariert.mp4");
    const QStringList auftrag{QStringLiteral("reparatur"),
                              kaputt,
                              funde() + QStringLiteral("/.f0002000.mp4.roh"),
                              ausgabe,
                              anderswo() + QStringLiteral("/vorbild.mp4"),
                              heim() + QStringLiteral("/Urlaub.mov")};

    EXPECT_EQ(alsNutzer(QStringLiteral(KADRELLO_SANDKASTEN_SONDE), true, 2, auftrag),
              QStringList{QStringLiteral("repariert=1 bilder=1")});
    QFile geschrieben(ausgabe);
    ASSERT_TRUE(geschrieben.open(QIODevice::ReadOnly));
    EXPECT_EQ(geschrieben.readAll(), QByteArray("repariert"));
    geschrieben.remove();
    // Without the sandbox it reaches the home's secret, the other find and the sockets too.
    EXPECT_EQ(alsNutzer(QStringLiteral(KADRELLO_SANDKASTEN_SONDE), false, 2, auftrag),
              QStringList{QStringLiteral("repariert=1 bilder=6")});
}

// In the sandbox a worker takes a batch of queued finds; one that kills it costs only itself, and the real
// FFmpeg reading sees all it needs in the narrow view.
TEST_F(Sandkasten, einStapel_ueberlebtEinenAbsturz_undLiestEchteClips) {
    QStringList auftrag{QStringLiteral("auswertung")};
    for (const char* name : {"absturz.mp4", "gut-1.mp4", "gut-2.mp4", "gut-3.mp4"}) {
        const QString clip = funde() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_EQ(Medien::erzeuge(clip, {}), QString());
        gehoertDemNutzer(clip, 0600);
        auftrag << clip;
    }

    EXPECT_EQ(
        alsNutzer(QStringLiteral(KADRELLO_ATTRAPPE), true, 1, auftrag),
        (QStringList{QStringLiteral("absturz.mp4 lesbar=0 dauer=0"), QStringLiteral("gut-1.mp4 lesbar=1 dauer=2"),
                     QStringLiteral("gut-2.mp4 lesbar=1 dauer=2"), QStringLiteral("gut-3.mp4 lesbar=1 dauer=2")}));
}
