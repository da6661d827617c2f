// The listings over the queries the report window runs on a real company:
// the layouts' field names match the columns those queries return (aliases
// of the joins, the e-mail column's case, logicals, schema display forms);
// the filters reach those queries as typed bounds.
#include "../records/Registros.h"
#include "reports/ConsultasListado.h"
#include "reports/Exportar.h"
#include "reports/Listados.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
// The boxes as the window opens them, then "campo=texto" changes.
informes::Rangos rangos(const QStringList& cambios)
{
    // The window's defaults: the code bounds run from "0" to "ZZZZ" and the dates cover 2026.
    // "ZZZZ" is text, so listings with integer codes refuse it (row "cobros, ZZZZ" below), and the
    // tests of those listings first set "hasta=99999".
    informes::Rangos r{"0", "ZZZZ", "0", "ZZZZ", "0", "ZZZZ", "01/01/26", "31/12/26", "0", "ZZZZ"};
    const QMap<QString, QString*> campos{
        {"desde", &r.desde}, {"hasta", &r.hasta}, {"desdeComercial", &r.desdeComercial},
        {"hastaComercial", &r.hastaComercial}, {"desdeCliente", &r.desdeCliente}, {"hastaCliente", &r.hastaCliente},
        {"desdeFecha", &r.desdeFecha}, {"hastaFecha", &r.hastaFecha}, {"desdeAparato", &r.desdeAparato},
        {"hastaAparato", &r.hastaAparato}};
    // Each change is split at its first '=': the left part picks the box, and everything after it,
    // further '=' included, becomes the text. Changes apply in order, so a later one wins: in
    // "ventas, tope menor" the prepended "hasta=99999" is replaced by "hasta=99998".
    for (const QString& c : cambios)
        *campos.value(c.section('=', 0, 0)) = c.section('=', 1);
    return r;
}
} // namespace

