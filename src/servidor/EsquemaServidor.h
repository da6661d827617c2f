#pragma once
// The layout of the data on the server, generated from the same table
// definitions as the table files (data/Esquema): one database; the master
// tables in the schema "maestra", each company in its own schema "emp0001",
// ... Tables, columns and indexes keep the files' names in lower case (the
// SQL above the engine names them without quotes, which PostgreSQL folds to
// lower case). Text sorts by the ICU Spanish collation maestra.es; amounts
// are exact: pesetas numeric(15,0), euros numeric(15,2). maestra._version
// holds the layout's version. Each company's schema also has _ajustes, its
// settings files (data/AjustesEmpresa.h); version 2 added it.
#include "data/Esquema.h"

#include <QString>
#include <QStringList>

namespace servidor {

class Conexion;

inline constexpr int VersionEsquema = 2;
inline const QString EsquemaMaestro = QStringLiteral("maestra");

// "emp0001" for company 1.
QString esquemaEmpresa(int codigo);
// The company codes whose schemas exist, ascending.
QList<int> empresasEnServidor(Conexion& c);
// The schema a table lives in for a company (its master tables in "maestra").
QString esquemaDe(const esquema::Tabla& t, int empresa);
// Lower-case quoted name: "venta".
QString identificador(const QString& nombre);

// Units per peseta or euro of an amount field (1 pesetas, 100 euros); 0 when
// the field is no amount.
int escalaImporte(const esquema::Campo& c);
// The column type on the server of a stored field.
QString tipoColumna(const esquema::Campo& c, bool clave);
// CREATE TABLE and CREATE INDEX statements (IF NOT EXISTS) of a table in a
// schema; without its key constraint and indexes when !conIndices (a bulk
// load, which then runs sqlIndices: one sorted build each is far cheaper
// than keeping a dozen indexes up to date row by row).
QStringList sqlTabla(const esquema::Tabla& t, const QString& esquemaPg, bool conIndices = true);
// The key constraint and the indexes of a table made without them, under
// the same names.
QStringList sqlIndices(const esquema::Tabla& t, const QString& esquemaPg);

// The layout's version on the server; 0 when there is none yet.
int versionEsquema(Conexion& c);
// Creates the layout, or brings an older one up to date (missing tables and
// indexes of the master schema and of every company schema), in one
// transaction unless dentroDeTransaccion. Refuses a layout newer than this
// program's. Two seats running it at once meet on an advisory lock.
void creaEsquema(Conexion& c, bool dentroDeTransaccion = false);
// Waits for the layout's advisory lock until the caller's transaction ends
// (every change of the layout, and a migration into the server, holds it).
void bloqueaEsquema(Conexion& c);
// Creates the schema and the tables of a company (the caller's transaction).
void creaEmpresa(Conexion& c, int codigo, bool conIndices = true);

} // namespace servidor
