// Picking windows on a big company (scale 200: 20,000 clients): one keystroke
// of the locate window over the clients list, sorted by name, and the opening
// of the selection window on the clients; each against raw SQLite doing the
// same work on the same file.
//   cmake --build <build> --target bench_seleccion && <build>/bin/bench_seleccion [--corto]
// --corto: a company at scale 1 (its clients doubled), no target enforced.
#include "DemoBench.h"
#include "cli/HerramientaDatos.h"
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "data/UnidadDatos.h"
#include "engine/Interno.h"
#include "picking/UnidadLocalizar.h"
#include "picking/UnidadSeleccion.h"
#include "ui/ModeloRejilla.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double percentil90(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Takes the element at index size * 9 / 10, clamped to the last one: 10 values give index 9
    // (the largest) and 34 values give index 30; an empty vector gives 0 before any indexing.
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 9 / 10)];
}

// Fractional milliseconds from the nanosecond count, so sub-millisecond keystrokes still show.
double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// Raw SQLite on the clients file, with the engine's collation and functions.
struct Crudo {
    sqlite3* db = nullptr;
    explicit Crudo(const QString& fichero)
    {
        // Read-only and without SQLite's per-connection mutex, since only this thread uses it.
        sqlite3_open_v2(fichero.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        motor::interno::configura(db);
    }
    ~Crudo() { sqlite3_close(db); }
    // The first client, in name order, whose name begins with the text.
    QByteArray localizar(const QString& prefijo)
    {
        sqlite3_stmt* st = nullptr;
        // Prepared on every call, so the raw timing includes preparation just as a fresh query
        // would; the prefix is joined to '%' inside SQL.
        sqlite3_prepare_v2(db, "SELECT Codigo FROM Cliente WHERE Nombre LIKE ?1 || '%' ORDER BY Nombre LIMIT 1", -1,
                           &st, nullptr);
        const QByteArray p = prefijo.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy of the prefix bytes.
        sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
        QByteArray r;
        // With no matching row r stays empty, which the caller reads as not found.
        if (sqlite3_step(st) == SQLITE_ROW)
            r = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return r;
    }
    // The selection window's query, every row read.
    int lista()
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT Codigo, Nombre FROM Cliente Order by nombre", -1, &st, nullptr);
        int n = 0;
        qint64 bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Summing the column sizes makes each value really be read; with no bytes at all the
            // result is -1, which can never equal the client count the caller expects.
            bytes += sqlite3_column_bytes(st, 0) + sqlite3_column_bytes(st, 1);
            sqlite3_column_text(st, 0);
            sqlite3_column_text(st, 1);
            ++n;
        }
        sqlite3_finalize(st);
        return bytes > 0 ? n : -1;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform so the bench runs without a display, unless the caller
    // already chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool corto = argc > 1 && qstrcmp(argv[1], "--corto") == 0;
    QTemporaryDir tmp;
    // The short run uses its own folder, removed at the end; the full run uses the temporary
    // directory, removed when tmp goes out of scope. PROVENDA_HOME is set before the QApplication
    // exists.
    const QString base = corto ? carpetaCorta("bench_seleccion") : tmp.path() + QLatin1Char('/');
    qputenv("PROVENDA_HOME", base.toUtf8());
    QApplication app(argc, argv);
    regional::inicializar();

