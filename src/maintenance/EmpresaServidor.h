#pragma once
// A company on the server: its schema stands for the company folder, so
// creating, deleting and importing work on schemas and tables instead of
// files. Through the seat's session and the engine's statements.
#include <QStringList>

namespace empresaServidor {

// Whether this seat's data is on a server.
bool activo();
// The schema that stands for the company's folder ("emp0007").
QString esquema(int codigo);
// The company's schema with its empty tables (those already there are kept).
void crear(int codigo);
// Drops the company's schema with every table in it.
void eliminar(int codigo);
// Replaces the rows of the named company tables ("Venta", ...) of company
// destino with those of company origen, all of them in one transaction.
void importar(int origen, int destino, const QStringList& tablas);

} // namespace empresaServidor
