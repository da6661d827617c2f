// Table files any SQLite tool opens: no collation of the program's own in
// them, the Spanish order kept by sort keys. The stock sqlite3 shell and
// Python's sqlite3 sort, change and check a company folder; the program
// then shows their rows in their places. A folder of the format before the
// keys is converted on open, waiting while another seat writes.
#include "cli/HerramientaDatos.h"
#include "data/Esquema.h"
#include "engine/Interno.h"
#include "engine/Motor.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <sqlite3.h>

#include <algorithm>

using namespace motor;

namespace {

// Runs sql on a file with a plain connection that knows no collation nor
// function of the program: as any other tool would. Rows as "a|b" lines;
// an error as "error: <message>".
QStringList sinPrograma(const QString& fichero, const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(fichero.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    QStringList r;
    const QByteArray u = sql.toUtf8();
    const char* resto = u.constData();
    while (resto && *resto) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, resto, -1, &st, &resto) != SQLITE_OK) {
            r << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
            break;
        }
        if (!st)
            continue;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList c;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                c << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            r << c.join(QLatin1Char('|'));
        }
        if (rc != SQLITE_DONE)
            r << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return r;
}

// The order ICU's Spanish collation gives, through Qt's own use of ICU.
QStringList ordenEspanol(QStringList t)
{
    QCollator c(QLocale(QLocale::Spanish, QLocale::Spain));
    std::stable_sort(t.begin(), t.end(), [&](const QString& a, const QString& b) { return c.compare(a, b) < 0; });
    return t;
}

// The names of a list of table sorted by Nombre, a page at a time, as a
// list window reads them.
QStringList lista(Database& db, const QString& tabla)
{
    Query q;
    q.setDatabase(&db);
    ListQuery l;
    l.table = tabla;
    l.sort = {QStringLiteral("Nombre")};
    q.setWindowed(7);
    q.setList(l);
    q.open();
    QStringList r;
    for (q.first(); !q.eof(); q.next())
        r << q.fieldByName(QStringLiteral("Nombre"))->asString();
    for (int i = 0; i < q.fieldCount(); ++i)
        if (q.field(i)->name().endsWith(QLatin1String("__k")))
            r << QStringLiteral("key column shown: ") + q.field(i)->name();
    return r;
}

// A table file as the program made it before the sort keys: every text
// column declaring the collation ES, which only the program registers.
void creaAntigua(const QString& ruta, const TableDef& def, const QList<QStringList>& filas)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(ruta.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    sqlite3_create_collation(db, "ES", SQLITE_UTF8, nullptr, [](void*, int na, const void* a, int nb, const void* b) {
        return interno::comparaEs(static_cast<const char*>(a), na, static_cast<const char*>(b), nb);
    });
    auto sql = [&](const QString& s) { QCOMPARE(sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK); };
    QStringList columnas;
    for (const FieldDef& f : def.fields) {
        const QString tipo = f.type == FieldType::String ? QStringLiteral("VARCHAR(%1) COLLATE ES").arg(f.size)
                           : f.type == FieldType::Memo   ? QStringLiteral("TEXT COLLATE ES")
                                                         : interno::tipoSql(f);
        columnas << QStringLiteral("\"%1\" %2%3").arg(f.name, tipo, f.name == def.keyField ? QStringLiteral(" UNIQUE") : QString());
    }
    sql(QStringLiteral("BEGIN; CREATE TABLE _tabla(nombre TEXT, clave TEXT, version INTEGER, uid TEXT);"
                       " CREATE TABLE _campos(orden INTEGER PRIMARY KEY, nombre TEXT, tipo TEXT, tamano INTEGER, requerido INTEGER);"
                       " CREATE TABLE \"%1\" (%2);").arg(def.name, columnas.join(QStringLiteral(", "))));
    for (const IndexDef& i : def.indexes)
        sql(QStringLiteral("CREATE INDEX \"%1\" ON \"%2\" (\"%3\")").arg(i.name, def.name, i.fields.join(QStringLiteral("\", \""))));
    sql(QStringLiteral("CREATE TABLE _filas(n INTEGER NOT NULL); INSERT INTO _filas VALUES (0);"
                       " CREATE TRIGGER _filas_alta AFTER INSERT ON \"%1\" BEGIN UPDATE _filas SET n = n + 1; END;"
                       " CREATE TRIGGER _filas_baja AFTER DELETE ON \"%1\" BEGIN UPDATE _filas SET n = n - 1; END;"
                       " INSERT INTO _tabla VALUES ('%1', '%2', 1, '%3');")
            .arg(def.name, def.keyField, QUuid::createUuid().toString(QUuid::WithoutBraces)));
    for (int i = 0; i < def.fields.size(); ++i)
        sql(QStringLiteral("INSERT INTO _campos VALUES (%1, '%2', '%3', %4, %5)")
                .arg(i).arg(def.fields[i].name, interno::nombreTipo(def.fields[i].type)).arg(def.fields[i].size)
                .arg(def.fields[i].required ? 1 : 0));
    // Rows with gaps in their rowids, which the conversion must keep.
    for (int i = 0; i < filas.size(); ++i)
        sql(QStringLiteral("INSERT INTO \"%1\" (rowid, Codigo, NIF, Nombre) VALUES (%2, '%3', 'X', '%4')")
                .arg(def.name).arg(10 * (i + 1)).arg(filas[i][0], filas[i][1]));
    sql(QStringLiteral("COMMIT"));
    sqlite3_close_v2(db);
}

