// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

struct Medienauswertung;

// One file the carver wrote into a search's work folder. Lives on the GUI thread, where every change
// of a published property is announced by its change signal (the evaluation announces each of its
// writes, even lesbar's "none" for AVCHD; the setters stay quiet when the value stays). Its identity
// is `url`.
class Fund : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 groesse READ groesse NOTIFY groesseGeaendert)
    Q_PROPERTY(bool ausgewaehlt READ ausgewaehlt WRITE setzeAusgewaehlt NOTIFY ausgewaehltGeaendert)

public:
    // Where the file came from: carved from the card, or made by repairing a carved one.
    enum class Herkunft { Karte, Reparatur };
    // How the repair of a broken find went; `Keine` for every find that was never tried.
    enum class Reparatur { Keine, Laeuft, Gelungen, Misslungen };

    // `url` is the absolute path of the carved (or repaired) file.
    Fund(QString url, qint64 groesse, QObject* parent = nullptr);
    Fund(QString url, qint64 groesse, Herkunft herkunft, QObject* parent = nullptr);
    ~Fund() override;

    const QString& url() const { return m_url; }

    qint64 groesse() const { return m_groesse; }
    void setzeGroesse(qint64 groesse);

    bool ausgewaehlt() const { return m_ausgewaehlt; }
    void setzeAusgewaehlt(bool ausgewaehlt);

    // The thumbnail, held as the JPEG the worker made; the window decodes it where it paints.
    bool hatBild() const { return !m_bild.isEmpty(); }
    const QByteArray& bildDaten() const { return m_bild; }

    std::optional<double> dauer() const { return m_dauer; }
    std::optional<QDateTime> datum() const { return m_datum; }
    std::optional<bool> lesbar() const { return m_lesbar; }
    // Seconds from the start where a playable clip stops decoding; none for a whole one.
    std::optional<double> beschaedigtAb() const { return m_beschaedigtAb; }
    // Its evaluation has begun (the findings may still be on their way).
    bool ausgewertet() const { return m_ausgewertet; }
    // The evaluation's verdict is in (for AVCHD at once: those are never opened).
    bool beurteilt() const { return istAvchd() || m_lesbar.has_value(); }
    // An MP4/MOV the carver cut off before any media data: the file alone holds nothing of the clip.
    bool ohneDaten() const { return m_ohneDaten; }

    // The card's bytes from this find's start on, which the driver copied for a recording cut off by a
    // power loss: all that Kadrello has of the clip, so saving takes them instead of the carved file.
    const std::optional<QString>& rohkopie() const { return m_rohkopie; }
    // Takes the copy `pfad` of `groesse` bytes; the find's size becomes the copy's.
    void setzeRohkopie(const QString& pfad, qint64 groesse);

    bool repariert() const { return m_herkunft == Herkunft::Reparatur; }
    Reparatur reparatur() const { return m_reparatur; }
    void setzeReparatur(Reparatur reparatur);
    // A clip that does not play, or not to its end: what a repair is for. Only MP4/MOV can be repaired,
    // and never a repair's own output.
    bool braeuchteReparatur() const;
    // A playable, undamaged MP4/MOV from the card: the codec set-up a repair can borrow.
    bool taugtAlsReferenz() const;

    // Lower-case extension, the AVCHD extensions folded to "mts"; empty without one.
    QString endung() const;
    // Whether the extension is one of "ts", "m2ts", "mts" in any case.
    bool istAvchd() const;
    // "0:05", "12:34", "1:00:00"; nothing without a positive duration.
    std::optional<QString> dauerText() const { return dauerText(m_dauer); }
    // The same text for any duration in seconds: whole seconds, halves rounded away from zero.
    static std::optional<QString> dauerText(std::optional<double> dauer);

    // Marks the one evaluation of this find as begun; whether its file is to be read now. False when it had
    // begun before, and for AVCHD, which is never opened: its verdict (none) is final at once and announced.
    bool beginneAuswertung();
    // Takes the findings of its evaluation, written in the order observers rely on: dauer, datum, bild,
    // beschaedigtAb, lesbar.
    void uebernimm(const Medienauswertung& auswertung);

signals:
    void groesseGeaendert();
    void ausgewaehltGeaendert();
    void bildGeaendert();
    void dauerGeaendert();
    void datumGeaendert();
    void lesbarGeaendert();
    void beschaedigtAbGeaendert();
    void reparaturGeaendert();

private:
    QString m_url;
    qint64 m_groesse = 0;
    bool m_ausgewaehlt = true;
    QByteArray m_bild;
    std::optional<double> m_dauer;
    std::optional<QDateTime> m_datum;
    std::optional<bool> m_lesbar;
    std::optional<double> m_beschaedigtAb;
    bool m_ohneDaten = false;
    std::optional<QString> m_rohkopie;
    bool m_ausgewertet = false;
    Herkunft m_herkunft = Herkunft::Karte;
    Reparatur m_reparatur = Reparatur::Keine;
};
