#pragma once
// The small tables of values that make the record windows members of the list
// and edit families: sales, collections, expenses, extras and invoices.
#include "records/UnidadRegistroBase.h"

namespace registros {

DescripcionLista listaVentas();
DescripcionLista listaCobros();
DescripcionLista listaGastos();
DescripcionLista listaExtras();
DescripcionLista listaFacturas();

DescripcionRegistro edicionVenta();
DescripcionRegistro edicionCobro();
DescripcionRegistro edicionGasto();
DescripcionRegistro edicionExtra();
DescripcionRegistro edicionFactura();  // laid out by the invoice window itself

} // namespace registros
