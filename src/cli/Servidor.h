#pragma once
// provenda-datos commands of the server mode:
//   crear --servidor CONEXION           creates or upgrades the layout
//   migra ORIGEN DESTINO [--reemplazar]  folder <-> server, verified
#include <QStringList>

namespace herramienta {

// True when the command line is one of these commands (orden and the words after it).
bool esOrdenServidor(const QString& orden, const QStringList& argumentos);
// Runs it: 0 done, 1 failed (message on stderr), 2 bad arguments.
int ordenServidor(const QString& orden, const QStringList& argumentos);

} // namespace herramienta
