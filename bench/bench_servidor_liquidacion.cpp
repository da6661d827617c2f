// Commission settlement of a year for every representative on a PostgreSQL
// server, as the command line runs it (provenda-datos liquidacion CONEXION),
// against raw libpq running the same aggregates (the year's installed sales
// with their devices' commission, extras and expenses, by representative) on
// the same server. Each measure is a fresh child process (cold: no warm-up),
// wall time, CPU and peak RSS from the kernel; interleaved round by round,
// medians compared. The folder the server was migrated from is settled in the
// same rounds, and its summary must be the server's to the cent.
//
//   bench_servidor_liquidacion [--escala 20|200|2000] [--rondas N] [--pg CONEXION]
//       copies /work/bench-datos/escala<N> (200 by default) and never opens it in place;
//       without --pg, a throwaway cluster on this machine (tests/servidor/pg-temporal.sh)
//   bench_servidor_liquidacion --corto   the demo at scale 2, one round (CTest)
#include "BancoServidor.h"
#include "Medida.h"

#include <QCoreApplication>
#include <QFile>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using medida::carga;
using medida::mediana;
using medida::Medida;
using medida::mide;

const char* const Desde = "01/01/2004";
const char* const Hasta = "31/12/2004";

// Raw libpq, in this (child) process: one connection, the three aggregates.
int crudo(const char* conexion, const char* esquema)
{
    PGconn* c = PQconnectdb(conexion);
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq: %s", PQerrorMessage(c));
        PQfinish(c);
        return 1;
    }
    const QByteArray e = QByteArray(esquema);
    const QByteArray sqls[] = {
        "SELECT v.codigocomercial, count(*), sum(a.importecomision), sum(a.plus::int) FROM " + e + ".venta v JOIN " + e
            + ".aparato a ON a.codigo = v.codigoaparato WHERE v.fechainstalacion >= $1 AND v.fechainstalacion <= $2 "
              "GROUP BY v.codigocomercial",
        "SELECT codigocomercial, count(*), sum(importe) FROM " + e
            + ".extra WHERE fecha >= $1 AND fecha <= $2 GROUP BY codigocomercial",
        "SELECT codigocomercial, count(*), sum(importe) FROM " + e
            + ".gasto WHERE fecha >= $1 AND fecha <= $2 GROUP BY codigocomercial"};
    const char* valores[] = {"2004-01-01", "2004-12-31"};
    int filas = 0;
    for (const QByteArray& sql : sqls) {
        PGresult* r = PQexecParams(c, sql.constData(), 2, nullptr, valores, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "libpq: %s", PQerrorMessage(c));
            PQclear(r);
            PQfinish(c);
            return 1;
        }
        filas += PQntuples(r);
        PQclear(r);
    }
    PQfinish(c);
    std::printf("%d\n", filas);
    return filas > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--crudo") == 0)
        return crudo(argv[2], argv[3]);

    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool corto = args.removeAll(QStringLiteral("--corto")) > 0;
    auto opcion = [&](const char* nombre) {
        const int i = int(args.indexOf(QString::fromLatin1(nombre)));
        if (i < 0 || i + 1 >= args.size())
            return QString();
        const QString v = args[i + 1];
        args.remove(i, 2);
        return v;
    };
    const QString escalaTexto = opcion("--escala");
    const QString rondasTexto = opcion("--rondas");
    QString admin = opcion("--pg");
    if (!args.isEmpty()) {
        std::fprintf(stderr, "Uso: bench_servidor_liquidacion [--corto] [--escala N] [--rondas N] [--pg CONEXION]\n");
        return 2;
    }
    const int escala = corto ? 2 : escalaTexto.isEmpty() ? 200 : std::max(1, escalaTexto.toInt());
    const int rondas = corto ? 1 : rondasTexto.isEmpty() ? (escala >= 2000 ? 3 : 5) : std::max(1, rondasTexto.toInt());
    const QString datos = app.applicationDirPath() + QStringLiteral("/provenda-datos");
    if (!QFile::exists(datos)) {
        std::fprintf(stderr, "Falta %s: compile el objetivo provenda-datos.\n", qPrintable(datos));
        return 1;
    }

    BancoServidor banco;
    if (!banco.prepara("bench_servidor_liquidacion", corto, escala, QString(), admin))
        return 1;
    admin = banco.admin;
    const QString& maestra = banco.maestra;
    int fallo = 0;
    const QString base = QStringLiteral("bench_liquidacion_%1").arg(QCoreApplication::applicationPid());
    try {
        int empresa = 1;
        const QString cadena = banco.migraA(base, &empresa);
        const QString esquema = servidor::esquemaEmpresa(empresa);
        auto orden = [&](const QString& origen) {
            return QStringList{QStringLiteral("liquidacion"), origen, QStringLiteral("--empresa"), QString::number(empresa),
                               QStringLiteral("--desde"), QString::fromLatin1(Desde), QStringLiteral("--hasta"),
                               QString::fromLatin1(Hasta)};
        };
        const QString yo = app.applicationFilePath();

        // Interleaved: raw libpq, the settlement on the server, on the folder.
        std::vector<double> tCrudo, cCrudo, mCrudo, tServidor, cServidor, mServidor, tCarpeta, cCarpeta, mCarpeta;
        QByteArray resumen;
        for (int i = 0; i < rondas && !fallo; ++i) {
            const Medida c = mide(yo, {QStringLiteral("--crudo"), cadena, esquema});
            const Medida s = mide(datos, orden(cadena));
            const Medida f = mide(datos, orden(maestra));
            if (c.codigo != 0 || s.codigo != 0 || f.codigo != 0 || !s.salida.contains("\nTotal ")) {
                std::fprintf(stderr, "Falló una medida (libpq %d, servidor %d, carpeta %d).\n", c.codigo, s.codigo, f.codigo);
                fallo = 1;
                break;
            }
            if (s.salida != f.salida) {
                std::fprintf(stderr, "El resumen del servidor no es el de la carpeta:\n%s\n---\n%s\n", s.salida.constData(),
                             f.salida.constData());
                fallo = 1;
                break;
            }
            resumen = s.salida;
            tCrudo.push_back(c.ms), cCrudo.push_back(c.cpu), mCrudo.push_back(c.mb);
            tServidor.push_back(s.ms), cServidor.push_back(s.cpu), mServidor.push_back(s.mb);
            tCarpeta.push_back(f.ms), cCarpeta.push_back(f.cpu), mCarpeta.push_back(f.mb);
            std::printf("  ronda %d: libpq %.0f ms, servidor %.0f ms, carpeta %.0f ms; carga %s\n", i + 1, c.ms, s.ms, f.ms,
                        qPrintable(carga()));
            std::fflush(stdout);
        }
        if (!fallo) {
            const int filas = int(resumen.count('\n')) - 7;
            std::printf("\nLiquidación del año 2004 de %d comerciales (escala %d), mediana de %d procesos nuevos; "
                        "el resumen del servidor es el de la carpeta; carga %s\n\n",
                        filas, escala, rondas, qPrintable(carga()));
            std::printf("| medida | tiempo | CPU | pico RSS | frente a libpq |\n|---|---|---|---|---|\n");
            std::printf("| libpq crudo: ventas, extras y gastos por comercial | %.0f ms | %.0f ms | %.0f MB | 1x |\n",
                        mediana(tCrudo), mediana(cCrudo), mediana(mCrudo));
            auto fila = [&](const char* que, const std::vector<double>& t, const std::vector<double>& c,
                            const std::vector<double>& mb) {
                std::printf("| %s | %.0f ms | %.0f ms | %.0f MB | %.2fx |\n", que, mediana(t), mediana(c), mediana(mb),
                            mediana(t) / std::max(1.0, mediana(tCrudo)));
            };
            fila("provenda-datos liquidacion en el servidor", tServidor, cServidor, mServidor);
            fila("provenda-datos liquidacion en la carpeta", tCarpeta, cCarpeta, mCarpeta);
        }
        servidor::Conexion(admin).ejecutaTexto(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(base));
    } catch (const Excepcion& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.mensaje()));
        fallo = 1;
    }
    return fallo;
}
