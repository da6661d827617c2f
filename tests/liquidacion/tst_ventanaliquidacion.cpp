// The window "Comisiones por comercial" driven offscreen over a small company:
// the summary grid and its totals row, the lines of the row chosen, the
// selection's checks, confirming (the invoice then listed by the invoices
// window), cancelling only the last settlement, the permission refusals, and
// the menu entry and help topic.
#include "../ui/EmpresaPrueba.h"
#include "app/Ayuda.h"
#include "app/UnidadMenuPrincipal.h"
#include "app/Ventanas.h"
#include "liquidacion/UnidadLiquidacion.h"
#include "records/UnidadRegistros.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QtTest>

using namespace liquidacion;
// Registering both enums as metatypes lets QTest::addColumn and QFETCH carry them as data columns
// in periodoInicial_data.
Q_DECLARE_METATYPE(liquidacion::Periodo)
Q_DECLARE_METATYPE(liquidacion::Devengo)

namespace {

// Titles that the window's messages carry. The recorder gives each message back as
// "kind|title|text", and the expected entries below are built from these titles.
const QString Calc = QStringLiteral("Calcular liquidación...");
const QString Conf = QStringLiteral("Confirmar liquidación...");
const QString Anul = QStringLiteral("Anular liquidación...");
const QString SinPermiso = QStringLiteral("No tiene permiso para ejecutar esta opción.");
const QString Restringido = QStringLiteral("Permiso restringido...");

// Two representatives (C2 without VAT), one device with Plus worth 100 €, a
// bonus range of 2 to 3 sales worth 50 €, VAT 21 % and withholding 15 %:
// C1 sells twice in the first quarter and has an expense of 15 €, C2 once.
class Fixtura {
public:
    // Each sum is stored twice, in pesetas and in euros, at the company rate of 166.386. For
    // example, 16638.6 / 166.386 = 100 € of commission, 8319.3 = 50 € of bonus, 2495.79 = 15 € of
    // expense and 166386 = 1000 € per sale.
    Fixtura()
    {
        // The shared state must be set before any window opens, since the window reads the working
        // date and currency when it is created.
        Estado().FechaTrabajo = QDate(2026, 3, 31);
        Estado().MonedaEmpresa = QStringLiteral("Euros");
        Estado().CambioEmpresa = 166.386;
        // The company row's rate matches Estado().CambioEmpresa, so a conversion gives the same
        // figure whichever source the window reads.
        motor::Table* e = Datos()->TEmpresa;
        e->open();
        e->insert();
        e->fieldByName("Codigo")->setValue(1);
        e->fieldByName("Nombre")->setValue("Prueba");
        e->fieldByName("CIF")->setValue("B03123456");
        e->fieldByName("Moneda")->setValue("Euros");
        e->fieldByName("Cambio")->setValue(166.386);
        e->post();
        // The policy fields are accrual by sale date, quarterly periods, VAT at 21 % and
        // withholding at 15 %. periodoInicial and permisos rely on these defaults unless a test
        // saves its own policy.
        guardaPolitica(contextoActual(), {Devengo::Fecha, Periodo::Trimestre, 21, 15});
        empresa.comercial("C1", "Ana Ruiz");
        // C2 has "IVA" false, so its summary row shows no VAT while its withholding still applies.
        empresa.fila("Comercial", {{"Codigo", "C2"}, {"Nombre", "Bruno Sanz"}, {"NIF", "2-W"},
                                   {"Tipo", "Comercial"}, {"IVA", false}});
        empresa.fila("Cliente", {{"Codigo", "K1"}, {"Nombre", "Hostal Peñíscola"}, {"NIF", "3-A"}});
        // "Plus" true makes this device's sales count toward the bonus range, and each sale earns
        // 100 € of commission.
        empresa.fila("Aparato", {{"Codigo", "A1"}, {"Nombre", "Purificador"}, {"Plus", true},
                                 {"ImporteComision", 16638.6}, {"ImporteComisionE", 100.0}});
        // With 2 to 3 sales, a representative earns 50 € once. C1's two sales fall inside the
        // range; C2's one sale does not.
        empresa.fila("Plus", {{"Codigo", "P1"}, {"Nombre", "Tramo 2-3"}, {"NVentasD", 2.0}, {"NVentasH", 3.0},
                              {"Importe", 8319.3}, {"ImporteE", 50.0}});
        venta(1, "C1", QDate(2026, 1, 10));
        venta(2, "C1", QDate(2026, 2, 10));
        venta(3, "C2", QDate(2026, 3, 1));
        empresa.fila("Gasto", {{"Fecha", QDate(2026, 2, 20)}, {"CodigoComercial", "C1"}, {"Nombre", "Dietas"},
                               {"Importe", 2495.79}, {"ImporteE", 15.0}});
    }
    // The fixture is destroyed in cleanup, so any dialog a test left open is closed before the
    // next test starts.
    ~Fixtura() { cerrarDialogos(); }

