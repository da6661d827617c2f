#pragma once
// A small company for captures: the master tables in the capture's program
// folder, company 1 "Ventas Norte" open, an administrator logged in and the
// windows' button bars shown.
#include "Capturas.h"
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"

#include <QDir>
#include <QVariantMap>

inline void crearEmpresaCaptura()
{
    regional::inicializar();
    Estado().Servidor = 1;
    const QString base = carpetaCaptura();
    for (const QString& n : esquema::tablasMaestras())
        motor::Database::createTable(base, esquema::tabla(n).definicion());
    const QString carpeta = base + QStringLiteral("Emp1");
    QDir().mkpath(carpeta);
    for (const QString& n : esquema::tablasEmpresa())
        motor::Database::createTable(carpeta, esquema::tabla(n).definicion());
    crearDatos();
    Datos()->apuntarEmpresa(carpeta);
    Datos()->apuntarUsuarios(base);
    Estado().CodigoEmpresa = 1;
    Estado().NombreEmpresa = QStringLiteral("Ventas Norte");
    Estado().TipoUsuario = QStringLiteral("Administrador");
    Estado().CodigoUsuario = QStringLiteral("ADM");
    Estado().CambioEmpresa = 166.386;
    Estado().MostrarBotonesVentanas = true;
    Estado().BotonesPlanos = true;
}

// Adds a row through a data-module table.
inline void filaCaptura(motor::Table* t, const QVariantMap& valores)
{
    if (!t->isOpen())
        t->open();
    t->insert();
    for (auto it = valores.begin(); it != valores.end(); ++it)
        t->fieldByName(it.key())->setValue(it.value());
    t->post();
}
