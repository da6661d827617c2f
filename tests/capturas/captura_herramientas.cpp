// Captures of the tool windows: backup and restore, reorganize, configuration.
#include "Capturas.h"
#include "FixturaMaestra.h"
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "data/UnidadDatos.h"
#include "tools/CopiaSeguridad.h"
#include "tools/UnidadConfiguracion.h"
#include "tools/UnidadCopiaSeguridad.h"
#include "tools/UnidadReorganizar.h"

#include <QDir>
#include <QProgressBar>
#include <QTabWidget>

namespace {

// A master folder with company 1 open and a backup of it in "Copias/2024_1".
void empresaAbierta()
{
    regional::inicializar();
    Estado().Servidor = 1;
    Estado().TipoUsuario = QStringLiteral("Administrador");
    Estado().BotonesPlanos = true;
    const QString base = carpetaCaptura();
    {
        const auto s = abrirSesionFixtura(base);
        crearTablasMaestras(base);
        anadirFila(base, QStringLiteral("Empresa"),
                   {{"Codigo", 1}, {"Nombre", QStringLiteral("Ventas Norte, S.L.")}, {"Moneda", QStringLiteral("Euro")}});
        llenarCarpetaEmpresa(base, 1);
        s->close();
    }
    crearDatos();
    Estado().CodigoEmpresa = 1;
    Estado().NombreEmpresa = QStringLiteral("Ventas Norte, S.L.");
    Estado().FechaFinEjercicio = QDate(2024, 12, 31);
    copia::hacerCopia(base + QStringLiteral("Emp1"), base + QStringLiteral("Copias/2024_1"),
                      {base, 1, Estado().NombreEmpresa, Estado().TipoUsuario});
}

RegistroCaptura r1("copia-seguridad", [] {
    empresaAbierta();
    auto* w = new TFormCopiaSeguridad;
    w->elegirDestino(carpetaCaptura() + QStringLiteral("Copias"));
    return w;
});
RegistroCaptura r2("copia-seguridad-restaurar", [] {
    empresaAbierta();
    auto* w = new TFormCopiaSeguridad;
    w->Tab->setCurrentIndex(1);
    w->elegirOrigen(carpetaCaptura() + QStringLiteral("Copias/2024_1"));
    return w;
});

RegistroCaptura r3("reorganizar", [] {
    empresaAbierta();
    auto* w = new TFormReorganizar;
    w->PCompactar->setRange(0, 10);
    w->PCompactar->setValue(6);
    w->PCompactar->show();
    return w;
});

QWidget* configuracion(int pagina)
{
    regional::inicializar();
    Estado().MostrarProgreso = Estado().BotonesPlanos = Estado().MostrarBarraBotones = true;
    Estado().MostrarBarraEstado = Estado().MostrarBotonesVentanas = true;
    auto* w = new TFormConfiguracion;
    w->Tab->setCurrentIndex(pagina);
    return w;
}
RegistroCaptura r4("configuracion", [] { return configuracion(0); });
RegistroCaptura r5("configuracion-mostrar", [] { return configuracion(1); });
RegistroCaptura r6("configuracion-carga", [] { return configuracion(2); });
RegistroCaptura r7("configuracion-impresora", [] { return configuracion(3); });

} // namespace
