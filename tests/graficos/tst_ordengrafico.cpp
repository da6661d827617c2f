// provenda-datos grafico over a demo company: the chart written to PNG and
// to a PDF page by the window's code (through provenda-grafico), and bad
// arguments refused with exit code 2 and a Spanish message on stderr.
#include "Soporte.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The outcome of one run of the program: its exit code and its standard output and error decoded
// as UTF-8; codigo stays -1 when the run did not finish.
struct Salida {
    int codigo = -1;
    QString out, err;
};

Salida ejecuta(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(PROVENDA_DATOS), args);
    // Waits at most 120000 ms (two minutes); a run that has not ended by then gives a default
    // Salida, code -1 and empty texts, so every check on codigo fails rather than passing or
    // hanging.
    if (!p.waitForFinished(120000))
        return {};
    // A process that did not end normally reports -1 instead of its exit code, so a crash can
    // never be taken for the codes 0, 1 or 2 these tests expect.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// rechazos compares stderr with reason + "\n" + Uso exactly, so this text must match the program's
// usage message character for character, including the final newline.
const QString Uso = QStringLiteral(
    "Uso: provenda-datos grafico CARPETA --empresa N --tipo ventas|cobros|comisiones|aparatos --desde dd/mm/aaaa "
    "--hasta dd/mm/aaaa [--comercial C] [--moneda pesetas|euros] (--png FICHERO | --pdf FICHERO)\n");

} // namespace

