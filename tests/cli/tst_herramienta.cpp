/*
 * Runs the command-line data tool through ejecuta and checks its exit codes, messages and the
 * folders it leaves behind. It covers creating a master folder, filling demo companies in pesetas
 * or euros, rejecting bad arguments, and backing up and restoring a company. Each test works in
 * its own temporary directory. huella fingerprints a folder tree, which proves that a refused
 * command changed nothing. valor and the engine's tables read the results the way the program
 * would.
 */
#include "EjecutaDatos.h"
#include "core/Dinero.h"
#include "core/Utilidades.h"
#include "data/Claves.h"
#include "data/Esquema.h"
#include "engine/Motor.h"


#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QSysInfo>
#include <QTest>
#include <cmath>

namespace {

// SHA-256 over every entry's name, taken in name order, plus each file's contents. Subfolders are
// folded in recursively as their own digest. Any file that is added, removed, renamed or edited
// therefore changes the result. A file that cannot be opened adds only its name.
QByteArray huella(const QString& carpeta)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    QDir dir(carpeta);
    for (const QString& f : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        h.addData(f.toUtf8());
        const QFileInfo fi(dir.filePath(f));
        if (fi.isDir()) {
            h.addData(huella(fi.filePath()));
        } else {
            QFile file(fi.filePath());
            if (file.open(QIODevice::ReadOnly))
                h.addData(file.readAll());
        }
    }
    return h.result();
}

// One value of an SQL statement over a folder of tables.
QVariant valor(const QString& carpeta, const QString& sql)
{
    // No session is set. Only the first field of the first row is read.
    motor::Query q;
    q.setFolder(carpeta);
    q.addLine(sql);
    q.open();
    const QVariant v = q.field(0)->value();
    q.close();
    return v;
}

} // namespace

class TestHerramienta : public QObject {
    Q_OBJECT
private slots:
    void crear();
    void crearConUsuarioYClave();
    void segundoCrearNoToca_data();
    void segundoCrearNoToca();
    void demo();
    void demoDeterminista();
    void demoEnEuros_data();
    void demoEnEuros();
    void demoSinCarpetaMaestra();
    void argumentos_data();
    void argumentos();
    void copiaYRestaura();
    void copiaRechazada_data();
    void copiaRechazada();
    void restauraRechazada();
    void restauraDesconfiada();
};

// A new master folder must hold Empresa.db, Usuario.DB and one template under tablas/ for each
// company table in the schema. Each template has the schema's field count and no rows. The only
// user is ADM, "Administrador", with no password.
void TestHerramienta::crear()
{
    QTemporaryDir dir;
    const QString base = dir.path() + "/maestra";
    const Salida s = ejecuta({"crear", base});
    QCOMPARE(s.codigo, 0);
    QVERIFY(QFile::exists(base + "/Empresa.db"));
    QVERIFY(QFile::exists(base + "/Usuario.DB"));
    for (const QString& n : esquema::tablasEmpresa()) {
        const esquema::Tabla& t = esquema::tabla(n);
        const QString f = base + "/tablas/" + t.fichero;
        QVERIFY2(QFile::exists(f), qPrintable(f));
        QCOMPARE(motor::Database::fieldDefs(f).size(), t.definicion().fields.size());
        QCOMPARE(valor(base + "/tablas", "SELECT count(*) FROM " + t.nombre).toInt(), 0);
    }
    QCOMPARE(valor(base, "SELECT count(*) FROM Empresa").toInt(), 0);
    QCOMPARE(valor(base, "SELECT count(*) FROM Usuario").toInt(), 1);
    QCOMPARE(valor(base, "SELECT Codigo FROM Usuario").toString(), QStringLiteral("ADM"));
    QCOMPARE(valor(base, "SELECT Nombre FROM Usuario").toString(), QStringLiteral("Administrador"));
    QCOMPARE(valor(base, "SELECT Tipo FROM Usuario").toString(), QStringLiteral("Administrador"));
    QVERIFY(!claves::tieneClave(valor(base, "SELECT Clave FROM Usuario")));
}

