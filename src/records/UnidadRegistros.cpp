/*
 * Builds the list windows for sales, collections, expenses, extras and invoices, each from its
 * list descriptor paired with a factory for its edit window. The invoice list adds a "Situación"
 * column whose marks come from a registro::Anuladas object shared with the window, and the window
 * drops those marks whenever the model resets. An invoice found in the register is never edited or
 * deleted through the base class: Modificar opens a corrective invoice, Eliminar appends a
 * cancellation record, and invoices outside the register fall back to the base actions. The sale
 * edit window posts a new sale itself with the next free key, after deriving its currency groups.
 */
#include "records/UnidadRegistros.h"

#include "core/Errores.h"
#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "ui/GrupoMoneda.h"
#include "ui/ManejoErrores.h"
#include "data/UnidadDatos.h"
#include "records/UnidadFamiliaRegistros.h"
#include "records/UnidadGFactura.h"
#include "registro/Registro.h"
#include "ui/Permisos.h"
#include "report/VistaPrevia.h"
#include "reports/ImpresionFactura.h"

// ------------------------------------------------------------------ lists

TFormVenta::TFormVenta(QWidget* parent)
    : TFormListaRegistro(familiaConEdicion(registros::listaVentas(), [](QWidget* w) { return new TFormVentaG(w); }),
                         QStringLiteral("Fecha"), parent)
{
    setObjectName(QStringLiteral("FormVenta"));
}

TFormCobro::TFormCobro(QWidget* parent)
    : TFormListaRegistro(familiaConEdicion(registros::listaCobros(), [](QWidget* w) { return new TFormCobroG(w); }),
                         QStringLiteral("Fecha"), parent)
{
    setObjectName(QStringLiteral("FormCobro"));
}

tformcomercialgasto::tformcomercialgasto(QWidget* parent)
    : TFormListaRegistro(
          familiaConEdicion(registros::listaGastos(), [](QWidget* w) { return new TFormComercialGastoG(w); }),
          QStringLiteral("Nombre"), parent)
{
    setObjectName(QStringLiteral("FormComercialGasto"));
}

tFormExtra::tFormExtra(QWidget* parent)
    : TFormListaRegistro(familiaConEdicion(registros::listaExtras(), [](QWidget* w) { return new TFormExtraG(w); }),
                         QStringLiteral("Nombre"), parent)
{
    setObjectName(QStringLiteral("FormExtra"));
}

namespace {
// The invoices list with the column that marks the cancelled ones.
DescripcionLista listaFacturasConSituacion(const std::shared_ptr<registro::Anuladas>& anuladas)
{
    DescripcionLista d = registros::listaFacturas();
    // The column reads the "Codigo" field, 64 wide, and marca turns each code into its mark.
    ColumnaRejilla situacion{QStringLiteral("Codigo"), QStringLiteral("Situación"), 64};
    // The lambda holds its own copy of the shared_ptr, so the Anuladas object lives as long as any
    // descriptor copy that holds the column.
    situacion.marca = [anuladas](const QVariant& v) { return anuladas->marca(v); };
    d.columnas << situacion;
    // The window's default width grows by the same 64, so the added column takes no room from the
    // others.
    d.tamano.rwidth() += situacion.ancho;
    return d;
}
} // namespace

tFormFactura::tFormFactura(QWidget* parent)
    : tFormFactura(std::make_shared<registro::Anuladas>([]() -> motor::Database* { return Datos() ? Datos()->DB : nullptr; }),
                   parent)
{
}

