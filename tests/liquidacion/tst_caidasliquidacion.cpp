// Settlement confirms killed (SIGKILL) at random moments of their write, in
// a child process, on the demo company: after every kill the ledger is all
// there or not there (no settlement without its lines or invoice, no line or
// invoice without its settlement), nothing is settled twice, and confirming
// again settles exactly what was left. PROVENDA_CAIDAS sets the number of
// kills: a few under ctest; by hand, for the README's figures:
//   PROVENDA_CAIDAS=200 build/bin/tst_caidasliquidacion
// Nothing here is timed: the kill moments are drawn over the length of a
// confirm measured first.
#include "cli/HerramientaDatos.h"
#include "data/Esquema.h"
#include "liquidacion/Liquidacion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The child and the parent calculate this same year, so the recalculation after a kill covers
// exactly the period the killed confirm was writing.
const QDate kDesde(2004, 1, 1);
const QDate kHasta(2004, 12, 31);

// The child: calculates the year, says so, confirms it.
int hijo(int argc, char** argv)
{
    // Expected arguments: argv[1] is "--hijo", argv[2] is the master folder, argv[3] is the
    // company code; with fewer arguments the child exits with code 2.
    if (argc < 4)
        return 2;
    QCoreApplication app(argc, argv);
    // No session is passed, so the child works directly on the folder files.
    const liquidacion::Contexto ctx{QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), nullptr};
    const liquidacion::Resultado r = liquidacion::calcular(ctx, kDesde, kHasta);
    // This flushed line is what lanza waits for, so the kill moments fall inside the confirm and
    // not inside the calculation.
    std::puts("calculado");
    std::fflush(stdout);
    liquidacion::confirmar(ctx, r, QStringLiteral("ADM"));
    std::puts("confirmado");
    std::fflush(stdout);
    return 0;
}

// The ledger as stored, read by plain SQLite (a killed writer's hot journals
// are resolved by this read, as by any seat's).
struct Libro {
    int liquidaciones = 0, lineas = 0;
    int sinLineas = 0, lineasSueltas = 0, sinFactura = 0, facturasSueltas = 0;
    int duplicadas = 0;   // representatives settled twice, invoices shared
    // True when any of the four orphan counts is positive; duplicates are judged separately.
    bool medias() const { return sinLineas + lineasSueltas + sinFactura + facturasSueltas > 0; }
};

Libro leeLibro(const QString& carpeta)
{
    sqlite3* db = nullptr;
    // An empty in-memory database is opened only to attach the three table files to it.
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    // Registers an "ES" collation so statements over columns that use it can run. It compares
    // bytes over the shorter length, then orders the shorter string first; for example, "ab" sorts
    // before "abc".
    sqlite3_create_collation(db, "ES", SQLITE_UTF8, nullptr, [](void*, int a, const void* x, int b, const void* y) {
        const int r = std::memcmp(x, y, size_t(std::min(a, b)));
        return r ? r : a - b;
    });
    // Each table lives in its own file, attached under the table's name; this is why the queries
    // write Liquidacion.Liquidacion and so on.
    for (const char* t : {"Liquidacion", "LineaLiquidacion", "Factura"}) {
        const QString ruta = esquema::rutaFichero(carpeta, esquema::tabla(QString::fromLatin1(t)));
        const QByteArray sql = QStringLiteral("ATTACH DATABASE '%1' AS %2").arg(ruta, QString::fromLatin1(t)).toUtf8();
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    }
    // Returns the single count, or -1 with the SQL and SQLite's message printed when preparing
    // fails or no row comes back.
    auto cuenta = [db](const char* sql) {
        sqlite3_stmt* st = nullptr;
        int n = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        else
            std::printf("  %s: %s\n", sql, sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return n;
    };
    Libro l;
    l.liquidaciones = cuenta("SELECT count(*) FROM Liquidacion.Liquidacion");
    l.lineas = cuenta("SELECT count(*) FROM LineaLiquidacion.LineaLiquidacion");
    l.sinLineas = cuenta("SELECT count(*) FROM Liquidacion.Liquidacion l WHERE NOT EXISTS "
                         "(SELECT 1 FROM LineaLiquidacion.LineaLiquidacion x WHERE x.Liquidacion = l.Codigo)");
    l.lineasSueltas = cuenta("SELECT count(*) FROM LineaLiquidacion.LineaLiquidacion x WHERE NOT EXISTS "
                             "(SELECT 1 FROM Liquidacion.Liquidacion l WHERE l.Codigo = x.Liquidacion)");
    l.sinFactura = cuenta("SELECT count(*) FROM Liquidacion.Liquidacion l WHERE l.CodigoFactura IS NOT NULL AND "
                          "NOT EXISTS (SELECT 1 FROM Factura.Factura f WHERE f.Codigo = l.CodigoFactura)");
    // Only invoices whose code starts with LQ are counted as settlement invoices.
    l.facturasSueltas = cuenta("SELECT count(*) FROM Factura.Factura f WHERE f.Codigo LIKE 'LQ%' AND NOT EXISTS "
                               "(SELECT 1 FROM Liquidacion.Liquidacion l WHERE l.CodigoFactura = f.Codigo)");
    // Adds the groups of one representative and one period settled more than once to the invoice
    // codes shared by more than one settlement.
    l.duplicadas = cuenta("SELECT count(*) FROM (SELECT CodigoComercial FROM Liquidacion.Liquidacion "
                          "GROUP BY CodigoComercial, Desde, Hasta HAVING count(*) > 1)")
        + cuenta("SELECT count(*) FROM (SELECT CodigoFactura FROM Liquidacion.Liquidacion "
                 "WHERE CodigoFactura IS NOT NULL GROUP BY CodigoFactura HAVING count(*) > 1)");
    sqlite3_close_v2(db);
    return l;
}

// Counts representatives with something to settle but no settlement number yet. For example,
// summaries {empty}, {numero 5}, {non-empty, numero 0} give 1.
int porLiquidar(const liquidacion::Resultado& r)
{
    int n = 0;
    for (const liquidacion::Resumen& f : r.comerciales)
        n += !f.vacio() && f.numero == 0;
    return n;
}

} // namespace

