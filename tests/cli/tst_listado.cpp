// provenda-datos listado over a demo company: the files it writes agree with
// the query of the same filters, and bad arguments are refused before any
// file is touched. In the server-mode run the listings read the demo migrated
// to the server, and the checks query it there.
#include "EjecutaDatos.h"
#include "SesionPrueba.h"
#include "cli/HerramientaDatos.h"
#include "engine/Motor.h"
#include "reports/ConsultasListado.h"


#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Pages of a PDF as the writer lays them out (one page object each).
int paginasPdf(const QString& fichero)
{
    static const QRegularExpression re(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    return int(QString::fromLatin1(contenido(fichero)).count(re));
}

int paginasImpresas(const QString& salida)
{
    static const QRegularExpression re(QStringLiteral("(\\d+) páginas?"));
    const auto m = re.match(salida);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The CSV's rows without the byte-order mark, split into cells.
QList<QStringList> filasCsv(const QString& fichero)
{
    QString t = QString::fromUtf8(contenido(fichero));
    if (t.startsWith(QChar(0xFEFF)))
        t.remove(0, 1);
    QList<QStringList> r;
    for (const QString& linea : t.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        r << linea.split(QLatin1Char(';'));
    return r;
}

double numeroCsv(const QString& celda)
{
    return QString(celda).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

} // namespace

class TestListado : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pdf_data();
    void pdf();
    void csvComoLaConsulta_data();
    void csvComoLaConsulta();
    void usuariosSinClave();
    void xlsx();
    void rechazos_data();
    void rechazos();
    void codigosSobre99999();
    void importesConMediaPeseta();
    void columnaEnteraEnAmbosModos_data();
    void columnaEnteraEnAmbosModos();

private:
    // What the command names: the master folder, or the server holding its copy.
    QString origen() const { return m_conexion.isEmpty() ? m_maestra : m_conexion; }
    QStringList base() const { return {"listado", origen(), "--empresa", "1"}; }
    QTemporaryDir m_dir;
    QString m_maestra, m_empresa;
    QString m_conexion;
    std::unique_ptr<motor::Session> m_sesion;   // the checks' seat on the server
};

void TestListado::initTestCase()
{
    QVERIFY(m_dir.isValid());
    herramienta::OpcionesCrear o;
    o.carpeta = m_maestra = m_dir.filePath("datos");
    o.clave = QStringLiteral("secreto");   // a stored hash the listing must not print
    herramienta::crear(o);
    m_empresa = herramienta::demo(m_maestra, 1).carpeta;
    m_conexion = prueba::migraAlServidor(m_maestra);
    if (!m_conexion.isEmpty()) {
        m_sesion = std::make_unique<motor::Session>(QStringLiteral("Prueba"));
        m_sesion->setPrivateDir(m_dir.filePath("TEMPS"));
        QDir().mkpath(m_sesion->privateDir());
        m_sesion->setServer(m_conexion, m_maestra);
        m_sesion->open();
        motor::Session::setDefaultSession(m_sesion.get());
    }
}

void TestListado::pdf_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("minimo");   // pages at least
    QTest::newRow("ventas, todas") << QStringList{"--modo", "80"} << 10;
    QTest::newRow("ventas de marzo pendientes, por comercial")
        << QStringList{"--modo", "ventas", "--orden", "2", "--desde-fecha", "01/03/04", "--hasta-fecha", "31/03/04",
                       "--solo-pendientes"}
        << 1;
    QTest::newRow("cobros de un cliente") << QStringList{"--modo", "60", "--desde-cliente", "0001", "--hasta-cliente", "0050"} << 2;
    QTest::newRow("facturas por fecha") << QStringList{"--modo", "110", "--orden", "4"} << 2;
    QTest::newRow("empresas (carpeta maestra)") << QStringList{"--modo", "40"} << 1;
}

void TestListado::pdf()
{
    QFETCH(QStringList, args);
    QFETCH(int, minimo);
    const QString pdf = m_dir.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
    const Salida s = ejecuta(base() + args + QStringList{"--pdf", pdf});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const int paginas = paginasImpresas(s.out);
    QVERIFY2(paginas >= minimo, qPrintable(s.out));
    QCOMPARE(paginasPdf(pdf), paginas);
}

void TestListado::csvComoLaConsulta_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("importe");
    QTest::addColumn<QString>("donde");   // the same filters, written for the check
    QTest::addColumn<QVariantMap>("parametros");
    QTest::newRow("ventas cobradas de tres comerciales en un trimestre")
        << QStringList{"--modo", "80", "--desde-comercial", "0003", "--hasta-comercial", "0005", "--desde-fecha",
                       "01/04/04", "--hasta-fecha", "30/06/04", "--solo-cobradas"}
        << "Venta" << "Importe"
        << "CodigoComercial BETWEEN '0003' AND '0005' AND Fecha BETWEEN :d AND :h AND Cobrada"
        << QVariantMap{{"d", QDate(2004, 4, 1)}, {"h", QDate(2004, 6, 30)}};
    QTest::newRow("ventas de los códigos 100 a 199")
        << QStringList{"--modo", "80", "--desde", "100", "--hasta", "199"} << "Venta" << "Importe"
        << "Codigo BETWEEN 100 AND 199" << QVariantMap{};
    QTest::newRow("gastos de un comercial")
        << QStringList{"--modo", "90", "--desde-comercial", "0007", "--hasta-comercial", "0007"} << "Gasto" << "Importe"
        << "CodigoComercial = '0007'" << QVariantMap{};
    // Its demo totals hold half pesetas: each is listed as the amount it rounds to.
    QTest::newRow("facturas, su total") << QStringList{"--modo", "110"} << "Factura" << "round(TotalFactura)" << "1 = 1"
                                        << QVariantMap{};
}

