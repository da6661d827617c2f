// Captures of the sales, collections, expenses, extras and invoices windows
// over a small company: the lists, and the edit windows in their modes.
#include "EmpresaCaptura.h"
#include "core/Ini.h"
#include "records/UnidadGFactura.h"
#include "records/UnidadRegistros.h"

namespace {
// Fills a company with three representatives (C01 with full address), five clients, two devices,
// nine sales, seven collections, six expenses, six extras and five invoices. Each amount in
// pesetas has its euro value stored as the amount divided by 166.386.
void empresa()
{
    crearEmpresaCaptura();
    Estado().FechaTrabajo = QDate(2026, 3, 16);
    TDatos* d = Datos();
    filaCaptura(d->TEmpresa, {{"Codigo", 1}, {"Nombre", "Ventas Norte, S.L."}, {"Domicilio", "C/ Mayor, 3"},
                              {"Poblacion", "Villajoyosa"}, {"Provincia", "Alicante"}, {"CP", 3570.0},
                              {"CIF", "B03123456"}, {"Telefono", "965550100"}});
    // The rows are QVariantMaps passed straight to filaCaptura. The loops below read comerciales[i
    // % 3]["Codigo"] to assign representatives.
    const QList<QVariantMap> comerciales = {
        {{"Codigo", "C01"}, {"Nombre", "García Pérez, Antonio"}, {"NIF", "21456789-K"}, {"Direccion", "C/ Colón, 12"},
         {"Poblacion", "Alicante"}, {"Provincia", "Alicante"}, {"CP", 3001.0}, {"Telefono", "965201234"}, {"IVA", true}},
        {{"Codigo", "C02"}, {"Nombre", "Martínez Soler, Lucía"}, {"NIF", "22567890-E"}, {"IVA", false}},
        {{"Codigo", "C03"}, {"Nombre", "Ortega Ruiz, Joaquín"}, {"NIF", "23678901-T"}, {"IVA", true}}};
    for (const QVariantMap& c : comerciales)
        filaCaptura(d->TComercial, c);
    const char* clientes[][2] = {{"K001", "Muñoz Ibáñez, Encarnación"}, {"K002", "Hostal Peñíscola S.L."},
                                 {"K003", "Bar Restaurante El Puerto"}, {"K004", "Sánchez Llorca, Vicente"},
                                 {"K005", "Clínica Dental Sonrisa"}};
    for (const auto& c : clientes)
        filaCaptura(d->TCliente, {{"Codigo", c[0]}, {"Nombre", QString::fromUtf8(c[1])}});
    filaCaptura(d->TAparato, {{"Codigo", "A01"}, {"Nombre", "Purificador de agua ósmosis 5 etapas"}});
    filaCaptura(d->TAparato, {{"Codigo", "A02"}, {"Nombre", "Descalcificador compacto"}});
    const char* formas[] = {"Contado", "Financiado 12 meses", "Transferencia"};
    // Sale i is dated 2 Feb times i, so i = 9 gives 18 February, with installation 3 days later.
    // Its amount is 120000 + 15000*(i % 4), so i = 3 gives 165000. The client is clientes[i % 5]
    // and the representative comerciales[i % 3]. Sales 3, 6 and 9 stay unpaid.
    for (int i = 1; i <= 9; ++i) {
        const double pts = 120000.0 + 15000 * (i % 4);
        filaCaptura(d->TVenta, {{"Codigo", i}, {"Fecha", QDate(2026, 2, 2 * i)}, {"FechaInstalacion", QDate(2026, 2, 2 * i + 3)},
                                {"CodigoCliente", clientes[i % 5][0]}, {"CodigoComercial", comerciales[i % 3]["Codigo"]},
                                {"CodigoAparato", i % 2 ? "A01" : "A02"}, {"Importe", pts}, {"ImporteE", pts / 166.386},
                                {"Cobrada", i % 3 != 0}, {"FormaPago", formas[i % 3]},
                                {"Observacion", "Instalación en cocina; el cliente pide aviso previo por teléfono."}});
    }
    const char* tipos[] = {"Efectivo", "Talón", "Transferencia", "Recibo domiciliado"};
    // Collections fall on 2 to 8 March, for 25000 times i. The type cycles with i % 4.
    for (int i = 1; i <= 7; ++i) {
        const double pts = 25000.0 * i;
        filaCaptura(d->TCobro, {{"Fecha", QDate(2026, 3, i + 1)}, {"TipoCobro", tipos[i % 4]},
                                {"CodigoCliente", clientes[i % 5][0]}, {"CodigoComercial", comerciales[i % 3]["Codigo"]},
                                {"Importe", pts}, {"ImporteE", pts / 166.386}});
    }
    const char* gastos[] = {"Kilometraje", "Dietas", "Teléfono móvil", "Hotel", "Peaje de autopista"};
    const char* extras[] = {"Incentivo campaña de verano", "Premio al mejor vendedor del mes", "Bono de fidelización"};
    // One loop fills expenses and extras. The expense name is gastos[i % 5], so i = 5 wraps to
    // Kilometraje. The extra amounts are 10000 times i.
    for (int i = 1; i <= 6; ++i) {
        const double pts = 1500.0 * i;
        filaCaptura(d->TComercialGasto, {{"Fecha", QDate(2026, 3, i)}, {"Nombre", QString::fromUtf8(gastos[i % 5])},
                                         {"CodigoComercial", comerciales[i % 3]["Codigo"]}, {"Importe", pts},
                                         {"ImporteE", pts / 166.386}});
        filaCaptura(d->TExtra, {{"Fecha", QDate(2026, 3, i + 2)}, {"Nombre", QString::fromUtf8(extras[i % 3])},
                                {"CodigoComercial", comerciales[i % 3]["Codigo"]}, {"Importe", 10000.0 * i},
                                {"ImporteE", 10000.0 * i / 166.386}});
    }
    for (int i = 1; i <= 5; ++i) {
        // Retention is 2.5% of the base. IVA is 14% except when i % 3 == 2, that is invoices 2 and
        // 5, where it is zero. For example, i = 1 totals 150000 - 3750 + 21000 = 167250, and i = 2
        // totals 300000 - 7500 = 292500. Codes run 2026/001 to 2026/005.
        const double base = 150000.0 * i, ret = base * 0.025, iva = (i % 3 == 2 ? 0 : base * 0.14);
        filaCaptura(d->TFactura, {{"Codigo", QStringLiteral("2026/%1").arg(i, 3, 10, QLatin1Char('0'))},
                                  {"Fecha", QDate(2026, 1 + i, 28)}, {"CodigoComercial", comerciales[i % 3]["Codigo"]},
                                  {"Concepto", QStringLiteral("Comisiones por ventas del mes %1").arg(i)},
                                  {"Nombre", "Ventas Norte, S.L."}, {"Calle", "C/ Mayor, 3"}, {"Poblacion", "Villajoyosa"},
                                  {"Provincia", "Alicante"}, {"CP", 3570.0}, {"CIF", "B03123456"},
                                  {"ImporteBase", base}, {"PorcentajeRetencion", 2.5}, {"ImporteRetencion", ret},
                                  {"PorcentajeIVA", i % 3 == 2 ? 0.0 : 14.0}, {"ImporteIVA", iva},
                                  {"TotalFactura", base - ret + iva}, {"TotalFacturaE", (base - ret + iva) / 166.386}});
    }
}

// Unlike the masters' version, the mode is a parameter. Only Modificar locates the row and puts it
// into edit, while Nuevo and Zoom set Estado only. An empty codigo becomes an empty CodigoActual.
template <class G>
QWidget* edicion(motor::Table* (*tabla)(), const QString& modo, const QVariant& codigo)
{
    empresa();
    Estado().Modo = modo;
    Estado().CodigoActual = codigo.toString();
    if (modo == modo::Modificar) {
        motor::Table* t = tabla();
        t->locate(QStringLiteral("Codigo"), codigo);
        t->edit();
    }
    return new G;
}

// These accessors convert to the function pointer that edicion expects.
motor::Table* venta() { return Datos()->TVenta; }
motor::Table* cobro() { return Datos()->TCobro; }
motor::Table* gasto() { return Datos()->TComercialGasto; }
motor::Table* extra() { return Datos()->TExtra; }
motor::Table* factura() { return Datos()->TFactura; }

RegistroCaptura r1("ventas", [] { empresa(); return new TFormVenta; });   // its own client size
RegistroCaptura r2("venta-nueva", [] { return edicion<TFormVentaG>(venta, modo::Nuevo, {}); });
// Sale 3 is edited and sale 4 is zoomed. Both are matched by their integer Codigo.
RegistroCaptura r3("venta-modificar", [] { return edicion<TFormVentaG>(venta, modo::Modificar, 3); });
RegistroCaptura r4("venta-zoom", [] { return edicion<TFormVentaG>(venta, modo::Zoom, 4); });
RegistroCaptura r5("cobros", [] { empresa(); return new TFormCobro; });
RegistroCaptura r6("cobro-modificar", [] { return edicion<TFormCobroG>(cobro, modo::Modificar, 2); });
RegistroCaptura r7("gastos", [] { empresa(); return new tformcomercialgasto; });
RegistroCaptura r8("gasto-nuevo", [] { return edicion<TFormComercialGastoG>(gasto, modo::Nuevo, {}); });
RegistroCaptura r9("extras", [] { empresa(); return new tFormExtra; });
RegistroCaptura r10("extra-zoom", [] { return edicion<TFormExtraG>(extra, modo::Zoom, 3); });
RegistroCaptura r11("facturas", [] { empresa(); return new tFormFactura; });
RegistroCaptura r12("factura-nueva", [] { return edicion<TFormFacturaG>(factura, modo::Nuevo, {}); });
RegistroCaptura r13("factura-modificar", [] {
    // Invoices are located by their text code, such as "2026/002".
    return edicion<TFormFacturaG>(factura, modo::Modificar, QStringLiteral("2026/002"));
});
RegistroCaptura r14("factura-zoom", [] { return edicion<TFormFacturaG>(factura, modo::Zoom, QStringLiteral("2026/003")); });
} // namespace
// The sales and invoice lists opened in euros.
RegistroCaptura r15("ventas-euros", [] {
    empresa();
    // The INI flag is written after empresa() and before the window is built. Apart from that, the
    // window is the same as the plain sales list.
    esBoolINI(ini::Aplicacion, ini::MostrarImportesEuros, true);
    return new TFormVenta;
});
RegistroCaptura r16("facturas-euros", [] {
    empresa();
    // Same order as above for the invoices list: company data first, then the euro flag, then the
    // window.
    esBoolINI(ini::Aplicacion, ini::MostrarImportesEuros, true);
    return new tFormFactura;
});
