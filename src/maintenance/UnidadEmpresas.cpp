/*
 * Builds the modal company list on the shared TFormLista and adds selecting, searching and
 * deleting companies. Selecting opens the chosen company and closes the list. Deleting checks
 * permission, refuses the active company and companies other seats have open, and holds the
 * company row in edit while three confirmations are asked. It then drops the server schema or
 * removes the company folder, and deletes the row. antesDeMostrar points the company tables at the
 * base folder before the list appears.
 */
#include "maintenance/UnidadEmpresas.h"
#include "data/Modos.h"

#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "data/UnidadDatos.h"
#include "maintenance/EmpresaServidor.h"
#include "maintenance/UnidadGEmpresa.h"
#include "ui/ManejoErrores.h"
#include "ui/Permisos.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString TituloInformacion = QStringLiteral("Información...");
const QString TituloEliminar = QStringLiteral("Eliminar empresa...");
// Appended to the first two confirmation texts.
const QString Precaucion = QStringLiteral("  PROCEDA CON PRECAUCIÓN YA QUE LA EMPRESA Y TODOS SUS DATOS SERÁN "
                                          "ELIMINADOS Y NO SE PODRÁN RECUPERAR.");

DescripcionLista descripcionEmpresas()
{
    DescripcionLista d;
    d.titulo = QStringLiteral("Empresas...");
    d.tamano = QSize(501, 268);
    d.ayuda = 102230;
    d.consulta = [] { return Datos() ? Datos()->TCEmpresa : nullptr; };
    d.tabla = [] { return Datos() ? Datos()->TEmpresa : nullptr; };
    d.lista.table = QStringLiteral("Empresa");
    d.tablaEsquema = QStringLiteral("TCEmpresa");
    d.ventanaEdicion = [](QWidget* padre) -> QDialog* { return new TFormEmpresaG(padre); };
    d.seccion = QStringLiteral("Tabla Empresas");
    d.prefijoTitulo = QStringLiteral("Empresas (ordenado por ");
    d.pistaCerrar = QStringLiteral("Cerrar Empresas");
    d.codigoModo = modos::Empresas;
    d.columnas = {{QStringLiteral("Codigo"), QStringLiteral("Código"), 54},
                  {QStringLiteral("Nombre"), QStringLiteral("Nombre"), 276},
                  {QStringLiteral("FechaAlta"), QStringLiteral("Inicio"), 70},
                  {QStringLiteral("FechaBaja"), QStringLiteral("Fin"), 68}};
    d.mensajeSinCodigo.clear();
    d.conZoom = false;
    d.modal = true;
    d.permisoSinEmpresa = true;
    AccionExtra seleccionar;
    seleccionar.nombre = QStringLiteral("ActSeleccionar");
    seleccionar.texto = QStringLiteral("Seleccionar");
    seleccionar.pista = QStringLiteral("Seleccionar");
    seleccionar.tecla = QLatin1Char('C');
    // The extra action receives the base list; the cast succeeds only for a TFormEmpresas, so in
    // any other list the action does nothing.
    seleccionar.ejecutarEn = [](TFormLista* lista) {
        if (auto* e = qobject_cast<TFormEmpresas*>(lista))
            e->ActSeleccionarExecute();
    };
    d.extras = {seleccionar};
    d.disposicion = {QStringLiteral("ActNuevo"), QStringLiteral("ActModificar"), QStringLiteral("ActEliminar"),
                     QStringLiteral("ActBuscar"), QStringLiteral("-"), QStringLiteral("ActSeleccionar"),
                     QStringLiteral("-"), QStringLiteral("ActRefrescar"), QStringLiteral("ActImprimir"),
                     QStringLiteral("-"), QStringLiteral("ActCerrar")};
    return d;
}

void cursorNormal()
{
    // Every nested override cursor is popped, however deep, so the normal pointer returns.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace

TFormEmpresas::TFormEmpresas(QWidget* parent) : TFormLista(descripcionEmpresas(), parent)
{
    setObjectName(QStringLiteral("formempresas"));
    // A border with the system menu only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
}

void TFormEmpresas::antesDeMostrar()
{
    // The companies live in the base folder, whoever pointed the tables last.
    if (TDatos* d = Datos()) {
        // Both tables are closed before they are repointed, so the next open reads the base
        // folder.
        d->TEmpresa->close();
        d->TCEmpresa->close();
        d->apuntarEmpresas(carpetaBase());
    }
}

void TFormEmpresas::ActModificarExecute()
{
    // The inherited edit runs only when the list has rows.
    if (avisarSiVacia(QStringLiteral("No hay datos")))
        return;
    TFormLista::ActModificarExecute();
}

void TFormEmpresas::ActBuscarExecute()
{
    if (avisarSiVacia(QStringLiteral("No hay datos")))
        return;
    // No permission check here.
    if (abrirLocalizar())
        abrirLocalizar()(this, descripcion().codigoModo);
}

void TFormEmpresas::TablaDblClick()
{
    ActSeleccionarExecute();
}

void TFormEmpresas::ActSeleccionarExecute()
{
    if (avisarSiVacia(QStringLiteral("No hay datos")))
        return;
    // The code comes from the list's query, so it is the row the user has selected.
    const int codigo = consulta()->fieldByName(QStringLiteral("Codigo"))->asInteger();
    try {
        AbrirEmpresa(codigo);
    } catch (...) {
        cursorNormal();
        throw;
    }
    cursorNormal();
    ActCerrarExecute();
}

bool eliminarCarpetaEmpresa(int codigo)
{
    const QString carpeta = carpetaEmpresa(codigo);
    const QFileInfo info(carpeta);
    // An empty base folder stands for the current directory. canonicalFilePath is empty for a path
    // that does not exist, and that refuses the deletion.
    const QString base = QFileInfo(carpetaBase().isEmpty() ? QStringLiteral(".") : carpetaBase()).canonicalFilePath();
    // Only a real folder named as the company's, directly inside the base folder.
    if (!info.isDir() || info.isSymLink() || base.isEmpty()
        || QFileInfo(info.canonicalFilePath()).canonicalPath() != base
        || info.fileName().compare(nombreCarpetaEmpresa(codigo), Qt::CaseInsensitive) != 0)
        return false;
    // The canonical path is used from here on, so a path spelled with ".." or links acts on the
    // folder that passed the checks.
    QDir dir(info.canonicalFilePath());
    const QFileInfoList entradas =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entradas) {
        // Files and links are removed; a subfolder is not followed (it keeps the folder).
        if (e.isFile() || e.isSymLink())
            QFile::remove(e.absoluteFilePath());
    }
    // rmdir removes only an empty folder and its result is not checked, so true means the folder
    // passed the checks, not that it is gone.
    QDir().rmdir(info.canonicalFilePath());
    return true;
}

