#pragma once
// The test cluster of the fixture: its connection string, and a fresh
// database per test so that tests run side by side.
#include "servidor/Conexion.h"
#include "servidor/EsquemaServidor.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <csignal>

namespace prueba {

// The fixture's connection string; empty (and the reason printed) when the
// fixture did not run.
inline QString cadenaServidor()
{
    QFile f(qEnvironmentVariable("PROVENDA_PG_CONEXION"));
    if (!f.open(QIODevice::ReadOnly)) {
        qWarning("No hay servidor de pruebas: falta el fichero de PROVENDA_PG_CONEXION (lo escribe la prueba "
                 "servidor_pg_arranca; ejecute ctest, no el programa suelto).");
        return {};
    }
    return QString::fromUtf8(f.readAll()).trimmed();
}

// Drops and creates database `nombre`; its connection string (the later
// dbname of a key=value string wins).
inline QString baseNueva(const QString& nombre)
{
    const QString base = cadenaServidor();
    if (base.isEmpty())
        return {};
    servidor::Conexion c(base);
    c.ejecutaTexto(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(nombre));
    c.ejecutaTexto(QStringLiteral("CREATE DATABASE %1").arg(nombre));
    return base + QStringLiteral(" dbname=") + nombre;
}

// A fresh database `nombre` with the layout and company `empresa` (schema
// "emp0001" for 1); its connection string, empty without the fixture.
inline QString baseConEmpresa(const QString& nombre, int empresa = 1)
{
    const QString cadena = baseNueva(nombre);
    if (cadena.isEmpty())
        return {};
    servidor::Conexion c(cadena);
    servidor::creaEsquema(c);
    c.ejecutaTexto(QStringLiteral("BEGIN"));
    servidor::creaEmpresa(c, empresa);
    c.ejecutaTexto(QStringLiteral("COMMIT"));
    return cadena;
}

// Another seat in a child process: this test run again with "--hijo" and
// args; respuesta is the first line it answers once it is ready.
class Otro {
public:
    explicit Otro(const QStringList& args)
    {
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments(QStringList{QStringLiteral("--hijo")} + args);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
        p.waitForStarted();
        while (!p.canReadLine() && p.state() == QProcess::Running)
            p.waitForReadyRead(100);
        respuesta = QString::fromUtf8(p.readLine()).trimmed();
    }
    ~Otro()
    {
        if (p.state() != QProcess::NotRunning) {
            ::kill(pid_t(p.processId()), SIGCONT);
            p.kill();
            p.waitForFinished();
        }
    }
    void senal(int s) { ::kill(pid_t(p.processId()), s); }
    QProcess p;
    QString respuesta;
};

} // namespace prueba

#define BASE_NUEVA(var, nombre)                                        \
    const QString var = prueba::baseNueva(QStringLiteral(nombre));      \
    QVERIFY2(!var.isEmpty(), "sin servidor de pruebas")
