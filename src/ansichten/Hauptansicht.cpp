// SPDX-License-Identifier: GPL-3.0-or-later
#include "ansichten/Hauptansicht.h"

#include "ansichten/Aussehen.h"
#include "ansichten/Bausteine.h"
#include "ansichten/ErgebnisSeite.h"
#include "ansichten/FehlerSeite.h"
#include "ansichten/FundModell.h"
#include "ansichten/FundRaster.h"
#include "ansichten/LaufSeite.h"
#include "ansichten/Schreibtisch.h"
#include "ansichten/TestVorgaben.h"
#include "ansichten/Texte.h"
#include "ansichten/VorbereitungSeite.h"
#include "ansichten/ZielPruefung.h"
#include "ansichten/Zugang.h"
#include "gemeinsam/Logbuch.h"
#include "suche/Ausklang.h"
#include "suche/Reste.h"
#include "suche/Suche.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

using Art = Suche::Zustand::Art;

namespace {

// Read in the constructor and written in ordnerWaehlen(); under another key the folder remembered
// so far would no longer be found.
const QString zielSchluessel = QStringLiteral("ziel");
const QSize wunschGroesse(780, 580);
// Room for a title bar the window manager adds, before the window exists to tell its size.
constexpr int titelLeiste = 40;

// Panels are already left out of the available area, and the title bar is taken off the height
// alone: 1280 × 720 available leaves 1280 × 680.
QSize platz(const QScreen& bildschirm) {
    return bildschirm.availableGeometry().size() - QSize(0, titelLeiste);
}

} // namespace

// Members are initialised in the order of their declaration, so m_umgebung must stay declared
// before m_suche, which is built from it. The parameter has been moved from by then; the body uses
// m_umgebung.
Hauptansicht::Hauptansicht(AnsichtUmgebung umgebung, QWidget* parent)
    : QWidget(parent), m_umgebung(std::move(umgebung)), m_suche(std::make_unique<Suche>(m_umgebung.suche)),
      m_funde(new FundModell(this)) {
    Zugang::melde();
    setWindowTitle(Texte::fensterTitel(std::nullopt));
    setMinimumSize(mindestGroesse(screen()));
    Aussehen::haltePaletteLesbar();
    // The pages must exist before verbinde() connects them and before the zeige calls below fill
    // them.
    baue();
    // The folder chosen last time, if it is still there: its leftovers are offered at once.
    if (m_umgebung.einstellungen) {
        // A folder that is gone leaves m_ziel empty, but the stored setting stays, so it is picked
        // up again at a later start once the folder is back.
        const QString ziel = m_umgebung.einstellungen->value(zielSchluessel).toString();
        if (!ziel.isEmpty() && QFileInfo(ziel).isDir())
            m_ziel = ziel;
    }
    // Needed before zeigeZustand(), which sets the lock on every call.
    m_wachhalter = new Wachhalter(m_umgebung.systemBus(), this);
    auto* laufwerkWaechter = new LaufwerkWaechter(m_umgebung.systemBus(), this);
    // A card that comes or goes shows up by itself, but only where drives are chosen.
    connect(laufwerkWaechter, &LaufwerkWaechter::geaendert, this, [this] {
        // Changes during a search or on the result screen are passed over here;
        // zurueckZurVorbereitung() reads the drives anew.
        if (seite() == m_vorbereitung)
            neuEinlesen();
    });
    verbinde();
    zeigeVorbereitung();
    zeigeZustand();
}

Hauptansicht::~Hauptansicht() {
    // The search goes before the pages (children die with the QWidget base): nothing of it may reach them.
    disconnect(m_suche.get(), nullptr, this, nullptr);
    disconnect(m_suche.get(), nullptr, m_funde, nullptr);
    m_funde->entferne(0, m_funde->rowCount() - 1);
    // A running search still has to see its driver end and mount the card again.
    Ausklang::lasse(std::move(m_suche));
}

