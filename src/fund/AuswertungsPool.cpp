#include "fund/AuswertungsPool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

class Pool {
public:
    Pool() { m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount())); }
    ~Pool() {
        // A search that is left at exit may have hundreds of clips queued; none of them matters now.
        m_pool.clear();
        m_pool.waitForDone();
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    QThreadPool& pool() { return m_pool; }

private:
    QThreadPool m_pool;
};

} // namespace

QThreadPool& auswertungsPool() {
    static Pool pool;
    return pool.pool();
}
