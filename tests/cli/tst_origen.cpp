// The data a provenda-datos command reads: a master folder, or a server named
// by its connection string in its place. In the server-mode run the demo
// (with a confirmed settlement, so its invoice register has records) is
// migrated to the server, and each command must print and write there what
// it does on the folder; in both runs what is missing is named in Spanish.
#include "EjecutaDatos.h"
#include "SesionPrueba.h"
#include "Soporte.h"
#include "liquidacion/Liquidacion.h"
#include "servidor/Conexion.h"


#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestOrigen : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<CarpetaPrograma> m_home;
    QString m_conexion;
    QString carpeta() const { return m_dir.path() + "/datos"; }
    QString origen() const { return m_conexion.isEmpty() ? carpeta() : m_conexion; }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<CarpetaPrograma>();
        QCOMPARE(ejecuta({"crear", carpeta()}).codigo, 0);
        QCOMPARE(ejecuta({"demo", carpeta(), "--hasta", "2026-06-30"}).codigo, 0);
        {
            // A settlement confirmed on the folder, its invoices registered
            // (from a start date before them).
            QSettings(carpeta() + "/Emp1/RegistroFactura.ini", QSettings::IniFormat)
                .setValue("Registro/Inicio", "2026-01-01");
            motor::Session s("Prueba");
            s.setNetDir(carpeta() + "/NET");
            s.setPrivateDir(m_dir.path() + "/TEMP");
            QDir().mkpath(s.privateDir());
            s.open();
            const liquidacion::Contexto c{carpeta() + "/", 1, &s};
            QVERIFY(!liquidacion::confirmar(c, liquidacion::calcular(c, QDate(2026, 1, 1), QDate(2026, 3, 31)), "ADM")
                         .isEmpty());
        }
        m_conexion = prueba::migraAlServidor(carpeta());
    }

    // Each command on the server prints what it prints on the folder, and
    // writes the same file.
    void igualQueLaCarpeta_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("fichero");   // written by the command; empty: its output is compared
        const QStringList e{"--empresa", "1"};
        QTest::newRow("registro comprobar") << QStringList{"registro", "comprobar", "@"} + e << QString();
        QTest::newRow("registro exportar")
            << QStringList{"registro", "exportar", "@"} + e
                   + QStringList{"--desde", "01/01/2026", "--hasta", "31/03/2026", "--salida", "@xml"}
            << QString();
        QTest::newRow("listado de facturas") << QStringList{"listado", "@"} + e + QStringList{"--modo", "facturas", "--csv", "@f.csv"}
                                             << "f.csv";
        QTest::newRow("gráfico de comisiones")
            << QStringList{"grafico", "@"} + e
                   + QStringList{"--tipo", "comisiones", "--desde", "01/01/2026", "--hasta", "30/06/2026", "--png", "@c.png"}
            << "c.png";
    }
    void igualQueLaCarpeta()
    {
        if (m_conexion.isEmpty())
            QSKIP("compara la carpeta con su copia en el servidor");
        QFETCH(QStringList, args);
        QFETCH(QString, fichero);
        // "@" is the data, "@name" a file or folder of each run's own.
        auto en = [&](const QString& datos, const QString& subcarpeta) {
            QDir().mkpath(m_dir.path() + "/" + subcarpeta);
            QStringList a;
            for (const QString& x : args)
                a << (x == "@" ? datos : x.startsWith('@') ? m_dir.path() + "/" + subcarpeta + "/" + x.mid(1) : x);
            return ejecuta(a);
        };
        const Salida c = en(carpeta(), "carpeta"), s = en(m_conexion, "servidor");
        QVERIFY2(c.codigo == 0, qPrintable(c.err));
        QVERIFY2(s.codigo == 0, qPrintable(s.err));
        auto sinRutas = [&](QString t) {
            return t.replace(m_dir.path() + "/carpeta", "X")
                .replace(m_dir.path() + "/servidor", "X")
                .replace(QRegularExpression("\\(\\d+ ms\\)"), "(t)");
        };
        QVERIFY(!c.out.contains(" 0 registros"));
        QCOMPARE(sinRutas(s.out), sinRutas(c.out));
        if (!fichero.isEmpty()) {
            const QByteArray b = contenido(m_dir.path() + "/carpeta/" + fichero);
            QVERIFY(!b.isEmpty());
            QCOMPARE(contenido(m_dir.path() + "/servidor/" + fichero), b);
        }
    }

    // What is missing is named: a company that does not exist, data without
    // the master tables (a folder without Empresa.db, a server database
    // without the layout).
    void faltaAlgo_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("vacio");   // on data without the master tables
        QTest::addColumn<QString>("mensaje");
        const QStringList periodo{"--desde", "01/01/2026", "--hasta", "31/03/2026"};
        QTest::newRow("liquidacion, empresa 9") << QStringList{"liquidacion", "@", "--empresa", "9"} + periodo << false
                                                << "No existe la empresa 9.";
        QTest::newRow("listado, empresa 9") << QStringList{"listado", "@", "--empresa", "9", "--modo", "80", "--csv", "x.csv"}
                                            << false << "No existe la empresa 9.";
        QTest::newRow("registro, empresa 9") << QStringList{"registro", "comprobar", "@", "--empresa", "9"} << false
                                             << (prueba::enModoServidor()
                                                     ? "No existen en el servidor «%1» los datos de la empresa 9 (esquema emp0009)."
                                                     : "La empresa 9 no tiene registro de facturación (falta "
                                                       "RegistroFactura.db en %2/Emp9). Ábrala una vez con el programa "
                                                       "para crearlo.");
        const QString sinTablas = prueba::enModoServidor()
            ? "El servidor «%1» no tiene las tablas de Provenda: créelas con «provenda-datos crear --servidor CONEXION» o "
              "pase a él una carpeta maestra con «provenda-datos migra»."
            : "La carpeta %2/ no es una carpeta maestra (falta Empresa.db).";
        QTest::newRow("liquidacion, sin tablas") << QStringList{"liquidacion", "@", "--empresa", "1"} + periodo << true << sinTablas;
        QTest::newRow("registro, sin tablas") << QStringList{"registro", "exportar", "@", "--empresa", "1"} + periodo
                                                       + QStringList{"--salida", "xml"}
                                                << true << sinTablas;
    }
    void faltaAlgo()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, vacio);
        QFETCH(QString, mensaje);
        // On a server: its maintenance database, which has no layout.
        const QString datos = !vacio ? origen()
                            : m_conexion.isEmpty() ? m_dir.path() + "/vacia"
                                                   : m_conexion + " dbname=postgres";
        QDir().mkpath(m_dir.path() + "/vacia");
        args.replaceInStrings(QRegularExpression("^@$"), datos);
        const Salida s = ejecuta(args);
        QCOMPARE(s.codigo, 1);
        const QString host = m_conexion.isEmpty() ? QString() : servidor::Conexion::servidorDe(m_conexion);
        mensaje.replace("%1", host).replace("%2", QDir::toNativeSeparators(vacio ? datos : carpeta()));
        QCOMPARE(s.err.split('\n').first(), mensaje);
        QCOMPARE(s.out, QString());
    }
};

QTEST_GUILESS_MAIN(TestOrigen)
#include "tst_origen.moc"
