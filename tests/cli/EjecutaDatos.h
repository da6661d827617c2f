#pragma once
// Runs the provenda-datos built with the tests (PROVENDA_DATOS, set by
// tests/cli/CMakeLists.txt) as a user or a scheduled job would.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

struct Salida {
    int codigo = -1;   // -1: it did not end, or crashed
    QString out, err;
};

inline Salida ejecuta(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(PROVENDA_DATOS), args);
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

inline QByteArray contenido(const QString& fichero)
{
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
