/*
 * Checks the schema catalog in esquema: each table's file name, folder, object and query names,
 * lookup by any of those names, field labels in the table and in its query, rules every table must
 * keep, the engine definition built from a table, the query SQL, and finding a table's file
 * whatever the case of its name. Each data-driven slot pairs a _data method that adds rows with a
 * test method that reads them through QFETCH under the same column names. Only the last slot
 * touches the disk, writing one empty file in a temporary directory.
 */
#include "data/Esquema.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using esquema::Carpeta;
using motor::FieldType;

class TestEsquema : public QObject {
    Q_OBJECT
private slots:
    void tablas_data();
    void tablas();
    void buscaPorCualquierNombre();
    void etiquetas_data();
    void etiquetas();
    void coherencia();
    void definicion();
    void consultas();
    void ficheroSinMayusculas();
};

void TestEsquema::tablas_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("fichero");
    QTest::addColumn<int>("carpeta");
    QTest::addColumn<QString>("objeto");
    QTest::addColumn<QString>("consulta");
    // Folders go in as int because tablas() compares int(t.carpeta) with this column.
    const int E = int(Carpeta::Empresa), M = int(Carpeta::Maestra);
    QTest::newRow("Comercial") << "Comercial" << "Comercial.DB" << E << "TComercial" << "TCComercial";
    QTest::newRow("Cliente") << "Cliente" << "Cliente.DB" << E << "TCliente" << "TCCliente";
    QTest::newRow("Aparato") << "Aparato" << "Aparato.DB" << E << "TAparato" << "TCAparato";
    QTest::newRow("Plus") << "Plus" << "Plus.DB" << E << "TPlus" << "TCPlus";
    // Venta, Factura and Empresa expect a lowercase .db while the others expect .DB, so these rows
    // pin the exact spelling stored for each file.
    QTest::newRow("Venta") << "Venta" << "Venta.db" << E << "TVenta" << "TCVenta";
    QTest::newRow("Cobro") << "Cobro" << "Cobro.DB" << E << "TCobro" << "TCCobro";
    // Gasto is the one row whose object and query names are not T and TC plus its nombre, so the
    // catalog entry must hold them itself.
    QTest::newRow("Gasto") << "Gasto" << "Gasto.DB" << E << "TComercialGasto" << "TCComercialGasto";
    QTest::newRow("Extra") << "Extra" << "Extra.DB" << E << "TExtra" << "TCExtra";
    QTest::newRow("Factura") << "Factura" << "Factura.db" << E << "TFactura" << "TCFactura";
    QTest::newRow("Usuario") << "Usuario" << "Usuario.DB" << M << "TUsuario" << "TCUsuario";
    QTest::newRow("Empresa") << "Empresa" << "Empresa.db" << M << "TEmpresa" << "TCEmpresa";
}

void TestEsquema::tablas()
{
    QFETCH(QString, nombre);
    QFETCH(QString, fichero);
    QFETCH(int, carpeta);
    QFETCH(QString, objeto);
    QFETCH(QString, consulta);
    // tabla() returns a reference into the catalog; an unknown name throws EDatabaseError, as
    // buscaPorCualquierNombre checks.
    const esquema::Tabla& t = esquema::tabla(nombre);
    QCOMPARE(t.fichero, fichero);
    QCOMPARE(int(t.carpeta), carpeta);
    QCOMPARE(t.objeto, objeto);
    QCOMPARE(t.consulta, consulta);
    // The totals repeat in every row: 15 tables in all, 13 returned by tablasEmpresa(), more than
    // the eleven rows listed here, so adding or removing any table fails each row.
    QCOMPARE(esquema::tablas().size(), 15);
    QCOMPARE(esquema::tablasEmpresa().size(), 13);
}

void TestEsquema::buscaPorCualquierNombre()
{
    // buscaTabla matches the file, object or query name as well as nombre, ignoring case: venta.DB
    // finds Venta by its file, tcomercialgasto finds Gasto by its object, TCFactura finds Factura
    // by its query.
    QCOMPARE(esquema::buscaTabla("venta.DB")->nombre, QStringLiteral("Venta"));
    QCOMPARE(esquema::buscaTabla("tcomercialgasto")->nombre, QStringLiteral("Gasto"));
    QCOMPARE(esquema::buscaTabla("TCFactura")->nombre, QStringLiteral("Factura"));
    // Text that is not exactly one of those names gives null, not a match on its first word.
    QVERIFY(!esquema::buscaTabla("Comercial; drop table Venta"));
    // For the same miss tabla() throws where buscaTabla returns null.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, esquema::tabla("Nada"));
    // campo() ignores case for both table and field (comercial, nif finds NIF) and gives null when
    // either is unknown.
    QVERIFY(esquema::campo("comercial", "nif"));
    QVERIFY(!esquema::campo("Comercial", "Nada"));
    QVERIFY(!esquema::campo("Nada", "NIF"));
}

