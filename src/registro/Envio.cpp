/*
 * Runs a submission of the register: it reads the settings from the INI, gathers the due records
 * (pending or rejected), checks the URL and the certificate path, loads the channel module and
 * opens the certificate, asking for its password when needed. Records are then grouped by issuer
 * in first-seen order and sent in batches of at most xml::MaxRegistros, and before each batch the
 * wait stored in the company folder is honoured. Each answered record gets its state through
 * ponEstado, while unanswered ones stay due. Passwords are cached for the process by file path,
 * and the service's wait is written to the company folder.
 */
#include "registro/Envio.h"

#include "core/Ini.h"
#include "data/AjustesEmpresa.h"
#include "registro/CanalEnvio.h"
#include "registro/Xml.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QTimer>

namespace registro {

namespace {

const QString Seccion = QStringLiteral("Registro");

// Passwords given in this process, by certificate file.
QHash<QString, QString>& claves()
{
    // A function-local static, keyed by absolute path, so that two spellings of the same file
    // share one password.
    static QHash<QString, QString> c;
    return c;
}

// The agency's wait is the company's, shared by every seat (a row on a
// server). Best effort, as a file's failed write always was: the answer being
// handled must still reach the records.
void guardaEspera(const QString& carpeta, const QDateTime& t)
{
    try {
        ajustes::cambia(carpeta, ArchivoEspera, [&](const QString& ruta) {
            QSettings s(ruta, QSettings::IniFormat);
            // Stored as UTC with milliseconds, which noAntesDe reads back with Qt::ISODate.
            s.setValue(QStringLiteral("NoAntesDe"), t.toUTC().toString(Qt::ISODateWithMs));
            s.sync();
        });
    } catch (const Excepcion&) {
    }
}

// Opens the PKCS#12 file in the channel, asking its password until it opens
// or the user gives up; the password is kept for the session only.
bool abreCertificado(CanalEnvio& canal, const QString& fichero, const PideClave& pide, QString& error)
{
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("No se puede leer el certificado %1: %2. Revise la clave «Certificado» de la "
                               "sección [Registro] de provenda.INI.").arg(fichero, f.errorString());
        return false;
    }
    const QByteArray datos = f.readAll();
    const QString clave = QFileInfo(fichero).absoluteFilePath();
    // A cached password is tried first; if it no longer opens the file, it is dropped and the user
    // is asked again.
    if (claves().contains(clave)) {
        if (canal.abreCertificado(datos, claves().value(clave)))
            return true;
        claves().remove(clave);
    }
    // The user is asked at most three times, and otraVez is true from the second ask on, so three
    // wrong passwords end with the error below.
    for (int intento = 0; intento < 3; ++intento) {
        // With no callback the run fails on the first ask.
        if (!pide) {
            error = QStringLiteral("Falta la contraseña del certificado %1.").arg(fichero);
            return false;
        }
        const std::optional<QString> contrasena = pide(fichero, intento > 0);
        if (!contrasena) {
            // enviar tests this "Envío cancelado" prefix to set cancelado, so the wording must
            // keep it.
            error = QStringLiteral("Envío cancelado: no se ha dado la contraseña del certificado.");
            return false;
        }
        if (canal.abreCertificado(datos, *contrasena)) {
            claves().insert(clave, *contrasena);
            return true;
        }
    }
    error = QStringLiteral("La contraseña del certificado %1 no es correcta, o el fichero no es un certificado "
                           "PKCS#12 con su clave privada.").arg(fichero);
    return false;
}

bool mismaFactura(const IDFactura& a, const IDFactura& b)
{
    // The issuer is compared trimmed and without regard to case, while the number and the date
    // must match exactly.
    return a.IDEmisorFactura.trimmed().compare(b.IDEmisorFactura.trimmed(), Qt::CaseInsensitive) == 0
        && a.NumSerieFactura == b.NumSerieFactura && a.FechaExpedicionFactura == b.FechaExpedicionFactura;
}

// The state a response line gives a record; "already registered" takes the
// state the agency stored.
Estado estadoDe(const xml::LineaRespuesta& l)
{
    // The duplicate flag or code "3000" takes the stored state: "AceptadaConErrores" gives
    // AceptadoConErrores, and any other stored state gives Aceptado.
    if (l.duplicado || l.codigo == QLatin1String("3000"))
        return l.estadoDuplicado == QLatin1String("AceptadaConErrores") ? Estado::AceptadoConErrores : Estado::Aceptado;
    if (l.estado == QLatin1String("Correcto"))
        return Estado::Aceptado;
    if (l.estado == QLatin1String("AceptadoConErrores"))
        return Estado::AceptadoConErrores;
    // Any other state, including an empty one, counts as rejected.
    return Estado::Rechazado;
}

} // namespace