void Hauptansicht::baue() {
    auto* stapel = new QVBoxLayout(this);
    stapel->setContentsMargins(24, 24, 24, 24);
    stapel->setSpacing(16);

    auto* kopf = new QVBoxLayout;
    kopf->setSpacing(2);
    kopf->addWidget(Bausteine::label(QStringLiteral("Kadrello"), Aussehen::Schrift::GrosserTitel, false, this));
    kopf->addWidget(Bausteine::label(QStringLiteral("Gelöschte Videos von Speicherkarten zurückholen"), true, this));
    stapel->addLayout(kopf);

    m_seiten = new Seitenstapel(this);
    m_vorbereitung = new VorbereitungSeite(m_seiten);
    m_vorbereitung->setObjectName(QStringLiteral("vorbereitung"));
    m_lauf = new LaufSeite(m_funde, m_seiten);
    m_lauf->setObjectName(QStringLiteral("laufend"));
    // The page works on the search object itself, so m_suche has to stay the same object while the
    // page is in use. A new search resets it instead of replacing it.
    m_ergebnis = new ErgebnisSeite(*m_suche, m_funde, m_seiten);
    m_ergebnis->setObjectName(QStringLiteral("ergebnis"));
    m_fehler = new FehlerSeite(m_seiten);
    m_fehler->setObjectName(QStringLiteral("fehler"));
    for (QWidget* seite : std::initializer_list<QWidget*>{m_vorbereitung, m_lauf, m_ergebnis, m_fehler})
        m_seiten->addWidget(seite);
    // The stretch gives the pages all spare height; the message below takes what it needs, and
    // nothing while hidden.
    stapel->addWidget(m_seiten, 1);

    m_meldung = new TonLabel(Aussehen::Ton::Warnung, this);
    m_meldung->setObjectName(QStringLiteral("meldung"));
    Bausteine::umbreche(*m_meldung);
    m_meldung->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_meldung->hide();
    stapel->addWidget(m_meldung);
    m_ansager = new Ansager(this);
}

void Hauptansicht::verbinde() {
    connect(m_suche.get(), &Suche::zustandGeaendert, this, &Hauptansicht::zeigeZustand);
    connect(m_suche.get(), &Suche::fortschrittGeaendert, this, [this] {
        m_lauf->zeigeFortschritt(m_suche->fortschritt());
        zeigeFortschrittAussen();
    });
    m_funde->folge(*m_suche);
    // Both grids show the search's rows: the tiles in view are evaluated first.
    for (FundRaster* raster : findChildren<FundRaster*>())
        connect(raster, &FundRaster::sichtbarGeaendert, m_suche.get(), &Suche::zieheVor);
    connect(m_funde, &QAbstractItemModel::rowsInserted, this, &Hauptansicht::zeigeFunde);
    connect(m_funde, &QAbstractItemModel::rowsRemoved, this, &Hauptansicht::zeigeFunde);
    connect(m_suche.get(), &Suche::nacharbeitGeaendert, this, [this] {
        zeigeErgebnis();
        benachrichtigeWennFertig();
    });
    connect(m_suche.get(), &Suche::reparaturAbgelehnt, this,
            [this](Fund*, const QString& grund) { m_ergebnis->zeigeReparaturHinweis(grund); });

    connect(m_vorbereitung, &VorbereitungSeite::neuEinlesenGeklickt, this, [this] { neuEinlesen(); });
    connect(m_vorbereitung, &VorbereitungSeite::ordnerWaehlenGeklickt, this, &Hauptansicht::ordnerWaehlen);
    connect(m_vorbereitung, &VorbereitungSeite::laufwerkGeklickt, this, [this](const Laufwerk& laufwerk) {
        m_gewaehlt = laufwerk;
        zeigeVorbereitung();
    });
    connect(m_vorbereitung, &VorbereitungSeite::startenGeklickt, this, &Hauptansicht::starten);
    connect(m_vorbereitung, &VorbereitungSeite::abbildWaehlenGeklickt, this, &Hauptansicht::abbildWaehlen);
    connect(m_suche.get(), &Suche::sicherungGeaendert, this,
            [this] { m_lauf->zeigeSicherung(m_suche->sicherung(), m_suche->fortschritt()); });
    connect(m_ergebnis, &ErgebnisSeite::zuerstSichernGeklickt, this, [this] {
        // The same card again, copied first: back to preparation with the box ticked.
        const std::optional<Laufwerk> karte = m_suche->laufwerk();
        zurueckZurVorbereitung();
        if (karte && m_laufwerke.contains(*karte))
            m_gewaehlt = karte;
        m_vorbereitung->setzeZuerstSichern(true);
        zeigeVorbereitung();
    });
    connect(m_ergebnis, &ErgebnisSeite::abbildLoeschenGeklickt, this, [this] {
        if (!m_suche->loescheAbbild())
            melde(QStringLiteral("Die Abbilddatei ließ sich nicht löschen."));
        zeigeErgebnis();
    });
    connect(m_vorbereitung, &VorbereitungSeite::uebernehmenGeklickt, this, [this] {
        if (m_reste)
            m_suche->uebernimm(*m_reste);
    });
    connect(m_lauf, &LaufSeite::abbrechenGeklickt, this, [this] {
        m_lauf->zeigeBeenden();
        m_suche->stoppe();
    });
    connect(m_fehler, &FehlerSeite::zurueckGeklickt, this, &Hauptansicht::zurueckZurVorbereitung);
    connect(m_ergebnis, &ErgebnisSeite::speichernGeklickt, this, &Hauptansicht::speichern);
    connect(m_ergebnis, &ErgebnisSeite::zurueckGeklickt, this, &Hauptansicht::zurueckZurVorbereitung);
    connect(m_ergebnis, &ErgebnisSeite::neueSucheGeklickt, this, [this] {
        m_gespeichert.reset();
        zurueckZurVorbereitung();
    });
    connect(m_ergebnis, &ErgebnisSeite::mitAnderemReparierenGeklickt, this, &Hauptansicht::mitAnderemReparieren);
    connect(m_ergebnis, &ErgebnisSeite::zeigenGeklickt, this, &Hauptansicht::zeigeOrdner);
    connect(m_ergebnis, &ErgebnisSeite::ansage, m_ansager, &Ansager::sage);
    connect(m_ergebnis, &ErgebnisSeite::vorschauGewuenscht, this, &Hauptansicht::spieleAb);
    connect(m_lauf, &LaufSeite::vorschauGewuenscht, this, &Hauptansicht::spieleAb);

    // Return presses the focused push button; the screen's default button only when focus is elsewhere,
    // and only while that button can be pressed.
    for (const auto taste : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* kuerzel = new QShortcut(QKeySequence(taste), this);
        kuerzel->setContext(Qt::WindowShortcut);
        connect(kuerzel, &QShortcut::activated, this, &Hauptansicht::drueckeReturn);
    }
    // Both go the way of closing a window, so a running search is told to stop.
    auto* schliessen = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(schliessen, &QShortcut::activated, this, &QWidget::close);
    auto* beenden = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(beenden, &QShortcut::activated, this, [] { QApplication::closeAllWindows(); });
    if (auto* anwendung = QCoreApplication::instance())
        connect(anwendung, &QCoreApplication::aboutToQuit, this, [this] { m_suche->stoppe(); });
}

