/*
 * Turns saved billing records into the agency's XML and reads the service's answer back. The
 * escribe overloads write each record's elements in the SuministroInformacion namespace through
 * texto and abre. cuerpo wraps those records in the SuministroLR root with its Cabecera. documento
 * and peticion both go through cuerpo and differ only in formatting and the SOAP envelope. exporta
 * groups the records by issuer and period, cuts them into chunks of MaxRegistros and saves each
 * chunk through documento. leeRespuesta walks the answer token by token, keeping the path of open
 * elements so each value lands in the right field.
 */
#include "registro/Xml.h"

#include "core/Errores.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace registro::xml {

namespace {

// Every leaf element goes into NsSF, so the writer reuses the prefix that documento or peticion
// declared on the root for that namespace.
void texto(QXmlStreamWriter& w, const QString& nombre, const QString& valor)
{
    w.writeTextElement(NsSF, nombre, valor);
}

// Opens an NsSF element and leaves it open; each caller must pair it with writeEndElement, because
// the writer always closes the innermost open element.
void abre(QXmlStreamWriter& w, const QString& nombre) { w.writeStartElement(NsSF, nombre); }

// Fixed notation with two decimals, and no locale involved: 21 gives "21.00" and 5.5 gives "5.50".
QString tipo(double t)
{
    return QString::number(t, 'f', 2);
}

// Writes NombreRazon before NIF inside the given block; it is shared by ObligadoEmision,
// IDDestinatario and Generador.
void persona(QXmlStreamWriter& w, const QString& bloque, const QString& nombre, const QString& nif)
{
    abre(w, bloque);
    texto(w, QStringLiteral("NombreRazon"), nombre);
    texto(w, QStringLiteral("NIF"), nif);
    w.writeEndElement();
}

// Children are written in a fixed order, and the date goes through fecha so every date in the
// document shares one format.
void idFactura(QXmlStreamWriter& w, const QString& bloque, const IDFactura& f)
{
    abre(w, bloque);
    texto(w, QStringLiteral("IDEmisorFactura"), f.IDEmisorFactura);
    texto(w, QStringLiteral("NumSerieFactura"), f.NumSerieFactura);
    texto(w, QStringLiteral("FechaExpedicionFactura"), fecha(f.FechaExpedicionFactura));
    w.writeEndElement();
}

// Writes exactly one of the two branches: a chain's first record says PrimerRegistro "S", while
// any other record cites the previous invoice's identity and e.Huella.
void encadenamiento(QXmlStreamWriter& w, const Encadenamiento& e)
{
    abre(w, QStringLiteral("Encadenamiento"));
    if (e.PrimerRegistro) {
        texto(w, QStringLiteral("PrimerRegistro"), QStringLiteral("S"));
    } else {
        abre(w, QStringLiteral("RegistroAnterior"));
        texto(w, QStringLiteral("IDEmisorFactura"), e.RegistroAnterior.IDEmisorFactura);
        texto(w, QStringLiteral("NumSerieFactura"), e.RegistroAnterior.NumSerieFactura);
        texto(w, QStringLiteral("FechaExpedicionFactura"), fecha(e.RegistroAnterior.FechaExpedicionFactura));
        texto(w, QStringLiteral("Huella"), e.Huella);
        w.writeEndElement();
    }
    w.writeEndElement();
}

// Writes the software-identification fields in a fixed order, with the stored strings as they are.
void sistema(QXmlStreamWriter& w, const SistemaInformatico& s)
{
    abre(w, QStringLiteral("SistemaInformatico"));
    texto(w, QStringLiteral("NombreRazon"), s.NombreRazon);
    texto(w, QStringLiteral("NIF"), s.NIF);
    texto(w, QStringLiteral("NombreSistemaInformatico"), s.NombreSistemaInformatico);
    texto(w, QStringLiteral("IdSistemaInformatico"), s.IdSistemaInformatico);
    texto(w, QStringLiteral("Version"), s.Version);
    texto(w, QStringLiteral("NumeroInstalacion"), s.NumeroInstalacion);
    texto(w, QStringLiteral("TipoUsoPosibleSoloVerifactu"), s.TipoUsoPosibleSoloVerifactu);
    texto(w, QStringLiteral("TipoUsoPosibleMultiOT"), s.TipoUsoPosibleMultiOT);
    texto(w, QStringLiteral("IndicadorMultiplesOT"), s.IndicadorMultiplesOT);
    w.writeEndElement();
}

// Writes the root and Cabecera in NsLR, then one RegistroFactura wrapper per record in list order.
// The number of records and their issuer are not checked here; exporta is the caller that splits
// by MaxRegistros.
void cuerpo(QXmlStreamWriter& w, const Obligado& o, const QList<RegistroGuardado>& registros)
{
    w.writeStartElement(NsLR, QStringLiteral("RegFactuSistemaFacturacion"));
    w.writeStartElement(NsLR, QStringLiteral("Cabecera"));
    persona(w, QStringLiteral("ObligadoEmision"), o.nombre, o.nif);
    w.writeEndElement();
    for (const RegistroGuardado& r : registros) {
        w.writeStartElement(NsLR, QStringLiteral("RegistroFactura"));
        escribe(w, r);
        w.writeEndElement();
    }
    w.writeEndElement();
}

// What every record ends with: its link, the system, the time and the hash.
template <class R>
void cierra(QXmlStreamWriter& w, const R& r)
{
    encadenamiento(w, r.Encadenamiento);
    sistema(w, r.SistemaInformatico);
    texto(w, QStringLiteral("FechaHoraHusoGenRegistro"), momento(r.FechaHoraHusoGenRegistro));
    texto(w, QStringLiteral("TipoHuella"), r.TipoHuella);
    texto(w, QStringLiteral("Huella"), r.Huella);
    // This closes the RegistroAlta or RegistroAnulacion element that the calling escribe opened,
    // so escribe must not close it itself.
    w.writeEndElement();
}

} // namespace