void TestHerramienta::crearConUsuarioYClave()
{
    QTemporaryDir dir;
    // The password holds ñ, a single quote and a double quote, so it must pass through argument
    // handling and SQL without being cut or escaped away.
    const QString clave = QStringLiteral("Muñeca'7\"");
    const Salida s = ejecuta({"crear", dir.path(), "--codigo", "jefe", "--nombre", "Jefa de Ventas", "--clave", clave});
    QCOMPARE(s.codigo, 0);
    QVERIFY(!s.out.contains(clave) && !s.err.contains(clave));
    // The code is stored uppercased: "jefe" becomes "JEFE".
    QCOMPARE(valor(dir.path(), "SELECT Codigo FROM Usuario").toString(), QStringLiteral("JEFE"));
    const QVariant guardada = valor(dir.path(), "SELECT Clave FROM Usuario");
    // The stored value is checked by verification only. Neither the tool's output nor the raw
    // bytes of the users file may contain the password's UTF-8 text.
    QVERIFY(claves::verifica(guardada, clave));
    QVERIFY(!claves::verifica(guardada, "otra"));
    QFile f(dir.path() + "/Usuario.DB");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains(clave.toUtf8()));
}

void TestHerramienta::segundoCrearNoToca_data()
{
    QTest::addColumn<QString>("existente");
    // An empty row means a folder made by a first crear. The other rows leave just one file
    // behind: a lowercase usuario.db, so the refusal must hold regardless of letter case, or a
    // single template.
    QTest::newRow("carpeta ya creada") << "";
    QTest::newRow("solo usuarios, en minúsculas") << "usuario.db";
    QTest::newRow("solo una plantilla") << "tablas/Venta.db";
}

void TestHerramienta::segundoCrearNoToca()
{
    QFETCH(QString, existente);
    QTemporaryDir dir;
    if (existente.isEmpty()) {
        QCOMPARE(ejecuta({"crear", dir.path()}).codigo, 0);
    } else {
        // Creates the parent folder first, because "tablas/Venta.db" needs it.
        QDir().mkpath(QFileInfo(dir.filePath(existente)).path());
        QFile f(dir.filePath(existente));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("datos del usuario");
    }
    // The second crear must fail with a positive code, give the message, and leave every byte of
    // the folder as it was.
    const QByteArray antes = huella(dir.path());
    const Salida s = ejecuta({"crear", dir.path(), "--clave", "x"});
    QVERIFY(s.codigo > 0);
    QVERIFY2(s.err.contains("ya contiene tablas maestras"), qPrintable(s.err));
    QCOMPARE(huella(dir.path()), antes);
}