// Base classes are built before members, so `anuladas` is still intact when the descriptor copies
// it, and only afterwards is it moved into m_anuladas.
tFormFactura::tFormFactura(std::shared_ptr<registro::Anuladas> anuladas, QWidget* parent)
    : TFormListaRegistro(
          familiaConEdicion(listaFacturasConSituacion(anuladas), [](QWidget* w) { return new TFormFacturaG(w); }),
          QStringLiteral("Codigo"), parent),
      m_anuladas(std::move(anuladas))
{
    setObjectName(QStringLiteral("FormFactura"));
    // Dropping the cached marks on each reset makes a cancellation added since the last read show
    // up as soon as the list is read again.
    connect(modelo(), &QAbstractItemModel::modelAboutToBeReset, this, [a = m_anuladas] { a->olvida(); });
    // When the descriptor has no action with this name, nothing is connected and printing is not
    // offered.
    if (QAction* a = accion(QStringLiteral("ActImprimirActual")))
        connect(a, &QAction::triggered, this, [this] { ejecutarProtegido([this] { ActImprimirActualExecute(); }); });
}

void tFormFactura::ActImprimirActualExecute()
{
    if (listaVacia())
        return;
    // A nullopt means the invoice could not be prepared, for example when it has gone since the
    // list was read, and the action ends with no message.
    const std::optional<informe::InformePreparado> factura = informes::prepararFactura(codigoActual());
    if (!factura)
        return;
    // The preview lives on the stack and runs modally, so it is destroyed when the method returns.
    informe::TFormVistaPrevia vista(*factura, this);
    vista.exec();
}

namespace {
// The register's last record of an invoice (none outside the register).
std::optional<registro::RegistroGuardado> registroDe(const QString& numero)
{
    // Without a database or a number there is no register record, and the caller then takes the
    // base action.
    if (!Datos() || !Datos()->DB || numero.isEmpty())
        return std::nullopt;
    return registro::ultimoDe(*Datos()->DB, numero);
}
} // namespace

