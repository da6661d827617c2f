// Indexes on the lists' sort and join keys: created with the tables, added
// to older folders when they are opened (also while another seat writes, or
// when the file cannot be written now), statistics taken so that the planner
// walks them, and the query plans of every list in every sort order.
#include "Fixture.h"
#include "PuestoHijo.h"
#include "cli/HerramientaDatos.h"
#include "data/Esquema.h"
#include "engine/Indices.h"
#include "engine/Interno.h"
#include "engine/Motor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using namespace motor;

namespace {

// Reads a file with a plain connection: the catalogue needs no collation.
QStringList consulta(const QString& fichero, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(fichero.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Another seat may be committing: wait for it rather than read nothing.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    QStringList r;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            r << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return r;
}

QStringList indices(const QString& fichero)
{
    QStringList r = consulta(fichero, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
    r.sort();
    return r;
}

// Row count the planner's statistics give the table; -1 without statistics.
qint64 filasEstadistica(const QString& fichero)
{
    const QStringList s = consulta(fichero, "SELECT stat FROM sqlite_stat1 WHERE idx IS NOT NULL");
    return s.isEmpty() ? -1 : s.first().section(QLatin1Char(' '), 0, 0).toLongLong();
}

// The indexes of a table made from def: its own, and one on the sort key
// of each text field the lists sort on.
QStringList indicesDe(const TableDef& def)
{
    QStringList r;
    for (const IndexDef& i : def.indexes)
        r << i.name;
    for (const QString& c : interno::camposConClave(def))
        r << def.name + "_" + interno::columnaClave(c);
    r.sort();
    return r;
}

QStringList nombresEsperados(const esquema::Tabla& t) { return indicesDe(t.definicion()); }

bool esTexto(const char* tabla, const QString& campo)
{
    const esquema::Campo* c = esquema::tabla(tabla).campo(campo);
    return c && c->tipo == FieldType::String;
}

// The schema's table as an older version created it: no indexes.
TableDef sinIndices(const QString& tabla)
{
    TableDef d = esquema::tabla(tabla).definicion();
    d.indexes.clear();
    return d;
}

// Rows desde..hasta of a table, posted through the engine.
void llena(const QString& carpeta, const QString& fichero, int desde, int hasta,
           const std::function<void(Table&, int)>& fila)
{
    Table t;
    t.setFolder(carpeta);
    t.setTableName(fichero);
    t.open();
    for (int i = desde; i <= hasta; ++i) {
        t.insert();
        fila(t, i);
        t.post();
    }
}

int porBytes(void*, int na, const void* a, int nb, const void* b)
{
    const int r = std::memcmp(a, b, size_t(std::min(na, nb)));
    return r != 0 ? r : na - nb;
}

// The file as a version before the indexes left it: without them and without
// statistics, copied to a path this process has not opened yet.
QString comoAnterior(const QString& fichero, const QString& carpetaNueva)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(fichero.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_create_collation(db, "ES", SQLITE_UTF8, nullptr, porBytes);   // dropping compares nothing
    for (const QString& i : indices(fichero))
        sqlite3_exec(db, ("DROP INDEX \"" + i + "\"").toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DELETE FROM sqlite_stat1", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    const QString destino = carpetaNueva + QLatin1Char('/') + QFileInfo(fichero).fileName();
    QFile::copy(fichero, destino);
    return destino;
}

QString plan(Database& db, const QString& sql)
{
    Query q;
    q.setDatabase(&db);
    q.setSql({QStringLiteral("EXPLAIN QUERY PLAN ") + sql});
    q.open();
    QStringList r;
    for (q.first(); !q.eof(); q.next())
        r << q.fieldByName(QStringLiteral("detail"))->asString();
    return r.join(QLatin1Char('\n'));
}

// A list's query from the schema without its ORDER BY line.
QString sinOrden(const esquema::Tabla& t)
{
    QStringList l = t.sqlConsulta;
    if (l.last().startsWith(QLatin1String("order by"), Qt::CaseInsensitive))
        l.removeLast();
    return l.join(QLatin1Char(' '));
}

} // namespace

class TestIndices : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_demo;   // a small demo company, made once

    QString carpeta(const QString& nombre) const
    {
        const QString c = m_tmp.path() + QLatin1Char('/') + nombre;
        QDir().mkpath(c);
        return c;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        herramienta::OpcionesCrear o;
        o.carpeta = m_tmp.path() + QStringLiteral("/maestra");
        herramienta::crear(o);
        m_demo = herramienta::demo(o.carpeta, 1).carpeta;
    }

    // A new table file has its indexes, and no statistics that would
    // describe it as empty once it has grown.
    void conLaTabla()
    {
        const QString c = carpeta(QStringLiteral("nueva"));
        for (const esquema::Tabla& t : esquema::tablas()) {
            Database::createTable(c, t.definicion());
            const QString f = esquema::rutaFichero(c, t);
            QCOMPARE(indices(f), nombresEsperados(t));
            QCOMPARE(filasEstadistica(f), qint64(-1));
        }
        QVERIFY(nombresEsperados(esquema::tabla("Venta")).contains("Venta_CodigoCliente"));
    }

    // Opened through a list's query (attached) or as a table (its own
    // connection), a folder made before the indexes gets them, with
    // statistics, and the files still pass the integrity checks.
    void carpetaAnterior_data()
    {
        QTest::addColumn<bool>("comoTabla");
        QTest::newRow("consulta") << false;
        QTest::newRow("tabla") << true;
    }
    void carpetaAnterior()
    {
        QFETCH(bool, comoTabla);
        const QString origen = carpeta(comoTabla ? "llena-tabla" : "llena-consulta");
        Database::createTable(origen, esquema::tabla("Comercial").definicion());
        llena(origen, "Comercial.DB", 1, 150, [](Table& t, int i) {
            t.fieldByName("Codigo")->setValue(QString::number(i));
            t.fieldByName("NIF")->setValue("X");
            t.fieldByName("Nombre")->setValue(i % 2 ? QStringLiteral("Ángel %1").arg(i) : QStringLiteral("ana %1").arg(i));
        });
        const QString c = carpeta(comoTabla ? "antigua-tabla" : "antigua-consulta");
        const QString f = comoAnterior(origen + "/Comercial.DB", c);
        QVERIFY(indices(f).isEmpty());
        QCOMPARE(filasEstadistica(f), qint64(-1));

        Session s("indices");
        s.setNetDir(carpeta("NET"));
        Database db(&s, "Provenda");
        db.setPath(c);
        if (comoTabla) {
            Table t;
            t.setDatabase(&db);
            t.setTableName("Comercial.DB");
            t.open();
            QCOMPARE(t.recordCount(), 150);
        } else {
            Query q;
            q.setDatabase(&db);
            q.setSql({"SELECT Nombre FROM comercial ORDER BY Nombre"});
            q.open();
            QCOMPARE(q.recordCount(), 150);
        }
        QCOMPARE(indices(f), nombresEsperados(esquema::tabla("Comercial")));
        QCOMPARE(filasEstadistica(f), qint64(150));

        Query check;
        check.setDatabase(&db);
        check.setSql({"PRAGMA \"Comercial\".integrity_check"});
        check.open();
        QCOMPARE(check.field(0)->asString(), QString("ok"));
        QVERIFY(plan(db, "SELECT * FROM comercial ORDER BY Nombre LIMIT 20").contains("USING INDEX Comercial_Nombre"));
    }

    // A list or a table opened while this process's own preparation thread
    // has its file waiting or in hand reads every row: the open waits for
    // the thread's work, and the thread never starts on a file an open has
    // gone past (its write lock would fail the read as if another seat
    // held the file).
    void preparacionPropia_data()
    {
        QTest::addColumn<QStringList>("tablas");
        QTest::addColumn<QString>("paraEn");     // the thread stops there until let go
        QTest::addColumn<bool>("alPasar");       // let go by the open once past its wait
        QTest::addColumn<bool>("comoTabla");     // a table's own connection, else the list's query
        QTest::newRow("consulta, fichero pendiente") << QStringList{"Cliente", "Comercial"} << "Cliente" << true << false;
        QTest::newRow("consulta, fichero en curso") << QStringList{"Comercial"} << "Comercial" << false << false;
        QTest::newRow("tabla, fichero pendiente") << QStringList{"Cliente", "Comercial"} << "Cliente" << true << true;
        QTest::newRow("tabla, fichero en curso") << QStringList{"Comercial"} << "Comercial" << false << true;
    }
    void preparacionPropia()
    {
        QFETCH(QStringList, tablas);
        QFETCH(QString, paraEn);
        QFETCH(bool, alPasar);
        QFETCH(bool, comoTabla);
        const QString fila = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), QLatin1String("-"));
        const QString origen = carpeta("propia-llena-" + fila);
        Database::createTable(origen, esquema::tabla("Comercial").definicion());
        llena(origen, "Comercial.DB", 1, 150, [](Table& t, int i) {
            t.fieldByName("Codigo")->setValue(QString::number(i));
            t.fieldByName("NIF")->setValue("X");
            t.fieldByName("Nombre")->setValue(QStringLiteral("Nombre %1").arg(i));
        });
        const QString c = carpeta("propia-" + fila);
        const QString f = comoAnterior(origen + "/Comercial.DB", c);
        Database::createTable(c, sinIndices("Cliente"));

        struct Pasos {
            std::mutex m;
            std::condition_variable cv;
            QList<QPair<int, QString>> vistos;   // (point, table)
            bool sigue = false;
        } p;
        const auto visto = [&p](int punto, const QString& tabla) { return p.vistos.contains(qMakePair(punto, tabla)); };
        interno::ponPausaPreparacion([&](int punto, const QString& ruta) {
            std::unique_lock<std::mutex> l(p.m);
            const QString tabla = QFileInfo(ruta).completeBaseName();
            p.vistos.append({punto, tabla});
            p.cv.notify_all();
            if (punto == 1 && tabla == paraEn)
                p.cv.wait(l, [&] { return p.sigue; });
            if (punto == 3 && alPasar) {
                p.sigue = true;
                p.cv.notify_all();
                p.cv.wait(l, [&] { return visto(4, QString()); });
            }
        });
        struct Quita {
            ~Quita() { interno::ponPausaPreparacion({}); }
        } quita;

        Session s("indices");
        s.setNetDir(carpeta("NET"));
        Database db(&s, "Provenda");
        db.setPath(c);
        struct Suelta {   // a failed check must not leave the thread stopped
            Pasos& p;
            ~Suelta()
            {
                std::lock_guard<std::mutex> l(p.m);
                p.sigue = true;
                p.cv.notify_all();
            }
        } alSalir{p};
        db.open();
        QCOMPARE(db.prepareFiles(tablas), Database::Preparation::Waiting);
        {
            std::unique_lock<std::mutex> l(p.m);
            p.cv.wait(l, [&] { return visto(1, paraEn); });
        }
        std::thread suelta;
        if (!alPasar)
            suelta = std::thread([&p] {
                std::lock_guard<std::mutex> l(p.m);
                p.sigue = true;
                p.cv.notify_all();
            });
        Table t;
        Query q;
        QString error;
        try {
            if (comoTabla) {
                t.setDatabase(&db);
                t.setTableName("Comercial.DB");
                t.open();
            } else {
                q.setDatabase(&db);
                q.setSql({"SELECT Nombre FROM comercial ORDER BY Nombre"});
                q.open();
            }
        } catch (const EDBEngineError& e) {
            error = e.mensaje();
        }
        if (suelta.joinable())
            suelta.join();
        QCOMPARE(error, QString());
        QCOMPARE(comoTabla ? t.recordCount() : q.recordCount(), 150);

        std::lock_guard<std::mutex> l(p.m);
        const qsizetype pasado = p.vistos.indexOf(qMakePair(3, QStringLiteral("Comercial")));
        QVERIFY(pasado >= 0);
        for (qsizetype i = pasado + 1; i < p.vistos.size(); ++i)
            QVERIFY2(p.vistos.at(i) != qMakePair(1, QStringLiteral("Comercial")), "the thread started on a file in use");
        const qsizetype empieza = p.vistos.indexOf(qMakePair(1, QStringLiteral("Comercial")));
        if (empieza >= 0) {
            const qsizetype termina = p.vistos.indexOf(qMakePair(2, QStringLiteral("Comercial")));
            QVERIFY(termina >= 0 && termina < pasado);
        }
        QCOMPARE(indices(f), nombresEsperados(esquema::tabla("Comercial")));
    }