void TestHerramienta::demo()
{
    QTemporaryDir dir;
    QCOMPARE(ejecuta({"crear", dir.path()}).codigo, 0);
    // The demo builds 500 sales per unit of scale: 500 by default here, 1,500 at scale 3, and
    // 100,000 at scale 200.
    const Salida s = ejecuta({"demo", dir.path(), "--pesetas"});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    const QString emp = dir.path() + "/Emp1";

    // The engine opens the company and its joins as the program does.
    motor::Database db(nullptr, "Provenda");
    db.setPath(emp);
    db.open();
    QCOMPARE(db.tableNames().size(), esquema::tablasEmpresa().size());
    auto cuenta = [&](const QString& sql) {
        motor::Query q;
        q.setDatabase(&db);
        q.addLine(sql);
        q.open();
        return q.field(0)->asInteger();
    };
    QCOMPARE(cuenta("SELECT count(*) FROM Venta"), 500);
    // A join count equal to the sales count shows that every sale's client, representative and
    // device exist.
    QCOMPARE(cuenta("SELECT count(*) FROM Venta c, Comercial co, Cliente cl, Aparato ap WHERE c.CodigoCliente = cl.Codigo"
                    " AND c.CodigoComercial = co.Codigo AND c.CodigoAparato = ap.Codigo"), 500);
    QVERIFY(cuenta("SELECT count(*) FROM Comercial") >= 10);
    QVERIFY(cuenta("SELECT count(*) FROM Cliente") >= 100);
    for (const char* t : {"Aparato", "Plus", "Cobro", "Gasto", "Extra", "Factura"})
        QVERIFY2(cuenta(QStringLiteral("SELECT count(*) FROM %1").arg(t)) > 0, t);
    QCOMPARE(cuenta("SELECT count(*) FROM Cobro c, Cliente cl WHERE c.CodigoCliente = cl.Codigo"),
             cuenta("SELECT count(*) FROM Cobro"));

    // Valid NIF letters; euro twins at 166.386.
    motor::Table com;
    com.setDatabase(&db);
    com.setTableName("Comercial.DB");
    com.open();
    // Each NIF is eight characters, a '-' and a letter, and the letter must be LetraNif of the
    // first eight characters.
    for (com.first(); !com.eof(); com.next()) {
        const QString nif = com.fieldByName("NIF")->asString();
        QCOMPARE(nif.size(), 10);
        QCOMPARE(nif.at(8), QLatin1Char('-'));
        QCOMPARE(LetraNif(nif.left(8)), nif.at(9));
    }
    motor::Table ven;
    ven.setDatabase(&db);
    ven.setTableName("Venta.db");
    ven.open();
    for (ven.first(); !ven.eof(); ven.next()) {
        const double pts = ven.fieldByName("Importe")->asFloat();
        QVERIFY(pts > 0);
        // Each euro amount times 166.386 must match the pesetas amount within 1e-6.
        QVERIFY(std::fabs(ven.fieldByName("ImporteE")->asFloat() * 166.386 - pts) < 1e-6);
        QVERIFY(ven.fieldByName("Fecha")->asDate().year() == 2004);
    }

    QCOMPARE(valor(dir.path(), "SELECT Codigo FROM Empresa").toInt(), 1);
    QCOMPARE(valor(dir.path(), "SELECT Moneda FROM Empresa").toString(), QStringLiteral("pta"));
    QCOMPARE(valor(dir.path(), "SELECT Cambio FROM Empresa").toDouble(), 166.386);
    QVERIFY(!valor(dir.path(), "SELECT Nombre FROM Empresa").toString().isEmpty());
    QCOMPARE(valor(dir.path(), "SELECT FechaAlta FROM Empresa").toDate(), QDate(2004, 1, 1));
    // A folder that has users gets none: the first run keeps ADM alone, with no password.
    QCOMPARE(valor(dir.path(), "SELECT group_concat(Codigo) FROM Usuario").toString(), QStringLiteral("ADM"));
    QVERIFY(!claves::tieneClave(valor(dir.path(), "SELECT Clave FROM Usuario")));
    QVERIFY(!s.out.contains("usuarios de demostración"));
    // This is the user count from the first run, checked again after the second demo.
    const int usuarios = 1;

    // A second demo adds Emp2 and leaves Emp1 and the users as they were.
    const QByteArray antes = huella(emp);
    const Salida s2 = ejecuta({"demo", dir.path()});
    QVERIFY2(s2.codigo == 0, qPrintable(s2.err));
    QVERIFY(QFileInfo(dir.path() + "/Emp2").isDir());
    QCOMPARE(huella(emp), antes);
    QCOMPARE(valor(dir.path(), "SELECT count(*) FROM Empresa").toInt(), 2);
    QCOMPARE(valor(dir.path(), "SELECT count(*) FROM Usuario").toInt(), usuarios);

    // Only a folder with no user at all gets the demo users.
    {
        motor::Query q;
        q.setFolder(dir.path());
        // All users are emptied, so the next demo finds none and adds its five. The inner ORDER BY
        // fixes the group_concat order to CON,LIS,MOD,RES,TOT.
        q.addLine("DELETE FROM Usuario");
        q.execSql();
    }
    const Salida s3 = ejecuta({"demo", dir.path()});
    QVERIFY2(s3.codigo == 0, qPrintable(s3.err));
    QVERIFY(s3.out.contains("5 usuarios de demostración añadidos"));
    QCOMPARE(valor(dir.path(), "SELECT group_concat(Codigo) FROM (SELECT Codigo FROM Usuario ORDER BY Codigo)").toString(),
             QStringLiteral("CON,LIS,MOD,RES,TOT"));
}

void TestHerramienta::demoDeterminista()
{
    QTemporaryDir a, b;
    // Two separate folders get the same scale-3 demo and must come out alike.
    for (const QTemporaryDir* d : {&a, &b}) {
        QCOMPARE(ejecuta({"crear", d->path()}).codigo, 0);
        QCOMPARE(ejecuta({"demo", d->path(), "--escala", "3", "--pesetas"}).codigo, 0);
    }
    // Count, sum, latest date and lowest client are joined into one text, so a single compare
    // covers all four. 3 × 500 gives the 1,500 sales.
    const QString sql = "SELECT count(*) || '|' || sum(Importe) || '|' || max(Fecha) || '|' || min(CodigoCliente) FROM Venta";
    QCOMPARE(valor(a.path() + "/Emp1", sql), valor(b.path() + "/Emp1", sql));
    QCOMPARE(valor(a.path() + "/Emp1", "SELECT count(*) FROM Venta").toInt(), 1500);
    QCOMPARE(valor(a.path() + "/Emp1", "SELECT group_concat(NIF) FROM Comercial"),
             valor(b.path() + "/Emp1", "SELECT group_concat(NIF) FROM Comercial"));
}

void TestHerramienta::demoEnEuros_data()
{
    QTest::addColumn<QDate>("hasta");
    QTest::addColumn<int>("escala");
    // The rows cover a year end, a leap day, and a mid-month date with scale 2.
    QTest::newRow("fin de año") << QDate(2026, 12, 31) << 1;
    QTest::newRow("29 de febrero") << QDate(2028, 2, 29) << 1;
    QTest::newRow("mediados de mes, escala 2") << QDate(2026, 6, 17) << 2;
}

