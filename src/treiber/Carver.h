// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "treiber/Logbuch.h"
#include "treiber/Protokoll.h"
#include "treiber/Statusdateien.h"
#include "treiber/Suchlauf.h"
#include "treiber/Tmux.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <optional>
#include <sys/types.h>

// PhotoRec in its tmux pane: started inside the ablage, watched one look at a time, asked to end with its own
// keys and, when it doesn't, with SIGINT and SIGKILL to its process group.
class Carver {
public:
    // `logbuch` follows PhotoRec's log in `ablage` and outlives the carver, for what the log told at the end.
    Carver(const Suchlauf::Suchauftrag& auftrag, int ablage, Statusdateien& status, const Tmux& tmux, Logbuch& logbuch)
        : m_auftrag(auftrag), m_ablage(ablage), m_notizen(status), m_tmux(tmux), m_logbuch(logbuch) {}

    bool starte();
    // One look at the pane; false once PhotoRec has ended or the pane can't be read any more. `signal`: the
    // driver was asked to end.
    bool schaue(bool signal);
    // Ends PhotoRec's process group if it still runs; the search then failed.
    void beendeHart();
    Protokoll::Ende ende() const;
    // PhotoRec's log so far, its first MiB.
    QByteArray log() const;
    // The last "Pass …" line the pane showed.
    const QByteArray& letzterDurchgang() const { return m_letzterDurchgang; }

private:
    enum class Grund { Keiner, Gestoppt, Voll, ZuGross, Entfernt, Signal, Hart };

    void melde(const QList<QByteArray>& zeilen);
    void draenge(const QList<QByteArray>& zeilen, bool signal);
    void bitteUmEnde(Grund grund);
    bool quelleDa() const;
    bool laeuftNoch() const;

    const Suchlauf::Suchauftrag& m_auftrag;
    int m_ablage;
    Statusdateien& m_notizen;
    const Tmux& m_tmux;
    Logbuch& m_logbuch;
    pid_t m_gruppe = -1; // the pane's process group, PhotoRec's too
    Grund m_grund = Grund::Keiner;
    QElapsedTimer m_seit;
    bool m_unterbrochen = false;
    std::optional<int> m_ausgang; // PhotoRec's exit status, once the pane told it
    QByteArray m_letzterDurchgang;
    QByteArray m_letzteZeit;
    QElapsedTimer m_quellePruefung;
};
