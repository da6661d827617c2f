// provenda-datos liquidacion over a demo company: the summary printed by the
// same calculation as the window, nothing confirmed, and bad arguments
// refused in Spanish. In the server-mode run the same commands read the demo
// migrated to the server, and print what they print on the folder.
#include "EjecutaDatos.h"
#include "SesionPrueba.h"
#include "Soporte.h"
#include "engine/Motor.h"
#include "liquidacion/Liquidacion.h"


#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The slots share one master folder, built once in initTestCase; copiaSinLibro replaces company 1
// in it with a backup, so slots that run after it see the restored company.
class TestComisiones : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<CarpetaPrograma> m_home;
    // Set only in server mode; the slots test it to choose between the folder and the server, and
    // to skip what only one mode can check.
    QString m_conexion;   // the server-mode run's copy of the folder
    QString carpeta() const { return m_dir.path() + "/datos"; }
    // What the commands name: the master folder, or the server holding its copy.
    QString maestra() const { return m_conexion.isEmpty() ? carpeta() : m_conexion; }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<CarpetaPrograma>();
        QCOMPARE(ejecuta({"crear", carpeta()}).codigo, 0);
        // The demo is loaded in pesetas, which is why the summaries of company 1 for 2004 are
        // expected in pesetas.
        QCOMPARE(ejecuta({"demo", carpeta(), "--pesetas"}).codigo, 0);
        if (prueba::enModoServidor()) {
            // The second demo load, up to 30/06/2026, comes before the migration, so the server
            // copy holds what the euro rows of igualQueLaCarpeta ask of company 2.
            QCOMPARE(ejecuta({"demo", carpeta(), "--hasta", "2026-06-30"}).codigo, 0);
            m_conexion = prueba::migraAlServidor(carpeta());
        }
    }

    // On the server the settlement of a whole year is the folder's to the
    // cent, in pesetas and in euros, each representative and the totals.
    void igualQueLaCarpeta_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("pesetas, 2004") << QStringList{"--empresa", "1", "--desde", "01/01/2004", "--hasta", "31/12/2004"};
        QTest::newRow("euros, un año") << QStringList{"--empresa", "2", "--desde", "01/07/2025", "--hasta", "30/06/2026"};
        QTest::newRow("euros, un comercial") << QStringList{"--empresa", "2", "--desde", "01/04/2026", "--hasta",
                                                            "30/06/2026", "--comercial", "0002"};
    }
    void igualQueLaCarpeta()
    {
        // Outside server mode there is no copy to compare the folder with.
        if (m_conexion.isEmpty())
            QSKIP("compara la carpeta con su copia en el servidor");
        QFETCH(QStringList, args);
        const Salida enCarpeta = ejecuta(QStringList{"liquidacion", carpeta()} + args);
        const Salida enServidor = ejecuta(QStringList{"liquidacion", m_conexion} + args);
        // The folder run must succeed; the server run must succeed with nothing on stderr. More
        // than six newlines rules out a summary that is only its header, before both outputs must
        // match character for character.
        QCOMPARE(enCarpeta.codigo, 0);
        QCOMPARE(enServidor.err, QString());
        QCOMPARE(enServidor.codigo, 0);
        QVERIFY(enCarpeta.out.count('\n') > 6);
        QCOMPARE(enServidor.out, enCarpeta.out);
    }

    void resumen_data()
    {
        QTest::addColumn<QStringList>("filtro");
        QTest::newRow("todos") << QStringList{};
        QTest::newRow("un comercial") << QStringList{"--comercial", "0003"};
    }

    // One row per representative that has something to settle, the totals
    // row last, the figures those of the library, and nothing stored.
    void resumen()
    {
        QFETCH(QStringList, filtro);
        // maestra() makes the same call read the server copy in server mode.
        const Salida s = ejecuta(QStringList{"liquidacion", maestra(), "--empresa", "1", "--desde", "01/01/2004",
                                             "--hasta", "31/03/2004"}
                                 + filtro);
        QCOMPARE(s.err, QString());
        QCOMPARE(s.codigo, 0);
        const QStringList l = s.out.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(l.value(0).startsWith("Liquidación de comisiones del 01/01/2004 al 31/03/2004 - "), qPrintable(s.out));
        // The second line fixes the settings the figures depend on: accrual on installation date,
        // quarterly bonus, VAT 14 %, withholding 2,5 %, pesetas.
        QCOMPARE(l.value(1), QStringLiteral("Devengo: fecha de instalación; periodo del plus: trimestre; IVA 14 %; "
                                            "retención 2,5 %; importes en pesetas."));
        QVERIFY(l.value(2).startsWith("Comercial Nombre"));
        QVERIFY(l.value(2).endsWith("A pagar"));

        // A session of the test's own, with its network and private folders under the temporary
        // folder, so the library's result can be set beside the printed one.
        motor::Session sesion("Prueba");
        sesion.setNetDir(m_dir.path() + "/NET");
        sesion.setPrivateDir(m_dir.path() + "/TEMP");
        QDir().mkpath(sesion.netDir());
        QDir().mkpath(sesion.privateDir());
        if (!m_conexion.isEmpty())
            sesion.setServer(m_conexion, carpeta());
        sesion.open();
        const liquidacion::Resultado r = liquidacion::calcular({carpeta(), 1, &sesion}, QDate(2004, 1, 1),
                                                               QDate(2004, 3, 31), filtro.value(1));
        QVERIFY(!r.comerciales.isEmpty());
        QVERIFY(r.totales.plus.pts > 0);   // the demo's bonus steps are reached
        // Empty lines are skipped by the split, so the count is three header lines, one more line,
        // one row per representative and two closing lines; with three representatives that is 3 +
        // 1 + 3 + 2 = 9.
        QCOMPARE(l.size(), 3 + 1 + r.comerciales.size() + 2);
        for (int i = 0; i < r.comerciales.size(); ++i)
            QVERIFY2(l[4 + i].startsWith(r.comerciales[i].comercial), qPrintable(l[4 + i]));
        const QStringList total = l.last().split(' ', Qt::SkipEmptyParts);
        QCOMPARE(total.first(), QStringLiteral("Total"));
        // Whole pesetas (the cents are dropped, not rounded) with dots between thousands:
        // 1234567.8 becomes 1234567, and a dot goes after each digit followed by a multiple of
        // three digits to the end, giving 1.234.567.
        auto pts = [](double v) { return QString::number(qint64(v)).replace(QRegularExpression("(\\d)(?=(\\d{3})+$)"), "\\1."); };
        QCOMPARE(total.last(), pts(r.totales.neto.pts));
        // The net is the last column of the totals row and the base the sixth from the end.
        QCOMPARE(total.at(total.size() - 6), pts(r.totales.base.pts));
        // Reading the ledger through the session after the summary: no settlement rows shows the
        // command stored nothing.
        motor::Query q;
        q.setSession(&sesion);
        q.setFolder(carpeta() + "/Emp1");
        q.addLine("SELECT count(*) FROM Liquidacion");
        q.open();
        QCOMPARE(q.field(0)->asInteger(), 0);
    }

    // The statement and the lines as files after the summary; a period with
    // nothing to settle writes neither and fails.
    void ficheros()
    {
        const QString pdf = m_dir.path() + "/l.pdf", xlsx = m_dir.path() + "/l.xlsx";
        Salida s = ejecuta({"liquidacion", maestra(), "--empresa", "1", "--desde", "01/01/2004", "--hasta",
                            "31/03/2004", "--comercial", "0003", "--pdf", pdf, "--xlsx", xlsx});
        QCOMPARE(s.codigo, 0);
        // The paths are printed with the platform's separators, so they are compared in that form.
        QVERIFY2(s.out.contains("Liquidación guardada en " + QDir::toNativeSeparators(pdf) + ".\n"), qPrintable(s.out));
        QVERIFY(s.out.contains("Líneas de la liquidación guardadas en " + QDir::toNativeSeparators(xlsx) + ".\n"));
        QFile f(pdf), x(xlsx);
        QVERIFY(f.open(QIODevice::ReadOnly) && x.open(QIODevice::ReadOnly));
        // The files are checked only by their start: the PDF header, and "PK" because an xlsx is a
        // zip archive.
        QCOMPARE(f.read(5), QByteArray("%PDF-"));
        QCOMPARE(x.read(2), QByteArray("PK"));

        const QString vacio = m_dir.path() + "/vacio.pdf";
        // Nothing in the demo falls in 1990: the command exits with 1 and leaves no PDF behind.
        s = ejecuta({"liquidacion", maestra(), "--empresa", "1", "--desde", "01/01/1990", "--hasta", "31/03/1990",
                     "--pdf", vacio});
        QCOMPARE(s.codigo, 1);
        QVERIFY2(s.err.contains("No hay nada que liquidar en el periodo elegido.\n"), qPrintable(s.err));
        QVERIFY(!QFile::exists(vacio));
    }

    // A backup made before the ledger restores, and the company settles.
    void copiaSinLibro()
    {
        if (!m_conexion.isEmpty())
            QSKIP("una empresa en el servidor tiene siempre las tablas del libro");
        const QString copia = m_dir.path() + "/copia";
        // Made through the command line, like a user's backup, before the ledger files are
        // removed.
        QCOMPARE(ejecuta({"copia", maestra(), "--empresa", "1", copia}).codigo, 0);
        // An older version's backup: no ledger tables and no manifest.
        for (const char* f : {"Liquidacion.db", "LineaLiquidacion.db", "PoliticaComision.db", "Manifiesto.json"})
            QVERIFY(QFile::remove(copia + "/" + f));
        // The manifest has been removed, so the restore is asked to do without it.
        const Salida r = ejecuta({"restaura", maestra(), copia, "--sin-manifiesto"});
        QVERIFY2(r.codigo == 0, qPrintable(r.err));
        // Restoring a backup without ledger tables does not create them.
        QVERIFY(!QFile::exists(maestra() + "/Emp1/Liquidacion.db"));
        const Salida s = ejecuta({"liquidacion", maestra(), "--empresa", "1", "--desde", "01/01/2004", "--hasta",
                                  "31/03/2004"});
        QCOMPARE(s.codigo, 0);
        // A calculation only reads: the ledger's tables come with the first write.
        QVERIFY(!QFile::exists(maestra() + "/Emp1/Liquidacion.db"));
    }

    void errores_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("mensaje");
        // Rows expecting 2 are faults in the arguments themselves; rows expecting 1 are found only
        // against the data (reversed period, unknown representative or company).
        QTest::newRow("sin empresa") << QStringList{"--desde", "01/01/2004", "--hasta", "31/03/2004"} << 2
                                     << "Falta el código de empresa (--empresa N).";
        QTest::newRow("sin fecha") << QStringList{"--empresa", "1", "--desde", "01/01/2004"} << 2
                                   << "Falta la fecha --hasta dd/mm/aaaa.";
        QTest::newRow("fecha imposible") << QStringList{"--empresa", "1", "--desde", "31/02/2004", "--hasta", "31/03/2004"}
                                         << 2 << "La fecha de --desde no es válida: 31/02/2004";
        QTest::newRow("opción ajena") << QStringList{"--empresa", "1", "--desde", "01/01/2004", "--hasta", "31/03/2004",
                                                     "--modo", "80"}
                                      << 2 << "Opción no válida para liquidacion: --modo";
        QTest::newRow("periodo al revés") << QStringList{"--empresa", "1", "--desde", "01/04/2004", "--hasta", "31/03/2004"}
                                          << 1 << "La fecha inicial del periodo es posterior a la final.";
        // A code with a quote in it is echoed as given in the message.
        QTest::newRow("comercial desconocido") << QStringList{"--empresa", "1", "--desde", "01/01/2004", "--hasta",
                                                              "31/03/2004", "--comercial", "Z'9"}
                                               << 1 << "No existe ningún comercial con el código: Z'9";
        QTest::newRow("empresa desconocida") << QStringList{"--empresa", "9", "--desde", "01/01/2004", "--hasta",
                                                            "31/03/2004"}
                                             << 1 << "No existe la empresa 9.";
    }

    void errores()
    {
        QFETCH(QStringList, args);
        QFETCH(int, codigo);
        QFETCH(QString, mensaje);
        const Salida s = ejecuta(QStringList{"liquidacion", maestra()} + args);
        QCOMPARE(s.codigo, codigo);
        // Only the first line of stderr is compared, and stdout must stay empty: a refused command
        // prints no summary before failing.
        QCOMPARE(s.err.split('\n').first(), mensaje);
        QCOMPARE(s.out, QString());
    }
};

// No main of its own here, so unlike the kill tests this program has no child mode.
QTEST_GUILESS_MAIN(TestComisiones)
#include "tst_comisiones.moc"
