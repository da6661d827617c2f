#pragma once
// "provenda-datos grafico": one chart of a company written to PNG and/or PDF,
// through the window's own code. Run by provenda-grafico (Qt Charts needs
// widgets, which provenda-datos does not link); provenda-datos passes its
// arguments through. Exit codes as provenda-datos: 0 done, 1 could not be
// done, 2 bad arguments (the reason and the usage on stderr).
#include <QDate>
#include <QStringList>

class QTextStream;

namespace graficos {

// args: the words after "grafico" (the folder first). hoy: the date in the title.
int ordenGrafico(const QStringList& args, QTextStream& salida, QTextStream& errores,
                 const QDate& hoy = QDate::currentDate());

} // namespace graficos