void TestListado::csvComoLaConsulta()
{
    QFETCH(QStringList, args);
    QFETCH(QString, tabla);
    QFETCH(QString, importe);
    QFETCH(QString, donde);
    QFETCH(QVariantMap, parametros);
    const QString csv = m_dir.filePath(QStringLiteral("%1.csv").arg(QTest::currentDataTag()));
    const Salida s = ejecuta(base() + args + QStringList{"--csv", csv});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));

    motor::Query q;
    q.setFolder(m_empresa);
    q.addLine(QStringLiteral("SELECT count(*), sum(%1) FROM %2 WHERE %3").arg(importe, tabla, donde));
    for (auto it = parametros.cbegin(); it != parametros.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    const int filas = q.field(0)->value().toInt();
    const double total = q.field(1)->value().toDouble();
    QVERIFY(filas > 0);

    const QList<QStringList> r = filasCsv(csv);
    QCOMPARE(r.size(), filas + 2);   // header and totals
    const int col = int(r.first().indexOf(QStringLiteral("Importe")));
    QVERIFY2(col >= 0, qPrintable(r.first().join(';')));
    double suma = 0;
    for (int i = 1; i <= filas; ++i)
        suma += numeroCsv(r[i][col]);
    QCOMPARE(r.last().first(), QStringLiteral("Total"));
    QCOMPARE(std::round(numeroCsv(r.last()[col]) * 100), std::round(total * 100));
    QCOMPARE(std::round(suma * 100), std::round(total * 100));
    QVERIFY(s.out.contains(QStringLiteral("%1 registros").arg(filas)));
}

// The users listing prints no password, and neither does its export.
void TestListado::usuariosSinClave()
{
    const QString csv = m_dir.filePath("usuarios.csv");
    const Salida s = ejecuta(base() + QStringList{"--modo", "20", "--csv", csv});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QList<QStringList> r = filasCsv(csv);
    QCOMPARE(r.first(), (QStringList{"Código", "Nombre", "Tipo"}));
    QCOMPARE(r.value(1).value(0), QStringLiteral("ADM"));
    QVERIFY(!contenido(csv).contains("$argon2"));
}

void TestListado::xlsx()
{
    const QString xlsx = m_dir.filePath("cobros.xlsx");
    const Salida s = ejecuta(base() + QStringList{"--modo", "cobros", "--xlsx", xlsx});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QByteArray b = contenido(xlsx);
    QVERIFY(b.startsWith("PK"));
    QVERIFY(b.contains("xl/worksheets/sheet1.xml"));
}