AjustesEnvio leeAjustesEnvio(int codigoEmpresa, bool pruebas)
{
    AjustesEnvio a;
    // With no Servicio key, the default is the test or the production address, chosen by
    // `pruebas`.
    a.servicio = leCadINI(Seccion, QStringLiteral("Servicio"), pruebas ? ServicioPruebas : ServicioProduccion).trimmed();
    // The company's own key wins; otherwise the generic Certificado key is used, and otherwise the
    // value is empty.
    a.certificado = leCadINI(Seccion, QStringLiteral("Certificado Empresa %1").arg(codigoEmpresa),
                             leCadINI(Seccion, QStringLiteral("Certificado"), QString())).trimmed();
    a.ca = leCadINI(Seccion, QStringLiteral("CA"), QString()).trimmed();
    // The INI value is clamped, so 2 becomes 5 and 1000 becomes 600, and a missing key gives 60.
    a.segundos = std::clamp(leEntINI(Seccion, QStringLiteral("Segundos"), 60), 5, 600);
    return a;
}

void guardaAjustesEnvio(int codigoEmpresa, const AjustesEnvio& a)
{
    esCadINI(Seccion, QStringLiteral("Servicio"), a.servicio);
    // The certificate is written only under the company's key, so the generic Certificado key is
    // left as it was.
    esCadINI(Seccion, QStringLiteral("Certificado Empresa %1").arg(codigoEmpresa), a.certificado);
    esCadINI(Seccion, QStringLiteral("CA"), a.ca);
    esEntINI(Seccion, QStringLiteral("Segundos"), a.segundos);
}

void olvidaClaves() { claves().clear(); }

QString resumenEnvio(const ResultadoEnvio& r)
{
    if (r.aSumar == 0)
        return QStringLiteral("No hay registros pendientes de envío.");
    // A run that stopped before any submission reports only its error and the count still due.
    if (r.envios == 0 && !r.error.isEmpty())
        return r.error + QStringLiteral("\n\nRegistros pendientes de envío: %1.").arg(r.aSumar);
    QString texto = QStringLiteral("Registros respondidos: %1 aceptados, %2 aceptados con errores y %3 rechazados.")
                        .arg(r.aceptados).arg(r.conErrores).arg(r.rechazados);
    if (r.duplicados > 0)
        texto += QStringLiteral(" %1 ya estaban registrados en la Agencia Tributaria.").arg(r.duplicados);
    if (r.sinRespuesta > 0)
        texto += QStringLiteral(" %1 siguen pendientes.").arg(r.sinRespuesta);
    if (!r.rechazos.isEmpty()) {
        // At most 20 rejections are listed: with 25, twenty lines appear followed by "... y 5
        // más.".
        texto += QStringLiteral("\n\nRechazados (se reenviarán como subsanación en el próximo envío):\n")
            + r.rechazos.mid(0, 20).join(QLatin1Char('\n'));
        if (r.rechazos.size() > 20)
            texto += QStringLiteral("\n... y %1 más.").arg(r.rechazos.size() - 20);
    }
    if (!r.error.isEmpty())
        texto += QStringLiteral("\n\n") + r.error;
    return texto;
}

QDateTime noAntesDe(const QString& carpetaEmpresa)
{
    const ajustes::Lectura l(carpetaEmpresa, ArchivoEspera);
    QSettings s(l.ruta(), QSettings::IniFormat);
    QDateTime t = QDateTime::fromString(s.value(QStringLiteral("NoAntesDe")).toString(), Qt::ISODate);
    // A past time, or text that does not parse, gives an invalid QDateTime, which means there is
    // no wait.
    return t.isValid() && t > QDateTime::currentDateTimeUtc() ? t : QDateTime();
}

Envio::Envio(motor::Database& db, const QString& carpetaEmpresa, AjustesEnvio ajustes)
    : m_db(db), m_carpeta(carpetaEmpresa), m_ajustes(std::move(ajustes))
{
}

// Uses the same filter as enviar, in the order registros returns.
QList<RegistroGuardado> Envio::debidos() const
{
    QList<RegistroGuardado> r;
    for (const RegistroGuardado& g : registros(m_db))
        if (g.estado == Estado::Pendiente || g.estado == Estado::Rechazado)
            r << g;
    return r;
}

