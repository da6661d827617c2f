#pragma once
// Parts of the program kept in modules of their own (the charts' window, the
// register's HTTPS side), loaded the first time they are needed so that a
// start-up that does not use them never maps the libraries they bring.
#include <QString>
#include <QStringList>

namespace modulos {

// The folders a module is looked for in, first found first: beside the
// running program, then the installed one (libexec/provenda beside bin/).
// Also asked before Qt starts (provenda --comprobar-...).
QStringList carpetas();

// The entry point `simbolo` of the module file `nombre`, from the first of
// `carpetas` that holds it, every symbol bound at load (a module that does
// not fit fails here, not halfway through its work); never unloaded. nullptr,
// with the reason in *error, when it is missing or does not load.
QFunctionPointer carga(const QStringList& carpetas, const QString& nombre, const char* simbolo, QString* error);

} // namespace modulos
