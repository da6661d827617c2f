// The files of provenda-datos listado against references taken from a demo
// company: the same cells and totals (CSV byte for byte, the XLSX sheet's
// XML), the same pages and the same text on each page of the PDF (pdftotext),
// for listings of every kind: joined and plain, with totals, with several
// pages, in several orders. Each file is compared by its SHA-256; the files
// obtained are left in the build folder to look into a difference.
#include "cli/HerramientaDatos.h"
#include "cli/Listado.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads a whole file; a file that cannot be opened gives an empty array, so a missing output fails
// the later comparisons rather than this read.
QByteArray contenido(const QString& fichero)
{
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a program and returns its standard output only when it ends within 60 seconds, normally and
// with exit code 0; any other outcome gives an empty array, which the callers check for.
QByteArray salidaDe(const QString& programa, const QStringList& args)
{
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// Shortens the SHA-256 to its first 16 hex digits (64 bits), the form the reference file keeps.
QByteArray resumen(const QByteArray& b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex().left(16);
}

} // namespace

class TestSalidasListado : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void salidas_data();
    void salidas();

private:
    QTemporaryDir m_dir;
    QString m_maestra;
    QString m_obtenidos;
    QMap<QString, QString> m_referencias;   // "caso formato" -> "páginas resumen"
};

// Skips the whole test when either external tool is missing, then builds a master folder with the
// demo of company 1 and loads the references: each line of salidas.txt holds key, pages and digest
// separated by tabs and is kept as key -> "pages digest"; a line with any other number of fields
// is ignored.
void TestSalidasListado::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        QSKIP("Faltan pdftotext o unzip (deps.sh los instala).");
    QVERIFY(m_dir.isValid());
    herramienta::OpcionesCrear o;
    o.carpeta = m_maestra = m_dir.filePath("datos");
    herramienta::crear(o);
    herramienta::demo(m_maestra, 1);
    m_obtenidos = QStringLiteral(OBTENIDOS_DIR);
    QDir().mkpath(m_obtenidos);
    const QString ref = QString::fromUtf8(contenido(QStringLiteral(REFERENCIAS_DIR "/salidas.txt")));
    for (const QString& linea : ref.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList p = linea.split(u'\t');
        if (p.size() == 3)
            m_referencias.insert(p[0], p[1] + u' ' + p[2]);
    }
    // An empty or unreadable reference file stops the test here instead of failing every case.
    QVERIFY(!m_referencias.isEmpty());
}

void TestSalidasListado::salidas_data()
{
    QTest::addColumn<int>("modo");
    QTest::addColumn<int>("orden");
    QTest::addColumn<QString>("desdeFecha");
    QTest::addColumn<bool>("soloPendientes");
    QTest::newRow("ventas") << 80 << 1 << QString() << false;
    QTest::newRow("ventas-comercial-pendientes") << 80 << 2 << QString() << true;
    QTest::newRow("ventas-fecha-desde-julio") << 80 << 4 << QStringLiteral("01/07/04") << false;
    QTest::newRow("cobros-cliente") << 60 << 3 << QString() << false;
    QTest::newRow("gastos") << 90 << 1 << QString() << false;
    QTest::newRow("extras") << 100 << 1 << QString() << false;
    QTest::newRow("facturas-fecha") << 110 << 4 << QString() << false;
    QTest::newRow("comerciales") << 10 << 1 << QString() << false;
    QTest::newRow("clientes") << 50 << 1 << QString() << false;
    QTest::newRow("aparatos") << 30 << 1 << QString() << false;
    QTest::newRow("plus") << 70 << 3 << QString() << false;
    QTest::newRow("empresas") << 40 << 1 << QString() << false;
    QTest::newRow("usuarios") << 20 << 2 << QString() << false;
}

void TestSalidasListado::salidas()
{
    QFETCH(int, modo);
    QFETCH(int, orden);
    QFETCH(QString, desdeFecha);
    QFETCH(bool, soloPendientes);
    // The data tag names both the files left in the obtained folder and the reference keys, so a
    // renamed row needs matching lines in salidas.txt.
    const QString caso = QString::fromLatin1(QTest::currentDataTag());
    const QString base = m_obtenidos + u'/' + caso;

    herramienta::OpcionesListado o;
    o.carpeta = m_maestra;
    o.empresa = 1;
    o.modo = modo;
    o.orden = orden;
    o.rangos.desdeFecha = desdeFecha;
    o.cobradas = !soloPendientes;
    // A fixed moment, so that anything the listing prints from it is the same on every run and the
    // digests stay comparable.
    o.momento = QDateTime(QDate(2026, 12, 13), QTime(9, 30));
    o.pdf = base + QStringLiteral(".pdf");
    o.csv = base + QStringLiteral(".csv");
    o.xlsx = base + QStringLiteral(".xlsx");
    const herramienta::ResultadoListado r = herramienta::listado(o);
    QCOMPARE(r.ficheros.size(), 3);

    // The text of each page, pages split by form feeds.
    const QByteArray texto = salidaDe(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), o.pdf, QStringLiteral("-")});
    QVERIFY(!texto.isEmpty());
    // pdftotext ends each page with a form feed, so their count must equal the pages the listing
    // reports.
    QCOMPARE(int(texto.count('\f')), r.paginas);
    QFile(base + QStringLiteral(".pdf.txt")).remove();
    QFile t(base + QStringLiteral(".pdf.txt"));
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write(texto);
    t.close();
    // Only the first sheet's XML is digested, printed to standard output by unzip -p, not the XLSX
    // archive itself.
    const QByteArray hoja = salidaDe(QStringLiteral("unzip"), {QStringLiteral("-p"), o.xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    QVERIFY(hoja.startsWith("<?xml"));

    const QList<QPair<QString, QByteArray>> formatos{
        {QStringLiteral("pdf"), texto}, {QStringLiteral("csv"), contenido(o.csv)}, {QStringLiteral("xlsx"), hoja}};
    QString obtenido;
    // Each line has the reference file's layout: "caso formato", pages and digest separated by
    // tabs; the same text is also left in the .resumen file beside the outputs.
    for (const auto& [formato, bytes] : formatos)
        obtenido += caso + u' ' + formato + u'\t' + QString::number(r.paginas) + u'\t'
                  + QString::fromLatin1(resumen(bytes)) + u'\n';
    QFile s(base + QStringLiteral(".resumen"));
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write(obtenido.toUtf8());
    s.close();
    // Each key must exist among the references, and its pages and digest must match: for a line
    // "ventas pdf\t3\tH" the reference stored for "ventas pdf" must be "3 H".
    for (const QString& linea : obtenido.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList p = linea.split(u'\t');
        QVERIFY2(m_referencias.contains(p[0]), qPrintable(p[0]));
        QCOMPARE(p[1] + u' ' + p[2], m_referencias.value(p[0]));
    }
}

QTEST_MAIN(TestSalidasListado)
#include "tst_salidaslistado.moc"