QString copiaCarpeta(const QString& de, const QString& a)
{
    QDir().mkpath(a);
    for (const QString& f : QDir(de).entryList(QDir::Files))
        QFile::copy(de + QLatin1Char('/') + f, a + QLatin1Char('/') + f);
    return a;
}

} // namespace

class TestCotejo : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_demo;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        herramienta::OpcionesCrear o;
        o.carpeta = m_tmp.path() + QStringLiteral("/maestra");
        herramienta::crear(o);
        m_demo = herramienta::demo(o.carpeta, 1).carpeta;
    }

    // The stock shell and Python's sqlite3 sort by name, find a code, insert,
    // update, check and vacuum a company's table file; the program, opening
    // the folder next, fills their keys and lists and finds those rows in
    // their places.
    void otrasHerramientas_data()
    {
        QTest::addColumn<QString>("programa");
        QTest::newRow("sqlite3") << QStringLiteral("sqlite3");
        QTest::newRow("python3") << QStringLiteral("python3");
    }
    void otrasHerramientas()
    {
        QFETCH(QString, programa);
        const QString ejecutable = QStandardPaths::findExecutable(programa);
        if (ejecutable.isEmpty())
            QSKIP(qPrintable(programa + QStringLiteral(" is not installed (./deps.sh installs it)")));
        const QString c = copiaCarpeta(m_demo, m_tmp.path() + QStringLiteral("/fuera-") + programa);
        const QString f = esquema::rutaFichero(c, esquema::tabla(QStringLiteral("Comercial")));
        const QStringList codigos = sinPrograma(f, QStringLiteral("SELECT Codigo FROM Comercial ORDER BY rowid"));
        QVERIFY(codigos.size() >= 2);
        const QString existente = codigos[0], cambiado = codigos[1];
        const QString nuevo = programa == QLatin1String("sqlite3") ? QStringLiteral("9901") : QStringLiteral("9902");
        const QString alta = programa == QLatin1String("sqlite3") ? QStringLiteral("ágata Consola") : QStringLiteral("Ágata Python");
        const QString cambio = programa == QLatin1String("sqlite3") ? QStringLiteral("Ñoño Consola") : QStringLiteral("ñoño Python");
        const QStringList sentencias{
            QStringLiteral("SELECT count(*) FROM (SELECT Nombre FROM Comercial ORDER BY Nombre)"),
            QStringLiteral("SELECT 'hallado ' || Codigo FROM Comercial WHERE Codigo = '%1'").arg(existente),
            QStringLiteral("INSERT INTO Comercial (Codigo, NIF, Nombre) VALUES ('%1', '00000000T', '%2')").arg(nuevo, alta),
            QStringLiteral("UPDATE Comercial SET Nombre = '%1' WHERE Codigo = '%2'").arg(cambio, cambiado),
            QStringLiteral("PRAGMA integrity_check"),
            QStringLiteral("VACUUM"),
        };
        QProcess p;
        if (programa == QLatin1String("sqlite3")) {
            p.start(ejecutable, {QStringLiteral("-bail"), f});
            p.write((sentencias.join(QStringLiteral(";\n")) + QStringLiteral(";\n")).toUtf8());
        } else {
            const QString guion = QStringLiteral(
                "import sqlite3, sys\n"
                "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                "for s in sys.stdin.read().split(';\\n'):\n"
                "    if s.strip():\n"
                "        for r in db.execute(s):\n"
                "            print('|'.join(str(x) for x in r))\n"
                "db.close()\n");
            p.start(ejecutable, {QStringLiteral("-c"), guion, f});
            p.write((sentencias.join(QStringLiteral(";\n")) + QStringLiteral(";\n")).toUtf8());
        }
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        const QString salida = QString::fromUtf8(p.readAllStandardOutput());
        const QString errores = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 0 && errores.isEmpty(), qPrintable(errores));
        QVERIFY2(salida.contains(QStringLiteral("hallado ") + existente), qPrintable(salida));
        QVERIFY2(salida.contains(QStringLiteral("\nok\n")), qPrintable(salida));
        // The tool's rows have no keys yet: the changed name's went null.
        QCOMPARE(sinPrograma(f, QStringLiteral("SELECT count(*) FROM Comercial WHERE Nombre__k IS NULL")), QStringList{"2"});

        // The next run of the program: a path this process has not opened.
        const QString siguiente = copiaCarpeta(c, c + QStringLiteral("-despues"));
        const QString g = esquema::rutaFichero(siguiente, esquema::tabla(QStringLiteral("Comercial")));
        Session s(QStringLiteral("cotejo"));
        s.setNetDir(m_tmp.path() + QStringLiteral("/NET-") + programa);
        Database db(&s, QStringLiteral("Provenda"));
        db.setPath(siguiente);
        const QStringList nombres = lista(db, QStringLiteral("Comercial"));
        QVERIFY(nombres.contains(alta) && nombres.contains(cambio));
        QCOMPARE(nombres, ordenEspanol(sinPrograma(g, QStringLiteral("SELECT Nombre FROM Comercial"))));
        QCOMPARE(sinPrograma(g, QStringLiteral("SELECT count(*) FROM Comercial WHERE Nombre__k IS NULL")), QStringList{"0"});

        Query q;
        q.setDatabase(&db);
        ListQuery l;
        l.table = QStringLiteral("Comercial");
        l.sort = {QStringLiteral("Nombre")};
        q.setWindowed(7);
        q.setList(l);
        q.open();
        QVERIFY(q.locate(QStringLiteral("Nombre"), alta.left(3).toUpper(), Dataset::PartialKey | Dataset::CaseInsensitive));
        QCOMPARE(q.fieldByName(QStringLiteral("Codigo"))->asString(), nuevo);
        QVERIFY(q.locate(QStringLiteral("Nombre"), cambio.left(4), Dataset::PartialKey | Dataset::CaseInsensitive));
        QCOMPARE(q.fieldByName(QStringLiteral("Codigo"))->asString(), cambiado);
        QVERIFY(q.locate(QStringLiteral("Codigo"), nuevo, 0));
        QCOMPARE(q.fieldByName(QStringLiteral("Nombre"))->asString(), alta);
    }

    // A code that only joins to a master keeps no sort key (nothing sorts
    // by it), yet a range on it still takes the Spanish order: a < A < b < B.
    void codigosDeUnion()
    {
        const QString c = copiaCarpeta(m_demo, m_tmp.path() + QStringLiteral("/union"));
        const QString venta = esquema::rutaFichero(c, esquema::tabla(QStringLiteral("Venta")));
        const QString cliente = esquema::rutaFichero(c, esquema::tabla(QStringLiteral("Cliente")));
        QCOMPARE(sinPrograma(venta, QStringLiteral("SELECT count(*) FROM pragma_table_info('Venta') WHERE substr(name, -3) = '__k'")),
                 QStringList{"0"});
        QCOMPARE(sinPrograma(cliente, QStringLiteral("SELECT count(*) FROM pragma_table_info('Cliente') WHERE name = 'Nombre__k'")),
                 QStringList{"1"});
        // Nor do the settlement ledger's codes: its lines are read by number.
        const QString lineas = esquema::rutaFichero(c, esquema::tabla(QStringLiteral("LineaLiquidacion")));
        QCOMPARE(sinPrograma(lineas, QStringLiteral("SELECT count(*) FROM pragma_table_info('LineaLiquidacion')"
                                                    " WHERE substr(name, -3) = '__k'")),
                 QStringList{"0"});
        sinPrograma(venta, QStringLiteral("INSERT INTO Venta (Codigo, CodigoCliente) VALUES"
                                          " (900001, 'B'), (900002, 'b'), (900003, 'A'), (900004, 'a'), (900005, 'c')"));
        Session s(QStringLiteral("cotejo"));
        s.setNetDir(m_tmp.path() + QStringLiteral("/NET-union"));
        Database db(&s, QStringLiteral("Provenda"));
        db.setPath(c);
        Query q;
        q.setDatabase(&db);
        ListQuery l;
        l.table = QStringLiteral("Venta");
        l.filters = {{{}, QStringLiteral("CodigoCliente"), ListQuery::Op::Between, QStringLiteral("d"), QStringLiteral("h")}};
        l.sort = {QStringLiteral("CodigoCliente")};
        q.setList(l);
        q.setParam(QStringLiteral("d"), QStringLiteral("a"));
        q.setParam(QStringLiteral("h"), QStringLiteral("b"));
        q.open();
        QStringList codigos;
        for (q.first(); !q.eof(); q.next())
            codigos << q.fieldByName(QStringLiteral("CodigoCliente"))->asString();
        QCOMPARE(codigos, QStringList({"a", "A", "b"}));
    }

    // A file made before the keys: while another seat writes it opens as it
    // is, in its old order; converted when it can be written, it keeps
    // every row and rowid, its row count, and sorts in ICU's Spanish order
    // (lower case first on a case-only tie), with nothing a plain tool
    // cannot read.
    void conversion()
    {
        const QString c = m_tmp.path() + QStringLiteral("/antigua");
        QDir().mkpath(c);
        const TableDef def = esquema::tabla(QStringLiteral("Comercial")).definicion();
        const QString f = c + QLatin1Char('/') + def.fileName;
        creaAntigua(f, def, {{"0001", "Zoe"}, {"0002", "Ana"}, {"0003", "ñandú"}, {"0004", "ana"},
                             {"0005", "Ángel"}, {"0006", "nube"}, {"0007", "álvaro"}});
        QVERIFY(sinPrograma(f, QStringLiteral("SELECT Nombre FROM Comercial ORDER BY Nombre")).first().startsWith("error: "));
        const QStringList filas = sinPrograma(f, QStringLiteral("SELECT rowid, Codigo, Nombre FROM Comercial ORDER BY rowid"));

        sqlite3* otro = nullptr;
        sqlite3_open_v2(f.toUtf8().constData(), &otro, SQLITE_OPEN_READWRITE, nullptr);
        QCOMPARE(sqlite3_exec(otro, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        {
            Session s(QStringLiteral("cotejo"));
            s.setNetDir(m_tmp.path() + QStringLiteral("/NET-antigua"));
            Database db(&s, QStringLiteral("Provenda"));
            db.setPath(c);
            // The old order, served by the old indexes: upper case first.
            QCOMPARE(lista(db, QStringLiteral("Comercial")),
                     QStringList({"álvaro", "Ana", "ana", "Ángel", "nube", "ñandú", "Zoe"}));
        }
        QCOMPARE(sinPrograma(f, QStringLiteral("SELECT version FROM _tabla")), QStringList{"1"});
        sqlite3_exec(otro, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(otro);

        QVERIFY(ensureIndexes(f, def));
        QCOMPARE(sinPrograma(f, QStringLiteral("SELECT version FROM _tabla")), QStringList{"2"});
        QCOMPARE(sinPrograma(f, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%COLLATE%'")),
                 QStringList{"0"});
        QCOMPARE(sinPrograma(f, QStringLiteral("SELECT rowid, Codigo, Nombre FROM Comercial ORDER BY rowid")), filas);
        QCOMPARE(sinPrograma(f, QStringLiteral("SELECT n FROM _filas")), QStringList{"7"});
        QCOMPARE(sinPrograma(f, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"
                                               " AND name IN ('_filas_alta', '_filas_baja')")), QStringList{"2"});
        QCOMPARE(sinPrograma(f, QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
        QCOMPARE(sinPrograma(f, QStringLiteral("SELECT Codigo FROM Comercial ORDER BY Nombre__k")),
                 QStringList({"0007", "0004", "0002", "0005", "0006", "0003", "0001"}));
        // A second open finds nothing to do.
        QVERIFY(ensureIndexes(f, def));

        const QString siguiente = copiaCarpeta(c, c + QStringLiteral("-despues"));
        Session s(QStringLiteral("cotejo"));
        s.setNetDir(m_tmp.path() + QStringLiteral("/NET-antigua2"));
        Database db(&s, QStringLiteral("Provenda"));
        db.setPath(siguiente);
        QCOMPARE(lista(db, QStringLiteral("Comercial")), QStringList({"álvaro", "ana", "Ana", "Ángel", "nube", "ñandú", "Zoe"}));
        // The program's own writes fill their keys.
        Table t;
        t.setDatabase(&db);
        t.setTableName(def.fileName);
        t.open();
        QVERIFY(t.locate(QStringLiteral("Codigo"), QStringLiteral("0001"), 0));
        t.edit();
        t.fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Álex"));
        t.post();
        t.insert();
        t.fieldByName(QStringLiteral("Codigo"))->setValue(QStringLiteral("0008"));
        t.fieldByName(QStringLiteral("NIF"))->setValue(QStringLiteral("X"));
        t.fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Ñu"));
        t.post();
        t.close();
        QCOMPARE(lista(db, QStringLiteral("Comercial")),
                 QStringList({"Álex", "álvaro", "ana", "Ana", "Ángel", "nube", "ñandú", "Ñu"}));
        const QString g = siguiente + QLatin1Char('/') + def.fileName;
        QCOMPARE(sinPrograma(g, QStringLiteral("SELECT count(*) FROM Comercial WHERE Nombre__k IS NULL OR Codigo__k IS NULL")),
                 QStringList{"0"});
    }
};

QTEST_GUILESS_MAIN(TestCotejo)
#include "tst_cotejo.moc"