// Elements follow one fixed sequence; optional ones are left out entirely when their flag is false
// or their string is empty, rather than written empty.
void escribe(QXmlStreamWriter& w, const RegistroAlta& r)
{
    abre(w, QStringLiteral("RegistroAlta"));
    texto(w, QStringLiteral("IDVersion"), r.IDVersion);
    idFactura(w, QStringLiteral("IDFactura"), r.Factura);
    texto(w, QStringLiteral("NombreRazonEmisor"), r.NombreRazonEmisor);
    // Written only when true, as "S"; when the element is absent, the record is not a correction.
    if (r.Subsanacion)
        texto(w, QStringLiteral("Subsanacion"), QStringLiteral("S"));
    if (!r.RechazoPrevio.isEmpty())
        texto(w, QStringLiteral("RechazoPrevio"), r.RechazoPrevio);
    texto(w, QStringLiteral("TipoFactura"), r.TipoFactura);
    if (!r.TipoRectificativa.isEmpty())
        texto(w, QStringLiteral("TipoRectificativa"), r.TipoRectificativa);
    if (!r.FacturasRectificadas.isEmpty()) {
        abre(w, QStringLiteral("FacturasRectificadas"));
        for (const IDFactura& f : r.FacturasRectificadas)
            idFactura(w, QStringLiteral("IDFacturaRectificada"), f);
        w.writeEndElement();
    }
    texto(w, QStringLiteral("DescripcionOperacion"), r.DescripcionOperacion);
    if (!r.EmitidaPorTerceroODestinatario.isEmpty())
        texto(w, QStringLiteral("EmitidaPorTerceroODestinatario"), r.EmitidaPorTerceroODestinatario);
    // The recipient block is written only when there is a NIF, and it carries a single recipient.
    if (!r.DestinatarioNIF.isEmpty()) {
        abre(w, QStringLiteral("Destinatarios"));
        persona(w, QStringLiteral("IDDestinatario"), r.DestinatarioNombreRazon, r.DestinatarioNIF);
        w.writeEndElement();
    }
    // Desglose is always written, so an empty r.Desglose still yields an empty Desglose element.
    abre(w, QStringLiteral("Desglose"));
    for (const DetalleDesglose& d : r.Desglose) {
        abre(w, QStringLiteral("DetalleDesglose"));
        // Every breakdown line is written with the same Impuesto code, whatever the record holds.
        texto(w, QStringLiteral("Impuesto"), QStringLiteral("01"));
        texto(w, QStringLiteral("ClaveRegimen"), d.ClaveRegimen);
        texto(w, QStringLiteral("CalificacionOperacion"), d.CalificacionOperacion);
        texto(w, QStringLiteral("TipoImpositivo"), tipo(d.TipoImpositivo));
        texto(w, QStringLiteral("BaseImponibleOimporteNoSujeto"), importe(d.BaseImponibleOimporteNoSujeto));
        texto(w, QStringLiteral("CuotaRepercutida"), importe(d.CuotaRepercutida));
        w.writeEndElement();
    }
    w.writeEndElement();
    texto(w, QStringLiteral("CuotaTotal"), importe(r.CuotaTotal));
    texto(w, QStringLiteral("ImporteTotal"), importe(r.ImporteTotal));
    cierra(w, r);
}