// The present company: its records in the 15 months up to its last day, some
// on that day (the working date the windows start on), in euro cents with the
// pesetas twin converted once; the same day gives the same data.
void TestHerramienta::demoEnEuros()
{
    QFETCH(QDate, hasta);
    QFETCH(int, escala);
    const QStringList args{"--hasta", hasta.toString(Qt::ISODate), "--escala", QString::number(escala)};
    QTemporaryDir a, b;
    for (const QTemporaryDir* d : {&a, &b}) {
        QCOMPARE(ejecuta({"crear", d->path()}).codigo, 0);
        const Salida s = ejecuta(QStringList{"demo", d->path()} + args);
        QVERIFY2(s.codigo == 0, qPrintable(s.err));
    }
    const QString emp = a.path() + "/Emp1";
    QCOMPARE(valor(a.path(), "SELECT Moneda FROM Empresa").toString(), QStringLiteral("Euro"));
    QCOMPARE(valor(a.path(), "SELECT Cambio FROM Empresa").toDouble(), 166.386);
    // The company spans the whole calendar year of hasta, even for a mid-month hasta: 2026-06-17
    // gives 2026-01-01 to 2026-12-31.
    QCOMPARE(valor(a.path(), "SELECT FechaAlta FROM Empresa").toDate(), QDate(hasta.year(), 1, 1));
    QCOMPARE(valor(a.path(), "SELECT FechaBaja FROM Empresa").toDate(), QDate(hasta.year(), 12, 31));
    QCOMPARE(valor(emp, "SELECT count(*) FROM Venta").toInt(), 500 * escala);

    // The window starts 15 months back, with the start itself excluded. For example, 2026-12-31
    // gives 2025-09-30, 2028-02-29 gives 2026-11-29, and 2026-06-17 gives 2025-03-17.
    const QDate desde = hasta.addMonths(-15);
    const QList<std::pair<const char*, const char*>> fechas{
        {"Venta", "Fecha"}, {"Venta", "FechaInstalacion"}, {"Cobro", "Fecha"},
        {"Gasto", "Fecha"}, {"Extra", "Fecha"},             {"Factura", "Fecha"}};
    for (const auto& [tabla, campo] : fechas) {
        const QString donde = QStringLiteral("%1.%2").arg(tabla, campo);
        const QDate min = valor(emp, QStringLiteral("SELECT min(%1) FROM %2").arg(campo, tabla)).toDate();
        const QDate max = valor(emp, QStringLiteral("SELECT max(%1) FROM %2").arg(campo, tabla)).toDate();
        QVERIFY2(min > desde && max <= hasta, qPrintable(donde + ": " + min.toString() + " .. " + max.toString()));
    }
    // Each of these tables must have at least one record dated exactly hasta.
    for (const char* tabla : {"Venta", "Cobro", "Gasto", "Extra", "Factura"})
        QVERIFY2(valor(emp, QStringLiteral("SELECT count(*) FROM %1 WHERE Fecha = '%2'")
                                .arg(tabla, hasta.toString(Qt::ISODate))).toInt() > 0, tabla);

    // Every euro amount is whole cents, and its pesetas twin that amount at
    // the rate, rounded once.
    const QList<std::pair<const char*, const char*>> importes{
        {"Aparato", "ImporteComision"}, {"Aparato", "ImporteVenta"}, {"Aparato", "ImporteCompra"},
        {"Plus", "Importe"},            {"Venta", "Importe"},        {"Cobro", "Importe"},
        {"Gasto", "Importe"},           {"Extra", "Importe"},        {"Factura", "ImporteBase"}};
    for (const auto& [tabla, campo] : importes) {
        motor::Query q;
        q.setFolder(emp);
        q.addLine(QStringLiteral("SELECT %1, %1E FROM %2").arg(campo, tabla));
        q.open();
        QVERIFY2(!q.isEmpty(), tabla);
        for (q.first(); !q.eof(); q.next()) {
            const double e = q.field(1)->asFloat();
            // The euro value is rounded to cents. It must be positive and lie within 1e-6 of a
            // whole cent. Its pesetas twin must equal those cents converted once through Dinero at
            // 166.386, not a separately rounded figure.
            const qint64 cts = std::llround(e * 100);
            QVERIFY2(cts > 0 && std::fabs(e * 100 - double(cts)) < 1e-6, qPrintable(QStringLiteral("%1.%2E %3").arg(tabla, campo).arg(e)));
            QCOMPARE(q.field(0)->asFloat(), Dinero::centimos(cts).en(Moneda::Pesetas, 166.386).real());
        }
    }
    // An invoice's VAT, withholding and total follow its base in each currency.
    motor::Query f;
    f.setFolder(emp);
    f.addLine("SELECT ImporteBaseE, PorcentajeIVA, PorcentajeRetencion, ImporteIVAE, ImporteRetencionE, TotalFacturaE FROM Factura");
    f.open();
    for (f.first(); !f.eof(); f.next()) {
        // VAT and withholding are Dinero percentages of the base in cents. The total is base plus
        // VAT minus withholding, compared with the stored euro columns.
        const Dinero base = Dinero::centimos(std::llround(f.field(0)->asFloat() * 100));
        const Dinero iva = base.porcentaje(f.field(1)->asFloat()), ret = base.porcentaje(f.field(2)->asFloat());
        QCOMPARE(f.field(3)->asFloat(), iva.real());
        QCOMPARE(f.field(4)->asFloat(), ret.real());
        QCOMPARE(f.field(5)->asFloat(), (base + iva - ret).real());
    }

    // The listings whose date boxes start on the working date have data on
    // that day (1 would be "El listado actual no tiene datos.").
    const QString dia = hasta.toString("dd/MM/yy");
    // Each listing is run over the single day hasta in dd/MM/yy form and must exit with 0. The CSV
    // files land in the folder.
    for (const char* modo : {"cobros", "ventas", "gastos", "extras", "facturas"}) {
        const Salida l = ejecuta({"listado", a.path(), "--empresa", "1", "--modo", modo, "--desde-fecha", dia,
                                  "--hasta-fecha", dia, "--csv", a.filePath(QStringLiteral("%1.csv").arg(modo))});
        QVERIFY2(l.codigo == 0, qPrintable(QStringLiteral("%1: %2").arg(modo, l.err)));
    }

    // group_concat compares the whole list of clients, not just the lowest one as in the pesetas
    // test.
    const QString sql = "SELECT count(*) || '|' || sum(ImporteE) || '|' || max(Fecha) || '|' || group_concat(CodigoCliente) FROM Venta";
    QCOMPARE(valor(b.path() + "/Emp1", sql), valor(emp, sql));
}

