#pragma once
// The submission queue of the invoice register: sends a company's pending
// records to the agency's service (or any endpoint set in provenda.INI) over
// HTTPS with the company's client certificate, one document per issuer and
// at most 1000 records each, in chain order, and keeps each record's state
// and the service's codes in its row (the only change a record ever gets).
// Sending never touches the chain: a lost answer leaves the records pending,
// and resending them gets "already registered", taken as accepted with the
// state the agency stored. A rejected record is resent as a correction
// (Subsanacion). The wait the service asks for (TiempoEsperaEnvio) is kept
// in the company folder, so every seat respects it.
#include "registro/Registro.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace motor {
class Database;
}

namespace registro {

// The agency's submission service (VERI*FACTU, certificate of a person or company).
inline const QString ServicioProduccion =
    QStringLiteral("https://www1.agenciatributaria.gob.es/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP");
inline const QString ServicioPruebas =
    QStringLiteral("https://prewww1.aeat.es/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP");

// Where and how a seat sends, from provenda.INI section [Registro]:
//   Servicio=URL              the endpoint (default: the agency's, test or
//                             production by the company's register setting)
//   Certificado=FICHERO.p12   the client certificate (PKCS#12); a key
//   Certificado Empresa N=... names one for company N only
//   CA=FICHERO.pem            extra trusted authorities (a private test host)
//   Segundos=60               the time limit of one request
// The certificate's password is never kept there: it is asked once per session.
struct AjustesEnvio {
    QString servicio;
    QString certificado;
    QString ca;
    int segundos = 60;
};
AjustesEnvio leeAjustesEnvio(int codigoEmpresa, bool pruebas);
// Writes the non-secret settings (the configuration window, tests).
void guardaAjustesEnvio(int codigoEmpresa, const AjustesEnvio& a);

// Asks the password of a certificate file: nullopt when the user cancels;
// again is true after a wrong one.
using PideClave = std::function<std::optional<QString>(const QString& fichero, bool otraVez)>;
// Progress: records answered so far, records to send, what is happening.
// Returning false stops before the next submission (or during a wait).
using Progreso = std::function<bool(int hechos, int total, const QString& texto)>;

struct ResultadoEnvio {
    int aSumar = 0;                 // records that were due (pending and rejected)
    int aceptados = 0, conErrores = 0, rechazados = 0;
    int duplicados = 0;             // already registered: counted above by their stored state
    int sinRespuesta = 0;           // still pending (no answer, stopped, refused submission)
    int envios = 0;                 // submissions made
    QStringList rechazos;           // "número: código descripción"
    QString error;                  // why the run stopped early (Spanish); empty otherwise
    QDateTime noAntesDe;            // the next submission's earliest time, when the service set one
    bool cancelado = false;
};

// The run's outcome in Spanish, for the window's message and the command
// line: the counts, the rejected records, why it stopped.
QString resumenEnvio(const ResultadoEnvio& r);

// The session's password memory (process only, never on disk).
void olvidaClaves();

class Envio {
public:
    // db: the company's database (its folder holds RegistroFactura).
    Envio(motor::Database& db, const QString& carpetaEmpresa, AjustesEnvio ajustes);
    void setPideClave(PideClave f) { m_pideClave = std::move(f); }
    void setProgreso(Progreso f) { m_progreso = std::move(f); }
    // The most seconds one run waits for the service's TiempoEsperaEnvio
    // before giving up (the records stay pending, the time is kept).
    void setEsperaMaxima(int segundos) { m_esperaMaxima = segundos; }

    // Sends every pending record and resends every rejected one as a
    // correction. Throws Excepcion only for a database failure.
    ResultadoEnvio enviar();

    // The records a run would send, in order.
    QList<RegistroGuardado> debidos() const;

private:
    motor::Database& m_db;
    QString m_carpeta;
    AjustesEnvio m_ajustes;
    PideClave m_pideClave;
    Progreso m_progreso;
    int m_esperaMaxima = 600;
};

// The earliest time the service accepts the next submission for a company
// folder (invalid when none is pending).
QDateTime noAntesDe(const QString& carpetaEmpresa);

} // namespace registro
