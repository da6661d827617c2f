#pragma once
// provenda-datos registro comprobar|enviar|exportar: the invoice register of
// a company from the command line, through the window's own code.
#include <QMap>
#include <QString>

class QTextStream;

namespace herramienta {

// Exit codes: 0 done (a sound chain; every record answered and none
// rejected; files written), 1 not done (a broken or tampered chain, a send
// that stopped or had rejections, nothing to export, a failure), 2 bad arguments.
int registro(const QString& orden, const QString& carpeta, const QMap<QString, QString>& opciones,
             QTextStream& salida, QTextStream& errores);

} // namespace herramienta
