// Commission settlement of a year for every representative, as the command
// line runs it (provenda-datos liquidacion), against raw sqlite3 aggregating
// the same sales, extras and expenses by representative. Each measure is a
// fresh child process (cold: no warm-up), its wall time and peak RSS taken
// from the kernel when it ends; the two are interleaved round by round and the
// medians compared. Then the settlement is confirmed and calculated again over
// the full ledger (nothing due).
//
//   bench_liquidacion                       the demo at scale 200, made here
//   bench_liquidacion --maestra DIR         a copy of the master folder DIR (never DIR itself)
//   bench_liquidacion --corto               the demo at scale 2, one round (CTest)
//   options: --rondas N (5), --antes PROVENDA_DATOS (an older build, measured
//            alongside and its summary compared), --sin-confirmar
#include "Medida.h"
#include "cli/HerramientaDatos.h"
#include "data/Esquema.h"
#include "liquidacion/Liquidacion.h"
#include "core/EstadoAplicacion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using medida::carga;
using medida::mediana;
using medida::Medida;
using medida::mide;

// The period in the day/month/year form passed to provenda-datos; the raw queries bind the same
// year as ISO dates, and the confirmation below uses it as QDate values.
const char* const Desde = "01/01/2004";
const char* const Hasta = "31/12/2004";

