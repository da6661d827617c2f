// The statement "Liquidación de comisiones" prepared from settlements built by
// hand (no company needed): each representative's statement from a new page
// with its head, sections in order and totals; pesetas and euros; the lines
// exported to CSV and XLSX with numeric cells; PDF pages left as PNG in the
// build folder to be looked at.
#include "liquidacion/InformeLiquidacion.h"
#include "report/Pintor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace liquidacion;

namespace {

Importe eur(double e) { return {std::round(e * 166.386), e}; }

Linea linea(TipoLinea t, double importe, const QString& explicacion, const QString& cliente = {},
            const QDate& fecha = QDate(2026, 2, 10))
{
    Linea l;
    l.tipo = t;
    l.comercial = QStringLiteral("C01");
    l.fecha = fecha;
    if (t == TipoLinea::Venta)
        l.codigoOrigen = explicacion.section(' ', -1);
    if (t == TipoLinea::Venta || t == TipoLinea::Correccion) {
        l.fechaVenta = fecha;
        l.fechaInstalacion = fecha.addDays(4);
        l.aparato = QStringLiteral("Purificador de agua");
    }
    l.cliente = cliente;
    l.importe = eur(importe);
    l.explicacion = explicacion;
    return l;
}

// C01: two sales, a bonus, a correction, an extra, an expense and a
// collection; C02: many sales and a negative base carried forward.
Resultado ejemplo()
{
    Resultado r;
    r.desde = QDate(2026, 1, 1);
    r.hasta = QDate(2026, 3, 31);
    r.enEuros = true;
    r.politica.porcentajeIVA = 21;
    r.politica.porcentajeIRPF = 15;

    Resumen a;
    a.comercial = QStringLiteral("C01");
    a.nombre = QStringLiteral("García Pérez, Antonio");
    a.nif = QStringLiteral("21456789-K");
    a.conIVA = true;
    a.numero = 7;
    a.factura = QStringLiteral("L-0007");
    a.ventas = 2;
    a.porcentajeIVA = 21;
    a.porcentajeIRPF = 15;
    a.lineas = {linea(TipoLinea::Cobro, 300, QStringLiteral("Cobro de Hostal Peñíscola"), {}),
                linea(TipoLinea::Venta, 100, QStringLiteral("Comisión de la venta 1"), QStringLiteral("Hostal Peñíscola"),
                      QDate(2026, 1, 10)),
                linea(TipoLinea::Gasto, -15, QStringLiteral("Dietas")),
                linea(TipoLinea::Plus, 50, QStringLiteral("2 ventas → Plus 'Tramo 2-3'")),
                linea(TipoLinea::Venta, 100, QStringLiteral("Comisión de la venta 2"), QStringLiteral("Bar La Esquina"),
                      QDate(2026, 2, 3)),
                linea(TipoLinea::Correccion, -100, QStringLiteral("La venta 5, liquidada en la nº 3, se ha borrado"),
                      QStringLiteral("Navarro Gil, Pilar")),
                linea(TipoLinea::Extra, 20, QStringLiteral("Feria de Alicante"))};
    a.comision = eur(200);
    a.plus = eur(50);
    a.correcciones = eur(-100);
    a.extras = eur(20);
    a.base = eur(170);
    a.iva = eur(35.70);
    a.retencion = eur(25.50);
    a.total = eur(180.20);
    a.gastos = eur(15);
    a.neto = eur(165.20);
    a.cobros = eur(300);
    a.progreso.periodo = {QDate(2026, 1, 1), QDate(2026, 3, 31)};
    a.progreso.texto = QStringLiteral("2 ventas → Plus 'Tramo 2-3'. Faltan 2 ventas para 'Tramo 4-9'.");

    Resumen b;
    b.comercial = QStringLiteral("C02");
    b.nombre = QStringLiteral("Martínez Ruiz, Lucía");
    b.nif = QStringLiteral("48123456-L");
    b.ventas = 80;
    b.porcentajeIVA = 0;
    b.porcentajeIRPF = 15;
    for (int i = 0; i < 80; ++i) {
        Linea l = linea(TipoLinea::Venta, 1, QStringLiteral("Comisión de la venta %1").arg(100 + i),
                        QStringLiteral("Cliente %1").arg(i), QDate(2026, 1, 2).addDays(i));
        l.comercial = b.comercial;
        b.lineas << l;
    }
    Linea c = linea(TipoLinea::Correccion, -110, QStringLiteral("La venta 9 pasó a otro comercial"), QStringLiteral("Cliente X"));
    c.comercial = b.comercial;
    b.lineas << c;
    b.comision = eur(80);
    b.correcciones = eur(-110);
    b.arrastreSiguiente = eur(-30);
    r.comerciales = {a, b};
    return r;
}

EmpresaInforme empresa()
{
    EmpresaInforme e;
    e.nombre = QStringLiteral("Ventas Norte");
    e.cif = QStringLiteral("B03123456");
    e.domicilio = QStringLiteral("C/ Mayor, 3");
    e.poblacion = QStringLiteral("Alicante");
    e.provincia = QStringLiteral("Alicante");
    e.cp = 3001;
    return e;
}

// Every text of a page, in the order prepared.
QStringList textos(const informe::InformePreparado& r, int pagina)
{
    QStringList l;
    for (const informe::Item& i : r.itemsDePagina(pagina))
        if (i.tipo == informe::TipoItem::Texto)
            l << r.texto(i);
    return l;
}

QByteArray lee(const QString& f)
{
    QFile x(f);
    return x.open(QIODevice::ReadOnly) ? x.readAll() : QByteArray();
}

} // namespace

