#pragma once
// Exporting a listing: its rows to a spreadsheet (CSV for any spreadsheet set
// up in Spanish, XLSX with real numbers and dates) and its prepared pages to
// PDF. Every writer writes aside and renames the file into place, so a failure
// never leaves half a file over one the user had; failures throw EInOutError
// with a Spanish message naming the file. No widgets here.
#include "core/Errores.h"

#include <QList>
#include <QString>
#include <memory>

namespace motor { class Dataset; }
namespace informe { class InformePreparado; }

namespace exportar {

enum class Clase { Texto, Entero, Importe, Fecha, Logico };

struct Columna {
    QString campo;          // field of the dataset, matched regardless of case
    QString titulo;         // header cell
    Clase clase = Clase::Texto;
    bool totalizar = false; // summed in the totals row (integers and amounts)
    int decimales = 2;      // amounts: 0 for whole units
    int digitos = 0;        // texts: a whole number written with at least this many digits (postal codes: 5)
};

struct Exportacion {
    QList<Columna> columnas;
    bool filaTotales = false;
    QString rotuloTotales = QStringLiteral("Total"); // in the first column that is not summed
    QString hoja = QStringLiteral("Listado");       // XLSX sheet name (cut and cleaned as Excel needs)
};

// Every row of the dataset, from the first, whatever its cursor (left where it
// was). A column naming a missing field throws EDatabaseError before any file
// is touched.
//
// CSV: UTF-8 with a byte-order mark, ';' between cells, CRLF between rows,
// decimal comma without grouping, dates dd/mm/yyyy, logicals Sí/No, a null
// value as an empty cell; a cell holding ';', '"' or a line break is quoted.
// A text that a spreadsheet would run as a formula gets a leading apostrophe.
void exportaCsv(const motor::Dataset& datos, const Exportacion& e, const QString& fichero);

// XLSX: numeric cells with a number format, date cells with a date format, a
// bold header row kept in view, columns as wide as their texts, and a totals
// row of SUM formulas carrying their computed values.
void exportaXlsx(const motor::Dataset& datos, const Exportacion& e, const QString& fichero);

// The same files written a row at a time, for a listing read once (a
// forward-only query) while its pages are laid out: each holds one row, not
// the listing. The constructor checks the columns and starts the file aside;
// fila() writes the dataset's current record (or, given, another row of it);
// termina() writes the totals row and renames the file into place. Destroyed
// without termina(), nothing is left and a file already there stays as it was.
class EscritorCsv {
public:
    EscritorCsv(const motor::Dataset& datos, const Exportacion& e, const QString& fichero);
    ~EscritorCsv();
    EscritorCsv(const EscritorCsv&) = delete;
    EscritorCsv& operator=(const EscritorCsv&) = delete;
    void fila(int fila = -1);
    void termina();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class EscritorXlsx {
public:
    EscritorXlsx(const motor::Dataset& datos, const Exportacion& e, const QString& fichero);
    ~EscritorXlsx();
    EscritorXlsx(const EscritorXlsx&) = delete;
    EscritorXlsx& operator=(const EscritorXlsx&) = delete;
    void fila(int fila = -1);
    void termina();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The prepared pages as a PDF file of the layout's paper size.
void exportaPdf(const informe::InformePreparado& informe, const QString& fichero);

} // namespace exportar
