/*
 * Registers five message-box captures, one for each box kind TipoMensaje::Si, Error, OK, No and
 * Cancelar. Each registration runs during static initialization and stores only a lambda. The
 * capture program calls that lambda later, and it builds the box through CajasMensaje::crearCaja
 * from a message text and a window title. No size is given here, so each box's size comes from
 * RegistroCaptura's default argument.
 */
#include "Capturas.h"
#include "ui/CajasMensaje.h"

#include <QMessageBox>

namespace {
RegistroCaptura r1("mensaje-si", [] {
    return CajasMensaje::crearCaja(TipoMensaje::Si, QStringLiteral("¿Está seguro que desea cerrar la aplicación?"),
                                   QStringLiteral("Cerrar aplicación..."));
});
RegistroCaptura r2("mensaje-error", [] {
    // The text mixes a comma decimal, the euro sign, an ñ and a blank line, so the capture shows
    // how such characters and line breaks render in the box.
    return CajasMensaje::crearCaja(TipoMensaje::Error,
                                   QStringLiteral("Se ha producido el siguiente error:\n\nImporte no válido: 12,5€ ñ"),
                                   QStringLiteral("Error..."));
});
RegistroCaptura r3("mensaje-ok", [] {
    return CajasMensaje::crearCaja(TipoMensaje::OK, QStringLiteral("No se ha podido copiar Comercial.DB. ¿Continuar?"),
                                   QStringLiteral("Copiar ficheros..."));
});
RegistroCaptura r4("mensaje-descartar", [] {
    return CajasMensaje::crearCaja(TipoMensaje::No,
                                   QStringLiteral("Los cambios de este registro no se han guardado.\n\n"
                                                  "¿Desea descartar los cambios?"),
                                   QStringLiteral("Descartar cambios..."));
});
RegistroCaptura r5("mensaje-cancelar", [] {
    // The text has several blank lines and a line that starts with a space, so the capture shows
    // how the box lays out uneven multi-line text.
    return CajasMensaje::crearCaja(TipoMensaje::Cancelar,
                                   QStringLiteral("ATENCIÓN: se van a eliminar los datos de la carpeta:\n\n"
                                                  "/datos/Emp1/\n\n\n Continúe sólo si está seguro."),
                                   QStringLiteral("Restaurar copia de seguridad..."));
});
} // namespace
