// Exporting a listing's rows to CSV and XLSX and its pages to PDF, over sales
// and representatives made through the engine: the exact bytes of the CSV,
// the XLSX read back (numeric and date cells, the SUM row, bold header,
// widths), files replaced whole and errors naming the file.
#include "../engine/Fixture.h"
#include "report/Preparacion.h"
#include "reports/Exportar.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace exportar;

namespace {

// Expected at the very start of every CSV, before the header.
const QByteArray Bom("\xEF\xBB\xBF");
// The captions of ventas(), joined by semicolons and ending in CR LF, as every CSV line does.
const QByteArray Cabecera("Código;Nombre;Importe;Fecha;Cobr.;Observación\r\n");

// The sales export most tests use: six columns with only Importe summed, a totals row, and a sheet
// name holding a colon, which the XLSX test expects to be dropped.
Exportacion ventas()
{
    Exportacion e;
    // Each column lists the field read from the query, the caption printed, its kind and, when
    // present, whether it is summed.
    e.columnas = {{"Codigo", "Código", Clase::Entero},
                  {"Nombre", "Nombre", Clase::Texto},
                  {"Importe", "Importe", Clase::Importe, true},
                  {"Fecha", "Fecha", Clase::Fecha},
                  {"Cobrada", "Cobr.", Clase::Logico},
                  {"Observacion", "Observación", Clase::Texto}};
    e.filaTotales = true;
    e.hoja = "Ventas: diciembre";
    return e;
}

// One sale; its representative only when a name is given.
struct Venta {
    // The sale's code also names its representative: sale 7 is linked to C7.
    int codigo = 1;
    // Null values reach the query as nulls. observacion belongs to the representative, so it is
    // stored only when nombre is given.
    QVariant nombre, importe, fecha, cobrada, observacion;
};

// A cell of a sheet read back: its type attribute, style, value or text, formula.
struct CeldaXml {
    // t is the cell's type attribute, v its value or inline text, f its formula, and s its style
    // index into the cellXfs list that estilos reads.
    QString t, v, f;
    int s = 0;
};

// Runs the unzip tool to write one part of the XLSX to standard output. It returns empty when
// unzip cannot run, takes longer than 30 seconds or exits with an error, for instance when the
// part is missing; callers then see no cells.
QByteArray descomprime(const QString& xlsx, const QString& parte)
{
    QProcess unzip;
    unzip.start("unzip", {"-p", xlsx, parte});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

// Maps each cell reference, such as C5, to what the sheet holds for it. Values and texts are
// stored against the last <c> opened, so they must sit inside their cell. Shared-string indexes
// are not resolved, so a text compares equal only if the sheet holds it inline.
QMap<QString, CeldaXml> celdas(const QByteArray& hoja)
{
    QMap<QString, CeldaXml> r;
    QXmlStreamReader x(hoja);
    QString ref;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"c") {
            ref = x.attributes().value("r").toString();
            r[ref].t = x.attributes().value("t").toString();
            // A missing style attribute reads as 0, the first cellXfs entry.
            r[ref].s = x.attributes().value("s").toInt();
        } else if (x.isStartElement() && (x.name() == u"v" || x.name() == u"t")) {
            r[ref].v = x.readElementText();
        } else if (x.isStartElement() && x.name() == u"f") {
            r[ref].f = x.readElementText();
        }
    }
    if (x.hasError())   // a sheet that is not well-formed XML reads as empty
        return {};
    return r;
}

// Number format and boldness of each cell style (cellXfs) of styles.xml.
struct EstiloXml {
    QString formato;
    bool negrita = false;
};

