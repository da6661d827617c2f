// The layout on the server: every table, column type, key and index as the
// table definitions give them; the Spanish order of text; the version row;
// connection failures named in Spanish.
#include "ServidorPrueba.h"

#include "data/Esquema.h"
#include "engine/Motor.h"
#include "servidor/EsquemaServidor.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace servidor;

class TstServidorEsquema : public QObject {
    Q_OBJECT
private slots:
    void tablasColumnasEIndices();
    void versionYPuestaAlDia();
    void ordenEspanolComoLaCarpeta();
    void errorDeConexion_data();
    void errorDeConexion();
    void cadenaConTlsYPlazos();
};

void TstServidorEsquema::tablasColumnasEIndices()
{
    BASE_NUEVA(cadena, "esquema_tablas");
    Conexion c(cadena);
    creaEsquema(c);
    c.ejecutaTexto(QStringLiteral("BEGIN"));
    creaEmpresa(c, 7);
    c.ejecutaTexto(QStringLiteral("COMMIT"));
    QCOMPARE(empresasEnServidor(c), QList<int>{7});

    for (const esquema::Tabla& t : esquema::tablas()) {
        const QString e = t.carpeta == esquema::Carpeta::Maestra ? QStringLiteral("maestra") : QStringLiteral("emp0007");
        const QString nombre = t.nombre.toLower();
        // Columns: the stored fields in order, named in lower case.
        const Resultado r = c.ejecuta(QStringLiteral("SELECT column_name, data_type, numeric_precision, numeric_scale, "
                                                     "character_maximum_length, collation_name FROM information_schema.columns "
                                                     "WHERE table_schema = $1 AND table_name = $2 ORDER BY ordinal_position"),
                                      {e, nombre});
        const QList<esquema::Campo> campos = t.almacenados();
        QCOMPARE(r.filas(), campos.size());
        for (int i = 0; i < campos.size(); ++i) {
            const esquema::Campo& f = campos[i];
            QCOMPARE(r.texto(i, 0), f.nombre.toLower());
            const QString tipo = r.texto(i, 1);
            switch (f.tipo) {
            case motor::FieldType::String:
                QCOMPARE(tipo, QStringLiteral("character varying"));
                QCOMPARE(r.entero(i, 4), qint64(f.tamano > 0 ? f.tamano : 20));
                QCOMPARE(r.texto(i, 5), QStringLiteral("es"));
                break;
            case motor::FieldType::Memo:
                QCOMPARE(tipo, QStringLiteral("text"));
                QCOMPARE(r.texto(i, 5), QStringLiteral("es"));
                break;
            case motor::FieldType::Currency:   // whole pesetas, exact
                QCOMPARE(tipo, QStringLiteral("numeric"));
                QCOMPARE(r.entero(i, 3), 0);
                break;
            case motor::FieldType::Float:      // euros exact to the cent; other numbers as they are
                QCOMPARE(tipo, f.formato == esquema::FormatoEuros ? QStringLiteral("numeric") : QStringLiteral("double precision"));
                if (f.formato == esquema::FormatoEuros)
                    QCOMPARE(r.entero(i, 3), 2);
                break;
            case motor::FieldType::Integer:
            case motor::FieldType::AutoInc: QCOMPARE(tipo, QStringLiteral("bigint")); break;
            case motor::FieldType::Date: QCOMPARE(tipo, QStringLiteral("date")); break;
            case motor::FieldType::Boolean: QCOMPARE(tipo, QStringLiteral("boolean")); break;
            case motor::FieldType::Graphic: QCOMPARE(tipo, QStringLiteral("bytea")); break;
            }
        }
        // The key is unique; every index of the definition exists on its fields.
        const Resultado k = c.ejecuta(QStringLiteral("SELECT count(*) FROM pg_index i JOIN pg_class t ON t.oid = i.indrelid "
                                                     "JOIN pg_namespace n ON n.oid = t.relnamespace "
                                                     "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = i.indkey[0] "
                                                     "WHERE n.nspname = $1 AND t.relname = $2 AND i.indisunique "
                                                     "AND i.indnatts = 1 AND a.attname = 'codigo'"),
                                      {e, nombre});
        QVERIFY2(k.entero(0, 0) == 1, qPrintable(t.nombre));
        const Resultado ix = c.ejecuta(QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = $1 "
                                                      "AND tablename = $2"),
                                       {e, nombre});
        QHash<QString, QString> hay;
        for (int i = 0; i < ix.filas(); ++i)
            hay.insert(ix.texto(i, 0), ix.texto(i, 1));
        for (const motor::IndexDef& d : t.definicion().indexes) {
            QVERIFY2(hay.contains(d.name.toLower()), qPrintable(d.name));
            QStringList campos;
            for (const QString& f : d.fields)
                campos << f.toLower();
            QVERIFY2(hay.value(d.name.toLower()).endsWith(QLatin1Char('(') + campos.join(QStringLiteral(", ")) + QLatin1Char(')')),
                     qPrintable(hay.value(d.name.toLower())));
        }
    }
}