class TstConsultas : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // QtTest calls init before every test function and every data row, so each row starts from
        // a new fixture and the rows a test adds never reach the next one.
        m_f = std::make_unique<FixturaRegistros>();
        m_f->empresa.fila("Cliente", {{"Codigo", "K3"}, {"Nombre", "Óptica Zúñiga"}, {"NIF", "B1"},
                                      {"EMail", "optica@zuniga.es"}, {"Telefono2", "600 111 222"}, {"CP", 3203.0}});
        // Sale 1 is created paid here; the filtros rows expect it alone under "Cobradas" and sales
        // 2 and 3 under "No cobradas".
        m_f->empresa.fila("Venta", {{"Codigo", 1}, {"Fecha", QDate(2026, 3, 15)}, {"CodigoCliente", "K3"},
                                    {"CodigoComercial", "C1"}, {"CodigoAparato", "A1"}, {"Importe", 125000.0},
                                    {"Cobrada", true}});
        // The invoice belongs to representative C2, so the row "facturas, comercial", which keeps
        // only C1, expects no invoice.
        m_f->empresa.fila("Factura", {{"Codigo", "F-001"}, {"Fecha", QDate(2026, 3, 20)}, {"CodigoComercial", "C2"},
                                      {"Nombre", "Ventas Norte, S.L."}, {"Concepto", "Comisiones de marzo"},
                                      {"TotalFactura", 1115.0}});
    }
    void cleanup() { m_f.reset(); }

    // A postal code is exported as a text of five digits, as the listing prints it.
    void codigoPostalExportado()
    {
        // The stored postal code is first set to the number 3305. The comparison with 1 checks
        // that exactly one row changed, so the export below starts from a number that has no
        // leading zero.
        motor::Query cambio;
        cambio.setDatabase(Datos()->DB);
        cambio.setSql({"update Comercial set CP = 3305 where Codigo = 'C1'"});
        QCOMPARE(cambio.execSql(), 1);
        QObject dueno;
        // Mode 10 is the representatives' listing. The query gets dueno as its parent, so it is
        // freed when dueno goes out of scope at the end of the test.
        motor::Query* q = informes::abrirConsulta(10, 0, rangos({}), true, true, &dueno);
        informes::ParametrosListado p;
        // The layout parameters need an order label; the first order the listing offers is used,
        // as in the other tests here.
        p.etiquetaOrden = informes::ordenes(10).first().etiqueta;
        const exportar::Exportacion e = informes::exportacionListado(informes::listado(10, p), *q);
        const auto cp = std::find_if(e.columnas.cbegin(), e.columnas.cend(),
                                     [](const exportar::Columna& c) { return c.campo == "CP"; });
        QVERIFY(cp != e.columnas.cend());
        QCOMPARE(cp->clase, exportar::Clase::Texto);
        QTemporaryDir tmp;
        exportar::exportaCsv(*q, e, tmp.filePath("comerciales.csv"));
        QFile f(tmp.filePath("comerciales.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // 3305 padded to five digits gives 03305. The semicolons on both sides check that it is a
        // whole field and not part of another.
        QVERIFY2(QString::fromUtf8(f.readAll()).contains(";03305;"), "postal code without its leading zero");
    }

    void listados_data()
    {
        // Each row gives the listing mode, the SQL fed to the shared query, the layout element to
        // read ("*" for every text of the detail band) and the texts expected, in page order.
        QTest::addColumn<int>("modo");
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QString>("elemento");
        QTest::addColumn<QStringList>("esperado");
        QTest::newRow("clientes, correo") << 50 << QStringList{"SELECT *", "FROM Cliente", "WHERE Codigo = 'K3'"}
                                          << "ld9" << QStringList{"optica@zuniga.es"};
        QTest::newRow("clientes, teléfono 2") << 50 << QStringList{"SELECT *", "FROM Cliente", "WHERE Codigo = 'K3'"}
                                              << "ld5" << QStringList{"600 111 222"};
        QTest::newRow("ventas, cobrada")
            << 80
            << QStringList{"SELECT c.*, co.Nombre Comercial, cl.Nombre Cliente, a.Nombre Aparato",
                           "FROM venta c, comercial co, cliente cl, Aparato a",
                           "WHERE co.Codigo = c.CodigoComercial AND cl.Codigo = c.CodigoCliente "
                           "AND a.Codigo = c.CodigoAparato", "ORDER BY Codigo"}
            << "LDB6" << QStringList{"Sí"};
        QTest::newRow("ventas, nombres")
            << 80
            << QStringList{"SELECT c.*, co.Nombre Comercial, cl.Nombre Cliente, a.Nombre Aparato",
                           "FROM venta c, comercial co, cliente cl, Aparato a",
                           "WHERE co.Codigo = c.CodigoComercial AND cl.Codigo = c.CodigoCliente "
                           "AND a.Codigo = c.CodigoAparato", "ORDER BY Codigo"}
            << "*" << QStringList{"1", "15/03/26", "Ana Ruiz", "Óptica Zúñiga", "Purificador de agua", "Sí", "125.000 Pts"};
        QTest::newRow("facturas")
            << 110
            << QStringList{"SELECT c.*, co.Nombre Comercial", "FROM factura c, comercial co",
                           "WHERE co.Codigo = c.CodigoComercial", "ORDER BY Codigo"}
            << "*" << QStringList{"F-001", "20/03/26", "Comisiones de marzo", "Bruno Sanz", "1.115 Pts"};
    }
    void listados()
    {
        QFETCH(int, modo);
        QFETCH(QStringList, sql);
        QFETCH(QString, elemento);
        QFETCH(QStringList, esperado);
        // The shared query TC is reused: it is closed, given the row's SQL and reopened. Its
        // columns are then exactly those of the query under test, including joined aliases such as
        // Comercial and Cliente.
        motor::Query* tc = Datos()->TC;
        tc->close();
        tc->setSql(sql);
        tc->open();
        informes::ParametrosListado p;
        p.etiquetaOrden = informes::ordenes(modo).first().etiqueta;
        informe::OpcionesPreparacion op;
        // Field formats come from the listing's table. They turn the logical Cobrada into "Sí" and
        // the amount 125000 into "125.000 Pts", as the sales rows expect.
        op.formatoCampo = informes::formatoCampo(informes::tablaListado(modo));
        const informe::InformePreparado r = informe::preparar(informes::listado(modo, p), tc, op);
        QStringList obtenido;
        // The clients' layout names its detail band BandaDatos and the others name it Detalle. If
        // the band were missing, indexOf gives -1, no item matches and the comparison fails on an
        // empty list.
        const int detalle = int(r.bandas.indexOf(modo == 50 ? QStringLiteral("BandaDatos") : QStringLiteral("Detalle")));
        // Only the first page is read; the fixture holds few enough rows to fit on it. Items come
        // in page order, which is the order of esperado.
        for (const informe::Item& it : r.itemsDePagina(0))
            if (it.tipo == informe::TipoItem::Texto && it.banda == detalle
                && (elemento == "*" || r.elementos[it.banda][it.elemento] == elemento))
                obtenido << r.texto(it);
        QCOMPARE(obtenido, esperado);
    }

    // Which rows each filter and order keeps (codes in the listing's order).
    void filtros_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<int>("orden");
        QTest::addColumn<QStringList>("cambios");
        QTest::addColumn<int>("pago");   // 0 both checked, 1 only "Cobradas", 2 only "No cobradas", 3 neither
        QTest::addColumn<QStringList>("codigos");
        // Order 1 sorts representatives by code. With the default text bounds "0" to "ZZZZ", both
        // C1 and C2 are kept.
        QTest::newRow("comerciales por código") << 10 << 1 << QStringList{} << 0 << QStringList{"C1", "C2"};
        // As texts "C1" < "C2", so the range C2 to C9 leaves C1 out.
        QTest::newRow("comerciales, rango de texto") << 10 << 1 << QStringList{"desde=C2", "hasta=C9"} << 0
                                                     << QStringList{"C2"};
        // Pasted between quotes, this bound would close the string and list everyone.
        QTest::newRow("comerciales, comillas en el rango")
            << 10 << 1 << QStringList{"desde=C2", "hasta=C2\" OR Codigo <> \""} << 0 << QStringList{"C2"};
        QTest::newRow("clientes por nombre") << 50 << 0 << QStringList{} << 0 << QStringList{"K2", "K1", "K3"};
        QTest::newRow("ventas, ambas") << 80 << 0 << QStringList{} << 0 << QStringList{"1", "2", "3"};
        // With neither payment box checked every sale is kept, the same as with both: no box means
        // no payment filter.
        QTest::newRow("ventas, ninguna") << 80 << 0 << QStringList{} << 3 << QStringList{"1", "2", "3"};
        QTest::newRow("ventas cobradas") << 80 << 0 << QStringList{} << 1 << QStringList{"1"};
        QTest::newRow("ventas pendientes") << 80 << 0 << QStringList{} << 2 << QStringList{"2", "3"};
        // As integers 2..10 holds 2 and 3; as texts "2" > "10" and nothing would.
        QTest::newRow("ventas, códigos enteros") << 80 << 0 << QStringList{"desde=2", "hasta=10"} << 0
                                                 << QStringList{"2", "3"};
        // The upper date may carry a four-digit year. Both bounds are 16/03 and sale 2, dated that
        // day, is kept alone, so both bounds are inclusive.
        QTest::newRow("ventas, un día") << 80 << 0 << QStringList{"desdeFecha=16/03/26", "hastaFecha=16/03/2026"}
                                        << 0 << QStringList{"2"};
        // A box with unfilled positions is still accepted here. The upper bound 15/03/26 keeps
        // sale 1 of that day and leaves out sale 2 of 16/03.
        QTest::newRow("ventas, fecha con huecos") << 80 << 0 << QStringList{"desdeFecha=1_/03/26", "hastaFecha=15/03/26"}
                                                  << 0 << QStringList{"1", "3"};
        QTest::newRow("ventas, cliente") << 80 << 0 << QStringList{"desdeCliente=K2", "hastaCliente=K2"} << 0
                                         << QStringList{"3"};
        // Sale 1's appliance A1 sorts before B, so a range starting at B keeps nothing.
        QTest::newRow("ventas, aparato ajeno") << 80 << 0 << QStringList{"desdeAparato=B", "hastaAparato=Z"} << 0
                                               << QStringList{};
        // Order 2 sorts by client. Clients by name come as K2, K1, K3 (row above), so their sales
        // come as 3, 2, 1.
        QTest::newRow("ventas por cliente") << 80 << 2 << QStringList{} << 0 << QStringList{"3", "2", "1"};
        // The box's highest value reaches the last sale, past code 99999.
        QTest::newRow("ventas, más allá de 99999") << 80 << 0 << QStringList{"desde=3"} << 0
                                                   << QStringList{"3", "100000"};
        // Sale 100000 also exists in this row, since its tag contains "tope", and the upper bound
        // 99998 leaves it out.
        QTest::newRow("ventas, tope menor") << 80 << 0 << QStringList{"desde=3", "hasta=99998"} << 0
                                            << QStringList{"3"};
        QTest::newRow("facturas, número de texto") << 110 << 0 << QStringList{"desde=F", "hasta=G"} << 0
                                                   << QStringList{"F-001"};
        QTest::newRow("facturas, comercial") << 110 << 0 << QStringList{"desdeComercial=C1", "hastaComercial=C1"}
                                             << 0 << QStringList{};
        // Mode 40 lists the Empresa rows. Its codes are integers, so the default "ZZZZ" is
        // replaced, and the company 1 added in filtros is the only row.
        QTest::newRow("empresas, carpeta maestra") << 40 << 0 << QStringList{"hasta=99999"} << 0 << QStringList{"1"};
    }
    void filtros()
    {
        QFETCH(int, modo);
        QFETCH(int, orden);
        QFETCH(QStringList, cambios);
        QFETCH(int, pago);
        QFETCH(QStringList, codigos);
        if (modo == 80)
            cambios.prepend("hasta=99999");   // as the window opens the sales listing
        // Sales 2 and 3 join the fixture's sale 1: sale 2 for client K1 dated 16/03/26, and sale 3
        // for K2.
        m_f->venta(2, "K1", QDate(2026, 3, 16));
        m_f->venta(3, "K2");
        // Sale 100000 is added only for rows whose tag mentions 99999 or "tope", so every other
        // row sees just sales 1 to 3.
        if (QString(QTest::currentDataTag()).contains("99999") || QString(QTest::currentDataTag()).contains("tope"))
            m_f->venta(100000, "K2");
        m_f->empresa.fila("Empresa", {{"Codigo", 1}, {"Nombre", "Prueba"}});
        QObject dueno;
        // pago becomes the two boxes: "paid" is checked for 0 and 1, "unpaid" for 0 and 2. For
        // example, pago 2 gives false and true.
        motor::Query* q = informes::abrirConsulta(modo, orden, rangos(cambios), pago == 0 || pago == 1,
                                                  pago == 0 || pago == 2, &dueno);
        // abrirConsulta must hand the query to the given owner, which frees it at the end of the
        // test.
        QCOMPARE(q->parent(), &dueno);
        QStringList obtenido;
        for (q->first(); !q->eof(); q->next())
            obtenido << q->fieldByName("Codigo")->asString();
        QCOMPARE(obtenido, codigos);
    }

    // Bounds that do not convert stop before the query with the message the window shows.
    void limitesIncorrectos_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QStringList>("cambios");
        QTest::addColumn<int>("caja");
        QTest::addColumn<QString>("mensaje");
        using E = informes::EFiltroListado;
        QTest::newRow("ventas, código") << 80 << QStringList{"desde=abc"} << int(E::Desde)
                                        << "El código inicial \"abc\" no es un número entero.";
        // There are no changes here: the window's own upper bound "ZZZZ" is refused for an
        // integer-coded listing and reported on the Hasta box.
        QTest::newRow("cobros, ZZZZ") << 60 << QStringList{} << int(E::Hasta)
                                      << "El código final \"ZZZZ\" no es un número entero.";
        QTest::newRow("empresas") << 40 << QStringList{"desde=1a"} << int(E::Desde)
                                  << "El código inicial \"1a\" no es un número entero.";
        // hasta=9 replaces "ZZZZ" so that the code bounds convert and the impossible date is the
        // error reported.
        QTest::newRow("gastos, día imposible") << 90 << QStringList{"hasta=9", "desdeFecha=31/02/26"}
                                               << int(E::DesdeFecha)
                                               << "La fecha inicial \"31/02/26\" no es una fecha válida.";
        QTest::newRow("extras, fecha en blanco") << 100 << QStringList{"hasta=9", "hastaFecha=__/__/__"}
                                                 << int(E::HastaFecha)
                                                 << "La fecha final \"__/__/__\" no es una fecha válida.";
        // Invoice numbers are texts, so "ZZZZ" passes and no code bound needs changing before the
        // date is checked.
        QTest::newRow("facturas, fecha a medias") << 110 << QStringList{"hastaFecha=12/0_/__"} << int(E::HastaFecha)
                                                  << "La fecha final \"12/0_/__\" no es una fecha válida.";
    }
    void limitesIncorrectos()
    {
        QFETCH(int, modo);
        QFETCH(QStringList, cambios);
        QFETCH(int, caja);
        QFETCH(QString, mensaje);
        try {
            // consultaListado only builds the query, so the failed conversion is reported without
            // running anything. An exception of another type is not caught and fails the test.
            informes::consultaListado(modo, 0, rangos(cambios), true, true);
            QFAIL("no exception");
        } catch (const informes::EFiltroListado& e) {
            QCOMPARE(int(e.caja()), caja);
            QCOMPARE(e.mensaje(), mensaje);
        }
    }

    // The query as the listing needs it: the paid condition a filter of its own.
    void sentenciaVentas()
    {
        // This uses order 3 with only the unpaid box checked. The paid condition becomes a
        // parameter "cobrada" set to false, not text in the SQL.
        const informes::ConsultaListado c = informes::consultaListado(80, 3, rangos({"hasta=99999"}), false, true);
        // The payment condition is expected as the last filter, after the bound filters.
        const motor::ListQuery::Filter& pagada = c.consulta.filters.last();
        QCOMPARE(pagada.column, QString("Cobrada"));
        QCOMPARE(int(pagada.op), int(motor::ListQuery::Op::Equal));
        QCOMPARE(pagada.param, QString("cobrada"));
        QCOMPARE(c.consulta.sort, QStringList({"fecha", "comercial", "cliente"}));
        // Joined names sort by their masters' sort keys.
        QVERIFY2(c.sql().last().startsWith("ORDER BY c.fecha, co.Nombre__k, cl.Nombre__k"), qPrintable(c.sql().last()));
        QCOMPARE(c.etiquetaOrden, QString("Fecha, comercial, cliente"));
        QCOMPARE(c.parametros.value("cobrada"), QVariant(false));
        // The default lower date "01/01/26" reaches the query as QDate(2026, 1, 1): the two-digit
        // year 26 is read as 2026.
        QCOMPARE(c.parametros.value("dFecha"), QVariant(QDate(2026, 1, 1)));
        // Mode 80 offers no order 5, and there is no listing 45; both throw Excepcion instead of
        // building a query.
        QVERIFY_THROWS_EXCEPTION(Excepcion, informes::consultaListado(80, 5, rangos({}), true, true));
        QVERIFY_THROWS_EXCEPTION(Excepcion, informes::consultaListado(45, 0, rangos({}), true, true));
    }

    // The spreadsheet columns follow what the layout prints: captions, kinds,
    // the summed amounts; never the users' passwords.
    void columnasExportacion_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QStringList>("columnas");
        // Kinds: 0 text, 1 integer, 2 amount, 3 date, 4 logical; "+": in the totals row.
        QTest::newRow("ventas") << 80
                                << QStringList{"Codigo|Código|1", "Fecha|Fecha|3", "Comercial|Comercial|0",
                                               "Cliente|Cliente|0", "Aparato|Aparato|0", "Cobrada|Cobr.|4",
                                               "Importe|Importe|2|+"};
        QTest::newRow("usuarios") << 20 << QStringList{"Codigo|Código|0", "Nombre|Nombre|0", "Tipo|Tipo|0"};
        QTest::newRow("facturas") << 110
                                  << QStringList{"Codigo|Número|0", "Fecha|Fecha|3", "Concepto|Descripción|0",
                                                 "Comercial|Comercial|0", "TotalFactura|Importe|2|+"};
    }
    void columnasExportacion()
    {
        QFETCH(int, modo);
        QFETCH(QStringList, columnas);
        // A user with a password is stored so that any password column in the export would show up
        // in the comparison.
        m_f->empresa.fila("Usuario", {{"Codigo", "ADM"}, {"Nombre", "Administración"}, {"Clave", "secreta"},
                                      {"Tipo", "Administrador"}});
        QObject dueno;
        // The sales (80) and collections (60) listings have integer codes, so their default "ZZZZ"
        // bound is replaced.
        const QStringList cambios = modo == 80 || modo == 60 ? QStringList{"hasta=99999"} : QStringList{};
        motor::Query* q = informes::abrirConsulta(modo, 0, rangos(cambios), true, true, &dueno);
        informes::ParametrosListado p;
        p.etiquetaOrden = informes::ordenes(modo).first().etiqueta;
        const exportar::Exportacion e = informes::exportacionListado(informes::listado(modo, p), *q);
        QStringList obtenido;
        for (const exportar::Columna& c : e.columnas)
            obtenido << QString("%1|%2|%3%4").arg(c.campo, c.titulo).arg(int(c.clase)).arg(c.totalizar ? "|+" : "");
        QCOMPARE(obtenido, columnas);
    }

private:
    // init replaces it before each test and cleanup resets it after each test.
    std::unique_ptr<FixturaRegistros> m_f;
};

QTEST_MAIN(TstConsultas)
#include "tst_consultas.moc"
