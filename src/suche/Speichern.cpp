// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/Speichern.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Counting starts at 1 with the bare name, so the first visible number is 2: "Clip 003", then
// "Clip 003 (2)". The placeholder is filled before `basis` is joined on, so a % in the name stays
// as it is.
QString mitZaehler(const QString& basis, int zaehler) {
    return zaehler < 2 ? basis : basis + QStringLiteral(" (%1)").arg(zaehler);
}

QString zitat(const QString& name) {
    return QStringLiteral("„") + name + QStringLiteral("“");
}

// lstat rather than stat, so a dangling link counts as taken too; rename would otherwise replace
// it.
bool gibtEs(const QByteArray& pfad) {
    struct stat info {};
    return ::lstat(pfad.constData(), &info) == 0;
}

// rename(2) that refuses to replace: RENAME_NOREPLACE where the file system knows it, otherwise a test
// just before the rename (a small race, but only with someone else writing into our brand-new folder).
int benenneUm(const QByteArray& alt, const QByteArray& neu) {
    if (::renameat2(AT_FDCWD, alt.constData(), AT_FDCWD, neu.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two mean that the file system or the kernel doesn't know the flag. Every other error
    // is final and goes to the caller, including the EEXIST on which `verschiebe` tries the next
    // name.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (gibtEs(neu))
        return EEXIST;
    return ::rename(alt.constData(), neu.constData()) == 0 ? 0 : errno;
}

} // namespace

QString Speichern::basisname(const std::optional<QDateTime>& datum, bool istAvchd, int nummer, bool repariert) {
    const QString zusatz = repariert ? QStringLiteral(" (repariert)") : QString();
    // An invalid date is treated like a missing one and falls through to the numbered name.
    if (datum && datum->isValid())
        return datum->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) + zusatz;
    // Padded with zeros to three digits but never cut: 7 gives "007", 1000 stays "1000".
    const QString nr = QStringLiteral("%1").arg(nummer, 3, 10, QLatin1Char('0'));
    return (istAvchd ? QStringLiteral("AVCHD-Clip ") : QStringLiteral("Clip ")) + nr + zusatz;
}

// mkdir is both the test and the creation, so the path returned is always a folder made by this
// call, even if another program is creating the same names. A failed mkpath isn't checked here;
// the mkdir after it then fails and supplies the reason.
Ergebnis<QString> Speichern::legeOrdnerAn(const QString& eltern, const QString& basis) {
    QDir().mkpath(eltern);
    for (int zaehler = 1;; ++zaehler) {
        const QString pfad = QDir(eltern).filePath(mitZaehler(basis, zaehler));
        if (::mkdir(QFile::encodeName(pfad).constData(), 0777) == 0)
            return pfad;
        if (errno != EEXIST)
            return Ergebnis<QString>::fehler(QStringLiteral("Der Ordner %1 ließ sich nicht anlegen: %2")
                                                 .arg(zitat(QFileInfo(pfad).fileName()), grund(errno)));
    }
}

// The name is tried by renaming, not looked up first, and only EEXIST leads to the next number;
// any other error ends the loop. Nothing is copied, so a target on another file system fails with
// EXDEV and the source stays where it is.
Ergebnis<QString> Speichern::verschiebe(const QString& quelle, const QString& ordner, const QString& basis,
                                        const QString& endung) {
    const QByteArray alt = QFile::encodeName(quelle);
    const QString punktEndung = endung.isEmpty() ? QString() : QLatin1Char('.') + endung;
    for (int zaehler = 1;; ++zaehler) {
        // The counter goes before the extension: "Clip 003 (2).mp4".
        const QString name = mitZaehler(basis, zaehler) + punktEndung;
        const QString ziel = QDir(ordner).filePath(name);
        const int fehler = benenneUm(alt, QFile::encodeName(ziel));
        if (fehler == 0)
            return ziel;
        if (fehler != EEXIST)
            return Ergebnis<QString>::fehler(QStringLiteral("%1 ließ sich nicht als %2 speichern: %3")
                                                 .arg(zitat(QFileInfo(quelle).fileName()), zitat(name), grund(fehler)));
    }
}

// Both loops above count on at EEXIST, so neither of them asks for its sentence. Unlisted values
// keep their number in the text.
QString Speichern::grund(int fehlerNummer) {
    switch (fehlerNummer) {
    case ENOENT:
        return QStringLiteral("Die Datei oder ihr Ordner existiert nicht mehr.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Dafür fehlt die Berechtigung.");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Auf dem Datenträger ist kein Platz mehr.");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfads ist kein Ordner.");
    case EEXIST:
    case ENOTEMPTY:
        return QStringLiteral("Unter diesem Namen gibt es schon etwas.");
    case EXDEV:
        return QStringLiteral("Quelle und Ziel liegen auf verschiedenen Datenträgern.");
    case ENAMETOOLONG:
        return QStringLiteral("Der Name ist zu lang.");
    case EIO:
        return QStringLiteral("Der Datenträger meldet einen Ein-/Ausgabefehler.");
    default:
        return QStringLiteral("Unerwarteter Fehler (Nummer %1).").arg(fehlerNummer);
    }
}
