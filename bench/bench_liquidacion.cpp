// Commission settlement of the demo company at scale 200 (100,000 sales):
// a year calculated for every representative (time, memory), confirmed with
// its invoices, and calculated again over the full ledger, against raw
// sqlite3 aggregating the same sales by representative.
#include "DemoBench.h"
#include "data/Esquema.h"
#include "liquidacion/Liquidacion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> p = f.readAll().split(' ');
        if (p.size() > 1)
            return p[1].toDouble() * 4096.0 / (1024.0 * 1024.0);
    }
    return 0;
}

// Raw sqlite3: the year's installed sales of every representative with the
// commission of their devices, summed by representative.
double crudo(const QString& carpeta, int& filas)
{
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_create_collation(db, "ES", SQLITE_UTF8, nullptr, [](void*, int a, const void* x, int b, const void* y) {
        const int r = std::memcmp(x, y, size_t(std::min(a, b)));
        return r ? r : a - b;
    });
    for (const char* f : {"Venta", "Aparato"}) {
        const QString fichero = esquema::tabla(QString::fromLatin1(f)).fichero;
        sqlite3_stmt* at = nullptr;
        sqlite3_prepare_v2(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(QString::fromLatin1(f)).toUtf8().constData(), -1,
                           &at, nullptr);
        const QByteArray ruta = (carpeta + QLatin1Char('/') + fichero).toUtf8();
        sqlite3_bind_text(at, 1, ruta.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(at);
        sqlite3_finalize(at);
    }
    sqlite3_stmt* st = nullptr;
    const char* sql = "SELECT v.CodigoComercial, count(*), sum(a.ImporteComision), sum(a.Plus) "
                      "FROM Venta.Venta v JOIN Aparato.Aparato a ON a.Codigo = v.CodigoAparato "
                      "WHERE v.FechaInstalacion >= ? AND v.FechaInstalacion <= ? GROUP BY v.CodigoComercial";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        std::printf("  sqlite3: %s\n", sqlite3_errmsg(db));
    sqlite3_bind_text(st, 1, "2004-01-01", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, "2004-12-31", -1, SQLITE_STATIC);
    filas = 0;
    double suma = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++filas;
        suma += sqlite3_column_double(st, 2);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    (void)suma;
    return t.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString maestra = dir.path() + QStringLiteral("/datos/");
    const herramienta::ResultadoDemo demo = demoEscala200(maestra);
    const liquidacion::Contexto ctx{maestra, demo.codigo, nullptr};
    const QDate desde(2004, 1, 1), hasta(2004, 12, 31);

    std::vector<double> crudos;
    int filasCrudo = 0;
    for (int i = 0; i < 3; ++i)
        crudos.push_back(crudo(demo.carpeta, filasCrudo));
    std::printf("raw sqlite3 aggregate of the year's sales (%d representatives): %.0f ms\n", filasCrudo,
                mediana(crudos));

    // Memory: the first calculation, held; then the times of fresh ones.
    const double rssAntes = rssMb();
    QElapsedTimer t0;
    t0.start();
    const liquidacion::Resultado r = liquidacion::calcular(ctx, desde, hasta);
    const double primera = t0.elapsed();
    const double rssDespues = rssMb();
    std::vector<double> tiempos{primera};
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer t;
        t.start();
        const liquidacion::Resultado otra = liquidacion::calcular(ctx, desde, hasta);
        tiempos.push_back(t.elapsed());
    }
    int lineas = 0;
    for (const liquidacion::Resumen& f : r.comerciales)
        lineas += int(f.lineas.size());
    std::printf("calculate the year, all representatives (%lld rows, %d lines, %d sales): %.0f ms (median of 3), "
                "%.1fx raw\n",
                qlonglong(r.comerciales.size()), lineas, r.totales.ventas, mediana(tiempos),
                mediana(tiempos) / std::max(1.0, mediana(crudos)));
    std::printf("RSS growth holding the result: %.1f MB (RSS %.1f MB)\n", rssDespues - rssAntes, rssDespues);

    QElapsedTimer t;
    t.start();
    const QList<liquidacion::Confirmada> h = liquidacion::confirmar(ctx, r, QStringLiteral("ADM"));
    std::printf("confirm it (%lld settlements and invoices, %d lines): %.0f ms\n", qlonglong(h.size()), lineas,
                double(t.elapsed()));

    tiempos.clear();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t2;
        t2.start();
        const liquidacion::Resultado otra = liquidacion::calcular(ctx, desde, hasta);
        tiempos.push_back(t2.elapsed());
        if (!otra.comerciales.isEmpty())
            std::printf("  unexpected: %lld rows after confirming\n", qlonglong(otra.comerciales.size()));
    }
    std::printf("calculate the same year again over the ledger (nothing due): %.0f ms (median of 3)\n",
                mediana(tiempos));
    return 0;
}