void TestEsquema::etiquetas_data()
{
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("deTabla");
    QTest::addColumn<QString>("deConsulta");
    // An empty expectation marks a field that one view lacks: a lookup such as NombreComercial has
    // a table label but none in the query, a joined column such as Comercial exists only in the
    // query.
    QTest::newRow("nif") << "Comercial" << "NIF" << "N.I.F." << "N.I.F.";
    QTest::newRow("codigo") << "Comercial" << "Codigo" << "Código" << "Código";
    // A field with no label of its own shows its name.
    QTest::newRow("sin etiqueta") << "Venta" << "Fecha" << "Fecha" << "Fecha";
    QTest::newRow("euros") << "Aparato" << "ImporteVentaE" << "Importe Venta (€)" << "Importe Venta (€)";
    // Clave, FechaAlta and FechaBaja keep their name in the table but take another label in the
    // query.
    QTest::newRow("clave") << "Usuario" << "Clave" << "Clave" << "Contraseña";
    QTest::newRow("inicio") << "Empresa" << "FechaAlta" << "FechaAlta" << "Inicio";
    QTest::newRow("fin") << "Empresa" << "FechaBaja" << "FechaBaja" << "Fin";
    QTest::newRow("email") << "Cliente" << "EMail" << "EMail" << "E-Mail";
    QTest::newRow("busqueda") << "Venta" << "NombreComercial" << "Nombre Comercial" << "";
    QTest::newRow("unida comercial") << "Factura" << "Comercial" << "" << "Comercial";
    QTest::newRow("unida aparato") << "Venta" << "Aparato" << "" << "Aparato";
    // Cobro and Gasto have no such column in either view, so both labels are empty.
    QTest::newRow("cobro sin aparato") << "Cobro" << "Aparato" << "" << "";
    QTest::newRow("gasto cliente") << "Gasto" << "Cliente" << "" << "";
}

void TestEsquema::etiquetas()
{
    QFETCH(QString, tabla);
    QFETCH(QString, campo);
    QFETCH(QString, deTabla);
    QFETCH(QString, deConsulta);
    QCOMPARE(esquema::etiqueta(tabla, campo), deTabla);
    QCOMPARE(esquema::etiquetaConsulta(tabla, campo), deConsulta);
}

// Rules every table must keep: a key, euro twins, masks, lookups that resolve.
void TestEsquema::coherencia()
{
    for (const esquema::Tabla& t : esquema::tablas()) {
        // Every table needs a Codigo key that is a stored field, not a lookup.
        const esquema::Campo* clave = t.campo("Codigo");
        QVERIFY2(clave && !clave->esBusqueda(), qPrintable(t.nombre));
        for (const esquema::Campo& c : t.campos) {
            const QString donde = t.nombre + "." + c.nombre;
            // A peseta field needs its euro twin, named by campoEuros, typed Float and formatted
            // with FormatoEuros.
            if (c.esPesetas()) {
                const esquema::Campo* e = t.campo(t.campoEuros(c.nombre));
                QVERIFY2(e, qPrintable(donde));
                QCOMPARE(e->tipo, FieldType::Float);
                QCOMPARE(e->formato, esquema::FormatoEuros);
            }
            // Every Date field carries the shared date mask.
            if (c.tipo == FieldType::Date)
                QCOMPARE(c.mascara, esquema::MascaraFecha);
            // A lookup must be keyed by a stored field of its own table and read from a
            // company-folder table that has the result field; LIVA is the one name also allowed as
            // a query column.
            if (c.esBusqueda()) {
                const esquema::Campo* k = t.campo(c.busqueda->campoClave);
                QVERIFY2(k && !k->esBusqueda(), qPrintable(donde));
                const esquema::Tabla* o = esquema::buscaTabla(c.busqueda->tablaOrigen);
                QVERIFY2(o && o->carpeta == Carpeta::Empresa, qPrintable(donde));
                // QVERIFY2 returns from the slot when it fails, so o is only dereferenced here
                // once found.
                QVERIFY2(o->campo(c.busqueda->campoResultado), qPrintable(donde));
                QVERIFY2(!t.campoConsulta(c.nombre) || c.nombre == "LIVA", qPrintable(donde));
            }
        }
    }
    QCOMPARE(esquema::campo("Venta", "Cobrada")->textosBool, esquema::TextosSiNo);
    QCOMPARE(esquema::campo("Comercial", "IVA")->textosBool, esquema::TextosSiNo);
    QCOMPARE(esquema::campo("Comercial", "NIF")->ancho, 12);
    // A lookup's result field need not share its name: DNIComercial shows the NIF.
    QCOMPARE(esquema::campo("Factura", "DNIComercial")->busqueda->campoResultado, QStringLiteral("NIF"));
    // campoEuros adds E to a peseta field's name and gives an empty string for any other field.
    QCOMPARE(esquema::tabla("Aparato").campoEuros("ImporteComision"), QStringLiteral("ImporteComisionE"));
    QCOMPARE(esquema::tabla("Aparato").campoEuros("Nombre"), QString());
}