void TestHerramienta::demoSinCarpetaMaestra()
{
    QTemporaryDir dir;
    // Without a prior crear, the demo exits with 1, points to the crear command, and creates no
    // Emp1.
    const Salida s = ejecuta({"demo", dir.path()});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains("provenda-datos crear"), qPrintable(s.err));
    QVERIFY(!QFileInfo(dir.path() + "/Emp1").exists());
}

void TestHerramienta::argumentos_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("codigo");
    // Usage errors exit with 2. The five-letter code passes parsing and is refused afterwards with
    // 1. @TMP stands for the test's temporary directory.
    QTest::newRow("sin orden") << QStringList{} << 2;
    QTest::newRow("orden desconocida") << QStringList{"borrar", "x"} << 2;
    QTest::newRow("sin carpeta") << QStringList{"crear"} << 2;
    QTest::newRow("opcion ajena") << QStringList{"demo", "x", "--clave", "k"} << 2;
    QTest::newRow("escala no numerica") << QStringList{"demo", "x", "--escala", "mucha"} << 2;
    QTest::newRow("hasta en otra forma") << QStringList{"demo", "x", "--hasta", "31/12/2026"} << 2;
    QTest::newRow("hasta imposible") << QStringList{"demo", "x", "--hasta", "2026-02-30"} << 2;
    QTest::newRow("hasta con pesetas") << QStringList{"demo", "x", "--hasta", "2026-12-31", "--pesetas"} << 2;
    QTest::newRow("codigo largo") << QStringList{"crear", "@TMP", "--codigo", "ABCDE"} << 1;
    QTest::newRow("copia sin empresa") << QStringList{"copia", "@TMP", "@TMP/destino"} << 2;
    QTest::newRow("copia sin destino") << QStringList{"copia", "@TMP", "--empresa", "1"} << 2;
    QTest::newRow("restaura sin origen") << QStringList{"restaura", "@TMP"} << 2;
    QTest::newRow("crear con palabra de mas") << QStringList{"crear", "@TMP", "otra"} << 2;
}

