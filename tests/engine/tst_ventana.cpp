// Paged reading of list queries: a windowed query shows the same rows, in
// the same order, and locates the same record as a full load of the same
// statement, over a company larger than a few pages.
#include "FixtureServidor.h"
#include "engine/Interno.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace motor;

// A case about the folder's row-id worker or SQLite's row ids, which the
// server's paged view (keyset pages, a count) has not.
#define SOLO_CON_FICHEROS(motivo)         \
    if (prueba::enModoServidor())         \
    QSKIP(motivo)

namespace {
constexpr int kVentas = 3000;
constexpr int kPagina = 50;
// The worker's chunk: many chunks per list, ending inside runs of tied
// names and of null dates.
constexpr int kLote = 97;

// The sales with their representative's name, sorted by the result names
// in orden ("Importe,Fecha").
ListQuery lista(const QString& orden)
{
    ListQuery l;
    l.table = QStringLiteral("Venta");
    l.alias = QStringLiteral("c");
    l.columns = {{QStringLiteral("c"), QStringLiteral("*"), {}},
                 {QStringLiteral("co"), QStringLiteral("Nombre"), QStringLiteral("Comercial")}};
    l.joins = {{QStringLiteral("Comercial"), QStringLiteral("co"),
                {{QStringLiteral("c"), QStringLiteral("CodigoComercial"), QStringLiteral("Codigo")}}}};
    for (const QString& t : orden.split(QLatin1Char(','), Qt::SkipEmptyParts))
        l.sort << t.trimmed().section(QLatin1Char('.'), -1);
    return l;
}

// Names whose order and matching depend on case, accents and ñ; several
// representatives share a name so the sort has ties.
const QStringList Nombres = {
    QStringLiteral("José"),   QStringLiteral("JOSÉ"),  QStringLiteral("josefa"), QStringLiteral("Álvaro"),
    QStringLiteral("alvaro"), QStringLiteral("Ñandú"), QStringLiteral("nadia"),  QStringLiteral("Zurita"),
    QStringLiteral("MARÍA"),  QStringLiteral("maría"), QStringLiteral("Mario"),  QStringLiteral("Óscar"),
    QStringLiteral("oscar"),  QStringLiteral("Mario"), QStringLiteral("50% menos"), QStringLiteral("a_b"),
};
// Holds the list's worker after its first chunk until released (or for a
// few seconds, noted, so a test that would wait for it fails instead of
// hanging). Released when it goes; the worker keeps what it shares.
class Freno {
public:
    // On the server there is no worker to hold: every wait is over at once.
    Freno()
    {
        if (prueba::enModoServidor()) {
            m_e->parado = m_e->suelto = true;
            return;
        }
        interno::ponLoteRelleno(kLote, [e = m_e] {
            std::unique_lock<std::mutex> l(e->m);
            e->parado = true;
            e->cv.notify_all();
            if (!e->cv.wait_for(l, std::chrono::seconds(5), [&] { return e->suelto; }))
                e->agotado = e->suelto = true;
        });
    }
    // Until the worker is held (it holds no read lock then).
    bool esperaParada()
    {
        std::unique_lock<std::mutex> l(m_e->m);
        return m_e->cv.wait_for(l, std::chrono::seconds(5), [this] { return m_e->parado; });
    }
    ~Freno()
    {
        suelta();
        interno::ponLoteRelleno(kLote);
    }
    void suelta()
    {
        {
            std::lock_guard<std::mutex> l(m_e->m);
            m_e->suelto = true;
        }
        m_e->cv.notify_all();
    }
    bool agotado()
    {
        std::lock_guard<std::mutex> l(m_e->m);
        return m_e->agotado;
    }

private:
    struct Estado {
        std::mutex m;
        std::condition_variable cv;
        bool parado = false;
        bool suelto = false;
        bool agotado = false;
    };
    std::shared_ptr<Estado> m_e = std::make_shared<Estado>();
};
} // namespace