void TstServidorEsquema::versionYPuestaAlDia()
{
    BASE_NUEVA(cadena, "esquema_version");
    Conexion c(cadena);
    QCOMPARE(versionEsquema(c), 0);
    creaEsquema(c);
    QCOMPARE(versionEsquema(c), VersionEsquema);
    c.ejecutaTexto(QStringLiteral("BEGIN"));
    creaEmpresa(c, 1);
    c.ejecutaTexto(QStringLiteral("COMMIT"));
    // A table and an index lost (an older layout): the next run restores
    // them, keeps the data, and writes no second version row.
    c.ejecutaTexto(QStringLiteral("DROP TABLE emp0001.registrofactura; DROP INDEX emp0001.venta_fecha"));
    c.ejecuta(QStringLiteral("INSERT INTO emp0001.venta (codigo, importe, importee) VALUES ($1, $2, $3)"),
              {7, QStringLiteral("1500"), QStringLiteral("9.02")});
    creaEsquema(c);
    QVERIFY(c.ejecuta(QStringLiteral("SELECT to_regclass('emp0001.registrofactura') IS NOT NULL AND "
                                     "to_regclass('emp0001.venta_fecha') IS NOT NULL")).logico(0, 0));
    QCOMPARE(c.ejecuta(QStringLiteral("SELECT importe::text || ' ' || importee::text FROM emp0001.venta")).texto(0, 0),
             QStringLiteral("1500 9.02"));
    QCOMPARE(c.ejecuta(QStringLiteral("SELECT count(*) FROM maestra._version")).entero(0, 0), 1);
    // A layout of a newer program is refused, untouched.
    c.ejecuta(QStringLiteral("INSERT INTO maestra._version (version) VALUES ($1)"), {VersionEsquema + 1});
    try {
        creaEsquema(c);
        QFAIL("a newer layout was accepted");
    } catch (const ErrorServidor& e) {
        QVERIFY2(e.mensaje().contains(QStringLiteral("versión más moderna del programa")), qPrintable(e.mensaje()));
    }
}

void TstServidorEsquema::ordenEspanolComoLaCarpeta()
{
    const QStringList nombres{QStringLiteral("Zamora"),   QStringLiteral("Ñandú"),  QStringLiteral("Ávila"),
                              QStringLiteral("Alonso"),   QStringLiteral("Núñez"),  QStringLiteral("Nuñez"),
                              QStringLiteral("Ochoa"),    QStringLiteral("Chávez"), QStringLiteral("Cuesta"),
                              QStringLiteral("Cruz"),     QStringLiteral("Éter"),   QStringLiteral("Ezquerra"),
                              QStringLiteral("Ibáñez"),   QStringLiteral("Iglesias"), QStringLiteral("Nadal"),
                              QStringLiteral("álvaro"),   QStringLiteral("Llorente"), QStringLiteral("Luna")};
    const esquema::Tabla& t = esquema::tabla(QStringLiteral("Comercial"));

    // The folder mode's order.
    QTemporaryDir dir;
    motor::Database::createTable(dir.path(), t.definicion());
    QStringList carpeta;
    {
        motor::Database db(nullptr, QStringLiteral("orden"));
        db.setPath(dir.path());
        db.open();
        {
            motor::Transaction tx(db, {QStringLiteral("Comercial")});
            motor::Statement s(db, QStringLiteral("INSERT INTO Comercial (Codigo, Nombre) VALUES (:c, :n)"),
                               QStringLiteral("Comercial"));
            for (int i = 0; i < nombres.size(); ++i) {
                s.bind(QStringLiteral(":c"), QString::number(i)).bind(QStringLiteral(":n"), nombres[i]).exec();
                s.reset();
            }
            tx.commit();
        }
        // The program sorts a file's names by their ICU sort-key column.
        motor::Statement s(db, QStringLiteral("SELECT Nombre FROM Comercial ORDER BY Nombre__k"),
                           QStringLiteral("Comercial"));
        while (s.step())
            carpeta << s.text(0);
    }

    BASE_NUEVA(cadena, "esquema_orden");
    Conexion c(cadena);
    creaEsquema(c);
    c.ejecutaTexto(QStringLiteral("BEGIN"));
    creaEmpresa(c, 1);
    c.ejecutaTexto(QStringLiteral("COMMIT"));
    for (int i = 0; i < nombres.size(); ++i)
        c.ejecuta(QStringLiteral("INSERT INTO emp0001.comercial (codigo, nombre) VALUES ($1, $2)"), {QString::number(i), nombres[i]});
    const Resultado r = c.ejecuta(QStringLiteral("SELECT nombre FROM emp0001.comercial ORDER BY nombre"));
    QStringList servidor;
    for (int i = 0; i < r.filas(); ++i)
        servidor << r.texto(i, 0);
    QCOMPARE(servidor, carpeta);
    // Spanish, not bytes: accents beside their letter, ñ after n, ch and ll no letters of their own.
    QCOMPARE(servidor,
             (QStringList{QStringLiteral("Alonso"), QStringLiteral("álvaro"), QStringLiteral("Ávila"),
                          QStringLiteral("Chávez"), QStringLiteral("Cruz"), QStringLiteral("Cuesta"),
                          QStringLiteral("Éter"), QStringLiteral("Ezquerra"), QStringLiteral("Ibáñez"),
                          QStringLiteral("Iglesias"), QStringLiteral("Llorente"), QStringLiteral("Luna"),
                          QStringLiteral("Nadal"), QStringLiteral("Nuñez"), QStringLiteral("Núñez"),
                          QStringLiteral("Ñandú"), QStringLiteral("Ochoa"), QStringLiteral("Zamora")}));
}

