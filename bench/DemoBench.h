#pragma once
// The demo company at scale 200 (100,000 sales) that the window and listing
// benchmarks measure, made in a master folder through the data tool's own code.
#include "cli/HerramientaDatos.h"

#include <QElapsedTimer>
#include <cstdio>

inline herramienta::ResultadoDemo demoEscala200(const QString& carpetaMaestra)
{
    QElapsedTimer t;
    t.start();
    std::printf("Creando la empresa de demostración a escala 200...\n");
    std::fflush(stdout);
    herramienta::OpcionesCrear op;
    op.carpeta = carpetaMaestra;
    herramienta::crear(op);
    const herramienta::ResultadoDemo demo = herramienta::demo(carpetaMaestra, 200);
    std::printf("  %d ventas, %d clientes (%.1f s)\n", demo.ventas, demo.clientes, t.elapsed() / 1000.0);
    std::fflush(stdout);
    return demo;
}
