// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Reparaturen.h"

#include "fund/AuswertungsPool.h"
#include "gemeinsam/Deskriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace {

// Takes a search's broken clips through repair. `beginne` waits until the finds are evaluated,
// then `pruefe` plans once and `starte` gives a clip a place in `m_reihe` and a job to the pool.
// `fertig` renames a successful output and has it evaluated like a carved file; `liefereInReihe`
// hands the playable ones to `m_neu` in the order they were queued, whatever order they finish in.
// Callbacks hang on `m_empfaenger`, which `verwirf` replaces to cut them off before it clears the
// shared state.
bool wartetAufAuswertung(const Fund& fund) {
    return !fund.beurteilt();
}

// The muxer writes the media data once and an index of a few bytes per sample: the output never
// comes near its input plus this.
constexpr qint64 indexReserve = 64LL * 1024 * 1024;

const QString& ausgabeZusatz() {
    static const QString zusatz = QStringLiteral("-repariert");
    return zusatz;
}

// A regular file of its own under `pfad` (a link or anything else doesn't count); its size, or -1.
qint64 dateiGroesse(const QString& pfad) {
    struct stat info {};
    if (::lstat(QFile::encodeName(pfad).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return qint64{info.st_size};
}

// How many seconds of a clip play: all of it, or up to where its damage stops decoding.
double spieltSekunden(const Fund& fund) {
    if (fund.lesbar() != true)
        return 0;
    return fund.beschaedigtAb().value_or(fund.dauer().value_or(0));
}

// Gives the whole repair its final name, never over anything that stands there.
bool benenneUm(const QString& von, const QString& nach) {
    // The kernel checks and renames in one step, so a file that appears in between is not
    // overwritten. Where the file system lacks this flag the call fails, and the repair counts as
    // failed.
    return ::renameat2(AT_FDCWD, QFile::encodeName(von).constData(), AT_FDCWD, QFile::encodeName(nach).constData(),
                       RENAME_NOREPLACE) == 0;
}

} // namespace

Reparaturen::Reparaturen(Neu neu, AuswertungsPool& pool, QObject* parent)
    : QObject(parent), m_neu(std::move(neu)), m_pool(pool), m_empfaenger(std::make_unique<QObject>()) {}

Reparaturen::~Reparaturen() {
    verwirf();
}

QString Reparaturen::ausgabePfad(const QString& kaputt) {
    const QFileInfo info(kaputt);
    const QString endung = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return info.dir().filePath(info.completeBaseName() + ausgabeZusatz() + endung);
}

bool Reparaturen::istAusgabe(const QString& pfad) {
    return originalVon(pfad).has_value();
}

std::optional<QString> Reparaturen::originalVon(const QString& ausgabe) {
    const QFileInfo info(ausgabe);
    const QString basis = info.completeBaseName();
    // A bare "-repariert" would leave no original name. The dot rule keeps out partial files: for
    // a clip "clip" without extension that is ".clip-repariert.teil", whose base name does end in
    // the suffix.
    if (!basis.endsWith(ausgabeZusatz()) || basis.size() == ausgabeZusatz().size() ||
        basis.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const QString endung = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return info.dir().filePath(basis.chopped(ausgabeZusatz().size()) + endung);
}

// In the same folder as the output, so the final rename stays within one directory; "clip.mp4"
// gives ".clip-repariert.mp4.teil".
QString Reparaturen::teilPfad(const QString& kaputt) {
    const QFileInfo ausgabe(ausgabePfad(kaputt));
    return ausgabe.dir().filePath(QLatin1Char('.') + ausgabe.fileName() + QStringLiteral(".teil"));
}

QString Reparaturen::rohPfad(const QString& kaputt) {
    const QFileInfo info(kaputt);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".roh"));
}

QStringList Reparaturen::referenzen(const Fund& kaputt, const QList<std::shared_ptr<Fund>>& funde) {
    QList<const Fund*> kandidaten;
    for (const auto& fund : funde)
        if (fund.get() != &kaputt && fund->taugtAlsReferenz())
            kandidaten.append(fund.get());
    // Same extension first, then the longer clip: for a broken mp4, a 60-second mov, a 10-second
    // mp4 and a 30-second mp4 come out as 30, 10, 60. Ties keep the order of the finds.
    std::stable_sort(kandidaten.begin(), kandidaten.end(), [&](const Fund* a, const Fund* b) {
        const bool aGleich = a->endung() == kaputt.endung();
        const bool bGleich = b->endung() == kaputt.endung();
        if (aGleich != bGleich)
            return aGleich;
        return a->dauer().value_or(0) > b->dauer().value_or(0);
    });
    QStringList pfade;
    for (const Fund* fund : kandidaten)
        pfade.append(fund->url());
    return pfade;
}