void TestEsquema::definicion()
{
    // definicion() drops the lookups, all named Nombre..., so Venta's 14 declared fields become 11
    // in the engine definition.
    const motor::TableDef v = esquema::tabla("Venta").definicion();
    QCOMPARE(v.fileName, QStringLiteral("Venta.db"));
    QCOMPARE(v.keyField, QStringLiteral("Codigo"));
    QCOMPARE(v.fields.size(), 11); // 14 declared, 3 lookups
    for (const motor::FieldDef& f : v.fields)
        QVERIFY(!f.name.startsWith("Nombre"));

    auto busca = [](const motor::TableDef& d, const QString& n) {
        for (const motor::FieldDef& f : d.fields)
            if (f.name == n)
                return f;
        return motor::FieldDef{};
    };
    const motor::TableDef c = esquema::tabla("Comercial").definicion();
    // Storage size is separate from the ancho of 12 checked in coherencia; Nombre and NIF are
    // required, the key is not.
    QCOMPARE(busca(c, "NIF").size, 20);
    QVERIFY(busca(c, "NIF").required);
    QVERIFY(busca(c, "Nombre").required);
    QVERIFY(!busca(c, "Codigo").required);
    QCOMPARE(busca(c, "CCCDC").size, 2);
    QCOMPARE(busca(c, "Observacion").type, FieldType::Memo);
    // A crypto_pwhash_str hash is about 100 characters.
    QVERIFY(busca(esquema::tabla("Usuario").definicion(), "Clave").size >= 100);
    QCOMPARE(busca(esquema::tabla("Cobro").definicion(), "Codigo").type, FieldType::AutoInc);
    QCOMPARE(busca(esquema::tabla("Empresa").definicion(), "Logotipo").type, FieldType::Graphic);
    QVERIFY(busca(esquema::tabla("Empresa").definicion(), "Nombre").required);
}

void TestEsquema::consultas()
{
    // Each query's lines, joined by spaces, must read from the table's lowercase name and never
    // name co.Comercial.
    for (const esquema::Tabla& t : esquema::tablas()) {
        const QString sql = t.sqlConsulta.join(' ');
        QVERIFY2(!sql.contains("co.Comercial"), qPrintable(t.consulta));
        QVERIFY2(sql.contains("from " + t.nombre.toLower()), qPrintable(t.consulta));
    }
    // Venta's query has five lines, the first matched character for character, double space
    // included: all of c plus co, cl and ap names as the Comercial, Cliente and Aparato columns.
    QCOMPARE(esquema::tabla("Venta").sqlConsulta.size(), 5);
    QCOMPARE(esquema::tabla("Venta").sqlConsulta.first(),
             QStringLiteral("select  c.*, co.Nombre Comercial, cl.Nombre Cliente, ap.Nombre Aparato"));
    QVERIFY(esquema::tabla("Factura").sqlConsulta.join(' ').contains("co.IVA LIVA"));
    // campoConsulta finds columns that exist only in the query: LIVA typed Boolean, Cliente sized
    // 150.
    QCOMPARE(esquema::campoConsulta("Factura", "LIVA")->tipo, FieldType::Boolean);
    QCOMPARE(esquema::campoConsulta("Venta", "Cliente")->tamano, 150);
}

void TestEsquema::ficheroSinMayusculas()
{
    QTemporaryDir dir;
    const esquema::Tabla& c = esquema::tabla("Comercial");
    // In an empty folder no file is found and the path uses the schema's spelling.
    QVERIFY(!esquema::existeFichero(dir.path(), c));
    QCOMPARE(esquema::rutaFichero(dir.path(), c), dir.path() + "/Comercial.DB");
    // A lowercase file on disk must still be found on a case-sensitive file system.
    QFile f(dir.path() + "/comercial.db");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // A folder ending in a slash must give the same result.
    QVERIFY(esquema::existeFichero(dir.path() + "/", c));
    QCOMPARE(esquema::rutaFichero(dir.path(), c), dir.path() + "/comercial.db");
}

QTEST_GUILESS_MAIN(TestEsquema)
#include "tst_esquema.moc"
