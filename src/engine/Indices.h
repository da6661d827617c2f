#pragma once
// Engine internals of the table files' indexes (Indices.cpp).
#include "engine/Motor.h"

#include <sqlite3.h>

namespace motor::interno {

// CREATE INDEX of one index of a table, on the main schema of db.
QString sqlIndice(const TableDef& def, const IndexDef& indice);
// Creates every index of def on a connection inside the caller's transaction.
void creaIndices(sqlite3* db, const TableDef& def);
// Once per file and process: adds the registered indexes that an opened
// table file lacks and refreshes statistics that no longer match its size.
// Never throws: a file that cannot be changed now opens as it is.
void completaIndices(const QString& ruta);

} // namespace motor::interno