    // Every sale is marked as collected and uses the same client and device. Only the code, the
    // representative and the date vary.
    void venta(int codigo, const QString& comercial, const QDate& fecha)
    {
        empresa.fila("Venta", {{"Codigo", codigo}, {"Fecha", fecha}, {"CodigoCliente", "K1"},
                               {"CodigoComercial", comercial}, {"CodigoAparato", "A1"}, {"Importe", 166386.0},
                               {"ImporteE", 1000.0}, {"Cobrada", true}});
    }

    // The model testers are parented to the window, so they live as long as it does. Any
    // inconsistent signal or index from the three models fails the running test through QtTest.
    TFormLiquidacion* ventana()
    {
        auto* w = mostrar(new TFormLiquidacion);
        new QAbstractItemModelTester(w->modeloResumen(), QAbstractItemModelTester::FailureReportingMode::QtTest, w);
        new QAbstractItemModelTester(w->modeloLineas(), QAbstractItemModelTester::FailureReportingMode::QtTest, w);
        new QAbstractItemModelTester(w->modeloConfirmadas(), QAbstractItemModelTester::FailureReportingMode::QtTest, w);
        return w;
    }
    // Sets the selection's boxes as typed and calculates.
    static void calcular(TFormLiquidacion* w, const QString& desde, const QString& hasta, const QString& comercial = {})
    {
        // The boxes are filled with setText rather than keystrokes. calculoOlvidado types real
        // keys when the typing itself matters.
        w->TxtDesdeFecha->setText(desde);
        w->TxtHastaFecha->setText(hasta);
        w->TxtComercial->setText(comercial);
        w->BCalcular->click();
    }

    // empresa adds rows by table name. mensajes records each message as "kind|title|text" instead
    // of showing a box; responder forces the answer to the next question and limpiar empties the
    // record.
    EmpresaPrueba empresa;
    GrabadorMensajes mensajes;
};

// One grid row's texts joined by '|'.
QString fila(const ModeloLiquidacion* m, int f)
{
    // The joined texts are what the grid shows, so the expected strings include the "0" and ","
    // formatting used for counts and amounts.
    QStringList l;
    for (int c = 0; c < m->columnCount(); ++c)
        l << m->texto(f, c);
    return l.join(QLatin1Char('|'));
}

// An unreadable file gives an empty array, so the startsWith checks fail cleanly instead of
// reading garbage.
QByteArray lee(const QString& f)
{
    QFile x(f);
    return x.open(QIODevice::ReadOnly) ? x.readAll() : QByteArray();
}

// Rows are read from the model in order, including the totals row when there is one.
QStringList columna(const ModeloLiquidacion* m, int c)
{
    QStringList l;
    for (int f = 0; f < m->rowCount(); ++f)
        l << m->texto(f, c);
    return l;
}

} // namespace

// init builds a new company before each test function and before each data row, and cleanup
// destroys it, so no test sees another test's settlements.
class TstVentanaLiquidacion : public QObject {
    Q_OBJECT
private slots:
    void init() { m_f = std::make_unique<Fixtura>(); }
    void cleanup() { m_f.reset(); }

