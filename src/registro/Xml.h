#pragma once
// The agency's XML of billing records (RegFactuSistemaFacturacion, as its
// SuministroLR.xsd and SuministroInformacion.xsd define it), the SOAP
// envelope the submission service takes, and the reading of its answer.
// QtCore only.
#include "registro/Registro.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QXmlStreamWriter;

namespace registro::xml {

inline const QString NsLR = QStringLiteral(
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroLR.xsd");
inline const QString NsSF = QStringLiteral(
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroInformacion.xsd");
inline const QString NsSoap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// The most records one document (one submission) may carry.
constexpr int MaxRegistros = 1000;

// Who the records of one document belong to: Cabecera/ObligadoEmision. In a
// self-billed invoice that is the representative (the issuer), not the company.
struct Obligado {
    QString nif;
    QString nombre;
};

// One RegistroAlta / RegistroAnulacion element (sf namespace).
void escribe(QXmlStreamWriter& w, const RegistroAlta& r);
void escribe(QXmlStreamWriter& w, const RegistroAnulacion& r);
void escribe(QXmlStreamWriter& w, const RegistroGuardado& r);

// A whole RegFactuSistemaFacturacion document (UTF-8, with its declaration):
// every record must be of the obligado's chain, at most MaxRegistros.
QByteArray documento(const Obligado& o, const QList<RegistroGuardado>& registros);
// The same document as the body of the service's SOAP request.
QByteArray peticion(const Obligado& o, const QList<RegistroGuardado>& registros);

// The records of a period (by invoice date), for an inspector: in `carpeta`,
// one document per issuer and per MaxRegistros records, named
// "RegistroFacturacion_<NIF>_<desde>_<hasta>[_n].xml". The files written;
// none when the period has no records. Throws EInOutError when one cannot be written.
QStringList exporta(const QList<RegistroGuardado>& todos, const QDate& desde, const QDate& hasta, const QString& carpeta);

// ------------------------------------------------------------ the answer

// One RespuestaLinea.
struct LineaRespuesta {
    IDFactura factura;
    bool anulacion = false;         // Operacion/TipoOperacion = Anulacion
    QString estado;                 // "Correcto", "AceptadoConErrores", "Incorrecto"
    QString codigo;                 // CodigoErrorRegistro
    QString descripcion;            // DescripcionErrorRegistro
    bool duplicado = false;         // RegistroDuplicado present (code 3000)
    QString estadoDuplicado;        // "Correcta", "AceptadaConErrores", "Anulada"
    QString codigoDuplicado, descripcionDuplicado;
};

struct Respuesta {
    bool leida = false;             // a RespuestaRegFactuSistemaFacturacion was found
    QString csv;                    // the agency's receipt
    int tiempoEspera = -1;          // TiempoEsperaEnvio, seconds; -1 when absent
    QString estadoEnvio;            // "Correcto", "ParcialmenteCorrecto", "Incorrecto"
    QList<LineaRespuesta> lineas;
    QString fallo;                  // a SOAP fault's text (the whole submission refused)
};

// Reads the service's answer (SOAP envelope or bare); prefixes are ignored.
Respuesta leeRespuesta(const QByteArray& xml);

} // namespace registro::xml
