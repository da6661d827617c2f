#pragma once
// The test cluster of the fixture: its connection string, and a fresh
// database per test so that tests run side by side.
#include "servidor/Conexion.h"

#include <QFile>
#include <QString>
#include <QTest>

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

} // namespace prueba

#define BASE_NUEVA(var, nombre)                                        \
    const QString var = prueba::baseNueva(QStringLiteral(nombre));      \
    QVERIFY2(!var.isEmpty(), "sin servidor de pruebas")
