// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/Suche.h"

#include "fund/AuswertungsPool.h"
#include "fund/Reparaturen.h"
#include "gemeinsam/Deskriptor.h"
#include "gemeinsam/Logbuch.h"
#include "gemeinsam/Prozess.h"
#include "suche/SucheTexte.h"
#include "treiber/Protokoll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using SucheTexte::nichtGestartet;

QString karteBenutzt() {
    return QStringLiteral("Die Karte wird gerade von einem anderen Programm benutzt. Schließ es und starte die Suche "
                          "noch einmal.");
}

// The sentence for the card door's refusal word.
QString absageText(const QByteArray& wort) {
    using Protokoll::Absage;
    const std::optional<Absage> absage =
        Protokoll::absage(std::string_view(wort.constData(), static_cast<std::size_t>(wort.size())));
    if (!absage)
        return nichtGestartet(QStringLiteral("Das Programm, das die Karte öffnet, gab eine unbekannte Antwort."));
    switch (*absage) {
    case Absage::Karte:
        return QStringLiteral("Dieses Laufwerk kann Kadrello nicht durchsuchen.");
    case Absage::Eingehaengt:
        return karteBenutzt();
    case Absage::Ordner:
        return QStringLiteral("In diesem Ordner kann Kadrello die Karte nicht sicher durchsuchen. Wähl einen anderen "
                              "Ordner.");
    case Absage::Programm:
        return QStringLiteral("Kadrello ist nicht vollständig installiert: PhotoRec, tmux oder GNU ddrescue fehlt.");
    case Absage::Argumente:
        return QStringLiteral("Kadrello ist nicht vollständig installiert: das Programm, das die Karte öffnet, passt "
                              "nicht zu dieser Version.");
    case Absage::Nutzer:
        return nichtGestartet(QStringLiteral("Die Anmeldung nannte keinen Benutzer, für den Kadrello die Karte öffnen "
                                             "darf."));
    case Absage::Freigabe:
        return nichtGestartet(QStringLiteral("Die Karte ließ sich nicht für diese Suche lesbar machen."));
    }
    return nichtGestartet({});
}

// A bare name is looked up in PATH, as the shell will do.
bool findetProgramm(const QString& pfad) {
    if (!pfad.contains(QLatin1Char('/')))
        return !QStandardPaths::findExecutable(pfad).isEmpty();
    const QFileInfo info(pfad);
    return info.isFile() && info.isExecutable();
}

// The folder as the kernel resolves it, created first when missing: "a/link/../b" is the b beside the link's
// target, where a textual clean-up would make it a/b. Nothing when it can't be made or resolved.
std::optional<QString> echterOrdner(const QString& pfad) {
    if (pfad.isEmpty() || !QDir().mkpath(pfad))
        return std::nullopt;
    const std::unique_ptr<char, decltype(&std::free)> echt(::realpath(QFile::encodeName(pfad).constData(), nullptr),
                                                           &std::free);
    if (!echt)
        return std::nullopt;
    const QString aufgeloest = QFile::decodeName(echt.get());
    if (QFile::encodeName(aufgeloest) == echt.get())
        return QFileInfo(aufgeloest).isDir() ? std::optional(aufgeloest) : std::nullopt;
    // The kernel's answer holds bytes a QString can't carry; the path as given reaches the same folder as long
    // as it has no ".." that Qt could clean away.
    if (pfad.split(QLatin1Char('/')).contains(QStringLiteral("..")) || !QFileInfo(pfad).isDir())
        return std::nullopt;
    return pfad;
}

// A folder no other process can have prepared: mkdtemp makes it 0700 under an unguessable name and fails
// rather than take over one that exists.
std::optional<QString> legeArbeitsordnerAn(const QString& ziel, const QString& stempel) {
    const std::optional<QString> basis = echterOrdner(ziel);
    if (!basis)
        return std::nullopt;
    QByteArray muster =
        QFile::encodeName(*basis + QStringLiteral("/.kadrello-suche-") + stempel + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(muster.data()))
        return std::nullopt;
    return QFile::decodeName(muster);
}

