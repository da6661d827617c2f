#pragma once
// The engine tests' company (Fixture.h) in both modes: in the server-mode run
// (support/ServidorDePrueba.h) its tables are made in the schema that stands
// for the company's folder.
#include "Fixture.h"
#include "support/ServidorDePrueba.h"

namespace fixture {

// CREATE TABLE of def in schema esquemaPg, with the column types and key the
// server layout gives the program's own tables.
inline QStringList sqlEnServidor(const motor::TableDef& def, const QString& esquemaPg)
{
    const QString nombre = servidor::identificador(esquemaPg) + QLatin1Char('.') + servidor::identificador(def.name);
    QStringList columnas;
    QString clave;
    for (const motor::FieldDef& f : def.fields) {
        esquema::Campo c;
        c.nombre = f.name;
        c.tipo = f.type;
        c.tamano = f.size;
        const bool esClave = f.name.compare(def.keyField, Qt::CaseInsensitive) == 0;
        columnas << servidor::identificador(f.name) + QLatin1Char(' ') + servidor::tipoColumna(c, esClave);
        if (esClave)
            clave = QStringLiteral("%1 (%2)").arg(f.type == motor::FieldType::AutoInc ? QStringLiteral("PRIMARY KEY")
                                                                                     : QStringLiteral("UNIQUE"),
                                                  servidor::identificador(f.name));
    }
    QStringList r{QStringLiteral("CREATE TABLE %1 (%2, %3)").arg(nombre, columnas.join(QStringLiteral(", ")), clave)};
    for (const motor::IndexDef& i : def.indexes) {
        QStringList campos;
        for (const QString& f : i.fields)
            campos << servidor::identificador(f);
        r << QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(servidor::identificador(i.name), nombre, campos.join(QStringLiteral(", ")));
    }
    return r;
}

// A table of the company: its file in the folder, or on the server of
// cadena its table in the folder's schema (the definition registered, as
// the program registers its own, so the fields keep their spelling and
// required flags). Throws EDBEngineError when it already exists.
inline void creaTabla(const QString& carpeta, const motor::TableDef& def, const QString& cadena = {})
{
    if (cadena.isEmpty()) {
        motor::Database::createTable(carpeta, def);
        return;
    }
    motor::registerIndexes(def);
    servidor::Conexion c(cadena);
    c.ejecutaTexto(QStringLiteral("BEGIN"));
    try {
        for (const QString& s : sqlEnServidor(def, servidor::esquemaEmpresa(1)))
            c.ejecutaTexto(s);
    } catch (const servidor::ErrorServidor& e) {
        throw EDBEngineError(EDBEngineError::Generico, e.mensaje());
    }
    c.ejecutaTexto(QStringLiteral("COMMIT"));
}

// The company with the three tables, empty: in the folder, or on the
// server of cadena (when not empty) in company 1's schema, made anew, which
// stands for every test's folder.
inline void creaEmpresa(const QString& carpeta, const QString& cadena)
{
    if (!cadena.isEmpty()) {
        servidor::Conexion c(cadena);
        const QString e = servidor::identificador(servidor::esquemaEmpresa(1));
        c.ejecutaTexto(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; CREATE SCHEMA %1").arg(e));
    }
    creaTabla(carpeta, comercial(), cadena);
    creaTabla(carpeta, venta(), cadena);
    creaTabla(carpeta, cobro(), cadena);
}

} // namespace fixture
