// Migration of a master folder to a PostgreSQL server (provenda-datos migra)
// against raw COPY of the same rows into the same tables and indexes, in the
// same run, interleaved. The server is a throwaway cluster on this machine
// (tests/servidor/pg-temporal.sh) unless --pg names one.
//
//   bench_migra [--escala 20|200|2000] [--datos CARPETA] [--rondas N] [--vuelta] [--pg CONEXION]
//       copies /work/bench-datos/escala<N> (or CARPETA) first and never opens it in place;
//       --vuelta also times the way back (server -> folder), once.
//   bench_migra --corto      the demo at scale 2, one round, both ways (CTest)
#include "BancoServidor.h"
#include "Medida.h"

#include "servidor/Conexion.h"
#include "servidor/EsquemaServidor.h"
#include "servidor/Migracion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace servidor;

namespace {

using medida::carga;
using medida::mediana;

// Drops and recreates the database `nombre` through the admin connection, and returns a connection
// string for it. The name goes into the SQL unquoted, so it must be a plain identifier. WITH
// (FORCE) ends any session still connected to the old database, so a leftover connection cannot
// block the drop.
QString baseNueva(const QString& admin, const QString& nombre)
{
    Conexion c(admin);
    c.ejecutaTexto(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(nombre));
    c.ejecutaTexto(QStringLiteral("CREATE DATABASE %1").arg(nombre));
    // The returned string is the admin string with dbname appended, so it keeps every other
    // setting of the admin connection.
    return admin + QStringLiteral(" dbname=") + nombre;
}

// The reference: every table the migration wrote, read back whole with COPY
// TO (not timed), then written with raw COPY FROM into copies with the same
// columns, collations and indexes, in one transaction (timed). Seconds.
double copiaCruda(const QString& cadena, qint64* filas)
{
    Plazos p;
    p.sentenciaMs = 0;
    Conexion c(cadena, p);
    // The maestra schema and every empN schema, leaving out the _version table. Sorting by schema
    // and name keeps the order of the copies the same in every round.
    const Resultado tablas = c.ejecuta(QStringLiteral(
        "SELECT table_schema, table_name FROM information_schema.tables WHERE (table_schema = 'maestra' "
        "OR table_schema ~ '^emp[0-9]+$') AND table_name <> '_version' ORDER BY 1, 2"));
    // One table of the reference. origen is the migrated table. destino is its copy in schema ref.
    // trozos holds its rows as read by COPY TO. indices holds its index definitions, rewritten for
    // the copy.
    struct Datos {
        QString origen, destino;
        QList<QByteArray> trozos;
        QStringList indices;
    };
    QList<Datos> todo;
    *filas = 0;
    for (int i = 0; i < tablas.filas(); ++i) {
        Datos d;
        d.origen = identificador(tablas.texto(i, 0)) + QLatin1Char('.') + identificador(tablas.texto(i, 1));
        // The schema goes into the copy's name because every copy lives in ref. For example, table
        // cliente of schema emp1 becomes ref.emp1_cliente after identificador is applied to
        // "emp1_cliente", so equal table names in two schemas do not clash.
        d.destino = QStringLiteral("ref.") + identificador(tablas.texto(i, 0) + QLatin1Char('_') + tablas.texto(i, 1));
        // Its indexes (the key's included), renamed for the copy and built
        // after the load, as the migration builds them.
        const Resultado ix = c.ejecuta(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = $1 AND tablename = $2"),
                                       {tablas.texto(i, 0), tablas.texto(i, 1)});
        for (int k = 0; k < ix.filas(); ++k) {
            QString def = ix.texto(k, 0);
            const QRegularExpression re(QStringLiteral("^CREATE (UNIQUE )?INDEX (\\S+) ON (\\S+) "));
            // Example: "CREATE UNIQUE INDEX cliente_pkey ON emp1.cliente USING btree (codigo)"
            // becomes "CREATE UNIQUE INDEX emp1_cliente_pkey ON ref.emp1_cliente USING btree
            // (codigo)". The index name is left unqualified, so the index lands in the schema of
            // its table, ref, where the schema prefix keeps names unique.
            def.replace(re, QStringLiteral("CREATE \\1INDEX %1_\\2 ON %2 ").arg(tablas.texto(i, 0), d.destino));
            d.indices << def;
        }
        c.comienzaCopia(QStringLiteral("COPY %1 TO STDOUT").arg(d.origen));
        char* buf = nullptr;
        int n;
        QByteArray trozo;
        // In text COPY, each PQgetCopyData call hands back one data row, so counting calls counts
        // rows. A blocking call (async 0) returns -1 at the end of the data and -2 on error;
        // either one ends the loop.
        while ((n = PQgetCopyData(c.get(), &buf, 0)) > 0) {
            trozo.append(buf, n);
            ++*filas;
            PQfreemem(buf);
            // Rows are gathered into chunks of just over 1 MiB. The load then sends large pieces,
            // and no single buffer has to grow to the size of a whole table.
            if (trozo.size() > (1 << 20))
                d.trozos << std::exchange(trozo, {});
        }
        if (!trozo.isEmpty())
            d.trozos << trozo;
        // Reads the pending results until none is left, which ends the COPY state before the next
        // command is sent on this connection.
        while (PGresult* r = PQgetResult(c.get()))
            PQclear(r);
        todo << d;
    }
    // Only the load is timed. All reading happens before this point.
    QElapsedTimer t;
    t.start();
    // The transaction lasts until the COMMIT below. COPY ... FREEZE is accepted only on a table
    // created or truncated in the current transaction, so each CREATE TABLE must stay inside it.
    c.ejecutaTexto(QStringLiteral("BEGIN; CREATE SCHEMA ref"));
    for (const Datos& d : todo) {
        // LIKE copies the column types and collations, plus defaults and identity. It copies no
        // indexes, so the rewritten index definitions build them after the load.
        c.ejecutaTexto(QStringLiteral("CREATE TABLE %1 (LIKE %2 INCLUDING DEFAULTS INCLUDING IDENTITY)").arg(d.destino, d.origen));
        c.comienzaCopia(QStringLiteral("COPY %1 FROM STDIN WITH (FREEZE)").arg(d.destino));
        for (const QByteArray& b : d.trozos)
            c.enviaCopia(b);
        c.terminaCopia();
    }
    // SET LOCAL lasts only until the COMMIT. It gives more memory to the index builds that follow.
    c.ejecutaTexto(QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'"));
    for (const Datos& d : todo)
        for (const QString& i : d.indices)
            c.ejecutaTexto(i);
    c.ejecutaTexto(QStringLiteral("COMMIT"));
    // Read after COMMIT, so the time includes the commit.
    const double s = t.nsecsElapsed() / 1e9;
    // Dropped outside the timing. The database is then left with only what the migration wrote,
    // which the way back in main reads.
    c.ejecutaTexto(QStringLiteral("DROP SCHEMA ref CASCADE"));
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // --corto also turns on the way back.
    const bool corto = args.removeAll(QStringLiteral("--corto")) > 0;
    bool vuelta = corto || args.removeAll(QStringLiteral("--vuelta")) > 0;
    // Removes an option together with its value and returns the value. An option given without a
    // value is left in args, so the usage check below rejects it.
    auto opcion = [&](const QString& n) {
        const int i = args.indexOf(n);
        if (i < 0 || i + 1 >= args.size())
            return QString();
        const QString v = args.at(i + 1);
        args.remove(i, 2);
        return v;
    };
    const QString escalaTexto = opcion(QStringLiteral("--escala"));
    // --corto forces scale 2. With no --escala the scale is 2000. Otherwise the value is raised to
    // at least 1, so a non-numeric value (toInt gives 0) becomes 1.
    const int escala = corto ? 2 : escalaTexto.isEmpty() ? 2000 : std::max(1, escalaTexto.toInt());
    QString datos = opcion(QStringLiteral("--datos"));
    const QString rondasTexto = opcion(QStringLiteral("--rondas"));
    QString admin = opcion(QStringLiteral("--pg"));
    // Anything left in args at this point is an unknown word, which gets the usage message and
    // exit code 2.
    if (!args.isEmpty()) {
        std::fprintf(stderr, "Uso: bench_migra [--corto] [--escala N] [--datos CARPETA] [--rondas N] [--vuelta] [--pg CONEXION]\n");
        return 2;
    }
    // Default rounds: 3 at scale 2000 or more, 5 below it, and 1 with --corto.
    const int rondas = corto ? 1 : rondasTexto.isEmpty() ? (escala >= 2000 ? 3 : 5) : std::max(1, rondasTexto.toInt());

    BancoServidor banco;
    if (!banco.prepara("bench_migra", corto, escala, datos, admin))
        return 1;
    // admin is read back from banco after prepara, and the rest of the run uses that connection
    // string.
    admin = banco.admin;
    const QString& raiz = banco.raiz;
    const QString& maestra = banco.maestra;
    int fallo = 0;
    try {
        std::vector<double> tMigra, cruda;
        qint64 filas = 0, filasCopia = 0;
        double segVuelta = -1;
        for (int r = 0; r < rondas; ++r) {
            // Each round migrates into a freshly created database, so no round finds data left by
            // the one before.
            const QString cadena = baseNueva(admin, QStringLiteral("bench_migra"));
            OpcionesMigra o;
            o.origen = maestra;
            o.destino = cadena;
            QElapsedTimer t;
            t.start();
            const ResultadoMigra m = migra(o);
            tMigra.push_back(t.nsecsElapsed() / 1e9);
            // Overwritten every round, so the check below compares the last round's counts.
            filas = m.filas;
            // The reference copy runs right after the migration in the same round and on the same
            // database, so any load on the machine affects both.
            cruda.push_back(copiaCruda(cadena, &filasCopia));
            std::printf("  ronda %d: migra %.2f s, COPY %.2f s (%lld filas; carga %s)\n", r + 1, tMigra.back(), cruda.back(),
                        static_cast<long long>(filas), qPrintable(carga()));
            std::fflush(stdout);
            // The way back runs once, in the last round. It writes into raiz/vuelta, which is
            // removed both before and after, so it always starts from an empty folder.
            if (vuelta && r == rondas - 1) {
                OpcionesMigra v;
                v.origen = cadena;
                v.destino = raiz + QStringLiteral("vuelta");
                QDir(v.destino).removeRecursively();
                t.restart();
                migra(v);
                segVuelta = t.nsecsElapsed() / 1e9;
                QDir(v.destino).removeRecursively();
            }
        }
        if (filasCopia != filas) {
            std::fprintf(stderr, "La referencia copió %lld filas y la migración %lld\n", static_cast<long long>(filasCopia),
                         static_cast<long long>(filas));
            fallo = 1;
        }
        // ru_maxrss is the peak of the whole process across all rounds. On Linux it is given in
        // kilobytes, hence the division by 1024 to get MB.
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        std::printf("\n| escala | filas | migra a servidor (mediana de %d) | COPY crudo, mismas tablas, índices después | razón | "
                    "vuelta a carpeta | RSS máx. | carga |\n|---|---|---|---|---|---|---|---|\n",
                    rondas);
        // The ratio is migration over raw COPY. The divisor is kept at least 1e-6 so a zero median
        // cannot divide by zero.
        std::printf("| %d | %lld | %.2f s | %.2f s | %.2fx | %s | %ld MB | %s |\n", escala, static_cast<long long>(filas),
                    mediana(tMigra), mediana(cruda), mediana(tMigra) / std::max(mediana(cruda), 1e-6),
                    segVuelta < 0 ? "-" : qPrintable(QStringLiteral("%1 s").arg(segVuelta, 0, 'f', 2)), ru.ru_maxrss / 1024,
                    qPrintable(carga()));
        Conexion(admin).ejecutaTexto(QStringLiteral("DROP DATABASE IF EXISTS bench_migra WITH (FORCE)"));
    } catch (const Excepcion& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.mensaje()));
        fallo = 1;
    }
    return fallo;
}