// Returns the cellXfs entries in order, so a cell's s indexes the list. Built-in formats are known
// by number, and custom ones are added from each numFmt. Each font starts out not bold, and a <b>
// inside it marks the last font read. The section test skips the xf entries of cellStyleXfs, and
// an unknown format id gives an empty format.
QList<EstiloXml> estilos(const QByteArray& xml)
{
    // The built-in formats the writer refers to by number.
    QMap<int, QString> formatos{{0, "General"}, {1, "0"}, {3, "#,##0"}, {4, "#,##0.00"}, {14, "m/d/yy"}};
    QList<bool> fuentesNegritas;
    QList<EstiloXml> r;
    QXmlStreamReader x(xml);
    QString seccion;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        const auto n = x.name();
        if (n == u"fonts" || n == u"cellXfs" || n == u"cellStyleXfs")
            seccion = n.toString();
        else if (n == u"numFmt")
            formatos[x.attributes().value("numFmtId").toInt()] = x.attributes().value("formatCode").toString();
        else if (n == u"font" && seccion == "fonts")
            fuentesNegritas << false;
        else if (n == u"b" && seccion == "fonts")
            fuentesNegritas.last() = true;
        else if (n == u"xf" && seccion == "cellXfs")
            r << EstiloXml{formatos.value(x.attributes().value("numFmtId").toInt()),
                           fuentesNegritas.value(x.attributes().value("fontId").toInt())};
    }
    return r;
}

// Widths of the <col> elements, by column from 0.
QMap<int, double> anchos(const QByteArray& hoja)
{
    QMap<int, double> r;
    QXmlStreamReader x(hoja);
    while (!x.atEnd()) {
        x.readNext();
        // Each <col> covers columns min to max, counted from 1. They are stored counted from 0, so
        // min=2 max=2 sets the width of column B at key 1.
        if (x.isStartElement() && x.name() == u"col")
            for (int c = x.attributes().value("min").toInt(); c <= x.attributes().value("max").toInt(); ++c)
                r[c - 1] = x.attributes().value("width").toDouble();
    }
    return r;
}