// Raw sqlite3, in this (child) process: the year's installed sales with the
// commission of their devices, and the year's extras and expenses, summed by
// representative.
int crudo(const QString& carpeta)
{
    // An in-memory main database with the ES collation comparing bytes, shorter first on a common
    // prefix, so the attached table files can be read without the engine.
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_create_collation(db, "ES", SQLITE_UTF8, nullptr, [](void*, int a, const void* x, int b, const void* y) {
        const int r = std::memcmp(x, y, size_t(std::min(a, b)));
        return r ? r : a - b;
    });
    // Each table file, named by esquema::tabla, is attached under its table's name with the path
    // bound as a parameter; the ATTACH result is not checked, and a table that did not attach
    // makes its SELECT fail to prepare below.
    for (const char* f : {"Venta", "Aparato", "Extra", "Gasto"}) {
        const QString fichero = esquema::tabla(QString::fromLatin1(f)).fichero;
        sqlite3_stmt* at = nullptr;
        sqlite3_prepare_v2(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(QString::fromLatin1(f)).toUtf8().constData(),
                           -1, &at, nullptr);
        const QByteArray ruta = (carpeta + QLatin1Char('/') + fichero).toUtf8();
        sqlite3_bind_text(at, 1, ruta.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(at);
        sqlite3_finalize(at);
    }
    int filas = 0;
    // Three grouped statements: the year's installed sales joined to their device's commission and
    // plus, then the year's extras and expenses, each counted and summed per representative. Only
    // the number of result rows is kept.
    for (const char* sql :
         {"SELECT v.CodigoComercial, count(*), sum(a.ImporteComision), sum(a.Plus) "
          "FROM Venta.Venta v JOIN Aparato.Aparato a ON a.Codigo = v.CodigoAparato "
          "WHERE v.FechaInstalacion >= ?1 AND v.FechaInstalacion <= ?2 GROUP BY v.CodigoComercial",
          "SELECT CodigoComercial, count(*), sum(Importe) FROM Extra.Extra WHERE Fecha >= ?1 AND Fecha <= ?2 "
          "GROUP BY CodigoComercial",
          "SELECT CodigoComercial, count(*), sum(Importe) FROM Gasto.Gasto WHERE Fecha >= ?1 AND Fecha <= ?2 "
          "GROUP BY CodigoComercial"}) {
        sqlite3_stmt* st = nullptr;
        // A statement that does not prepare ends the child with code 1, which the parent reports
        // as a failed measure.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite3: %s\n", sqlite3_errmsg(db));
            return 1;
        }
        // String literals, so SQLITE_STATIC needs no copy.
        sqlite3_bind_text(st, 1, "2004-01-01", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, "2004-12-31", -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            ++filas;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    // The grouped rows over the three statements: 10 representatives with sales, extras and
    // expenses print 30. Zero rows also counts as a failure, exit 1.
    std::printf("%d\n", filas);
    return filas > 0 ? 0 : 1;
}

// cp -a copies the tree keeping modes and times; true only when cp exits 0, so a cp that cannot be
// started also counts as failure.
bool copia(const QString& de, const QString& a)
{
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), de, a}) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Child mode is checked before the QCoreApplication exists, so the raw measure holds only the
    // sqlite3 work; it needs exactly the flag and a folder.
    if (argc == 3 && std::strcmp(argv[1], "--crudo") == 0)
        return crudo(QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // removeAll returns how many copies it removed, so confirmation is on unless --sin-confirmar
    // was given.
    const bool corto = args.removeAll(QStringLiteral("--corto")) > 0;
    const bool confirmar = args.removeAll(QStringLiteral("--sin-confirmar")) == 0;
    // Takes an option and its value out of args and returns the value; an absent option, or one
    // with no value after it, gives an empty string, and the latter stays in args, where it trips
    // the usage check.
    auto opcion = [&args](const char* nombre) {
        const int i = int(args.indexOf(QString::fromLatin1(nombre)));
        if (i < 0 || i + 1 >= args.size())
            return QString();
        const QString v = args[i + 1];
        args.remove(i, 2);
        return v;
    };
    const QString origen = opcion("--maestra");
    const QString antes = opcion("--antes");
    const QString rondasTexto = opcion("--rondas");
    // Anything left over, an unknown flag or a stray value, prints the usage and exits with 2.
    if (!args.isEmpty()) {
        std::fprintf(stderr, "Uso: bench_liquidacion [--corto] [--maestra DIR] [--rondas N] [--antes PROVENDA_DATOS] "
                             "[--sin-confirmar]\n");
        return 2;
    }
    // --corto forces one round; otherwise 5, and a value of 0 or one that is not a number becomes
    // 1.
    const int rondas = corto ? 1 : rondasTexto.isEmpty() ? 5 : std::max(1, rondasTexto.toInt());
    // provenda-datos must sit beside this program.
    const QString datos = app.applicationDirPath() + QStringLiteral("/provenda-datos");
    if (!QFile::exists(datos)) {
        std::fprintf(stderr, "Falta %s: compile el objetivo provenda-datos.\n", qPrintable(datos));
        return 1;
    }

    // A folder of its own: two short rounds may run at once.
    QTemporaryDir temporal;
    const QString base = qEnvironmentVariableIsSet("PROVENDA_BENCH")
        ? qEnvironmentVariable("PROVENDA_BENCH") + QStringLiteral("/bench_liquidacion")
        : temporal.path();
    // The folder under $PROVENDA_BENCH is emptied on every run, so the data is made or copied anew
    // each time; with that variable unset the temporary folder is used and removed at exit.
    QDir(base).removeRecursively();
    QDir().mkpath(base);
    const QString maestra = base + QStringLiteral("/datos/");
    int empresa = 1;
    if (!origen.isEmpty()) {
        std::printf("Copiando %s...\n", qPrintable(origen));
        std::fflush(stdout);
        // The copy lands as base/datos, which is maestra; a copied master keeps company 1.
        if (!copia(QDir(origen).absolutePath(), base + QStringLiteral("/datos"))) {
            std::fprintf(stderr, "No se ha podido copiar %s.\n", qPrintable(origen));
            return 1;
        }
    } else {
        const int escala = corto ? 2 : 200;
        std::printf("Creando la empresa de demostración a escala %d...\n", escala);
        std::fflush(stdout);
        herramienta::OpcionesCrear op;
        op.carpeta = maestra;
        herramienta::crear(op);
        // The demo reports the code of the company it made, used for the folder and the --empresa
        // argument.
        empresa = herramienta::demo(maestra, escala).codigo;
    }
    const QString carpeta = carpetaEmpresaEn(maestra, empresa);
    const QStringList liquidacion{QStringLiteral("liquidacion"), maestra, QStringLiteral("--empresa"),
                                  QString::number(empresa), QStringLiteral("--desde"), QString::fromLatin1(Desde),
                                  QStringLiteral("--hasta"), QString::fromLatin1(Hasta)};
    const QString yo = app.applicationFilePath();

    // Interleaved: raw, settlement (and the older build's) in each round.
    std::vector<double> tCrudo, mCrudo, tDespues, mDespues, tAntes, mAntes, cCrudo, cDespues, cAntes;
    QByteArray resumen;
    bool bien = true;
    for (int i = 0; i < rondas; ++i) {
        // Per round: the raw child, then the settlement child, then the older build with the same
        // arguments when given, so a change in machine load during the run falls on all of them
        // alike.
        const Medida c = mide(yo, {QStringLiteral("--crudo"), carpeta});
        const Medida d = mide(datos, liquidacion);
        // A non-zero exit from either, or settlement output without a "Total" line, stops the
        // rounds and the program exits with 1.
        if (c.codigo != 0 || d.codigo != 0 || !d.salida.contains("\nTotal ")) {
            std::fprintf(stderr, "Falló una medida (crudo %d, liquidación %d).\n", c.codigo, d.codigo);
            bien = false;
            break;
        }
        // The last round's summary, kept for the heading's count of lines.
        resumen = d.salida;
        tCrudo.push_back(c.ms);
        cCrudo.push_back(c.cpu);
        cDespues.push_back(d.cpu);
        mCrudo.push_back(c.mb);
        tDespues.push_back(d.ms);
        mDespues.push_back(d.mb);
        if (!antes.isEmpty()) {
            const Medida a = mide(antes, liquidacion);
            // The older build must print a byte-identical summary; a mismatch marks the run failed
            // but the rounds go on, and the program exits with 1 after them.
            if (a.codigo != 0 || a.salida != d.salida) {
                std::fprintf(stderr, "La versión anterior da otro resumen (código %d).\n", a.codigo);
                bien = false;
            }
            tAntes.push_back(a.ms);
            cAntes.push_back(a.cpu);
            mAntes.push_back(a.mb);
        }
    }
    if (!bien)
        return 1;
    const int filas = int(resumen.count('\n')) - 7;
    std::printf("\nLiquidación del año 2004 de %d comerciales (%s), mediana de %d procesos nuevos; carga %s\n\n", filas,
                qPrintable(origen.isEmpty() ? QStringLiteral("demo") : origen), rondas, qPrintable(carga()));
    std::printf("| medida | tiempo | CPU | pico RSS | frente al crudo |\n|---|---|---|---|---|\n");
    std::printf("| sqlite3 crudo: ventas, extras y gastos por comercial | %.0f ms | %.0f ms | %.0f MB | 1x |\n",
                mediana(tCrudo), mediana(cCrudo), mediana(mCrudo));
    // Medians of each column and their ratios to the raw medians, each divisor floored at 1: a raw
    // median of 0.4 ms is taken as 1 ms, so a ratio never divides by zero.
    auto fila = [&](const char* que, const std::vector<double>& t, const std::vector<double>& c,
                    const std::vector<double>& mb) {
        std::printf("| %s | %.0f ms | %.0f ms | %.0f MB | %.2fx tiempo, %.2fx CPU, %.2fx memoria |\n", que, mediana(t),
                    mediana(c), mediana(mb), mediana(t) / std::max(1.0, mediana(tCrudo)),
                    mediana(c) / std::max(1.0, mediana(cCrudo)), mediana(mb) / std::max(1.0, mediana(mCrudo)));
    };
    fila("provenda-datos liquidacion", tDespues, cDespues, mDespues);
    if (!tAntes.empty())
        fila("versión anterior (mismo resumen)", tAntes, cAntes, mAntes);

    if (confirmar) {
        // The settlement is calculated and confirmed in this process as user "ADM", the time
        // covering both; the command line then runs once more over the ledger that now holds the
        // confirmed settlements.
        const liquidacion::Contexto ctx{maestra, empresa, nullptr};
        QElapsedTimer t;
        t.start();
        const liquidacion::Resultado r = liquidacion::calcular(ctx, QDate(2004, 1, 1), QDate(2004, 12, 31));
        const QList<liquidacion::Confirmada> h = liquidacion::confirmar(ctx, r, QStringLiteral("ADM"));
        const double ms = double(t.elapsed());
        const Medida otra = mide(datos, liquidacion);
        std::printf("| calcular y confirmar (%lld liquidaciones) | %.0f ms | | | |\n", qlonglong(h.size()), ms);
        std::printf("| otra vez sobre el libro completo (nada pendiente) | %.0f ms | %.0f ms | %.0f MB | %.2fx tiempo |\n",
                    otra.ms, otra.cpu, otra.mb, otra.ms / std::max(1.0, mediana(tCrudo)));
        // One confirmed settlement per representative of the result, and the second run must exit
        // 0 reporting that nothing is left to settle; otherwise the program exits with 1.
        if (h.size() != r.comerciales.size() || otra.codigo != 0
            || !otra.salida.contains("No hay nada que liquidar en el periodo.")) {
            std::fprintf(stderr, "Tras confirmar queda algo por liquidar (código %d).\n", otra.codigo);
            return 1;
        }
    }
    return 0;
}
