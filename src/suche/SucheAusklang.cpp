// SPDX-License-Identifier: GPL-3.0-or-later
// A search that outlives its window: it still has to see its driver's end and mount the card again.
#include "suche/Suche.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace {
constexpr auto pruefTakt = std::chrono::milliseconds(50);
}

// Without an application object, or when the search isn't running, `suche` keeps ownership and
// deletes it on return.
void Suche::lasseAusklingen(std::unique_ptr<Suche> suche) {
    QCoreApplication* anwendung = QCoreApplication::instance();
    if (!suche || !anwendung || suche->zustand().art != Zustand::Art::Laeuft)
        return;
    suche->stoppe();
    Suche* bleibt = suche.release();
    bleibt->setParent(anwendung);
    connect(bleibt, &Suche::zustandGeaendert, bleibt, [bleibt] {
        // `beende` asks for the card to be mounted before it sets the state, so that has happened
        // by now. Deletion must wait for the event loop: the signal comes from inside `ticke`,
        // which still uses the object afterwards.
        if (bleibt->zustand().art != Zustand::Art::Laeuft)
            bleibt->deleteLater();
    });
}

QStringList Suche::ausklingende() {
    QStringList ordner;
    // A search that has ended but still awaits its deferred deletion doesn't count.
    if (QCoreApplication* anwendung = QCoreApplication::instance())
        for (const Suche* suche : anwendung->findChildren<Suche*>(Qt::FindDirectChildrenOnly))
            if (suche->zustand().art == Zustand::Art::Laeuft)
                ordner.append(suche->ordner().value_or(QString()));
    return ordner;
}

bool Suche::warteAufAusklingende(std::chrono::milliseconds frist) {
    const QDeadlineTimer ende(frist);
    QEventLoop schleife;
    QTimer takt;
    takt.setInterval(pruefTakt);
    QObject::connect(&takt, &QTimer::timeout, &schleife, [&] {
        // Looked at once per `pruefTakt`, so the wait may overrun `frist` by about 50 ms.
        if (ausklingende().isEmpty() || ende.hasExpired())
            schleife.quit();
    });
    if (ausklingende().isEmpty())
        return true;
    takt.start();
    schleife.exec();
    // Asked again, because the loop also quits when the time is up.
    return ausklingende().isEmpty();
}
