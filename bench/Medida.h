#pragma once
// What the benchmarks measure of a fresh process: wall time from fork to its
// end, user + system CPU and peak RSS as the kernel counts them (wait4), its
// exit code and what it printed; with the median of rounds and the machine's
// load to print beside each table. Linux only, as the benchmarks are.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace medida {

inline double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The 1, 5 and 15 minute load averages ("6.12 5.80 4.95").
inline QString carga()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

struct Medida {
    double ms = 0;        // wall time, fork to end
    double cpu = 0;       // user and system time of the child, in ms
    double mb = 0;        // peak RSS of the child
    int codigo = -1;      // exit code (-1: killed, or it could not start)
    QByteArray salida;    // its standard output
    bool bien() const { return codigo == 0; }
};

// Runs a program to its end in a fresh process (its standard error is the
// caller's), in the caller's environment or, given, in entorno ("NAME=value"
// each).
inline Medida mide(const QString& programa, const QStringList& args, const QStringList* entorno = nullptr)
{
    std::vector<QByteArray> e;
    std::vector<char*> envp;
    if (entorno) {
        for (const QString& x : *entorno)
            e.push_back(x.toLocal8Bit());
        for (QByteArray& x : e)
            envp.push_back(x.data());
        envp.push_back(nullptr);
    }
    std::vector<QByteArray> a{QFile::encodeName(programa)};
    for (const QString& x : args)
        a.push_back(x.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& x : a)
        argv.push_back(x.data());
    argv.push_back(nullptr);
    int tubo[2];
    if (pipe(tubo) != 0)
        return {};
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(tubo[1], 1);
        close(tubo[0]);
        close(tubo[1]);
        if (entorno)
            execve(argv[0], argv.data(), envp.data());
        else
            execv(argv[0], argv.data());
        _exit(127);
    }
    close(tubo[1]);
    Medida m;
    if (pid < 0) {
        close(tubo[0]);
        return m;
    }
    char buf[65536];
    for (ssize_t n; (n = read(tubo[0], buf, sizeof buf)) > 0;)
        m.salida.append(buf, qsizetype(n));
    close(tubo[0]);
    int estado = 0;
    rusage uso{};
    wait4(pid, &estado, 0, &uso);
    m.ms = double(t.nsecsElapsed()) / 1e6;
    m.mb = double(uso.ru_maxrss) / 1024.0;
    m.cpu = (double(uso.ru_utime.tv_sec) + double(uso.ru_stime.tv_sec)) * 1000.0
        + (double(uso.ru_utime.tv_usec) + double(uso.ru_stime.tv_usec)) / 1000.0;
    m.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return m;
}

} // namespace medida