void TestHerramienta::argumentos()
{
    QFETCH(QStringList, args);
    QFETCH(int, codigo);
    QTemporaryDir dir;
    args.replaceInStrings("@TMP", dir.path());
    const Salida s = ejecuta(args);
    QCOMPARE(s.codigo, codigo);
    // Every refusal writes to standard error and must not create Usuario.DB, not even in the crear
    // rows.
    QVERIFY(!s.err.isEmpty());
    QVERIFY(!QFile::exists(dir.path() + "/Usuario.DB"));
}

namespace {
int filas(const QString& carpeta, const QString& tabla)
{
    return valor(carpeta, QStringLiteral("select count(*) from ") + tabla).toInt();
}
} // namespace

// A nightly backup and its restore: over the company after its sales were
// lost, and into a fresh master folder that does not know the company.
void TestHerramienta::copiaYRestaura()
{
    QTemporaryDir dir;
    // m ends with '/', so company folders are appended as "Emp1".
    const QString m = dir.path() + "/m/", copiaDir = dir.path() + "/copias/lunes";
    QCOMPARE(ejecuta({"crear", m}).codigo, 0);
    QCOMPARE(ejecuta({"demo", m}).codigo, 0);
    const int ventas = filas(m + "Emp1", "Venta");
    QVERIFY(ventas > 0);

    Salida s = ejecuta({"copia", m, "--empresa", "1", copiaDir});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    // The backup writes CS.ini both into the backup folder and into the company folder.
    QVERIFY(QFile::exists(copiaDir + "/CS.ini"));
    QVERIFY(QFile::exists(m + "Emp1/CS.ini"));
    QCOMPARE(filas(copiaDir, "Venta"), ventas);

    {
        motor::Query q;
        q.setFolder(m + "Emp1");
        q.addLine("delete from Venta");
        q.execSql();
    }
    QCOMPARE(filas(m + "Emp1", "Venta"), 0);
    s = ejecuta({"restaura", m, copiaDir});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QCOMPARE(filas(m + "Emp1", "Venta"), ventas);
    // After a restore, no work folder named Emp1.restaurando or Emp1.anterior may remain next to
    // the company.
    QVERIFY(!QFileInfo::exists(m + "Emp1.restaurando"));
    QVERIFY(!QFileInfo::exists(m + "Emp1.anterior"));

    const QString nueva = dir.path() + "/nueva/";
    // The fresh master folder has no company 1, so the restore must register it with the same name
    // as the source folder's company 1.
    QCOMPARE(ejecuta({"crear", nueva}).codigo, 0);
    s = ejecuta({"restaura", nueva, copiaDir});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QVERIFY(s.out.contains("Se ha dado de alta la empresa 1"));
    QCOMPARE(filas(nueva + "Emp1", "Venta"), ventas);
    QCOMPARE(valor(nueva, "select Nombre from Empresa where Codigo = 1"),
             valor(m, "select Nombre from Empresa where Codigo = 1"));
}

void TestHerramienta::copiaRechazada_data()
{
    QTest::addColumn<QString>("destino");
    // Refused destinations include the company folder or anything inside it, the master folder and
    // its templates, system paths, an empty path, NET, and a leftover .anterior folder. Paths that
    // reach the master folder through the symbolic link are refused too. @M and @T are replaced in
    // the test.
    QTest::newRow("carpeta de la empresa") << "@M/Emp1";
    QTest::newRow("dentro de la empresa") << "@M/Emp1/copia";
    QTest::newRow("carpeta maestra") << "@M";
    QTest::newRow("plantillas") << "@M/tablas";
    QTest::newRow("raiz") << "/";
    QTest::newRow("sistema") << "/usr";
    QTest::newRow("dentro del sistema") << "/etc/cron.d";
    QTest::newRow("vacia") << "";
    QTest::newRow("NET") << "@M/NET";
    QTest::newRow("restauracion anterior") << "@T/Emp1.anterior";
    // "enlace" is a symbolic link to the master folder.
    QTest::newRow("enlace a otra empresa") << "@T/enlace/Emp7";
    QTest::newRow("enlace a la empresa") << "@T/enlace/Emp1/copia";
}

void TestHerramienta::copiaRechazada()
{
    QFETCH(QString, destino);
    QTemporaryDir dir;
    const QString m = dir.path() + "/m";
    QCOMPARE(ejecuta({"crear", m}).codigo, 0);
    QCOMPARE(ejecuta({"demo", m}).codigo, 0);
    // "enlace" points to m, so "@T/enlace/Emp1/copia" resolves inside the company.
    QVERIFY(QFile::link(m, dir.path() + "/enlace"));
    const QByteArray antes = huella(m + "/Emp1");
    QDir().mkpath(m + "/NET");   // the tool's seat makes it
    // The listing is taken after NET exists, so only entries created by the copy attempt would
    // show as a difference.
    const QStringList carpetas = QDir(m).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    destino.replace("@M", m).replace("@T", dir.path());
    const Salida s = ejecuta({"copia", m, "--empresa", "1", destino});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains("No se puede realizar la copia de seguridad en la ruta especificada"), qPrintable(s.err));
    QCOMPARE(huella(m + "/Emp1"), antes);
    QCOMPARE(QDir(m).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), carpetas);
    // This covers the empty destination: no CS.ini may be written to the current folder.
    QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/CS.ini"));
}