void tFormFactura::ActModificarExecute()
{
    // An empty list, or an invoice with no register record, is modified the ordinary way.
    const std::optional<registro::RegistroGuardado> r = listaVacia() ? std::nullopt : registroDe(codigoActual());
    if (!r) {
        TFormListaRegistro::ActModificarExecute();
        return;
    }
    const QString numero = r->factura().NumSerieFactura;
    // Either a refused permission or rechazaPorReferencia ends the action at this point, with no
    // further message here.
    if (!ComprobarUsuario(QStringLiteral("altas/bajas"), false) || rechazaPorReferencia(numero, true))
        return;
    // When the register's last record is a cancellation, the invoice can no longer be rectified,
    // so only the notice is shown.
    if (r->clase == registro::Clase::Anulacion) {
        msInfo(QStringLiteral("La factura %1 está anulada en el registro de facturación: no se puede modificar "
                              "ni rectificar.")
                   .arg(numero),
               QStringLiteral("Información..."));
        return;
    }
    // The action goes on only when msNo returns true.
    if (!msNo(QStringLiteral("La factura %1 está en el registro de facturación y no se puede modificar. "
                             "¿Desea hacer una factura rectificativa por diferencias?")
                  .arg(numero),
              QStringLiteral("Modificar Factura...")))
        return;
    // The corrective invoice is a new record, so the shared mode is set to Nuevo before its window
    // is built.
    Estado().Modo = modo::Nuevo;
    auto* w = new TFormFacturaG(this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->ponerRectificada(r->factura(), r->CodigoComercial);
    const bool hecha = w->exec() == QDialog::Accepted;
    // The list is refreshed first so that, when the window was accepted and the edit table holds a
    // record, releer can position on the new invoice's Codigo.
    refrescar();
    if (hecha && tablaEdicion() && tablaEdicion()->isOpen() && tablaEdicion()->recordCount() > 0)
        releer(tablaEdicion()->fieldByName(QStringLiteral("Codigo"))->asString());
}

void tFormFactura::ActEliminarExecute()
{
    // As in Modificar, any invoice not in the register takes the base deletion.
    const std::optional<registro::RegistroGuardado> r = listaVacia() ? std::nullopt : registroDe(codigoActual());
    if (!r) {
        TFormListaRegistro::ActEliminarExecute();
        return;
    }
    const QString numero = r->factura().NumSerieFactura;
    if (!ComprobarUsuario(QStringLiteral("altas/bajas"), false) || rechazaPorReferencia(numero, false))
        return;
    if (r->clase == registro::Clase::Anulacion) {
        msInfo(QStringLiteral("La factura %1 ya está anulada.").arg(numero), QStringLiteral("Información..."));
        return;
    }
    if (!msNo(QStringLiteral("La factura %1 está en el registro de facturación y no se puede eliminar. "
                             "¿Desea anularla? Se añadirá un registro de anulación y la factura quedará en la "
                             "lista, marcada como anulada.")
                  .arg(numero),
              QStringLiteral("Eliminar Factura...")))
        return;
    // The company folder supplies the register settings that leeAjustes reads for the
    // cancellation.
    const QString carpeta = carpetaEmpresa(Estado().CodigoEmpresa);
    // The recipient that cancels is the company the invoice names.
    const QString nif = r->clase == registro::Clase::Alta ? r->alta.DestinatarioNIF : QString();
    const QString nombre = r->clase == registro::Clase::Alta ? r->alta.DestinatarioNombreRazon : QString();
    try {
        // Only ERegistro is caught here and shown as an error; in that case the list is not
        // refreshed, and any other exception goes on to the caller.
        registro::anulaFactura(*Datos()->DB, numero, nif, nombre, registro::leeAjustes(carpeta),
                               Estado().CodigoUsuario);
    } catch (const registro::ERegistro& e) {
        msError(e.mensaje(), QStringLiteral("Error..."));
        return;
    }
    refrescar();
}

// ------------------------------------------------------------ edit windows

TFormVentaG::TFormVentaG(QWidget* parent) : TFormRegistroG(registros::edicionVenta(), parent)
{
    setObjectName(QStringLiteral("FormVentaG"));
}

void TFormVentaG::alMostrarNuevo()
{
    TFormRegistroG::alMostrarNuevo();
    // Runs after the base's own preparation of the new record, so the sale starts as not
    // collected.
    tabla()->fieldByName(QStringLiteral("Cobrada"))->setValue(false);
}

bool TFormVentaG::antesDeGuardar()
{
    // A false result stops the save and keeps the window open for correction.
    if (!comprobarAlAceptar())
        return false;
    motor::Table* t = tabla();
    // Existing sales, and a missing table, are left to the family to post.
    if (!t || t->state() != motor::Dataset::State::Insert)
        return true;
    // The family posts with the code as it is; a new sale is posted here,
    // numbered, after the currency derivation the family would have done.
    for (GrupoMoneda* g : gruposMoneda()) {
        // Every currency group derives its amounts from the company's exchange rate, and the first
        // one that fails stops the save.
        if (!g->derivar(Estado().CambioEmpresa)) {
            msError(QStringLiteral("El cambio de la empresa debe ser mayor que cero."), QStringLiteral("Error..."));
            return false;
        }
    }
    try {
        // Numbered by the insert itself: another seat's new sale in between
        // only moves this one to the next code.
        t->postWithNextKey();
    } catch (const std::exception& e) {
        // On a failed post, focus goes back to the date field before the exception is reported.
        if (TxtFecha)
            TxtFecha->setFocus(Qt::OtherFocusReason);
        informarExcepcion(e);
        return false;
    }
    return true;   // posted: the family only closes the window
}

TFormCobroG::TFormCobroG(QWidget* parent) : TFormRegistroG(registros::edicionCobro(), parent)
{
    setObjectName(QStringLiteral("FormCobroG"));
}

TFormComercialGastoG::TFormComercialGastoG(QWidget* parent) : TFormRegistroG(registros::edicionGasto(), parent)
{
    setObjectName(QStringLiteral("FormComercialGastoG"));
}

TFormExtraG::TFormExtraG(QWidget* parent) : TFormRegistroG(registros::edicionExtra(), parent)
{
    setObjectName(QStringLiteral("FormExtraG"));
}