void escribe(QXmlStreamWriter& w, const RegistroAnulacion& r)
{
    // The invoice block here uses the "Anulada" child names, so it is written inline instead of
    // through idFactura.
    abre(w, QStringLiteral("RegistroAnulacion"));
    texto(w, QStringLiteral("IDVersion"), r.IDVersion);
    abre(w, QStringLiteral("IDFactura"));
    texto(w, QStringLiteral("IDEmisorFacturaAnulada"), r.FacturaAnulada.IDEmisorFactura);
    texto(w, QStringLiteral("NumSerieFacturaAnulada"), r.FacturaAnulada.NumSerieFactura);
    texto(w, QStringLiteral("FechaExpedicionFacturaAnulada"), fecha(r.FacturaAnulada.FechaExpedicionFactura));
    w.writeEndElement();
    if (r.SinRegistroPrevio)
        texto(w, QStringLiteral("SinRegistroPrevio"), QStringLiteral("S"));
    if (!r.RechazoPrevio.isEmpty())
        texto(w, QStringLiteral("RechazoPrevio"), r.RechazoPrevio);
    // GeneradoPor and the Generador block go together; Generador is written even if its name or
    // NIF is empty.
    if (!r.GeneradoPor.isEmpty()) {
        texto(w, QStringLiteral("GeneradoPor"), r.GeneradoPor);
        persona(w, QStringLiteral("Generador"), r.GeneradorNombreRazon, r.GeneradorNIF);
    }
    cierra(w, r);
}

void escribe(QXmlStreamWriter& w, const RegistroGuardado& r)
{
    // Any class other than Alta is written as a cancellation.
    if (r.clase == Clase::Alta)
        escribe(w, r.alta);
    else
        escribe(w, r.anulacion);
}

// Auto-formatting indents the output for a human reader. Both namespaces are declared before the
// first element, so they land on the root.
QByteArray documento(const Obligado& o, const QList<RegistroGuardado>& registros)
{
    QByteArray r;
    QXmlStreamWriter w(&r);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeNamespace(NsLR, QStringLiteral("sum"));
    w.writeNamespace(NsSF, QStringLiteral("sum1"));
    cuerpo(w, o, registros);
    w.writeEndDocument();
    return r;
}

// Compact output with an empty Header. The two writeEndElement calls close Body first and then
// Envelope.
QByteArray peticion(const Obligado& o, const QList<RegistroGuardado>& registros)
{
    QByteArray r;
    QXmlStreamWriter w(&r);
    w.writeStartDocument();
    w.writeNamespace(NsSoap, QStringLiteral("soapenv"));
    w.writeNamespace(NsLR, QStringLiteral("sum"));
    w.writeNamespace(NsSF, QStringLiteral("sum1"));
    w.writeStartElement(NsSoap, QStringLiteral("Envelope"));
    w.writeEmptyElement(NsSoap, QStringLiteral("Header"));
    w.writeStartElement(NsSoap, QStringLiteral("Body"));
    cuerpo(w, o, registros);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return r;
}

// Names come from every Alta, whatever its date, so an issuer whose alta falls outside the period
// still gets its name; if several altas exist, the last one read wins.
QStringList exporta(const QList<RegistroGuardado>& todos, const QDate& desde, const QDate& hasta, const QString& carpeta)
{
    // QHash has no order, so orden keeps the issuers in the order they first appear within the
    // period.
    QStringList orden;
    QHash<QString, QList<RegistroGuardado>> porEmisor;
    QHash<QString, QString> nombres;
    for (const RegistroGuardado& g : todos) {
        const QString nif = g.factura().IDEmisorFactura;
        if (g.clase == Clase::Alta)
            nombres.insert(nif, g.alta.NombreRazonEmisor);
        const QDate f = g.factura().FechaExpedicionFactura;
        // The range is inclusive at both ends.
        if (f < desde || f > hasta)
            continue;
        if (!porEmisor.contains(nif))
            orden << nif;
        porEmisor[nif] << g;
    }
    QStringList ficheros;
    // When nothing matches, the folder is not created and nothing is written.
    if (orden.isEmpty())
        return ficheros;
    QDir().mkpath(carpeta);
    const QString periodo = desde.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') + hasta.toString(QStringLiteral("yyyyMMdd"));
    for (const QString& nif : orden) {
        const QList<RegistroGuardado>& lista = porEmisor.value(nif);
        // With 2500 records, i takes 0, 1000 and 2000, giving files _1, _2 and _3 with 1000, 1000
        // and 500 records. With 1000 or fewer there is one file and no suffix.
        for (qsizetype i = 0; i < lista.size(); i += MaxRegistros) {
            QString nombre = QStringLiteral("RegistroFacturacion_%1_%2").arg(nif, periodo);
            if (lista.size() > MaxRegistros)
                nombre += QStringLiteral("_%1").arg(i / MaxRegistros + 1);
            const QString ruta = QDir(carpeta).filePath(nombre + QStringLiteral(".xml"));
            // QSaveFile replaces the target only on commit, so a failed write leaves any earlier
            // file at that path intact. The first failure throws, and files already written stay
            // on disk.
            QSaveFile f(ruta);
            // An issuer with no Alta in the list is named by its NIF.
            if (!f.open(QIODevice::WriteOnly) || f.write(documento({nif, nombres.value(nif, nif)}, lista.mid(i, MaxRegistros))) < 0
                || !f.commit())
                throw EInOutError(QStringLiteral("No se puede escribir el fichero %1: %2. Compruebe que la carpeta existe "
                                                 "y admite escritura.").arg(QDir::toNativeSeparators(ruta), f.errorString()));
            ficheros << ruta;
        }
    }
    return ficheros;
}

