// Command-line conventions of both executables: --help and --version, exit
// codes, "-" as standard output, and silence on stderr when run by cron.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Outcome of one run: exit code, stdout and stderr as raw bytes. codigo stays -1 after a timeout
// or a crash, so a test expecting 0 or 2 then fails.
struct Salida {
    int codigo = -1;
    QByteArray out, err;
};

// The environment of a scheduled job: no display, no session, no Qt platform.
QProcessEnvironment entornoCron(const QString& casa)
{
    // Starts from an empty environment rather than the system one, so no display or session
    // variables reach the child. Only PATH, HOME and LANG are set.
    QProcessEnvironment e;
    e.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    e.insert(QStringLiteral("HOME"), casa);
    e.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return e;
}

// Runs programa with args in carpeta, which is also its HOME, and waits up to 120000 ms (two
// minutes). On timeout it returns a default Salida: codigo -1 and empty outputs.
Salida ejecuta(const QString& programa, const QStringList& args, const QString& carpeta)
{
    QProcess p;
    p.setProcessEnvironment(entornoCron(carpeta));
    p.setWorkingDirectory(carpeta);
    p.start(programa, args);
    if (!p.waitForFinished(120000))
        return {};
    // A run that did not end normally reports -1 instead of exitCode(), so a crash can never pass
    // as exit 0.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// equal to an empty one.
QByteArray contenido(const QString& fichero)
{
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// These are the two programs under test. Datos runs the data commands; Programa is provenda, which
// would need a display once Qt starts.
const QString Datos = QStringLiteral(PROVENDA_DATOS);
const QString Programa = QStringLiteral(PROVENDA);

} // namespace

// tmp holds every file the tests make. maestra is the master folder built in initTestCase. casa is
// HOME and working directory of each run, so a stray file named "-" would land there.
class TestLineaOrdenes : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString maestra, casa;

    Salida datos(const QStringList& args) { return ejecuta(Datos, args, casa); }

private slots:
    // crear runs first and demo then fills the same folder. Each must exit 0 with nothing on
    // stderr, as under cron.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        maestra = tmp.filePath(QStringLiteral("maestra"));
        casa = tmp.filePath(QStringLiteral("casa"));
        QVERIFY(QDir().mkpath(casa));
        // Made as cron would: nothing may reach stderr without a display.
        for (const QStringList& args : {QStringList{QStringLiteral("crear"), maestra},
                                        QStringList{QStringLiteral("demo"), maestra}}) {
            const Salida s = datos(args);
            QCOMPARE(s.codigo, 0);
            QCOMPARE(s.err, QByteArray());
        }
    }

    // Answered with exit 0 and on stdout, with no display: provenda answers
    // before it starts Qt (else it would fail for want of a display).
    void informativas_data()
    {
        QTest::addColumn<bool>("esPrograma");
        QTest::addColumn<QStringList>("args");
        // For example, "Uso:\n…" only requires the output to begin with "Uso:\n".
        QTest::addColumn<QString>("esperado");   // the whole output, or its start when it ends in "…"
        const QString v = QStringLiteral(PROVENDA_VERSION);
        QTest::newRow("datos --version") << false << QStringList{"--version"} << "provenda-datos (Provenda) " + v + "\n";
        QTest::newRow("datos -V") << false << QStringList{"-V"} << "provenda-datos (Provenda) " + v + "\n";
        QTest::newRow("datos --help") << false << QStringList{"--help"} << QStringLiteral("Uso:\n  provenda-datos crear…");
        QTest::newRow("datos listado --help") << false << QStringList{"listado", "--help"} << QStringLiteral("Uso:\n…");
        QTest::newRow("provenda --version") << true << QStringList{"--version"} << "provenda (Provenda) " + v + "\n";
        QTest::newRow("provenda -V") << true << QStringList{"-V"} << "provenda (Provenda) " + v + "\n";
        QTest::newRow("provenda --help") << true << QStringList{"--help"} << QStringLiteral("Uso: provenda [OPCIÓN]...\n…");
        QTest::newRow("provenda -h") << true << QStringList{"-h"} << QStringLiteral("Uso: provenda [OPCIÓN]...\n…");
    }
    void informativas()
    {
        QFETCH(bool, esPrograma);
        QFETCH(QStringList, args);
        QFETCH(QString, esperado);
        const Salida s = ejecuta(esPrograma ? Programa : Datos, args, casa);
        QCOMPARE(s.codigo, 0);
        QCOMPARE(s.err, QByteArray());
        const QString out = QString::fromUtf8(s.out);
        // A trailing ellipsis marks a prefix. chopped(1) drops it, so "Uso:\n  provenda-datos
        // crear…" checks only that out starts with "Uso:\n  provenda-datos crear".
        if (esperado.endsWith(QChar(u'…')))
            QVERIFY2(out.startsWith(esperado.chopped(1)), qPrintable(out.left(200)));
        else
            QCOMPARE(out, esperado);
        // Every help of the data tool, including a command's own help such as listado --help, must
        // also show the --help | --version usage line.
        if (!esPrograma && args.contains(QStringLiteral("--help")))
            QVERIFY(out.contains(QStringLiteral("  provenda-datos --help | --version\n")));
    }

    // Bad arguments: exit 2, the reason on stderr, nothing on stdout.
    void argumentos_data()
    {
        QTest::addColumn<bool>("esPrograma");
        QTest::addColumn<QStringList>("args");
        // Only the first line is compared, so further lines may follow the reason.
        QTest::addColumn<QString>("motivo");   // first line of stderr
        QTest::newRow("provenda, opción desconocida") << true << QStringList{"--nada"}
            << QStringLiteral("provenda: opción no válida: --nada");
        QTest::newRow("datos, sin orden") << false << QStringList{} << QStringLiteral("Falta la orden.");
        QTest::newRow("datos, orden desconocida") << false << QStringList{"borra", "x"}
            << QStringLiteral("Orden desconocida: borra");
        // Sending two exports to "-" is refused, because both would share the one stdout.
        QTest::newRow("listado, dos salidas estándar") << false
            << QStringList{"listado", "MAESTRA", "--empresa", "1", "--modo", "ventas", "--csv", "-", "--pdf", "-"}
            << QStringLiteral("Solo una salida puede ir a la salida estándar («-»).");
        QTest::newRow("liquidacion, dos salidas estándar") << false
            << QStringList{"liquidacion", "MAESTRA", "--empresa", "1", "--desde", "01/01/2000", "--hasta",
                           "31/12/2030", "--pdf", "-", "--xlsx", "-"}
            << QStringLiteral("Solo una salida puede ir a la salida estándar («-»).");
    }
    void argumentos()
    {
        QFETCH(bool, esPrograma);
        QFETCH(QStringList, args);
        QFETCH(QString, motivo);
        // Every occurrence of MAESTRA in the arguments becomes the master folder's path before the
        // run.
        args.replaceInStrings(QStringLiteral("MAESTRA"), maestra);
        const Salida s = ejecuta(esPrograma ? Programa : Datos, args, casa);
        QCOMPARE(s.codigo, 2);
        QCOMPARE(s.out, QByteArray());
        // section(..., 0, 0) keeps the text before the first newline, or all of stderr when it has
        // none.
        QCOMPARE(QString::fromUtf8(s.err).section(QLatin1Char('\n'), 0, 0), motivo);
    }

    // "-" writes the export to stdout, the tool's report goes to stderr, and
    // no file named "-" appears. A CSV is byte for byte the one a file gets.
    void salidaEstandar_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("opcion");
        // These are the bytes stdout must start with, the signature of the format's files. An
        // empty firma selects the CSV check against a written file instead.
        QTest::addColumn<QByteArray>("firma");
        const QStringList ventas{"listado", "MAESTRA", "--empresa", "1", "--modo", "ventas"};
        const QStringList liquidacion{"liquidacion", "MAESTRA", "--empresa", "1", "--desde", "01/01/2000",
                                      "--hasta", "31/12/2030"};
        QTest::newRow("listado --csv") << ventas << "--csv" << QByteArray();
        QTest::newRow("listado --pdf") << ventas << "--pdf" << QByteArray("%PDF-");
        QTest::newRow("listado --xlsx") << ventas << "--xlsx" << QByteArray("PK\x03\x04");
        QTest::newRow("liquidacion --pdf") << liquidacion << "--pdf" << QByteArray("%PDF-");
        QTest::newRow("liquidacion --xlsx") << liquidacion << "--xlsx" << QByteArray("PK\x03\x04");
    }
    void salidaEstandar()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, opcion);
        QFETCH(QByteArray, firma);
        args.replaceInStrings(QStringLiteral("MAESTRA"), maestra);
        // The option and "-" go last, for example listado … --csv -.
        const Salida s = datos(args + QStringList{opcion, QStringLiteral("-")});
        QCOMPARE(s.codigo, 0);
        // A file named "-" in the working directory would mean the argument was taken as a file
        // name.
        QVERIFY(!QFileInfo::exists(QDir(casa).filePath(QStringLiteral("-"))));
        QVERIFY(!s.err.isEmpty());   // the summary, moved off stdout
        // For CSV, a second run writes the same listing to a file. That run's stderr must be
        // empty, and its bytes must equal the first run's stdout.
        if (firma.isEmpty()) {
            const QString fichero = tmp.filePath(QStringLiteral("ventas.csv"));
            const Salida f = datos(args + QStringList{opcion, fichero});
            QCOMPARE(f.codigo, 0);
            QCOMPARE(f.err, QByteArray());
            QVERIFY(!s.out.isEmpty());
            QCOMPARE(s.out, contenido(fichero));
        } else {
            // On a mismatch the first 16 bytes are printed in hex, since the output is binary.
            QVERIFY2(s.out.startsWith(firma), s.out.left(16).toHex().constData());
        }
    }

    // The graphical commands (fonts, pages) run as cron runs them, without a
    // word on stderr: Qt's start-up notices must not be mailed to anybody.
    void sinPantallaNiSesion()
    {
        // Three runs write PDF, XLSX or a copy to files under tmp. Each must exit 0, report on
        // stdout, and leave stderr empty.
        const QList<QStringList> ordenes{
            {"listado", maestra, "--empresa", "1", "--modo", "ventas", "--pdf", tmp.filePath("v.pdf"),
             "--xlsx", tmp.filePath("v.xlsx")},
            {"liquidacion", maestra, "--empresa", "1", "--desde", "01/01/2000", "--hasta", "31/12/2030",
             "--pdf", tmp.filePath("l.pdf")},
            {"copia", maestra, "--empresa", "1", tmp.filePath("copia")},
        };
        for (const QStringList& args : ordenes) {
            const Salida s = datos(args);
            // The failure message names the command and carries its stderr.
            QVERIFY2(s.codigo == 0, qPrintable(args.first() + QStringLiteral(": ") + QString::fromUtf8(s.err)));
            QVERIFY2(s.err.isEmpty(), qPrintable(args.first() + QStringLiteral(": ") + QString::fromUtf8(s.err)));
            QVERIFY(!s.out.isEmpty());
        }
    }
};

// QTEST_GUILESS_MAIN uses a QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestLineaOrdenes)
#include "tst_lineaordenes.moc"
