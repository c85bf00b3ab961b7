// SPDX-License-Identifier: GPL-3.0-or-later
// How the driver ends when the world around it changes: a destination filled to the last byte, the driver
// itself killed, the source taken away, and a source read before PhotoRec ever drew its status.

#include "TreiberHilfe.h"
#include "support/Karte.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace TreiberHilfe;
using namespace std::chrono_literals;

namespace {

QString photorec() {
    return QStringLiteral("/usr/bin/photorec");
}

// Every process below `wurzel`, found through the parent field of /proc/<pid>/stat.
QList<qint64> nachkommen(qint64 wurzel) {
    QHash<qint64, QList<qint64>> kinder;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        const QString stat = lies(QStringLiteral("/proc/%1/stat").arg(pid));
        const QStringList felder = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (felder.size() > 1)
            kinder[felder[1].toLongLong()].append(pid.toLongLong());
    }
    QList<qint64> alle;
    QList<qint64> offen{wurzel};
    while (!offen.isEmpty())
        for (const qint64 kind : kinder.value(offen.takeLast()))
            alle.append(kind), offen.append(kind);
    return alle;
}

// A process that still runs: a zombie has ended and only waits for a parent that is gone.
bool laeuft(qint64 pid) {
    const QString stat = lies(QStringLiteral("/proc/%1/stat").arg(pid));
    const QString zustand = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2, 1);
    return !zustand.isEmpty() && zustand != QLatin1String("Z") && zustand != QLatin1String("X");
}

QString letzteStatuszeile(const QString& arbeit) {
    const QStringList zeilen = lies(arbeit + QStringLiteral("/.fortschritt"))
                                   .split(QLatin1Char('\n'))
                                   .filter(QStringLiteral("Reading sector"));
    return zeilen.value(zeilen.size() - 1);
}

class TreiberEnden : public ::testing::Test {
protected:
    static void TearDownTestSuite() { s_ordner.reset(); }

    // A large sparse card that keeps PhotoRec busy for minutes, built once per test process.
    static const QString& grosseKarte() {
        static const QString pfad = [] {
            s_ordner = std::make_unique<QTemporaryDir>();
            const QString abbild = s_ordner->filePath(QStringLiteral("gross.img"));
            EXPECT_EQ(Karte::baueGross(abbild, s_ordner->path()), QString());
            return abbild;
        }();
        return pfad;
    }

    void SetUp() override {
        m_arbeit = m_tmp.filePath(QStringLiteral("arbeit"));
        QDir().mkdir(m_arbeit);
    }

    bool zeigtStatus() const {
        return warteAuf([&] { return !letzteStatuszeile(m_arbeit).isEmpty(); }, 30s);
    }

    void TearDown() override {
        if (!m_sockelordner.isEmpty())
            QDir(m_sockelordner).removeRecursively();
    }

    static inline std::unique_ptr<QTemporaryDir> s_ordner;
    QString m_sockelordner;
    QTemporaryDir m_tmp;
    QString m_arbeit;
};

} // namespace

