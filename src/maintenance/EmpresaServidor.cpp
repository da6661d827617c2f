/*
 * Runs company maintenance on a server as schema statements, through a database opened on this
 * seat's session. crear and eliminar use the base folder's connection and name the company schema
 * in each statement. importar opens the destination company and copies rows from the source
 * schema. Each function runs its statements inside one engine transaction and commits at the end,
 * so commit is reached only when no statement has thrown.
 */
#include "maintenance/EmpresaServidor.h"

#include "core/EstadoAplicacion.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "servidor/EsquemaServidor.h"

namespace empresaServidor {

namespace {

motor::Session* sesion()
{
    TDatos* d = Datos();
    // Null when the data module does not exist; base then passes that null session on to the
    // database it builds.
    return d ? d->Session1 : nullptr;
}

// A database of this seat's session on a folder (its schema on the server).
std::unique_ptr<motor::Database> base(const QString& carpeta)
{
    // Each call builds a new database under the same name. It belongs to the caller and is
    // released when the returned pointer goes out of scope.
    auto db = std::make_unique<motor::Database>(sesion(), QStringLiteral("EmpresaServidor"));
    db->setPath(carpeta);
    db->open();
    return db;
}

} // namespace

bool activo()
{
    motor::Session* s = sesion();
    return s && !s->server().isEmpty();
}

QString esquema(int codigo)
{
    return servidor::esquemaEmpresa(codigo);
}

void crear(int codigo)
{
    // Statements name their schema: they run on the master's connection.
    const auto db = base(carpetaBase());
    const QString esquemaPg = servidor::esquemaEmpresa(codigo);
    motor::Transaction t(*db, {});
    motor::Statement(*db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(servidor::identificador(esquemaPg))).exec();
    // Only tables stored in a company folder get a table in the company schema.
    for (const esquema::Tabla& tabla : esquema::tablas())
        if (tabla.carpeta == esquema::Carpeta::Empresa)
            for (const QString& sql : servidor::sqlTabla(tabla, esquemaPg))
                motor::Statement(*db, sql).exec();
    t.commit();
}

void eliminar(int codigo)
{
    const auto db = base(carpetaBase());
    motor::Transaction t(*db, {});
    motor::Statement(*db, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE")
                              .arg(servidor::identificador(servidor::esquemaEmpresa(codigo))))
        .exec();
    t.commit();
}

void importar(int origen, int destino, const QStringList& tablas)
{
    const auto db = base(carpetaEmpresa(destino));
    const QString desde = servidor::identificador(servidor::esquemaEmpresa(origen));
    QStringList nombres;
    for (const QString& nombre : tablas)
        nombres << esquema::tabla(nombre).nombre;
    // The tables' write locks, as another seat's write of them takes.
    motor::Transaction t(*db, nombres);
    for (const QString& nombre : std::as_const(nombres)) {
        const esquema::Tabla& tabla = esquema::tabla(nombre);
        QStringList columnas;
        // autoinc stays empty unless a key field is auto-increment. When set, setval moves the
        // table's sequence to the highest copied value, so a max of 120 makes the next value 121.
        // With no rows, HAVING yields no row and the sequence is left as it was.
        QString autoinc;
        for (const esquema::Campo& c : tabla.almacenados()) {
            columnas << servidor::identificador(c.nombre);
            // Only an auto-increment field that is part of the key counts; if several match, the
            // last one found is used.
            if (c.tipo == motor::FieldType::AutoInc && c.esClave())
                autoinc = c.nombre.toLower();
        }
        const QString cols = columnas.join(QStringLiteral(", "));
        const QString a = servidor::identificador(tabla.nombre);
        // The rows are deleted first, so the copy replaces the destination's rows rather than
        // adding to them.
        motor::Statement(*db, QStringLiteral("DELETE FROM %1").arg(a)).exec();
        // %2 is used twice, so both the insert and the select take the same list of stored
        // columns, in the same order.
        motor::Statement(*db, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3.%1").arg(a, cols, desde)).exec();
        // New rows of a counted key go on after the copied ones.
        if (!autoinc.isEmpty())
            motor::Statement(*db, QStringLiteral("SELECT setval(pg_get_serial_sequence(:tabla, :columna), max(%1)) "
                                                 "FROM %2 HAVING max(%1) IS NOT NULL")
                                      .arg(servidor::identificador(autoinc), a))
                .bind(QStringLiteral("tabla"), servidor::esquemaEmpresa(destino) + QLatin1Char('.') + tabla.nombre.toLower())
                .bind(QStringLiteral("columna"), autoinc)
                .step();
    }
    t.commit();
}

} // namespace empresaServidor
