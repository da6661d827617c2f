// Every command's picture at 16 and 32 pixels, over the window's background:
// the drawing and, beside it, what the desktop's icon theme gives.
#include "Capturas.h"
#include "ui/Iconos.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Each name gets a label without its first three characters ("ActNuevo" shows "Nuevo"). Beside it
// come two pictures: the one from iconos::dibujo, then the one from iconos::accion.
QWidget* hojaIconos()
{
    const QStringList nombres = {"ActNuevo", "ActModificar", "ActEliminar", "ActZoom", "ActBuscar", "ActRefrescar",
                                 "ActImprimir", "ActCerrar", "ActPts", "ActEuros", "ActSeleccionar", "ActEmpresas",
                                 "ActCopiaSeguridad", "ActComerciales", "ActCliente", "ActUsuarios",
                                 "ActGastosComerciales", "ActExtras", "ActFacturas", "ActAparatos", "ActPlus",
                                 "ActCobro", "ActVenta", "ActConfiguracion", "ActReorganizar", "ActFechaTrabajo",
                                 "ActCalendario", "ActCalculadora", "ActBlocNotas", "ActInformacion", "ActAcercaDe",
                                 "ActIrAHoy", "ActMesSiguiente", "ActMesAnterior", "ActAnoSiguiente",
                                 "ActAnoAnterior", "ActSumarDias"};
    auto* w = new QWidget;
    w->setWindowTitle(QStringLiteral("Iconos"));
    auto* g = new QGridLayout(w);
    int i = 0;
    for (const QString& n : nombres) {
        // Entries fill 19 rows per group, and each group is 4 grid columns wide: name, two
        // pictures and a spare column. For example, i = 20 lands on row 1, column 4. The 37 names
        // make two groups, and the second has 18 rows.
        const int fila = i % 19, col = (i / 19) * 4;
        auto* nombre = new QLabel(n.mid(3), w);
        g->addWidget(nombre, fila, col);
        int c = col + 1;
        for (const QIcon& icono : {iconos::dibujo(n), iconos::accion(n)}) {
            auto* l = new QLabel(w);
            // The 52x34 transparent pixmap holds the 16-pixel icon at x 0, y 8 and the 32-pixel
            // one at x 18. That leaves a 2-pixel gap, and the background shows through.
            QPixmap p(52, 34);
            p.fill(Qt::transparent);
            QPainter pintor(&p);
            icono.paint(&pintor, QRect(0, 8, 16, 16));
            icono.paint(&pintor, QRect(18, 0, 32, 32));
            pintor.end();
            l->setPixmap(p);
            g->addWidget(l, fila, c++);
        }
        ++i;
    }
    return w;
}

RegistroCaptura r("iconos", [] { return hojaIconos(); });

} // namespace
