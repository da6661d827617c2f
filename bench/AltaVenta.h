#pragma once
// A new sale added from the sales list window: Añadir, the edit window
// filled with the first client, representative and device, and Aceptar.
// Answers the milliseconds from the click on Aceptar to the list standing
// again (the caller checks that it stands on the new sale).
#include "data/UnidadDatos.h"
#include "records/UnidadRegistros.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

inline double altaDesdeLaLista(TFormVenta* w)
{
    QElapsedTimer t;
    // Polled until the edit window is up: a slow run (a profiler, a loaded
    // machine) may look before it is shown, and would then wait for a click.
    QTimer espera;
    espera.setInterval(1);
    QObject::connect(&espera, &QTimer::timeout, [&] {
        auto* g = qobject_cast<TFormVentaG*>(QApplication::activeModalWidget());
        if (!g)
            return;
        espera.stop();
        motor::Table* v = Datos()->TVenta;
        v->fieldByName(QStringLiteral("CodigoCliente"))->setValue(QStringLiteral("0001"));
        v->fieldByName(QStringLiteral("CodigoComercial"))->setValue(QStringLiteral("0001"));
        v->fieldByName(QStringLiteral("CodigoAparato"))->setValue(QStringLiteral("0001"));
        v->fieldByName(QStringLiteral("Importe"))->setValue(99000.0);
        t.start();
        g->BAceptar->click();
    });
    espera.start();
    w->ActNuevoExecute();
    QApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e6;
}
