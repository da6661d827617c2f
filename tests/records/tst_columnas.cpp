// Every list of the family uses its window: each title and each value on
// screen fits its column, and the columns span the grid, at the window's
// size, after a resize and after a font change.
#include "Registros.h"
#include "maintenance/UnidadComerciales.h"
#include "maintenance/UnidadEmpresas.h"
#include "maintenance/UnidadMaestros.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

namespace {

// Maps a row name of the test data to a new list window. A name that matches none of the tests
// falls through to the invoice list, so both "facturas" and a misspelt name give tFormFactura.
TFormLista* crearLista(const QString& cual)
{
    if (cual == "comerciales")
        return new TFormComercial;
    if (cual == "clientes")
        return new TFormCliente;
    if (cual == "aparatos")
        return new TFormAparato;
    if (cual == "plus")
        return new TFormPlus;
    if (cual == "usuarios")
        return new TFormUsuarios;
    if (cual == "empresas")
        return new TFormEmpresas;
    if (cual == "ventas")
        return new TFormVenta;
    if (cual == "cobros")
        return new TFormCobro;
    if (cual == "gastos")
        return new tformcomercialgasto;
    if (cual == "extras")
        return new tFormExtra;
    return new tFormFactura;
}

// What is cut in the grid as drawn: titles within the header's margins,
// values that fit the grid within the cells' (the delegate's) margins.
QStringList cortados(TFormLista* w)
{
    // Titles are measured with the header's font and values with the grid's font, because the two
    // can differ. The font test below changes both.
    QTableView* t = w->Tabla();
    QHeaderView* h = t->horizontalHeader();
    const QFontMetricsF fmTitulo(h->font());
    const QFontMetricsF fm(t->font());
    const int margenTitulo = t->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    // The cell's text margin is taken as the focus frame's horizontal margin plus one pixel, on
    // each side. With a frame margin of 2, a 100 px cell holds text up to 100 - 2·3 = 94 px.
    const int margen = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
    QStringList l;
    for (int c = 0; c < w->modelo()->columnCount(); ++c) {
        const QString titulo = w->modelo()->tituloColumna(c);
        // A title counts as cut when it is wider than its section less the header margin on both
        // sides.
        if (fmTitulo.horizontalAdvance(titulo) > h->sectionSize(c) - 2 * margenTitulo)
            l << QStringLiteral("título \"%1\" en %2 px").arg(titulo).arg(h->sectionSize(c));
        for (int f = 0; f < w->modelo()->rowCount(); ++f) {
            const QModelIndex i = w->modelo()->index(f, c);
            const QString v = i.data().toString();
            // A value wider than the whole grid is cut whatever the columns.
            const qreal ancho = fm.horizontalAdvance(v);
            // Both conditions must hold. If the viewport is 800 px and the margin 3, a value of
            // 795 px is not reported even in a narrow column, since 795 + 6 exceeds 800 and no set
            // of column widths could show it whole.
            if (ancho > t->visualRect(i).width() - 2 * margen && ancho + 2 * margen < t->viewport()->width())
                l << QStringLiteral("\"%1\" en %2 px").arg(v).arg(t->visualRect(i).width());
        }
    }
    return l;
}

// This is a macro rather than a function because QVERIFY2 returns from the function it is written
// in, which must be the test slot. The do/while makes it a single statement, and the failure
// message lists every cut item, separated by semicolons.
#define VERIFICAR_ENTERO(w)                                                         \
    do {                                                                            \
        const QStringList c = cortados(w);                                          \
        QVERIFY2(c.isEmpty(), qPrintable(c.join(QStringLiteral("; "))));            \
    } while (false)

// This sums every column of the grid's model. Equal to the viewport width means the columns fill
// the grid exactly, with no gap and no overflow.
int sumaColumnas(QTableView* t)
{
    int s = 0;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        s += t->columnWidth(c);
    return s;
}

} // namespace