void Hauptansicht::drueckeReturn() {
    QWidget* fokus = QApplication::focusWidget();
    // A focused button of this view takes the key even when it is disabled; falling through to the
    // default button would press something the user is not on.
    if (auto* knopf = qobject_cast<QPushButton*>(fokus); knopf && isAncestorOf(knopf)) {
        if (knopf->isEnabled())
            knopf->click();
        return;
    }
    QPushButton* knopf = standardKnopf();
    // The run and error pages have no default button, so Return does nothing there unless a button
    // has the focus.
    if (knopf && knopf->isVisible() && knopf->isEnabled())
        knopf->click();
}

bool Hauptansicht::haeltWach() const {
    return m_wachhalter->haelt();
}

QWidget* Hauptansicht::seite() const {
    return m_seiten->currentWidget();
}

const QStringList& Hauptansicht::angesagt() const {
    return m_ansager->gesagt();
}

QSize Hauptansicht::mindestGroesse(const QScreen* bildschirm) {
    // At twice the scale a laptop's screen is smaller than 780 × 580 points: the grid shrinks instead, and
    // the buttons below it stay reachable.
    return bildschirm ? wunschGroesse.boundedTo(platz(*bildschirm)) : wunschGroesse;
}

// Each side is cut on its own: with 1000 × 600 available, platz() gives 1000 × 560 and the window
// starts at 900 × 560.
QSize Hauptansicht::anfangsGroesse(const QScreen* bildschirm) {
    const QSize wunsch(900, 680);
    return bildschirm ? wunsch.boundedTo(platz(*bildschirm)) : wunsch;
}

void Hauptansicht::passeAnBildschirm() {
    if (!screen())
        return;
    // The minimum goes first, since resize() cannot go below it: the larger minimum of the
    // previous screen would block the shrinking below. A window that fits keeps its size.
    setMinimumSize(mindestGroesse(screen()));
    if (width() > platz(*screen()).width() || height() > platz(*screen()).height())
        resize(size().boundedTo(platz(*screen())));
}

bool Hauptansicht::event(QEvent* event) {
    // Qt sends this when the widget lands on another screen, where the available room may differ.
    if (event->type() == QEvent::ScreenChangeInternal)
        passeAnBildschirm();
    return QWidget::event(event);
}

