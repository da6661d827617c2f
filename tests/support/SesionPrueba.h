#pragma once
// The fixtures' seat in both modes: in the server-mode run (ServidorDePrueba.h)
// the master folder a fixture names stands for the master schema of a fresh
// database that already holds company 1, so the fixture's rows, the code
// under test and the checks all reach the server through the same folders.
#include "FixturaMaestra.h"
#include "ServidorDePrueba.h"
#include "servidor/Migracion.h"

#include <QDir>
#include <memory>

namespace prueba {

// The seat of abrirSesionFixtura(maestra), or in the server run a seat on a
// new database (its connection string in *conexion; empty in folder mode).
// The folders and tables crearTablasMaestras and llenarCarpetaEmpresa make
// are then already on the server: call them only when *conexion is empty.
inline std::unique_ptr<motor::Session> abrirSesionPrueba(const QString& maestra, QString* conexion = nullptr)
{
    const QString cadena = servidorNuevo();
    if (conexion)
        *conexion = cadena;
    if (cadena.isEmpty())
        return abrirSesionFixtura(maestra);
    auto s = std::make_unique<motor::Session>(QStringLiteral("Fixtura"));
    s->setPrivateDir(maestra + QStringLiteral("TEMPF"));
    QDir().mkpath(s->privateDir());
    s->setServer(cadena, maestra);
    s->open();
    return s;
}

// In the server-mode run, the master folder `maestra` with all its companies
// copied to a fresh database: its connection string. Empty in folder mode.
inline QString migraAlServidor(const QString& maestra)
{
    const QString cadena = servidorNuevo();
    if (cadena.isEmpty())
        return {};
    servidor::OpcionesMigra o;
    o.origen = maestra;
    o.destino = cadena;
    o.reemplazar = true;   // servidorNuevo() left an empty company 1
    servidor::migra(o);
    return cadena;
}

} // namespace prueba
