// Queries on the server: the full load with the engine's types, list queries
// in the Spanish order, the paged view by keyset, the forward read, named
// parameters. The same public behaviour as on the files.
#include "ServidorPrueba.h"

#include "engine/ClaveOrden.h"
#include "core/EstadoAplicacion.h"
#include "data/Esquema.h"
#include "data/Modos.h"
#include "engine/Motor.h"
#include "servidor/EsquemaServidor.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace motor;

namespace {
// Names that the byte order, or a case-blind one, would put elsewhere.
const QStringList Nombres{QStringLiteral("Ñoño"),  QStringLiteral("nube"),   QStringLiteral("Núñez"),
                          QStringLiteral("ÁLVARO"), QStringLiteral("álamo"), QStringLiteral("Alba"),
                          QStringLiteral("alba"),  QStringLiteral("Zoe"),    QStringLiteral("éter"),
                          QStringLiteral("Eva"),   QStringLiteral("Oscar"),  QStringLiteral("Óscar"),
                          QStringLiteral("ñu"),    QStringLiteral("nu"),     QStringLiteral("Chema"),
                          QStringLiteral("Cuco")};
// Number of sales inserted in initTestCase. Each full or paged list of them must count exactly
// this many, and the last row by code carries this row id.
constexpr int kVentas = 1000;

// Builds the sales list: every column of Venta (alias c), plus the Nombre of the joined comercial
// row (alias co, matched on c.CodigoComercial = co.Codigo) exposed as "Comercial". Sort keys such
// as "Comercial" or "Fecha" name these output columns.
ListQuery ventas(const QStringList& orden)
{
    ListQuery l;
    l.table = QStringLiteral("Venta");
    l.alias = QStringLiteral("c");
    l.columns << ListQuery::Column{QStringLiteral("c"), QStringLiteral("*"), {}}
              << ListQuery::Column{QStringLiteral("co"), QStringLiteral("Nombre"), QStringLiteral("Comercial")};
    l.joins << ListQuery::Join{QStringLiteral("comercial"), QStringLiteral("co"),
                               {{QStringLiteral("c"), QStringLiteral("CodigoComercial"), QStringLiteral("Codigo")}}};
    l.sort = orden;
    return l;
}

// Every row of a query as text, one row a line: what a grid or export shows.
QStringList filas(Query& q, bool alReves = false)
{
    // Joins each row's values with '|' so two queries can be compared line by line, whatever their
    // paging.
    QStringList r;
    const int n = q.recordCount();
    for (int k = 0; k < n; ++k) {
        // When reading backwards, k = 0 reads the last row: with n = 3 the reads go 2, 1, 0. A
        // paged query then fetches its pages from the end.
        const int i = alReves ? n - 1 - k : k;
        QStringList f;
        for (int c = 0; c < q.fieldCount(); ++c)
            f << q.valueAt(i, c).toString();
        r << f.join(QLatin1Char('|'));
    }
    // Puts the backward-read rows back in list order, so the result compares directly with a
    // forward read.
    if (alReves)
        std::reverse(r.begin(), r.end());
    return r;
}
} // namespace

class TstServidorConsulta : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cargaCompletaYTipos();
    void ordenEspanol();
    void ventanaPorPaginas_data();
    void ventanaPorPaginas();
    void soloAdelante();
    void sentenciasDeTexto_data();
    void sentenciasDeTexto();
    void consultasDelPrograma();
    void conteoCorregido();

private:
    // Connection string of the fresh "consulta" database, which holds company 1.
    QString m_cadena;
    // Temporary root given to the session. Company folders are resolved under it, and so is the
    // master database in consultasDelPrograma.
    QTemporaryDir m_raiz;
    std::unique_ptr<Session> m_sesion;
    // Declared after m_sesion, so it is destroyed before the session whose raw pointer it holds.
    std::unique_ptr<Database> m_db;
};

