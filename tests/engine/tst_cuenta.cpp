// The row count a table file keeps of its table: exact after every kind of
// write (the engine's posts and deletes, a plain sqlite3 writer, rolled back
// work), carried by a copy and a pack, added to a file made without it, and
// never trusted when a trigger is missing. A windowed list takes its size
// from it and corrects it from the rows it reads.
#include "Fixture.h"
#include "engine/Interno.h"

#include <QFile>
#include <QTest>
#include <functional>
#include <sqlite3.h>

using namespace motor;

namespace {

constexpr int kFilas = 30;

// A plain sqlite3 connection to a file, as another program would write it.
struct Crudo {
    sqlite3* db = nullptr;
    explicit Crudo(const QString& fichero)
    {
        sqlite3_open_v2(fichero.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Crudo() { sqlite3_close_v2(db); }
    int ejecuta(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // The first column of the first row ("" when there is none).
    QString valor(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        QString r;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            r = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return r;
    }
    qint64 entero(const char* sql) { return valor(sql).isEmpty() ? -1 : valor(sql).toLongLong(); }
};

qint64 filasReales(const QString& fichero) { return Crudo(fichero).entero("SELECT count(*) FROM Venta"); }

// The count as the engine reads it from the attached file (-1: not kept).
// The sales' codes, sorted.
ListQuery codigos()
{
    ListQuery l;
    l.table = QStringLiteral("venta");
    l.columns = {{{}, QStringLiteral("Codigo"), {}}};
    l.sort = {QStringLiteral("Codigo")};
    return l;
}

qint64 filasGuardadas(Database& db)
{
    interno::Acceso::tablaCalificada(db, QStringLiteral("Venta.db"));
    return interno::conteoGuardado(db, QStringLiteral("venta"));
}

void ventas(Table& t, int desde, int hasta)
{
    for (int i = desde; i <= hasta; ++i) {
        t.insert();
        t.fieldByName(QStringLiteral("Codigo"))->setValue(i);
        t.fieldByName(QStringLiteral("CodigoComercial"))->setValue(QStringLiteral("0001"));
        t.fieldByName(QStringLiteral("Importe"))->setValue(i * 10.0);
        t.post();
    }
}

// What a case does to the sales table of a company folder; it returns the
// file whose count is then checked (the table itself or a copy of it).
using Accion = std::function<QString(Table& t, const QString& fichero, const QString& otra)>;

} // namespace
Q_DECLARE_METATYPE(Accion)

class TestCuenta : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    int m_n = 0;

    // A company folder of a fresh path (this process has not checked its
    // files yet) with kFilas sales.
    QString empresa()
    {
        const QString c = m_tmp.path() + QStringLiteral("/e%1").arg(++m_n);
        fixture::creaEmpresa(c);
        Table t;
        t.setFolder(c);
        t.setTableName(QStringLiteral("Venta.db"));
        t.open();
        ventas(t, 1, kFilas);
        return c;
    }

    // The file as a version without the kept count left it.
    static void sinCuenta(const QString& fichero)
    {
        Crudo f(fichero);
        QCOMPARE(f.ejecuta("DROP TRIGGER _filas_alta; DROP TRIGGER _filas_baja; DROP TABLE _filas"), SQLITE_OK);
    }

private slots:
    void initTestCase() { QVERIFY(m_tmp.isValid()); }

    // After each kind of write the kept count is the table's row count.
    void exactaTrasCadaEscritura_data()
    {
        QTest::addColumn<Accion>("accion");
        QTest::addColumn<int>("esperadas");
        QTest::newRow("altas por el motor") << Accion([](Table& t, const QString& f, const QString&) {
            ventas(t, 100, 104);
            return f;
        }) << kFilas + 5;
        QTest::newRow("bajas por el motor") << Accion([](Table& t, const QString& f, const QString&) {
            t.first();
            t.remove();
            t.last();
            t.remove();
            return f;
        }) << kFilas - 2;
        QTest::newRow("alta rechazada por clave repetida") << Accion([](Table& t, const QString& f, const QString&) {
            bool rechazada = false;
            try {
                ventas(t, 3, 3);
            } catch (const EDBEngineError&) {
                rechazada = true;
                t.cancel();
            }
            return rechazada ? f : QString();
        }) << kFilas;
        QTest::newRow("escritor sqlite3") << Accion([](Table&, const QString& f, const QString&) {
            Crudo c(f);
            c.ejecuta("INSERT INTO Venta (Codigo) VALUES (200), (201), (202)");
            c.ejecuta("DELETE FROM Venta WHERE Codigo <= 10");
            return f;
        }) << kFilas + 3 - 10;
        QTest::newRow("transacción deshecha") << Accion([](Table&, const QString& f, const QString&) {
            Crudo c(f);
            c.ejecuta("BEGIN; INSERT INTO Venta (Codigo) VALUES (300); DELETE FROM Venta WHERE Codigo < 5; ROLLBACK");
            return f;
        }) << kFilas;
        QTest::newRow("tabla vaciada sin WHERE") << Accion([](Table&, const QString& f, const QString&) {
            Crudo(f).ejecuta("DELETE FROM Venta");
            return f;
        }) << 0;
        QTest::newRow("copia de la tabla") << Accion([](Table& t, const QString& f, const QString& otra) {
            ventas(t, 400, 401);
            const QString copia = otra + QStringLiteral("/Venta.db");
            Database::copyFile(f, copia);
            Crudo(f).ejecuta("DELETE FROM Venta WHERE Codigo > 20");   // the original goes on alone
            return copia;
        }) << kFilas + 2;
        QTest::newRow("tabla compactada") << Accion([](Table& t, const QString& f, const QString&) {
            Crudo(f).ejecuta("DELETE FROM Venta WHERE Codigo % 3 = 0");
            t.pack();
            ventas(t, 500, 500);
            return f;
        }) << kFilas - kFilas / 3 + 1;
    }
    void exactaTrasCadaEscritura()
    {
        QFETCH(Accion, accion);
        QFETCH(int, esperadas);
        const QString c = empresa();
        const QString otra = m_tmp.path() + QStringLiteral("/copia%1").arg(m_n);
        QDir().mkpath(otra);
        Session s(QStringLiteral("cuenta"));
        s.setNetDir(m_tmp.path() + QStringLiteral("/NET"));
        s.open();
        QString fichero;
        {
            Database db(&s, QStringLiteral("Provenda"));
            db.setPath(c);
            Table t;
            t.setDatabase(&db);
            t.setTableName(QStringLiteral("Venta.db"));
            t.open();
            fichero = accion(t, c + QStringLiteral("/Venta.db"), otra);
        }
        QVERIFY(!fichero.isEmpty());
        QCOMPARE(filasReales(fichero), qint64(esperadas));
        QCOMPARE(Crudo(fichero).entero("SELECT n FROM _filas"), qint64(esperadas));
        Database db(&s, QStringLiteral("Comprueba"));
        db.setPath(QFileInfo(fichero).absolutePath());
        QCOMPARE(filasGuardadas(db), qint64(esperadas));
    }

    // A file made without the count gets it, with its rows counted, the
    // first time the program opens it; one that cannot be written now (another
    // seat writing) or lost a trigger is never trusted: its rows are counted.
    void ficheroSinCuenta_data()
    {
        QTest::addColumn<bool>("ocupado");
        QTest::addColumn<bool>("soloUnDisparador");
        QTest::newRow("se añade al abrir") << false << false;
        QTest::newRow("otro puesto escribiendo") << true << false;
        QTest::newRow("disparador perdido") << false << true;
    }
    void ficheroSinCuenta()
    {
        QFETCH(bool, ocupado);
        QFETCH(bool, soloUnDisparador);
        // A path this process has not opened yet, as the next process would see it.
        const QString c = m_tmp.path() + QStringLiteral("/anterior%1").arg(++m_n);
        QDir().mkpath(c);
        QVERIFY(QFile::copy(empresa() + QStringLiteral("/Venta.db"), c + QStringLiteral("/Venta.db")));
        const QString f = c + QStringLiteral("/Venta.db");
        Crudo otro(f);
        if (soloUnDisparador) {
            // A writer that dropped one trigger leaves the count behind.
            QCOMPARE(otro.ejecuta("DROP TRIGGER _filas_baja; DELETE FROM Venta WHERE Codigo > 25"), SQLITE_OK);
            QCOMPARE(otro.entero("SELECT n FROM _filas"), qint64(kFilas));
        } else {
            sinCuenta(f);
        }
        if (ocupado)
            QCOMPARE(otro.ejecuta("BEGIN IMMEDIATE"), SQLITE_OK);
        const qint64 reales = filasReales(f);

        Database db(nullptr, QStringLiteral("Provenda"));
        db.setPath(c);
        Query q;
        q.setDatabase(&db);
        q.setWindowed(10);
        q.setList(codigos());
        q.open();
        QCOMPARE(q.recordCount(), int(reales));   // at once, before the rows are read
        QCOMPARE(filasGuardadas(db), ocupado ? qint64(-1) : reales);
        if (ocupado)
            otro.ejecuta("ROLLBACK");
        QCOMPARE(otro.valor("PRAGMA integrity_check"), QStringLiteral("ok"));
    }

    // The list's size comes from the kept count without reading the rows;
    // a count another program left wrong is corrected once they are read.
    void listaUsaLaCuenta()
    {
        const QString c = empresa();
        const QString f = c + QStringLiteral("/Venta.db");
        Database db(nullptr, QStringLiteral("Provenda"));
        db.setPath(c);
        QCOMPARE(filasGuardadas(db), qint64(kFilas));
        QCOMPARE(Crudo(f).ejecuta("UPDATE _filas SET n = n + 7"), SQLITE_OK);
        Query q;
        q.setDatabase(&db);
        q.setWindowed(10);
        q.setList(codigos());
        q.open();
        QCOMPARE(q.recordCount(), kFilas + 7);
        q.waitForRowIds();
        QCOMPARE(q.recordCount(), kFilas);
        // A filtered list is never sized by the table's count.
        Query filtrada;
        filtrada.setDatabase(&db);
        filtrada.setWindowed(10);
        motor::ListQuery l = codigos();
        l.filters = {{{}, QStringLiteral("Codigo"), motor::ListQuery::Op::Greater, QStringLiteral("desde"), {}}};
        filtrada.setList(l);
        filtrada.setParam(QStringLiteral("desde"), 5);
        filtrada.open();
        QCOMPARE(filtrada.recordCount(), kFilas - 5);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestCuenta t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_cuenta.moc"
