#pragma once

class QThreadPool;

// The worker threads that evaluate finds: one per core, at least two; further evaluations wait in
// its queue. At program end, queued evaluations are dropped and only running ones are awaited.
QThreadPool& auswertungsPool();