void TestListado::rechazos_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<bool>("conSalida");
    auto fila = [](const char* tag, const QStringList& a, int c, const char* m, bool conSalida = true) {
        QTest::newRow(tag) << a << c << QString::fromUtf8(m) << conSalida;
    };
    fila("modo desconocido", {"--empresa", "1", "--modo", "85"}, 2, "Listado desconocido: 85.");
    fila("sin modo", {"--empresa", "1"}, 2, "Falta el listado (--modo M).");
    fila("sin empresa", {"--modo", "80"}, 2, "Falta el código de empresa (--empresa N).");
    fila("empresa que no existe", {"--empresa", "7", "--modo", "80"}, 1, "No existe la empresa 7.");
    fila("código que no es un número", {"--empresa", "1", "--modo", "80", "--desde", "A1"}, 2,
         "--desde: El código inicial \"A1\" no es un número entero.");
    fila("fecha imposible", {"--empresa", "1", "--modo", "90", "--hasta-fecha", "31/02/04"}, 2,
         "--hasta-fecha: La fecha final \"31/02/04\" no es una fecha válida.");
    fila("filtro que el listado no tiene", {"--empresa", "1", "--modo", "10", "--desde-fecha", "01/01/04"}, 2,
         "El listado de comerciales no tiene el filtro --desde-fecha.");
    fila("orden fuera de la lista", {"--empresa", "1", "--modo", "20", "--orden", "3"}, 2,
         "Orden no válido para el listado de usuarios: 3. Puede ser 1 (Nombre), 2 (Tipo y nombre).");
    fila("cobradas y pendientes", {"--empresa", "1", "--modo", "80", "--solo-cobradas", "--solo-pendientes"}, 2,
         "Indique --solo-cobradas o --solo-pendientes, no las dos.");
    fila("opción desconocida", {"--empresa", "1", "--modo", "80", "--copias", "2"}, 2,
         "Opción no válida para listado: --copias");
    fila("sin fichero de salida", {"--empresa", "1", "--modo", "80"}, 2,
         "Indique al menos un fichero de salida (--pdf, --csv o --xlsx).", false);
    fila("sin datos", {"--empresa", "1", "--modo", "80", "--desde", "90000"}, 1, "El listado actual no tiene datos.");
}

// Refused runs say why, exit with an error and leave a file already there as it was.
void TestListado::rechazos()
{
    QFETCH(QStringList, args);
    QFETCH(int, codigo);
    QFETCH(QString, mensaje);
    QFETCH(bool, conSalida);
    const QString pdf = m_dir.filePath("previo.pdf");
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("previo");
    f.close();
    const Salida s = ejecuta(QStringList{"listado", origen()} + args + (conSalida ? QStringList{"--pdf", pdf} : QStringList{}));
    QCOMPARE(s.codigo, codigo);
    QVERIFY2(s.err.contains(mensaje), qPrintable(s.err));
    QVERIFY(s.out.isEmpty());
    QCOMPARE(contenido(pdf), QByteArray("previo"));
}


// The window's boxes stop at 99999; a listing left to its defaults still
// reaches the records coded above it.
void TestListado::codigosSobre99999()
{
    motor::Query q;
    q.setFolder(m_empresa);
    q.addLine("INSERT INTO Venta (Codigo, Importe, CodigoComercial, CodigoAparato, CodigoCliente, Fecha, Cobrada) "
              "SELECT :codigo, Importe, CodigoComercial, CodigoAparato, CodigoCliente, Fecha, Cobrada FROM Venta "
              "WHERE Codigo = 1");
    q.setParam("codigo", 100000);
    QCOMPARE(q.execSql(), 1);
    const QString csv = m_dir.filePath("altos.csv");
    const Salida s = ejecuta(base() + QStringList{"--modo", "80", "--csv", csv});
    q.clearSql();
    q.clearParams();
    q.addLine("DELETE FROM Venta WHERE Codigo = 100000");
    q.execSql();
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QList<QStringList> r = filasCsv(csv);
    QCOMPARE(r[r.size() - 2].first(), QStringLiteral("100000"));
    QVERIFY(s.out.contains("501 registros"));
}