class TstOrdenGrafico : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Created in initTestCase and kept alive for every test of the class.
    std::unique_ptr<CarpetaPrograma> m_home;
    // The data folder lives inside m_dir, so it goes away when the temporary directory is removed
    // with the test object.
    QString maestra() const { return m_dir.path() + "/datos"; }
    QStringList base(const QString& tipo) const
    {
        // The order matters: index 3 holds the company code "1", which noSeHace_data replaces by
        // "9".
        return {"grafico", maestra(), "--empresa", "1", "--tipo", tipo, "--desde", "01/01/2004", "--hasta", "31/12/2004"};
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<CarpetaPrograma>();
        // The folder must be created before demo fills it; both runs must exit 0 or every later
        // test works on no data.
        QCOMPARE(ejecuta({"crear", maestra()}).codigo, 0);
        QCOMPARE(ejecuta({"demo", maestra(), "--pesetas"}).codigo, 0);
    }

    void ficheros_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QStringList>("mas");
        QTest::newRow("ventas") << "ventas" << QStringList{};
        QTest::newRow("cobros en euros") << "cobros" << QStringList{"--moneda", "euros"};
        QTest::newRow("comisiones") << "comisiones" << QStringList{};
        // Passes only if the demo company has a representative with code 0003; an unknown code
        // exits 1, as noSeHace shows.
        QTest::newRow("aparatos de un comercial") << "aparatos" << QStringList{"--comercial", "0003"};
    }
    // Both files of one run; what was written is said on stdout.
    void ficheros()
    {
        QFETCH(QString, tipo);
        QFETCH(QStringList, mas);
        // Files are named after the chart type so the rows do not overwrite each other in the
        // shared folder.
        const QString png = m_dir.filePath(tipo + ".png"), pdf = m_dir.filePath(tipo + ".pdf");
        const Salida s = ejecuta(base(tipo) + mas + QStringList{"--png", png, "--pdf", pdf});
        // stderr is checked before the exit code so that a failing run shows the program's own
        // message.
        QCOMPARE(s.err, QString());
        QCOMPARE(s.codigo, 0);
        QCOMPARE(s.out, QStringLiteral("Gráfico de %1 guardado en %2 (PNG).\nGráfico de %1 guardado en %3 (PDF).\n")
                            .arg(tipo, png, pdf));
        QCOMPARE(QImage(png).size(), QSize(1400, 800));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray datos = f.readAll();
        QVERIFY(datos.startsWith("%PDF-"));
        // Counting "/Type /Page" followed by a newline or a space counts page objects but not
        // "/Type /Pages", where an "s" follows; exactly one page is expected.
        QCOMPARE(datos.count("/Type /Page\n") + datos.count("/Type /Page "), 1);
    }

    void rechazos_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("motivo");
        // Every row names the same x.png, and rechazos checks it never exists after any of them.
        const QString png = m_dir.filePath("x.png");
        QTest::newRow("sin carpeta") << QStringList{"grafico"} << "Falta la carpeta de datos.";
        QTest::newRow("sin empresa") << QStringList{"grafico", maestra(), "--tipo", "ventas"}
                                     << "Falta el código de empresa (--empresa N).";
        QTest::newRow("sin tipo") << QStringList{"grafico", maestra(), "--empresa", "1"}
                                  << "Falta el tipo de gráfico (--tipo ventas|cobros|comisiones|aparatos).";
        QTest::newRow("tipo") << (base("tarta") + QStringList{"--png", png})
                              << "Tipo de gráfico desconocido: tarta. Puede ser ventas, cobros, comisiones o aparatos.";
        QTest::newRow("fecha") << QStringList{"grafico", maestra(), "--empresa", "1", "--tipo", "ventas", "--desde",
                                              "31/02/2004", "--hasta", "31/12/2004", "--png", png}
                               << "La fecha de --desde no es válida: 31/02/2004";
        QTest::newRow("al revés") << QStringList{"grafico", maestra(), "--empresa", "1", "--tipo", "ventas", "--desde",
                                                 "01/02/2004", "--hasta", "31/01/2004", "--png", png}
                                  << "La fecha hasta (31/01/2004) es anterior a la fecha desde (01/02/2004): corrija el periodo.";
        QTest::newRow("sin salida") << base("ventas")
                                    << "Indique dónde guardar el gráfico: --png FICHERO o --pdf FICHERO.";
        QTest::newRow("opción") << (base("ventas") + QStringList{"--svg", png}) << "Opción no válida para grafico: --svg";
        QTest::newRow("repetida") << (base("ventas") + QStringList{"--png", png, "--png", png})
                                  << "Opción repetida: --png";
        QTest::newRow("moneda") << (base("ventas") + QStringList{"--moneda", "dólares", "--png", png})
                                << "Moneda no válida: dólares. Puede ser pesetas o euros.";
    }
    // Nothing is written and the reason comes first, then the usage.
    void rechazos()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, motivo);
        const Salida s = ejecuta(args);
        QCOMPARE(s.codigo, 2);
        QCOMPARE(s.out, QString());
        QCOMPARE(s.err, motivo + "\n" + Uso);
        QVERIFY(!QFile::exists(m_dir.filePath("x.png")));
    }

    // Arguments right, but the chart cannot be made: exit code 1.
    void noSeHace_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("mensaje");
        const QString png = m_dir.filePath("y.png");
        QStringList otra = base("ventas");
        // Replaces the "1" that follows "--empresa" in base.
        otra[3] = "9";
        QTest::newRow("empresa") << (otra + QStringList{"--png", png}) << "No existe la empresa 9.\n";
        QTest::newRow("comercial") << (base("ventas") + QStringList{"--comercial", "ZZZ", "--png", png})
                                   << "No existe ningún comercial con el código ZZZ en la empresa 1.\n";
        // The file sits under two folders that do not exist, so writing must fail after the
        // arguments are accepted.
        QTest::newRow("carpeta") << (base("ventas") + QStringList{"--png", m_dir.filePath("no/existe/y.png")})
                                 << QStringLiteral("No se ha podido escribir %1: compruebe que la carpeta existe y que "
                                                   "se puede escribir en ella.\n").arg(m_dir.filePath("no/existe/y.png"));
    }
    void noSeHace()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, mensaje);
        const Salida s = ejecuta(args);
        QCOMPARE(s.err, mensaje);
        QCOMPARE(s.codigo, 1);
        // The "carpeta" row writes elsewhere; this check covers the rows whose path is y.png
        // itself.
        QVERIFY(!QFile::exists(m_dir.filePath("y.png")));
    }
};

QTEST_GUILESS_MAIN(TstOrdenGrafico)
#include "tst_ordengrafico.moc"
