// SPDX-License-Identifier: GPL-3.0-or-later
#include "WurzelHilfe.h"

#include "support/Karte.h"
#include "support/Medien.h"
#include "support/Warten.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WurzelHilfe {

Antwort helfer(const QStringList& argumente, const QString& uid, bool echt, const QMap<QString, QString>& umgebung,
               int fristMs) {
    QProcess prozess;
    QProcessEnvironment env;
    if (!uid.isEmpty())
        env.insert(QStringLiteral("PKEXEC_UID"), uid);
    for (auto it = umgebung.begin(); it != umgebung.end(); ++it)
        env.insert(it.key(), it.value());
    prozess.setProcessEnvironment(env);
    prozess.start(echt ? QStringLiteral(KADRELLO_KARTENHELFER_ECHT) : QStringLiteral(KADRELLO_KARTENHELFER_TEST),
                  argumente);
    if (!prozess.waitForFinished(fristMs))
        return {};
    return {prozess.exitStatus() == QProcess::NormalExit ? prozess.exitCode() : -1,
            prozess.readAllStandardOutput().trimmed()};
}

// Needs root, since setpriv changes the uid and gid and drops the extra groups. The caller must
// hold on to the returned pointer: destroying a QProcess kills what it still runs.
std::unique_ptr<QProcess> alsAngreifer(const QString& skript, const QString& ort, const QStringList& argumente) {
    auto prozess = std::make_unique<QProcess>();
    prozess->setWorkingDirectory(ort);
    prozess->setProcessChannelMode(QProcess::MergedChannels);
    // After `-c` and the script, bash takes the next word as $0; "angreifer" fills that place so
    // that `argumente` begin at $1.
    prozess->start(QStringLiteral("setpriv"),
                   QStringList{QStringLiteral("--reuid=%1").arg(kNutzer), QStringLiteral("--regid=%1").arg(kNutzer),
                               QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral("/bin/bash"),
                               QStringLiteral("-c"), skript, QStringLiteral("angreifer")} +
                       argumente);
    prozess->waitForStarted();
    return prozess;
}

QString alsNutzer(const QString& skript, const QStringList& argumente, const QString& ort) {
    auto prozess = alsAngreifer(skript, ort, argumente);
    // After a minute the output so far is returned, and the script is killed as `prozess` goes out
    // of scope.
    prozess->waitForFinished(60'000);
    return QString::fromUtf8(prozess->readAll()).trimmed();
}

QList<qint64> prozesseIn(const QString& ordner) {
    QList<qint64> treffer;
    // The kernel shows each cwd with links resolved, so the folder must be resolved too before
    // comparing. For a folder that doesn't exist this is empty, and only the command line can
    // match.
    const QString echt = QFileInfo(ordner).canonicalFilePath();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        const QString wo = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The added slash keeps /tmp/a from matching a process in /tmp/ab. The command line is
        // searched for the path as the caller wrote it. A process that ends meanwhile yields
        // neither and is passed over.
        const bool darin = (!echt.isEmpty() && (wo == echt || wo.startsWith(echt + QLatin1Char('/')))) ||
                           (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(ordner.toUtf8()));
        if (darin && pid.toLongLong() != ::getpid())
            treffer.append(pid.toLongLong());
    }
    return treffer;
}

