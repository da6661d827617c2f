#pragma once
// Tests that run in both modes: ctest runs each of them a second time as
// "<test>_servidor", with PROVENDA_PRUEBA_SERVIDOR naming the file where the
// throwaway cluster's connection string is. In that run the fixture puts its
// company on a database of its own on that server instead of in folders.
#include "engine/Motor.h"
#include "servidor/Conexion.h"
#include "servidor/EsquemaServidor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <memory>

namespace prueba {

// Whether this run is the server-mode one.
inline bool enModoServidor() { return !qEnvironmentVariableIsEmpty("PROVENDA_PRUEBA_SERVIDOR"); }

// A fresh database with the layout and company 1, named after this test
// process; its connection string. Empty in folder mode.
inline QString servidorNuevo()
{
    if (!enModoServidor())
        return {};
    QFile f(qEnvironmentVariable("PROVENDA_PRUEBA_SERVIDOR"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("PROVENDA_PRUEBA_SERVIDOR: no se puede leer %s", qPrintable(f.fileName()));
    const QString base = QString::fromUtf8(f.readAll()).trimmed();
    static int vez = 0;
    const auto nombreDe = [](int n) {
        return QStringLiteral("p_%1_%2_%3")
            .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower())
            .arg(QCoreApplication::applicationPid())
            .arg(n);
    };
    const QString nombre = nombreDe(++vez);
    {
        // The previous test's database goes (a few megabytes each).
        servidor::Conexion c(base);
        c.ejecutaTexto(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(nombreDe(vez - 1)));
        c.ejecutaTexto(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(nombre));
        c.ejecutaTexto(QStringLiteral("CREATE DATABASE %1").arg(nombre));
    }
    const QString cadena = base + QStringLiteral(" dbname=") + nombre;
    servidor::Conexion c(cadena);
    servidor::creaEsquema(c);
    c.ejecutaTexto(QStringLiteral("BEGIN"));
    servidor::creaEmpresa(c, 1);
    c.ejecutaTexto(QStringLiteral("COMMIT"));
    return cadena;
}

// Company codigo's schema with its empty tables on the server of cadena.
inline void empresaEnServidor(const QString& cadena, int codigo)
{
    servidor::Conexion c(cadena);
    c.ejecutaTexto(QStringLiteral("BEGIN"));
    servidor::creaEmpresa(c, codigo);
    c.ejecutaTexto(QStringLiteral("COMMIT"));
}

// A fixture's seat on the server of cadena, the master folder `maestra`
// standing for its master schema; the default session while it lives.
inline std::unique_ptr<motor::Session> sesionEnServidor(const QString& cadena, const QString& maestra)
{
    auto s = std::make_unique<motor::Session>(QStringLiteral("Fixtura"));
    s->setPrivateDir(maestra + QStringLiteral("TEMPF"));
    s->setNetDir(maestra + QStringLiteral("NETF"));
    QDir().mkpath(s->privateDir());
    QDir().mkpath(s->netDir());
    s->setServer(cadena, maestra);
    s->open();
    motor::Session::setDefaultSession(s.get());
    return s;
}

// Another seat in the same mode as seat `primera`: on its server in the
// server-mode run (maestra: the master folder), unchanged in folder mode.
inline void mismoModo(motor::Session& otra, const motor::Session& primera, const QString& maestra)
{
    if (!primera.server().isEmpty())
        otra.setServer(primera.server(), maestra);
}

} // namespace prueba
