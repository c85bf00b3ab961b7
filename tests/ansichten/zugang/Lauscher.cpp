// SPDX-License-Identifier: GPL-3.0-or-later
#include "Lauscher.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives two Python helpers as child processes: one reports accessibility events and types keys,
// the other runs Orca and logs its speech. Requests go to the listener as text lines, its answers
// come back as JSON lines that `lies` sorts into flags, the tree or the event list. Orca's words
// are read from its log file instead. The waiting calls poll this state while Qt's event loop
// runs.
const QString skripte = QStringLiteral(KADRELLO_TESTDATEN "/ansichten/zugang/");

// Asks politely first and kills after 5 seconds, so a hanging helper can't block the end of a test
// for long.
void beende(QProcess& prozess) {
    if (prozess.state() == QProcess::NotRunning)
        return;
    prozess.terminate();
    if (!prozess.waitForFinished(5000)) {
        prozess.kill();
        prozess.waitForFinished(5000);
    }
}

} // namespace

Lauscher::Lauscher() {
    m_prozess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_prozess, &QProcess::readyReadStandardOutput, [this] { lies(); });
    m_prozess.start(QStringLiteral("/usr/bin/python3"),
                    {skripte + QStringLiteral("lauscher.py"), QString::number(QCoreApplication::applicationPid())});
    // The wait also ends when the process is gone, so a failed start doesn't cost 20 seconds; the
    // final `&& m_bereit` turns that case into false.
    m_bereit =
        QTest::qWaitFor([this] { return m_bereit || m_prozess.state() == QProcess::NotRunning; }, 20000) && m_bereit;
}

Lauscher::~Lauscher() {
    // Closing the pipe gives the script its end of input, and 3 seconds to leave by itself before
    // it is terminated.
    m_prozess.closeWriteChannel();
    if (!m_prozess.waitForFinished(3000))
        beende(m_prozess);
}

void Lauscher::lies() {
    m_rest += m_prozess.readAllStandardOutput();
    qsizetype ende;
    // A read may stop in the middle of a line. Only complete lines are parsed; the remainder stays
    // in `m_rest` until the next read.
    while ((ende = m_rest.indexOf('\n')) >= 0) {
        const QJsonObject zeile = QJsonDocument::fromJson(m_rest.left(ende)).object();
        m_rest.remove(0, ende + 1);
        if (zeile.contains(QStringLiteral("bereit"))) {
            m_bereit = true;
        } else if (zeile.contains(QStringLiteral("getippt"))) {
            m_getippt = true;
        } else if (zeile.contains(QStringLiteral("baum"))) {
            QList<QJsonObject> objekte;
            for (const QJsonValue& objekt : zeile.value(QStringLiteral("baum")).toArray())
                objekte.append(objekt.toObject());
            m_baum = objekte;
        } else {
            m_ereignisse.append(zeile);
        }
    }
}

bool Lauscher::hoert(const std::function<bool(const QJsonObject&)>& passt, int ms) {
    // Searches everything heard since the last `vergiss()`, so an event that came before this call
    // counts too.
    return QTest::qWaitFor([&] { return std::any_of(m_ereignisse.cbegin(), m_ereignisse.cend(), passt); }, ms);
}

void Lauscher::tippe(const QString& tasten) {
    // Reset before writing, or the answer to an earlier key would end the wait at once.
    m_getippt = false;
    m_prozess.write("taste " + tasten.toUtf8() + '\n');
    if (!QTest::qWaitFor([this] { return m_getippt; }, 10000))
        qWarning("lauscher.py hat „%s“ nicht getippt", qPrintable(tasten));
}

QList<QJsonObject> Lauscher::baum(int ms) {
    // Dropping the old tree makes the wait end on a fresh answer; a timeout gives an empty list.
    m_baum.reset();
    m_prozess.write("baum\n");
    if (!QTest::qWaitFor([this] { return m_baum.has_value(); }, ms))
        return {};
    return *m_baum;
}

Orca::Orca() {
    static QTemporaryDir ordner; // the log and Orca's settings, for the life of the test program
    m_log = ordner.filePath(QStringLiteral("orca-%1.log").arg(QCoreApplication::applicationPid()));
    m_prozess.setProcessChannelMode(QProcess::ForwardedChannels);
    m_prozess.start(QStringLiteral("/usr/bin/python3"),
                    {skripte + QStringLiteral("vorleser.py"), m_log, ordner.filePath(QStringLiteral("orca"))});
    // Orca greets when it has registered for events.
    m_laeuft = sagt(QStringLiteral("Screen reader on."), 30000);
}

Orca::~Orca() {
    beende(m_prozess);
}

QStringList Orca::gesagt() const {
    QFile datei(m_log);
    if (!datei.open(QIODevice::ReadOnly))
        return {};
    // The lazy group must reach the end of the line, so an apostrophe inside the speech doesn't
    // cut it: `'don't' None` yields `don't`.
    static const QRegularExpression zeile(
        QStringLiteral("SPEECH OUTPUT: '(.*?)'(?: voice=\\w+)? ?(?:\\{.*\\}|None)?$"));
    QStringList saetze;
    for (const QByteArray& text : datei.readAll().split('\n'))
        if (const auto treffer = zeile.match(QString::fromUtf8(text)); treffer.hasMatch())
            saetze.append(treffer.captured(1));
    return saetze;
}

bool Orca::sagt(const QString& text, int ms) const {
    return QTest::qWaitFor(
        [&] {
            const QStringList saetze = gesagt();
            return std::any_of(saetze.cbegin(), saetze.cend(),
                               [&](const QString& satz) { return satz.contains(text); });
        },
        ms);
}
