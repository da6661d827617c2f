#pragma once
// What the server benchmarks prepare alike: the master folder (the demo made
// here for a short round, or a copy of a ready one, never opened in place)
// and the server (a throwaway cluster on this machine, tests/servidor/
// pg-temporal.sh, unless --pg names one), both gone at the end.
#include "DemoBench.h"

#include "servidor/Conexion.h"
#include "servidor/EsquemaServidor.h"
#include "servidor/Migracion.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <cstdio>

struct BancoServidor {
    QString raiz;      // the benchmark's own folder
    QString maestra;   // the master folder in it
    QString admin;     // the server's connection string
    QString cluster;   // the cluster started here, if any
    bool corto = false;

    // datos: the ready folder to copy (empty: /work/bench-datos/escala<N>);
    // pg: a server to use instead of a cluster of its own. False, the reason
    // printed, when either is not ready.
    bool prepara(const char* nombre, bool esCorto, int escala, QString datos, const QString& pg)
    {
        corto = esCorto;
        raiz = corto ? carpetaCorta(nombre)
                     : QDir::tempPath() + QStringLiteral("/%1-%2/").arg(QLatin1String(nombre)).arg(QCoreApplication::applicationPid());
        QDir().mkpath(raiz);
        maestra = raiz + QStringLiteral("maestra");
        if (corto) {
            demoEscala(maestra, escala);
        } else {
            if (datos.isEmpty())
                datos = QStringLiteral("/work/bench-datos/escala%1").arg(escala);
            std::printf("Copiando %s...\n", qPrintable(datos));
            std::fflush(stdout);
            if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), datos, maestra}) != 0) {
                std::fprintf(stderr, "No se puede copiar %s\n", qPrintable(datos));
                return false;
            }
        }
        admin = pg;
        if (admin.isEmpty()) {
            cluster = QStringLiteral("/tmp/provenda-%1-pg-%2").arg(QLatin1String(nombre)).arg(QCoreApplication::applicationPid());
            QProcess p;
            p.start(QStringLiteral("bash"), {QStringLiteral(PG_TEMPORAL), QStringLiteral("arranca"), cluster});
            p.waitForFinished(120000);
            admin = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
            if (p.exitCode() != 0 || admin.isEmpty()) {
                std::fprintf(stderr, "No se puede arrancar el servidor de pruebas: %s\n", p.readAllStandardError().constData());
                return false;
            }
        }
        return true;
    }

    // The master folder migrated into a new database of that name (one left
    // by an earlier run is dropped first), analyzed; its connection string,
    // and in empresa the code of its first company. Throws as migra does.
    QString migraA(const QString& base, int* empresa = nullptr)
    {
        {
            servidor::Conexion c(admin);
            c.ejecutaTexto(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(base));
            c.ejecutaTexto(QStringLiteral("CREATE DATABASE %1").arg(base));
        }
        const QString cadena = admin + QStringLiteral(" dbname=") + base;
        std::printf("Migrando al servidor...\n");
        std::fflush(stdout);
        servidor::OpcionesMigra o;
        o.origen = maestra;
        o.destino = cadena;
        servidor::migra(o);
        servidor::Conexion c(cadena);
        if (empresa)
            *empresa = servidor::empresasEnServidor(c).value(0, 1);
        c.ejecutaTexto(QStringLiteral("ANALYZE"));
        return cadena;
    }

    ~BancoServidor()
    {
        if (!cluster.isEmpty())
            QProcess::execute(QStringLiteral("bash"), {QStringLiteral(PG_TEMPORAL), QStringLiteral("para"), cluster});
        if (!corto && !raiz.isEmpty())
            QDir(raiz).removeRecursively();
    }
};
