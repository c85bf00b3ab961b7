#include "fund/AuswertungsPool.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

class Pool {
public:
    Pool() {
        m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        // Decoding must not starve the GUI thread on a machine with two cores.
        m_pool.setThreadPriority(QThread::LowPriority);
    }
    ~Pool() { leere(m_pool); }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    QThreadPool& pool() { return m_pool; }

    // A search that is left at exit may have hundreds of clips queued; none of them matters now.
    static void leere(QThreadPool& pool) {
        pool.clear();
        pool.waitForDone();
    }

private:
    QThreadPool m_pool;
};

// Running evaluations use Qt's image writers, which must not outlive the application object.
void leereVorDemEndeDerAnwendung() { Pool::leere(auswertungsPool()); }

} // namespace

QThreadPool& auswertungsPool() {
    static Pool pool;
    static const bool angemeldet = (qAddPostRoutine(leereVorDemEndeDerAnwendung), true);
    Q_UNUSED(angemeldet);
    return pool.pool();
}