// A file that cannot be opened reads as empty, so comparing a missing file fails the check instead
// of stopping the test.
QByteArray lee(const QString& fichero)
{
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Needed so that Venta can be a QTest data column in csvUnaFila.
Q_DECLARE_METATYPE(Venta)

class TstExportar : public QObject {
    Q_OBJECT
private:
    // Holds the company folder and all outputs; it is removed together with the test object.
    QTemporaryDir m_tmp;
    // Created in init and reset in cleanup, where the database goes before the session it was
    // built with.
    std::unique_ptr<motor::Session> m_sesion;
    std::unique_ptr<motor::Database> m_db;
    QString carpeta() const { return m_tmp.path() + "/Emp1"; }
    // init empties it before each test, so ficheros can check that it holds only the exported
    // file.
    QString salida() const { return m_tmp.path() + "/salida"; }

    // The sales in code order with their representative's name, as a listing reads them.
    std::unique_ptr<motor::Query> consulta(const QList<Venta>& filas)
    {
        // The tables are locals and close when consulta returns; the query then reads what they
        // posted.
        motor::Table comercial, venta;
        comercial.setDatabase(m_db.get());
        comercial.setTableName("Comercial.DB");
        comercial.open();
        venta.setDatabase(m_db.get());
        venta.setTableName("Venta.db");
        venta.open();
        for (const Venta& v : filas) {
            // Every sale points at its representative's code even when no representative is
            // stored. The left join then gives a null Nombre and Observacion, as the row "nulos"
            // expects.
            const QString cc = QString("C%1").arg(v.codigo);
            if (!v.nombre.isNull()) {
                // The representative is created first and then edited for its Observacion, which
                // alta is not given.
                fixture::alta(comercial, cc, v.nombre.toString());
                comercial.edit();
                comercial.fieldByName("Observacion")->setValue(v.observacion);
                comercial.post();
            }
            venta.insert();
            venta.fieldByName("Codigo")->setValue(v.codigo);
            venta.fieldByName("Importe")->setValue(v.importe);
            venta.fieldByName("CodigoComercial")->setValue(cc);
            venta.fieldByName("Fecha")->setValue(v.fecha);
            venta.fieldByName("Cobrada")->setValue(v.cobrada);
            venta.post();
        }
        auto q = std::make_unique<motor::Query>();
        q->setDatabase(m_db.get());
        // Columns come in the order of ventas(), sorted by sale code. This fixes the row numbers
        // the XLSX checks use: the header is in row 1 and sale 1 in row 2.
        q->setSql({"select V.Codigo, C.Nombre, V.Importe, V.Fecha, V.Cobrada, C.Observacion",
                   "from Venta V left join Comercial C on C.Codigo = V.CodigoComercial", "order by V.Codigo"});
        q->open();
        return q;
    }

    // The amounts 0.1, 0.2 and 1234.5 sum to 1234.8. The dates include a leap day and the last day
    // of 1999, and the second sale carries quotes, a semicolon and a line break.
    QList<Venta> tres() const
    {
        return {{1, "Ana Pérez", 0.1, QDate(2024, 2, 29), true, {}},
                {2, "Bar \"El Sol\"; Muñoz", 0.2, QDate(2026, 12, 1), false, "línea 1\nlínea 2"},
                {3, "Zurita", 1234.5, QDate(1999, 12, 31), true, {}}};
    }

private slots:
    void init()
    {
        // Both folders are removed and recreated, so no file from an earlier test or row remains.
        QDir(carpeta()).removeRecursively();
        QDir(salida()).removeRecursively();
        QDir().mkpath(salida());
        fixture::creaEmpresa(carpeta());
        m_sesion = std::make_unique<motor::Session>("S1");
        // The session's NET folder also lives inside the temporary folder.
        m_sesion->setNetDir(m_tmp.path() + "/NET");
        m_db = std::make_unique<motor::Database>(m_sesion.get(), "Provenda");
        m_db->setPath(carpeta());
        m_db->open();
    }
    void cleanup()
    {
        m_db.reset();
        m_sesion.reset();
    }

    // The spreadsheet library (and the libraries it brings) is loaded by the
    // first XLSX written, not with the program: first here, so nothing has yet.
    void bibliotecaXlsxAlPrimerUso()
    {
        // Reads the process's memory map, a Linux file, and looks for the spreadsheet library's
        // name among the mapped files.
        auto mapeada = [] {
            QFile f("/proc/self/maps");
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("libxlsxwriter");
        };
        // QtTest runs the slots in declaration order, so no XLSX has been written before this
        // check.
        QVERIFY(!mapeada());
        auto q = consulta(tres());
        exportaXlsx(*q, ventas(), salida() + "/ventas.xlsx");
        QVERIFY(mapeada());
    }

    void csvUnaFila_data()
    {
        // Each row gives one sale, the CSV data line it should produce and the total expected in
        // the Importe column.
        QTest::addColumn<Venta>("venta");
        QTest::addColumn<QByteArray>("linea");
        QTest::addColumn<QByteArray>("total");
        // 1234.5 prints as "1234,50": a decimal comma, two decimals and no thousands separator.
        // The date prints as dd/mm/yyyy and true as "Sí", and the empty observation leaves the
        // line ending in a semicolon.
        QTest::newRow("sencilla") << Venta{7, "Ana Pérez", 1234.5, QDate(2024, 2, 29), true, {}}
                                  << QByteArray("7;Ana Pérez;1234,50;29/02/2024;Sí;") << QByteArray("1234,50");
        // A field holding a quote or a semicolon is wrapped in quotes, with its inner quotes
        // doubled.
        QTest::newRow("comillas y punto y coma")
            << Venta{1, "Bar \"El Sol\"; Ruiz", 2, QDate(2026, 1, 5), false, {}}
            << QByteArray("1;\"Bar \"\"El Sol\"\"; Ruiz\";2,00;05/01/2026;No;") << QByteArray("2,00");
        // Line breaks, LF and CR LF alike, also wrap the field in quotes and are kept as they are.
        QTest::newRow("saltos de línea")
            << Venta{1, "Muñoz", 3, QDate(2026, 1, 5), false, "línea 1\nlínea 2\r\nlínea 3"}
            << QByteArray("1;Muñoz;3,00;05/01/2026;No;\"línea 1\nlínea 2\r\nlínea 3\"") << QByteArray("3,00");
        QTest::newRow("ñ y €") << Venta{1, "Peñalver 5 €", 0.5, QDate(2026, 1, 5), true, "€"}
                               << QByteArray("1;Peñalver 5 €;0,50;05/01/2026;Sí;€") << QByteArray("0,50");
        QTest::newRow("importe negativo") << Venta{1, "Ana", -7.5, QDate(2026, 1, 5), true, {}}
                                          << QByteArray("1;Ana;-7,50;05/01/2026;Sí;") << QByteArray("-7,50");
        // -0.001 rounds to "0,00" with no minus sign, both in the line and in the total.
        QTest::newRow("negativo que redondea a cero") << Venta{1, "Ana", -0.001, QDate(2026, 1, 5), true, {}}
                                                      << QByteArray("1;Ana;0,00;05/01/2026;Sí;") << QByteArray("0,00");
        // Nulls export as empty fields and add nothing to the total, which still prints as "0,00".
        QTest::newRow("nulos") << Venta{1, {}, {}, {}, {}, {}} << QByteArray("1;;;;;") << QByteArray("0,00");
        // A text starting with '=' or '@' gets a leading apostrophe. The name also has quotes, so
        // the apostrophe ends up inside the quoted field.
        QTest::newRow("fórmula") << Venta{1, "=HIPERVINCULO(\"x\")", 1, QDate(2026, 1, 5), true, "@SUMA(A1)"}
                                 << QByteArray("1;\"'=HIPERVINCULO(\"\"x\"\")\";1,00;05/01/2026;Sí;'@SUMA(A1)")
                                 << QByteArray("1,00");
        // A leading '+' or '-' is left alone, so phone numbers and a lone dash stay as typed.
        QTest::newRow("teléfono no es fórmula") << Venta{1, "+34 600 000 000", 1, QDate(2026, 1, 5), true, "-"}
                                                << QByteArray("1;+34 600 000 000;1,00;05/01/2026;Sí;-")
                                                << QByteArray("1,00");
    }
    void csvUnaFila()
    {
        QFETCH(Venta, venta);
        QFETCH(QByteArray, linea);
        QFETCH(QByteArray, total);
        auto q = consulta({venta});
        const QString fichero = salida() + "/ventas.csv";
        exportaCsv(*q, ventas(), fichero);
        // The totals row puts "Total" in the first column, which is not summed, and the Importe
        // total in the third, leaving the rest empty: "Total;;" + total + ";;;".
        QCOMPARE(lee(fichero), Bom + Cabecera + linea + "\r\n" + "Total;;" + total + ";;;\r\n");
    }

    // Amounts summed as the cells show them (0,1 + 0,2 is 0,30, not float noise),
    // whole-unit amounts, an integer total, the caption in the first column
    // that is not summed, the cursor left where it was.
    void csvTotales()
    {
        auto q = consulta(tres());
        // The cursor is moved to record 1 so the check below can confirm that exporting leaves it
        // there.
        q->setRecNo(1);
        Exportacion e;
        // Codigo is summed too (1+2+3 gives 6), so the caption moves to Nombre, the first column
        // not summed. The fifth value, 0, prints Pesetas in whole units: 0.1 and 0.2 give 0,
        // 1234.5 gives 1235, and the total 0 + 0 + 1235 is 1235.
        e.columnas = {{"Codigo", "Nº", Clase::Entero, true},
                      {"Nombre", "Nombre", Clase::Texto},
                      {"Importe", "Importe", Clase::Importe, true},
                      {"importe", "Pesetas", Clase::Importe, true, 0}};
        e.filaTotales = true;
        e.rotuloTotales = "Totales";
        const QString fichero = salida() + "/t.csv";
        exportaCsv(*q, e, fichero);
        QCOMPARE(lee(fichero), Bom
                                   + "Nº;Nombre;Importe;Pesetas\r\n"
                                     "1;Ana Pérez;0,10;0\r\n"
                                     "2;\"Bar \"\"El Sol\"\"; Muñoz\";0,20;0\r\n"
                                     "3;Zurita;1234,50;1235\r\n"
                                     "6;Totales;1234,80;1235\r\n");
        QCOMPARE(q->recNo(), 1);
        // Without the totals row, the file ends at the last sale.
        e.filaTotales = false;
        exportaCsv(*q, e, fichero);
        QVERIFY(lee(fichero).endsWith("3;Zurita;1234,50;1235\r\n"));
    }

    void xlsx()
    {
        auto q = consulta(tres());
        const QString fichero = salida() + "/ventas.xlsx";
        exportaXlsx(*q, ventas(), fichero);
        const QByteArray hoja = descomprime(fichero, "xl/worksheets/sheet1.xml");
        QVERIFY2(!hoja.isEmpty(), "the sheet cannot be read back");
        const auto c = celdas(hoja);
        const auto e = estilos(descomprime(fichero, "xl/styles.xml"));
        // A cell is numeric when its type attribute is absent or "n"; dates count as numeric too,
        // being stored as day numbers.
        auto numerica = [&](const QString& ref) { return c[ref].t.isEmpty() || c[ref].t == "n"; };

        // header: texts in bold
        QCOMPARE(c["A1"].v, QString("Código"));
        QCOMPARE(c["F1"].v, QString("Observación"));
        QVERIFY(e.value(c["A1"].s).negrita);
        // numbers are numbers with their format, dates are dates
        for (const QString ref : {"A2", "C2", "C3", "C4", "D2", "D4"})
            QVERIFY2(numerica(ref), qPrintable(ref + " is not numeric: t=" + c[ref].t));
        QCOMPARE(c["A4"].v.toDouble(), 3.0);
        QCOMPARE(c["C4"].v.toDouble(), 1234.5);
        QCOMPARE(e.value(c["C4"].s).formato, QString("#,##0.00"));
        QCOMPARE(e.value(c["A4"].s).formato, QString("0"));
        QCOMPARE(c["D2"].v.toDouble(), 45351.0);   // 29/02/2024 as a spreadsheet day number
        QCOMPARE(c["D4"].v.toDouble(), 36525.0);   // 31/12/1999
        QCOMPARE(e.value(c["D2"].s).formato, QString("dd/mm/yyyy"));
        // texts, logicals and a null
        QCOMPARE(c["B3"].v, QString("Bar \"El Sol\"; Muñoz"));
        QCOMPARE(c["F3"].v, QString("línea 1\nlínea 2"));
        QCOMPARE(c["E2"].v, QString("Sí"));
        // Sale 1 has no observation, so its cell may be absent or empty.
        QVERIFY(!c.contains("F2") || c["F2"].v.isEmpty());
        // the totals row: a SUM formula carrying its value, bold, and the caption
        QCOMPARE(c["C5"].f, QString("SUM(C2:C4)"));
        QCOMPARE(c["C5"].v.toDouble(), 1234.8);
        QVERIFY(numerica("C5"));
        QVERIFY(e.value(c["C5"].s).negrita);
        QCOMPARE(e.value(c["C5"].s).formato, QString("#,##0.00"));
        QCOMPARE(c["A5"].v, QString("Total"));
        // Nothing is written below the totals row.
        QVERIFY(!c.contains("A6") && !c.contains("C6"));
        // columns as wide as their longest text, the sheet named without the characters it cannot hold
        const auto w = anchos(hoja);
        // Column B, key 1 in anchos, must be at least as wide as its longest text. The date column
        // D, key 3, must be at least 10 wide, the length of dd/mm/yyyy.
        QVERIFY2(w.value(1) >= QString("Bar \"El Sol\"; Muñoz").size(), qPrintable(QString::number(w.value(1))));
        QVERIFY(w.value(1) > w.value(0));
        QVERIFY(w.value(3) >= 10);
        QVERIFY(descomprime(fichero, "xl/workbook.xml").contains("name=\"Ventas diciembre\""));
    }

    // An empty listing still has its header and a totals row of zeros.
    void vacio()
    {
        // With no sales, the query returns no rows.
        auto q = consulta({});
        const QString csv = salida() + "/v.csv", xlsx = salida() + "/v.xlsx";
        exportaCsv(*q, ventas(), csv);
        // The totals row follows the header directly, and its amount is 0,00.
        QCOMPARE(lee(csv), Bom + Cabecera + "Total;;0,00;;;\r\n");
        exportaXlsx(*q, ventas(), xlsx);
        const auto c = celdas(descomprime(xlsx, "xl/worksheets/sheet1.xml"));
        // In the sheet the totals row is row 2 and holds a plain 0 with no formula, since there
        // are no data rows to sum.
        QCOMPARE(c["A2"].v, QString("Total"));
        QCOMPARE(c["C2"].v.toDouble(), 0.0);
        QVERIFY(c["C2"].f.isEmpty());
    }

    void ficheros_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::newRow("csv") << "csv";
        QTest::newRow("xlsx") << "xlsx";
        QTest::newRow("pdf") << "pdf";
    }
    // A file already there is replaced whole, nothing is left aside; a file
    // that cannot be written is a Spanish EInOutError naming it, and a missing
    // field is refused before any file is touched.
    void ficheros()
    {
        QFETCH(QString, tipo);
        auto q = consulta(tres());
        // Runs the export for the row's type. For PDF it prepares a one-band layout that prints
        // Nombre and exports its pages.
        auto exporta = [&](const QString& fichero) {
            if (tipo == "csv") {
                exportaCsv(*q, ventas(), fichero);
            } else if (tipo == "xlsx") {
                exportaXlsx(*q, ventas(), fichero);
            } else {
                informe::Informe inf;
                informe::Banda& b = inf.agrega(informe::nuevaBanda(informe::TipoBanda::Detalle, 6));
                informe::Elemento el;
                el.tipo = informe::TipoElemento::Campo;
                el.campo = "Nombre";
                el.ancho = 100;
                b.agrega(el);
                exportaPdf(informe::preparar(inf, q.get()), fichero);
            }
        };
        const QString fichero = salida() + "/listado." + tipo;
        QFile viejo(fichero);
        QVERIFY(viejo.open(QIODevice::WriteOnly));
        // A 300000-byte file of 'x' is already at the path. A smaller result with no run of x
        // shows the file was replaced, not written over its start.
        viejo.write(QByteArray(300000, 'x'));
        viejo.close();
        exporta(fichero);
        const QByteArray escrito = lee(fichero);
        QVERIFY(escrito.size() < 300000);
        QVERIFY(!escrito.contains("xxxx"));
        QVERIFY(tipo != "pdf" || escrito.startsWith("%PDF-"));
        QVERIFY(tipo != "xlsx" || escrito.startsWith("PK"));
        // Only the exported file remains in the folder, hidden files included, so no temporary or
        // backup file is left beside it.
        QCOMPARE(QDir(salida()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"listado." + tipo}));

        // A path whose folders do not exist must fail with a message naming it, and must create
        // nothing.
        const QString sinCarpeta = salida() + "/no/existe/listado." + tipo;
        try {
            exporta(sinCarpeta);
            QFAIL("no error");
        } catch (const EInOutError& e) {
            QCOMPARE(e.mensaje(), QString("No se puede escribir el fichero '%1'.").arg(sinCarpeta));
        }
        QVERIFY(!QFileInfo::exists(sinCarpeta));

        // PDF stops here; the remaining checks cover the CSV and XLSX writers.
        if (tipo == "pdf")
            return;
        // A folder at the target path makes the export fail, and it stays a folder.
        const QString carpetaComoFichero = salida() + "/carpeta";
        QDir().mkpath(carpetaComoFichero);
        QVERIFY_THROWS_EXCEPTION(EInOutError, exporta(carpetaComoFichero));
        QVERIFY(QFileInfo(carpetaComoFichero).isDir());

        // A column whose field the query lacks raises EDatabaseError before anything is written.
        // otro is never created, and the file exported earlier keeps its bytes.
        Exportacion mal = ventas();
        mal.columnas << Columna{"NoExiste", "X"};
        const QString otro = salida() + "/otro." + tipo;
        if (tipo == "csv")
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, exportaCsv(*q, mal, otro));
        else
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, exportaXlsx(*q, mal, otro));
        QVERIFY(!QFileInfo::exists(otro));
        QCOMPARE(lee(fichero), escrito);
    }

    // A text a cell cannot hold whole (stored before input refused it, or by
    // another program) stops the spreadsheet with the column and row instead
    // of a cut cell; CSV keeps every character; a sound text goes through.
    void textoQueUnaCeldaNoGuarda_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("motivo");   // empty: exported unchanged
        // An emoji is a surrogate pair in UTF-16, yet it goes through to the cell unchanged.
        QTest::newRow("emoji") << QString::fromUtf8("Ana \xF0\x9F\x98\x80 \xE2\x82\xAC") << QString();
        QTest::newRow("nulo") << QString("antes") + QChar(0) + QString("después") << QString("contiene un carácter nulo");
        // 40000 characters exceed the 32767 a cell admits, as the expected message states.
        QTest::newRow("más de 32767") << QString(40000, QChar(u'ñ')) << QString("tiene 40000 caracteres y una celda admite 32767");
    }
    void textoQueUnaCeldaNoGuarda()
    {
        QFETCH(QString, texto);
        QFETCH(QString, motivo);
        // Two sales, with representatives C1 and C2. The text goes into C2's observation, which is
        // data row 2 and sheet row 3, so cell F3.
        auto q = consulta({{1, "Ana", 1, QDate(2026, 1, 5), true, {}}, {2, "Eva", 2, QDate(2026, 1, 5), true, {}}});
        // The query is closed before the update and reopened after it, so it reads the changed
        // observation.
        q->close();
        {
            // Written around the input check (a bound parameter, as an older
            // version or another program could have stored it).
            motor::Query u;
            u.setDatabase(m_db.get());
            u.setSql({"UPDATE Comercial SET Observacion = :o WHERE Codigo = 'C2'"});
            u.setParam("o", texto);
            u.execSql();
        }
        q->open();
        const QString xlsx = salida() + "/t.xlsx", csv = salida() + "/t.csv";
        exportaCsv(*q, ventas(), csv);
        // The CSV keeps the text whole, including the nul and the full length.
        QVERIFY(lee(csv).contains(texto.toUtf8()));
        if (motivo.isEmpty()) {
            exportaXlsx(*q, ventas(), xlsx);
            QCOMPARE(celdas(descomprime(xlsx, "xl/worksheets/sheet1.xml"))["F3"].v, texto);
            return;
        }
        try {
            exportaXlsx(*q, ventas(), xlsx);
            QFAIL("the spreadsheet must be refused");
        } catch (const EInOutError& e) {
            QCOMPARE(e.mensaje(), "El texto de la columna 'Observación' (fila 2) " + motivo
                                      + ", y la hoja de cálculo no lo guardaría entero. Corríjalo o exporte a CSV.");
        }
        // A refused spreadsheet leaves no file behind.
        QVERIFY(!QFileInfo::exists(xlsx));
    }

    // What a user of another spreadsheet sees: numbers that sum. Only where
    // LibreOffice is installed.
    void libreOffice()
    {
        // Prefers the libreoffice command and falls back to soffice; with neither, the test is
        // skipped.
        const QString lo = QStandardPaths::findExecutable("libreoffice").isEmpty()
                               ? QStandardPaths::findExecutable("soffice")
                               : QStandardPaths::findExecutable("libreoffice");
        if (lo.isEmpty())
            QSKIP("LibreOffice is not installed");
        auto q = consulta(tres());
        const QString xlsx = salida() + "/lo.xlsx";
        exportaXlsx(*q, ventas(), xlsx);
        QProcess p;
        p.setWorkingDirectory(salida());
        // A profile inside the temporary folder keeps the conversion apart from the user's own
        // settings, and the converted CSV goes to the lo folder.
        p.start(lo, {"--headless", "-env:UserInstallation=file://" + m_tmp.path() + "/lo-perfil", "--convert-to",
                     "csv:Text - txt - csv (StarCalc):59,34,76", "--outdir", salida() + "/lo", xlsx});
        QVERIFY(p.waitForFinished(120000));
        const QByteArray csv = lee(salida() + "/lo/lo.csv");
        // The totals line is accepted with the sum as a plain number or in its display form,
        // quoted or not; on failure the message shows the CSV.
        QVERIFY2(csv.contains("Total;;1234.8") || csv.contains("Total;;\"1,234.80\"") || csv.contains("Total;;1,234.80"),
                 csv.constData());
    }
};

QTEST_MAIN(TstExportar)
#include "tst_exportar.moc"
