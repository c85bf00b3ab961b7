// SPDX-License-Identifier: GPL-3.0-or-later
#include "fund/Reparaturen.h"

#include "fund/AuswertungsPool.h"
#include "gemeinsam/Deskriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool wartetAufAuswertung(const Fund& fund) {
    return !fund.istAvchd() && !fund.lesbar().has_value();
}

// The muxer writes the media data once and an index of a few bytes per sample: the output never
// comes near its input plus this.
constexpr qint64 indexReserve = 64LL * 1024 * 1024;

} // namespace

Reparaturen::Reparaturen(Neu neu, AuswertungsPool* pool, QObject* parent)
    : QObject(parent), m_neu(std::move(neu)), m_pool(pool), m_empfaenger(std::make_unique<QObject>()) {}

Reparaturen::~Reparaturen() {
    verwirf();
}

QString Reparaturen::ausgabePfad(const QString& kaputt) {
    const QFileInfo info(kaputt);
    const QString endung = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return info.dir().filePath(info.completeBaseName() + QStringLiteral("-repariert") + endung);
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
    return std::chrono::milliseconds(30'000 + std::max<qint64>(0, bytes) / (1000LL * 1000 * 1000 / msProGb));
}

void Reparaturen::beginne(const QList<std::shared_ptr<Fund>>& funde) {
    if (m_begonnen)
        return;
    m_begonnen = true;
    m_funde = funde;
    for (const auto& fund : std::as_const(m_funde))
        if (wartetAufAuswertung(*fund))
            connect(fund.get(), &Fund::lesbarGeaendert, m_empfaenger.get(), [this] { pruefe(); });
    pruefe();
}

void Reparaturen::verwirf() {
    m_empfaenger = std::make_unique<QObject>();
    // A worker may still be writing; what it writes into a removed file goes nowhere.
    for (const Platz& platz : m_reihe)
        QFile::remove(platz.ziel);
    m_funde.clear();
    m_neue.clear();
    m_reihe.clear();
    m_begonnen = false;
    m_geplant = false;
}

bool Reparaturen::laufen() const {
    return m_begonnen && (!m_geplant || !m_reihe.empty());
}

void Reparaturen::pruefe() {
    if (m_geplant ||
        std::any_of(m_funde.cbegin(), m_funde.cend(), [](const auto& f) { return wartetAufAuswertung(*f); }))
        return;
    m_geplant = true;
    for (const auto& fund : std::as_const(m_funde))
        if (fund->braeuchteReparatur())
            starte(fund);
}

void Reparaturen::starte(const std::shared_ptr<Fund>& kaputt) {
    const QStringList referenzen = Reparaturen::referenzen(*kaputt, m_funde);
    if (referenzen.isEmpty()) {
        kaputt->setzeReparatur(Fund::Reparatur::Misslungen);
        return;
    }
    // Never through a link, never over anything: a name already taken is someone else's file.
    const QString ziel = ausgabePfad(kaputt->url());
    Deskriptor ausgabe(
        ::open(QFile::encodeName(ziel).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!ausgabe) {
        // A repair of an earlier run of this folder is a find of its own already.
        if (errno != EEXIST)
            kaputt->setzeReparatur(Fund::Reparatur::Misslungen);
        return;
    }
    QString roh = rohPfad(kaputt->url());
    const QFileInfo rohInfo(roh);
    if (!rohInfo.isFile() || rohInfo.isSymLink())
        roh.clear();
    const qint64 bytes = roh.isEmpty() ? kaputt->groesse() : rohInfo.size();

    AuswertungsPool::Reparaturauftrag auftrag;
    auftrag.kaputt = kaputt->url();
    auftrag.roh = roh;
    auftrag.referenzen = referenzen;
    auftrag.ausgabe = std::move(ausgabe);
    auftrag.hoechstensBytes = bytes + indexReserve;
    auftrag.frist = frist(bytes);
    kaputt->setzeReparatur(Fund::Reparatur::Laeuft);
    m_reihe.push_back({kaputt, ziel, nullptr, false});
    AuswertungsPool& pool = m_pool != nullptr ? *m_pool : auswertungsPool();
    pool.repariere(std::move(auftrag), m_empfaenger.get(),
                   [this, kaputt, ziel](const Reparaturbericht& bericht) { fertig(kaputt, ziel, bericht); });
}

void Reparaturen::fertig(const std::shared_ptr<Fund>& kaputt, const QString& ziel, const Reparaturbericht& bericht) {
    if (!bericht.repariert) {
        misslungen(*kaputt, ziel);
        return;
    }
    // Evaluated like every find, and handed over only when it plays.
    auto neu = std::make_shared<Fund>(ziel, QFileInfo(ziel).size(), Fund::Herkunft::Reparatur);
    m_neue.append(neu);
    Fund* roh = neu.get();
    connect(roh, &Fund::lesbarGeaendert, m_empfaenger.get(), [this, kaputt, ziel, roh] {
        const auto stelle = std::find_if(m_neue.begin(), m_neue.end(), [roh](const auto& f) { return f.get() == roh; });
        if (stelle == m_neue.end())
            return;
        const std::shared_ptr<Fund> neu = std::move(*stelle);
        m_neue.erase(stelle);
        if (neu->lesbar() != true) {
            misslungen(*kaputt, ziel);
            return;
        }
        if (Platz* platz = platzVon(*kaputt)) {
            platz->neu = neu;
            platz->fertig = true;
        }
        liefereInReihe();
    });
    neu->werteAus();
}

void Reparaturen::misslungen(const Fund& kaputt, const QString& ziel) {
    QFile::remove(ziel);
    if (Platz* platz = platzVon(kaputt)) {
        platz->kaputt->setzeReparatur(Fund::Reparatur::Misslungen);
        platz->fertig = true;
    }
    liefereInReihe();
}

Reparaturen::Platz* Reparaturen::platzVon(const Fund& kaputt) {
    for (Platz& platz : m_reihe)
        if (platz.kaputt.get() == &kaputt)
            return &platz;
    return nullptr;
}

void Reparaturen::liefereInReihe() {
    while (!m_reihe.empty() && m_reihe.front().fertig) {
        const Platz platz = std::move(m_reihe.front());
        m_reihe.pop_front();
        if (!platz.neu)
            continue;
        platz.kaputt->setzeAusgewaehlt(false);
        platz.kaputt->setzeReparatur(Fund::Reparatur::Gelungen);
        m_neu(platz.neu);
    }
}
