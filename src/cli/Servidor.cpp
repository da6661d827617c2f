/*
 * Handles the two server-mode commands: creating or upgrading the server layout, and migrating
 * data between a master folder and a server. Messages go to two function-local streams, with
 * progress and errors on stderr and the final summary on stdout. esOrdenServidor lets the caller
 * send a command line here before any folder argument is taken from it. ordenServidor checks the
 * arguments and returns 2 with a usage line when they are wrong, runs the server library call, and
 * turns any exception into a message and exit code 1.
 */
#include "cli/Servidor.h"

#include "core/Errores.h"
#include "servidor/Conexion.h"
#include "servidor/EsquemaServidor.h"
#include "servidor/Migracion.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <cstdio>

namespace herramienta {

namespace {

// Created on first use and shared by every stdout message in this file.
QTextStream& sal()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

int mal(const QString& motivo, const char* uso)
{
    err() << motivo << "\n" << "Uso: " << uso << "\n";
    err().flush();
    return 2;
}

const char* const UsoCrear = "provenda-datos crear --servidor CONEXION";
const char* const UsoMigra = "provenda-datos migra ORIGEN DESTINO [--reemplazar]";

} // namespace

// A crear without --servidor is left to the folder form of crear elsewhere.
bool esOrdenServidor(const QString& orden, const QStringList& argumentos)
{
    return orden == QLatin1String("migra")
        || (orden == QLatin1String("crear") && argumentos.contains(QLatin1String("--servidor")));
}

int ordenServidor(const QString& orden, const QStringList& argumentos)
{
    try {
        if (orden == QLatin1String("crear")) {
            // Exactly two words, the flag then the connection string: "crear --servidor" alone or
            // with extra words exits with 2.
            if (argumentos.size() != 2 || argumentos.first() != QLatin1String("--servidor"))
                return mal(QStringLiteral("crear --servidor solo admite la cadena de conexión."), UsoCrear);
            servidor::Conexion c(argumentos.at(1));
            // The version is read before creaEsquema so the message can tell a new layout (version
            // 0 before) from one that was already there.
            const int antes = servidor::versionEsquema(c);
            servidor::creaEsquema(c);
            const QList<int> empresas = servidor::empresasEnServidor(c);
            if (antes == 0)
                sal() << "Esquema creado en el servidor «" << c.servidor() << "» (versión " << servidor::VersionEsquema
                      << "): tablas maestras en «maestra».\n";
            else
                sal() << "El esquema del servidor «" << c.servidor() << "» está al día (versión "
                      << servidor::VersionEsquema << ", " << empresas.size() << " empresas).\n";
            return 0;
        }
        QStringList pos;
        bool reemplazar = false;
        // --reemplazar is the only flag; any other word starting with "--" is refused, and the
        // rest are taken in order as origin and destination.
        for (const QString& a : argumentos) {
            if (a == QLatin1String("--reemplazar"))
                reemplazar = true;
            else if (a.startsWith(QLatin1String("--")))
                return mal(QStringLiteral("Opción no válida para migra: %1").arg(a), UsoMigra);
            else
                pos << a;
        }
        if (pos.size() != 2)
            return mal(QStringLiteral("Indique el origen y el destino (una carpeta maestra o una cadena de conexión)."),
                       UsoMigra);
        servidor::OpcionesMigra o;
        o.origen = pos.at(0);
        o.destino = pos.at(1);
        o.reemplazar = reemplazar;
        // Each progress line is flushed at once so it shows while the migration runs; stdout gets
        // only the final summary.
        o.progreso = [](const QString& t) {
            err() << t << "\n";
            err().flush();
        };
        QElapsedTimer reloj;
        reloj.start();
        const servidor::ResultadoMigra r = servidor::migra(o);
        sal() << "Migración terminada: tablas maestras y " << r.empresas.size() << " empresas, " << r.tablas.size()
              << " tablas, " << r.filas << " filas (" << reloj.elapsed() << " ms).\n"
              << "Comprobado: el número de filas y las sumas de todos los importes de cada tabla son iguales en el "
                 "origen y en el destino.\n";
        // The note about rounded amounts appears only when at least one amount was rounded.
        if (r.redondeados > 0)
            sal() << r.redondeados << " importes tenían más decimales que su unidad (pesetas enteras, céntimos de euro) "
                  << "y se han guardado redondeados, como se muestran.\n";
        return 0;
    } catch (const Excepcion& e) {
        err() << e.mensaje() << "\n";
        err().flush();
        return 1;
    } catch (const std::exception& e) {
        err() << QString::fromUtf8(e.what()) << "\n";
        err().flush();
        return 1;
    }
}

} // namespace herramienta