void TstServidorConsulta::initTestCase()
{
    // Drops any earlier "consulta" database and creates it anew, so each run starts from the same
    // rows.
    m_cadena = prueba::baseConEmpresa(QStringLiteral("consulta"));
    QVERIFY2(!m_cadena.isEmpty(), "sin servidor de pruebas");
    m_sesion = std::make_unique<Session>(QStringLiteral("s"));
    m_sesion->setServer(m_cadena, m_raiz.path());
    m_db = std::make_unique<Database>(m_sesion.get(), QStringLiteral("emp"));
    m_db->setPath(carpetaEmpresaEn(m_raiz.path(), 1));   // the program's folder of company 1 stands for "emp0001"
    m_db->open();
    Statement ins(*m_db, QStringLiteral("INSERT INTO comercial (codigo, nombre) VALUES (:c, :n)"));
    for (int i = 0; i < Nombres.size(); ++i) {
        // Each of the 16 inserts reuses one prepared statement: reset before rebinding, and exec
        // reports one affected row.
        ins.reset();
        // Zero-padded to four digits: i = 2 gives "0003", the code of Núñez, which
        // sentenciasDeTexto looks up.
        ins.bind(QStringLiteral("c"), QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0')));
        ins.bind(QStringLiteral("n"), Nombres[i]);
        QCOMPARE(ins.exec(), 1);
    }
    // Sales: many on each date, some without one (nulls sort last on the
    // server), amounts with ties; the code breaks every tie.
    Query q;
    q.setDatabase(m_db.get());
    // Row g gets amount (g % 37) * 1000, so there are 37 distinct amounts and many ties. Its date
    // is 2020-01-01 + g % 40 days, or null when g % 50 = 0. It is paid when g % 3 = 0, and its
    // commercial is ((g % 16) + 1) padded to four digits. Sale 50 therefore has no date, amount
    // 13000 and 78.13, and is unpaid.
    q.setSql({QStringLiteral("INSERT INTO venta (codigo, importe, importee, fecha, cobrada, codigocomercial, observacion)"),
              QStringLiteral("SELECT g, (g % 37) * 1000, (g % 37) * 6.01, CASE WHEN g % 50 = 0 THEN NULL"),
              QStringLiteral("  ELSE DATE '2020-01-01' + (g % 40) END, g % 3 = 0,"),
              QStringLiteral("  lpad(((g % :comerciales) + 1)::text, 4, '0'), 'nota ' || g"),
              QStringLiteral("FROM generate_series(1, :n) g")});
    q.setParam(QStringLiteral("comerciales"), int(Nombres.size()));
    // Passed here with its colon and without it on the line above. The count check needs both
    // spellings to bind.
    q.setParam(QStringLiteral(":n"), kVentas);
    QCOMPARE(q.execSql(), kVentas);
    // Statistics as autovacuum keeps them: a paged list starts from the estimate.
    q.setSql({QStringLiteral("ANALYZE venta; ANALYZE comercial")});
    q.execSql();
}

void TstServidorConsulta::cargaCompletaYTipos()
{
    Query q;
    q.setDatabase(m_db.get());
    q.setSql({QStringLiteral("SELECT Codigo, Importe, ImporteE, Fecha, Cobrada, Observacion, CodigoComercial, 2 * 3 AS seis"),
              QStringLiteral("FROM venta WHERE codigo BETWEEN :desde AND :hasta ORDER BY codigo")});
    // Codes 3 to 60 inclusive, so 58 rows in code order; row index = code − 3.
    q.setParam(QStringLiteral("desde"), 3);
    q.setParam(QStringLiteral("hasta"), 60);
    q.open();
    QCOMPARE(q.recordCount(), 58);
    // Fields with the engine's types and the names as the SQL spells them.
    const QList<std::pair<QString, FieldType>> esperados{
        {QStringLiteral("Codigo"), FieldType::Integer},       {QStringLiteral("Importe"), FieldType::Currency},
        {QStringLiteral("ImporteE"), FieldType::Float},        {QStringLiteral("Fecha"), FieldType::Date},
        {QStringLiteral("Cobrada"), FieldType::Boolean},       {QStringLiteral("Observacion"), FieldType::Memo},
        {QStringLiteral("CodigoComercial"), FieldType::String}, {QStringLiteral("seis"), FieldType::Integer}};
    QCOMPARE(q.fieldCount(), int(esperados.size()));
    for (int i = 0; i < esperados.size(); ++i) {
        QCOMPARE(q.field(i)->name(), esperados[i].first);
        QCOMPARE(q.field(i)->type(), esperados[i].second);
    }
    // Four characters, the width the lpad above gives every commercial code.
    QCOMPARE(q.fieldByName(QStringLiteral("CodigoComercial"))->size(), 4);
    // Row of sale 50: no date; amounts exact.
    QVERIFY(q.locate(QStringLiteral("Codigo"), 50));
    // Zero-based position: code 50 − 3 = 47.
    QCOMPARE(q.recNo(), 47);
    QVERIFY(q.fieldByName(QStringLiteral("Fecha"))->isNull());
    QCOMPARE(q.fieldByName(QStringLiteral("Importe"))->value(), QVariant(13000.0));
    QCOMPARE(q.fieldByName(QStringLiteral("ImporteE"))->value().toDouble(), 78.13);
    QCOMPARE(q.fieldByName(QStringLiteral("Cobrada"))->value(), QVariant(false));
    // The prefix "NOTA 6" also matches "nota 60", but in code order sale 6 comes first, so that
    // row is chosen.
    QVERIFY(q.locate(QStringLiteral("Observacion"), QStringLiteral("NOTA 6"), Dataset::CaseInsensitive | Dataset::PartialKey));
    QCOMPARE(q.fieldByName(QStringLiteral("Codigo"))->value(), QVariant(6));
    QCOMPARE(q.fieldByName(QStringLiteral("Fecha"))->value(), QVariant(QDate(2020, 1, 7)));
    QCOMPARE(q.fieldByName(QStringLiteral("Cobrada"))->value(), QVariant(true));

    // A change made by a statement is seen by refresh, on the same row.
    Query cambio;
    cambio.setDatabase(m_db.get());
    // Two statements in one text. execSql returns the affected rows of both together (1 + 1). The
    // second statement marks sale 7 with ";x".
    cambio.setSql({QStringLiteral("UPDATE venta SET observacion = :o WHERE codigo = :c;"),
                   QStringLiteral("UPDATE venta SET observacion = :o || ';x' WHERE codigo = :c + 1")});
    cambio.setParam(QStringLiteral("o"), QStringLiteral("cambiada"));
    cambio.setParam(QStringLiteral("c"), 6);
    QCOMPARE(cambio.execSql(), 2);
    // The refresh must keep the current row (sale 6, index 3) and pick up both updates. Index 4 is
    // sale 7, and field 5 is Observacion.
    q.refresh();
    QCOMPARE(q.recNo(), 3);
    QCOMPARE(q.fieldByName(QStringLiteral("Observacion"))->value(), QVariant(QStringLiteral("cambiada")));
    QCOMPARE(q.valueAt(4, 5), QVariant(QStringLiteral("cambiada;x")));
}

void TstServidorConsulta::ordenEspanol()
{
    // The expected order comes from the engine's own Spanish key comparison. The server must
    // reproduce it for both a full load and a paged one.
    QStringList esperado = Nombres;
    std::sort(esperado.begin(), esperado.end(),
              [](const QString& a, const QString& b) { return interno::comparaClaveEs(a, b) < 0; });
    ListQuery l;
    l.table = QStringLiteral("Comercial");
    l.sort = {QStringLiteral("Nombre")};
    for (const bool ventana : {false, true}) {
        Query q;
        q.setDatabase(m_db.get());
        if (ventana)
            q.setWindowed(3);
        q.setList(l);
        q.open();
        QStringList nombres;
        for (int i = 0; i < q.recordCount(); ++i)
            nombres << q.valueAt(i, q.fieldIndex(QStringLiteral("Nombre"))).toString();
        QCOMPARE(nombres, esperado);
    }
}

void TstServidorConsulta::ventanaPorPaginas_data()
{
    QTest::addColumn<QStringList>("orden");
    QTest::addColumn<int>("pagina");
    // Page sizes 7 and 13 don't divide 1000, so the last page is short. Null dates, two-key sorts
    // and tied amounts each test that paging by key neither skips nor repeats a row.
    QTest::newRow("fecha (nulos al final)") << QStringList{QStringLiteral("Fecha")} << 7;
    QTest::newRow("comercial y fecha") << QStringList{QStringLiteral("Comercial"), QStringLiteral("Fecha")} << 13;
    QTest::newRow("importe") << QStringList{QStringLiteral("Importe")} << 50;
    QTest::newRow("código") << QStringList{QStringLiteral("Codigo")} << 200;
}

void TstServidorConsulta::ventanaPorPaginas()
{
    QFETCH(QStringList, orden);
    QFETCH(int, pagina);
    Query todo;
    todo.setDatabase(m_db.get());
    todo.setList(ventas(orden));
    todo.open();
    QCOMPARE(todo.recordCount(), kVentas);
    const QStringList esperado = filas(todo);

    // Each block opens its own query, so no page read in one direction is already held when the
    // next block reads.
    auto abre = [&](Query& q) {
        q.setDatabase(m_db.get());
        q.setWindowed(pagina);
        q.setList(ventas(orden));
        q.open();
        QCOMPARE(q.recordCount(), kVentas);
        QCOMPARE(q.fieldCount(), todo.fieldCount());
    };
    {   // forwards, page after page
        Query q;
        abre(q);
        QCOMPARE(filas(q), esperado);
    }
    {   // backwards from the end
        Query q;
        abre(q);
        QCOMPARE(filas(q, true), esperado);
    }
    {   // jumps, then the rows around them
        Query q;
        abre(q);
        // Jumps to the end, the middle and page edges: with page 7 these are rows 999, 500, 22,
        // 499, 507 and 0. Each must equal the full load's row.
        for (const int f : {kVentas - 1, kVentas / 2, 3 * pagina + 1, kVentas / 2 - 1, kVentas / 2 + pagina, 0}) {
            QStringList fila;
            for (int c = 0; c < q.fieldCount(); ++c)
                fila << q.valueAt(f, c).toString();
            QCOMPARE(fila.join(QLatin1Char('|')), esperado[f]);
        }
        // Locate: the first row in the list's order that has the value.
        for (const int codigo : {1, 50, 777, kVentas}) {
            QVERIFY(q.locate(QStringLiteral("Codigo"), codigo));
            QVERIFY(todo.locate(QStringLiteral("Codigo"), codigo));
            QCOMPARE(q.recNo(), todo.recNo());
            QCOMPARE(q.fieldByName(QStringLiteral("Observacion"))->value(),
                     todo.fieldByName(QStringLiteral("Observacion"))->value());
        }
        // A partial key "ñ" must land on the first commercial name starting with ñ in Spanish
        // order, as in the full load.
        QVERIFY(q.locate(QStringLiteral("Comercial"), QStringLiteral("ñ"), Dataset::PartialKey));
        QVERIFY(todo.locate(QStringLiteral("Comercial"), QStringLiteral("ñ"), Dataset::PartialKey));
        QCOMPARE(q.recNo(), todo.recNo());
        QVERIFY(q.locate(QStringLiteral("Comercial"), QStringLiteral("ÓSCAR"), Dataset::CaseInsensitive));
        QVERIFY(todo.locate(QStringLiteral("Comercial"), QStringLiteral("ÓSCAR"), Dataset::CaseInsensitive));
        QCOMPARE(q.recNo(), todo.recNo());
        // A code past the last sale must not be found.
        QVERIFY(!q.locate(QStringLiteral("Codigo"), kVentas + 1));
    }
}

void TstServidorConsulta::soloAdelante()
{
    // SQL text over many rows: read a batch at a time, the memory bounded.
    constexpr int kFilas = 30000;
    Query q;
    q.setDatabase(m_db.get());
    q.setForwardOnly();
    q.setSql({QStringLiteral("SELECT g AS n, repeat('x', 100) AS relleno FROM generate_series(1, :n) g")});
    q.setParam(QStringLiteral("n"), kFilas);
    q.open();
    qint64 suma = 0, memoria = 0;
    int leidas = 0;
    for (; !q.eof(); q.next()) {
        suma += q.fieldByName(QStringLiteral("n"))->value().toLongLong();
        // Tracks the peak memory while reading. A forward-only read must never hold all rows at
        // once.
        memoria = qMax(memoria, q.memoryBytes());
        ++leidas;
    }
    QCOMPARE(leidas, kFilas);
    // 1 + 2 + … + 30000 = 30000 · 30001 / 2 = 450,015,000, so every row was read exactly once.
    QCOMPARE(suma, qint64(kFilas) * (kFilas + 1) / 2);
    // Less than the rows' text alone would take.
    QVERIFY2(memoria < qint64(kFilas) * 100, qPrintable(QString::number(memoria)));
    QCOMPARE(q.fieldByName(QStringLiteral("n"))->value(), QVariant(kFilas));   // the last row stays current
    // A forward-only query can't go back to its start, so first() must throw.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.first());

    // A list query read forwards: the full load's rows.
    Query todo;
    todo.setDatabase(m_db.get());
    todo.setList(ventas({QStringLiteral("Comercial"), QStringLiteral("Fecha")}));
    todo.open();
    Query l;
    l.setDatabase(m_db.get());
    // The same list read forward-only must give the full load's rows in the same order.
    l.setForwardOnly();
    l.setList(ventas({QStringLiteral("Comercial"), QStringLiteral("Fecha")}));
    l.open();
    QStringList vistas;
    for (; !l.eof(); l.next()) {
        QStringList f;
        for (int c = 0; c < l.fieldCount(); ++c)
            f << l.field(c)->value().toString();
        vistas << f.join(QLatin1Char('|'));
    }
    QCOMPARE(vistas, filas(todo));
}

void TstServidorConsulta::sentenciasDeTexto_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("valores");
    // A result starting with '!' names the exception message expected from open instead of a
    // value.
    QTest::addColumn<QString>("resultado");   // first column of the first row; "!" + message: the error
    // :a appears twice and binds both times: 2 + 5 + 2 = 9.
    QTest::newRow("repetido") << QStringLiteral("SELECT :a::int + :b::int + :a::int")
                              << QVariantMap{{QStringLiteral("a"), 2}, {QStringLiteral("b"), 5}} << QStringLiteral("9");
    // ':a' and '::x' inside quotes are not parameters, and the bound value's own quote reaches the
    // result intact.
    QTest::newRow("entre comillas") << QStringLiteral("SELECT ':a' || :a::text || '::x'")
                                    << QVariantMap{{QStringLiteral("a"), QStringLiteral("ñ'")}} << QStringLiteral(":añ'::x");
    // :Codigo in the text is filled from the value named "codigo", since names are matched
    // case-blind.
    QTest::newRow("nombre sin distinguir mayúsculas")
        << QStringLiteral("SELECT nombre FROM comercial WHERE codigo = :Codigo")
        << QVariantMap{{QStringLiteral("codigo"), QStringLiteral("0003")}} << QStringLiteral("Núñez");
    QTest::newRow("valor nulo") << QStringLiteral("SELECT coalesce(:a::text, 'nulo')")
                                << QVariantMap{{QStringLiteral("a"), QVariant()}} << QStringLiteral("nulo");
    // Text written with SQLite keywords (NOT INDEXED, unary +, COLLATE ICU_ES) must still run on
    // the server.
    QTest::newRow("palabras de SQLite")
        << QStringLiteral("SELECT DISTINCT nombre FROM comercial NOT INDEXED WHERE +codigo = :c ORDER BY 1 COLLATE ICU_ES")
        << QVariantMap{{QStringLiteral("c"), QStringLiteral("0003")}} << QStringLiteral("Núñez");
    // Nombre__k and clave_es give the Spanish sort key. The first name at or after "ñ" is Ñoño.
    QTest::newRow("claves de orden") << QStringLiteral("SELECT nombre FROM comercial WHERE Nombre__k >= clave_es(:d) "
                                                       "AND nombre <> 'x__k' ORDER BY Nombre__k LIMIT 1")
                                     << QVariantMap{{QStringLiteral("d"), QStringLiteral("ñ")}} << QStringLiteral("Ñoño");
    QTest::newRow("carácter por su código") << QStringLiteral("SELECT char(65) || CAST('b' AS char(1)) || chr(67)")
                                            << QVariantMap{} << QStringLiteral("AbC");
    // rowid of the row for Núñez must read as its code "0003".
    QTest::newRow("id de fila") << QStringLiteral("SELECT c.rowid AS _fila FROM comercial c WHERE nombre = 'Núñez'")
                                << QVariantMap{} << QStringLiteral("0003");
    QTest::newRow("falta") << QStringLiteral("SELECT :a::int + :b::int")
                           << QVariantMap{{QStringLiteral("a"), 1}} << QStringLiteral("!Falta el valor del parámetro ':b'.");
}