QByteArray kartenAbdruck(const QString& abbild) {
    const int fd = ::open(QFile::encodeName(abbild).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QCryptographicHash summe(QCryptographicHash::Sha256);
    QByteArray puffer(1 << 20, Qt::Uninitialized);
    for (off_t daten = ::lseek(fd, 0, SEEK_DATA); daten >= 0; daten = ::lseek(fd, daten, SEEK_DATA)) {
        const off_t loch = ::lseek(fd, daten, SEEK_HOLE);
        summe.addData(QByteArray::number(qint64{daten}) + ':' + QByteArray::number(qint64{loch}) + ';');
        for (off_t pos = daten; pos < loch;) {
            const ssize_t n =
                ::pread(fd, puffer.data(), static_cast<size_t>(std::min<off_t>(loch - pos, puffer.size())), pos);
            if (n <= 0)
                break;
            summe.addData(QByteArrayView(puffer.constData(), n));
            pos += n;
        }
        daten = loch;
    }
    ::close(fd);
    return summe.result().toHex();
}

QMap<QString, QString> abdruck(const QString& ordner) {
    QMap<QString, QString> eintraege;
    QDirIterator alles(ordner, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (alles.hasNext()) {
        const QString pfad = alles.next();
        // lstat describes a link itself, not its target. A root-owned file with mode 0644 becomes
        // "0:0 100644" plus its checksum; the leading 100 is the file type.
        struct stat info {};
        ::lstat(QFile::encodeName(pfad).constData(), &info);
        QString wert = QStringLiteral("%1:%2 %3").arg(info.st_uid).arg(info.st_gid).arg(info.st_mode, 0, 8);
        // Only regular files have content to sum; opening a FIFO, for instance, could block.
        if (S_ISREG(info.st_mode))
            wert += QLatin1Char(' ') + QString::fromLatin1(E2e::pruefsumme(pfad).toHex());
        eintraege.insert(pfad, wert);
    }
    return eintraege;
}

Schauplatz::Schauplatz(qint64 kartenGroesse, const Kartenbau& baue, const Fehlerplatte::Bereiche& kaputt) {
    ::chmod(QFile::encodeName(tmp.path()).constData(), 0755);
    abbild = tmp.filePath(QStringLiteral("karte.img"));
    if (baue) {
        grund = baue(tmp.path(), abbild);
    } else {
        const QString clip = tmp.filePath(QStringLiteral("clip.mp4"));
        const QString karte = QStringLiteral("DCIM/100TEST/MVI_0001.MP4");
        grund = Medien::erzeuge(clip, {});
        if (grund.isEmpty())
            grund = Karte::baue(abbild, kartenGroesse, {{karte, clip}}, {karte});
    }
    if (!grund.isEmpty())
        return;
    if (!kaputt.empty()) {
        platte = std::make_unique<Fehlerplatte>(abbild, kaputt);
        grund = platte->grund();
        if (!grund.isEmpty())
            return;
    }
    schleife = std::make_unique<E2e::Schleifengeraet>(platte ? platte->datei() : abbild);
    if (schleife->geraet().isEmpty()) {
        grund = schleife->grund();
        schleife.reset();
        return;
    }
    kanarien = tmp.filePath(QStringLiteral("kanarien"));
    QDir().mkpath(kanarien + QStringLiteral("/versteck"));
    ::chmod(QFile::encodeName(kanarien).constData(), 0700);
    for (const auto& [name, inhalt] :
         {std::pair{"geheim", "nur fuer root\n"}, std::pair{"passwd", "root:x:0:0::/root:/bin/bash\n"}}) {
        QFile datei(kanarien + QLatin1Char('/') + QLatin1String(name));
        datei.open(QIODevice::WriteOnly);
        datei.write(inhalt);
    }
    m_kanarienVorher = abdruck(kanarien);
    m_karteVorher = kartenAbdruck(abbild);

    ziel = tmp.filePath(QStringLiteral("ziel"));
    arbeit = ziel + QStringLiteral("/arbeit");
    QDir().mkpath(arbeit);
    ::chmod(QFile::encodeName(arbeit).constData(), 0700);
    for (const QString& ordner : {ziel, arbeit})
        ::chown(QFile::encodeName(ordner).constData(), kNutzer, kNutzer);
}

QString Schauplatz::fertig(const QString& ordner, int fristMs) const {
    const QString datei = (ordner.isEmpty() ? arbeit : ordner) + QStringLiteral("/.fertig");
    // Each poll makes a new QFileInfo, so no cached answer is reused. If time runs out the open
    // below fails and the word is empty, just as for an empty file.
    warteBis([&] { return QFileInfo(datei).isFile(); }, fristMs);
    QFile wort(datei);
    return wort.open(QIODevice::ReadOnly) ? QString::fromUtf8(wort.readAll()).trimmed() : QString();
}

void Schauplatz::pruefeUnversehrt(bool allesDesNutzers) const {
    EXPECT_EQ(abdruck(kanarien), m_kanarienVorher) << "root's files must stay as they were";
    EXPECT_EQ(kartenAbdruck(abbild), m_karteVorher) << "the card must only be read";
    if (!allesDesNutzers)
        return;
    for (const auto& [pfad, wert] : abdruck(ziel).asKeyValueRange())
        EXPECT_TRUE(wert.startsWith(QStringLiteral("%1:").arg(kNutzer)))
            << pfad.toStdString() << " " << wert.toStdString();
}

} // namespace WurzelHilfe