ResultadoEnvio Envio::enviar()
{
    ResultadoEnvio res;
    const QList<RegistroGuardado> todos = registros(m_db);
    QList<RegistroGuardado> debidos;
    // The issuer's name for the header: a cancellation does not carry it.
    QHash<QString, QString> nombres;
    // A single pass collects the due records and the issuers' names, taken from every Alta,
    // including accepted ones, so a batch holding only cancellations still gets a name; a later
    // Alta overwrites an earlier one for the same issuer.
    for (const RegistroGuardado& g : todos) {
        if (g.clase == Clase::Alta)
            nombres.insert(g.alta.Factura.IDEmisorFactura, g.alta.NombreRazonEmisor);
        if (g.estado == Estado::Pendiente || g.estado == Estado::Rechazado)
            debidos << g;
    }
    res.aSumar = int(debidos.size());
    // Starts at the total and goes down by one for each record that gets an answer.
    res.sinRespuesta = res.aSumar;
    if (debidos.isEmpty())
        return res;

    const QUrl url(m_ajustes.servicio);
    // The URL must be valid, use https and name a host.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        res.error = QStringLiteral("La dirección del servicio «%1» no es válida: debe empezar por https://. Revise la "
                                   "clave «Servicio» de la sección [Registro] de provenda.INI.").arg(m_ajustes.servicio);
        return res;
    }
    if (m_ajustes.certificado.isEmpty()) {
        res.error = QStringLiteral("No se ha indicado el certificado de la empresa: escriba la ruta del fichero "
                                   "PKCS#12 (.p12 o .pfx) en la clave «Certificado» de la sección [Registro] de provenda.INI.");
        return res;
    }
    // Qt Network is mapped from here on only (CanalEnvio.h).
    QString error;
    const std::unique_ptr<CanalEnvio> canal = creaCanalEnvio(&error);
    if (!canal) {
        res.error = QStringLiteral("No se puede enviar: falta el módulo de envío de Provenda o una biblioteca que "
                                   "necesita (Qt Network).\n\n%1\n\nReinstale Provenda y vuelva a intentarlo.").arg(error);
        return res;
    }
    if (!abreCertificado(*canal, m_ajustes.certificado, m_pideClave, error)) {
        res.error = error;
        res.cancelado = error.startsWith(QStringLiteral("Envío cancelado"));
        return res;
    }

    // One document per issuer, in chain order, at most MaxRegistros each.
    QStringList orden;
    QHash<QString, QList<RegistroGuardado>> porEmisor;
    // QHash has no order, so `orden` keeps the issuers in the order they first appear.
    for (const RegistroGuardado& g : debidos) {
        const QString nif = g.factura().IDEmisorFactura;
        if (!porEmisor.contains(nif))
            orden << nif;
        porEmisor[nif] << g;
    }
    int hechos = 0;
    // With no progress callback, avisa always lets the run go on.
    auto avisa = [&](const QString& texto) { return !m_progreso || m_progreso(hechos, res.aSumar, texto); };

    for (const QString& nif : orden) {
        const QList<RegistroGuardado>& lista = porEmisor.value(nif);
        // Full batches come first and then the remainder: with 2500 records and a limit of 1000,
        // the batches hold 1000, 1000 and 500.
        for (qsizetype desde = 0; desde < lista.size(); desde += xml::MaxRegistros) {
            QList<RegistroGuardado> lote = lista.mid(desde, xml::MaxRegistros);
            // The service's wait: kept in the company folder for every seat.
            const QDateTime espera = noAntesDe(m_carpeta);
            if (espera.isValid()) {
                const qint64 ms = QDateTime::currentDateTimeUtc().msecsTo(espera);
                // m_esperaMaxima is in seconds and ms in milliseconds; a longer wait ends the run
                // and passes the time back in noAntesDe.
                if (ms > qint64(m_esperaMaxima) * 1000) {
                    res.error = QStringLiteral("El servicio pide esperar hasta las %1 antes del siguiente envío. "
                                               "Los registros no enviados siguen pendientes: vuelva a enviarlos entonces.")
                                    .arg(espera.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
                    res.noAntesDe = espera;
                    return res;
                }
                QElapsedTimer reloj;
                reloj.start();
                // Waits in slices of at most 250 ms with user input excluded, asking the progress
                // callback before each slice so that the user can stop.
                while (reloj.elapsed() < ms) {
                    // Rounds up, so 1500 ms left shows as 2 s.
                    const qint64 quedan = (ms - reloj.elapsed() + 999) / 1000;
                    if (!avisa(QStringLiteral("El servicio pide esperar: siguiente envío dentro de %1 s...").arg(quedan))) {
                        res.cancelado = true;
                        res.error = QStringLiteral("Envío interrumpido. Los registros no enviados siguen pendientes.");
                        return res;
                    }
                    QEventLoop bucle;
                    // The extra millisecond makes the last slice end past the deadline, so the
                    // loop ends.
                    QTimer::singleShot(int(std::min<qint64>(250, ms - reloj.elapsed() + 1)), &bucle, &QEventLoop::quit);
                    bucle.exec(QEventLoop::ExcludeUserInputEvents);
                }
            }
            if (!avisa(QStringLiteral("Enviando %1 registros de %2...").arg(lote.size()).arg(nif))) {
                res.cancelado = true;
                res.error = QStringLiteral("Envío interrumpido. Los registros no enviados siguen pendientes.");
                return res;
            }
            // A rejected record goes again as a correction: the flags are not
            // part of the hash, so the chain is the same.
            for (RegistroGuardado& g : lote) {
                // Only rejected records are changed, and only in this batch's copy.
                if (g.estado != Estado::Rechazado)
                    continue;
                if (g.clase == Clase::Alta) {
                    g.alta.Subsanacion = true;
                    g.alta.RechazoPrevio = QStringLiteral("X");
                } else {
                    g.anulacion.RechazoPrevio = QStringLiteral("S");
                }
            }
            // When no Alta named the issuer, its NIF is used as the name.
            const xml::Obligado obligado{nif, nombres.value(nif, nif)};
            const Contestacion c = canal->envia(m_ajustes.servicio, m_ajustes.ca, m_ajustes.segundos, xml::peticion(obligado, lote));
            // A submission is counted even when the network then fails.
            ++res.envios;
            // A network error stops the whole run, so later batches are not sent and every record
            // not yet answered stays pending.
            if (!c.errorRed.isEmpty()) {
                res.error = QStringLiteral("No se ha recibido la respuesta del servicio (%1). Los registros enviados "
                                           "siguen pendientes: vuelva a enviarlos; los que ya hubieran llegado se "
                                           "darán por aceptados.").arg(c.errorRed);
                return res;
            }
            const xml::Respuesta r = xml::leeRespuesta(c.cuerpo);
            // The wait is stored before the readability check, so even an unreadable answer can
            // set it.
            if (r.tiempoEspera > 0) {
                res.noAntesDe = QDateTime::currentDateTimeUtc().addSecs(r.tiempoEspera);
                guardaEspera(m_carpeta, res.noAntesDe);
            }
            if (!r.leida) {
                res.error = r.fallo.isEmpty()
                    ? QStringLiteral("La respuesta del servicio no se entiende. Los registros siguen pendientes.")
                    : QStringLiteral("El servicio ha rechazado el envío completo: %1 Los registros siguen "
                                     "pendientes.").arg(r.fallo.endsWith(QLatin1Char('.')) ? r.fallo : r.fallo + QLatin1Char('.'));
                return res;
            }
            // One local timestamp is used for every record of the batch.
            const QDateTime ahora = QDateTime::currentDateTime();
            for (const RegistroGuardado& g : lote) {
                const bool anul = g.clase == Clase::Anulacion;
                const xml::LineaRespuesta* l = nullptr;
                // A line matches when both its class and the invoice identity agree, and the first
                // match is the one used.
                for (const xml::LineaRespuesta& x : r.lineas)
                    if (x.anulacion == anul && mismaFactura(x.factura, g.factura())) {
                        l = &x;
                        break;
                    }
                if (!l)
                    continue;   // no answer for it: still due
                const Estado e = estadoDe(*l);
                const bool duplicado = l->duplicado || l->codigo == QLatin1String("3000");
                QString codigo = l->codigo, descripcion = l->descripcion;
                // For a duplicate, the stored code is kept after "3000" and the two descriptions
                // are joined with " / ".
                if (duplicado && !l->codigoDuplicado.isEmpty()) {
                    codigo = QStringLiteral("3000 %1").arg(l->codigoDuplicado);
                    descripcion = descripcion + QStringLiteral(" / ") + l->descripcionDuplicado;
                }
                ponEstado(m_db, g.Codigo, e, codigo, descripcion, r.csv, ahora);
                ++hechos;
                --res.sinRespuesta;
                // The bool adds 1 or 0.
                res.duplicados += duplicado;
                switch (e) {
                case Estado::Aceptado: ++res.aceptados; break;
                case Estado::AceptadoConErrores: ++res.conErrores; break;
                case Estado::Rechazado:
                    ++res.rechazados;
                    // Trimmed, so an empty code or description leaves no trailing space.
                    res.rechazos << QStringLiteral("%1: %2 %3").arg(g.factura().NumSerieFactura, codigo, descripcion).trimmed();
                    break;
                case Estado::Pendiente: break;
                }
            }
            // This last progress report is made for display only, and its result is ignored.
            avisa(QStringLiteral("%1 de %2 registros enviados.").arg(hechos).arg(res.aSumar));
        }
    }
    return res;
}

} // namespace registro