// A folder without a backup record, and a backup with a damaged table: the
// company stays exactly as it was.
void TestHerramienta::restauraRechazada()
{
    QTemporaryDir dir;
    const QString m = dir.path() + "/m/", copiaDir = dir.path() + "/copia";
    QCOMPARE(ejecuta({"crear", m}).codigo, 0);
    QCOMPARE(ejecuta({"demo", m}).codigo, 0);
    QCOMPARE(ejecuta({"copia", m, "--empresa", "1", copiaDir}).codigo, 0);
    const QByteArray antes = huella(m + "Emp1");

    // Another seat (this process) with the company open, without any table:
    // the restore names it and changes nothing; once it closes, the restore goes ahead.
    {
        // This session opens Emp1 under user Lucía without any table. The refusal must name her
        // and this host, and leave the company unchanged. Once the database closes, the same
        // restore succeeds.
        motor::Session otro("otro");
        otro.setNetDir(m + "NET");
        otro.setUserName("Lucía");
        otro.open();
        motor::Database db(&otro, "Provenda");
        db.setPath(m + "Emp1");
        db.open();
        const Salida ocupada = ejecuta({"restaura", m, copiaDir});
        QCOMPARE(ocupada.codigo, 1);
        QVERIFY2(ocupada.err.contains("mientras otros puestos tengan abierta la empresa 1 - "), qPrintable(ocupada.err));
        QVERIFY2(ocupada.err.contains(": Lucía (" + QSysInfo::machineHostName() + ")."), qPrintable(ocupada.err));
        QCOMPARE(huella(m + "Emp1"), antes);
        db.close();
        QCOMPARE(ejecuta({"restaura", m, copiaDir}).codigo, 0);
    }
    // This fingerprint of the restored company is the baseline for the refusals that follow.
    const QByteArray restaurada = huella(m + "Emp1");

    // The temporary directory holds the master and backup folders but no CS.ini of its own, so it
    // is not accepted as a backup.
    Salida s = ejecuta({"restaura", m, dir.path()});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains("no contiene una copia de seguridad"), qPrintable(s.err));

    QFile venta(copiaDir + "/Venta.db");
    QVERIFY(venta.open(QIODevice::ReadWrite));
    // Overwrites 4096 bytes from the midpoint of the backup's Venta.db. The restore must refuse
    // and leave the company as restored above, with no work folder left behind.
    venta.seek(venta.size() / 2);
    venta.write(QByteArray(4096, '\x5a'));
    venta.close();
    s = ejecuta({"restaura", m, copiaDir});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains("La empresa no se ha modificado."), qPrintable(s.err));
    QCOMPARE(huella(m + "Emp1"), restaurada);
    QVERIFY(!QFileInfo::exists(m + "Emp1.restaurando"));
}

