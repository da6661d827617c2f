#pragma once
// provenda-datos liquidacion: the commission settlement of a period as a
// summary table on the terminal, calculated by the same code as the window
// and never confirmed.
#include "cli/HerramientaDatos.h"
#include "liquidacion/Liquidacion.h"

#include <QString>

namespace herramienta {

struct OpcionesComisiones {
    QString carpeta;           // master folder or server connection
    int empresa = 0;
    QDate desde, hasta;
    QString comercial;         // empty: every representative
};

struct ResultadoComisiones {
    QString empresa;           // the company's name
    liquidacion::Resultado calculo;
    Origen origen;             // the seat it was read on, kept for the printed statement
};

// Throws Excepcion with a Spanish message (no master folder, no company, no
// such representative, a period that ends before it starts).
ResultadoComisiones comisiones(const OpcionesComisiones& o);

// The summary as text: a heading with the company, period and policy, one
// row per representative (sales, commission, bonuses, extras, corrections,
// base, VAT, withholding, total, expenses, net payable) in the company's
// currency, and the totals row.
QString tablaComisiones(const ResultadoComisiones& r);

} // namespace herramienta