QPushButton* Hauptansicht::standardKnopf() const {
    if (seite() == m_vorbereitung)
        return m_vorbereitung->startKnopf();
    if (seite() == m_ergebnis)
        return m_ergebnis->speicherKnopf();
    return nullptr;
}

void Hauptansicht::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_gezeigt)
        return;
    m_gezeigt = true;
    passeAnBildschirm();
    // The presets may pick a card and start at once: only once the drives are known.
    neuEinlesen([this] {
        if (seite() == m_vorbereitung)
            m_vorbereitung->fokussiere();
        testVorgaben();
    });
}

void Hauptansicht::closeEvent(QCloseEvent* event) {
    // The driver outlives the window; it must be told to stop, or it carves on unwatched.
    if (m_suche->zustand().art == Art::Laeuft)
        m_suche->stoppe();
    QWidget::closeEvent(event);
}

void Hauptansicht::neuEinlesen(std::function<void()> danach) {
    // lsblk may take its time on a busy system; the window goes on meanwhile, and only the latest answer counts.
    const quint64 anfrage = ++m_laufwerkAnfrage;
    m_umgebung.laufwerke(this, [this, anfrage, danach = std::move(danach)](const QList<Laufwerk>& laufwerke) {
        if (anfrage != m_laufwerkAnfrage)
            return;
        m_laufwerke = laufwerke + m_eigeneAbbilder;
        if (m_gewaehlt && !m_laufwerke.contains(*m_gewaehlt))
            m_gewaehlt.reset();
        if (!m_gewaehlt && m_laufwerke.size() == 1)
            m_gewaehlt = m_laufwerke.first();
        zeigeVorbereitung();
        if (danach)
            danach();
    });
}

void Hauptansicht::ordnerWaehlen() {
    // Never the process's working folder: the last choice, else home.
    m_umgebung.waehleOrdner(this, m_ziel.value_or(QDir::homePath()), [this](const QString& ordner) {
        // The folder changes when the dialog hands one over; until then the earlier choice stands.
        m_ziel = ordner;
        if (m_umgebung.einstellungen) {
            m_umgebung.einstellungen->setValue(zielSchluessel, ordner);
            // Written out at once, so that status() can tell about a failed write. A failure is
            // just logged: the folder still counts in this window.
            m_umgebung.einstellungen->sync();
            if (m_umgebung.einstellungen->status() != QSettings::NoError)
                qCWarning(lcFenster) << "Der Speicherort ließ sich nicht merken in"
                                     << m_umgebung.einstellungen->fileName();
        }
        zeigeVorbereitung();
    });
}

void Hauptansicht::starten() {
    if (m_gewaehlt && m_ziel)
        m_suche->starte(*m_gewaehlt, *m_ziel, m_vorbereitung->zuerstSichern());
}

void Hauptansicht::abbildWaehlen() {
    // Where the user keeps images is unknown: the destination (where Kadrello's own copies lie), else home.
    m_umgebung.waehleAbbild(this, m_ziel.value_or(QDir::homePath()), [this](const QString& datei) {
        const QFileInfo info(datei);
        // Whether it can be searched is checked where the search starts, as for the self-test's image.
        const Laufwerk abbild{datei, QStringLiteral("Abbilddatei ") + info.fileName(), info.size(), true};
        if (!m_eigeneAbbilder.contains(abbild))
            m_eigeneAbbilder.append(abbild);
        m_gewaehlt = abbild;
        neuEinlesen();
    });
}

void Hauptansicht::speichern() {
    const Ergebnis<QString> ergebnis = m_suche->speichere();
    if (ergebnis) {
        // Kept in members because zeigeErgebnis() is also called for new finds and finished
        // checks, and has to show the save again each time.
        m_gespeichert = ergebnis.wert();
        // What the folder holds: after a save that failed half-way, more than this save moved.
        m_gespeichertClips = QDir(*m_gespeichert).entryList(QDir::Files).size();
        m_speicherFehler.reset();
        zeigeErgebnis();
        // Focus moves after the page has been rebuilt for the saved state.
        m_ergebnis->fokussiere();
        m_ansager->sage(Texte::gespeichert(m_gespeichertClips, QDir::toNativeSeparators(*m_gespeichert)) +
                        QLatin1Char('.'));
    } else {
        // An earlier successful save stays in m_gespeichert, so the page receives both the folder
        // and this error.
        m_speicherFehler = QStringLiteral("Speichern ging nicht: ") + ergebnis.beschreibung();
        zeigeErgebnis();
        m_ansager->sage(*m_speicherFehler);
    }
}

