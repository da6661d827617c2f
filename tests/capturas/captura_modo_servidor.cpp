// Captures of the server mode: the assistant's server page and the login's
// box when the server does not answer.
#include "Capturas.h"
#include "app/AsistenteInicio.h"
#include "app/UnidadClaves.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>

namespace {

RegistroCaptura r1("asistente-servidor", [] {
    auto* a = new AsistenteInicio;
    a->OpServidor->setChecked(true);
    a->show();
    a->next();
    a->TxtConexion->setText(QStringLiteral("postgresql://servidor.oficina/provenda?sslmode=verify-full"));
    return a;
});

RegistroCaptura r2("claves-servidor-inaccesible", [] {
    return servidorInaccesible::crearCaja(QStringLiteral(
        "No se puede conectar con el servidor «servidor.oficina»: connection to server at \"servidor.oficina\" "
        "(192.0.2.10), port 5432 failed: timeout expired\nCompruebe que el servidor está en marcha y la cadena de "
        "conexión de la configuración."));
});

} // namespace