std::chrono::milliseconds Reparaturen::frist(qint64 bytes) {
    constexpr qint64 msProGb = 30'000;
    // The divisor is 33,333 bytes per millisecond: 2 GB add 60 seconds to the fixed 30, so 90 in
    // all. A negative size counts as 0.
    return std::chrono::milliseconds(30'000 + std::max<qint64>(0, bytes) / (1000LL * 1000 * 1000 / msProGb));
}

void Reparaturen::beginne(const QList<std::shared_ptr<Fund>>& funde) {
    if (m_begonnen)
        return;
    m_begonnen = true;
    m_funde = funde;
    // Must come before the planning: it marks clips repaired earlier, which `pruefe` then skips,
    // and removes leftover partial files, which would make the exclusive open in `starte` fail.
    uebernimmFruehere();
    for (const auto& fund : std::as_const(m_funde))
        if (wartetAufAuswertung(*fund))
            connect(fund.get(), &Fund::lesbarGeaendert, m_empfaenger.get(), [this] { pruefe(); });
    emit fortschrittGeaendert();
    pruefe();
}

void Reparaturen::uebernimmFruehere() {
    QHash<QString, Fund*> nachUrl;
    for (const auto& fund : std::as_const(m_funde))
        nachUrl.insert(fund->url(), fund.get());
    for (const auto& fund : std::as_const(m_funde)) {
        if (!fund->repariert())
            continue;
        if (Fund* original = nachUrl.value(originalVon(fund->url()).value_or(QString()))) {
            original->setzeAusgewaehlt(false);
            original->setzeReparatur(Fund::Reparatur::Gelungen);
        }
    }
    // What a worker was writing when the program ended never became a repair.
    for (const auto& fund : std::as_const(m_funde))
        if (!fund->repariert() && fund->reparatur() == Fund::Reparatur::Keine)
            QFile::remove(teilPfad(fund->url()));
}

void Reparaturen::repariereMit(const std::shared_ptr<Fund>& kaputt, const QString& referenz) {
    // A place in the queue bars a second repair while one is running or undelivered; once a
    // failure has left the queue, the clip can be tried again with another reference.
    if (!m_begonnen || platzVon(*kaputt) != nullptr || kaputt->repariert())
        return;
    starte(kaputt, {referenz}, true);
}

void Reparaturen::verwirf() {
    // This comes first: destroying the old receiver cuts the connections made with it, so no late
    // verdict acts on the state cleared below.
    m_empfaenger = std::make_unique<QObject>();
    // A worker may still be writing; what it writes into a removed file goes nowhere.
    for (const Platz& platz : m_reihe) {
        QFile::remove(platz.teil);
        if (platz.neu)
            QFile::remove(platz.neu->url());
    }
    // These have their final name but are still being evaluated. Repairs already handed over are
    // in neither list, so their files stay.
    for (const auto& neu : std::as_const(m_neue))
        QFile::remove(neu->url());
    m_funde.clear();
    m_neue.clear();
    m_reihe.clear();
    m_begonnen = false;
    m_geplant = false;
    m_erledigt = 0;
    m_gesamt = 0;
}

// Also true before the plan is made, while evaluations are still out and the queue may be empty.
bool Reparaturen::laufen() const {
    return m_begonnen && (!m_geplant || !m_reihe.empty());
}

void Reparaturen::pruefe() {
    if (m_geplant ||
        std::any_of(m_funde.cbegin(), m_funde.cend(), [](const auto& f) { return wartetAufAuswertung(*f); }))
        return;
    m_geplant = true;
    for (const auto& fund : std::as_const(m_funde)) {
        if (!fund->braeuchteReparatur())
            continue;
        // Also for an original whose repair an earlier run left: chosen again, it is saved with all its bytes.
        const QString roh = rohPfad(fund->url());
        if (const qint64 groesse = dateiGroesse(roh); groesse > fund->groesse())
            fund->setzeRohkopie(roh, groesse);
        if (fund->reparatur() != Fund::Reparatur::Keine)
            continue;
        // Nothing of the clip is in the carved file and nothing behind it was copied: there is nothing
        // to save either.
        if (fund->ohneDaten() && !fund->rohkopie()) {
            fund->setzeAusgewaehlt(false);
            fund->setzeReparatur(Fund::Reparatur::Misslungen);
            continue;
        }
        starte(fund, referenzen(*fund, m_funde), false);
    }
    emit fortschrittGeaendert();
}

void Reparaturen::starte(const std::shared_ptr<Fund>& kaputt, const QStringList& referenzen, bool vomNutzer) {
    if (referenzen.isEmpty()) {
        kaputt->setzeReparatur(Fund::Reparatur::Misslungen);
        return;
    }
    // Never through a link, never over anything: a name already taken is someone else's file.
    const QString teil = teilPfad(kaputt->url());
    Deskriptor ausgabe(
        ::open(QFile::encodeName(teil).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!ausgabe) {
        kaputt->setzeReparatur(Fund::Reparatur::Misslungen);
        if (vomNutzer)
            emit abgelehnt(kaputt.get(), QStringLiteral("Kadrello kann hier keine reparierte Fassung anlegen."));
        return;
    }
    const std::optional<QString>& roh = kaputt->rohkopie();
    const qint64 bytes = kaputt->groesse();

    AuswertungsPool::Reparaturauftrag auftrag;
    auftrag.kaputt = kaputt->url();
    auftrag.roh = roh.value_or(QString());
    auftrag.referenzen = referenzen;
    auftrag.ausgabe = std::move(ausgabe);
    auftrag.hoechstensBytes = bytes + indexReserve;
    auftrag.frist = frist(bytes);
    kaputt->setzeReparatur(Fund::Reparatur::Laeuft);
    m_reihe.push_back({kaputt, teil, vomNutzer, nullptr, false});
    ++m_gesamt;
    emit fortschrittGeaendert();
    m_pool.repariere(std::move(auftrag), m_empfaenger.get(),
                     [this, kaputt](const Reparaturbericht& bericht) { fertig(kaputt, bericht); });
}

void Reparaturen::fertig(const std::shared_ptr<Fund>& kaputt, const Reparaturbericht& bericht) {
    Platz* platz = platzVon(*kaputt);
    if (platz == nullptr)
        return;
    if (!bericht.repariert) {
        misslungen(*kaputt, bericht.keineReferenz
                                ? QStringLiteral("Dieser Clip stammt nicht von derselben Kamera.")
                                : QStringLiteral("Auch mit diesem Clip ließ sich nichts reparieren."));
        return;
    }
    const QString ziel = ausgabePfad(kaputt->url());
    if (!benenneUm(platz->teil, ziel)) {
        misslungen(*kaputt, QStringLiteral("Kadrello kann hier keine reparierte Fassung anlegen."));
        return;
    }
    // Evaluated like every find, and handed over only when it plays.
    auto neu = std::make_shared<Fund>(ziel, QFileInfo(ziel).size(), Fund::Herkunft::Reparatur);
    m_neue.append(neu);
    Fund* roh = neu.get();
    connect(roh, &Fund::lesbarGeaendert, m_empfaenger.get(), [this, kaputt, roh] {
        const auto stelle = std::find_if(m_neue.begin(), m_neue.end(), [roh](const auto& f) { return f.get() == roh; });
        if (stelle == m_neue.end())
            return;
        const std::shared_ptr<Fund> repariert = std::move(*stelle);
        m_neue.erase(stelle);
        // Looked up again: the search may have let go of the find while the repair was evaluated.
        Platz* jetzt = platzVon(*kaputt);
        // A repair that plays less than its original is none: the original stays what is saved.
        if (repariert->lesbar() != true || jetzt == nullptr || spieltSekunden(*repariert) < spieltSekunden(*kaputt)) {
            QFile::remove(repariert->url());
            misslungen(*kaputt, QStringLiteral("Auch mit diesem Clip ließ sich nichts reparieren."));
            return;
        }
        jetzt->neu = repariert;
        jetzt->fertig = true;
        liefereInReihe();
    });
    m_pool.werteAus(*neu);
}

void Reparaturen::misslungen(const Fund& kaputt, const QString& grund) {
    Platz* platz = platzVon(kaputt);
    if (platz == nullptr)
        return;
    QFile::remove(platz->teil);
    // Copied out first, because `liefereInReihe` may remove this place and leave `platz` dangling.
    // The refusal is sent last, when a clip at the front has already left the queue and can be
    // tried again.
    const std::shared_ptr<Fund> halter = platz->kaputt;
    const bool vomNutzer = platz->vomNutzer;
    halter->setzeReparatur(Fund::Reparatur::Misslungen);
    platz->fertig = true;
    liefereInReihe();
    if (vomNutzer)
        emit abgelehnt(halter.get(), grund);
}

Reparaturen::Platz* Reparaturen::platzVon(const Fund& kaputt) {
    for (Platz& platz : m_reihe)
        if (platz.kaputt.get() == &kaputt)
            return &platz;
    return nullptr;
}

// With A, B and C queued, B finishing first delivers nothing; when A is done both go, A before B,
// and C stays. A failed place leaves the same way and counts as done, but hands nothing over.
void Reparaturen::liefereInReihe() {
    while (!m_reihe.empty() && m_reihe.front().fertig) {
        const Platz platz = std::move(m_reihe.front());
        m_reihe.pop_front();
        ++m_erledigt;
        if (!platz.neu)
            continue;
        platz.kaputt->setzeAusgewaehlt(false);
        platz.kaputt->setzeReparatur(Fund::Reparatur::Gelungen);
        m_neu(platz.neu);
    }
    emit fortschrittGeaendert();
}
