// SPDX-License-Identifier: GPL-3.0-or-later
#include "wurzel/Tmux.h"

#include "gemeinsam/Prozess.h"

#include <QFile>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// An absolute path, so starting tmux doesn't depend on PATH.
const QString programm = QStringLiteral("/usr/bin/tmux");

// Runs in the forked child: the server must not outlive the helper, whatever kills the helper.
void bindeAnElternteil() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
}

// mkdtemp() creates the folder with mode 0700 and writes its final name over the X's in `muster`,
// which is why the buffer is a fresh, writable copy for each base. /tmp is tried only when /run
// refuses.
std::optional<QString> privaterOrdner() {
    for (const char* basis : {"/run/kadrello-XXXXXX", "/tmp/kadrello-XXXXXX"}) {
        QByteArray muster(basis);
        if (::mkdtemp(muster.data()))
            return QFile::decodeName(muster);
    }
    return std::nullopt;
}

} // namespace

// Defined only here: other files can name the type but not make one, while std::make_unique can
// still call the public constructor.
struct Tmux::Schluessel {};

std::unique_ptr<Tmux> Tmux::starte() {
    const std::optional<QString> ordner = privaterOrdner();
    if (!ordner)
        return nullptr;
    auto server = std::make_unique<QProcess>();
    server->setProgram(programm);
    // -D keeps the server in the foreground as this process's child, where the death signal can reach it.
    server->setArguments({QStringLiteral("-D"), QStringLiteral("-S"), *ordner + QStringLiteral("/tmux"),
                          QStringLiteral("-f"), QStringLiteral("/dev/null")});
    server->setStandardInputFile(QProcess::nullDevice());
    server->setStandardOutputFile(QProcess::nullDevice());
    server->setStandardErrorFile(QProcess::nullDevice());
    // Runs between fork and exec. The death signal is tied to the thread that forks, so that
    // thread has to live as long as the server.
    server->setChildProcessModifier(bindeAnElternteil);
    server->start();
    // Built before the first check, so that each early return below runs the destructor, which
    // ends the server and removes the folder.
    auto tmux = std::make_unique<Tmux>(Schluessel{}, *ordner, std::move(server));
    if (!tmux->m_server->waitForStarted())
        return nullptr;
    // A started process hasn't necessarily made its socket yet: up to 100 looks, 20 ms apart, give
    // it about two seconds.
    for (int versuch = 0; versuch < 100; ++versuch) {
        if (QFile::exists(tmux->m_socket))
            return tmux;
        QThread::msleep(20);
    }
    return nullptr;
}

// `m_socket` is built from the member, as the parameter has been moved from by then; `m_ordner`
// must stay declared before it.
Tmux::Tmux(const Schluessel&, QString ordner, std::unique_ptr<QProcess> server)
    : m_ordner(std::move(ordner)), m_socket(m_ordner + QStringLiteral("/tmux")), m_server(std::move(server)) {}

Tmux::~Tmux() {
    if (m_server->state() != QProcess::NotRunning) {
        m_server->kill();
        m_server->waitForFinished(5000);
    }
    // A killed server can't clear up its socket, and rmdir() takes only an empty folder, so the
    // socket goes first.
    QFile::remove(m_socket);
    ::rmdir(QFile::encodeName(m_ordner).constData());
}

std::unique_ptr<QProcess> Tmux::wecker(const QString& kanal) const {
    auto prozess = std::make_unique<QProcess>();
    prozess->setProgram(programm);
    prozess->setArguments({QStringLiteral("-S"), m_socket, QStringLiteral("wait-for"), kanal});
    prozess->setStandardInputFile(QProcess::nullDevice());
    prozess->setStandardOutputFile(QProcess::nullDevice());
    prozess->setStandardErrorFile(QProcess::nullDevice());
    prozess->setChildProcessModifier(bindeAnElternteil);
    prozess->start();
    if (!prozess->waitForStarted())
        return nullptr;
    return prozess;
}

std::optional<QByteArray> Tmux::frage(const QStringList& befehl) const {
    const ProzessAusgang ausgang =
        fuehreAus(programm, QStringList{QStringLiteral("-S"), m_socket} + befehl, std::chrono::seconds(10));
    if (!ausgang.ok)
        return std::nullopt;
    return ausgang.ausgabe.toUtf8();
}
