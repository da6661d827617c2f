/*
 * Registers every window the program opens from its commands and lists. It sets the lists'
 * Localizar and printing callbacks, the "Nuevo" handler of three masters' selection windows, and
 * one factory per command name through registrarVentana. A registration made while the main window
 * exists enables its command at once; a command with no factory stays disabled.
 */
#include "app/Ventanas.h"
#include "data/Modos.h"

#include "app/UnidadMenuPrincipal.h"
#include "liquidacion/UnidadLiquidacion.h"
#include "maintenance/UnidadComerciales.h"
#include "maintenance/UnidadEmpresas.h"
#include "maintenance/UnidadMaestros.h"
#include "records/UnidadRegistros.h"
#include "registro/ui/UnidadRegistroFacturacion.h"
#include "reports/UnidadImprimir.h"
#include "maintenance/UnidadGComerial.h"
#include "core/EstadoAplicacion.h"
#include "picking/UnidadCalendario.h"
#include "picking/UnidadFechaTrabajo.h"
#include "picking/UnidadLocalizar.h"
#include "picking/UnidadSeleccion.h"
#include "ui/UnidadEdicionBase.h"
#include "ui/UnidadListaBase.h"
#include "tools/UnidadAcercaDe.h"
#include "tools/UnidadConfiguracion.h"
#include "tools/UnidadCopiaSeguridad.h"
#include "tools/UnidadReorganizar.h"
#include "ui/Permisos.h"

// One line per window. Child windows (lists) are created without a parent (the
// frame adopts them); modal windows are QDialogs. Commands left out stay
// visible and disabled.
namespace {
// "Nuevo" of the selection window: the master's edit window in "nuevo".
template <class G>
void alta(QWidget* padre)
{
    // Sets the shared state's mode to Nuevo before the edit window is built. The window runs
    // modally, and WA_DeleteOnClose frees it when it closes.
    Estado().Modo = modo::Nuevo;
    auto* w = new G(padre);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->exec();
}
} // namespace

void registrarVentanasPrograma()
{
    // The picking windows behind the families' Localizar and code boxes.
    TFormLista::abrirLocalizar() = [](TFormLista* lista, int modo) { localizar(modo, lista->consulta(), lista); };
    // Each list passes itself to these callbacks. Localizar also gets the list's query, and each
    // callback uses the list as the parent of the window it opens.
    TFormLista::abrirImprimir() = [](TFormLista* lista, int modo) { imprimirListado(modo, lista); };
    registrarSelectores();
    // In the selection windows of these three masters, "Nuevo" opens that master's edit window
    // through alta.
    ponerAltaSeleccion(modos::Comerciales, alta<TFormComercialG>);
    ponerAltaSeleccion(modos::Aparatos, alta<TFormAparatoG>);
    ponerAltaSeleccion(modos::Clientes, alta<TFormClienteG>);
    // Each factory returns a new window with no parent. The frame adopts it, and AbrirVentanaHija
    // reuses an open window of the same object name instead of calling the factory again.
    registrarVentana(QStringLiteral("ActCalendario"), [] { return new TFormCalendario; });
    registrarVentana(QStringLiteral("ActFechaTrabajo"), [] { return new TFormFechaTrabajo; });
    registrarVentana(QStringLiteral("ActComerciales"), [] { return new TFormComercial; });
    registrarVentana(QStringLiteral("ActEmpresas"), [] { return new TFormEmpresas; });
    registrarVentana(QStringLiteral("ActCliente"), [] { return new TFormCliente; });
    registrarVentana(QStringLiteral("ActAparatos"), [] { return new TFormAparato; });
    registrarVentana(QStringLiteral("ActPlus"), [] { return new TFormPlus; });
    registrarVentana(QStringLiteral("ActUsuarios"), [] { return new TFormUsuarios; });
    registrarVentana(QStringLiteral("ActVenta"), [] { return new TFormVenta; });
    registrarVentana(QStringLiteral("ActCobro"), [] { return new TFormCobro; });
    registrarVentana(QStringLiteral("ActGastosComerciales"), [] { return new tformcomercialgasto; });
    registrarVentana(QStringLiteral("ActExtras"), [] { return new tFormExtra; });
    registrarVentana(QStringLiteral("ActFacturas"), [] { return new tFormFactura; });
    registrarVentana(QStringLiteral("ActComisiones"), [] { return new TFormLiquidacion; });
    registrarVentana(QStringLiteral("ActCopiaSeguridad"), [] { return new TFormCopiaSeguridad; });
    registrarVentana(QStringLiteral("ActReorganizar"), [] { return new TFormReorganizar; });
    registrarVentana(QStringLiteral("ActRegistroFacturacion"), [] { return new TFormRegistroFacturacion; });
    registrarVentana(QStringLiteral("ActConfiguracion"), [] { return new TFormConfiguracion; });
    // Registering this command also enables ActInformacion. The mode is read from the main
    // window's Tag each time the window is created: a Tag of 10 opens it in information mode. With
    // no main window, it opens in about mode.
    registrarVentana(QStringLiteral("ActAcercaDe"), [] { // the menu's tag gives the mode (10: information)
        const auto* p = qobject_cast<TFormMenuPrincipal*>(ventanaPrincipal());
        return new TFormAcercaDe(p ? p->Tag : TFormAcercaDe::AcercaDe);
    });
}