void TstServidorEsquema::errorDeConexion_data()
{
    QTest::addColumn<QString>("cadena");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<QString>("nunca");
    QTest::newRow("socket sin servidor")
        << QStringLiteral("host=/tmp/provenda-no-existe user=x dbname=y")
        << QStringLiteral("No se puede conectar con el servidor «/tmp/provenda-no-existe»: ") << QString();
    QTest::newRow("puerto cerrado")
        << QStringLiteral("postgresql://127.0.0.1:1/provenda?connect_timeout=2")
        << QStringLiteral("No se puede conectar con el servidor «127.0.0.1»: ") << QString();
    // A password in the string is refused and never repeated.
    QTest::newRow("contraseña en la cadena")
        << QStringLiteral("postgresql://pepe:s3cr3to@servidor.local/provenda")
        << QStringLiteral("La cadena de conexión con el servidor «servidor.local» lleva la contraseña. Quítela de la "
                          "cadena y póngala en el fichero de contraseñas de PostgreSQL (~/.pgpass) o en el de servicios.")
        << QStringLiteral("s3cr3to");
    QTest::newRow("contraseña como clave") << QStringLiteral("host=/tmp/x password=s3cr3to dbname=p")
                                           << QStringLiteral("lleva la contraseña") << QStringLiteral("s3cr3to");
}

void TstServidorEsquema::errorDeConexion()
{
    QFETCH(QString, cadena);
    QFETCH(QString, esperado);
    QFETCH(QString, nunca);
    try {
        Conexion c(cadena);
        QFAIL("connected");
    } catch (const ErrorServidor& e) {
        QVERIFY2(e.mensaje().contains(esperado), qPrintable(e.mensaje()));
        if (!nunca.isEmpty())
            QVERIFY(!e.mensaje().contains(nunca));
    }
}

void TstServidorEsquema::cadenaConTlsYPlazos()
{
    // The string's own settings win over the program's defaults; sslmode is
    // accepted as libpq reads it (a local socket needs no TLS).
    const QString base = prueba::cadenaServidor();
    QVERIFY(!base.isEmpty());
    Conexion c(base + QStringLiteral(" sslmode=verify-full connect_timeout=3 application_name=prueba"));
    QCOMPARE(c.ejecuta(QStringLiteral("SELECT current_setting('statement_timeout'), current_setting('application_name')"))
                 .texto(0, 0),
             QStringLiteral("30s"));
    QCOMPARE(c.ejecuta(QStringLiteral("SELECT current_setting('application_name')")).texto(0, 0), QStringLiteral("prueba"));
    QCOMPARE(c.servidor(), Conexion::servidorDe(base));
}

QTEST_GUILESS_MAIN(TstServidorEsquema)
#include "tst_servidor_esquema.moc"
