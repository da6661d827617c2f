#pragma once
// provenda-datos listado: one listing of the report window, prepared by the
// same layouts and queries, written to PDF, CSV and XLSX files without any
// window. Preparing measures texts, so a QGuiApplication must exist.
#include "reports/Listados.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace herramienta {

// What the command line may set: the filters a listing's window shows.
enum Filtro : unsigned {
    FiltroCodigo = 1, FiltroComercial = 2, FiltroCliente = 4, FiltroFecha = 8, FiltroAparato = 16,
    FiltroCobradas = 32
};
unsigned filtrosListado(int modo);

// A mode by its code ("80") or its name ("ventas"); 0 when neither.
int modoListado(const QString& texto);
// "ventas" for 80.
QString nombreModo(int modo);

struct OpcionesListado {
    QString carpeta;           // master folder
    int empresa = 0;
    int modo = 0;
    int orden = 1;             // order option, from 1
    // Bounds as typed; a null text takes the window's initial one, except
    // integer codes, which reach the highest code, and the dates, which take
    // the company's fiscal year.
    informes::Rangos rangos;
    bool cobradas = true, noCobradas = true;
    QString pdf, csv, xlsx;    // empty: not written
    QDateTime momento;         // printed in the footer; invalid: now
};

struct ResultadoListado {
    QString titulo;
    int registros = 0;
    int paginas = 0;
    QStringList ficheros;      // written, absolute
};

// Throws Excepcion (informes::EFiltroListado for a bound that does not
// convert) with a Spanish message; no file is written unless the listing has
// records, and each file is written whole or not at all.
ResultadoListado listado(const OpcionesListado& o);

} // namespace herramienta