    // The window starts on the last period of the policy that ended before
    // the working date and has sales (by the policy's accrual), extras or
    // expenses; with none, on the period of the working date. The fixture has
    // sales on 10/01, 10/02 and 01/03/26 (none installed) and an expense on
    // 20/02/26.
    void periodoInicial_data()
    {
        // Each row gives a working date and a policy, plus the dates the window must propose on
        // opening.
        QTest::addColumn<QDate>("trabajo");
        QTest::addColumn<Periodo>("periodo");
        QTest::addColumn<Devengo>("devengo");
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("hasta");
        // On 31/03/26 the current quarter has not ended and no earlier quarter has data, so the
        // current quarter is proposed. On 15/05/26, Q1 is the last ended quarter with data.
        QTest::newRow("trimestre en curso: ninguno anterior con datos")
            << QDate(2026, 3, 31) << Periodo::Trimestre << Devengo::Fecha << "01/01/26" << "31/03/26";
        QTest::newRow("el trimestre anterior") << QDate(2026, 5, 15) << Periodo::Trimestre << Devengo::Fecha
                                               << "01/01/26" << "31/03/26";
        // On 20/11/26, Q3 and Q2 are empty, so the search goes back to Q1. On 01/12/25, all data
        // lies later, so the quarter of the working date is proposed.
        QTest::newRow("salta trimestres vacíos") << QDate(2026, 11, 20) << Periodo::Trimestre << Devengo::Fecha
                                                 << "01/01/26" << "31/03/26";
        QTest::newRow("datos solo posteriores") << QDate(2025, 12, 1) << Periodo::Trimestre << Devengo::Fecha
                                                << "01/10/25" << "31/12/25";
        QTest::newRow("el mes anterior") << QDate(2026, 4, 2) << Periodo::Mes << Devengo::Fecha << "01/03/26"
                                         << "31/03/26";
        // Monthly, on 02/04/26: none of the sales is installed, so March's sale does not count.
        // The expense of 20/02 makes February the proposed period.
        QTest::newRow("por instalación: las ventas sin instalar no cuentan")
            << QDate(2026, 4, 2) << Periodo::Mes << Devengo::FechaInstalacion << "01/02/26" << "28/02/26";
    }
    void periodoInicial()
    {
        QFETCH(QDate, trabajo);
        QFETCH(Periodo, periodo);
        QFETCH(Devengo, devengo);
        QFETCH(QString, desde);
        QFETCH(QString, hasta);
        // The policy and working date are changed after the fixture but before ventana(), because
        // the initial period is only worked out when the window opens.
        guardaPolitica(contextoActual(), {devengo, periodo, 21, 15});
        Estado().FechaTrabajo = trabajo;
        auto* w = m_f->ventana();
        QCOMPARE(w->TxtDesdeFecha->text(), desde);
        QCOMPARE(w->TxtHastaFecha->text(), hasta);
    }

    // With nothing settled before the working date's quarter, that quarter; a row per
    // representative and a bold totals row; the lines of the row chosen, the
    // totals row showing everybody's; amounts in pesetas after P/E.
    void calcular()
    {
        // With the working date at 31/03/26, no ended quarter before it has data, so the current
        // quarter is proposed.
        auto* w = m_f->ventana();
        QCOMPARE(w->windowTitle(), QString("Comisiones por comercial"));
        QCOMPARE(w->TxtDesdeFecha->text(), QString("01/01/26"));
        QCOMPARE(w->TxtHastaFecha->text(), QString("31/03/26"));
        QCOMPARE(w->LNombreComercial->text(), QString("(todos los comerciales)"));
        w->BCalcular->click();
        QCOMPARE(m_f->mensajes.resumen(), QStringList());
        const ModeloLiquidacion* m = w->modeloResumen();
        QStringList titulos;
        for (int c = 0; c < m->columnCount(); ++c)
            titulos << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titulos, (QStringList{"Comercial", "Nombre", "Ventas", "Comisión", "Plus", "Extras", "Correcciones",
                                       "Base", "I.V.A.", "Retención", "Total", "Gastos", "A pagar"}));
        QCOMPARE(m->rowCount(), 3);
        // C1: 2 sales × 100 = 200, plus a 50 bonus, gives a base of 250. VAT is 21 % = 52.50 and
        // withholding 15 % = 37.50, so the total is 250 + 52.50 − 37.50 = 265. Less the 15
        // expense, 250 is to be paid.
        QCOMPARE(fila(m, 0), QString("C1|Ana Ruiz|2|200,00|50,00|0|0|250,00|52,50|37,50|265,00|15,00|250,00"));
        // C2 has no VAT, so 100 − 15 withholding = 85 in total and to pay.
        QCOMPARE(fila(m, 1), QString("C2|Bruno Sanz|1|100,00|0|0|0|100,00|0|15,00|85,00|0|85,00"));
        // The totals row has an empty code, and each column is the sum of the rows above: 350
        // base, 52.50 VAT, 52.50 withholding, 335 to pay.
        QCOMPARE(fila(m, 2), QString("|Total|3|300,00|50,00|0|0|350,00|52,50|52,50|350,00|15,00|335,00"));
        // Only the totals row sets a font. Other rows return an invalid variant, so the view keeps
        // its default font.
        QVERIFY(m->data(m->index(2, 3), Qt::FontRole).value<QFont>().bold());
        QVERIFY(!m->data(m->index(0, 3), Qt::FontRole).isValid());

        // The first row is chosen: its lines, with their explanations, and the bonus progress.
        QCOMPARE(w->LLineas->text(), QString("Líneas de C1 - Ana Ruiz"));
        const ModeloLiquidacion* l = w->modeloLineas();
        // C1's lines are its two sales, the bonus and its expense. The expense is shown negative
        // because it reduces the amount paid.
        QCOMPARE(columna(l, 0), (QStringList{"Venta", "Venta", "Plus", "Gasto"}));
        QCOMPARE(columna(l, 1).first(), QString("10/01/26"));
        QCOMPARE(columna(l, 5), (QStringList{"100,00", "100,00", "50,00", "-15,00"}));
        for (const QString& e : columna(l, 6))
            QVERIFY(!e.isEmpty());
        QVERIFY2(w->LProgreso->text().contains("Tramo 2-3"), qPrintable(w->LProgreso->text()));

