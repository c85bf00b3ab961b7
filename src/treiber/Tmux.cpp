// SPDX-License-Identifier: GPL-3.0-or-later
#include "treiber/Tmux.h"

#include "gemeinsam/Prozess.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString programm = QStringLiteral("/usr/bin/tmux");

// Runs in the forked child: the server must not outlive the driver, whatever kills the driver. SIGTERM lets
// tmux hang up on its panes, which ends PhotoRec.
void bindeAnElternteil() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    markiereDeskriptorenCloexec();
}

void bindeWeckerAnElternteil() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    markiereDeskriptorenCloexec();
}

// A fresh folder only this user can enter, where the user keeps such things.
std::optional<QString> privaterOrdner() {
    QByteArray basis = qgetenv("XDG_RUNTIME_DIR");
    if (basis.isEmpty() || ::access(basis.constData(), W_OK | X_OK) != 0)
        basis = qgetenv("TMPDIR");
    if (basis.isEmpty() || ::access(basis.constData(), W_OK | X_OK) != 0)
        basis = "/tmp";
    QByteArray muster = basis + "/kadrello-tmux.XXXXXX";
    if (!::mkdtemp(muster.data()))
        return std::nullopt;
    return QFile::decodeName(muster);
}

} // namespace

struct Tmux::Schluessel {};

std::unique_ptr<Tmux> Tmux::starte() {
    const std::optional<QString> ordner = privaterOrdner();
    if (!ordner)
        return nullptr;
    auto server = std::make_unique<QProcess>();
    server->setProgram(programm);
    // -D keeps the server in the foreground as the driver's child, where the death signal can reach it.
    server->setArguments({QStringLiteral("-S"), *ordner + QStringLiteral("/s"), QStringLiteral("-f"),
                          QStringLiteral("/dev/null"), QStringLiteral("-D")});
    server->setStandardInputFile(QProcess::nullDevice());
    server->setStandardOutputFile(QProcess::nullDevice());
    server->setStandardErrorFile(QProcess::nullDevice());
    server->setChildProcessModifier(bindeAnElternteil);
    server->start();
    auto tmux = std::make_unique<Tmux>(Schluessel{}, *ordner, std::move(server));
    if (!tmux->m_server->waitForStarted())
        return nullptr;
    for (int versuch = 0; versuch < 200; ++versuch) {
        if (QFile::exists(tmux->m_socket))
            return tmux;
        if (tmux->m_server->state() == QProcess::NotRunning)
            return nullptr;
        QThread::msleep(10);
    }
    return nullptr;
}

Tmux::Tmux(const Schluessel&, QString ordner, std::unique_ptr<QProcess> server)
    : m_ordner(std::move(ordner)), m_socket(m_ordner + QStringLiteral("/s")), m_server(std::move(server)) {}

Tmux::~Tmux() {
    if (m_server->state() != QProcess::NotRunning) {
        // As kill-server does: the server hangs up on its panes and removes its socket.
        m_server->terminate();
        if (!m_server->waitForFinished(5000)) {
            m_server->kill();
            m_server->waitForFinished(1000);
        }
    }
    QFile::remove(m_socket);
    QDir().rmdir(m_ordner);
}

std::unique_ptr<QProcess> Tmux::wecker(const QString& kanal) const {
    auto prozess = std::make_unique<QProcess>();
    prozess->setProgram(programm);
    prozess->setArguments({QStringLiteral("-S"), m_socket, QStringLiteral("wait-for"), kanal});
    prozess->setStandardInputFile(QProcess::nullDevice());
    prozess->setStandardOutputFile(QProcess::nullDevice());
    prozess->setStandardErrorFile(QProcess::nullDevice());
    prozess->setChildProcessModifier(bindeWeckerAnElternteil);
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

QString Tmux::woertlich(QString argument) {
    if (argument.endsWith(QLatin1Char(';')))
        argument.insert(argument.size() - 1, QLatin1Char('\\'));
    return argument;
}
