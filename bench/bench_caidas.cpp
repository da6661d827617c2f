// Seats killed while they post. Each round starts a writer seat in a child
// process that inserts sales, one committed post after another, and reports
// each one once post() has returned; the round kills it with SIGKILL at a
// random moment. At the end every acknowledged sale must be in the table,
// the table and the lock area must pass SQLite's integrity check, and the
// killed seats must be gone from the connected users. After each kill it
// notes whether the next seat to open the table will read it whole to check
// it (a kill inside a commit leaves a journal or a stale fingerprint).
//
//   cmake --build build --target bench_caidas && build/bin/bench_caidas [rondas]
//   --corto: 10 rounds, in $PROVENDA_BENCH/bench_caidas
#include "../tests/engine/Fixture.h"
#include "../tests/engine/PuestoHijo.h"
#include "core/EstadoAplicacion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0)
        return hijo::ejecutar(argc, argv);
    QCoreApplication app(argc, argv);
    const bool corto = argc > 1 && qstrcmp(argv[1], "--corto") == 0;
    const int rondas = corto ? 10 : argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    const QString raiz = qEnvironmentVariable("PROVENDA_BENCH");
    if (corto && !raiz.isEmpty())
        QDir().mkpath(raiz + "/bench_caidas");
    QTemporaryDir tmp(corto && !raiz.isEmpty() ? raiz + "/bench_caidas/empresa-XXXXXX" : QDir::tempPath() + "/bench_caidas-XXXXXX");
    const QString carpeta = carpetaEmpresaEn(tmp.path(), 1);
    const QString net = tmp.path() + "/NET";
    fixture::creaEmpresa(carpeta);

    motor::Session observador("observador");
    observador.setNetDir(net);
    observador.open();

    QSet<int> confirmadas;
    int sinConfirmar = 0;   // kills that came before the first acknowledged post of their round
    int aComprobar = 0;     // kills after which the next start checks Venta.db whole
    QElapsedTimer total;
    total.start();
    QRandomGenerator azar(20261212);
    for (int i = 0; i < rondas; ++i) {
        hijo::Puesto h(net, carpeta, "escritor");
        h.p.write("ventas\n");
        h.p.waitForBytesWritten();
        // Kill anywhere from the seat's start-up to well into its posts.
        QThread::msleep(azar.bounded(5, 160));
        h.matar();
        int esta = 0;
        while (h.p.canReadLine()) {
            const QString l = QString::fromUtf8(h.p.readLine()).trimmed();
            if (l.startsWith("hecho ")) {
                confirmadas.insert(l.mid(6).toInt());
                ++esta;
            }
        }
        sinConfirmar += esta == 0;
        aComprobar += !motor::interno::huellaVigente(carpeta + "/Venta.db");
        if ((i + 1) % 50 == 0) {
            std::printf("  %d rondas, %lld ventas confirmadas\n", i + 1, qint64(confirmadas.size()));
            std::fflush(stdout);
        }
    }
    const double segundos = total.elapsed() / 1000.0;

    motor::Database db(&observador, "Provenda");
    db.setPath(carpeta);
    motor::Query q;
    q.setDatabase(&db);
    q.setSql({"select Codigo from Venta"});
    q.open();
    QSet<int> guardadas;
    for (q.first(); !q.eof(); q.next())
        guardadas.insert(q.fieldByName("Codigo")->asInteger());
    const qsizetype perdidas = (confirmadas - guardadas).size();
    const QString intVenta = hijo::integridad(carpeta + "/Venta.db");
    const QString intNet = hijo::integridad(net + "/PROVENDA.NET");
    const QStringList conectados = observador.connectedUsers();

    std::printf("\n| measure | value |\n|---|---|\n");
    std::printf("| kills (SIGKILL during posts) | %d |\n", rondas);
    std::printf("| rounds killed before their first acknowledged post | %d |\n", sinConfirmar);
    std::printf("| acknowledged sales / stored sales | %lld / %lld |\n", qint64(confirmadas.size()),
                qint64(guardadas.size()));
    std::printf("| acknowledged sales missing | %lld |\n", qint64(perdidas));
    std::printf("| kills after which the next start checks Venta.db whole | %d |\n", aComprobar);
    std::printf("| integrity check Venta.db / lock area | %s / %s |\n", qPrintable(intVenta), qPrintable(intNet));
    std::printf("| seats listed afterwards | %s |\n", qPrintable(conectados.join(", ")));
    std::printf("| time | %.1f s |\n", segundos);
    const bool bien = perdidas == 0 && intVenta == "ok" && intNet == "ok" && conectados == QStringList({"observador"});
    std::printf("\n%s\n", bien ? "OK" : "FALLO");
    return bien ? 0 : 1;
}
