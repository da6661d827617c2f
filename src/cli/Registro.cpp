/*
 * Runs the three invoice-register commands for one company: checking the chain of record hashes,
 * exporting one period's records to XML files, and sending pending records. The entry point checks
 * the command and its options first and returns 2 before any data is touched. It then opens the
 * data source and makes sure the company's register exists: for a folder as a table file, checked
 * before opening, and for a server as a table, checked after opening one database session on the
 * company's folder. Each command reads the records through the register library. A send asks for
 * the certificate password through leeClave, and may ask again after a wrong one.
 */
#include "cli/Registro.h"
#include "cli/HerramientaDatos.h"

#include "core/Errores.h"
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "data/Esquema.h"
#include "engine/Motor.h"
#include "registro/Envio.h"
#include "registro/Xml.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace herramienta {

namespace {

// Printed after every argument error by the mal lambda, whatever the command was.
const char* const UsoRegistro =
    "Uso: provenda-datos registro comprobar CARPETA --empresa N\n"
    "     provenda-datos registro enviar CARPETA --empresa N\n"
    "     provenda-datos registro exportar CARPETA --empresa N --desde dd/mm/aaaa --hasta dd/mm/aaaa --salida DESTINO\n";

// The certificate's password: asked on the terminal without echo, or read
// as one line from standard input when that is not a terminal (scheduled runs).
std::optional<QString> leeClave(const QString& fichero, bool otraVez, QTextStream& errores)
{
    // Decides between prompting with echo turned off and silently reading a line that was piped
    // in.
    const bool terminal = isatty(STDIN_FILENO);
    // Piped input carries one password line, so a second request after a rejected password stops
    // with a message and no value instead of reading more input.
    if (!terminal && otraVez) {   // a piped password is read once
        errores << "La contraseña leída de la entrada estándar no es correcta.\n";
        return std::nullopt;
    }
    // Holds the terminal settings from before echo was turned off, so they can be put back after
    // the read.
    termios antes{};
    if (terminal) {
        // The prompt goes to the error stream and is flushed so it appears before readLine blocks;
        // a retry first says the last password was wrong.
        errores << (otraVez ? "La contraseña no es correcta.\n" : "") << "Contraseña del certificado "
                << QDir::toNativeSeparators(fichero) << ": ";
        errores.flush();
        tcgetattr(STDIN_FILENO, &antes);
        termios sinEco = antes;
        // Only ECHO is cleared, so line editing stays on and readLine still gets the whole line
        // once Enter is pressed.
        sinEco.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &sinEco);
    }
    QTextStream entrada(stdin);
    const QString linea = entrada.readLine();
    // Echo is restored whether or not a line was read; the newline stands in for the Enter the
    // user typed, which was not echoed.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &antes);
        errores << "\n";
        errores.flush();
    }
    // A null line means standard input ended with no line at all; an empty line is returned as an
    // empty password.
    if (linea.isNull())
        return std::nullopt;
    return linea;
}

} // namespace