void Hauptansicht::zeigeOrdner() {
    if (!m_gespeichert)
        return;
    // Copied for the callback, which may run after m_gespeichert has been reset for a new search.
    const QString ordner = *m_gespeichert;
    // The answer may arrive when the window is gone; the pointer is then null and no message is
    // shown.
    QPointer<Hauptansicht> ansicht(this);
    m_umgebung.zeigeOrdner(ordner, [ansicht, ordner](bool gezeigt) {
        if (ansicht && !gezeigt)
            ansicht->melde(QStringLiteral("Kein Dateimanager hat sich gemeldet. Die Clips liegen in %1.")
                               .arg(QDir::toNativeSeparators(ordner)));
    });
}

void Hauptansicht::spieleAb(const QString& clip) {
    if (!m_umgebung.spieleAb(clip))
        melde(QStringLiteral("Kein Programm zum Abspielen hat sich gemeldet. Ist ein Videoprogramm installiert?"));
}

void Hauptansicht::melde(const QString& text) {
    m_meldung->setText(text);
    m_meldung->show();
    m_ansager->sage(text);
}

void Hauptansicht::zurueckZurVorbereitung() {
    // A stale save error has no place on the next search's result screen.
    m_speicherFehler.reset();
    // The same search object is reused: the connections from verbinde() and the result page depend
    // on it.
    m_suche->zuruecksetzen();
    // Drives that came or went away from the preparation page were not followed, so the list is
    // read again.
    neuEinlesen();
}

void Hauptansicht::zeigeZustand() {
    const Suche::Zustand& zustand = m_suche->zustand();
    // Clears the run page for the next search, including the ending notice set by the cancel
    // button.
    if (zustand.art != Art::Laeuft)
        m_lauf->zuruecksetzen();
    // Sleep is held off exactly while a search runs; each other state, errors included, releases
    // the lock.
    m_wachhalter->halte(zustand.art == Art::Laeuft);
    // True just for the step from running to finished or cancelled. Leftovers taken over without a
    // run and searches ending in an error bring no notification.
    const bool endete = m_letzteArt == Art::Laeuft && (zustand.art == Art::Fertig || zustand.art == Art::Abgebrochen);
    // Must be worked out, like endete, before m_letzteArt is overwritten.
    const bool neueSeite = zustand.art != m_letzteArt;
    m_letzteArt = zustand.art;
    // Assigned rather than merely set, so going back to the start before the repairs are done
    // cancels a notification still waiting.
    m_benachrichtigen = endete;
    // Tried at once for a search that leaves nothing to check or repair; otherwise
    // nacharbeitGeaendert tries again.
    benachrichtigeWennFertig();
    zeigeFortschrittAussen();
    // A message survives repeated signals of the same state and goes when the screen changes.
    if (neueSeite)
        m_meldung->hide();
    switch (zustand.art) {
    case Art::Bereit:
        // In each case the page is filled before it is brought to the front, so it does not appear
        // with old content.
        zeigeVorbereitung();
        m_seiten->setCurrentWidget(m_vorbereitung);
        break;
    case Art::Laeuft:
        m_lauf->zeigeFortschritt(m_suche->fortschritt());
        m_seiten->setCurrentWidget(m_lauf);
        break;
    case Art::Fertig:
    case Art::Abgebrochen:
        zeigeErgebnis();
        m_seiten->setCurrentWidget(m_ergebnis);
        break;
    case Art::Fehler:
        m_fehler->zeige(zustand.text);
        m_seiten->setCurrentWidget(m_fehler);
        break;
    }
    // A new screen begins where it begins, not where the last one's focus happened to fall.
    if (neueSeite)
        fokussiereSeite();
}

void Hauptansicht::fokussiereSeite() {
    if (seite() == m_vorbereitung)
        m_vorbereitung->fokussiere();
    else if (seite() == m_lauf)
        m_lauf->fokussiere();
    else if (seite() == m_ergebnis)
        m_ergebnis->fokussiere();
    else
        m_fehler->fokussiere();
}