// The end marker's room is taken at the start: filled to the last byte later, the destination still learns
// that it was full, and not merely that its driver vanished.
TEST_F(TreiberEnden, zielOhneFreiesByte_meldetVoll) {
    const QString klein = m_tmp.filePath(QStringLiteral("klein"));
    QDir().mkdir(klein);
    if (::mount("tmpfs", QFile::encodeName(klein).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "Ein tmpfs lässt sich hier nicht einhängen: " << std::strerror(errno);
    const QString arbeit = klein + QStringLiteral("/arbeit");
    QDir().mkdir(arbeit);
    // Fills the destination up and then gives `frei` bytes back.
    const auto fuelle = [&](const QString& name, off_t frei) {
        const int fd = ::open(QFile::encodeName(klein + QLatin1Char('/') + name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray block(4096, 'x');
        off_t geschrieben = 0;
        for (ssize_t n; (n = ::write(fd, block.constData(), block.size())) > 0;)
            geschrieben += n;
        EXPECT_EQ(::ftruncate(fd, std::max<off_t>(0, geschrieben - frei)), 0);
        ::close(fd);
    };
    // Room for the driver's and PhotoRec's small files but not for the first clip, so that PhotoRec meets the
    // full destination however fast it carves; then the rest is taken to the last byte.
    fuelle(QStringLiteral("fueller.1"), 64 * 1024);

    auto prozess = starte({photorec(), grosseKarte(), arbeit});
    ASSERT_TRUE(warteAuf([&] { return QFileInfo::exists(arbeit + QStringLiteral("/ablage/fund.1")); }, 10s));
    fuelle(QStringLiteral("fueller.2"), 0);
    const bool beendet = prozess->waitForFinished(40'000);
    const QString fertig = lies(arbeit + QStringLiteral("/.fertig"));
    if (!beendet)
        prozess->kill(), prozess->waitForFinished();
    ::umount2(QFile::encodeName(klein).constData(), MNT_DETACH);

    EXPECT_TRUE(beendet);
    EXPECT_EQ(fertig, QStringLiteral("voll\n"));
}

// A driver killed outright takes its tmux server and PhotoRec along within seconds.
TEST_F(TreiberEnden, getoeteterTreiber_hinterlaesstKeinenProzess) {
    auto prozess = starte({photorec(), grosseKarte(), m_arbeit});
    ASSERT_TRUE(zeigtStatus());
    const QList<qint64> kinder = nachkommen(prozess->processId());
    ASSERT_GE(kinder.size(), 3); // the tmux server, the pane's shell and PhotoRec at least

    // A killed driver can't remove its socket's folder; the test does.
    for (const qint64 pid : kinder) {
        const QStringList teile = lies(QStringLiteral("/proc/%1/cmdline").arg(pid)).split(QChar(u'\0'));
        if (teile.value(1) == QLatin1String("-S") && teile.value(2).contains(QStringLiteral("kadrello-tmux.")))
            m_sockelordner = QFileInfo(teile.value(2)).absolutePath();
    }

    ::kill(static_cast<pid_t>(prozess->processId()), SIGKILL);
    prozess->waitForFinished();

    EXPECT_TRUE(warteAuf([&] { return std::none_of(kinder.cbegin(), kinder.cend(), laeuft); }, 5s));
    EXPECT_TRUE(prozesseMit(m_arbeit).isEmpty()) << prozesseMit(m_arbeit).join(QLatin1Char(' ')).toStdString();
}

// The tmux socket lives in a private folder of its own, which is gone once the driver has ended.
TEST_F(TreiberEnden, tmuxSockel_liegtPrivat_undVergeht) {
    auto prozess = starte({photorec(), grosseKarte(), m_arbeit});
    ASSERT_TRUE(zeigtStatus());
    QString sockel;
    for (const qint64 pid : nachkommen(prozess->processId())) {
        const QStringList teile = lies(QStringLiteral("/proc/%1/cmdline").arg(pid)).split(QChar(u'\0'));
        if (QFileInfo(teile.value(0)).fileName() == QLatin1String("tmux") && teile.value(1) == QLatin1String("-S"))
            sockel = teile.value(2);
    }
    ASSERT_FALSE(sockel.isEmpty());
    const QFileInfo ordner(QFileInfo(sockel).absolutePath());
    EXPECT_FALSE(ordner.fileName().startsWith(QStringLiteral("tmux-"))) << sockel.toStdString();
    EXPECT_EQ(ordner.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                                      QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());

    QFile(m_arbeit + QStringLiteral("/.stopp")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(prozess->waitForFinished(20'000));
    EXPECT_FALSE(QFileInfo::exists(ordner.filePath()));
}

// An image taken away mid-search is noticed like a pulled card: PhotoRec is stopped cleanly and the end
// marker tells why.
TEST_F(TreiberEnden, verschwundeneQuelle_meldetEntfernt) {
    const QString abbild = m_tmp.filePath(QStringLiteral("karte.img"));
    ASSERT_EQ(::link(QFile::encodeName(grosseKarte()).constData(), QFile::encodeName(abbild).constData()), 0);
    auto prozess = starte({photorec(), abbild, m_arbeit});
    ASSERT_TRUE(zeigtStatus());

    QFile::remove(abbild);

    ASSERT_TRUE(prozess->waitForFinished(20'000));
    EXPECT_EQ(lies(m_arbeit + QStringLiteral("/.fertig")), QStringLiteral("entfernt\n"));
    EXPECT_TRUE(reportGeschlossen(m_arbeit));
    EXPECT_TRUE(prozesseMit(m_arbeit).isEmpty());
}

// The driver follows its work folder by its descriptor: renaming the destination during a search neither
// ends it nor loses PhotoRec, and the window's stop still reaches it under the new name.
TEST_F(TreiberEnden, umbenanntesZiel_suchtWeiter_undEndetAufStopp) {
    const QString ziel = m_tmp.filePath(QStringLiteral("ziel"));
    QDir().mkpath(ziel + QStringLiteral("/arbeit"));
    auto prozess = starte({photorec(), grosseKarte(), ziel + QStringLiteral("/arbeit")});
    ASSERT_TRUE(warteAuf([&] { return !letzteStatuszeile(ziel + QStringLiteral("/arbeit")).isEmpty(); }, 30s));

    const QString neu = m_tmp.filePath(QStringLiteral("umbenannt"));
    ASSERT_TRUE(QDir().rename(ziel, neu));
    const QString arbeit = neu + QStringLiteral("/arbeit");
    const qint64 vorher = QFileInfo(arbeit + QStringLiteral("/.fortschritt")).size();
    EXPECT_TRUE(warteAuf([&] { return QFileInfo(arbeit + QStringLiteral("/.fortschritt")).size() > vorher; }, 10s))
        << "the driver writes its status on under the new name";
    EXPECT_FALSE(QFileInfo::exists(arbeit + QStringLiteral("/.fertig")));
    EXPECT_EQ(prozess->state(), QProcess::Running);

    QFile(arbeit + QStringLiteral("/.stopp")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(prozess->waitForFinished(20'000));
    EXPECT_EQ(lies(arbeit + QStringLiteral("/.fertig")), QStringLiteral("gestoppt\n"));
    EXPECT_TRUE(reportGeschlossen(arbeit));
    EXPECT_TRUE(prozesseMit(arbeit).isEmpty() && prozesseMit(ziel).isEmpty());
}

// PhotoRec draws its status at most once a second; a source read faster still ends with a status line that
// names the last pass and the whole sector count.
TEST_F(TreiberEnden, schnellGeleseneQuelle_hinterlaesstLetztenStatus) {
    const QString abbild = m_tmp.filePath(QStringLiteral("klein.img"));
    {
        QFile datei(abbild);
        ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
        ASSERT_TRUE(datei.resize(16 << 20));
    }

    ASSERT_EQ(laufe({photorec(), abbild, m_arbeit}), 0);

    EXPECT_EQ(lies(m_arbeit + QStringLiteral("/.fertig")), QStringLiteral("normal\n"));
    EXPECT_EQ(letzteStatuszeile(m_arbeit), QStringLiteral("Pass 1 - Reading sector      32768/32768, 0 files found"));
}