int registro(const QString& orden, const QString& carpeta, const QMap<QString, QString>& opciones,
             QTextStream& salida, QTextStream& errores)
{
    // Writes the reason and the usage text to the error stream and gives exit code 2 for bad
    // arguments.
    auto mal = [&](const QString& motivo) {
        errores << motivo << "\n" << UsoRegistro;
        errores.flush();
        return 2;
    };
    const bool exportar = orden == QLatin1String("exportar");
    if (orden != QLatin1String("comprobar") && orden != QLatin1String("enviar") && !exportar)
        return mal(QStringLiteral("Orden de registro desconocida: %1. Las órdenes son comprobar, enviar y exportar.").arg(orden));
    // comprobar and enviar take only --empresa; exportar also needs --desde, --hasta and --salida,
    // and any other option name ends the run with 2.
    QStringList validas{QStringLiteral("empresa")};
    if (exportar)
        validas << QStringLiteral("desde") << QStringLiteral("hasta") << QStringLiteral("salida");
    for (auto it = opciones.cbegin(); it != opciones.cend(); ++it)
        if (!validas.contains(it.key()))
            return mal(QStringLiteral("Opción no válida para registro %1: --%2").arg(orden, it.key()));
    bool ok = false;
    if (!opciones.contains(QStringLiteral("empresa")))
        return mal(QStringLiteral("Falta el código de empresa (--empresa N)."));
    // Leading and trailing spaces are allowed, so " 3 " is company 3; "3a" fails toInt and exits
    // with 2.
    const int empresa = opciones.value(QStringLiteral("empresa")).trimmed().toInt(&ok);
    if (!ok)
        return mal(QStringLiteral("El código de empresa debe ser un número entero: %1").arg(opciones.value(QStringLiteral("empresa"))));
    QDate desde, hasta;
    if (exportar) {
        // Both dates go through the same checks and are parsed in the regional short-date form;
        // the conditional picks which of desde or hasta receives the value.
        for (const char* n : {"desde", "hasta"}) {
            const QString nombre = QString::fromLatin1(n);
            if (!opciones.contains(nombre))
                return mal(QStringLiteral("Falta la fecha --%1 dd/mm/aaaa.").arg(nombre));
            const std::optional<QDate> f = regional::leeFecha(opciones.value(nombre).trimmed());
            if (!f || !f->isValid())
                return mal(QStringLiteral("La fecha de --%1 no es válida: %2").arg(nombre, opciones.value(nombre)));
            (nombre == QLatin1String("desde") ? desde : hasta) = *f;
        }
        // Equal dates are accepted and give a one-day period; only a start after the end is
        // refused.
        if (desde > hasta)
            return mal(QStringLiteral("La fecha de --desde es posterior a la de --hasta."));
        // A destination made only of spaces counts as missing.
        if (opciones.value(QStringLiteral("salida")).trimmed().isEmpty())
            return mal(QStringLiteral("Falta la carpeta de los ficheros XML (--salida DESTINO)."));
    }

    const Origen origen = abreOrigen(carpeta);
    const QString carpetaEmpresa = origen.carpetaEmpresa(empresa);
    // For a folder the table file is looked for on disk before any session opens, so a company
    // that never created its register gets a plain message instead of an open failure.
    if (!origen.enServidor()
        && !QFileInfo::exists(carpetaEmpresa + QLatin1Char('/') + esquema::tabla(registro::Tabla).fichero))
        throw EInOutError(QStringLiteral("La empresa %1 no tiene registro de facturación (falta %2 en %3). Ábrala una "
                                         "vez con el programa para crearlo.")
                              .arg(empresa)
                              .arg(esquema::tabla(registro::Tabla).fichero, QDir::toNativeSeparators(carpetaEmpresa)));
    if (origen.enServidor())
        origen.compruebaEmpresa(empresa);
    motor::Database db(origen.sesion, QStringLiteral("Registro"));
    db.setPath(carpetaEmpresa);
    db.open();
    // On a server the register is a table, found by a case-insensitive name match in the open
    // database.
    if (origen.enServidor() && !db.tableNames().contains(registro::Tabla, Qt::CaseInsensitive))
        throw EInOutError(QStringLiteral("La empresa %1 del servidor «%2» no tiene registro de facturación (falta la "
                                         "tabla %3). Ábrala una vez con el programa para crearlo.")
                              .arg(empresa)
                              .arg(origen.servidor, registro::Tabla));

    if (orden == QLatin1String("comprobar")) {
        // Every record is read; comprobar returns one failure per broken link or altered record,
        // each reported with the record's code, and the run exits with 1.
        const QList<registro::RegistroGuardado> todos = registro::registros(db);
        const QList<registro::Fallo> fallos = registro::comprobar(todos);
        if (!fallos.isEmpty()) {
            errores << "La cadena de registros está rota o se ha modificado algún registro:\n";
            for (const registro::Fallo& f : fallos)
                errores << "  Registro " << f.Codigo << ": " << f.motivo << "\n";
            errores.flush();
            return 1;
        }
        // Distinct issuers are counted through a set, so each issuer counts once however many
        // records it has.
        QSet<QString> emisores;
        for (const registro::RegistroGuardado& g : todos)
            emisores.insert(g.factura().IDEmisorFactura);
        salida << "La cadena de registros es correcta: " << todos.size() << " registros de " << emisores.size()
               << " emisores, con la huella de cada uno recalculada.\n";
        salida.flush();
        return 0;
    }
    if (exportar) {
        const QString destino = opciones.value(QStringLiteral("salida")).trimmed();
        // exporta returns the files it wrote; an empty list means the period had no records and
        // the run exits with 1.
        const QStringList ficheros = registro::xml::exporta(registro::registros(db), desde, hasta, destino);
        const QString periodo = QStringLiteral("del %1 al %2").arg(desde.toString(QStringLiteral("dd/MM/yyyy")),
                                                                   hasta.toString(QStringLiteral("dd/MM/yyyy")));
        if (ficheros.isEmpty()) {
            errores << "No hay registros de facturación de facturas " << periodo << ".\n";
            errores.flush();
            return 1;
        }
        salida << "Registros de facturación " << periodo << " guardados en " << QDir::toNativeSeparators(destino) << ":\n";
        for (const QString& f : ficheros)
            salida << "  " << QFileInfo(f).fileName() << "\n";
        salida.flush();
        return 0;
    }
    // The send settings are read for this company with the test-or-live choice taken from the
    // company's own settings.
    const registro::Ajustes ajustes = registro::leeAjustes(carpetaEmpresa);
    registro::Envio envio(db, carpetaEmpresa, registro::leeAjustesEnvio(empresa, ajustes.pruebas));
    // The password callback captures the error stream by reference; it is only called while enviar
    // runs, which is inside this function.
    envio.setPideClave([&errores](const QString& f, bool otraVez) { return leeClave(f, otraVez, errores); });
    const registro::ResultadoEnvio r = envio.enviar();
    const QString texto = registro::resumenEnvio(r);
    // Success needs no error and no rejected record; the summary goes to stdout on success and to
    // stderr otherwise, and both streams are flushed before returning.
    const bool bien = r.error.isEmpty() && r.rechazados == 0;
    (bien ? salida : errores) << texto << "\n";
    salida.flush();
    errores.flush();
    return bien ? 0 : 1;
}

} // namespace herramienta