void Hauptansicht::zeigeFortschrittAussen() {
    std::optional<std::pair<qint64, qsizetype>> stand;
    if (m_suche->zustand().art == Art::Laeuft)
        stand = {m_suche->fortschritt().gesamt < 1 ? 0 : m_suche->fortschritt().prozent(), m_funde->rowCount()};
    if (stand == m_aussen)
        return;
    m_aussen = stand;
    window()->setWindowTitle(Texte::fensterTitel(stand ? std::optional<qint64>(stand->first) : std::nullopt));
    zeigeImStarter(m_umgebung.sitzungsBus(),
                   stand ? std::optional<double>(Texte::anteil(m_suche->fortschritt())) : std::nullopt,
                   m_funde->rowCount());
}

void Hauptansicht::benachrichtigeWennFertig() {
    // The news is worth a notification once the clips can be saved: after their checks and repairs.
    if (!m_benachrichtigen || m_suche->nacharbeit().art != Suche::Nacharbeit::Art::Keine)
        return;
    m_benachrichtigen = false;
    if (isActiveWindow())
        return;
    benachrichtige(m_umgebung.sitzungsBus(),
                   m_suche->zustand().art == Art::Fertig
                       ? QStringLiteral("Suche fertig: ") + Texte::fundZahl(m_funde->rowCount())
                       : QStringLiteral("Suche abgebrochen"));
    QApplication::alert(window());
}

void Hauptansicht::mitAnderemReparieren(Fund* fund) {
    const std::shared_ptr<Fund> kaputt = m_funde->fund(fund);
    if (!kaputt)
        return;
    m_ergebnis->zeigeReparaturHinweis({});
    const QString start = m_ziel.value_or(QDir::homePath());
    QPointer<Fund> gewaehlt(fund);
    m_umgebung.waehleClip(this, start, [this, gewaehlt, kaputt](const QString& datei) {
        // The search may have been thrown away while the dialog was open.
        if (gewaehlt && m_funde->fund(kaputt.get()) == kaputt)
            m_suche->repariereMit(kaputt, datei);
    });
}

void Hauptansicht::zeigeFunde() {
    m_lauf->zeigeAnzahl(m_funde->rowCount());
    zeigeFortschrittAussen();
    zeigeErgebnis();
}

void Hauptansicht::zeigeErgebnis() {
    std::optional<Speicherung> gespeichert;
    // Folder and clip count travel together; without a save the page gets neither, whatever
    // m_gespeichertClips holds.
    if (m_gespeichert)
        gespeichert = Speicherung{*m_gespeichert, m_gespeichertClips};
    m_ergebnis->zeige(gespeichert, m_speicherFehler);
}

void Hauptansicht::zeigeVorbereitung() {
    VorbereitungsStand stand;
    stand.laufwerke = m_laufwerke;
    stand.gewaehlt = m_gewaehlt;
    stand.ziel = m_ziel;
    stand.frei = m_ziel ? m_umgebung.freierPlatz(*m_ziel) : 0;
    stand.hinweis = ZielPruefung::hinweis(m_ziel, m_gewaehlt, m_umgebung);
    stand.startbereit = ZielPruefung::startbereit(m_ziel, m_gewaehlt, m_umgebung);
    Texte::StartLage lage;
    lage.laufwerkDa = !m_laufwerke.isEmpty();
    lage.laufwerkGewaehlt = m_gewaehlt.has_value();
    lage.zielGewaehlt = m_ziel.has_value();
    lage.zielAufKarte = lage.laufwerkGewaehlt && lage.zielGewaehlt && !stand.startbereit;
    stand.startHinweis = Texte::startHinweis(lage);
    const std::optional<Reste> reste = m_ziel ? Reste::finde(*m_ziel) : std::nullopt;
    m_reste = reste ? std::optional<QString>(reste->ordner) : std::nullopt;
    if (reste)
        stand.reste = reste->text();
    m_vorbereitung->zeige(stand);
}

void Hauptansicht::testVorgaben() {
    const TestVorgaben::Vorgaben vorgaben = TestVorgaben::lies(m_umgebung);
    if (!vorgaben.aktiv)
        return;
    if (vorgaben.ziel) {
        // Valid for this window alone: the remembered folder in the settings is not touched.
        m_ziel = vorgaben.ziel;
        zeigeVorbereitung();
    }
    // At the first showing a drive is chosen if exactly one was found; with none or several the
    // automatic start does not happen.
    if (vorgaben.autostart && m_gewaehlt && m_ziel)
        m_suche->starte(*m_gewaehlt, *m_ziel);
    if (vorgaben.bild) {
        // The light look is set before the picture is scheduled, so the picture does not depend on
        // the desktop's colours.
        Aussehen::erzwingeHell();
        TestVorgaben::planeSchnappschuss(*vorgaben.bild, vorgaben.nachSekunden);
    }
}
