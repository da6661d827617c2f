#pragma once
// Engine internals of the table files' indexes and kept row counts (Indices.cpp).
#include "engine/Motor.h"

#include <sqlite3.h>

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

} // namespace motor::interno