Respuesta leeRespuesta(const QByteArray& xml)
{
    Respuesta r;
    // Only local names are compared, so any prefix the service uses does not matter.
    QXmlStreamReader x(xml);
    // The path of open elements by local name: the answer's fields share
    // names with the records' (IDFactura, CodigoErrorRegistro...).
    QStringList ruta;
    // This points into r.lineas. It is reassigned right after each append, because appending may
    // move the list's elements.
    LineaRespuesta* linea = nullptr;
    while (!x.atEnd()) {
        const QXmlStreamReader::TokenType t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            const QString n = x.name().toString();
            ruta << n;
            // A parse error later on is not reported if this root was seen.
            if (n == QLatin1String("RespuestaRegFactuSistemaFacturacion"))
                r.leida = true;
            else if (n == QLatin1String("RespuestaLinea")) {
                r.lineas.append(LineaRespuesta{});
                linea = &r.lineas.last();
            }
            continue;
        }
        if (t == QXmlStreamReader::EndElement) {
            if (!ruta.isEmpty())
                ruta.removeLast();
            // On EndElement, name() is the closing element's name, which clears the line once its
            // RespuestaLinea ends.
            if (x.name() == QLatin1String("RespuestaLinea"))
                linea = nullptr;
            continue;
        }
        // Only non-whitespace text that sits inside some element is used.
        if (t != QXmlStreamReader::Characters || x.isWhitespace() || ruta.isEmpty())
            continue;
        const QString n = ruta.last();
        const QString v = x.text().toString().trimmed();
        // The parent tells apart same-named children, such as those of IDFactura and those of
        // RegistroDuplicado.
        const QString padre = ruta.size() > 1 ? ruta.at(ruta.size() - 2) : QString();
        // Checked first, so a fault text is caught anywhere in the tree. It is appended so text
        // split across several Characters tokens is kept whole.
        if (n == QLatin1String("faultstring"))
            r.fallo += v;
        else if (!linea) {
            if (n == QLatin1String("CSV"))
                r.csv = v;
            else if (n == QLatin1String("TiempoEsperaEnvio"))
                r.tiempoEspera = v.toInt();
            else if (n == QLatin1String("EstadoEnvio"))
                r.estadoEnvio = v;
        } else if (padre == QLatin1String("IDFactura")) {
            // startsWith also matches the "Anulada" variants that answers to cancellations carry.
            // A date not in dd-MM-yyyy gives an invalid QDate.
            if (n.startsWith(QLatin1String("IDEmisorFactura")))
                linea->factura.IDEmisorFactura = v;
            else if (n.startsWith(QLatin1String("NumSerieFactura")))
                linea->factura.NumSerieFactura = v;
            else if (n.startsWith(QLatin1String("FechaExpedicionFactura")))
                linea->factura.FechaExpedicionFactura = QDate::fromString(v, QStringLiteral("dd-MM-yyyy"));
        } else if (n == QLatin1String("TipoOperacion")) {
            // Only the exact text "Anulacion" marks the line as a cancellation.
            linea->anulacion = v == QLatin1String("Anulacion");
        } else if (padre == QLatin1String("RegistroDuplicado")) {
            linea->duplicado = true;
            if (n == QLatin1String("EstadoRegistroDuplicado"))
                linea->estadoDuplicado = v;
            else if (n == QLatin1String("CodigoErrorRegistro"))
                linea->codigoDuplicado = v;
            else if (n == QLatin1String("DescripcionErrorRegistro"))
                linea->descripcionDuplicado = v;
        } else if (n == QLatin1String("EstadoRegistro")) {
            linea->estado = v;
        } else if (n == QLatin1String("CodigoErrorRegistro")) {
            linea->codigo = v;
        } else if (n == QLatin1String("DescripcionErrorRegistro")) {
            linea->descripcion = v;
        }
    }
    // A parse error becomes the failure text only when no answer root and no fault text were
    // found.
    if (x.hasError() && !r.leida && r.fallo.isEmpty())
        r.fallo = QStringLiteral("La respuesta del servicio no es un XML válido: %1").arg(x.errorString());
    return r;
}

} // namespace registro::xml
