// provenda-datos registro comprobar|enviar|exportar: the same code as the
// window, its exit codes (1 for a broken chain, 2 for bad arguments), the
// password read from standard input, a send to the stand-in service.
#include "core/Ini.h"
#include "registro/Envio.h"
#include "Simulado.h"
#include "../support/Soporte.h"

#include <QProcess>
#include <QTest>

namespace {

// codigo stays -1 when the run times out or the process crashes, so neither can pass for a real
// exit code.
struct Salida {
    int codigo = -1;
    QString out, err;
};

// Starts the built command-line tool, feeds entrada to its standard input and waits up to 120 s.
// On timeout it returns a default Salida with empty output.
Salida ejecuta(const QStringList& args, const QByteArray& entrada = {})
{
    QProcess p;
    p.start(QStringLiteral(PROVENDA_DATOS), args);
    p.waitForStarted();
    p.write(entrada);
    // Closing the write channel gives the tool end of input. Without it, a run with no entrada
    // would wait for a password until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return {};
    // exitCode means nothing after a crash, so an abnormal exit is reported as -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestRegistroCli : public QObject {
    Q_OBJECT
    std::unique_ptr<CarpetaPrograma> m_home;

    // This is the program folder passed to the tool as its folder argument. Company 7's database
    // sits under it in Emp7.
    QString maestra() const { return m_home->ruta(); }

    // Runs fn on the company's database with a seat of its own, closed after.
    template <class F>
    void conBase(F fn)
    {
        // Opens a session and database of its own, separate from the tool's process. After fn it
        // closes the database before the session, so no connection is left open for the next run.
        const auto s = abrirSesionFixtura(maestra());
        motor::Database db(s.get(), QStringLiteral("Prueba"));
        db.setPath(maestra() + QStringLiteral("Emp7"));
        db.open();
        fn(db);
        db.close();
        s->close();
    }

private slots:
    // Every test starts from a new program folder holding company 7 with three pending records, F1
    // to F3, split over two issuers. These are what "3 registros de 2 emisores" counts.
    void init()
    {
        m_home = std::make_unique<CarpetaPrograma>();
        simulado::empresa(maestra());
        conBase([](motor::Database& db) {
            simulado::anotaAltas(db, {QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3")},
                                 {QStringLiteral("12345678Z"), QStringLiteral("87654321X")});
        });
    }
    void cleanup() { m_home.reset(); }

    // Each row breaks exactly one rule and is otherwise well formed, so the message shows which
    // check fired. "periodo al reves" gives --desde 01/02/2027 after --hasta 01/01/2027, day
    // first.
    void argumentos_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("sin orden") << QStringList{QStringLiteral("registro")}
                                   << QStringLiteral("Falta la orden de registro: comprobar, enviar o exportar.");
        QTest::newRow("orden desconocida") << QStringList{QStringLiteral("registro"), QStringLiteral("borrar"), QStringLiteral("X"), QStringLiteral("--empresa"), QStringLiteral("7")}
                                           << QStringLiteral("Orden de registro desconocida: borrar. Las órdenes son comprobar, enviar y exportar.");
        QTest::newRow("sin empresa") << QStringList{QStringLiteral("registro"), QStringLiteral("comprobar"), QStringLiteral("X")}
                                     << QStringLiteral("Falta el código de empresa (--empresa N).");
        QTest::newRow("opcion ajena") << QStringList{QStringLiteral("registro"), QStringLiteral("enviar"), QStringLiteral("X"), QStringLiteral("--empresa"), QStringLiteral("7"), QStringLiteral("--desde"), QStringLiteral("01/01/2027")}
                                      << QStringLiteral("Opción no válida para registro enviar: --desde");
        QTest::newRow("periodo al reves") << QStringList{QStringLiteral("registro"), QStringLiteral("exportar"), QStringLiteral("X"), QStringLiteral("--empresa"), QStringLiteral("7"),
                                                         QStringLiteral("--desde"), QStringLiteral("01/02/2027"), QStringLiteral("--hasta"), QStringLiteral("01/01/2027"), QStringLiteral("--salida"), QStringLiteral("Y")}
                                          << QStringLiteral("La fecha de --desde es posterior a la de --hasta.");
    }
    void argumentos()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, motivo);
        const Salida s = ejecuta(args);
        // Bad arguments end with code 2 and the reason as the first line of standard error. Text
        // may follow that line, and standard output stays empty.
        QCOMPARE(s.codigo, 2);
        QVERIFY2(s.err.startsWith(motivo + QLatin1Char('\n')), qPrintable(s.err));
        QVERIFY(s.out.isEmpty());
    }

    void comprobar()
    {
        const QStringList args{QStringLiteral("registro"), QStringLiteral("comprobar"), maestra(), QStringLiteral("--empresa"), QStringLiteral("7")};
        Salida s = ejecuta(args);
        QCOMPARE(s.codigo, 0);
        QCOMPARE(s.out, QStringLiteral("La cadena de registros es correcta: 3 registros de 2 emisores, con la huella de "
                                       "cada uno recalculada.\n"));
        // One byte of one record changed behind the program's back.
        conBase([](motor::Database& db) {
            // Renaming F3 to F9 changes data the third record's hash covers, so the check names
            // Registro 3 and exits with 1.
            motor::Statement st(db, QStringLiteral("UPDATE RegistroFactura SET NumSerie = 'F9' WHERE NumSerie = 'F3'"),
                                registro::Tabla);
            st.exec();
        });
        s = ejecuta(args);
        QCOMPARE(s.codigo, 1);
        QVERIFY2(s.err.startsWith(QStringLiteral("La cadena de registros está rota o se ha modificado algún registro:\n"
                                                 "  Registro 3: ")), qPrintable(s.err));
        QVERIFY(s.out.isEmpty());
        // A company that does not exist.
        s = ejecuta({QStringLiteral("registro"), QStringLiteral("comprobar"), maestra(), QStringLiteral("--empresa"), QStringLiteral("8")});
        // A company with no register is also exit code 1, not the argument error 2.
        QCOMPARE(s.codigo, 1);
        QVERIFY2(s.err.startsWith(QStringLiteral("La empresa 8 no tiene registro de facturación")), qPrintable(s.err));
    }

    void enviarYExportar()
    {
        simulado::Servicio servicio;
        registro::AjustesEnvio a;
        a.servicio = servicio.url();
        a.certificado = simulado::certificados() + QStringLiteral("cliente.p12");
        a.ca = simulado::certificados() + QStringLiteral("ca.pem");
        a.segundos = 10;
        // The send settings are saved for company 7 before the tool runs, because the tool reads
        // them itself. segundos is 10.
        registro::guardaAjustesEnvio(7, a);
        const QStringList args{QStringLiteral("registro"), QStringLiteral("enviar"), maestra(), QStringLiteral("--empresa"), QStringLiteral("7")};
        // A wrong password read from standard input is not asked again.
        Salida s = ejecuta(args, "mala\n");
        QCOMPARE(s.codigo, 1);
        // The wrong password ends the run with code 1 and reports how many records are still
        // pending: all 3.
        QCOMPARE(s.err, QStringLiteral("La contraseña leída de la entrada estándar no es correcta.\n"
                                       "Envío cancelado: no se ha dado la contraseña del certificado.\n\n"
                                       "Registros pendientes de envío: 3.\n"));
        // The right password is followed by a newline, as typed at a terminal.
        s = ejecuta(args, simulado::ClaveCertificado.toUtf8() + '\n');
        QCOMPARE(s.err, QString());
        QCOMPARE(s.out, QStringLiteral("Registros respondidos: 3 aceptados, 0 aceptados con errores y 0 rechazados.\n"));
        QCOMPARE(s.codigo, 0);
        QCOMPARE(servicio.quejas(), QStringList());
        conBase([](motor::Database& db) {
            for (const registro::RegistroGuardado& g : registro::registros(db))
                QCOMPARE(g.estado, registro::Estado::Aceptado);
        });

        QTemporaryDir destino;
        // Exporting January 2027 writes one file per issuer NIF, named with the period as
        // yyyyMMdd. The files are listed under the destination path in native separators.
        s = ejecuta({QStringLiteral("registro"), QStringLiteral("exportar"), maestra(), QStringLiteral("--empresa"), QStringLiteral("7"),
                     QStringLiteral("--desde"), QStringLiteral("01/01/2027"), QStringLiteral("--hasta"), QStringLiteral("31/01/2027"),
                     QStringLiteral("--salida"), destino.path()});
        QCOMPARE(s.codigo, 0);
        QCOMPARE(s.out, QStringLiteral("Registros de facturación del 01/01/2027 al 31/01/2027 guardados en %1:\n"
                                       "  RegistroFacturacion_12345678Z_20270101_20270131.xml\n"
                                       "  RegistroFacturacion_87654321X_20270101_20270131.xml\n")
                            .arg(QDir::toNativeSeparators(destino.path())));
    }
};

QTEST_GUILESS_MAIN(TestRegistroCli)
#include "tst_registrocli.moc"