    QElapsedTimer total;
    total.start();
    const herramienta::ResultadoDemo demo = demoEscala(base, corto ? 1 : 200);
    // The demo stops at 9,999 clients (four-digit codes); the rest up to
    // 20,000 are copies of them under letter codes (A000 ... K000).
    int clientes = demo.clientes;
    {
        sqlite3* db = nullptr;
        sqlite3_open((demo.carpeta + QStringLiteral("/Cliente.DB")).toUtf8().constData(), &db);
        motor::interno::configura(db);
        QStringList cols, valores;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA table_info(Cliente)", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            const QString c = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            cols << c;
            // Each copy's code comes from n.i: i = 0 gives "A000", i = 1234 gives "B234", i =
            // 10000 gives "K000". Columns ending in "__k" start as NULL, and every other column is
            // copied from the source row c.
            valores << (c.compare(QLatin1String("Codigo"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("char(65 + n.i / 1000) || printf('%03d', n.i % 1000)")
                        : c.endsWith(QLatin1String("__k")) ? QStringLiteral("NULL")   // sort keys: filled on open
                                                           : QStringLiteral("c.") + c);
        }
        sqlite3_finalize(st);
        // Rows still needed: 20,000 minus the demo's clients, or as many again in the short run.
        // The recursive CTE yields i = 0 … faltan - 1, and rowid i % clientes + 1 cycles over the
        // existing rows as copy sources.
        const int faltan = (corto ? 2 * clientes : 20000) - clientes;
        const QString sql = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ")
                            + QString::number(faltan - 1) + QStringLiteral(") INSERT INTO Cliente (") + cols.join(',')
                            + QStringLiteral(") SELECT ") + valores.join(',')
                            + QStringLiteral(" FROM n JOIN Cliente c ON c.rowid = n.i % ") + QString::number(clientes)
                            + QStringLiteral(" + 1");
        char* error = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", error);
            return 2;
        }
        // sqlite3_changes counts the rows this INSERT added, so clientes becomes the total that
        // the later checks expect.
        clientes += sqlite3_changes(db);
        // This process opened the folder already: the copies' sort keys are
        // filled here rather than on its next open.
        for (const QString& c : std::as_const(cols))
            if (c.endsWith(QLatin1String("__k")))
                sqlite3_exec(db, QStringLiteral("UPDATE Cliente SET %1 = clave_es(%2) WHERE %1 IS NULL").arg(c, c.chopped(3)).toUtf8().constData(),
                             nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::printf("  %d clientes, %d ventas (%.1f s)\n", clientes, demo.ventas, total.elapsed() / 1000.0);

    // Application state and the data module are set up before any window is built, since the
    // windows read them.
    Estado().Servidor = 1;
    Estado().TipoUsuario = QStringLiteral("Administrador");
    Estado().MostrarBotonesVentanas = true;
    crearDatos();
    Datos()->apuntarEmpresa(demo.carpeta);
    Estado().CodigoEmpresa = demo.codigo;
    Crudo crudo(demo.carpeta + QStringLiteral("/Cliente.DB"));

    // 1. Locate, one keystroke at a time, over the clients list sorted by name
    //    (a grid that follows the dataset, as the list window's does).
    motor::Query* q = Datos()->TCCliente;
    q->setSql({QStringLiteral("select *"), QStringLiteral("from cliente"), QStringLiteral("ORDER BY Nombre,Nombre")});
    q->open();
    QTableView lista;
    ModeloRejilla modelo;
    modelo.ponerColumnas({{QStringLiteral("Codigo"), {}, 40}, {QStringLiteral("Nombre"), {}, 200}});
    modelo.ponerDataset(q, QStringLiteral("Cliente"));
    lista.setModel(&modelo);
    lista.resize(632, 266);
    lista.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lista.verticalHeader()->setDefaultSectionSize(lista.fontMetrics().height() + 4);
    // Keeps the grid's current row on the dataset's record, so each located record scrolls and
    // repaints the list inside the measured time.
    QObject::connect(q, &motor::Dataset::currentChanged, &lista, [&] {
        const QModelIndex i = modelo.index(q->recNo(), 0);
        lista.selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        lista.scrollTo(i);
    });
    lista.show();
    QApplication::processEvents();

    auto* loc = new TFormLocalizar;
    loc->Tag = 50;
    loc->Conjunto = q;
    loc->show();
    QApplication::processEvents();

    // A fixed seed makes every run type the same names.
    QRandomGenerator r(2026);
    const int ic = q->fieldIndex(QStringLiteral("Nombre"));
    std::vector<double> m, c, mFalla, cFalla, manejo;
    int pulsaciones = 0;
    for (int i = 0; i < 40; ++i) {
        // The last 6 of the 40 names are a string meant to match nothing; the rest are random
        // existing client names.
        const bool falla = i >= 34;
        const QString nombre = falla ? QStringLiteral("Zzqx") : q->valueAt(int(r.bounded(q->recordCount())), ic).toString();
        loc->TxtBuscar->clear();
        QApplication::processEvents();
        // Types at most five characters, one key per character; shorter names are typed in full.
        for (int k = 1; k <= std::min<qsizetype>(5, nombre.size()); ++k) {
            const QString prefijo = nombre.left(k);
            QElapsedTimer t;
            t.start();
            // Time up to the return of the key event is the handling alone; time after
            // processEvents also includes the repaint.
            QTest::sendKeyEvent(QTest::Click, loc->TxtBuscar, Qt::Key_unknown, QString(nombre.at(k - 1)), Qt::NoModifier);
            manejo.push_back(ms(t));
            QApplication::processEvents();   // the list repaints on the record found
            const double tm = ms(t);
            t.start();
            const QByteArray hallado = crudo.localizar(prefijo);
            const double tc = ms(t);
            const bool vacio = hallado.isEmpty();
            // A hit must be found both by raw SQLite and by the window, whose current record's
            // name must start with the prefix, ignoring case; the failing names skip this check.
            if (!falla && (vacio || !q->fieldByName(QStringLiteral("Nombre"))->asString().startsWith(prefijo, Qt::CaseInsensitive))) {
                std::fprintf(stderr, "localizar no llegó a \"%s\"\n", qPrintable(prefijo));
                return 2;
            }
            ++pulsaciones;
            // The first key of the failing name, "Z", still finds a record, so it is counted with
            // the hits.
            if (falla && k > 1) {   // "Z" exists; "Zz", "Zzq"... find nothing and scan every row
                mFalla.push_back(tm);
                cFalla.push_back(tc);
            } else {
                m.push_back(tm);
                c.push_back(tc);
            }
        }
    }
    loc->close();

    // 2. The selection window opening on the clients, painted.
    std::vector<double> s, sc;
    double primera = 0;
    // Eight openings; the first is kept apart as the cold case and the median uses the other
    // seven.
    for (int i = 0; i < 8; ++i) {
        QElapsedTimer t;
        t.start();
        auto* w = new TFormSeleccion;
        w->Tag = 50;
        w->show();
        QApplication::processEvents();
        const double tm = ms(t);
        // The window must have loaded every client, copies included.
        if (w->TC()->recordCount() != clientes) {
            std::fprintf(stderr, "la selección mostró %d clientes\n", w->TC()->recordCount());
            return 2;
        }
        w->close();
        QApplication::processEvents();
        t.start();
        // The raw query runs only after the window has closed and its events have been handled, so
        // the two timings never overlap.
        const int n = crudo.lista();
        const double tc = ms(t);
        if (n != clientes)
            return 2;
        if (i == 0)
            primera = tm;
        else {
            s.push_back(tm);
            sc.push_back(tc);
        }
    }

    std::printf("\n| medida | ventana | SQLite crudo | objetivo |\n|---|---|---|---|\n");
    std::printf("| localizar, una pulsación con resultado (mediana / percentil 90) | %.2f / %.2f ms | %.2f / %.2f ms | < 5 ms |\n",
                mediana(m), percentil90(m), mediana(c), percentil90(c));
    std::printf("| (de ello, la búsqueda y el movimiento de la lista, sin pintar: mediana / percentil 90) | %.2f / %.2f ms | | |\n",
                mediana(manejo), percentil90(manejo));
    std::printf("| localizar, una pulsación sin resultado (mediana) | %.2f ms | %.2f ms | < 5 ms |\n", mediana(mFalla),
                mediana(cFalla));
    std::printf("| abrir la selección de clientes, pintada (mediana; primera vez) | %.1f ms; %.1f ms | %.1f ms | < 300 ms |\n",
                mediana(s), primera, mediana(sc));
    std::printf("\n(%d pulsaciones; selección abierta 8 veces; %d clientes; total %.1f s)\n", pulsaciones, clientes,
                total.elapsed() / 1000.0);
    // Pass needs the 90th percentile of hits and the median of misses under 5 ms and the median
    // opening under 300 ms; the short run returns 0 whatever these give.
    const bool ok = percentil90(m) < 5 && mediana(mFalla) < 5 && mediana(s) < 300;
    destruirDatos();
    if (corto) {
        QDir(base).removeRecursively();
        return 0;
    }
    return ok ? 0 : 1;
}