void TstServidorConsulta::sentenciasDeTexto()
{
    QFETCH(QString, sql);
    QFETCH(QVariantMap, valores);
    QFETCH(QString, resultado);
    Query q;
    q.setDatabase(m_db.get());
    q.setSql({sql});
    for (auto it = valores.cbegin(); it != valores.cend(); ++it)
        q.setParam(it.key(), it.value());
    // For error rows, opening must fail with exactly the expected message, and opening
    // successfully fails the test.
    if (resultado.startsWith(QLatin1Char('!'))) {
        try {
            q.open();
            QFAIL("se abrió sin el valor de un parámetro");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.mensaje(), resultado.mid(1));
        }
        return;
    }
    q.open();
    QCOMPARE(q.recordCount(), 1);
    QCOMPARE(q.valueAt(0, 0).toString(), resultado);
}

// The program's own statements, written for the files, run on the server: every
// table's list statement, and every picking mode's list in each of its orders,
// paged as its window pages it.
void TstServidorConsulta::consultasDelPrograma()
{
    // Tables kept in the master folder run against the session root rather than company 1.
    Database maestra(m_sesion.get(), QStringLiteral("maestra"));
    maestra.setPath(m_raiz.path());
    for (const esquema::Tabla& t : esquema::tablas()) {
        // Tables without a list statement are skipped. Every other one must open and return at
        // least one column.
        if (t.sqlConsulta.isEmpty())
            continue;
        Query q;
        q.setDatabase(t.carpeta == esquema::Carpeta::Maestra ? &maestra : m_db.get());
        q.setSql(t.sqlConsulta);
        try {
            q.open();
        } catch (const Excepcion& e) {
            QFAIL(qPrintable(t.nombre + QStringLiteral(": ") + e.mensaje()));
        }
        QVERIFY2(q.fieldCount() > 0, qPrintable(t.nombre));
    }
    {   // a listing's detail: its rows with their row ids (the key on the server)
        ListQuery l;
        l.table = QStringLiteral("Venta");
        l.alias = QStringLiteral("c");
        // Adds the row id as "_fila" beside all of Venta's columns. In code order the last row's
        // id equals kVentas.
        l.columns = {{QStringLiteral("c"), QStringLiteral("*"), {}}, {QStringLiteral("c"), QStringLiteral("rowid"), QStringLiteral("_fila")}};
        l.sort = {QStringLiteral("Codigo")};
        Query q;
        q.setDatabase(m_db.get());
        q.setList(l);
        q.open();
        QCOMPARE(q.recordCount(), kVentas);
        QCOMPARE(q.valueAt(kVentas - 1, q.fieldIndex(QStringLiteral("_fila"))), QVariant(kVentas));
    }
    // Every picking mode, in each of its selection orders, must give identical rows loaded whole
    // and read in 5-row pages. The field it searches on must exist in the result.
    for (const int codigo : modos::codigos()) {
        const modos::Modo* m = modos::modo(codigo);
        for (const modos::OpcionSeleccion& op : m->seleccion) {
            ListQuery l = m->consulta;
            l.sort = op.orden;
            Query todo, paginas;
            for (Query* q : {&todo, &paginas}) {
                q->setDatabase(m->maestra ? &maestra : m_db.get());
                if (q == &paginas)
                    q->setWindowed(5);
                q->setList(l);
                try {
                    q->open();
                } catch (const Excepcion& e) {
                    QFAIL(qPrintable(m->tablaEsquema + QLatin1Char(' ') + op.orden.join(QLatin1Char(',')) + QStringLiteral(": ") + e.mensaje()));
                }
            }
            QCOMPARE(filas(paginas), filas(todo));
            QVERIFY(paginas.fieldIndex(op.campo) >= 0);
        }
    }
}

