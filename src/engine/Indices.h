#pragma once
// Engine internals of the table files' indexes and kept row counts (Indices.cpp).
#include "engine/Motor.h"

#include <sqlite3.h>

#include <QSet>

namespace motor::interno {

// CREATE INDEX of one index of a table, on the main schema of db.
QString sqlIndice(const TableDef& def, const IndexDef& indice);
// Creates every index of def on a connection inside the caller's transaction.
void creaIndices(sqlite3* db, const TableDef& def);
// Once per file and process: adds the row count an opened table file lacks,
// the registered indexes it lacks, and refreshes statistics that no longer
// match its size. Never throws: a file that cannot be changed now opens as it is.
void completaIndices(const QString& ruta);

// The table's row count kept in its file: a one-row table _filas that
// AFTER INSERT / AFTER DELETE triggers on the table keep exact for every
// writer of the file, whatever program it is (but for INSERT OR REPLACE over
// an existing key with recursive_triggers off, which deletes without firing:
// no writer of the program replaces, and a list corrects a wrong count from
// the rows it reads). Created (or rebuilt from
// count(*)) on the main schema inside the caller's transaction.
void creaCuenta(sqlite3* db, const QString& tabla);
// The kept count of a table on a schema of db ("main" or an attached
// alias); -1 when the file does not keep it whole (an older file, a dropped
// trigger): the caller counts the rows instead.
qint64 filasGuardadas(sqlite3* db, const QString& esquema, const QString& tabla);

// Spanish sort keys. A text column the lists sort on by an index (the key
// field, or the only field of an index) has beside it a BLOB column
// "<column>__k" holding clave_es(column) (ClaveOrden.h), indexed as
// "<table>_<column>__k". Files need no collation of their own: any SQLite
// tool sorts, checks and writes them. A null key means "to be filled": a
// foreign tool's insert leaves it null, and a persistent trigger of plain
// SQL nulls it when a foreign update changes the text; the program fills
// such keys on its next open, and its own connections fill them at once
// through TEMP triggers calling clave_es(). The key columns are not in
// _campos, so no dataset shows them. Files made before the keys (version
// 1 in _tabla, text columns declaring COLLATE ES) are converted on open.
QString columnaClave(const QString& campo);
// The fields of def that get a key column.
QStringList camposConClave(const TableDef& def);
// Adds the missing key columns of campos to table tabla (main schema),
// their indexes and triggers, and fills them; inside the caller's transaction.
void creaClaves(sqlite3* db, const QString& tabla, const QStringList& campos);

// What a table file of a schema of db holds, as the lists need to know it.
struct ClavesTabla {
    bool nueva = false;           // made or converted for keys: no COLLATE ES
    QSet<QString> claves;         // lower-case columns with a key column
    QSet<QString> textos;         // lower-case text columns
    QStringList columnas;         // the table's columns but the keys, in order
};
ClavesTabla leeClaves(sqlite3* db, const QString& esquema, const QString& tabla);
// Tells the lists what the files of table tabla hold (the last file read wins).
void apuntaClaves(const QString& tabla, const ClavesTabla& c);
// Creates (or drops) the TEMP triggers with which a program connection fills
// the keys it writes, for the table of schema esquema.
void activaClaves(sqlite3* db, const QString& esquema, const QString& tabla, const ClavesTabla& c);
void desactivaClaves(sqlite3* db, const QString& esquema);

// How a list sorts and compares column columna of table tabla.
enum class OrdenColumna {
    Propio,   // as stored: not text, or a file before the keys (its COLLATE ES)
    Clave,    // by its key column
    Icu,      // text without a key: COLLATE ICU_ES
};
OrdenColumna ordenDe(const QString& tabla, const QString& columna);
// The columns "*" stands for in a list of table tabla, without the sort
// keys; empty when its files have none (then "*" itself).
QStringList columnasSinClaves(const QString& tabla);

} // namespace motor::interno