class TestVentana : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    std::unique_ptr<Session> m_sesion;
    std::unique_ptr<Database> m_db;
    QString m_cadena;   // the server-mode run's database; empty in folder mode
    QString carpeta() const { return m_tmp.path() + QStringLiteral("/Emp1"); }

    void prepara(Query& q, const QString& orden, bool ventana)
    {
        q.setDatabase(m_db.get());
        if (ventana)
            q.setWindowed(kPagina);
        q.setList(lista(orden));
        q.open();
    }

    // Every value of every row, read through valueAt.
    static QList<QVariantList> filas(const Query& q)
    {
        QList<QVariantList> r;
        for (int i = 0; i < q.recordCount(); ++i) {
            QVariantList f;
            for (int c = 0; c < q.fieldCount(); ++c)
                f << q.valueAt(i, c);
            r << f;
        }
        return r;
    }

    void ejecuta(const QString& sql)
    {
        Query q;
        q.setDatabase(m_db.get());
        q.setSql({sql});
        q.execSql();
    }

    // The sales desde..hasta in bulk, generated in SQL; some have no date.
    void generaVentas(int desde, int hasta)
    {
        if (!m_cadena.isEmpty()) {
            ejecuta(QStringLiteral(
                        "INSERT INTO Venta(Codigo, Importe, CodigoComercial, Fecha, Cobrada) "
                        "SELECT i, (i * 37) %% 1000, ((i * 7) %% %3)::text, "
                        "CASE WHEN i %% 11 = 0 THEN NULL ELSE date '2020-01-01' + i %% 400 END, i %% 2 = 1 "
                        "FROM generate_series(%1, %2) i")
                        .arg(desde)
                        .arg(hasta)
                        .arg(Nombres.size())
                        .replace(QLatin1String("%%"), QLatin1String("%")));
            return;
        }
        ejecuta(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
            "INSERT INTO Venta(Codigo, Importe, CodigoComercial, Fecha, Cobrada) "
            "SELECT i, (i * 37) %% 1000, CAST((i * 7) %% %3 AS TEXT), "
            "CASE WHEN i %% 11 = 0 THEN NULL ELSE date('2020-01-01', '+' || (i %% 400) || ' days') END, i %% 2 FROM n")
                    .arg(desde)
                    .arg(hasta)
                    .arg(Nombres.size())
                    .replace(QLatin1String("%%"), QLatin1String("%")));
    }

    // A connection of another seat to the sales file that waits for no lock:
    // a commit fails at once while any reader holds the file. On the server,
    // its own connection to the company's schema.
    class OtraConexion {
    public:
        explicit OtraConexion(const TestVentana& t, const QString& fichero = QStringLiteral("Venta.db"))
        {
            if (!t.m_cadena.isEmpty()) {
                m_pg = std::make_unique<servidor::Conexion>(t.m_cadena);
                m_pg->ejecutaTexto(QStringLiteral("SET search_path TO ") + servidor::esquemaEmpresa(1));
                return;
            }
            m_c = interno::abre(t.carpeta() + QLatin1Char('/') + fichero, SQLITE_OPEN_READWRITE);
            sqlite3_busy_timeout(m_c, 0);
        }
        ~OtraConexion() { sqlite3_close_v2(m_c); }
        // The statements run; the failure's message, or "" when none.
        QString ejecuta(const QString& sql)
        {
            if (m_pg) {
                try {
                    m_pg->ejecutaTexto(sql);
                } catch (const Excepcion& e) {
                    return e.mensaje();
                }
                return {};
            }
            if (sqlite3_exec(m_c, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                return {};
            const QString error = QString::fromUtf8(sqlite3_errmsg(m_c));
            sqlite3_exec(m_c, "ROLLBACK", nullptr, nullptr, nullptr);
            return error;
        }
        sqlite3* sqlite() const { return m_c; }

    private:
        sqlite3* m_c = nullptr;
        std::unique_ptr<servidor::Conexion> m_pg;
    };

    // A pesetas amount as stored: as given in a table file, whole on the
    // server (numeric(15,0), by design), which rounds a fraction.
    static double pesetas(double v) { return prueba::enModoServidor() ? std::round(v) : v; }

private slots:
    void initTestCase()
    {
        m_cadena = prueba::servidorNuevo();
        fixture::creaEmpresa(carpeta(), m_cadena);
        if (!m_cadena.isEmpty()) {
            // The row estimate that shows a first screen moves only when a
            // test analyzes the sales, never in the middle of one.
            servidor::Conexion(m_cadena).ejecutaTexto(
                QStringLiteral("ALTER TABLE %1.venta SET (autovacuum_enabled = off); "
                               "ALTER TABLE %1.cobro SET (autovacuum_enabled = off)")
                    .arg(servidor::esquemaEmpresa(1)));
        }
        m_sesion = std::make_unique<Session>(QStringLiteral("S1"));
        m_sesion->setNetDir(m_tmp.path() + QStringLiteral("/NET"));
        if (!m_cadena.isEmpty())
            m_sesion->setServer(m_cadena, m_tmp.path());
        m_db = std::make_unique<Database>(m_sesion.get(), QStringLiteral("Provenda"));
        m_db->setPath(carpeta());
        m_db->open();
        Table co;
        co.setDatabase(m_db.get());
        co.setTableName(QStringLiteral("Comercial.DB"));
        co.open();
        for (int i = 0; i < Nombres.size(); ++i)
            fixture::alta(co, QString::number(i), Nombres[i]);
        generaVentas(1, kVentas);
        interno::ponLoteRelleno(kLote);
    }

    void cleanupTestCase()
    {
        m_db.reset();
        m_sesion.reset();
    }

    // The orders the lists use: the key, a date with nulls and ties, a
    // joined name with ties, and two columns.
    void mismasFilasQueLaCargaCompleta_data()
    {
        QTest::addColumn<QString>("orden");
        QTest::newRow("codigo") << QStringLiteral("Codigo,Comercial");
        QTest::newRow("fecha con nulos") << QStringLiteral("Fecha,Comercial");
        QTest::newRow("nombre unido") << QStringLiteral("Comercial,Comercial");
        QTest::newRow("importe y fecha") << QStringLiteral("Importe, c.Fecha");
    }
    void mismasFilasQueLaCargaCompleta()
    {
        QFETCH(QString, orden);
        Query completa, ventana;
        prepara(completa, orden, false);
        prepara(ventana, orden, true);
        QVERIFY(ventana.isWindowed());
        QCOMPARE(ventana.recordCount(), kVentas);
        QCOMPARE(ventana.fieldCount(), completa.fieldCount());
        for (int c = 0; c < completa.fieldCount(); ++c) {
            QCOMPARE(ventana.field(c)->name(), completa.field(c)->name());
            QCOMPARE(ventana.field(c)->type(), completa.field(c)->type());
        }
        // Read from the last page backwards, then everything in order: pages
        // come and go from the cache and the rows stay where they were.
        for (int i = kVentas - 1; i >= 0; i -= kPagina / 2 + 1)
            QCOMPARE(ventana.valueAt(i, 0), completa.valueAt(i, 0));
        QCOMPARE(filas(ventana), filas(completa));
        // The cursor walks past the first page like the full load's.
        ventana.setRecNo(kPagina + 3);
        QCOMPARE(ventana.fieldByName("Codigo")->asInteger(), completa.valueAt(kPagina + 3, 0).toInt());
        ventana.last();
        QVERIFY(ventana.eof());
        QCOMPARE(ventana.recNo(), kVentas - 1);
        QCOMPARE(ventana.fieldByName("Comercial")->asString(), completa.valueAt(kVentas - 1, completa.fieldIndex("Comercial")).toString());
        // What it holds stays a small part of the full load.
        ventana.waitForRowIds();
        QVERIFY2(ventana.memoryBytes() < completa.memoryBytes(),
                 qPrintable(QStringLiteral("%1 >= %2").arg(ventana.memoryBytes()).arg(completa.memoryBytes())));
    }

    // A window taller than a page, and the screens after it, while the
    // worker holds only its first chunk: read by keyset from the row before,
    // the same rows as the full load, kept when the worker's list comes.
    void pantallasSiguientesSinEsperar_data()
    {
        QTest::addColumn<QString>("orden");
        QTest::newRow("codigo") << QStringLiteral("Codigo,Comercial");
        QTest::newRow("fecha con nulos") << QStringLiteral("Fecha,Comercial");
        QTest::newRow("nombre unido") << QStringLiteral("Comercial,Comercial");
    }
    void pantallasSiguientesSinEsperar()
    {
        QFETCH(QString, orden);
        Query completa;
        prepara(completa, orden, false);
        Freno freno;
        Query ventana;
        prepara(ventana, orden, true);
        QVERIFY(freno.esperaParada());
        for (int i = 0; i < 3 * kLote; ++i)
            for (int c = 0; c < completa.fieldCount(); ++c)
                QCOMPARE(ventana.valueAt(i, c), completa.valueAt(i, c));
        QVERIFY2(!freno.agotado(), "waited for the worker");
        QSignalSpy reinicios(&ventana, &Dataset::dataReset);
        freno.suelta();
        ventana.waitForRowIds();
        QCOMPARE(reinicios.size(), 0);
        QCOMPARE(filas(ventana), filas(completa));
    }

    // Locate keeps the full load's rule (first row in the list's order whose
    // field begins with the text, Unicode case-insensitive; numbers equal),
    // on the sort column and on any other, before and after the first screen.
    void localizaComoLaCargaCompleta_data()
    {
        QTest::addColumn<QString>("orden");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QVariant>("valor");
        QTest::addColumn<int>("opciones");
        const int prefijo = Dataset::CaseInsensitive | Dataset::PartialKey;
        const QStringList ordenes = {QStringLiteral("Codigo,Comercial"), QStringLiteral("Comercial,Comercial"),
                                     QStringLiteral("Fecha,Comercial")};
        for (const QString& o : ordenes) {
            const QByteArray n = o.section(QLatin1Char(','), 0, 0).toUtf8() + ": ";
            QTest::newRow(n + "jos") << o << "Comercial" << QVariant("jos") << prefijo;
            QTest::newRow(n + "JOSÉ") << o << "Comercial" << QVariant("JOSÉ") << prefijo;
            QTest::newRow(n + "josé (same length as JOSÉ)") << o << "Comercial" << QVariant("josé") << prefijo;
            QTest::newRow(n + "josef") << o << "Comercial" << QVariant("josef") << prefijo;
            QTest::newRow(n + "ál (accent kept)") << o << "Comercial" << QVariant("ál") << prefijo;
            QTest::newRow(n + "al") << o << "Comercial" << QVariant("al") << prefijo;
            QTest::newRow(n + "ñ") << o << "Comercial" << QVariant("ñ") << prefijo;
            QTest::newRow(n + "n") << o << "Comercial" << QVariant("n") << prefijo;
            QTest::newRow(n + "maría") << o << "Comercial" << QVariant("maría") << prefijo;
            QTest::newRow(n + "50%") << o << "Comercial" << QVariant("50%") << prefijo;
            QTest::newRow(n + "a_") << o << "Comercial" << QVariant("a_") << prefijo;
            QTest::newRow(n + "none") << o << "Comercial" << QVariant("xyz") << prefijo;
            QTest::newRow(n + "empty") << o << "Comercial" << QVariant("") << prefijo;
            QTest::newRow(n + "code far down") << o << "Codigo" << QVariant(2876) << 0;
            QTest::newRow(n + "code missing") << o << "Codigo" << QVariant(kVentas + 5) << 0;
            QTest::newRow(n + "amount") << o << "Importe" << QVariant(999.0) << 0;
            QTest::newRow(n + "date") << o << "Fecha" << QVariant(QDate(2020, 12, 30)) << 0;
            QTest::newRow(n + "exact name, any case") << o << "Comercial" << QVariant("oscar") << int(Dataset::CaseInsensitive);
        }
    }
    void localizaComoLaCargaCompleta()
    {
        QFETCH(QString, orden);
        QFETCH(QString, campo);
        QFETCH(QVariant, valor);
        QFETCH(int, opciones);
        Query completa, ventana;
        prepara(completa, orden, false);
        prepara(ventana, orden, true);
        ventana.setRecNo(7);
        const bool esperado = completa.locate(campo, valor, opciones);
        const bool hallado = ventana.locate(campo, valor, opciones);
        QCOMPARE(hallado, esperado);
        QCOMPARE(ventana.recNo(), esperado ? completa.recNo() : 7);
        QCOMPARE(ventana.fieldByName("Codigo")->asInteger(), completa.valueAt(ventana.recNo(), 0).toInt());
    }

    // The first screen is sized by what the table says of itself (the
    // count a table file keeps, the server's statistics), which another
    // program or seat may have left wrong; the rows' count corrects it once,
    // with one reset, and the rows are the full load's.
    void tamanoCorregidoPorLaCuenta()
    {
        const int filasAlta = 120;
        ejecuta(m_cadena.isEmpty()
                    ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                     "INSERT INTO Cobro (Importe) SELECT i FROM n").arg(filasAlta)
                    : QStringLiteral("INSERT INTO Cobro (Importe) SELECT i FROM generate_series(1, %1) i").arg(filasAlta));
        int mostradas = 0, reales = 0;
        {
            OtraConexion otro(*this, QStringLiteral("Cobro.DB"));
            if (m_cadena.isEmpty()) {
                QCOMPARE(otro.ejecuta(QStringLiteral("UPDATE _filas SET n = n + 7")), QString());
                mostradas = filasAlta + 7;
                reales = filasAlta;
            } else {
                // Statistics taken, then seven rows the server has not counted.
                QCOMPARE(otro.ejecuta(QStringLiteral("ANALYZE cobro; INSERT INTO cobro (importe) "
                                                     "SELECT i FROM generate_series(1, 7) i")),
                         QString());
                mostradas = filasAlta;
                reales = filasAlta + 7;
            }
        }
        ListQuery l;
        l.table = QStringLiteral("Cobro");
        l.columns = {{{}, QStringLiteral("Codigo"), {}}, {{}, QStringLiteral("Importe"), {}}};
        l.sort = {QStringLiteral("Importe")};
        Query ventana, completa;
        ventana.setDatabase(m_db.get());
        ventana.setWindowed(10);
        ventana.setList(l);
        ventana.open();
        QSignalSpy reinicios(&ventana, &Dataset::dataReset);
        QCOMPARE(ventana.recordCount(), mostradas);
        ventana.waitForRowIds();
        QCOMPARE(ventana.recordCount(), reales);
        QCOMPARE(reinicios.size(), 1);
        completa.setDatabase(m_db.get());
        completa.setList(l);
        completa.open();
        QCOMPARE(filas(ventana), filas(completa));
        ejecuta(QStringLiteral("DELETE FROM Cobro"));
    }

    // Rows another connection adds or deletes appear or disappear at
    // refresh, in their place; the cursor keeps its row number.
    void refrescoVeLosCambios()
    {
        Query ventana;
        prepara(ventana, QStringLiteral("Comercial,Comercial"), true);
        ventana.setRecNo(kPagina * 3);
        Session otro(QStringLiteral("S2"));
        otro.setNetDir(m_tmp.path() + QStringLiteral("/NET"));
        prueba::mismoModo(otro, *m_sesion, m_tmp.path());
        Database db2(&otro, QStringLiteral("Otra"));
        db2.setPath(carpeta());
        db2.open();
        Query cambio;
        cambio.setDatabase(&db2);
        cambio.setSql({"INSERT INTO Venta(Codigo, Importe, CodigoComercial) VALUES (:c, 1, '7')"});
        cambio.setParam("c", kVentas + 1);
        cambio.execSql();
        QSignalSpy reinicios(&ventana, &Dataset::dataReset);
        ventana.refresh();
        QCOMPARE(reinicios.size(), 1);
        QCOMPARE(ventana.recordCount(), kVentas + 1);
        QCOMPARE(ventana.recNo(), kPagina * 3);
        QVERIFY(ventana.locate("Codigo", kVentas + 1));
        Query completa;
        prepara(completa, QStringLiteral("Comercial,Comercial"), false);
        QVERIFY(completa.locate("Codigo", kVentas + 1));
        QCOMPARE(ventana.recNo(), completa.recNo());

        cambio.setSql({"DELETE FROM Venta WHERE Codigo = :c"});
        cambio.setParam("c", kVentas + 1);
        cambio.execSql();
        ventana.refresh();
        QCOMPARE(ventana.recordCount(), kVentas);
        QVERIFY(!ventana.locate("Codigo", kVentas + 1));
    }

    // An edit table that loads one record: edit, lock, post and remove work
    // on it as on the whole table, and the next load reads every row again.
    void tablaDeUnRegistro_data()
    {
        QTest::addColumn<QVariant>("clave");
        QTest::addColumn<int>("filas");
        QTest::newRow("code as text") << QVariant(QStringLiteral("1500")) << 1;
        QTest::newRow("code as number") << QVariant(1500) << 1;
        QTest::newRow("none (a new record)") << QVariant() << 0;
        QTest::newRow("not a code of this table") << QVariant(QStringLiteral("x")) << 0;
    }
    void tablaDeUnRegistro()
    {
        QFETCH(QVariant, clave);
        QFETCH(int, filas);
        Table t;
        t.setDatabase(m_db.get());
        t.setTableName(QStringLiteral("Venta.db"));
        t.loadOnlyKey(clave);
        t.open();
        QCOMPARE(t.recordCount(), filas);
        Session otro(QStringLiteral("S2"));
        otro.setNetDir(m_tmp.path() + QStringLiteral("/NET"));
        prueba::mismoModo(otro, *m_sesion, m_tmp.path());
        otro.open();
        if (filas == 1) {
            t.edit();
            QVERIFY(!otro.tryLock(t.tableId(), QStringLiteral("1500")));
            t.fieldByName("Importe")->setValue(12.5);
            t.post();
            QVERIFY(otro.tryLock(t.tableId(), QStringLiteral("1500")));
            otro.unlock(t.tableId(), QStringLiteral("1500"));
        } else {
            t.insert();
            t.fieldByName("Codigo")->setValue(kVentas + 10);
            t.post();
            QCOMPARE(t.recordCount(), 1);
            t.remove();
        }
        t.refresh();
        QCOMPARE(t.recordCount(), kVentas);
        QVERIFY(t.locate("Codigo", 1500));
        QCOMPARE(t.fieldByName("Importe")->asFloat(), filas == 1 ? pesetas(12.5) : double((1500 * 37) % 1000));
        t.edit();
        t.fieldByName("Importe")->setValue(double((1500 * 37) % 1000));
        t.post();
    }

    // Only a list query with its order can be read by pages.
    void ordenNecesario_data()
    {
        QTest::addColumn<bool>("texto");
        QTest::newRow("sin orden") << false;
        QTest::newRow("sentencia de texto") << true;
    }
    void ordenNecesario()
    {
        QFETCH(bool, texto);
        Query q;
        q.setDatabase(m_db.get());
        q.setWindowed(kPagina);
        if (texto)
            q.setSql(lista(QStringLiteral("Codigo")).sql());
        else
            q.setList(lista(QString()));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.open());
        QVERIFY(!q.isOpen());
    }

    // Re-sorting and returning to a record (or locating one) while the
    // worker has read only its first chunk: the row number comes from
    // counting, the screen around it from reading by keyset, with no wait
    // for the worker; both are the full load's, and the worker's list later
    // agrees (no reset). Nulls first and in a later term, ties, joined
    // names; records near the start, past the middle and near the end.
    void vuelveSinEsperarAlRelleno_data()
    {
        QTest::addColumn<QString>("orden");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QVariant>("valor");
        QTest::addColumn<int>("opciones");
        const QStringList ordenes = {QStringLiteral("Fecha,Comercial"), QStringLiteral("Comercial,Comercial"),
                                     QStringLiteral("Importe, c.Fecha"), QStringLiteral("Codigo,Comercial")};
        for (const QString& o : ordenes) {
            const QByteArray n = o.section(QLatin1Char(','), 0, 0).toUtf8() + ": ";
            for (const int codigo : {160, 1500, 2200, 2871 /* no date */, 2998})
                QTest::newRow(n + "code " + QByteArray::number(codigo)) << o << "Codigo" << QVariant(codigo) << 0;
            QTest::newRow(n + "amount, several rows") << o << "Importe" << QVariant(613.0) << 0;
            QTest::newRow(n + "name prefix") << o << "Comercial" << QVariant("zur")
                                             << int(Dataset::CaseInsensitive | Dataset::PartialKey);
        }
    }
    void vuelveSinEsperarAlRelleno()
    {
        QFETCH(QString, orden);
        QFETCH(QString, campo);
        QFETCH(QVariant, valor);
        QFETCH(int, opciones);
        Query completa;
        prepara(completa, orden, false);
        QVERIFY(completa.locate(campo, valor, opciones));
        Query ventana;
        prepara(ventana, QStringLiteral("Codigo,Comercial"), true);
        ventana.setRecNo(kVentas / 3);
        ventana.waitForRowIds();
        Freno freno;
        ventana.close();
        ventana.setList(lista(orden));
        ventana.open();
        QVERIFY(freno.esperaParada());
        QVERIFY(ventana.locate(campo, valor, opciones));
        const int fila = completa.recNo();
        QCOMPARE(ventana.recNo(), fila);
        QCOMPARE(ventana.fieldByName("Codigo")->asInteger(), completa.fieldByName("Codigo")->asInteger());
        // The screen the grid shows around it, the record last or first.
        for (int i = std::max(0, fila - 40); i < std::min(kVentas, fila + 40); ++i)
            for (int c = 0; c < completa.fieldCount(); ++c)
                QCOMPARE(ventana.valueAt(i, c), completa.valueAt(i, c));
        QVERIFY2(!freno.agotado(), "waited for the worker");
        QSignalSpy reinicios(&ventana, &Dataset::dataReset);
        freno.suelta();
        ventana.waitForRowIds();
        QCOMPARE(reinicios.size(), 0);
        QCOMPARE(ventana.recNo(), fila);
        QCOMPARE(filas(ventana), filas(completa));
    }

    // Another seat adds and deletes rows while the worker is held, before
    // or after the record is reached by counting (the count then differs
    // from the worker's list, though the row total may not): once the worker
    // is done, the cursor is on the same record, where a fresh full load
    // puts it, and the rows are the full load's.
    void cuentaQueElRellenoCorrige_data()
    {
        QTest::addColumn<QString>("orden");
        QTest::addColumn<bool>("antesDeLocalizar");
        QTest::addColumn<QString>("cambio");
        // Sale 5002 ("50% menos", early in 2020) sorts before sale 1500 ("alvaro",
        // 2020-10-27); representative 0 ("José") and 2020-12-01 sort after
        // it, far from both ends. No sale of the company is deleted, so no
        // row id is given again.
        const QString altaYBaja = QStringLiteral(
            "DELETE FROM Venta WHERE Codigo = 5002; "
            "INSERT INTO Venta(Codigo, Importe, CodigoComercial, Fecha) VALUES (5001, 1, '0', '2020-12-01')");
        const QString alta = QStringLiteral(
            "INSERT INTO Venta(Codigo, Importe, CodigoComercial, Fecha) VALUES (5001, 1, '14', '2020-01-02')");
        const QString baja = QStringLiteral("DELETE FROM Venta WHERE Codigo = 5002");
        for (const QString& o : {QStringLiteral("Comercial,Comercial"), QStringLiteral("Fecha,Comercial")}) {
            const QByteArray n = o.section(QLatin1Char(','), 0, 0).toUtf8() + ": ";
            QTest::newRow(n + "one in, one out after the count") << o << false << altaYBaja;
            QTest::newRow(n + "one in, one out before the count") << o << true << altaYBaja;
            QTest::newRow(n + "added before it, after the count") << o << false << alta;
            QTest::newRow(n + "added before it, before the count") << o << true << alta;
            QTest::newRow(n + "deleted before it, after the count") << o << false << baja;
        }
    }
    void cuentaQueElRellenoCorrige()
    {
        QFETCH(QString, orden);
        QFETCH(bool, antesDeLocalizar);
        QFETCH(QString, cambio);
        SOLO_CON_FICHEROS("the row-id worker corrects the count as it reads; the server's view counts once at open "
                          "and a refresh reads the changes (refrescoVeLosCambios)");
        OtraConexion otro(*this);
        // Back to the sales the other tests expect, whatever happens here.
        const auto deja = qScopeGuard([&otro] { otro.ejecuta("DELETE FROM Venta WHERE Codigo > 3000"); });
        QCOMPARE(otro.ejecuta("INSERT INTO Venta(Codigo, Importe, CodigoComercial, Fecha) VALUES (5002, 1, '14', '2020-01-03')"),
                 QString());
        QStringList fallos;
        auto cambia = [&] {
            if (const QString e = otro.ejecuta(cambio); !e.isEmpty())
                fallos << e + QStringLiteral(": ") + cambio;
        };
        Query ventana;
        Freno freno;
        prepara(ventana, orden, true);
        QVERIFY(freno.esperaParada());
        if (antesDeLocalizar)
            cambia();
        QVERIFY(ventana.locate("Codigo", 1500));
        QVERIFY(ventana.recNo() > kLote);
        if (!antesDeLocalizar)
            cambia();
        QCOMPARE(fallos, QStringList());
        QVERIFY2(!freno.agotado(), "waited for the worker");
        freno.suelta();
        ventana.waitForRowIds();
        Query completa;
        prepara(completa, orden, false);
        QVERIFY(completa.locate("Codigo", 1500));
        QCOMPARE(ventana.recordCount(), completa.recordCount());
        QCOMPARE(ventana.fieldByName("Codigo")->asInteger(), 1500);
        QCOMPARE(ventana.recNo(), completa.recNo());
        QCOMPARE(filas(ventana), filas(completa));
    }

    // Another seat deletes the row with the highest id, already read, and
    // adds one past the point the worker reached, which SQLite gives the
    // same id: the list read again shows each record once, in its place.
    void idDadoOtraVezNoSeRepite()
    {
        SOLO_CON_FICHEROS("SQLite gives a deleted row's id again; the server's rows have no such id");
        OtraConexion conexion(*this);
        sqlite3* otro = conexion.sqlite();
        const auto deja = qScopeGuard([otro] {
            sqlite3_exec(otro, "DELETE FROM Venta WHERE Codigo > 3000 OR Codigo < 0", nullptr, nullptr, nullptr);
        });
        QCOMPARE(sqlite3_exec(otro, "INSERT INTO Venta(Codigo, Importe, CodigoComercial) VALUES (-1, 1, '7')", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        Query ventana;
        Freno freno;
        prepara(ventana, QStringLiteral("Codigo,Comercial"), true);
        QVERIFY(freno.esperaParada());
        QCOMPARE(sqlite3_exec(otro,
                              "DELETE FROM Venta WHERE Codigo = -1; "
                              "INSERT INTO Venta(Codigo, Importe, CodigoComercial) VALUES (5003, 1, '7')",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_last_insert_rowid(otro), qint64(kVentas + 1));
        freno.suelta();
        ventana.waitForRowIds();
        Query completa;
        prepara(completa, QStringLiteral("Codigo,Comercial"), false);
        QCOMPARE(completa.recordCount(), kVentas + 1);
        QCOMPARE(ventana.recordCount(), completa.recordCount());
        QCOMPARE(filas(ventana), filas(completa));
    }

    // A filtered list (a bound value that looks like a "%3" of the
    // statement's text) is read by the worker in chunks like any other,
    // with the full load's rows.
    void filtroEnLaLista()
    {
        int pausas = 0;
        interno::ponLoteRelleno(kLote, [&] { ++pausas; });
        ListQuery l = lista(QStringLiteral("Comercial,Comercial"));
        l.filters = {{QStringLiteral("co"), QStringLiteral("Nombre"), ListQuery::Op::NotEqual, QStringLiteral("nombre"), {}}};
        Query ventana, completa;
        ventana.setDatabase(m_db.get());
        ventana.setWindowed(kPagina);
        ventana.setList(l);
        ventana.setParam(QStringLiteral("nombre"), QStringLiteral("%3%"));
        ventana.open();
        ventana.waitForRowIds();
        interno::ponLoteRelleno(kLote);
        completa.setDatabase(m_db.get());
        completa.setSql(l.sql());
        completa.setParam(QStringLiteral("nombre"), QStringLiteral("%3%"));
        completa.open();
        QCOMPARE(completa.recordCount(), kVentas);
        QCOMPARE(pausas, m_cadena.isEmpty() ? (kVentas - 1) / kLote : 0);   // the server has no worker
        QCOMPARE(filas(ventana), filas(completa));
    }

    // Between two chunks the worker holds no read lock: another seat's
    // commit to the table goes through at once, for every order.
    void otroPuestoGrabaEntreLotes_data()
    {
        QTest::addColumn<QString>("orden");
        QTest::newRow("codigo") << QStringLiteral("Codigo,Comercial");
        QTest::newRow("fecha con nulos") << QStringLiteral("Fecha,Comercial");
        QTest::newRow("nombre unido") << QStringLiteral("Comercial,Comercial");
    }
    void otroPuestoGrabaEntreLotes()
    {
        QFETCH(QString, orden);
        SOLO_CON_FICHEROS("the folder's row-id worker and its read locks; no read on the server holds a writer back");
        OtraConexion conexion(*this);
        sqlite3* otro = conexion.sqlite();
        int pausas = 0;
        QStringList fallos;
        interno::ponLoteRelleno(kLote * 5, [&] {
            ++pausas;
            const int rc = sqlite3_exec(otro, "BEGIN IMMEDIATE; UPDATE Venta SET Importe = Importe + 1 WHERE Codigo = 1; COMMIT",
                                        nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) {
                fallos << QString::fromUtf8(sqlite3_errmsg(otro));
                sqlite3_exec(otro, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        });
        {
            Query ventana;
            prepara(ventana, orden, true);
            ventana.waitForRowIds();
            QCOMPARE(ventana.recordCount(), kVentas);
        }
        interno::ponLoteRelleno(kLote);
        QCOMPARE(fallos, QStringList());
        QCOMPARE(pausas, (kVentas - 1) / (kLote * 5));
        QCOMPARE(sqlite3_exec(otro, "UPDATE Venta SET Importe = (1 * 37) % 1000 WHERE Codigo = 1", nullptr, nullptr, nullptr),
                 SQLITE_OK);
    }

    // Rows another seat adds and deletes between chunks, before and after
    // the point reached (the last row read among them): no id comes twice,
    // every row nobody touched is there once, in the full load's order.
    void cambiosEntreLotesSinRepetidos_data()
    {
        QTest::addColumn<QString>("orden");
        QTest::newRow("codigo") << QStringLiteral("Codigo,Comercial");
        QTest::newRow("fecha con nulos") << QStringLiteral("Fecha,Comercial");
        QTest::newRow("nombre unido") << QStringLiteral("Comercial,Comercial");
        QTest::newRow("importe y fecha") << QStringLiteral("Importe, c.Fecha");
    }
    void cambiosEntreLotesSinRepetidos()
    {
        QFETCH(QString, orden);
        Query completa;
        prepara(completa, orden, false);
        QList<int> antes;
        for (int i = 0; i < completa.recordCount(); ++i)
            antes << completa.valueAt(i, 0).toInt();
        completa.close();

        OtraConexion otro(*this);
        int pausa = 0;
        QSet<int> tocados;
        QStringList fallos;
        // Between the worker's chunks; on the server, between the reads of
        // the pages as the rows are read in order.
        const auto cambia = [&] {
            // Each pause deletes a run of rows and adds new ones whose sort
            // values fall all over the list (the same mix as the sales).
            const int k = pausa++;
            if (k >= 10)
                return;
            const QByteArray sql = QStringLiteral(
                "DELETE FROM Venta WHERE Codigo BETWEEN %1 AND %2; "
                "INSERT INTO Venta(Codigo, Importe, CodigoComercial, Fecha, Cobrada) "
                "SELECT Codigo + %3, Importe, CodigoComercial, Fecha, Cobrada FROM Venta WHERE Codigo BETWEEN %4 AND %5")
                                       .arg(k * 300 + 1).arg(k * 300 + 30).arg(kVentas).arg(k * 300 + 31).arg(k * 300 + 60)
                                       .toUtf8();
            if (const QString e = otro.ejecuta(QString::fromUtf8(sql)); !e.isEmpty())
                fallos << e;
            for (int c = k * 300 + 1; c <= k * 300 + 30; ++c)
                tocados << c;
        };
        if (m_cadena.isEmpty())
            interno::ponLoteRelleno(kLote, cambia);
        QList<int> despues;
        {
            Query ventana;
            prepara(ventana, orden, true);
            ventana.waitForRowIds();
            for (int i = 0; i < ventana.recordCount(); ++i) {
                if (!m_cadena.isEmpty() && i > 0 && i % kLote == 0)
                    cambia();
                const QVariant v = ventana.valueAt(i, 0);
                if (!v.isNull())
                    despues << v.toInt();
            }
        }
        interno::ponLoteRelleno(kLote);
        // Back to the sales the other tests expect.
        QCOMPARE(otro.ejecuta(QStringLiteral("DELETE FROM Venta WHERE Codigo > %1").arg(kVentas)), QString());
        for (int k = 0; k < 10; ++k)
            generaVentas(k * 300 + 1, k * 300 + 30);
        QCOMPARE(fallos, QStringList());
        QCOMPARE(pausa > 10, true);

        QCOMPARE(QSet<int>(despues.begin(), despues.end()).size(), despues.size());
        QList<int> quedan, vistos;
        for (int c : antes)
            if (!tocados.contains(c))
                quedan << c;
        for (int c : despues)
            if (c <= kVentas && !tocados.contains(c))
                vistos << c;
        if (m_cadena.isEmpty()) {
            QCOMPARE(vistos, quedan);
        } else {
            // The server's view keeps the count it made at open: rows added
            // ahead push the last ones past it until a refresh.
            QVERIFY2(vistos.size() >= quedan.size() - 300, qPrintable(QString::number(vistos.size())));
            QCOMPARE(vistos, quedan.mid(0, vistos.size()));
        }
    }
};

QTEST_GUILESS_MAIN(TestVentana)
#include "tst_ventana.moc"
