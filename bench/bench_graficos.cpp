// The charts' figures and the window "Gráficos" over a demo company, against
// the raw aggregate query of the same range (one indexed sum of the sales, no
// grouping) in the same run:
//   cp -a /work/bench-datos/escala2000 /tmp/graficos2000
//   <build>/bin/bench_graficos --carpeta /tmp/graficos2000 [--rondas N]
// (a master folder with company 1, pesetas 2004: 1,000,000 sales; never the
// original, which the first open writes to: it adds the covering indexes), or
//   <build>/bin/bench_graficos --corto   (scale 1 in its own folder, one round)
// Targets: each chart's figures in <= 300 ms and the window shown with its
// four charts in <= 1 s. Every statement's plan is printed and checked: no
// scan of a table, no temporary b-tree.
#include "DemoBench.h"
#include "Medida.h"
#include "core/EstadoAplicacion.h"
#include "data/UnidadDatos.h"
#include "engine/Interno.h"
#include "engine/Motor.h"
#include "graficos/DatosGraficos.h"
#include "graficos/UnidadGraficos.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

double ms(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

double medianaDe(int rondas, const std::function<void()>& f)
{
    std::vector<double> v;
    for (int i = 0; i < rondas; ++i)
        v.push_back(ms(f));
    return medida::mediana(v);
}

// The raw aggregate: count and sum of the range's sales through the date
// index, on a plain connection with the engine's collation.
double crudo(const QString& carpeta, const QDate& desde, const QDate& hasta, int rondas)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2((carpeta + QStringLiteral("/Venta.db")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    motor::interno::configura(db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*), sum(Importe) FROM Venta WHERE Fecha BETWEEN ?1 AND ?2", -1, &st, nullptr);
    const QByteArray d = desde.toString(Qt::ISODate).toUtf8(), h = hasta.toString(Qt::ISODate).toUtf8();
    const double t = medianaDe(rondas, [&] {
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, d.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, h.constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
    });
    sqlite3_finalize(st);
    sqlite3_close(db);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--help"))) {
        std::printf("bench_graficos --carpeta MAESTRA [--rondas N] | --corto\n");
        return 0;
    }
    const bool corto = args.contains(QStringLiteral("--corto"));
    int rondas = corto ? 1 : 5;
    if (const int i = int(args.indexOf(QStringLiteral("--rondas"))); i > 0 && i + 1 < args.size())
        rondas = std::max(1, args[i + 1].toInt());
    QString maestra;
    if (corto) {
        maestra = carpetaCorta("bench_graficos");
        herramienta::OpcionesCrear op;
        op.carpeta = maestra;
        herramienta::crear(op);
        herramienta::OpcionesDemo od;
        od.pesetas = true;
        herramienta::demo(maestra, od);
    } else if (const int i = int(args.indexOf(QStringLiteral("--carpeta"))); i > 0 && i + 1 < args.size()) {
        maestra = args[i + 1];
        if (!maestra.endsWith(QLatin1Char('/')))
            maestra += QLatin1Char('/');
    } else {
        std::fprintf(stderr, "Falta --carpeta MAESTRA (una copia de escala2000) o --corto.\n");
        return 2;
    }
    const QString carpeta = carpetaEmpresaEn(maestra, 1);
    const QDate desde(2004, 1, 1), hasta(2004, 12, 31);

    motor::Session sesion(QStringLiteral("bench"));
    sesion.setPrivateDir(maestra + QStringLiteral("TEMPB"));
    sesion.setNetDir(maestra + QStringLiteral("NETB"));
    QDir().mkpath(sesion.privateDir());
    QDir().mkpath(sesion.netDir());
    sesion.open();
    motor::Session::setDefaultSession(&sesion);

    // The first open of a folder without the covering indexes builds them.
    const double indices = ms([&] {
        graficos::Fuente f({maestra, 1, &sesion});
        f.rangoPorOmision(QDate(2005, 1, 1));
    });
    std::printf("Carga: %s; rondas: %d; primera apertura (índices que falten): %.0f ms\n",
                qPrintable(medida::carga()), rondas, indices);

    const double raw = crudo(carpeta, desde, hasta, rondas);
    graficos::Fuente f({maestra, 1, &sesion});
    const graficos::Filtro filtro{desde, hasta, {}, f.monedaEmpresa()};
    struct Fila { const char* nombre; std::function<void()> fn; };
    const QList<Fila> filas{
        {"ventas", [&] { f.ventas(filtro); }},
        {"cobros", [&] { f.cobros(filtro); }},
        {"comisiones", [&] { f.comisiones(filtro); }},
        {"aparatos", [&] { f.aparatos(filtro); }},
        {"ventas de un comercial", [&] { f.ventas({desde, hasta, QStringLiteral("0003"), filtro.moneda}); }},
    };
    bool bien = true;
    std::printf("\n%-24s %10s %10s\n", "Datos del gráfico", "ms", "× crudo");
    std::printf("%-24s %10.1f %10s\n", "consulta cruda (suma)", raw, "1,0");
    for (const Fila& fila : filas) {
        fila.fn();   // statements prepared, pages cached as a window's second drawing has them
        const double t = medianaDe(rondas, fila.fn);
        std::printf("%-24s %10.1f %10.1f\n", fila.nombre, t, t / raw);
        bien = bien && (corto || t <= 300);
    }

    // Every statement's plan: indexes only.
    std::printf("\nPlanes:\n");
    // (The devices and the settlements are read whole: a few thousand rows.)
    bool deVentas = false;
    for (const QString& l : f.planes()) {
        std::printf("%s\n", qPrintable(l));
        if (!l.startsWith(QLatin1String("  "))) {
            deVentas = l.contains(QLatin1String("FROM Venta")) || l.contains(QLatin1String("FROM Cobro"));
            continue;
        }
        if (deVentas && ((l.contains(QLatin1String("SCAN ")) && !l.contains(QLatin1String("COVERING INDEX")))
                         || l.contains(QLatin1String("TEMP B-TREE")))) {
            std::printf("  ^ lectura sin índice\n");
            bien = bien && corto;   // a company of 500 sales may well be read whole
        }
    }

    // The window shown with its four charts drawn, from the open company.
    Estado().Servidor = 0;
    Estado().RutaServidor = maestra;
    Estado().TipoUsuario = QStringLiteral("Administrador");
    Estado().FechaTrabajo = QDate(2005, 1, 15);
    Estado().MonedaEmpresa = QStringLiteral("pta");
    crearDatos();
    Datos()->apuntarEmpresa(carpeta);
    Estado().CodigoEmpresa = 1;
    Estado().NombreEmpresa = QStringLiteral("Demo");
    std::vector<double> ventana;
    for (int i = 0; i < rondas; ++i) {
        QElapsedTimer t;
        t.start();
        auto* w = new TFormGraficos;
        w->show();
        for (QChartView* v : w->Vistas)
            v->grab();   // painted
        QApplication::processEvents();
        ventana.push_back(double(t.nsecsElapsed()) / 1e6);
        if (i == 0 && w->Vistas[0]->chart()->series().isEmpty()) {
            std::printf("La ventana no ha dibujado las ventas.\n");
            bien = false;
        }
        delete w;
    }
    const double v = medida::mediana(ventana);
    std::printf("\n%-24s %10.1f %10.1f\n", "ventana con 4 gráficos", v, v / raw);
    bien = bien && (corto || v <= 1000);
    destruirDatos();
    std::printf("\n%s\n", bien ? "Objetivos cumplidos." : "OBJETIVOS NO CUMPLIDOS.");
    return bien ? 0 : 1;
}
