#pragma once
// Small company folder for engine tests: representatives, clients and sales.
// In the server-mode run (support/ServidorDePrueba.h) the same tables are
// made in the schema that stands for the company's folder.
#include "engine/Motor.h"
#include "support/ServidorDePrueba.h"

#include <QDir>
#include <QTemporaryDir>

namespace fixture {

inline motor::TableDef comercial()
{
    using motor::FieldType;
    motor::TableDef t;
    t.name = QStringLiteral("Comercial");
    t.fileName = QStringLiteral("Comercial.DB");
    t.fields = {{QStringLiteral("Codigo"), FieldType::String, 4, false},
                {QStringLiteral("NIF"), FieldType::String, 20, true},
                {QStringLiteral("Nombre"), FieldType::String, 150, true},
                {QStringLiteral("CP"), FieldType::Float, 0, false},
                {QStringLiteral("IVA"), FieldType::Boolean, 0, false},
                {QStringLiteral("Observacion"), FieldType::Memo, 0, false}};
    return t;
}

inline motor::TableDef venta()
{
    using motor::FieldType;
    motor::TableDef t;
    t.name = QStringLiteral("Venta");
    t.fileName = QStringLiteral("Venta.db");
    t.fields = {{QStringLiteral("Codigo"), FieldType::Integer, 0, false},
                {QStringLiteral("Importe"), FieldType::Currency, 0, false},
                {QStringLiteral("CodigoComercial"), FieldType::String, 4, false},
                {QStringLiteral("Fecha"), FieldType::Date, 0, false},
                {QStringLiteral("Cobrada"), FieldType::Boolean, 0, false},
                {QStringLiteral("Foto"), FieldType::Graphic, 0, false}};
    return t;
}

inline motor::TableDef cobro()
{
    using motor::FieldType;
    motor::TableDef t;
    t.name = QStringLiteral("Cobro");
    t.fileName = QStringLiteral("Cobro.DB");
    t.fields = {{QStringLiteral("Codigo"), FieldType::AutoInc, 0, false},
                {QStringLiteral("Importe"), FieldType::Currency, 0, false}};
    return t;
}

// Adds a representative through the engine.
inline void alta(motor::Table& t, const QString& codigo, const QString& nombre, const QString& nif = QStringLiteral("1X"))
{
    t.insert();
    t.fieldByName(QStringLiteral("Codigo"))->setValue(codigo);
    t.fieldByName(QStringLiteral("NIF"))->setValue(nif);
    t.fieldByName(QStringLiteral("Nombre"))->setValue(nombre);
    t.post();
}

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

// The company with the three tables, empty. On the server (cadena) its
// schema is made anew: company 1's, which stands for every test's folder.
inline void creaEmpresa(const QString& carpeta, const QString& cadena = {})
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