// The backup's record is not trusted: the company is the manifest's, an
// edited record is refused, a record without a manifest whose codes disagree
// or are not codes creates nothing; a backup of an older version (no
// manifest) needs --sin-manifiesto, and one of another company of the same
// code --reemplaza with the name of the company it replaces.
void TestHerramienta::restauraDesconfiada()
{
    QTemporaryDir dir;
    const QString m = dir.path() + "/m/", copiaDir = dir.path() + "/copia";
    QCOMPARE(ejecuta({"crear", m}).codigo, 0);
    QCOMPARE(ejecuta({"demo", m}).codigo, 0);
    QCOMPARE(ejecuta({"copia", m, "--empresa", "1", copiaDir}).codigo, 0);
    QVERIFY(QFile::exists(copiaDir + "/Manifiesto.json"));
    // An extra file that is not a company table is put into the backup. The successful restore
    // below must not carry it into Emp1.
    QFile notas(copiaDir + "/notas.db");
    QVERIFY(notas.open(QIODevice::WriteOnly));
    notas.write("no es de la empresa");
    notas.close();
    {
        motor::Query q;
        q.setFolder(m + "Emp1");
        // Emptying Venta lets a successful restore show itself as rows greater than 0.
        q.addLine("delete from Venta");
        q.execSql();
    }
    const QByteArray antes = huella(m + "Emp1");
    const QString cs = copiaDir + "/CS.ini";
    QFile f(cs);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    f.close();
    // Rewrites CS.ini from its original bytes, replacing "ID=1" and "Ruta=1" with the given
    // values.
    auto registro = [&](const QByteArray& id, const QByteArray& ruta) {
        QByteArray t = original;
        t.replace(QByteArray("ID=1"), "ID=" + id);
        t.replace(QByteArray("Ruta=1"), "Ruta=" + ruta);
        QFile w(cs);
        QVERIFY(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(t);
    };
    // Each refusal must exit with 1, give its message plus "La empresa no se ha modificado.", and
    // keep Emp1's fingerprint. It must also create no company folder or work folder and register
    // no second company.
    auto sinCambios = [&](const Salida& s, const char* texto) {
        QCOMPARE(s.codigo, 1);
        QVERIFY2(s.err.contains(QString::fromUtf8(texto)) && s.err.contains("La empresa no se ha modificado."),
                 qPrintable(s.err));
        QCOMPARE(huella(m + "Emp1"), antes);
        for (const char* c : {"Emp2", "Emp0", "Emp-1", "Emp1.restaurando", "Emp1.anterior"})
            QVERIFY2(!QFileInfo::exists(m + c), c);
        QCOMPARE(valor(m, "select count(*) from Empresa").toInt(), 1);
    };

    registro("2", "2");
    // With the manifest present, any edit to the record is refused.
    sinCambios(ejecuta({"restaura", m, copiaDir}), "el fichero CS.ini no es el que se copió");
    // The manifest is moved out. From here on, the record alone decides: mismatched codes, 0 and
    // -1 are all refused.
    QVERIFY(QFile::rename(copiaDir + "/Manifiesto.json", dir.path() + "/Manifiesto.json"));
    registro("2", "1");
    sinCambios(ejecuta({"restaura", m, copiaDir}), "no es coherente: indica las empresas 2 y 1");
    registro("0", "0");
    sinCambios(ejecuta({"restaura", m, copiaDir}), "indica un código de empresa no válido (0)");
    registro("-1", "-1");
    sinCambios(ejecuta({"restaura", m, copiaDir}), "indica un código de empresa no válido (-1)");
    registro("1", "1");
    // A consistent record without a manifest is refused until --sin-manifiesto is given. With that
    // option it restores the sales but not notas.db.
    sinCambios(ejecuta({"restaura", m, copiaDir}), "Para restaurarla, repita la orden con --sin-manifiesto.");
    Salida s = ejecuta({"restaura", m, copiaDir, "--sin-manifiesto"});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QVERIFY(filas(m + "Emp1", "Venta") > 0);
    QVERIFY(!QFileInfo::exists(m + "Emp1/notas.db"));

    // The manifest back; company 1 now bears another name.
    QVERIFY(QFile::rename(dir.path() + "/Manifiesto.json", copiaDir + "/Manifiesto.json"));
    // The original name is kept to build the expected message.
    const QString nombre = valor(m, "select Nombre from Empresa where Codigo = 1").toString();
    {
        motor::Query q;
        q.setFolder(m);
        q.addLine("update Empresa set Nombre = 'Riegos Sur' where Codigo = 1");
        q.execSql();
        // The query is closed and its SQL cleared before it is reused on Emp1.
        q.close();
        q.setFolder(m + "Emp1");
        q.clearSql();
        q.addLine("delete from Venta");
        q.execSql();
    }
    const QByteArray vacia = huella(m + "Emp1");
    // With the names differing, the restore names both companies and the --reemplaza option and
    // leaves Emp1 unchanged. Given the current name, it goes ahead.
    s = ejecuta({"restaura", m, copiaDir});
    QCOMPARE(s.codigo, 1);
    QVERIFY2(s.err.contains(QStringLiteral("La copia de seguridad es de la empresa 1 - %1, pero la empresa 1 de esta "
                                           "carpeta de datos es Riegos Sur. Para reemplazarla, repita la orden con "
                                           "--reemplaza \"Riegos Sur\".")
                                .arg(nombre)),
             qPrintable(s.err));
    QCOMPARE(huella(m + "Emp1"), vacia);
    s = ejecuta({"restaura", m, copiaDir, "--reemplaza", "Riegos Sur"});
    QVERIFY2(s.codigo == 0, qPrintable(s.err));
    QVERIFY(filas(m + "Emp1", "Venta") > 0);
}

QTEST_GUILESS_MAIN(TestHerramienta)
#include "tst_herramienta.moc"