void TFormEmpresas::ActEliminarExecute()
{
    if (avisarSiVacia(QStringLiteral("No hay Empresas para eliminar.")))
        return;
    // Permission is checked first, so a refused user sees none of the later messages.
    if (!ComprobarUsuario(QStringLiteral("altas/bajas"), false))
        return;
    motor::Field* fn = consulta()->fieldByName(QStringLiteral("Nombre"));
    // A null name shows as empty in the confirmation texts.
    const QString nombre = fn->isNull() ? QString() : fn->asString();
    const int codigo = consulta()->fieldByName(QStringLiteral("Codigo"))->asInteger();
    // Compared with the company open in this seat.
    if (codigo == Estado().CodigoEmpresa) {
        msError(QStringLiteral("No puede eliminar la empresa activa."), QStringLiteral("Empresa activa..."));
        return;
    }
    // Another seat working in the company would lose what it writes.
    if (TDatos* d = Datos()) {
        const QStringList otros = d->Session1->otrosPuestosConEmpresa(carpetaEmpresa(codigo));
        if (!otros.isEmpty()) {
            msError(QStringLiteral("No se puede eliminar la empresa mientras otros puestos la tengan abierta: %1.\n\n"
                                   "Pida a esos usuarios que cierren la empresa e inténtelo de nuevo.")
                        .arg(otros.join(QStringLiteral(", "))),
                    TituloEliminar);
            return;
        }
    }
    // The table is opened or refreshed so that the locate sees rows written by other seats since
    // it was last read.
    motor::Table* t = tablaEdicion();
    if (!t->isOpen())
        t->open();
    else if (t->state() == motor::Dataset::State::Browse)
        t->refresh();
    // Holding the row's lock while asking keeps another seat from editing it.
    const bool enFila = t->locate(QStringLiteral("Codigo"), codigo);
    if (enFila)
        t->edit(); // a refusal was reported by the data module (EAbort)
    // soltar leaves edit mode without writing, which releases the row. It runs on each return
    // below and before the server error is rethrown.
    auto soltar = [t] {
        if (t->state() == motor::Dataset::State::Edit)
            t->cancel();
    };

    const QString carpeta = carpetaEmpresa(codigo);
    const QString cod = QString::number(codigo);
    const bool enServidor = empresaServidor::activo();
    // With no schema or no folder there is nothing to remove, so the questions are skipped and
    // only the row is deleted.
    if (enServidor ? Datos()->Session1->storeExists(carpeta) : QFileInfo(carpeta).isDir()) {
        const QString donde = enServidor ? QStringLiteral("\n -> Esquema del servidor: ") + empresaServidor::esquema(codigo)
                                         : QStringLiteral("\n -> Ruta: ") + QDir::toNativeSeparators(carpeta);
        // All three answers must be positive; && stops at the first refusal, so the later
        // questions are not shown.
        const bool si = msNo(QStringLiteral("¿Está seguro que desea ELIMINAR la empresa ") + QStringLiteral("\n\n -> ")
                                 + cod + QStringLiteral(" - ") + nombre + donde + QStringLiteral("\n\n") + Precaucion,
                             TituloEliminar)
            && msNo(QStringLiteral("SEGUNDO MENSAJE DE CONFIRMACIÓN:  ¿Está seguro que desea ELIMINAR la empresa ")
                        + QStringLiteral("\n\n") + cod + QStringLiteral(" - ") + nombre + QStringLiteral("\n\n\n")
                        + Precaucion,
                    TituloEliminar)
            && msCancelar(QStringLiteral("Se va a proceder a la eliminación de la empresa.\n\n") + cod
                        + QStringLiteral(" - ") + nombre,
                    TituloEliminar);
        if (!si) {
            soltar();
            return;
        }
        if (enServidor) {
            try {
                empresaServidor::eliminar(codigo);
            } catch (...) {
                soltar();
                throw;
            }
        } else if (!eliminarCarpetaEmpresa(codigo)) {
            soltar();
            msError(QStringLiteral("La carpeta de la empresa no está dentro de la carpeta de datos; "
                                   "no se ha eliminado nada."),
                    TituloEliminar);
            return;
        }
    }
    soltar();
    // Located again because enFila may have been false; a row that is not found is simply not
    // removed.
    if (t->locate(QStringLiteral("Codigo"), codigo))
        t->remove();
    refrescar();
    msInfo(QStringLiteral("La empresa se ha eliminado correctamente."), TituloInformacion);
}
