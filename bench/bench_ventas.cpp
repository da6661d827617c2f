// The sales list window on a big company (scale 200: 100,000 sales): opening
// it until its first rows are shown, re-sorting by a column title and coming
// back to the same sale, each against raw SQLite running the same join and
// order on the same files; and a new sale accepted from the list (post,
// flush, list re-read standing on the new row).
//   cmake --build <build> --target bench_ventas && <build>/bin/bench_ventas [--corto]
// --corto: a company at scale 1, one round, no target enforced.
#include "DemoBench.h"
#include "AltaVenta.h"
#include "cli/HerramientaDatos.h"
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "data/UnidadDatos.h"
#include "engine/Interno.h"
#include "records/UnidadRegistros.h"
#include "core/Dinero.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

const char* const Select = "SELECT  c.*, co.Nombre Comercial, cl.Nombre Cliente, ap.Nombre Aparato "
                           "FROM Venta c, comercial co, cliente cl, aparato ap "
                           "WHERE c.codigoCliente = cl.Codigo AND c.codigoComercial = co.Codigo "
                           "AND c.codigoAparato = ap.Codigo ORDER BY ";

// Raw SQLite over the four table files, with the engine's collation.
struct Crudo {
    sqlite3* db = nullptr;
    explicit Crudo(const QString& carpeta)
    {
        sqlite3_open_v2((carpeta + QStringLiteral("/Venta.db")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        motor::interno::configura(db);
        for (const char* t : {"Comercial", "Cliente", "Aparato"}) {
            const QString sql = QStringLiteral("ATTACH '%1/%2.DB' AS %2").arg(carpeta, QString::fromLatin1(t));
            sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        }
    }
    ~Crudo() { sqlite3_close(db); }
    // Every row and column read, as a list that holds its rows does.
    int lista(const char* orden)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, (QByteArray(Select) + orden).constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return -1;
        }
        int n = 0;
        const int columnas = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < columnas; ++i)
                sqlite3_column_value(st, i);
            sqlite3_column_text(st, columnas - 2);
            ++n;
        }
        sqlite3_finalize(st);
        return n;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool corto = argc > 1 && qstrcmp(argv[1], "--corto") == 0;
    QTemporaryDir tmp;
    const QString base = corto ? carpetaCorta("bench_ventas") : tmp.path() + QLatin1Char('/');
    qputenv("PROVENDA_HOME", base.toUtf8());
    QApplication app(argc, argv);
    regional::inicializar();

    QElapsedTimer total;
    total.start();
    const herramienta::ResultadoDemo demo = demoEscala(base, corto ? 1 : 200);

    Estado().Servidor = 1;
    Estado().TipoUsuario = QStringLiteral("Administrador");
    Estado().MostrarBotonesVentanas = true;
    Estado().CambioEmpresa = PesetasPorEuro;
    Estado().FechaTrabajo = QDate(2004, 6, 15);
    crearDatos();
    Datos()->apuntarEmpresa(demo.carpeta);
    Estado().CodigoEmpresa = demo.codigo;
    Estado().NombreEmpresa = demo.nombre;
    Crudo crudo(demo.carpeta);

    const int Vueltas = corto ? 1 : 5;
    std::vector<double> abrir, abrirCrudo, ordenar, ordenarCrudo, alta;
    for (int i = 0; i < Vueltas; ++i) {
        QElapsedTimer t;
        t.start();
        const int filas = crudo.lista("Codigo,Cliente");
        abrirCrudo.push_back(ms(t));

        // 1. Open: from creating the window to its first rows painted.
        t.start();
        auto* w = new TFormVenta;
        w->show();
        QApplication::processEvents();
        abrir.push_back(ms(t));
        if (w->consulta()->recordCount() != filas) {
            std::fprintf(stderr, "la lista tiene %d filas y la consulta cruda %d\n", w->consulta()->recordCount(), filas);
            return 2;
        }

        // 2. Re-sort by the client column and stand on the same sale.
        w->consulta()->setRecNo(filas / 3);
        const QString codigo = w->codigoActual();
        t.start();
        crudo.lista("Cliente,Cliente");
        ordenarCrudo.push_back(ms(t));
        t.start();
        emit w->Tabla()->horizontalHeader()->sectionClicked(3);   // a click on "Cliente"
        QApplication::processEvents();
        ordenar.push_back(ms(t));
        // The grid shows a window of the records: its current row must be
        // the dataset's record, wherever that window is.
        if (w->codigoActual() != codigo || w->registroRejilla() != w->consulta()->recNo()) {
            std::fprintf(stderr, "tras ordenar la lista no está en la venta %s\n", qPrintable(codigo));
            return 2;
        }
        emit w->Tabla()->horizontalHeader()->sectionClicked(0);

        // 3. A new sale accepted from the list.
        alta.push_back(altaDesdeLaLista(w));
        if (w->consulta()->recordCount() != filas + 1 || w->codigoActual().toInt() <= demo.ventas) {
            std::fprintf(stderr, "la venta nueva no está en la lista\n");
            return 2;
        }
        w->close();
        delete w;
        QApplication::processEvents();
    }

    const double a = mediana(abrir), ac = mediana(abrirCrudo), o = mediana(ordenar), oc2 = mediana(ordenarCrudo);
    std::printf("\n| medida | ventana | sqlite3 crudo | razón | objetivo |\n|---|---|---|---|---|\n");
    std::printf("| abrir la lista de ventas (%d filas) | %.0f ms | %.0f ms | %.2fx | <= 1.5x |\n", demo.ventas, a, ac, a / ac);
    std::printf("| reordenar por cliente y volver a la venta | %.0f ms | %.0f ms | %.2fx | <= 1.5x |\n", o, oc2, o / oc2);
    std::printf("| aceptar una venta nueva (grabar, lista releída en ella) | %.0f ms | | | < 1500 ms |\n", mediana(alta));
    std::printf("(medianas de %d vueltas; %.1f s en total)\n", Vueltas, total.elapsed() / 1000.0);
    if (corto) {
        destruirDatos();
        QDir(base).removeRecursively();
        return 0;
    }
    const bool ok = a / ac <= 1.5 && o / oc2 <= 1.5 && mediana(alta) < 1500;
    return ok ? 0 : 1;
}