class TestCaidasLiquidacion : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    QString m_maestra;
    liquidacion::Contexto m_ctx;

    // Starts a child confirm; returns once it has calculated.
    bool lanza(QProcess& p)
    {
        // Re-runs this same test binary; main sends "--hijo" runs to hijo.
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QStringLiteral("--hijo"), m_maestra, QString::number(m_ctx.empresa)});
        // Only stderr is forwarded, so the child's errors show in the log while stdout stays
        // readable for the "calculado" line.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
        if (!p.waitForStarted())
            return false;
        while (!p.canReadLine())
            if (!p.waitForReadyRead(30000))
                return false;
        // Succeeds only if the first line read is exactly "calculado"; a timeout or child exit
        // before it returns false.
        return p.readLine().trimmed() == "calculado";
    }

    // Cancels every settlement, the last of each representative first.
    void vaciaLibro()
    {
        QList<liquidacion::Confirmacion> l = liquidacion::liquidaciones(m_ctx);
        // Sorting all numbers in descending order also puts each representative's latest
        // settlement first.
        std::sort(l.begin(), l.end(), [](const auto& a, const auto& b) { return a.numero > b.numero; });
        for (const liquidacion::Confirmacion& c : l)
            liquidacion::anular(m_ctx, c.numero);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_maestra = m_tmp.path() + QStringLiteral("/datos/");
        herramienta::OpcionesCrear op;
        op.carpeta = m_maestra;
        herramienta::crear(op);
        // demo.codigo is the company number that the child receives in argv[3].
        const herramienta::ResultadoDemo demo = herramienta::demo(m_maestra, 1);
        m_ctx = liquidacion::Contexto{m_maestra, demo.codigo, nullptr};
    }

    void confirmaMatado()
    {
        // When the variable is not set, 6 kills are run.
        const int caidas = qEnvironmentVariableIsSet("PROVENDA_CAIDAS") ? qEnvironmentVariableIntValue("PROVENDA_CAIDAS") : 6;
        // One confirm to the end: how many settlements, and how long the
        // write lasts (the span the kill moments are drawn from).
        int total = 0;
        qint64 duracionUs = 0;
        {
            QProcess p;
            QVERIFY(lanza(p));
            QElapsedTimer t;
            // The timer starts after "calculado", so duracionUs covers the confirm plus the
            // process exit.
            t.start();
            QVERIFY(p.waitForFinished(60000));
            duracionUs = t.nsecsElapsed() / 1000;
            QCOMPARE(p.exitCode(), 0);
            const Libro l = leeLibro(m_ctx.carpetaEmpresa());
            total = l.liquidaciones;
            // At least two settlements are needed for a kill to be able to fall between them.
            QVERIFY(total > 1);
            QVERIFY(!l.medias());
            // The ledger is emptied so every round starts from nothing settled.
            vaciaLibro();
            QCOMPARE(leeLibro(m_ctx.carpetaEmpresa()).liquidaciones, 0);
        }
        int matados = 0, antes = 0, aMedias = 0, duplicadas = 0, malReconfirmadas = 0, enteras = 0, nada = 0;
        // A fixed seed makes the sequence of kill moments the same on every run.
        QRandomGenerator azar(20261213);
        for (int i = 0; i < caidas; ++i) {
            QProcess p;
            QVERIFY(lanza(p));
            // Draws from 0 to 120% of the measured duration; the +1 keeps the bound above zero.
            // With 50000 µs the bound is 60001, so waits run from 0 to 60000 µs, and the later
            // ones often land after the child has already finished.
            const qint64 espera = qint64(azar.bounded(quint64(duracionUs * 12 / 10 + 1)));
            QElapsedTimer t;
            t.start();
            // A sleep-polling wait that does not rely on timer precision.
            while (t.nsecsElapsed() / 1000 < espera)
                QThread::usleep(50);
            // The state is read before the kill, so a child that had already finished is counted
            // in antes rather than matados.
            const bool vivo = p.state() == QProcess::Running;
            p.kill();
            p.waitForFinished();
            matados += vivo;
            antes += !vivo;

            const Libro l = leeLibro(m_ctx.carpetaEmpresa());
            // A round is whole only with every settlement and no orphans, and empty only with no
            // settlements, no lines and no orphans; anything else counts as half-written.
            const bool todo = l.liquidaciones == total && !l.medias();
            const bool vacio = l.liquidaciones == 0 && l.lineas == 0 && !l.medias();
            aMedias += !todo && !vacio;
            enteras += todo;
            nada += vacio;
            duplicadas += l.duplicadas;
            if (!todo && !vacio)
                std::printf("  round %d: half-written: %d settlements, %d lines, %d without lines, %d stray lines, "
                            "%d without invoice, %d stray invoices\n",
                            i + 1, l.liquidaciones, l.lineas, l.sinLineas, l.lineasSueltas, l.sinFactura,
                            l.facturasSueltas);

            // Confirming again settles exactly what was left.
            const liquidacion::Resultado r = liquidacion::calcular(m_ctx, kDesde, kHasta);
            const int pendientes = porLiquidar(r);
            // The settlements still to do must equal the total minus those that survived the kill;
            // for example, a total of 5 with 2 surviving should leave 3.
            if (pendientes != total - l.liquidaciones)
                ++malReconfirmadas;
            if (pendientes > 0)
                liquidacion::confirmar(m_ctx, r, QStringLiteral("ADM"));
            const Libro despues = leeLibro(m_ctx.carpetaEmpresa());
            // After reconfirming, the ledger must be whole with no orphans and no duplicates, and
            // a fresh calculation must find nothing left to settle.
            if (despues.liquidaciones != total || despues.medias() || despues.duplicadas > 0
                || porLiquidar(liquidacion::calcular(m_ctx, kDesde, kHasta)) != 0)
                ++malReconfirmadas;
            duplicadas += despues.duplicadas;
            // Cleared again so the next round's kill starts on an empty ledger.
            vaciaLibro();
        }
        std::printf("Settlement confirms killed: %d (%d more ended before the kill); %d settlements each\n"
                    "  after the kill: all there %d, nothing there %d, half-written %d, duplicates %d\n"
                    "  confirming again settled other than what was left: %d\n",
                    matados, antes, total, enteras, nada, aMedias, duplicadas, malReconfirmadas);
        std::fflush(stdout);
        // Only half-written ledgers, duplicates and wrong reconfirmations fail the test; kills
        // that left everything or nothing are both acceptable.
        QCOMPARE(aMedias, 0);
        QCOMPARE(duplicadas, 0);
        QCOMPARE(malReconfirmadas, 0);
    }
};

int main(int argc, char** argv)
{
    // The child branch is taken before QTest sees the arguments, so "--hijo" runs never execute
    // the test slots.
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0)
        return hijo(argc, argv);
    QCoreApplication app(argc, argv);
    TestCaidasLiquidacion t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_caidasliquidacion.moc"