// The deepest path a search makes below its destination: the work folder with its time stamp and random
// part, "/ablage/fund.<n>/", and a repair's hidden file named after a carved file with a suffix, with room
// to spare.
constexpr qsizetype tiefsterPfad = 200;

bool passtInPfadGrenze(const QString& ziel) {
    return QFile::encodeName(QFileInfo(ziel).absoluteFilePath()).size() + tiefsterPfad < PATH_MAX;
}

// Only a regular file or a block device is an image; anything else (a FIFO, a terminal) could block or
// answer something else on every read, so it is never even opened.
bool istLesbareDatei(const QString& pfad) {
    const QByteArray name = QFile::encodeName(pfad);
    struct stat art {};
    if (::stat(name.constData(), &art) != 0 || !(S_ISREG(art.st_mode) || S_ISBLK(art.st_mode)))
        return false;
    const Deskriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    return fd && ::fstat(fd.get(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
}

} // namespace

Suche::Suche(SucheUmgebung umgebung, QObject* parent)
    : QObject(parent), m_umgebung(std::move(umgebung)), m_timer(new QTimer(this)),
      m_waechter(new QFileSystemWatcher(this)) {
    m_timer->setInterval(m_umgebung.takt);
    connect(m_timer, &QTimer::timeout, this, &Suche::ticke);
    connect(m_waechter, &QFileSystemWatcher::directoryChanged, this, &Suche::ordnerGeaendert);
    m_reparaturen = new Reparaturen(
        [this](std::shared_ptr<Fund> fund) {
            nimmAuf(std::move(fund));
            const auto zeile = static_cast<int>(m_funde.size()) - 1;
            emit fundeAngehaengt(zeile, zeile);
        },
        *m_umgebung.pool, this);
    connect(m_reparaturen, &Reparaturen::fortschrittGeaendert, this, &Suche::aktualisiereNacharbeit);
    connect(m_reparaturen, &Reparaturen::abgelehnt, this, &Suche::reparaturAbgelehnt);
}

void Suche::nimmAuf(std::shared_ptr<Fund> fund) {
    // Queued, so that the repairs have planned what the last verdict lets them start before it is counted.
    if (!fund->beurteilt())
        connect(fund.get(), &Fund::lesbarGeaendert, this, &Suche::aktualisiereNacharbeit, Qt::QueuedConnection);
    m_fundNachUrl.insert(fund->url(), fund);
    m_funde.append(std::move(fund));
}

void Suche::entferne(const std::function<bool(const Fund&)>& weg) {
    // From the end, so the rows before a run keep their numbers while it goes.
    auto ende = static_cast<int>(m_funde.size());
    while (ende > 0) {
        if (!weg(*m_funde[ende - 1])) {
            --ende;
            continue;
        }
        int anfang = ende - 1;
        while (anfang > 0 && weg(*m_funde[anfang - 1]))
            --anfang;
        for (int i = anfang; i < ende; ++i)
            m_fundNachUrl.remove(m_funde[i]->url());
        m_funde.remove(anfang, ende - anfang);
        emit fundeEntfernt(anfang, ende - 1);
        ende = anfang;
    }
}

void Suche::zieheVor(int von, int bis) {
    QSet<QString> pfade;
    for (int zeile = std::max(von, 0); zeile <= bis && zeile < m_funde.size(); ++zeile)
        pfade.insert(m_funde[zeile]->url());
    m_umgebung.pool->ziehVor(pfade);
}

void Suche::repariereMit(const std::shared_ptr<Fund>& fund, const QString& referenz) {
    if (m_zustand.art == Zustand::Art::Fertig || m_zustand.art == Zustand::Art::Abgebrochen)
        m_reparaturen->repariereMit(fund, referenz);
}

void Suche::aktualisiereNacharbeit() {
    Nacharbeit neu;
    if (m_zustand.art == Zustand::Art::Fertig || m_zustand.art == Zustand::Art::Abgebrochen) {
        const auto beurteilt =
            std::count_if(m_funde.cbegin(), m_funde.cend(), [](const auto& fund) { return fund->beurteilt(); });
        if (beurteilt < m_funde.size())
            neu = {Nacharbeit::Art::Pruefen, static_cast<int>(beurteilt), static_cast<int>(m_funde.size())};
        else if (m_reparaturen->laufen())
            neu = {Nacharbeit::Art::Reparieren, m_reparaturen->erledigt(), m_reparaturen->gesamt()};
    }
    if (m_nacharbeit == neu)
        return;
    m_nacharbeit = neu;
    emit nacharbeitGeaendert();
}

Suche::~Suche() = default;

const Suche::Durchsuchung& Suche::durchsuchung() const {
    static const Durchsuchung keine;
    return m_durchsuchung ? *m_durchsuchung : keine;
}

std::optional<QString> Suche::ordner() const {
    if (const auto& ordner = durchsuchung().ordner)
        return ordner->pfad;
    return std::nullopt;
}

std::optional<Suche::Durchsuchung> Suche::ersetze(std::optional<Durchsuchung> neu) {
    ++m_lauf;
    beendeBeobachtung();
    std::optional<Durchsuchung> alt = std::exchange(m_durchsuchung, std::move(neu));
    leereFunde();
    setzeFortschritt({});
    return alt;
}

QString Suche::stempel(const QDateTime& zeit) {
    return zeit.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}
QString Suche::tag(const QDateTime& zeit) {
    return zeit.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH-mm"));
}

QList<std::shared_ptr<Fund>> Suche::ausgewaehlte() const {
    QList<std::shared_ptr<Fund>> auswahl;
    for (const auto& fund : m_funde)
        if (fund->ausgewaehlt())
            auswahl.append(fund);
    return auswahl;
}

void Suche::setzeZustand(Zustand zustand) {
    if (m_zustand == zustand)
        return;
    m_zustand = std::move(zustand);
    // Whoever learns that the search ended learns in the same breath whether its finds can be saved yet.
    aktualisiereNacharbeit();
    emit zustandGeaendert();
}

void Suche::setzeFortschritt(const Fortschritt& fortschritt) {
    if (m_fortschritt == fortschritt)
        return;
    m_fortschritt = fortschritt;
    emit fortschrittGeaendert();
}

void Suche::leereFunde() {
    m_reparaturen->verwirf();
    m_fundNachUrl.clear();
    if (m_funde.isEmpty())
        return;
    const auto anzahl = static_cast<int>(m_funde.size());
    m_funde.clear();
    emit fundeEntfernt(0, anzahl - 1);
}

void Suche::starte(const Laufwerk& laufwerk, const QString& ziel, bool zuerstSichern) {
    // Every clip written there could overwrite one still to be found; nothing is written at all.
    if (m_umgebung.liegt(ziel, laufwerk)) {
        setzeZustand(Zustand::fehler(QStringLiteral("Dieser Ordner liegt auf der Karte selbst. Gerettete Clips würden "
                                                    "dort andere überschreiben.")));
        return;
    }
    // The copy would stop at 4 GiB with nothing searched, after however long the card took to read that far.
    if (zuerstSichern && laufwerk.groesse > Laufwerke::groessteFatDatei && m_umgebung.istFat(ziel)) {
        setzeZustand(Zustand::fehler(QStringLiteral("Ein Abbild dieser Karte passt nicht auf diesen Speicherort: FAT32 "
                                                    "nimmt keine Dateien über 4 GB an. Wähle einen Ordner auf einem "
                                                    "Laufwerk mit exFAT, NTFS oder ext4.")));
        return;
    }
    if (laufwerk.istAbbild && !istLesbareDatei(laufwerk.id)) {
        setzeZustand(Zustand::fehler(QStringLiteral("„%1“ ist keine Abbilddatei, die Kadrello lesen kann.")
                                         .arg(QFileInfo(laufwerk.id).fileName())));
        return;
    }
    // Launching without a driver or a carver would only give a search that never ends.
    if (const std::optional<QString> fehlt = laufwerk.istAbbild ? fehltZumDurchsuchen() : std::nullopt) {
        qCWarning(lcSuche) << "cannot search an image:" << *fehlt << "is missing";
        setzeZustand(
            Zustand::fehler(QStringLiteral("Kadrello ist nicht vollständig installiert: %1 fehlt.").arg(*fehlt)));
        return;
    }
    if (!passtInPfadGrenze(ziel)) {
        setzeZustand(Zustand::fehler(QStringLiteral("Der Pfad dieses Ordners ist zu lang für die Dateien der Suche. "
                                                    "Wähl einen Ordner weiter oben.")));
        return;
    }
    const std::optional<QString> ordner = legeArbeitsordnerAn(ziel, stempel(m_umgebung.jetzt()));
    if (!ordner) {
        setzeZustand(Zustand::fehler(QStringLiteral("Im gewählten Ordner kann Kadrello nicht schreiben.")));
        return;
    }
    Durchsuchung neu;
    neu.ordner = Arbeitsordner{*ordner, Ordnersperre(*ordner), {}, {}, false};
    neu.laufwerk = laufwerk;
    neu.zuerstSichern = zuerstSichern;
    ersetze(std::move(neu));

    if (laufwerk.istAbbild) {
        starteAbbild();
        return;
    }
    const Ergebnis<QString> helfer = m_umgebung.kartenHelfer();
    if (!helfer)
        setzeZustand(Zustand::fehler(helfer.beschreibung()));
    else
        starteKarte(helfer.wert());
}

std::optional<QString> Suche::fehltZumDurchsuchen() const {
    const QFileInfo treiber(m_umgebung.ressource(QStringLiteral("kadrello-treiber")));
    if (!treiber.isFile() || !treiber.isExecutable())
        return QStringLiteral("der Suchtreiber kadrello-treiber");
    if (!findetProgramm(m_umgebung.ressource(QStringLiteral("photorec"))))
        return QStringLiteral("PhotoRec (Paket „testdisk“)");
    return std::nullopt;
}

void Suche::starteAbbild() {
    // setsid -f puts the driver into a session of its own: closing the window or quitting never kills it,
    // so it can always write its end marker.
    QStringList argumente{QStringLiteral("-f"), m_umgebung.ressource(QStringLiteral("kadrello-treiber")),
                          m_umgebung.ressource(QStringLiteral("photorec")), m_durchsuchung->laufwerk->id, pfad()};
    if (m_durchsuchung->zuerstSichern)
        argumente.insert(2, QString::fromLatin1(Protokoll::sichern));
    auto prozess = std::make_unique<QProcess>();
    prozess->setProgram(QStringLiteral("setsid"));
    prozess->setArguments(argumente);
    prozess->setStandardInputFile(QProcess::nullDevice());
    prozess->setStandardOutputFile(QProcess::nullDevice());
    prozess->setStandardErrorFile(QProcess::nullDevice());
    schliesseGeerbteDeskriptoren(*prozess);
    prozess->start();
    if (!prozess->waitForStarted()) {
        qCWarning(lcSuche) << "the image driver did not start:" << prozess->errorString();
        setzeZustand(Zustand::fehler(nichtGestartet(QStringLiteral("Der Suchtreiber ließ sich nicht ausführen."))));
        return;
    }
    // The search owns it as its child until it ends; the driver itself is watched through its work folder.
    connect(prozess.get(), &QProcess::finished, prozess.get(), &QObject::deleteLater);
    prozess.release()->setParent(this);
    m_durchsuchung->seitStart.start();
    beginneBeobachtung();
}

void Suche::starteKarte(const QString& helfer) {
    // `laeuft` already while the card is unmounted and the password dialog is open, so the running screen shows
    // behind them.
    setzeZustand(Zustand::laeuft());
    const quint64 lauf = m_lauf;
    const Laufwerk laufwerk = *m_durchsuchung->laufwerk;
    m_umgebung.aushaengen(laufwerk, this, [this, lauf, laufwerk, helfer](const Laufwerke::Rueckmeldung& ausgang) {
        if (lauf != m_lauf) {
            // The search was left while the card was being unmounted: it goes back as it was.
            if (ausgang.ok)
                m_umgebung.einhaengen(laufwerk, this, [](const Laufwerke::Rueckmeldung&) {});
            return;
        }
        if (!ausgang.ok)
            setzeZustand(Zustand::fehler(karteBenutzt()));
        else
            oeffneKarte(helfer);
    });
}

void Suche::oeffneKarte(const QString& helfer) {
    // The door resolves the folder itself, one component at a time and without following links: it gets
    // the path the kernel would use, not the one the user typed.
    const QString ordner = QFileInfo(pfad()).canonicalFilePath();
    const quint64 lauf = m_lauf;
    QStringList argumente{QStringLiteral("/dev/") + m_durchsuchung->laufwerk->id, ordner};
    if (m_durchsuchung->zuerstSichern)
        argumente.append(QString::fromLatin1(Protokoll::sichern));
    m_umgebung.alsAdministrator(helfer, argumente, this, [this, lauf](int status, const QByteArray& ausgabe) {
        if (lauf == m_lauf)
            kartenStartBeendet(status, ausgabe);
    });
}

void Suche::kartenStartBeendet(int status, const QByteArray& ausgabe) {
    if (status == 0) {
        m_durchsuchung->seitStart.start();
        beginneBeobachtung();
        return;
    }
    if (status != 126)
        qCWarning(lcKarte) << "the card door did not start the search: status" << status << "answer"
                           << ausgabe.trimmed();
    m_umgebung.einhaengen(*m_durchsuchung->laufwerk, this, [](const Laufwerke::Rueckmeldung&) {});
    QDir(pfad()).removeRecursively();
    if (status == 126)
        setzeZustand(Zustand::bereit());
    else if (status == 127)
        setzeZustand(Zustand::fehler(QStringLiteral("Die Anmeldung als Administrator ist nicht gelungen.")));
    else if (status == Protokoll::absageStatus)
        setzeZustand(Zustand::fehler(absageText(ausgabe.trimmed())));
    else
        setzeZustand(Zustand::fehler(
            nichtGestartet(QStringLiteral("Das Programm, das die Karte öffnet, brach unerwartet ab."))));
}

void Suche::stoppe() {
    if (m_zustand.art != Zustand::Art::Laeuft || !ordner())
        return;
    m_durchsuchung->gestopptVomNutzer = true;
    QFile(pfad() + QLatin1Char('/') + QLatin1String(Protokoll::stopp)).open(QIODevice::WriteOnly);
}

void Suche::zuruecksetzen() {
    // After a failed save the selected finds that were not saved stay where they are; the folder's lock goes
    // only after the folder.
    if (const auto alt = ersetze(std::nullopt); alt && alt->ordner && !alt->ordner->speichernScheiterte) {
        // A driver that has not noticed yet may add a status file while the folder goes; another pass takes it.
        QDir ordner(alt->ordner->pfad);
        for (int versuch = 0; versuch < 3 && !ordner.removeRecursively(); ++versuch) {
        }
    }
    setzeZustand(Zustand::bereit());
}

void Suche::uebernimm(const QString& ordner) {
    Durchsuchung neu;
    neu.ordner = Arbeitsordner{ordner, Ordnersperre(ordner), {}, {}, false};
    ersetze(std::move(neu));
    setzeFortschritt(Treiber::fortschritt(ordner).value_or(Fortschritt{}));
    aktualisiereFunde(true);
    beende(Treiber::ende(ordner));
}

bool Suche::loescheAbbild() {
    if (!abbild())
        return true;
    std::optional<QString>& abbild = m_durchsuchung->abbild;
    // Only the image's own two files: a name that isn't a plain file there any more is left alone.
    bool weg = true;
    for (const QString& pfad : {*abbild, *abbild + QStringLiteral(".map")}) {
        const QFileInfo info(pfad);
        if (info.isSymLink() || (info.exists() && !info.isFile()))
            weg = false;
        else if (info.exists())
            weg = QFile::remove(pfad) && weg;
    }
    if (weg)
        abbild.reset();
    return weg;
}
