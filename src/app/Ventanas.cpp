#include "app/Ventanas.h"

#include "app/UnidadMenuPrincipal.h"
#include "maintenance/UnidadComerciales.h"
#include "maintenance/UnidadEmpresas.h"
#include "maintenance/UnidadMaestros.h"
#include "tools/UnidadAcercaDe.h"
#include "tools/UnidadConfiguracion.h"
#include "tools/UnidadCopiaSeguridad.h"
#include "tools/UnidadReorganizar.h"
#include "ui/Permisos.h"

// One line per window. Child windows (lists) are created without a parent (the
// frame adopts them); modal windows are QDialogs. Commands left out stay
// visible and disabled.
void registrarVentanasPrograma()
{
    registrarVentana(QStringLiteral("ActComerciales"), [] { return new TFormComercial; });
    registrarVentana(QStringLiteral("ActEmpresas"), [] { return new TFormEmpresas; });
    registrarVentana(QStringLiteral("ActCliente"), [] { return new TFormCliente; });
    registrarVentana(QStringLiteral("ActAparatos"), [] { return new TFormAparato; });
    registrarVentana(QStringLiteral("ActPlus"), [] { return new TFormPlus; });
    registrarVentana(QStringLiteral("ActUsuarios"), [] { return new TFormUsuarios; });
    registrarVentana(QStringLiteral("ActCopiaSeguridad"), [] { return new TFormCopiaSeguridad; });
    registrarVentana(QStringLiteral("ActReorganizar"), [] { return new TFormReorganizar; });
    registrarVentana(QStringLiteral("ActConfiguracion"), [] { return new TFormConfiguracion; });
    registrarVentana(QStringLiteral("ActAcercaDe"), [] { // the menu's tag gives the mode (10: information)
        const auto* p = qobject_cast<TFormMenuPrincipal*>(ventanaPrincipal());
        return new TFormAcercaDe(p ? p->Tag : TFormAcercaDe::AcercaDe);
    });
}
