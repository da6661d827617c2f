#pragma once
// The network side of the register's submission (the client certificate and
// the HTTPS request) lives in a module of its own, provenda-envio.so, loaded
// the first time records are sent: Qt Network and the TLS and Kerberos
// libraries it brings are then never mapped by a start-up that sends nothing.
// The module uses Qt alone and binds no symbol of whoever loads it, so the
// program, the data tool and the tests all load the same file. QtCore only.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace registro {

// The service's answer: the body, or why none arrived.
struct Contestacion {
    QByteArray cuerpo;
    QString errorRed;               // empty when a body arrived
};

// One channel per run: it keeps the certificate it opened for its requests.
class CanalEnvio {
public:
    virtual ~CanalEnvio() = default;
    // Opens the contents of a PKCS#12 file with a password: false when the
    // password is wrong or the file holds no certificate with its key.
    virtual bool abreCertificado(const QByteArray& pkcs12, const QString& contrasena) = 0;
    // POSTs the SOAP request over HTTPS with the opened certificate; `ca`
    // (a PEM file, may be empty) adds trusted authorities; `segundos` limits
    // the whole exchange. Waits in a local event loop that ignores user input.
    virtual Contestacion envia(const QString& servicio, const QString& ca, int segundos, const QByteArray& peticion) = 0;
};

// The module's file name, and the folders it is looked for in, first found
// first: beside the running program, then the installed one (libexec/provenda
// beside bin/). A test may point them elsewhere.
QString nombreModuloEnvio();
QStringList& carpetasModuloEnvio();

// Loads the module from `carpetas` (never unloaded), binding every
// symbol; false, with the reason in *error, when the module or a library it
// needs is missing or does not fit. Needs no QCoreApplication.
bool cargaModuloEnvio(const QStringList& carpetas, QString* error);

// A new channel from the module (cargaModuloEnvio); nullptr, with the reason
// in *error, when it cannot be loaded.
std::unique_ptr<CanalEnvio> creaCanalEnvio(const QStringList& carpetas, QString* error);
inline std::unique_ptr<CanalEnvio> creaCanalEnvio(QString* error)
{
    return creaCanalEnvio(carpetasModuloEnvio(), error);
}

} // namespace registro

// The module's entry point: the version in its name keeps a module of another
// build of this interface from being taken for this one.
#define PROVENDA_CREA_CANAL_ENVIO "provenda_crea_canal_envio_1"
