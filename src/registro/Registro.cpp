/*
 * Builds, stores, reads and checks the company's chain of invoice records. Settings come from a
 * per-company INI file, and alta and anulacion turn invoice data into records. anota links each
 * record to the latest row of its issuer, stamps and hashes it, and inserts it into
 * RegistroFactura; it expects the caller to hold a write transaction on that table, as
 * grabaFactura and anulaFactura open. Rows are read back through one column list in a fixed order.
 * comprobar walks them in Codigo order, recomputing each hash and link, and ponEstado later
 * updates a row's submission state and counts its attempts.
 */
#include "registro/Registro.h"

#include "data/AjustesEmpresa.h"
#include "engine/Motor.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

namespace registro {

// These texts are what the Estado column stores; renaming one makes leeEstado read existing rows
// with the old text as Pendiente.
QString textoEstado(Estado e)
{
    switch (e) {
    case Estado::Pendiente: return QStringLiteral("Pendiente");
    case Estado::Aceptado: return QStringLiteral("Aceptado");
    case Estado::AceptadoConErrores: return QStringLiteral("AceptadoConErrores");
    case Estado::Rechazado: return QStringLiteral("Rechazado");
    }
    return {};
}

// Unknown or empty text, and Pendiente itself, fall through to Pendiente.
Estado leeEstado(const QString& t)
{
    for (Estado e : {Estado::Aceptado, Estado::AceptadoConErrores, Estado::Rechazado})
        if (t == textoEstado(e))
            return e;
    return Estado::Pendiente;
}

// ------------------------------------------------------------ settings

Ajustes leeAjustes(const QString& carpetaEmpresa)
{
    // A missing or unparsable Inicio keeps the default inicio of Ajustes; Envio defaults to true
    // and Pruebas to false when absent.
    Ajustes a;
    {
        // The block closes this QSettings before cambia opens the same file for writing.
        const ajustes::Lectura l(carpetaEmpresa, ArchivoAjustes);
        QSettings s(l.ruta(), QSettings::IniFormat);
        const QDate inicio = QDate::fromString(s.value(QStringLiteral("Registro/Inicio")).toString(), Qt::ISODate);
        if (inicio.isValid())
            a.inicio = inicio;
        a.envio = s.value(QStringLiteral("Registro/Envio"), true).toBool();
        a.pruebas = s.value(QStringLiteral("Registro/Pruebas"), false).toBool();
        a.numeroInstalacion = s.value(QStringLiteral("Registro/NumeroInstalacion")).toString();
    }
    if (a.numeroInstalacion.isEmpty()) {
        // One id per company, made by the first seat that asks and kept:
        // every record of the company names the same installation. Read
        // again where it is written, so a seat that made one first wins.
        a.numeroInstalacion = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // Without a company folder the new id is returned but never stored, so each call makes a
        // fresh one.
        if (ajustes::hayEmpresa(carpetaEmpresa))
            ajustes::cambia(carpetaEmpresa, ArchivoAjustes, [&](const QString& ruta) {
                QSettings s(ruta, QSettings::IniFormat);
                const QString hay = s.value(QStringLiteral("Registro/NumeroInstalacion")).toString();
                if (!hay.isEmpty()) {
                    a.numeroInstalacion = hay;
                    return;
                }
                s.setValue(QStringLiteral("Registro/NumeroInstalacion"), a.numeroInstalacion);
                s.sync();
                // Read back after sync so the caller gets what the file now holds.
                a.numeroInstalacion = s.value(QStringLiteral("Registro/NumeroInstalacion")).toString();
            });
    }
    return a;
}

void guardaAjustes(const QString& carpetaEmpresa, const Ajustes& a)
{
    // Every key is written, so the stored values become exactly those of a; an empty
    // numeroInstalacion leaves the stored id untouched.
    ajustes::cambia(carpetaEmpresa, ArchivoAjustes, [&](const QString& ruta) {
        QSettings s(ruta, QSettings::IniFormat);
        s.setValue(QStringLiteral("Registro/Inicio"), a.inicio.toString(Qt::ISODate));
        s.setValue(QStringLiteral("Registro/Envio"), a.envio);
        s.setValue(QStringLiteral("Registro/Pruebas"), a.pruebas);
        if (!a.numeroInstalacion.isEmpty())
            s.setValue(QStringLiteral("Registro/NumeroInstalacion"), a.numeroInstalacion);
        s.sync();
        // The status is only known after sync; the exception leaves from inside cambia's callback.
        if (s.status() != QSettings::NoError)
            throw EInOutError(QStringLiteral("No se pueden guardar los ajustes del registro de facturación en %1. "
                                             "Compruebe que la carpeta de la empresa admite escritura.")
                                  .arg(QDir::toNativeSeparators(QDir(carpetaEmpresa).filePath(ArchivoAjustes))));
    });
}

Moneda moneda(const QString& texto)
{
    return monedaDeTexto(texto);
}

// Only euro invoices with a valid date on or after inicio enter the register; an invoice dated the
// day before inicio, or in another currency, stays out.
bool enRegistro(const Ajustes& a, const QDate& fechaFactura, Moneda moneda)
{
    return moneda == Moneda::Euros && fechaFactura.isValid() && fechaFactura >= a.inicio;
}

// ------------------------------------------------------------ building

QString nif(const QString& texto)
{
    // Keeps letters and digits only, upper-cased, so ' b-12.345 ' becomes B12345.
    QString r;
    for (const QChar c : texto)
        if (c.isLetterOrNumber())
            r += c.toUpper();
    return r;
}

// The version comes from the PROVENDA_VERSION build macro when it is defined, otherwise 1.0; the
// installation id is the one leeAjustes keeps for the company.
SistemaInformatico sistema(const Ajustes& a, const QString& nifEmpresa, const QString& nombreEmpresa)
{
    SistemaInformatico s;
    s.NombreRazon = nombreEmpresa.trimmed().left(120);
    s.NIF = nif(nifEmpresa);
#ifdef PROVENDA_VERSION
    s.Version = QStringLiteral(PROVENDA_VERSION);
#else
    s.Version = QStringLiteral("1.0");
#endif
    s.NumeroInstalacion = a.numeroInstalacion;
    return s;
}

RegistroAlta alta(const DatosFactura& f, const SistemaInformatico& s)
{
    RegistroAlta r;
    r.Factura = {nif(f.nifComercial), f.numero.trimmed(), f.fecha};
    r.NombreRazonEmisor = f.nombreComercial.trimmed().left(120);
    if (f.rectificada) {
        r.TipoFactura = QStringLiteral("R1");
        r.TipoRectificativa = QStringLiteral("I");
        r.FacturasRectificadas = {*f.rectificada};
    }
    r.DescripcionOperacion = f.concepto.trimmed().left(500);
    // An empty or all-blank concept falls back to Comisiones.
    if (r.DescripcionOperacion.isEmpty())
        r.DescripcionOperacion = QStringLiteral("Comisiones");
    r.DestinatarioNombreRazon = f.nombreEmpresa.trimmed().left(120);
    r.DestinatarioNIF = nif(f.nifEmpresa);
    DetalleDesglose d;
    // A single tax line. ImporteTotal is base plus VAT in cents (10000 + 2100 = 12100), and the
    // retention is stored but not subtracted.
    d.TipoImpositivo = f.porcentajeIVA;
    d.BaseImponibleOimporteNoSujeto = f.base;
    d.CuotaRepercutida = f.iva;
    r.Desglose = {d};
    r.CuotaTotal = f.iva;
    r.ImporteTotal = f.base + f.iva;
    r.Retencion = f.retencion;
    r.SistemaInformatico = s;
    return r;
}

RegistroAnulacion anulacion(const IDFactura& f, const QString& nifEmpresa, const QString& nombreEmpresa,
                            const SistemaInformatico& s)
{
    // The invoice id is copied as given; the generator is the company, normalised the same way as
    // in alta.
    RegistroAnulacion r;
    r.FacturaAnulada = f;
    r.GeneradorNombreRazon = nombreEmpresa.trimmed().left(120);
    r.GeneradorNIF = nif(nifEmpresa);
    r.SistemaInformatico = s;
    return r;
}

// ------------------------------------------------------------ the table

namespace {

// Order matters. leeFila reads result columns by position in this order and marcadores derives the
// INSERT placeholders from it, so a new column needs the same place in leeFila and a bind in
// inserta or in both anota lambdas.
const QString Columnas = QStringLiteral(
    "Codigo, Clase, NIFEmisor, NumSerie, FechaExpedicion, NombreEmisor, TipoFactura, TipoRectificativa, "
    "Rectificadas, Descripcion, DestinatarioNIF, DestinatarioNombre, TipoImpositivo, Base, Cuota, Retencion, Total, "
    "PrimerRegistro, NIFAnterior, NumSerieAnterior, FechaAnterior, HuellaAnterior, Generado, Huella, Subsanacion, "
    "RechazoPrevio, SinRegistroPrevio, GeneradoPor, SistemaNombreRazon, SistemaNIF, SistemaVersion, "
    "NumeroInstalacion, CodigoComercial, Usuario, Estado, CodigoError, DescripcionError, CSV, Respuesta, Intentos");

// One invoice per line as issuer|number|dd-MM-yyyy; leeRectificadas splits it back and drops any
// line that does not give exactly three parts.
QString textoRectificadas(const QList<IDFactura>& l)
{
    QStringList r;
    for (const IDFactura& f : l)
        r << f.IDEmisorFactura + QLatin1Char('|') + f.NumSerieFactura + QLatin1Char('|')
                 + fecha(f.FechaExpedicionFactura);
    return r.join(QLatin1Char('\n'));
}

QList<IDFactura> leeRectificadas(const QString& t)
{
    QList<IDFactura> r;
    for (const QString& linea : t.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList p = linea.split(QLatin1Char('|'));
        if (p.size() == 3)
            r << IDFactura{p[0], p[1], QDate::fromString(p[2], QStringLiteral("dd-MM-yyyy"))};
    }
    return r;
}

QDateTime ahora()
{
    // Whole seconds: the text hashed is what is stored.
    QDateTime t = QDateTime::currentDateTime();
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    // The round trip through momento and leeMomento gives the same fixed-offset value that leeFila
    // later rebuilds from the Generado column.
    return leeMomento(momento(t));
}

// The issuer's chain head, read inside the caller's write transaction.
Encadenamiento cabeza(motor::Database& db, const QString& nif)
{
    // Finds this issuer's latest row by Codigo, whether alta or anulacion; with no row the default
    // Encadenamiento is returned unchanged.
    motor::Statement s(db,
                       QStringLiteral("SELECT Clase, NumSerie, FechaExpedicion, Huella FROM RegistroFactura "
                                      "WHERE NIFEmisor = :nif ORDER BY Codigo DESC LIMIT 1"),
                       Tabla);
    s.bind(QStringLiteral(":nif"), nif);
    Encadenamiento e;
    if (s.step()) {
        e.PrimerRegistro = false;
        // The previous record keeps the issuer it was searched by, with the number, date and hash
        // stored on that row.
        e.RegistroAnterior = {nif, s.text(1), s.date(2)};
        e.Huella = s.text(3);
    }
    return e;
}

qint64 siguiente(motor::Database& db)
{
    // Gives max+1, or 1 on an empty table; callers run it inside the write transaction so the
    // number and its insert go together.
    motor::Statement s(db, QStringLiteral("SELECT max(Codigo) FROM RegistroFactura"), Tabla);
    s.step();
    return s.isNull(0) ? 1 : s.integer(0) + 1;
}

// Turns 'Codigo, Clase, ...' into ':Codigo, :Clase, ...': one placeholder per column, in the same
// order.
QString marcadores()
{
    QStringList r;
    for (const QString& c : Columnas.split(QStringLiteral(", ")))
        r << QLatin1Char(':') + c;
    return r.join(QStringLiteral(", "));
}

void exigeNif(const QString& nif, const QString& numero)
{
    // Only a blank NIF counts as missing; the error names the invoice number.
    if (nif.trimmed().isEmpty())
        throw ERegistro(QStringLiteral("La factura %1 no puede registrarse: el comercial no tiene NIF. "
                                       "Escriba el NIF en la ficha del comercial y vuelva a intentarlo.")
                            .arg(numero));
}

// Lets encadena and inserta take either kind: the id chained and stored is the invoice's for an
// alta and the cancelled invoice's for an anulacion.
const IDFactura& idDe(const RegistroAlta& r) { return r.Factura; }
const IDFactura& idDe(const RegistroAnulacion& r) { return r.FacturaAnulada; }

// Links the record to its issuer's chain head (read inside the caller's
// write transaction), stamps its generation time unless set and hashes it.
template <class R>
void encadena(motor::Database& db, R& r)
{
    // The hash covers the link and the generation time, so both are set before huella runs; a
    // generation time the caller already set is kept.
    exigeNif(idDe(r).IDEmisorFactura, idDe(r).NumSerieFactura);
    r.Encadenamiento = cabeza(db, idDe(r).IDEmisorFactura);
    if (!r.FechaHoraHusoGenRegistro.isValid())
        r.FechaHoraHusoGenRegistro = ahora();
    r.Huella = huella(r);
}

// Inserts the row of g: the columns every record has are bound here, those
// of its kind by `propias`.
template <class R, class F>
void inserta(motor::Database& db, const RegistroGuardado& g, const R& r, F propias)
{
    // Every column gets a value here or in propias. A first record stores NULL in all four
    // previous-link columns, and each row starts Pendiente with zero attempts and no answer.
    motor::Statement s(db, QStringLiteral("INSERT INTO RegistroFactura (%1) VALUES (%2)").arg(Columnas, marcadores()),
                       Tabla);
    const IDFactura& id = idDe(r);
    const Encadenamiento& e = r.Encadenamiento;
    const SistemaInformatico& si = r.SistemaInformatico;
    s.bind(QStringLiteral(":Codigo"), g.Codigo);
    s.bind(QStringLiteral(":Clase"), g.clase == Clase::Alta ? QStringLiteral("Alta") : QStringLiteral("Anulacion"));
    s.bind(QStringLiteral(":NIFEmisor"), id.IDEmisorFactura);
    s.bind(QStringLiteral(":NumSerie"), id.NumSerieFactura);
    // Stored in ISO form, unlike the dd-MM-yyyy used in the hashed text.
    s.bind(QStringLiteral(":FechaExpedicion"), id.FechaExpedicionFactura.toString(Qt::ISODate));
    s.bind(QStringLiteral(":PrimerRegistro"), e.PrimerRegistro ? 1 : 0);
    s.bind(QStringLiteral(":NIFAnterior"), e.PrimerRegistro ? QVariant() : QVariant(e.RegistroAnterior.IDEmisorFactura));
    s.bind(QStringLiteral(":NumSerieAnterior"),
           e.PrimerRegistro ? QVariant() : QVariant(e.RegistroAnterior.NumSerieFactura));
    s.bind(QStringLiteral(":FechaAnterior"),
           e.PrimerRegistro ? QVariant() : QVariant(e.RegistroAnterior.FechaExpedicionFactura.toString(Qt::ISODate)));
    s.bind(QStringLiteral(":HuellaAnterior"), e.PrimerRegistro ? QVariant() : QVariant(e.Huella));
    // Generado stores exactly the hashed timestamp text, so comprobar later recomputes over the
    // same characters.
    s.bind(QStringLiteral(":Generado"), momento(r.FechaHoraHusoGenRegistro));
    s.bind(QStringLiteral(":Huella"), r.Huella);
    s.bind(QStringLiteral(":RechazoPrevio"), r.RechazoPrevio);
    s.bind(QStringLiteral(":SistemaNombreRazon"), si.NombreRazon);
    s.bind(QStringLiteral(":SistemaNIF"), si.NIF);
    s.bind(QStringLiteral(":SistemaVersion"), si.Version);
    s.bind(QStringLiteral(":NumeroInstalacion"), si.NumeroInstalacion);
    s.bind(QStringLiteral(":CodigoComercial"), g.CodigoComercial);
    s.bind(QStringLiteral(":Usuario"), g.Usuario);
    s.bind(QStringLiteral(":Estado"), textoEstado(Estado::Pendiente));
    s.bind(QStringLiteral(":Intentos"), 0);
    for (const char* c : {":CodigoError", ":DescripcionError", ":CSV", ":Respuesta"})
        s.bind(QString::fromLatin1(c), QVariant());
    propias(s);
    s.exec();
}

// Allocates the next Codigo; anota inserts the row with it straight after, inside the caller's
// transaction.
RegistroGuardado guardado(motor::Database& db, Clase clase, const QString& codigoComercial, const QString& usuario)
{
    RegistroGuardado g;
    g.Codigo = siguiente(db);
    g.clase = clase;
    g.CodigoComercial = codigoComercial;
    g.Usuario = usuario;
    return g;
}

} // namespace

// Chains and hashes r first, then copies it into g, so the returned record carries the link, time
// and hash it was stored with.
RegistroGuardado anota(motor::Database& db, RegistroAlta r, const QString& codigoComercial, const QString& usuario)
{
    encadena(db, r);
    RegistroGuardado g = guardado(db, Clase::Alta, codigoComercial, usuario);
    g.alta = r;
    inserta(db, g, r, [&r](motor::Statement& s) {
        s.bind(QStringLiteral(":NombreEmisor"), r.NombreRazonEmisor);
        s.bind(QStringLiteral(":TipoFactura"), r.TipoFactura);
        s.bind(QStringLiteral(":TipoRectificativa"), r.TipoRectificativa);
        s.bind(QStringLiteral(":Rectificadas"), textoRectificadas(r.FacturasRectificadas));
        s.bind(QStringLiteral(":Descripcion"), r.DescripcionOperacion);
        s.bind(QStringLiteral(":DestinatarioNIF"), r.DestinatarioNIF);
        s.bind(QStringLiteral(":DestinatarioNombre"), r.DestinatarioNombreRazon);
        // value(0) gives a default line when Desglose is empty, so the binds still get values.
        const DetalleDesglose d = r.Desglose.value(0);
        s.bind(QStringLiteral(":TipoImpositivo"), d.TipoImpositivo);
        s.bind(QStringLiteral(":Base"), d.BaseImponibleOimporteNoSujeto);
        // Cuota holds CuotaTotal; leeFila reads it back into both the line's CuotaRepercutida and
        // CuotaTotal.
        s.bind(QStringLiteral(":Cuota"), r.CuotaTotal);
        s.bind(QStringLiteral(":Retencion"), r.Retencion);
        s.bind(QStringLiteral(":Total"), r.ImporteTotal);
        s.bind(QStringLiteral(":Subsanacion"), r.Subsanacion ? 1 : 0);
        // An alta never carries SinRegistroPrevio.
        s.bind(QStringLiteral(":SinRegistroPrevio"), 0);
        s.bind(QStringLiteral(":GeneradoPor"), r.EmitidaPorTerceroODestinatario);
    });
    return g;
}

RegistroGuardado anota(motor::Database& db, RegistroAnulacion r, const QString& codigoComercial,
                       const QString& usuario)
{
    encadena(db, r);
    RegistroGuardado g = guardado(db, Clase::Anulacion, codigoComercial, usuario);
    g.anulacion = r;
    inserta(db, g, r, [&r](motor::Statement& s) {
        // An anulacion reuses the alta columns: the amount and invoice-detail columns stay NULL,
        // while the generator's NIF and name go into the Destinatario columns.
        for (const char* c : {":NombreEmisor", ":TipoFactura", ":TipoRectificativa", ":Rectificadas", ":Descripcion",
                              ":TipoImpositivo", ":Base", ":Cuota", ":Retencion", ":Total"})
            s.bind(QString::fromLatin1(c), QVariant());
        s.bind(QStringLiteral(":DestinatarioNIF"), r.GeneradorNIF);
        s.bind(QStringLiteral(":DestinatarioNombre"), r.GeneradorNombreRazon);
        s.bind(QStringLiteral(":Subsanacion"), 0);
        s.bind(QStringLiteral(":SinRegistroPrevio"), r.SinRegistroPrevio ? 1 : 0);
        s.bind(QStringLiteral(":GeneradoPor"), r.GeneradoPor);
    });
    return g;
}

namespace {

// Reads columns by position in Columnas order. Each row is first parsed into the alta fields; for
// an anulacion alta is then cleared and only the shared and anulacion fields are kept.
RegistroGuardado leeFila(motor::Statement& s)
{
    int i = 0;
    RegistroGuardado g;
    g.Codigo = s.integer(i++);
    g.clase = s.text(i++) == QLatin1String("Anulacion") ? Clase::Anulacion : Clase::Alta;
    IDFactura f;
    f.IDEmisorFactura = s.text(i++);
    f.NumSerieFactura = s.text(i++);
    f.FechaExpedicionFactura = s.date(i++);
    RegistroAlta& a = g.alta;
    a.NombreRazonEmisor = s.text(i++);
    a.TipoFactura = s.text(i++);
    a.TipoRectificativa = s.text(i++);
    a.FacturasRectificadas = leeRectificadas(s.text(i++));
    a.DescripcionOperacion = s.text(i++);
    const QString destNif = s.text(i++);
    const QString destNombre = s.text(i++);
    DetalleDesglose d;
    d.TipoImpositivo = s.real(i++);
    d.BaseImponibleOimporteNoSujeto = s.integer(i++);
    d.CuotaRepercutida = s.integer(i++);
    a.Retencion = s.integer(i++);
    a.ImporteTotal = s.integer(i++);
    // CuotaTotal has no column of its own: it is the stored Cuota.
    a.CuotaTotal = d.CuotaRepercutida;
    Encadenamiento e;
    e.PrimerRegistro = s.integer(i++) != 0;
    e.RegistroAnterior.IDEmisorFactura = s.text(i++);
    e.RegistroAnterior.NumSerieFactura = s.text(i++);
    e.RegistroAnterior.FechaExpedicionFactura = s.date(i++);
    e.Huella = s.text(i++);
    const QDateTime generado = leeMomento(s.text(i++));
    const QString hu = s.text(i++);
    const bool subsanacion = s.integer(i++) != 0;
    const QString rechazo = s.text(i++);
    const bool sinPrevio = s.integer(i++) != 0;
    const QString generadoPor = s.text(i++);
    SistemaInformatico si;
    si.NombreRazon = s.text(i++);
    si.NIF = s.text(i++);
    si.Version = s.text(i++);
    si.NumeroInstalacion = s.text(i++);
    g.CodigoComercial = s.text(i++);
    g.Usuario = s.text(i++);
    g.estado = leeEstado(s.text(i++));
    g.CodigoError = s.text(i++);
    g.DescripcionError = s.text(i++);
    g.CSV = s.text(i++);
    // ponEstado writes Respuesta in ISO form; NULL or unparsable text gives an invalid QDateTime.
    g.Respuesta = QDateTime::fromString(s.text(i++), Qt::ISODate);
    g.Intentos = int(s.integer(i++));
    // Sets the fields both kinds share on whichever record the row holds.
    auto comunes = [&](auto& r) {
        r.RechazoPrevio = rechazo;
        r.Encadenamiento = e;
        r.SistemaInformatico = si;
        r.FechaHoraHusoGenRegistro = generado;
        r.Huella = hu;
    };
    if (g.clase == Clase::Alta) {
        a.Factura = f;
        a.Subsanacion = subsanacion;
        a.EmitidaPorTerceroODestinatario = generadoPor;
        a.DestinatarioNIF = destNif;
        a.DestinatarioNombreRazon = destNombre;
        a.Desglose = {d};
        comunes(a);
    } else {
        g.alta = {};
        RegistroAnulacion& n = g.anulacion;
        n.FacturaAnulada = f;
        n.SinRegistroPrevio = sinPrevio;
        n.GeneradoPor = generadoPor;
        n.GeneradorNIF = destNif;
        n.GeneradorNombreRazon = destNombre;
        comunes(n);
    }
    return g;
}

// donde is pasted into the SQL while its values are bound separately; the callers here pass fixed
// clauses. Results come in Codigo order, which comprobar and the last-row lookups rely on.
QList<RegistroGuardado> lee(motor::Database& db, const QString& donde, const QVariantMap& valores)
{
    motor::Statement s(db, QStringLiteral("SELECT %1 FROM RegistroFactura %2 ORDER BY Codigo").arg(Columnas, donde),
                       Tabla);
    for (auto it = valores.begin(); it != valores.end(); ++it)
        s.bind(it.key(), it.value());
    QList<RegistroGuardado> r;
    while (s.step())
        r << leeFila(s);
    return r;
}

} // namespace

QList<RegistroGuardado> registros(motor::Database& db)
{
    return lee(db, {}, {});
}

// One issuer's records, in chain order.
QList<RegistroGuardado> cadena(motor::Database& db, const QString& nif)
{
    return lee(db, QStringLiteral("WHERE NIFEmisor = :nif"), {{QStringLiteral(":nif"), nif}});
}

// The last row for that invoice by Codigo, which after a cancellation is the anulacion.
std::optional<RegistroGuardado> ultimoDe(motor::Database& db, const QString& nif, const QString& numero)
{
    const QList<RegistroGuardado> l = lee(db, QStringLiteral("WHERE NIFEmisor = :nif AND NumSerie = :num"),
                                          {{QStringLiteral(":nif"), nif}, {QStringLiteral(":num"), numero}});
    if (l.isEmpty())
        return std::nullopt;
    return l.last();
}

// Matches by number alone, across all issuers.
QList<RegistroGuardado> cadenaDeFactura(motor::Database& db, const QString& numero)
{
    return lee(db, QStringLiteral("WHERE NumSerie = :num"), {{QStringLiteral(":num"), numero}});
}

std::optional<RegistroGuardado> ultimoDe(motor::Database& db, const QString& numero)
{
    const QList<RegistroGuardado> l = lee(db, QStringLiteral("WHERE NumSerie = :num"), {{QStringLiteral(":num"), numero}});
    if (l.isEmpty())
        return std::nullopt;
    return l.last();
}

// Any row counts, alta or anulacion.
bool registrada(motor::Database& db, const QString& numero)
{
    motor::Statement s(db, QStringLiteral("SELECT 1 FROM RegistroFactura WHERE NumSerie = :num LIMIT 1"), Tabla);
    s.bind(QStringLiteral(":num"), numero);
    return s.step();
}

bool anulada(motor::Database& db, const QString& numero)
{
    motor::Statement s(
        db, QStringLiteral("SELECT 1 FROM RegistroFactura WHERE NumSerie = :num AND Clase = 'Anulacion' LIMIT 1"),
        Tabla);
    s.bind(QStringLiteral(":num"), numero);
    return s.step();
}

bool Anuladas::contiene(const QString& numero)
{
    // Loads the cancelled numbers once and reuses the set on later calls. With no callback, no
    // database or a failing query it answers false and leaves m_leidas unset, so the next call
    // tries again.
    if (!m_leidas) {
        motor::Database* db = m_base ? m_base() : nullptr;
        if (!db)
            return false;
        try {
            QSet<QString> n;
            motor::Statement s(*db, QStringLiteral("SELECT DISTINCT NumSerie FROM RegistroFactura WHERE Clase = 'Anulacion'"),
                               Tabla);
            while (s.step())
                n.insert(s.text(0));
            m_numeros = n;
            m_leidas = true;
        } catch (const std::exception&) {
            return false;   // busy or unreadable: no mark now, read again next time
        }
    }
    return m_numeros.contains(numero);
}

QString Anuladas::marca(const QVariant& numero)
{
    // The cell value is turned into trimmed text first, so ' F-12 ' matches F-12; the result is
    // the mark or an empty string.
    return contiene(numero.toString().trimmed()) ? QStringLiteral("Anulada") : QString();
}

void ponEstado(motor::Database& db, qint64 codigo, Estado estado, const QString& codigoError,
               const QString& descripcion, const QString& csv, const QDateTime& respuesta)
{
    // Overwrites every answer field, so empty texts clear earlier ones, and each call adds one
    // attempt, with coalesce counting NULL as 0. An unknown Codigo matches no row.
    motor::Statement s(db,
                       QStringLiteral("UPDATE RegistroFactura SET Estado = :e, CodigoError = :c, DescripcionError = :d, "
                                      "CSV = :csv, Respuesta = :r, Intentos = coalesce(Intentos, 0) + 1 "
                                      "WHERE Codigo = :k"),
                       Tabla);
    s.bind(QStringLiteral(":e"), textoEstado(estado));
    s.bind(QStringLiteral(":c"), codigoError);
    s.bind(QStringLiteral(":d"), descripcion);
    s.bind(QStringLiteral(":csv"), csv);
    s.bind(QStringLiteral(":r"), respuesta.isValid() ? QVariant(respuesta.toString(Qt::ISODate)) : QVariant());
    s.bind(QStringLiteral(":k"), codigo);
    s.exec();
}

QList<Fallo> comprobar(const QList<RegistroGuardado>& todos)
{
    QList<Fallo> r;
    QHash<QString, const RegistroGuardado*> ultimo;   // per issuer
    for (const RegistroGuardado& g : todos) {
        const QString nif = g.factura().IDEmisorFactura;
        const Encadenamiento& e = g.encadenamiento();
        // Recomputes the hash from the fields read back, so a change to any stored column that
        // enters the hashed text shows up here.
        const QString calculada = g.clase == Clase::Alta ? huella(g.alta) : huella(g.anulacion);
        if (calculada != g.huella())
            r << Fallo{g.Codigo, QStringLiteral("La huella del registro %1 (factura %2) no corresponde a sus datos: "
                                                "el registro ha sido alterado.")
                                     .arg(g.Codigo)
                                     .arg(g.factura().NumSerieFactura)};
        const RegistroGuardado* ant = ultimo.value(nif);
        if (!ant) {
            if (!e.PrimerRegistro)
                r << Fallo{g.Codigo, QStringLiteral("El registro %1 es el primero del emisor %2 pero no está marcado "
                                                    "como primer registro: falta el registro anterior.")
                                         .arg(g.Codigo)
                                         .arg(nif)};
        } else if (e.PrimerRegistro) {
            r << Fallo{g.Codigo, QStringLiteral("El registro %1 está marcado como primero, pero el emisor %2 ya tenía "
                                                "registros anteriores.")
                                     .arg(g.Codigo)
                                     .arg(nif)};
        } else if (e.Huella != ant->huella() || !(e.RegistroAnterior == ant->factura())) {
            r << Fallo{g.Codigo, QStringLiteral("El registro %1 no enlaza con el registro anterior del emisor %2 "
                                                "(el %3): la cadena está rota.")
                                     .arg(g.Codigo)
                                     .arg(nif)
                                     .arg(ant->Codigo)};
        }
        ultimo.insert(nif, &g);
    }
    return r;
}

// Stores the invoice row and, when the invoice falls within the register, its alta record,
// committing only after both inserts. The NIF checks run before the transaction opens.
std::optional<RegistroGuardado> grabaFactura(motor::Database& db, const QVariantMap& fila, const DatosFactura& f,
                                             const Ajustes& a, Moneda moneda, const QString& usuario)
{
    static const QRegularExpression nombre(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    const bool registrar = enRegistro(a, f.fecha, moneda);
    RegistroAlta r;
    if (registrar) {
        exigeNif(f.nifComercial, f.numero);
        if (f.nifEmpresa.trimmed().isEmpty())
            throw ERegistro(QStringLiteral("La factura %1 no puede registrarse: falta el CIF de la empresa. "
                                           "Escríbalo en los datos de la empresa y en la factura.")
                                .arg(f.numero));
        r = alta(f, sistema(a, f.nifEmpresa, f.nombreEmpresa));
    }
    QStringList columnas, valores;
    for (auto it = fila.begin(); it != fila.end(); ++it) {
        // Column names are pasted into the SQL, so each key must be a plain identifier; any other
        // key throws before anything is written.
        if (!nombre.match(it.key()).hasMatch())
            throw EDatabaseError(QStringLiteral("Columna no válida: %1").arg(it.key()));
        columnas << it.key();
        valores << QLatin1Char(':') + it.key();
    }
    // The register table joins the transaction only when a record will be written.
    const QStringList tablas = registrar ? QStringList{QStringLiteral("Factura"), Tabla} : QStringList{QStringLiteral("Factura")};
    motor::Transaction t(db, tablas);
    {
        motor::Statement s(db, QStringLiteral("SELECT 1 FROM Factura WHERE Codigo = :c"), QStringLiteral("Factura"));
        s.bind(QStringLiteral(":c"), f.numero);
        // A duplicate number is refused inside the transaction, before the insert.
        if (s.step())
            throw ERegistro(QStringLiteral("Ya existe una Factura con el número %1. Escriba otro número.").arg(f.numero));
    }
    {
        motor::Statement s(db,
                           QStringLiteral("INSERT INTO Factura (%1) VALUES (%2)")
                               .arg(columnas.join(QStringLiteral(", ")), valores.join(QStringLiteral(", "))),
                           QStringLiteral("Factura"));
        for (auto it = fila.begin(); it != fila.end(); ++it)
            s.bind(QLatin1Char(':') + it.key(), it.value());
        s.exec();
    }
    std::optional<RegistroGuardado> g;
    if (registrar)
        g = anota(db, r, f.codigoComercial, usuario);
    t.commit();
    return g;
}

RegistroGuardado anotaAnulacion(motor::Database& db, const QString& numero, const QString& nifEmpresa,
                                const QString& nombreEmpresa, const Ajustes& a, const QString& usuario)
{
    // Needs at least one row for the number and none that is already an anulacion. It cancels the
    // id of the latest row and keeps that row's commercial code; the caller's transaction is used,
    // which anulaFactura provides.
    const QList<RegistroGuardado> l =
        lee(db, QStringLiteral("WHERE NumSerie = :num"), {{QStringLiteral(":num"), numero}});
    if (l.isEmpty())
        throw ERegistro(QStringLiteral("La factura %1 no está en el registro de facturación.").arg(numero));
    for (const RegistroGuardado& g : l)
        if (g.clase == Clase::Anulacion)
            throw ERegistro(QStringLiteral("La factura %1 ya está anulada.").arg(numero));
    const RegistroGuardado& ultimo = l.last();
    RegistroAnulacion r = anulacion(ultimo.factura(), nifEmpresa, nombreEmpresa, sistema(a, nifEmpresa, nombreEmpresa));
    return anota(db, r, ultimo.CodigoComercial, usuario);
}

RegistroGuardado anulaFactura(motor::Database& db, const QString& numero, const QString& nifEmpresa,
                              const QString& nombreEmpresa, const Ajustes& a, const QString& usuario)
{
    // Commits only if anotaAnulacion returns; an exception leaves t uncommitted.
    motor::Transaction t(db, {Tabla});
    RegistroGuardado g = anotaAnulacion(db, numero, nifEmpresa, nombreEmpresa, a, usuario);
    t.commit();
    return g;
}

QString urlQr(const IDFactura& f, qint64 importeTotal, bool envio, bool pruebas)
{
    // pruebas chooses the test or production host and envio the checking path. Each value is
    // trimmed and percent-encoded, with the date as dd-MM-yyyy and the amount from cents, so 12100
    // goes out as importe=121.00.
    const QString host = pruebas ? QStringLiteral("https://prewww2.aeat.es")
                                 : QStringLiteral("https://www2.agenciatributaria.gob.es");
    const QString ruta = envio ? QStringLiteral("/wlpl/TIKE-CONT/ValidarQR")
                               : QStringLiteral("/wlpl/TIKE-CONT/ValidarQRNoVerifactu");
    auto cod = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v.trimmed())); };
    return host + ruta + QStringLiteral("?nif=") + cod(f.IDEmisorFactura) + QStringLiteral("&numserie=")
        + cod(f.NumSerieFactura) + QStringLiteral("&fecha=") + cod(fecha(f.FechaExpedicionFactura))
        + QStringLiteral("&importe=") + cod(importe(importeTotal));
}

} // namespace registro