    // A file another seat is writing opens at once as it is; the indexes
    // come when it can be written.
    void ficheroOcupado()
    {
        const QString c = carpeta("ocupada");
        Database::createTable(c, sinIndices("Cliente"));
        const QString f = c + "/Cliente.DB";
        sqlite3* otro = nullptr;
        sqlite3_open_v2(f.toUtf8().constData(), &otro, SQLITE_OPEN_READWRITE, nullptr);
        QCOMPARE(sqlite3_exec(otro, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

        const esquema::Tabla& t = esquema::tabla("Cliente");
        QElapsedTimer reloj;
        reloj.start();
        {
            Query q;
            q.setFolder(c);
            q.setSql({"SELECT * FROM cliente"});
            q.open();
            QCOMPARE(q.recordCount(), 0);
        }
        QVERIFY2(reloj.elapsed() < 2000, qPrintable(QString::number(reloj.elapsed())));
        QCOMPARE(indices(f), indicesDe(sinIndices("Cliente")));   // the key's sort key only
        sqlite3_exec(otro, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(otro);
        QVERIFY(ensureIndexes(f, t.definicion()));
        QCOMPARE(indices(f), nombresEsperados(t));
        QVERIFY(ensureIndexes(f, t.definicion()));   // nothing left to do
    }

    // Statistics that no longer describe the table (taken when it was
    // empty) are taken again when a process first opens it.
    void estadisticasDesfasadas()
    {
        const QString c = carpeta("crecida");
        Database::createTable(c, esquema::tabla("Plus").definicion());
        const QString f = c + "/Plus.DB";
        auto plus = [](Table& t, int i) {
            t.fieldByName("Codigo")->setValue(QString::number(i));
            t.fieldByName("Nombre")->setValue(QStringLiteral("Plus %1").arg(i));
        };
        llena(c, "Plus.DB", 1, 10, plus);
        analyze(f);
        QCOMPARE(filasEstadistica(f), qint64(10));
        llena(c, "Plus.DB", 11, 400, plus);
        QCOMPARE(filasEstadistica(f), qint64(10));   // this process checked the file before it grew
        // A path this process has not opened yet: as the next process would.
        const QString otra = carpeta("crecida-copia");
        Database::copyFile(f, otra + "/Plus.DB");
        Query q;
        q.setFolder(otra);
        q.setSql({"SELECT count(*) N FROM plus"});
        q.open();
        QCOMPARE(q.field(0)->asInteger(), 400);
        QCOMPARE(filasEstadistica(otra + "/Plus.DB"), qint64(400));
    }

    // Every list in every sort order walks an index for its ORDER BY (no
    // sort of the whole list); sorting by a joined name walks the master's
    // name index and reaches the records by their code index.
    void planes_data()
    {
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QString>("orden");
        QTest::addColumn<QString>("recorre");   // first loop of the plan
        QTest::addColumn<QString>("busca");     // the records by code, when joined

        // A text column sorts by its sort key (as the lists' statements do).
        auto fila = [](const char* tabla, const QString& orden, const QString& recorre, const QString& busca = {}) {
            QTest::addRow("%s %s", tabla, qPrintable(orden)) << QString(tabla) << orden << recorre << busca;
        };
        // Joined lists: sorting by the joined name of a master.
        for (const char* t : {"Venta", "Cobro", "Gasto", "Extra", "Factura"})
            fila(t, "co.Nombre__k", "SCAN co USING INDEX Comercial_Nombre__k",
                 QStringLiteral("SEARCH c USING INDEX %1_CodigoComercial (CodigoComercial=?)").arg(t));
        for (const char* t : {"Venta", "Cobro"})
            fila(t, "cl.Nombre__k", "SCAN cl USING INDEX Cliente_Nombre__k",
                 QStringLiteral("SEARCH c USING INDEX %1_CodigoCliente (CodigoCliente=?)").arg(t));
        // The code's own index or the charts' covering one that begins with it.
        fila("Venta", "ap.Nombre__k", "SCAN ap USING INDEX Aparato_Nombre__k", "SEARCH c USING INDEX Venta_CodigoAparato");
        fila("Venta", "c.Codigo", "SCAN c USING INDEX sqlite_autoindex_Venta_1");
        fila("Factura", "c.Codigo__k", "SCAN c USING INDEX Factura_Codigo__k");
        const QList<QPair<const char*, QStringList>> propias = {
            {"Venta", {"Fecha", "FechaInstalacion", "Cobrada", "Importe", "ImporteE"}},
            {"Cobro", {"Fecha", "TipoCobro", "Importe", "ImporteE"}},
            {"Gasto", {"Fecha", "Nombre", "Importe", "ImporteE"}},
            {"Extra", {"Fecha", "Nombre", "Importe", "ImporteE"}},
            {"Factura", {"Fecha", "Concepto", "TotalFactura", "TotalFacturaE"}},
        };
        for (const auto& [t, campos] : propias)
            for (const QString& campo : campos) {
                const QString o = esTexto(t, campo) ? campo + "__k" : campo;
                fila(t, "c." + o, QStringLiteral("SCAN c USING INDEX %1_%2").arg(t, o));
            }
        // Master lists: every column, and the key.
        for (const char* t : {"Comercial", "Cliente", "Aparato", "Plus", "Usuario", "Empresa"}) {
            const QString tabla = QString(t).toLower();   // as the list's FROM names it
            for (const QString& campo : esquema::tabla(t).indices) {
                const QString o = esTexto(t, campo) ? campo + "__k" : campo;
                fila(t, o, QStringLiteral("SCAN %1 USING INDEX %2_%3").arg(tabla, t, o));
            }
            if (esTexto(t, "Codigo"))
                fila(t, "Codigo__k", QStringLiteral("SCAN %1 USING INDEX %2_Codigo__k").arg(tabla, t));
            else
                fila(t, "Codigo", QStringLiteral("SCAN %1 USING INDEX sqlite_autoindex_%2_1").arg(tabla, t));
        }
    }
    void planes()
    {
        QFETCH(QString, tabla);
        QFETCH(QString, orden);
        QFETCH(QString, recorre);
        QFETCH(QString, busca);
        Session s("planes");
        s.setNetDir(carpeta("NETP"));
        Database db(&s, "Provenda");
        const esquema::Tabla& t = esquema::tabla(tabla);
        db.setPath(t.carpeta == esquema::Carpeta::Maestra ? m_tmp.path() + "/maestra" : m_demo);
        const bool unida = t.sqlConsulta.join(' ').contains(" c,");
        // The order as a list asks for it, and made total by the row
        // identities, as a window that pages by key needs it.
        QString total = orden;
        if (recorre.startsWith("SCAN co") || recorre.startsWith("SCAN cl") || recorre.startsWith("SCAN ap"))
            total += ", " + recorre.section(' ', 1, 1) + ".rowid";
        total += unida ? ", c.rowid" : ", rowid";
        for (const QString& o : {orden, total}) {
            const QString p = plan(db, sinOrden(t) + " ORDER BY " + o + " LIMIT 60");
            QVERIFY2(p.startsWith(recorre), qPrintable(o + ":\n" + p));
            QVERIFY2(!p.contains("TEMP B-TREE"), qPrintable(o + ":\n" + p));
            if (!busca.isEmpty())
                QVERIFY2(p.contains(busca), qPrintable(o + ":\n" + p));
        }
    }

    // A file as the last first-open work left it is not worked on again by
    // the next process; once another program changes it, the work is done
    // again (the rows it added get their sort keys).
    void alDiaEntreProcesos()
    {
        const QString c = carpeta("aldia");
        QVERIFY(QFile::copy(m_demo + "/Cliente.DB", c + "/Cliente.DB"));
        const QString f = c + "/Cliente.DB";
        auto abre = [&c] {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {"--abre", c, "Cliente"});
            p.waitForFinished(60000);
            return QString::fromLatin1(p.readAllStandardOutput()).trimmed().toLongLong();
        };
        abre();   // the whole-file check of a copied file, the work, its record
        const qint64 alDia = abre();
        QFile huella(c + "/.Cliente.DB.huella");
        QVERIFY(huella.exists());
        QVERIFY(huella.resize(160));   // the fingerprint kept, the record gone
        const qint64 trabajada = abre();
        QVERIFY2(alDia > 0 && alDia * 2 <= trabajada, qPrintable(QStringLiteral("%1 / %2").arg(alDia).arg(trabajada)));
        QCOMPARE(abre(), alDia);

        sqlite3* otro = nullptr;
        sqlite3_open_v2(f.toUtf8().constData(), &otro, SQLITE_OPEN_READWRITE, nullptr);
        QCOMPARE(sqlite3_exec(otro, "INSERT INTO Cliente (Codigo, Nombre) VALUES ('ZZ9', 'Ñandú')", nullptr, nullptr,
                              nullptr),
                 SQLITE_OK);
        sqlite3_close_v2(otro);
        QCOMPARE(consulta(f, "SELECT count(*) FROM Cliente WHERE Codigo = 'ZZ9' AND Nombre__k IS NULL"),
                 QStringList{"1"});
        abre();
        QCOMPARE(consulta(f, "SELECT count(*) FROM Cliente WHERE Nombre__k IS NULL"), QStringList{"0"});
    }

    // A connection that only reads creates no sort-key triggers; its first
    // write does, before its transaction begins, so a rolled-back one takes
    // none away, and every row written gets its key.
    void clavesAlEscribir()
    {
        const QString c = carpeta("escribe");
        QVERIFY(QFile::copy(m_demo + "/Cliente.DB", c + "/Cliente.DB"));
        Session s("escribe");
        s.setNetDir(carpeta("NETE"));
        Database db(&s, "Provenda");
        db.setPath(c);
        auto disparadores = [&db] {
            Query q;
            q.setDatabase(&db);
            q.setSql({"SELECT count(*) FROM temp.sqlite_master WHERE type = 'trigger'"});
            q.open();
            return q.field(0)->asInteger();
        };
        {
            Query q;
            q.setDatabase(&db);
            q.setSql({"SELECT Nombre FROM cliente ORDER BY Nombre"});
            q.open();
            QVERIFY(q.recordCount() > 0);
        }
        QCOMPARE(disparadores(), 0);
        auto alta = [&db](const char* codigo, const char* nombre) {
            Statement st(db, "INSERT INTO cliente (Codigo, Nombre) VALUES (:c, :n)");
            st.bind("c", QString::fromUtf8(codigo)).bind("n", QString::fromUtf8(nombre));
            st.exec();
        };
        {
            Transaction t(db, {"Cliente"});
            alta("ZZ1", "Ñu");
        }   // rolled back
        QVERIFY(disparadores() > 0);
        alta("ZZ2", "Águila");
        {
            Transaction t(db, {"Cliente"});
            Statement st(db, "UPDATE cliente SET Nombre = :n WHERE Codigo = 'ZZ2'");
            st.bind("n", QStringLiteral("Zorro"));
            QCOMPARE(st.exec(), 1);
            t.commit();
        }
        const QString f = c + "/Cliente.DB";
        QCOMPARE(consulta(f, "SELECT count(*) FROM Cliente WHERE Codigo LIKE 'ZZ%'"), QStringList{"1"});
        QCOMPARE(consulta(f, "SELECT count(*) FROM Cliente WHERE Nombre__k IS NULL"), QStringList{"0"});
    }

    // Another seat keeps adding sales while this one opens the folder and
    // adds the indexes: both go on, and the file stays sound.
    void conOtroPuesto()
    {
        const QString c = carpeta("puestos");
        const QString net = carpeta("NETS");
        fixture::creaEmpresa(c);   // tables of an older version, no indexes
        const QString f = c + "/Venta.db";
        hijo::Puesto otro(net, c, "otro");
        // Back-to-back posts on a loaded machine could starve this seat's reads
        // past the busy timeout; a seat at a person's pace never does.
        QVERIFY(otro.orden("ventas 20").startsWith("hecho"));
        Session s("este");
        s.setNetDir(net);
        Database db(&s, "Provenda");
        db.setPath(c);
        Query q;
        q.setDatabase(&db);
        q.setSql({"SELECT Codigo FROM venta ORDER BY Fecha"});
        q.open();
        QVERIFY(q.recordCount() > 0);
        QVERIFY(ensureIndexes(f, esquema::tabla("Venta").definicion()));
        // Only the fields this older table has are indexed; a join code gets no sort key.
        QCOMPARE(indices(f), QStringList({"Venta_Cobrada", "Venta_CodigoComercial", "Venta_Fecha", "Venta_Importe"}));
        // The other seat's sales go on past what this one saw after indexing.
        q.refresh();
        const int vistas = q.recordCount();
        int ultima = 0;
        QElapsedTimer reloj;
        reloj.start();
        while (ultima <= vistas + 5 && reloj.elapsed() < 20000) {
            const QString l = otro.linea();
            QVERIFY2(l.startsWith("hecho"), qPrintable(l));
            ultima = l.section(' ', 1).toInt();
        }
        QVERIFY(ultima > vistas + 5);
        otro.matar();
        Query check;
        check.setDatabase(&db);
        check.setSql({"PRAGMA \"Venta\".integrity_check"});
        check.open();
        QCOMPARE(check.field(0)->asString(), QString("ok"));
    }
};

// A process that opens one table of a folder through a list's query, as a
// program's first list does, and tells the bytes it read from table files.
int abreYCuenta(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    esquema::tablas();
    {
        Query q;
        q.setFolder(QString::fromLocal8Bit(argv[2]));
        q.setSql({QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QString::fromLocal8Bit(argv[3]))});
        q.open();
    }
    std::printf("%lld\n", static_cast<long long>(interno::bytesLeidosTablas()));
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0)
        return hijo::ejecutar(argc, argv);
    if (argc > 3 && qstrcmp(argv[1], "--abre") == 0)
        return abreYCuenta(argc, argv);
    QCoreApplication app(argc, argv);
    TestIndices t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_indices.moc"
