// SPDX-License-Identifier: GPL-3.0-or-later
#include "suche/Ausklang.h"

#include "suche/Suche.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace {
constexpr auto pruefTakt = std::chrono::milliseconds(50);
}

namespace Ausklang {

void lasse(std::unique_ptr<Suche> suche) {
    QCoreApplication* anwendung = QCoreApplication::instance();
    if (!suche || !anwendung || suche->zustand().art != Suche::Zustand::Art::Laeuft)
        return;
    suche->stoppe();
    Suche* bleibt = suche.release();
    bleibt->setParent(anwendung);
    QObject::connect(bleibt, &Suche::zustandGeaendert, bleibt, [bleibt] {
        if (bleibt->zustand().art != Suche::Zustand::Art::Laeuft)
            bleibt->deleteLater();
    });
}

QStringList laufende() {
    QStringList ordner;
    if (QCoreApplication* anwendung = QCoreApplication::instance())
        for (const Suche* suche : anwendung->findChildren<Suche*>(Qt::FindDirectChildrenOnly))
            if (suche->zustand().art == Suche::Zustand::Art::Laeuft)
                ordner.append(suche->ordner().value_or(QString()));
    return ordner;
}

bool warte(std::chrono::milliseconds frist) {
    const QDeadlineTimer ende(frist);
    QEventLoop schleife;
    QTimer takt;
    takt.setInterval(pruefTakt);
    QObject::connect(&takt, &QTimer::timeout, &schleife, [&] {
        if (laufende().isEmpty() || ende.hasExpired())
            schleife.quit();
    });
    if (laufende().isEmpty())
        return true;
    takt.start();
    schleife.exec();
    return laufende().isEmpty();
}

} // namespace Ausklang
