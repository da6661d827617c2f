#pragma once
// The demo company at a scale (200: 100,000 sales) that the window and listing
// benchmarks measure, made in a master folder through the data tool's own code.
#include "cli/HerramientaDatos.h"

#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

inline herramienta::ResultadoDemo demoEscala(const QString& carpetaMaestra, int escala)
{
    QElapsedTimer t;
    t.start();
    std::printf("Creando la empresa de demostración a escala %d...\n", escala);
    std::fflush(stdout);
    herramienta::OpcionesCrear op;
    op.carpeta = carpetaMaestra;
    herramienta::crear(op);
    const herramienta::ResultadoDemo demo = herramienta::demo(carpetaMaestra, escala);
    std::printf("  %d ventas, %d clientes (%.1f s)\n", demo.ventas, demo.clientes, t.elapsed() / 1000.0);
    std::fflush(stdout);
    return demo;
}

inline herramienta::ResultadoDemo demoEscala200(const QString& carpetaMaestra)
{
    return demoEscala(carpetaMaestra, 200);
}

// The master folder of a benchmark's short round (--corto): its own subfolder
// of $PROVENDA_BENCH (two short rounds may run at once), emptied first.
inline QString carpetaCorta(const char* benchmark)
{
    const QString raiz = qEnvironmentVariableIsEmpty("PROVENDA_BENCH") ? QStringLiteral("/tmp/provenda-bench")
                                                                       : qEnvironmentVariable("PROVENDA_BENCH");
    const QString c = raiz + QLatin1Char('/') + QLatin1String(benchmark) + QStringLiteral("/");
    QDir(c).removeRecursively();
    QDir().mkpath(c);
    return c;
}
