// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/AnsichtUmgebung.h"

#include "ansichten/Dateimanager.h"
#include "laufwerke/Laufwerke.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>

namespace {

// Opens `dialog` over `eltern`; `gewaehlt` gets the first path chosen, unless the window went meanwhile. Not
// DontUseNativeDialog: where the platform theme offers the desktop's own chooser (the portal, GTK, KDE), Qt
// uses it; its widget dialog is the fallback.
void oeffne(QFileDialog* dialog, QWidget* eltern, std::function<void(const QString&)> gewaehlt) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> ziel(eltern);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, ziel, gewaehlt = std::move(gewaehlt)](int ende) {
        const QStringList pfade = dialog->selectedFiles();
        if (ende == QDialog::Accepted && !pfade.isEmpty() && ziel)
            gewaehlt(pfade.first());
    });
    dialog->open();
}

void waehleMitDialog(QWidget* eltern, const QString& start, std::function<void(const QString&)> gewaehlt) {
    auto* dialog = new QFileDialog(eltern);
    dialog->setDirectory(start);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::ReadOnly, false); // new folders may be made from the dialog
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Hier speichern"));
    oeffne(dialog, eltern, std::move(gewaehlt));
}

void waehleClipMitDialog(QWidget* eltern, const QString& start, std::function<void(const QString&)> gewaehlt) {
    auto* dialog = new QFileDialog(eltern);
    dialog->setDirectory(start);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowTitle(QStringLiteral("Unbeschädigten Clip derselben Kamera wählen"));
    dialog->setNameFilters({QStringLiteral("Videos (*.mp4 *.MP4 *.mov *.MOV *.m4v *.M4V *.3gp *.3GP *.3g2 *.3G2)"),
                            QStringLiteral("Alle Dateien (*)")});
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Diesen Clip nehmen"));
    oeffne(dialog, eltern, std::move(gewaehlt));
}

void waehleAbbildMitDialog(QWidget* eltern, const QString& start, std::function<void(const QString&)> gewaehlt) {
    auto* dialog = new QFileDialog(eltern);
    dialog->setDirectory(start);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowTitle(QStringLiteral("Abbilddatei einer Karte wählen"));
    dialog->setNameFilters({QStringLiteral("Abbilddateien (*.img *.IMG *.dd *.DD *.bin *.BIN *.raw *.RAW)"),
                            QStringLiteral("Alle Dateien (*)")});
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Darin suchen"));
    oeffne(dialog, eltern, std::move(gewaehlt));
}

} // namespace

AnsichtUmgebung AnsichtUmgebung::standard(std::shared_ptr<AuswertungsPool> pool) {
    AnsichtUmgebung umgebung;
    umgebung.laufwerke = Laufwerke::liesListe;
    umgebung.testAbbilder = [] { return Laufwerke::testAbbilder(); };
    umgebung.freierPlatz = [](const QString& ordner) { return Laufwerke::freierPlatz(ordner); };
    umgebung.istFat = [](const QString& ordner) { return Laufwerke::istFat(ordner); };
    umgebung.liegt = [](const QString& ordner, const Laufwerk& laufwerk) { return Laufwerke::liegt(ordner, laufwerk); };
    umgebung.waehleOrdner = waehleMitDialog;
    umgebung.waehleClip = waehleClipMitDialog;
    umgebung.waehleAbbild = waehleAbbildMitDialog;
    umgebung.zeigeOrdner = Dateimanager::zeige;
    umgebung.spieleAb = [](const QString& clip) { return QDesktopServices::openUrl(QUrl::fromLocalFile(clip)); };
    // ~/.config/kadrello/kadrello.conf
    umgebung.einstellungen = std::make_shared<QSettings>(QStringLiteral("kadrello"), QStringLiteral("kadrello"));
    umgebung.variable = [](const char* name) -> std::optional<QByteArray> {
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qgetenv(name);
    };
    umgebung.suche = SucheUmgebung::standard(std::move(pool));
    umgebung.systemBus = [] { return QDBusConnection::systemBus(); };
    umgebung.sitzungsBus = [] { return QDBusConnection::sessionBus(); };
    return umgebung;
}
