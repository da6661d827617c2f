// Backups and restores killed with SIGKILL at random moments, and backups
// taken while another process confirms settlements (see
// tests/cli/CaidasCopia.h for what each round checks).
//
//   cmake --build build --target bench_copias && build/bin/bench_copias [kills] [backups]
//   build/bin/bench_copias --corto      (one kill of each kind, one backup)
#include "../tests/cli/CaidasCopia.h"
#include "DemoBench.h"

#include <cstdio>

namespace {

void fila(const char* que, const caidas::Cifras& c)
{
    std::printf("| %s | %d | %d | %d | %d | %d | %d |\n", que, c.muertes, c.terminadas, c.rechazadas, c.viejas,
                c.nuevas, c.fallos);
    for (const QString& d : c.detalles)
        std::printf("|   %s |\n", qPrintable(d));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0)
        return caidas::hijo(app.arguments().mid(2));
    const bool corto = argc > 1 && qstrcmp(argv[1], "--corto") == 0;
    const int rondas = corto ? 1 : argc > 1 ? QByteArray(argv[1]).toInt() : 120;
    const int copias = corto ? 1 : argc > 2 ? QByteArray(argv[2]).toInt() : 40;
    QRandomGenerator azar(20261213);
    std::printf("| run | killed while working | ended before the kill | restores refused | old data | new data | "
                "faults |\n|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    // The short round works in its own folder of $PROVENDA_BENCH.
    const QString propia = corto ? carpetaCorta("bench_copias") : QDir::tempPath() + QLatin1Char('/');
    QTemporaryDir a(propia + QStringLiteral("copias-XXXXXX")), b(propia + QStringLiteral("restauraciones-XXXXXX")),
        c(propia + QStringLiteral("libro-XXXXXX"));
    const caidas::Cifras copia = caidas::copiasInterrumpidas(rondas, azar, a.path());
    fila("backups killed into a folder holding last week's", copia);
    const caidas::Cifras restaura = caidas::restauracionesInterrumpidas(rondas, azar, b.path());
    fila("restores killed", restaura);
    const caidas::Cifras libro = caidas::copiasConLiquidaciones(copias, c.path());
    std::printf("| backups while settlements are confirmed (old: empty ledger, new: with settlements) | - | - | - | "
                "%d | %d | %d |\n",
                libro.viejas, libro.nuevas, libro.fallos);
    for (const QString& d : libro.detalles)
        std::printf("|   %s |\n", qPrintable(d));
    const bool bien = copia.fallos == 0 && restaura.fallos == 0 && libro.fallos == 0;
    std::printf("\n%s\n", bien ? "OK" : "FALLO");
    return bien ? 0 : 1;
}