// An older file may hold half pesetas. Each amount is read as the one it
// rounds to, so the total of the CSV and of the PDF is the sum of the rows
// shown, not of the stored fractions (301 would print beside 101 and 201).
void TestListado::importesConMediaPeseta()
{
    motor::Query q;
    q.setFolder(m_empresa);
    q.addLine("INSERT INTO Venta (Codigo, Importe, CodigoComercial, CodigoAparato, CodigoCliente, Fecha, Cobrada) "
              "SELECT :codigo, :importe, CodigoComercial, CodigoAparato, CodigoCliente, Fecha, Cobrada FROM Venta "
              "WHERE Codigo = 1");
    for (const auto& [codigo, importe] : {std::pair{200001, 100.5}, std::pair{200002, 200.5}}) {
        q.setParam("codigo", codigo);
        q.setParam("importe", importe);
        QCOMPARE(q.execSql(), 1);
    }
    const QString csv = m_dir.filePath("medias.csv"), pdf = m_dir.filePath("medias.pdf");
    const Salida s = ejecuta(base() + QStringList{"--modo", "80", "--desde", "200001", "--hasta", "200002", "--csv",
                                                  csv, "--pdf", pdf});
    q.clearSql();
    q.clearParams();
    q.addLine("DELETE FROM Venta WHERE Codigo > 200000");
    q.execSql();
    QVERIFY2(s.codigo == 0, qPrintable(s.err));

    const QList<QStringList> r = filasCsv(csv);
    QCOMPARE(r.size(), 4);
    const int col = int(r.first().indexOf(QStringLiteral("Importe")));
    QVERIFY2(col >= 0, qPrintable(r.first().join(';')));
    QCOMPARE((QStringList{r[1][col], r[2][col], r[3][col]}), (QStringList{"101,00", "201,00", "302,00"}));

    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("Falta pdftotext (deps.sh lo instala).");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(60000));
    const QString texto = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* importe : {"\\b101 Pts", "\\b201 Pts", "\\b302(,00)? Pts"})
        QVERIFY2(texto.contains(QRegularExpression(QLatin1String(importe))), qPrintable(texto));
    QVERIFY2(!texto.contains(QRegularExpression(QStringLiteral("\\b301(,\\d+)? Pts"))), qPrintable(texto));
}

// Whether a real-number column is all whole numbers is asked before the
// listing's query opens, of a statement that filters on sort keys
// (clave_es), by a query that names its database (the command line) or only
// its folder (the print window's master listings): the same answer in both
// modes, and a fraction found wherever its row is.
void TestListado::columnaEnteraEnAmbosModos_data()
{
    QTest::addColumn<bool>("porCarpeta");
    QTest::newRow("la base nombrada") << false;
    QTest::newRow("solo la carpeta") << true;
}

void TestListado::columnaEnteraEnAmbosModos()
{
    QFETCH(bool, porCarpeta);
    informes::Rangos r;
    r.desde = QStringLiteral("0");
    r.hasta = QStringLiteral("ZZZZ");
    const informes::ConsultaListado c = informes::consultaListado(informes::Comerciales, 0, r, true, true);
    QVERIFY2(c.sql().join(' ').contains("clave_es("), qPrintable(c.sql().join(' ')));
    motor::Database base(motor::Session::defaultSession(), QStringLiteral("Entera"));
    base.setPath(m_empresa);
    auto apunta = [&](motor::Query& h) {
        if (porCarpeta)
            h.setFolder(m_empresa);
        else
            h.setDatabase(&base);
    };
    QVERIFY(informes::columnaEntera(c.sql(), c.parametros, apunta, QStringLiteral("CP")));

    // A code with a letter: on the server the rows would be missed were they
    // read by ranges of row ids (there, the codes).
    motor::Query q;
    q.setFolder(m_empresa);
    q.addLine("INSERT INTO Comercial (Codigo, Nombre, CP) VALUES (:codigo, :nombre, :cp)");
    q.setParam("codigo", "Z999");
    q.setParam("nombre", "Zoilo");
    q.setParam("cp", 3001.5);
    QCOMPARE(q.execSql(), 1);
    const bool conMitad = informes::columnaEntera(c.sql(), c.parametros, apunta, QStringLiteral("CP"));
    q.clearSql();
    q.clearParams();
    q.addLine("DELETE FROM Comercial WHERE Codigo = 'Z999'");
    QCOMPARE(q.execSql(), 1);
    QVERIFY(!conMitad);
}

QTEST_GUILESS_MAIN(TestListado)
#include "tst_listado.moc"
