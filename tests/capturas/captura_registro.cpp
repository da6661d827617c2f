// The window "Registro de facturación" after a send to the stand-in service:
// accepted, accepted with errors and rejected records with the service's codes.
#include "Capturas.h"
#include "core/EstadoAplicacion.h"
#include "data/UnidadDatos.h"
#include "registro/Envio.h"
#include "registro/ui/UnidadRegistroFacturacion.h"
#include "ui/Permisos.h"
#include "../registro/Simulado.h"

namespace {

// Builds and opens company 1, then records six invoices in one transaction. It sends them through
// a simulado::Servicio configured with two steps, and only then opens the window so that it lists
// the results.
QWidget* registroTrasEnvio()
{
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
    // If company 1 cannot be opened, the capture is stopped with an exception instead of going on
    // without data.
    if (!AbrirEmpresa(1))
        throw std::runtime_error("no se abre la empresa 1");
    struct Rep { const char* nif; const char* nombre; };
    const Rep reps[] = {{"12345678Z", "María López Ruiz"}, {"87654321X", "Jordi Puig Serra"}};
    {
        // All six records are committed together at the end of the block.
        motor::Transaction t(*Datos()->DB, {registro::Tabla});
        for (int i = 0; i < 6; ++i) {
            // Numbers run 2027/0001 to 2027/0006, zero-padded to four digits. The two
            // representatives alternate, and the amount grows by 12345 each time: i = 5 gives
            // 146725.
            registro::DatosFactura f = simulado::factura(QStringLiteral("2027/%1").arg(i + 1, 4, 10, QLatin1Char('0')),
                                                         QString::fromLatin1(reps[i % 2].nif), 85000 + 12345 * i);
            f.nombreComercial = QString::fromUtf8(reps[i % 2].nombre);
            f.fecha = QDate(2027, 1, 10 + i);
            registro::anota(*Datos()->DB, registro::alta(f, simulado::sistemaPruebas()), QStringLiteral("1"),
                            QStringLiteral("ADM"));
        }
        t.commit();
    }
    // The first step rejects 2027/0005 with code 1100 and a message. The second step returns code
    // 2004.
    simulado::Servicio servicio(
        {simulado::paso("rechazar", {{QStringLiteral("num"), QJsonArray{QStringLiteral("2027/0005")}},
                                     {QStringLiteral("codigo"), 1100},
                                     {QStringLiteral("texto"), QStringLiteral("Valor o tipo incorrecto del campo: NombreRazonEmisor.")}}),
         simulado::paso("errores", {{QStringLiteral("codigo"), 2004}})});
    registro::AjustesEnvio a;
    a.servicio = servicio.url();
    a.certificado = simulado::certificados() + QStringLiteral("cliente.p12");
    a.ca = simulado::certificados() + QStringLiteral("ca.pem");
    registro::Envio envio(*Datos()->DB, carpetaEmpresa(1), a);
    // The password callback ignores its arguments and always returns simulado::ClaveCertificado,
    // so the send runs without a prompt.
    envio.setPideClave([](const QString&, bool) { return std::optional<QString>(simulado::ClaveCertificado); });
    envio.enviar();
    return new TFormRegistroFacturacion;
}

RegistroCaptura r("registro-facturacion", registroTrasEnvio, {1100, 330});

} // namespace
