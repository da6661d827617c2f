// A few backups, restores and demo company loads killed with SIGKILL, and
// backups taken while another process confirms settlements (the full runs: bench_copias).
#include "CaidasCopia.h"

#include <QTest>

// The slots share one generator with a fixed seed, so each slot draws on from where the previous
// one stopped; the kill moments still rest on how long a measured run took.
class TestCaidasCopia : public QObject {
    Q_OBJECT
    QRandomGenerator m_azar{20261213};

    static void informe(const caidas::Cifras& c)
    {
        qInfo("muertes %d, terminadas %d, rechazadas %d, viejas %d, nuevas %d, fallos %d", c.muertes, c.terminadas,
              c.rechazadas, c.viejas, c.nuevas, c.fallos);
        for (const QString& d : c.detalles)
            qInfo("  %s", qPrintable(d));
    }

private slots:
    void copiasInterrumpidas()
    {
        QTemporaryDir dir;
        const caidas::Cifras c = caidas::copiasInterrumpidas(6, m_azar, dir.path());
        informe(c);
        QCOMPARE(c.fallos, 0);
        // Each of the six rounds is either killed while working or finishes first, so the two
        // counts add up to six.
        QCOMPARE(c.muertes + c.terminadas, 6);
    }
    void restauracionesInterrumpidas()
    {
        QTemporaryDir dir;
        const caidas::Cifras c = caidas::restauracionesInterrumpidas(6, m_azar, dir.path());
        informe(c);
        QCOMPARE(c.fallos, 0);
        // Each round here ends as old data, new data or a fault, with none counted as refused, so
        // with no faults old and new add up to six.
        QCOMPARE(c.viejas + c.nuevas, 6);
    }
    void demosInterrumpidas()
    {
        QTemporaryDir dir;
        const caidas::Cifras c = caidas::demosInterrumpidas(6, m_azar, dir.path());
        informe(c);
        QCOMPARE(c.fallos, 0);
        QCOMPARE(c.viejas + c.nuevas, 6);
    }
    void copiasConLiquidaciones()
    {
        QTemporaryDir dir;
        const caidas::Cifras c = caidas::copiasConLiquidaciones(4, dir.path());
        informe(c);
        QCOMPARE(c.fallos, 0);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The scenarios start this same program with --hijo as the child; mid(2) drops the program
    // name and the flag, leaving the child's command.
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0)
        return caidas::hijo(app.arguments().mid(2));
    TestCaidasCopia t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_caidascopia.moc"