class TstInformeLiquidacion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QDir().mkpath(OBTENIDOS_DIR); }

    // Each statement starts a page with its own head; the long one runs over
    // pages with the column captions repeated, and only its last page has the totals.
    void paginas()
    {
        const informe::InformePreparado r = prepararLiquidacion(ejemplo(), empresa(), true);
        QList<int> cabeceras;
        for (int p = 0; p < r.numeroPaginas(); ++p) {
            const QStringList t = textos(r, p);
            QVERIFY2(t.contains("Concepto"), qPrintable(QString::number(p)));
            if (t.contains("LIQUIDACIÓN DE COMISIONES"))
                cabeceras << p;
        }
        QCOMPARE(r.numeroPaginas(), 3);
        QCOMPARE(cabeceras, (QList<int>{0, 1}));
        QVERIFY(textos(r, 1).contains("C02 - Martínez Ruiz, Lucía"));
        QVERIFY(!textos(r, 1).contains("Neto a pagar:"));
        QVERIFY(textos(r, 2).contains("Neto a pagar:"));
        QVERIFY(textos(r, 2).contains("La base es negativa: no se emite factura y -30,00 € pasan a la siguiente "
                                      "liquidación."));
        informe::escribePdf(r, OBTENIDOS_DIR "/liquidacion.pdf");
        for (int p = 0; p < r.numeroPaginas(); ++p)
            informe::imagenPagina(r, p, 100).save(QStringLiteral(OBTENIDOS_DIR "/liquidacion-%1.png").arg(p + 1));
    }

    // The first statement: head, the sections in their order whatever the
    // lines' order, the lines' columns, the totals closed up and the progress.
    void contenido()
    {
        const QStringList t = textos(prepararLiquidacion(ejemplo(), empresa(), true), 0);
        for (const char* s : {"Ventas Norte", "C.I.F.: B03123456", "C/ Mayor, 3", "03001 Alicante (Alicante)",
                              "C01 - García Pérez, Antonio", "21456789-K", "del 01/01/2026 al 31/03/2026",
                              "Liquidación nº 7", "Factura: L-0007", "Factura con I.V.A.", "Importes en euros",
                              "Importe (€)", "10/01/26", "14/01/26", "Hostal Peñíscola", "Purificador de agua",
                              "Venta nº 1", "Feria de Alicante", "La venta 5, liquidada en la nº 3, se ha borrado",
                              "Cobros de clientes en el periodo (informativo): 300,00 €",
                              "2 ventas → Plus 'Tramo 2-3'. Faltan 2 ventas para 'Tramo 4-9'.",
                              "I.V.A. (21 %):", "35,70 €", "Retención I.R.P.F. (15 %):", "25,50 €", "-100,00 €",
                              "Total factura:", "180,20 €", "-15,00 €", "165,20 €", "2 ventas liquidadas."})
            QVERIFY2(t.contains(QString::fromUtf8(s)), s);
        QStringList secciones;
        for (const QString& s : t)
            if (s == "Ventas" || s.startsWith("Plus por") || s.startsWith("Correcciones de") || s == "Extras"
                || s.startsWith("Gastos (") || s.startsWith("Cobros de clientes ("))
                secciones << s;
        QCOMPARE(secciones, (QStringList{"Ventas", "Plus por número de ventas",
                                         "Correcciones de liquidaciones anteriores", "Extras",
                                         "Gastos (se descuentan del total)", "Cobros de clientes (sólo informativo)"}));
        // The carried-in row appears only with an amount; the amounts keep their sign.
        QVERIFY(!t.contains("Base negativa anterior:"));
        QVERIFY(t.indexOf("Venta nº 1") < t.indexOf("Venta nº 2"));
    }

    // The currency of the printout is the one asked for; a settlement not yet
    // confirmed says so.
    void monedaYBorrador()
    {
        Resultado r = ejemplo();
        r.comerciales[0].numero = 0;
        r.comerciales[0].factura.clear();
        const QStringList t = textos(prepararLiquidacion(r, empresa(), false), 0);
        QVERIFY(t.contains("Sin confirmar (borrador)"));
        QVERIFY(!t.contains("Factura: L-0007"));
        QVERIFY(t.contains("Importe (Pts)"));
        QVERIFY(t.contains("Importes en pesetas"));
        QVERIFY2(t.contains("16.639"), qPrintable(t.join('|')));       // a 100 € line, in whole pesetas
        QVERIFY(t.contains("27.487 Pts"));                               // the net payable
    }

    // Lines in statement order, both currencies as numbers, the company's first.
    void exportacion()
    {
        QTemporaryDir dir;
        const Resultado r = ejemplo();
        escribirCsvLiquidacion(r, dir.filePath("l.csv"));
        const QList<QByteArray> filas = lee(dir.filePath("l.csv")).split('\n');
        QCOMPARE(filas.size(), 2 + 7 + 81);   // header, lines, the empty piece after the last CRLF
        QCOMPARE(filas[0], QByteArray("\xEF\xBB\xBF" "Comercial;Nombre;Tipo;Fecha;Fecha venta;Fecha instalación;"
                                      "Cliente;Aparato;Explicación;Importe (€);Importe (Pts)\r"));
        QCOMPARE(filas[1], QString("C01;García Pérez, Antonio;Venta;10/01/2026;10/01/2026;14/01/2026;Hostal Peñíscola;"
                                   "Purificador de agua;Comisión de la venta 1;100,00;16639\r").toUtf8());
        QCOMPARE(filas[3].left(8), QByteArray("C01;Garc"));
        QVERIFY(filas[3].contains(";Plus;"));

        escribirXlsxLiquidacion(r, dir.filePath("l.xlsx"));
        QProcess unzip;
        unzip.start("unzip", {"-p", dir.filePath("l.xlsx"), "xl/worksheets/sheet1.xml"});
        QVERIFY(unzip.waitForFinished(30000));
        const QByteArray hoja = unzip.readAllStandardOutput();
        // J2 and K2: numeric cells (no shared-string type) holding the amounts.
        QVERIFY2(hoja.contains("<c r=\"J2\" s=\"") && hoja.contains("<v>100</v>") && hoja.contains("<v>16639</v>"),
                 hoja.left(3000).constData());
        QVERIFY(!hoja.contains("<c r=\"J2\" t=\"s\""));
    }

    // The lines' table reads its rows when asked, from lines it shares: the
    // window drops a calculation before the grids that show it.
    void tablaSinResultado()
    {
        std::unique_ptr<TablaMemoria> t;
        {
            const Resultado r = ejemplo();
            t = tablaLineas(r, QStringLiteral("C01"));
        }
        QCOMPARE(t->recordCount(), 7);
        const int explicacion = t->fieldIndex("Explicacion");
        QCOMPARE(t->valueAt(0, explicacion).toString(), QStringLiteral("Comisión de la venta 1"));
        QCOMPARE(t->valueAt(6, t->fieldIndex("Tipo")).toString(), QStringLiteral("Cobro"));
        QVERIFY(t->locate("Explicacion", "Feria de Alicante"));
        QCOMPARE(t->recNo(), 4);
        QCOMPARE(t->field(explicacion)->value().toString(), QStringLiteral("Feria de Alicante"));
    }

    // Nothing to settle: no pages and no file.
    void vacio()
    {
        Resultado r = ejemplo();
        r.comerciales.clear();
        QCOMPARE(prepararLiquidacion(r, empresa(), true).numeroPaginas(), 0);
        QTemporaryDir dir;
        for (int i = 0; i < 3; ++i) {
            const QString f = dir.filePath(QString("f%1").arg(i));
            try {
                i == 0 ? escribirPdfLiquidacion(Contexto{}, r, f)
                       : i == 1 ? escribirCsvLiquidacion(r, f) : escribirXlsxLiquidacion(r, f);
                QFAIL("no error");
            } catch (const ELiquidacion& e) {
                QCOMPARE(e.mensaje(), QString("No hay nada que liquidar en el periodo elegido."));
            }
            QVERIFY(!QFile::exists(f));
        }
    }
};

QTEST_MAIN(TstInformeLiquidacion)
#include "tst_informeliquidacion.moc"