        // Choosing the totals row lists every representative's lines: C1's 4 plus C2's 1 makes 5.
        w->RejillaResumen->selectRow(2);
        QCOMPARE(w->LLineas->text(), QString("Líneas de todos los comerciales"));
        QCOMPARE(l->rowCount(), 5);
        w->RejillaResumen->selectRow(1);
        QCOMPARE(columna(l, 0), (QStringList{"Venta"}));

        // P/E switches every amount to pesetas with a dot as the thousands separator. For example,
        // 200 € × 166.386 = 33277.2 is shown as "33.277", and 100 € = 16638.6 is shown as
        // "16.639".
        w->BCambio->click();
        QCOMPARE(w->LMoneda->text(), QString("Pesetas"));
        QCOMPARE(m->texto(0, 3), QString("33.277"));
        QCOMPARE(l->texto(0, 5), QString("16.639"));

        // One representative: its row and the totals.
        Fixtura::calcular(w, "01/01/26", "31/03/26", "C2");
        // With a code in the box, the name label shows that representative, and the grid keeps its
        // row plus the totals row.
        QCOMPARE(w->LNombreComercial->text(), QString("Bruno Sanz"));
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(columna(m, 0), (QStringList{"C2", ""}));
    }

    // Wrong boxes are named and get the focus back; an empty period says so.
    void seleccion_data()
    {
        // Each row gives the three boxes, the single message expected, and the object name of the
        // box that should regain focus. An empty name means no box is blamed.
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("hasta");
        QTest::addColumn<QString>("comercial");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<QString>("caja");
        QTest::newRow("fecha inicial") << "32/01/26" << "31/03/26" << "" << msg("error", Calc, "La fecha inicial \"32/01/26\" no es correcta.") << "TxtDesdeFecha";
        // A date with the day left blank is rejected. The message repeats the box's text exactly
        // as typed.
        QTest::newRow("fecha inicial sin día") << "__/01/26" << "31/03/26" << "" << msg("error", Calc, "La fecha inicial \"__/01/26\" no es correcta.") << "TxtDesdeFecha";
        QTest::newRow("30 de febrero") << "01/01/26" << "30/02/26" << "" << msg("error", Calc, "La fecha final \"30/02/26\" no es correcta.") << "TxtHastaFecha";
        // An empty final box is reported in its mask form, "__/__/__".
        QTest::newRow("fecha final vacía") << "01/01/26" << "" << "" << msg("error", Calc, "La fecha final \"__/__/__\" no es correcta.") << "TxtHastaFecha";
        QTest::newRow("al revés") << "01/04/26" << "31/03/26" << "" << msg("error", Calc, "La fecha inicial es posterior a la final.") << "TxtDesdeFecha";
        QTest::newRow("comercial") << "01/01/26" << "31/03/26" << "ZZ" << msg("error", Calc, "No existe ningún comercial con el código ZZ.") << "TxtComercial";
        // Q1 2025 has no sales, extras or expenses. This is an information message, not an error,
        // and the calculation still exists.
        QTest::newRow("nada") << "01/01/25" << "31/03/25" << "" << msg("info", Calc, "No hay nada que liquidar en el periodo elegido.") << "";
    }
    void seleccion()
    {
        QFETCH(QString, desde);
        QFETCH(QString, hasta);
        QFETCH(QString, comercial);
        QFETCH(QString, esperado);
        QFETCH(QString, caja);
        auto* w = m_f->ventana();
        Fixtura::calcular(w, desde, hasta, comercial);
        QCOMPARE(m_f->mensajes.resumen(), QStringList{esperado});
        QCOMPARE(w->modeloResumen()->rowCount(), caja.isEmpty() ? 1 : 0);   // the empty calculation: its totals row
        // Focus is checked only for the rejected boxes. The empty-period row has nothing to point
        // at.
        if (!caja.isEmpty())
            QCOMPARE(QApplication::focusWidget()->objectName(), caja);
    }

    // Changing a box forgets the calculation: what would be confirmed is
    // always what the boxes say.
    void calculoOlvidado()
    {
        // The calculation starts from the proposed quarter, 01/01/26 to 31/03/26.
        auto* w = m_f->ventana();
        w->BCalcular->click();
        QVERIFY(w->resultado().has_value());
        w->TxtHastaFecha->setFocus();
        w->TxtHastaFecha->selectAll();
        // Real keystrokes over the selected text change the final date to 28/02/26. That edit
        // alone drops the stored result and empties the grid.
        teclear(w->TxtHastaFecha, "280226");
        QVERIFY(!w->resultado().has_value());
        QCOMPARE(w->modeloResumen()->rowCount(), 0);
        // A result that no longer matches the boxes cannot be confirmed, so nothing reaches the
        // ledger.
        w->BConfirmar->click();
        QCOMPARE(m_f->mensajes.resumen(), QStringList{msg("info", Conf, "Pulse \"Calcular\" antes de confirmar la liquidación.")});
        QVERIFY(liquidaciones(contextoActual()).isEmpty());
    }

    // Confirming asks first; "No" stores nothing; "Sí" stores the settlements,
    // tells their numbers and invoices, and the invoices list shows them. The
    // same period then has nothing left to settle.
    void confirmar()
    {
        auto* w = m_f->ventana();
        w->BCalcular->click();
        // The question counts the representatives in the calculation and writes the dates with
        // four-digit years.
        const QString pregunta = msg("si", Conf, "¿Está seguro que desea confirmar la liquidación de 2 comerciales del "
                                                 "01/01/2026 al 31/03/2026?\n\nSe crearán sus facturas y la liquidación "
                                                 "ya no se podrá modificar.");
        m_f->mensajes.responder(false);
        w->BConfirmar->click();
        QCOMPARE(m_f->mensajes.resumen(), QStringList{pregunta});
        QVERIFY(liquidaciones(contextoActual()).isEmpty());

        // Once the record is cleared, the next question is answered with its default, here "Sí",
        // so this click stores the settlements.
        m_f->mensajes.limpiar();
        w->BConfirmar->click();
        const QList<Confirmacion> hechas = liquidaciones(contextoActual());
        QCOMPARE(hechas.size(), 2);
        QStringList lineas;
        // The loop walks backwards, because the message lists the settlements in the opposite
        // order to the one liquidaciones returns them.
        for (int i = hechas.size() - 1; i >= 0; --i) {
            QVERIFY(!hechas[i].factura.isEmpty());
            lineas << QString("Nº %1 - %2: factura %3").arg(hechas[i].numero).arg(hechas[i].comercial, hechas[i].factura);
        }
        QCOMPARE(m_f->mensajes.resumen(),
                 (QStringList{pregunta, msg("info", Conf, "La liquidación ha sido confirmada.\n\n" + lineas.join('\n'))}));
        m_f->mensajes.limpiar();
        // The same calculation cannot be confirmed twice. The window answers before asking
        // anything.
        w->BConfirmar->click();
        QCOMPARE(m_f->mensajes.resumen(), QStringList{msg("info", Conf, "La liquidación mostrada ya está confirmada.")});

        auto* facturas = mostrar(new tFormFactura);
        for (const Confirmacion& c : hechas) {
            QVERIFY2(facturas->consulta()->locate("Codigo", c.factura), qPrintable(c.factura));
            QCOMPARE(facturas->consulta()->fieldByName("CodigoComercial")->asString(), c.comercial);
            // Each invoice totals the settlement's Total column, 265 for C1 and 85 for C2, before
            // expenses are taken off.
            QCOMPARE(facturas->consulta()->fieldByName("TotalFacturaE")->asFloat(), c.comercial == "C1" ? 265.0 : 85.0);
        }
        // The settlement's invoice is frozen: only cancelling the settlement changes it.
        m_f->mensajes.limpiar();
        // The invoices window is still positioned on the last invoice located, which belongs to a
        // settlement.
        facturas->accion("ActModificar")->trigger();
        facturas->accion("ActEliminar")->trigger();
        QCOMPARE(m_f->mensajes.resumen(),
                 (QStringList{msg("info", "Información...",
                                  "No se puede modificar la Factura ya que pertenece a una liquidación de comisiones. "
                                  "Anule la liquidación para modificarla."),
                              msg("info", "Información...",
                                  "No se puede eliminar la Factura ya que pertenece a una liquidación de comisiones. "
                                  "Anule la liquidación para eliminarla.")}));

        m_f->mensajes.limpiar();
        // Recalculating the confirmed quarter finds every line already settled.
        w->BCalcular->click();
        QCOMPARE(m_f->mensajes.resumen(), QStringList{msg("info", Calc, "No hay nada que liquidar en el periodo elegido.")});
    }

    // Another seat confirmed the same period after this window calculated it:
    // the user is told and nothing is counted twice.
    void confirmadaPorOtro()
    {
        auto* w = m_f->ventana();
        w->BCalcular->click();
        // The same quarter is confirmed directly through the library while the window still holds
        // its own calculation. This is how another seat would confirm first.
        liquidacion::confirmar(contextoActual(), liquidacion::calcular(contextoActual(), QDate(2026, 1, 1), QDate(2026, 3, 31)), "OTRO");
        w->BConfirmar->click();
        const QStringList r = m_f->mensajes.resumen();
        // The recorder holds the confirmation question and then one error. The ledger still has
        // only the two settlements made by "OTRO".
        QCOMPARE(r.size(), 2);
        QVERIFY2(r[1].startsWith("error|" + Conf + "|"), qPrintable(r[1]));
        QCOMPARE(liquidaciones(contextoActual()).size(), 2);
        m_f->mensajes.limpiar();
        w->BConfirmar->click();   // still not confirmed: it may be told again, never stored
        QCOMPARE(liquidaciones(contextoActual()).size(), 2);
    }

    // Only the last settlement of a representative is cancelled: an earlier
    // one is refused naming the last; the last goes with its invoice.
    void anular()
    {
        // A Q2 sale for C1 is added, so C1 ends up with two consecutive settlements.
        auto* w = m_f->ventana();
        m_f->venta(4, "C1", QDate(2026, 4, 15));
        Fixtura::calcular(w, "01/01/26", "31/03/26", "C1");
        w->BConfirmar->click();
        Fixtura::calcular(w, "01/04/26", "30/06/26", "C1");
        w->BConfirmar->click();
        const QList<Confirmacion> antes = liquidaciones(contextoActual());
        QCOMPARE(antes.size(), 2);
        // The "ultima" flag identifies each settlement, whatever order the list comes back in.
        const Confirmacion ultima = antes[0].ultima ? antes[0] : antes[1];
        const Confirmacion primera = antes[0].ultima ? antes[1] : antes[0];
        QVERIFY(!primera.ultima);

        m_f->mensajes.limpiar();
        w->BAnular->click();   // from the calculation's page: shows the confirmed ones first
        QCOMPARE(m_f->mensajes.resumen(), QStringList{msg("info", Anul, "Elija en la lista la liquidación confirmada "
                                                                       "que desea anular y pulse \"Anular\".")});
        // Page 1 is the list of confirmed settlements, which the window switches to when there is
        // no choice to cancel.
        QCOMPARE(w->Paginas->currentIndex(), 1);
        const ModeloLiquidacion* c = w->modeloConfirmadas();
        QCOMPARE(c->rowCount(), 2);
        w->TxtComercial->setText("C2");   // the list follows the representative's box
        QCOMPARE(c->rowCount(), 0);
        w->TxtComercial->setText("C1");
        QCOMPARE(c->rowCount(), 2);
        // filaDe finds the grid row whose first column shows the settlement number, or returns -1
        // when there is none.
        auto filaDe = [c](int numero) {
            for (int f = 0; f < c->rowCount(); ++f)
                if (c->texto(f, 0) == QString::number(numero))
                    return f;
            return -1;
        };

        m_f->mensajes.limpiar();
        // The earlier settlement is refused, and the message names the last one to cancel instead.
        w->RejillaConfirmadas->selectRow(filaDe(primera.numero));
        w->BAnular->click();
        QCOMPARE(m_f->mensajes.resumen(),
                 QStringList{msg("error", Anul, QString("Sólo se puede anular la última liquidación de cada comercial.\n"
                                                        "La última de C1 - Ana Ruiz es la nº %1.").arg(ultima.numero))});
        QCOMPARE(liquidaciones(contextoActual()).size(), 2);

        // Enter alone keeps it: No is the default.
        m_f->mensajes.limpiar();
        w->RejillaConfirmadas->selectRow(filaDe(ultima.numero));
        w->BAnular->click();
        // With no forced answer, the "no" question takes its default, No, so the settlement is
        // kept.
        QCOMPARE(m_f->mensajes.resumen().size(), 1);
        QVERIFY(m_f->mensajes.resumen().value(0).startsWith("no|" + Anul));
        QCOMPARE(liquidaciones(contextoActual()).size(), 2);

        m_f->mensajes.limpiar();
        m_f->mensajes.responder(true);
        w->BAnular->click();
        QCOMPARE(m_f->mensajes.resumen(),
                 (QStringList{msg("no", Anul, QString("¿Está seguro que desea anular la liquidación nº %1 de C1 - Ana Ruiz?"
                                                      "\n\nSe eliminará su factura %2 y sus líneas volverán a liquidarse "
                                                      "en el próximo cálculo.").arg(ultima.numero).arg(ultima.factura)),
                              msg("info", Anul, QString("La liquidación nº %1 ha sido anulada.").arg(ultima.numero))}));
        // Cancelling removes the settlement and its invoice. The earlier settlement then becomes
        // C1's last and the only row in the list.
        const QList<Confirmacion> despues = liquidaciones(contextoActual());
        QCOMPARE(despues.size(), 1);
        QCOMPARE(despues[0].numero, primera.numero);
        QVERIFY(despues[0].ultima);
        QCOMPARE(c->rowCount(), 1);
        auto* facturas = mostrar(new tFormFactura);
        QVERIFY(!facturas->consulta()->locate("Codigo", ultima.factura));
        QVERIFY(facturas->consulta()->locate("Codigo", primera.factura));

        // The freed sale is settled again.
        w->Paginas->setCurrentIndex(0);
        // The Q2 sale, freed by the cancellation, is counted again in a fresh calculation: one
        // sale.
        Fixtura::calcular(w, "01/04/26", "30/06/26", "C1");
        QCOMPARE(w->modeloResumen()->texto(0, 2), QString("1"));
    }

    // The calculation's statement on screen and as PDF, its lines as CSV;
    // once confirmed, the chosen settlement's, read back from the ledger.
    void imprimirYExportar()
    {
        QTemporaryDir dir;
        QStringList pedidos;
        // elegirFichero returns the static hook the window calls to choose a file. The old hook is
        // saved here so it can be put back at the end.
        auto antes = TFormLiquidacion::elegirFichero();
        TFormLiquidacion::elegirFichero() = [&](QWidget*, const QString& titulo, const QString& propuesto, const QString&) {
            pedidos << titulo + "|" + QFileInfo(propuesto).fileName();
            // Each request is recorded as "title|proposed name" and answered with a path in the
            // temporary directory. The path is the suffix plus the call count, for example "pdf1"
            // for the first request and "csv2" for the second.
            return dir.filePath(QFileInfo(propuesto).suffix() + QString::number(pedidos.size()));
        };
        auto* w = m_f->ventana();
        // Printing before any calculation is refused, and no file is requested.
        w->BPdf->click();
        QCOMPARE(m_f->mensajes.resumen(),
                 QStringList{msg("info", "Liquidación de comisiones...", "Pulse \"Calcular\" antes de imprimir la liquidación.")});
        Fixtura::calcular(w, "01/01/26", "31/03/26", "C1");
        QString titulo;
        // The preview is modal. The callback records its title and closes it so that the click
        // returns.
        alAbrirModal([&](QWidget* d) {
            titulo = d->windowTitle();
            d->close();
        });
        w->BPantalla->click();
        QCOMPARE(titulo, QString("Vista previa - Liquidación de comisiones"));
        w->BPdf->click();
        w->BCsv->click();
        // The proposed names hold the representative and the period with ISO dates. The file
        // type's suffix is taken from them.
        QCOMPARE(pedidos, (QStringList{"Guardar como PDF...|Liquidación de comisiones C1 2026-01-01 a 2026-03-31.pdf",
                                       "Exportar las líneas a CSV...|Liquidación de comisiones C1 2026-01-01 a 2026-03-31.csv"}));
        QVERIFY(lee(dir.filePath("pdf1")).startsWith("%PDF"));
        // The CSV separates rows with CRLF and fields with semicolons, and writes four-digit
        // years.
        QVERIFY(QString::fromUtf8(lee(dir.filePath("csv2"))).contains("\r\nC1;Ana Ruiz;Venta;10/01/2026;"));

        // After confirming, page 1 exports the chosen settlement as read back from the ledger. An
        // XLSX file is a ZIP archive, so it starts with "PK".
        w->BConfirmar->click();
        w->Paginas->setCurrentIndex(1);
        w->BXlsx->click();
        QVERIFY(lee(dir.filePath("xlsx3")).startsWith("PK"));
        TFormLiquidacion::elegirFichero() = antes;
    }

    // Every type may calculate but "Restringido"; only "Administrador" and
    // "Totales" confirm and cancel; without a company nothing is calculated.
    void permisos_data()
    {
        // Each row gives a user type, whether it may calculate, and whether it may confirm and
        // cancel.
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("calcula");
        QTest::addColumn<bool>("confirma");
        QTest::newRow("Administrador") << "Administrador" << true << true;
        QTest::newRow("Totales") << "Totales" << true << true;
        QTest::newRow("Consulta") << "Consulta" << true << false;
        QTest::newRow("Consulta/Modific.") << "Consulta/Modific." << true << false;
        QTest::newRow("Listados") << "Listados" << true << false;
        QTest::newRow("Restringido") << "Restringido" << false << false;
    }
    void permisos()
    {
        QFETCH(QString, tipo);
        QFETCH(bool, calcula);
        QFETCH(bool, confirma);
        Estado().TipoUsuario = tipo;
        auto* w = m_f->ventana();
        const QString refusal = msg("error", Restringido, SinPermiso);
        w->BCalcular->click();
        // A permitted calculation gives C1, C2 and the totals row. A refused one leaves the grid
        // empty.
        QCOMPARE(m_f->mensajes.resumen(), calcula ? QStringList() : QStringList{refusal});
        QCOMPARE(w->modeloResumen()->rowCount(), calcula ? 3 : 0);

        m_f->mensajes.limpiar();
        // Answering No means a permitted confirmation stops at the question, so the ledger stays
        // empty for the later checks.
        m_f->mensajes.responder(false);
        w->BConfirmar->click();
        if (confirma)
            QVERIFY(m_f->mensajes.resumen().value(0).startsWith("si|" + Conf));
        else
            QCOMPARE(m_f->mensajes.resumen(), QStringList{refusal});
        m_f->mensajes.limpiar();
        w->Paginas->setCurrentIndex(1);
        // A permitted user with nothing confirmed is told so. Other users get the same refusal as
        // for confirming.
        w->BAnular->click();
        if (confirma)
            QCOMPARE(m_f->mensajes.resumen(), QStringList{msg("info", Anul, "No hay ninguna liquidación confirmada que anular.")});
        else
            QCOMPARE(m_f->mensajes.resumen(), QStringList{refusal});
        QVERIFY(liquidaciones(contextoActual()).isEmpty());
    }

    void sinEmpresa()
    {
        auto* w = m_f->ventana();
        // The company name is cleared after the window has opened, so the check for an open
        // company happens when the button is clicked.
        Estado().NombreEmpresa.clear();
        w->BCalcular->click();
        QCOMPARE(m_f->mensajes.resumen(),
                 QStringList{msg("atencion", "Abrir empresa...", "Abra una empresa para introducir datos.")});
    }

    // The menu entry opens the window as a child of the frame; F1 over it
    // shows its help page.
    void menuYAyuda()
    {
        // The menu entry is disabled until the program's windows are registered.
        // borrarRegistroVentanas undoes the registration at the end so that other tests start
        // without it.
        TFormMenuPrincipal principal;
        QVERIFY(!principal.MnuComisiones->isEnabled());
        registrarVentanasPrograma();
        QVERIFY(principal.MnuComisiones->isEnabled());
        mostrar(&principal);
        principal.MnuComisiones->trigger();
        // The window is found by its object name among the frame's MDI children, which shows it
        // opened inside the main window.
        auto* w = qobject_cast<TFormLiquidacion*>(principal.buscarVentanaHija("formliquidacion"));
        QVERIFY(w);
        QCOMPARE(principal.Mdi->activeSubWindow()->widget(), w);
        // With the settlement window active, general help opens on its topic, and the page title
        // must be the window's title.
        principal.MnuGeneral->trigger();
        auto* ayuda = principal.findChild<TFormAyuda*>();
        QVERIFY(ayuda);
        QCOMPARE(ayuda->Visor->documentTitle(), QString("Comisiones por comercial"));
        ayuda->close();
        borrarRegistroVentanas();
    }

    // Inside the main window, "Salir", Esc and the frame's own close button
    // close the window and its frame.
    void cerrarEnLaVentanaPrincipal_data()
    {
        QTest::addColumn<QString>("como");
        QTest::newRow("Salir") << "Salir";
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("marco") << "marco";
    }
    void cerrarEnLaVentanaPrincipal()
    {
        QFETCH(QString, como);
        TFormMenuPrincipal principal;
        registrarVentanasPrograma();
        mostrar(&principal);
        principal.MnuComisiones->trigger();
        // The QPointer becomes null once the window is deleted. QTRY_VERIFY waits through the
        // event loop in case deletion is deferred.
        QPointer<TFormLiquidacion> w = qobject_cast<TFormLiquidacion*>(principal.buscarVentanaHija("formliquidacion"));
        QVERIFY(w);
        if (como == "Esc")
            QTest::keyClick(w->TxtDesdeFecha, Qt::Key_Escape);
        else if (como == "Salir")
            w->BSalir->click();
        else
            QVERIFY(principal.Mdi->activeSubWindow()->close());
        QTRY_VERIFY(!w);
        // The frame must go too. An empty sub-window left in the MDI area would fail this check.
        QVERIFY(principal.Mdi->subWindowList().isEmpty());
        borrarRegistroVentanas();
    }

private:
    // The fixture is created fresh in init and released in cleanup.
    std::unique_ptr<Fixtura> m_f;
};

// QTEST_MAIN creates the application and runs every private slot. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstVentanaLiquidacion)
#include "tst_ventanaliquidacion.moc"
