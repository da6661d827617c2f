#pragma once
// A child process of the test itself ("--hijo" and its arguments), for kill
// harnesses: it answers "empieza" when its work begins, and is killed with
// SIGKILL at a random moment of that work or when it goes out of scope.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>

#include <algorithm>

class Hijo {
public:
    explicit Hijo(const QStringList& args)
    {
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments(QStringList{QStringLiteral("--hijo")} + args);
        p.start();
        p.waitForStarted();
        while (!p.canReadLine() && p.state() == QProcess::Running)
            p.waitForReadyRead(50);
        p.readLine();   // "empieza"
    }
    ~Hijo() { matar(); }
    void matar()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();   // SIGKILL
            p.waitForFinished();
        }
    }
    bool terminar()
    {
        p.waitForFinished(-1);
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QProcess p;
};

// How long the work of a child takes, from its "empieza" to its end (µs),
// measured again every few rounds as the machine's load changes.
inline qint64 duracion(const QStringList& args)
{
    Hijo h(args);
    QElapsedTimer t;
    t.start();
    h.terminar();
    return std::max<qint64>(t.nsecsElapsed() / 1000, 1000);
}

// A child started with args and killed at a random moment of a run that takes
// about us microseconds: true when the kill came while it was still working,
// false when it had already finished.
inline bool matarAlAzar(const QStringList& args, qint64 us, QRandomGenerator& azar)
{
    Hijo h(args);
    QThread::usleep(ulong(azar.bounded(qint64(us * 13 / 10))));
    const bool trabajando = h.p.state() != QProcess::NotRunning;
    h.matar();
    return trabajando;
}