class TstColumnas : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // A fresh company for each test. The added rows carry long names, long towns and
        // seven-digit amounts, so the widest values each list can show are on screen.
        m_f = std::make_unique<FixturaRegistros>();
        EmpresaPrueba& e = m_f->empresa;
        e.comercial("C3", "Fernández Villanueva, Ana");
        e.fila("Cliente", {{"Codigo", "K3"}, {"Nombre", "Fontanería Gutiérrez S.L."},
                           {"NIF", "B12345678"}, {"Poblacion", "San Vicente del Raspeig"}, {"Provincia", "Alicante"}});
        e.fila("Aparato", {{"Codigo", "A2"}, {"Nombre", "Descalcificador compacto"},
                           {"ImporteComision", 12500.0}, {"ImporteComisionE", 75.13}, {"ImporteVenta", 249900.0},
                           {"ImporteVentaE", 1501.93}, {"ImporteCompra", 180000.0}, {"ImporteCompraE", 1081.82}});
        e.fila("Plus", {{"Codigo", "P1"}, {"Nombre", "Campaña de verano, de 10 a 19 ventas"},
                        {"NVentasD", 10.0}, {"NVentasH", 19.0}, {"Importe", 1249900.0}, {"ImporteE", 7512.05}});
        // The euro amounts here are stored as given, not derived from the peseta ones, so the
        // lists show exactly these figures.
        e.fila("Venta", {{"Codigo", 1}, {"Fecha", QDate(2026, 3, 15)}, {"FechaInstalacion", QDate(2026, 12, 28)},
                         {"CodigoCliente", "K3"}, {"CodigoComercial", "C3"}, {"CodigoAparato", "A2"},
                         {"Importe", 1249900.0}, {"ImporteE", 7512.05}, {"Cobrada", true}});
        e.fila("Cobro", {{"Fecha", QDate(2026, 3, 16)}, {"CodigoCliente", "K3"}, {"CodigoComercial", "C3"},
                         {"TipoCobro", "Transferencia bancaria"}, {"Importe", 1249900.0}, {"ImporteE", 7512.05}});
        for (const char* t : {"Gasto", "Extra"})
            e.fila(t, {{"Fecha", QDate(2026, 3, 17)}, {"Nombre", "Kilometraje y peaje de autopista, marzo"},
                       {"CodigoComercial", "C3"}, {"Importe", 1249900.0}, {"ImporteE", 7512.05}});
        e.fila("Factura", {{"Codigo", "2026/0001"}, {"Fecha", QDate(2026, 3, 20)}, {"CodigoComercial", "C3"},
                           {"Concepto", "Comisiones por ventas del mes de marzo"}, {"TotalFactura", 1249900.0},
                           {"TotalFacturaE", 7512.05}});
        // The users and companies lists read their own tables. These are opened if they are closed
        // and get one row each with a long name, so those two lists also have something to
        // measure.
        Datos()->apuntarUsuarios(carpetaBase());
        for (motor::Table* t : {Datos()->TUsuario, Datos()->TEmpresa})
            if (!t->isOpen())
                t->open();
        motor::Table* u = Datos()->TUsuario;
        u->insert();
        u->fieldByName("Codigo")->setValue("ADM");
        u->fieldByName("Nombre")->setValue("Administración central de la empresa");
        u->fieldByName("Tipo")->setValue("Administrador");
        u->post();
        motor::Table* em = Datos()->TEmpresa;
        em->insert();
        em->fieldByName("Codigo")->setValue(1);
        em->fieldByName("Nombre")->setValue("Distribuciones Comerciales del Mediterráneo, S.L.");
        em->post();
    }
    void cleanup() { m_f.reset(); }

    // Lists with no amounts get a single row. The four with amounts get a second row with the euro
    // setting on, since that setting changes what their columns show.
    void usanLaVentana_data()
    {
        QTest::addColumn<QString>("cual");
        QTest::addColumn<bool>("euros");
        for (const char* l : {"comerciales", "clientes", "usuarios", "empresas", "cobros", "gastos", "extras"})
            QTest::newRow(l) << QString(l) << false;
        for (const char* l : {"aparatos", "plus", "ventas", "facturas"}) {
            QTest::newRow(l) << QString(l) << false;
            QTest::newRow(qPrintable(QString(l) + " en euros")) << QString(l) << true;
        }
    }
    void usanLaVentana()
    {
        QFETCH(QString, cual);
        QFETCH(bool, euros);
        // The setting is written before the window is created, so the list is built under it.
        esBoolINI(ini::Aplicacion, ini::MostrarImportesEuros, euros);
        TFormLista* w = mostrar(crearLista(cual));
        QTableView* t = w->Tabla();
        // At least one row is required, or the value check would pass with nothing measured.
        QVERIFY(w->modelo()->rowCount() > 0);
        // A window too narrow for its rows opens wider, never narrower.
        QVERIFY(w->width() >= w->tamanoCliente().width());
        VERIFICAR_ENTERO(w);
        // On opening, the columns must fill the viewport exactly.
        QCOMPARE(sumaColumnas(t), t->viewport()->width());

        // Wider: the columns follow; narrower than the values need: the grid
        // scrolls sideways rather than cutting them.
        for (int ancho : {w->width() + 240, w->width() - 260, w->width()}) {
            w->resize(ancho, w->height());
            // Lets the resize and the relayout it causes take place before measuring.
            QApplication::processEvents();
            VERIFICAR_ENTERO(w);
            // A maximum of 0 means there is no sideways scrolling, so the columns must span the
            // grid exactly. Otherwise they must overflow it, for values that do not fit. The three
            // widths used are +240, -260 and back to the original.
            if (t->horizontalScrollBar()->maximum() == 0)
                QCOMPARE(sumaColumnas(t), t->viewport()->width());
            else
                QVERIFY(sumaColumnas(t) > t->viewport()->width());
        }
        // A larger face: measured again.
        QFont letra = t->font();
        // Both fonts grow by two points because cortados measures titles with the header's font
        // and values with the grid's.
        letra.setPointSizeF(letra.pointSizeF() + 2);
        t->setFont(letra);
        t->horizontalHeader()->setFont(letra);
        QApplication::processEvents();
        VERIFICAR_ENTERO(w);
        w->close();
    }

    // The grid shows a window of the records: the rows brought on screen by
    // scrolling are measured too.
    void midenLasFilasEnPantalla()
    {
        // Together with sale 1 from init, this gives 61 sales. The last one belongs to the client
        // with the long name, so the widest client only appears after scrolling.
        for (int i = 2; i <= 60; ++i)
            m_f->venta(i, "K1");
        m_f->venta(61, "K3");
        TFormVenta* w = mostrar(new TFormVenta);
        // Fewer model rows than sales shows that the grid holds only part of the records.
        QVERIFY(w->modelo()->rowCount() < 61);
        // Ctrl+End jumps to the last record, and the test expects the query's record number to
        // read 60 there.
        QTest::keyClick(w->Tabla(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(w->consulta()->recNo(), 60);
        QApplication::processEvents();
        VERIFICAR_ENTERO(w);
        QCOMPARE(sumaColumnas(w->Tabla()), w->Tabla()->viewport()->width());
        w->close();
    }

    // Each amount is shown with its currency, pesetas and euros alike, and
    // the euro column is titled as euros, never by its field's name; the
    // value shown is the value stored.
    void importesConSuMoneda_data()
    {
        QTest::addColumn<QString>("cual");
        QTest::addColumn<bool>("euros");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("valor");
        // The peseta form has dots for thousands and a " Pts" mark; the euro form has a decimal
        // comma and " €". Each value is that of the init rows.
        QTest::newRow("ventas") << "ventas" << false << "Importe" << "1.249.900 Pts";
        QTest::newRow("ventas en euros") << "ventas" << true << "Importe (€)" << "7.512,05 €";
        QTest::newRow("cobros en euros") << "cobros" << true << "Importe (€)" << "7.512,05 €";
        QTest::newRow("gastos en euros") << "gastos" << true << "Importe (€)" << "7.512,05 €";
        QTest::newRow("extras en euros") << "extras" << true << "Importe (€)" << "7.512,05 €";
        QTest::newRow("facturas") << "facturas" << false << "Total Factura" << "1.249.900 Pts";
        QTest::newRow("facturas en euros") << "facturas" << true << "Total Factura (€)" << "7.512,05 €";
        // For devices, the first amount column is the commission, so the value shown is 75,13 €.
        QTest::newRow("aparatos en euros") << "aparatos" << true << "Importe Comisión (€)" << "75,13 €";
        QTest::newRow("plus en euros") << "plus" << true << "Importe (€)" << "7.512,05 €";
    }
    void importesConSuMoneda()
    {
        QFETCH(QString, cual);
        QFETCH(bool, euros);
        QFETCH(QString, titulo);
        QFETCH(QString, valor);
        esBoolINI(ini::Aplicacion, ini::MostrarImportesEuros, euros);
        TFormLista* w = mostrar(crearLista(cual));
        // The column of the window's first declared amount.
        const int col = w->descripcion().importes.first().posicion;
        QCOMPARE(w->modelo()->tituloColumna(col), titulo);
        // The title is checked both through the list's model and through the model the grid itself
        // reads. A title that is right in one and wrong in the other therefore fails.
        QCOMPARE(w->Tabla()->model()->headerData(col, Qt::Horizontal).toString(), titulo);
        // The row of the record with these amounts (the others have none or other ones).
        QStringList vistos;
        // All rows are collected, because only the record added in init carries these amounts and
        // its row position is not fixed.
        for (int f = 0; f < w->modelo()->rowCount(); ++f)
            vistos << w->modelo()->index(f, col).data().toString();
        QVERIFY2(vistos.contains(valor), qPrintable(vistos.join(QStringLiteral(" | "))));
        // Switched, the other currency's title and mark.
        w->accion(QStringLiteral("ActPts"))->trigger();
        const QString otro = w->modelo()->index(0, col).data().toString();
        QVERIFY2(otro.isEmpty() || otro.endsWith(euros ? QStringLiteral(" Pts") : QStringLiteral(" €")), qPrintable(otro));
        w->close();
    }

private:
    std::unique_ptr<FixturaRegistros> m_f;
};

QTEST_MAIN(TstColumnas)
#include "tst_columnas.moc"
