// Captures of the commission settlement: the window with a calculated
// settlement of the first quarter, and the first page of its statement.
#include "EmpresaCaptura.h"
#include "liquidacion/InformeLiquidacion.h"
#include "liquidacion/UnidadLiquidacion.h"
#include "report/Pintor.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>

namespace {

// Builds the capture company with a first-quarter working date and the company row with Cambio
// 166.386. It stores a quarterly settlement policy and adds three representatives (C03 without
// IVA), five clients, three devices, two plus brackets, eleven sales, one extra and two expenses.
void empresaConVentas()
{
    crearEmpresaCaptura();
    Estado().FechaTrabajo = QDate(2026, 3, 31);
    Estado().MonedaEmpresa = QStringLiteral("Euros");
    TDatos* d = Datos();
    filaCaptura(d->TEmpresa, {{"Codigo", 1}, {"Nombre", "Ventas Norte"}, {"CIF", "B03123456"},
                              {"Domicilio", "C/ Mayor, 3"}, {"Poblacion", "Alicante"}, {"Provincia", "Alicante"},
                              {"CP", 3001.0}, {"Telefono", "965 123 456"}, {"Moneda", "Euros"},
                              {"Cambio", 166.386}});
    // The policy is stored before any settlement is calculated, using the same contextoActual that
    // the captures below pass to calcular.
    liquidacion::guardaPolitica(liquidacion::contextoActual(),
                                {liquidacion::Devengo::Fecha, liquidacion::Periodo::Trimestre, 21, 15});
    struct Rep { const char* codigo; const char* nombre; const char* nif; bool iva; };
    const Rep reps[] = {{"C01", "García Pérez, Antonio", "21456789-K", true},
                        {"C02", "Martínez Ruiz, Lucía", "48123456-L", true},
                        {"C03", "Sánchez Llorca, Vicente", "29876543-M", false}};
    for (const Rep& r : reps)
        filaCaptura(d->TComercial, {{"Codigo", r.codigo}, {"Nombre", QString::fromUtf8(r.nombre)},
                                    {"NIF", r.nif}, {"Tipo", "Comercial"}, {"IVA", r.iva}});
    const char* const clientes[] = {"Muñoz Ibáñez, Encarnación", "Hostal Peñíscola", "Bar La Esquina",
                                    "Navarro Gil, Pilar", "Talleres Ortega, S.L."};
    // Clients get codes K1 to K5, and NIFs "0-R" to "4-R" from the loop index.
    for (int i = 0; i < 5; ++i)
        filaCaptura(d->TCliente, {{"Codigo", QStringLiteral("K%1").arg(i + 1)},
                                  {"Nombre", QString::fromUtf8(clientes[i])}, {"NIF", QStringLiteral("%1-R").arg(i)}});
    // A01 and A02 are marked Plus and A03 is not. A01 has the highest commission amount.
    filaCaptura(d->TAparato, {{"Codigo", "A01"}, {"Nombre", "Purificador de agua ósmosis"}, {"Plus", true},
                              {"ImporteComision", 24958.0}, {"ImporteComisionE", 150.0}});
    filaCaptura(d->TAparato, {{"Codigo", "A02"}, {"Nombre", "Descalcificador"}, {"Plus", true},
                              {"ImporteComision", 16639.0}, {"ImporteComisionE", 100.0}});
    filaCaptura(d->TAparato, {{"Codigo", "A03"}, {"Nombre", "Filtro de grifo"}, {"Plus", false},
                              {"ImporteComision", 4160.0}, {"ImporteComisionE", 25.0}});
    filaCaptura(d->TPlus, {{"Codigo", "P1"}, {"Nombre", "Tramo 5-9"}, {"NVentasD", 5.0}, {"NVentasH", 9.0},
                           {"Importe", 33277.0}, {"ImporteE", 200.0}});
    filaCaptura(d->TPlus, {{"Codigo", "P2"}, {"Nombre", "Tramo 10-19"}, {"NVentasD", 10.0}, {"NVentasH", 19.0},
                           {"Importe", 83193.0}, {"ImporteE", 500.0}});
    int codigo = 1;
    // codigo is captured by reference, so each call posts the next sale code: 1, 2, 3 and so on.
    // Every sale is paid, installed four days after its date, and has the same amount.
    auto venta = [&](const char* rep, int cliente, const char* aparato, const QDate& f) {
        filaCaptura(d->TVenta, {{"Codigo", codigo++}, {"Fecha", f}, {"FechaInstalacion", f.addDays(4)},
                                {"CodigoCliente", QStringLiteral("K%1").arg(cliente)}, {"CodigoComercial", rep},
                                {"CodigoAparato", aparato}, {"Importe", 249580.0}, {"ImporteE", 1500.0},
                                {"Cobrada", true}});
    };
    // C01 gets seven sales, 11 days apart from 8 January. The last one (i = 6) falls on 15 March,
    // still in the quarter. The device is A03 for i = 2 and 5, A02 for i = 1 and 3, and A01 for i
    // = 0, 4 and 6. The clients are K1 to K5, then K1 and K2.
    for (int i = 0; i < 7; ++i)
        venta("C01", i % 5 + 1, i % 3 == 2 ? "A03" : (i % 2 ? "A02" : "A01"), QDate(2026, 1, 8).addDays(i * 11));
    // C02 gets three A01 sales on 3, 12 and 21 February, to clients K3, K4 and K5. The next line
    // gives C03 a single A03 sale on 12 March.
    for (int i = 0; i < 3; ++i)
        venta("C02", (i + 2) % 5 + 1, "A01", QDate(2026, 2, 3).addDays(i * 9));
    venta("C03", 4, "A03", QDate(2026, 3, 12));
    filaCaptura(d->TExtra, {{"Fecha", QDate(2026, 3, 20)}, {"CodigoComercial", "C01"},
                            {"Nombre", "Feria de Alicante"}, {"Importe", 16639.0}, {"ImporteE", 100.0}});
    filaCaptura(d->TComercialGasto, {{"Fecha", QDate(2026, 2, 14)}, {"CodigoComercial", "C01"},
                                     {"Nombre", "Kilometraje febrero"}, {"Importe", 9983.0}, {"ImporteE", 60.0}});
    filaCaptura(d->TComercialGasto, {{"Fecha", QDate(2026, 3, 2)}, {"CodigoComercial", "C03"},
                                     {"Nombre", "Dietas"}, {"Importe", 13311.0}, {"ImporteE", 80.0}});
}

QWidget* ventana()
{
    empresaConVentas();
    auto* w = new TFormLiquidacion;
    // With WA_DeleteOnClose off, closing the window does not delete it.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window is shown and pending events are processed before the dates are typed in dd/MM/yy
    // form and Calcular runs.
    w->show();
    QApplication::processEvents();
    w->TxtDesdeFecha->setText(QStringLiteral("01/01/26"));
    w->TxtHastaFecha->setText(QStringLiteral("31/03/26"));
    w->Calcular();
    return w;
}

// The confirmed settlements: the first quarter of everybody, then C01's second.
QWidget* confirmadas()
{
    empresaConVentas();
    // Sale 100, on 9 April for C01, gives the second-quarter calculation something to settle. Q1
    // is then confirmed for everybody and Q2 only for C01, after which the window opens on its
    // second page.
    filaCaptura(Datos()->TVenta, {{"Codigo", 100}, {"Fecha", QDate(2026, 4, 9)}, {"CodigoCliente", "K2"},
                                  {"CodigoComercial", "C01"}, {"CodigoAparato", "A01"}, {"Importe", 249580.0},
                                  {"ImporteE", 1500.0}, {"Cobrada", true}});
    const liquidacion::Contexto c = liquidacion::contextoActual();
    liquidacion::confirmar(c, liquidacion::calcular(c, QDate(2026, 1, 1), QDate(2026, 3, 31)), QStringLiteral("ADM"));
    liquidacion::confirmar(c, liquidacion::calcular(c, QDate(2026, 4, 1), QDate(2026, 6, 30), QStringLiteral("C01")),
                           QStringLiteral("ADM"));
    auto* w = new TFormLiquidacion;
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    QApplication::processEvents();
    w->Paginas->setCurrentIndex(1);
    return w;
}

QWidget* informe()
{
    empresaConVentas();
    const liquidacion::Contexto c = liquidacion::contextoActual();
    // Calculates Q1 for C01 only and prepares the statement from the company data. Page 0 is
    // rendered at 96 dpi into a label. If there are no pages, the label stays empty.
    const liquidacion::Resultado r = liquidacion::calcular(c, QDate(2026, 1, 1), QDate(2026, 3, 31), QStringLiteral("C01"));
    const informe::InformePreparado p = liquidacion::prepararLiquidacion(r, liquidacion::leeEmpresaInforme(c), true);
    auto* l = new QLabel;
    if (p.numeroPaginas() > 0)
        l->setPixmap(QPixmap::fromImage(informe::imagenPagina(p, 0, 96)));
    return l;
}

// Here the window functions are passed directly, with an explicit size. The statement page uses
// 800x1130.
RegistroCaptura r1("liquidacion", ventana, {980, 580});
RegistroCaptura r3("liquidacion-confirmadas", confirmadas, {980, 580});
RegistroCaptura r2("liquidacion-informe", informe, {800, 1130});

} // namespace