// Rows added since the statistics: the first screen comes from the estimate,
// and the exact count, read in the background, corrects the list.
void TstServidorConsulta::conteoCorregido()
{
    Query cambio;
    cambio.setDatabase(m_db.get());
    // These five rows arrive after ANALYZE, so the estimate a paged list opens with still counts
    // only the 16 names.
    cambio.setSql({QStringLiteral("INSERT INTO comercial (codigo, nombre) SELECT 'N' || g, 'Nuevo ' || g FROM generate_series(1, 5) g")});
    QCOMPARE(cambio.execSql(), 5);
    ListQuery l;
    l.table = QStringLiteral("Comercial");
    l.sort = {QStringLiteral("Nombre")};
    Query q;
    q.setDatabase(m_db.get());
    q.setWindowed(3);
    q.setList(l);
    q.open();
    // First count taken from the stale estimate: 16, not 21.
    QCOMPARE(q.recordCount(), int(Nombres.size()));
    // The spy is attached after open, so only the reset from the exact count is counted.
    QSignalSpy reinicio(&q, &Dataset::dataReset);
    // Waits for the background pass. The count becomes 16 + 5 = 21, announced by exactly one data
    // reset.
    q.waitForRowIds();
    QCOMPARE(q.recordCount(), int(Nombres.size()) + 5);
    QCOMPARE(reinicio.count(), 1);
    QStringList nombres;
    for (int i = 0; i < q.recordCount(); ++i)
        nombres << q.valueAt(i, q.fieldIndex(QStringLiteral("Nombre"))).toString();
    QCOMPARE(nombres.filter(QStringLiteral("Nuevo ")).size(), 5);
    QVERIFY(q.locate(QStringLiteral("Nombre"), QStringLiteral("Nuevo 5")));
    QCOMPARE(q.valueAt(q.recNo(), q.fieldIndex(QStringLiteral("Codigo"))), QVariant(QStringLiteral("N5")));
    // Removes the five rows added above, leaving comercial with only the 16 names.
    cambio.setSql({QStringLiteral("DELETE FROM comercial WHERE codigo LIKE 'N%'")});
    QCOMPARE(cambio.execSql(), 5);
}

// No widgets are used, so the test runs with a core application.
QTEST_GUILESS_MAIN(TstServidorConsulta)
#include "tst_servidor_consulta.moc"
