// The sales list at any size: the list window (TFormVenta, offscreen) on the
// demo company at a scale (200: 100,000 sales; 2000: 1,000,000), each measure
// against today's full load of the same list (a Query holding every row,
// measured in the same run) and against raw SQLite walking the same index
// with LIMIT (the limit): first screen shown, a screen in the middle and at
// the end, re-sort by the client column, locate by prefix on the sort column
// and on another column, a new sale accepted and shown, the full load of the
// sales listing for a report, and the memory the open list holds.
//   cmake --build <build> --target bench_listas
//   <build>/bin/bench_listas [--escala 200|2000] [--vueltas N]
//   <build>/bin/bench_listas --corto   (scale 1 in its own folder, one round)
// The demo company is made once per scale in /tmp/provenda-bench/escala<N>
// (PROVENDA_BENCH overrides the folder) and reused by later runs.
#include "AltaVenta.h"
#include "cli/HerramientaDatos.h"
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "data/UnidadDatos.h"
#include "engine/Interno.h"
#include "records/UnidadRegistros.h"
#include "reports/CargaListado.h"
#include "reports/ConsultasListado.h"
#include "core/Dinero.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

// Built with -DPERFIL_CALLGRIND, --solo-abrir collects only the openings
// after the first: valgrind --tool=callgrind --collect-atstart=no ...
#ifdef PERFIL_CALLGRIND
#include <valgrind/callgrind.h>
#endif

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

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

const QString Select = QStringLiteral("SELECT  c.*, co.Nombre Comercial, cl.Nombre Cliente, ap.Nombre Aparato");
const QString From = QStringLiteral("FROM Venta c, comercial co, cliente cl, aparato ap "
                                    "WHERE c.codigoCliente = cl.Codigo AND c.codigoComercial = co.Codigo "
                                    "AND c.codigoAparato = ap.Codigo");

// Raw SQLite over the four table files with the engine's functions and
// collation: statements stepped, every column of every row read.
struct Crudo {
    sqlite3* db = nullptr;
    explicit Crudo(const QString& carpeta)
    {
        sqlite3_open_v2((carpeta + QStringLiteral("/Venta.db")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        motor::interno::configura(db);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        for (const char* t : {"Comercial", "Cliente", "Aparato"}) {
            const QString sql = QStringLiteral("ATTACH '%1/%2.DB' AS %2").arg(carpeta, QString::fromLatin1(t));
            sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        }
    }
    ~Crudo() { sqlite3_close(db); }
    // Rows read; the first column of the last row in *ultimo.
    int filas(const QString& sql, const QVariantList& valores = {}, QVariant* ultimo = nullptr)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n%s\n", sqlite3_errmsg(db), qPrintable(sql));
            std::exit(2);
        }
        for (int i = 0; i < valores.size(); ++i)
            motor::interno::enlaza(st, i + 1, valores[i]);
        int n = 0;
        const int columnas = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < columnas; ++i)
                if (sqlite3_column_type(st, i) == SQLITE_TEXT)
                    sqlite3_column_text(st, i);
            if (ultimo)
                *ultimo = motor::interno::columna(st, 0, motor::FieldType::String);
            ++n;
        }
        sqlite3_finalize(st);
        return n;
    }
    void ejecuta(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

// One row of the table: the window's figure, today's and the raw one (0: none).
struct Medida {
    QString nombre;
    double nuevo = 0, hoy = 0, crudo = 0;
    QString unidad = QStringLiteral("ms");
    QString objetivo;
};

QString cifra(double v, const QString& unidad)
{
    if (v <= 0)
        return QStringLiteral("");
    const int dec = v < 1 ? 2 : v < 10 ? 1 : 0;
    return QString::number(v, 'f', dec) + QLatin1Char(' ') + unidad;
}

QString razon(double a, double b)
{
    if (a <= 0 || b <= 0)
        return QString();
    return QString::number(a / b, 'f', a / b < 0.1 ? 3 : 2) + QLatin1Char('x');
}

// The demo company of a scale, made once and kept.
QString empresaDemo(int escala, int* ventas, bool corto)
{
    QString raiz = qEnvironmentVariableIsEmpty("PROVENDA_BENCH") ? QStringLiteral("/tmp/provenda-bench")
                                                                 : qEnvironmentVariable("PROVENDA_BENCH");
    if (corto) {   // made afresh in a folder of its own
        raiz += QStringLiteral("/bench_listas");
        QDir(raiz).removeRecursively();
    }
    const QString maestra = QStringLiteral("%1/escala%2").arg(raiz).arg(escala);
    const QString marca = maestra + QStringLiteral("/hecha");
    if (!QFile::exists(marca)) {
        QDir(maestra).removeRecursively();
        QDir().mkpath(raiz);
        std::printf("Creando la empresa de demostración a escala %d en %s...\n", escala, qPrintable(maestra));
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        herramienta::OpcionesCrear op;
        op.carpeta = maestra;
        herramienta::crear(op);
        const herramienta::ResultadoDemo d = herramienta::demo(maestra, escala);
        QFile f(marca);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::number(d.ventas));
        std::printf("  %d ventas (%.1f s)\n", d.ventas, t.elapsed() / 1000.0);
    }
    QFile f(marca);
    f.open(QIODevice::ReadOnly);
    *ventas = f.readAll().toInt();
    return carpetaEmpresaEn(maestra, 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    qputenv("PROVENDA_HOME", (tmp.path() + QLatin1Char('/')).toUtf8());
    // Message boxes answered at once and printed: a failure never waits for a click.
    const QString mensajes = tmp.path() + QStringLiteral("/mensajes.txt");
    qputenv("PROVENDA_MENSAJES", mensajes.toUtf8());
    QApplication app(argc, argv);
    regional::inicializar();
    int escala = 200;
    int vueltas = 0;
    int soloAbrir = 0;   // --solo-abrir N: open and close the window N times, for a profiler
    const QStringList args = app.arguments();
    const bool corto = args.contains(QStringLiteral("--corto"));
    if (corto) {
        escala = 1;
        vueltas = 1;
    }
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--escala"))
            escala = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--vueltas"))
            vueltas = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--solo-abrir"))
            soloAbrir = args[i + 1].toInt();
    }
    if (vueltas <= 0)
        vueltas = escala >= 1000 ? 3 : 5;

    QElapsedTimer total;
    total.start();
    int ventas = 0;
    const QString carpeta = empresaDemo(escala, &ventas, corto);
    Estado().Servidor = 1;
    Estado().TipoUsuario = QStringLiteral("Administrador");
    Estado().MostrarBotonesVentanas = true;
    Estado().CambioEmpresa = PesetasPorEuro;
    Estado().FechaTrabajo = QDate(2004, 6, 15);
    crearDatos();
    Datos()->apuntarEmpresa(carpeta);
    Estado().CodigoEmpresa = 1;
    Estado().NombreEmpresa = QStringLiteral("Demostración");
    Crudo crudo(carpeta);
    const double rssInicio = rssMb();
    if (soloAbrir > 0) {
        std::vector<double> tiempos, crear, mostrar;
        for (int i = 0; i < soloAbrir; ++i) {
            QElapsedTimer t;
#ifdef PERFIL_CALLGRIND
            if (i > 0)
                CALLGRIND_TOGGLE_COLLECT;
#endif
            t.start();
            auto* w = new TFormVenta;
            crear.push_back(ms(t));
            w->show();
            mostrar.push_back(ms(t));
            QApplication::processEvents();
            tiempos.push_back(ms(t));
#ifdef PERFIL_CALLGRIND
            if (i > 0)
                CALLGRIND_TOGGLE_COLLECT;
#endif
            w->consulta()->waitForRowIds();
            w->close();
            delete w;
            QApplication::processEvents();
        }
        std::printf("primera pantalla: mediana %.2f ms en %d aperturas (creada %.2f, mostrada %.2f)\n",
                    mediana(tiempos), soloAbrir, mediana(crear), mediana(mostrar));
        return 0;
    }

    // Today's full load of a list: every row of the statement in memory.
    auto cargaHoy = [&](const QString& orden, qint64* bytes = nullptr) {
        motor::Query q;
        q.setDatabase(Datos()->DB);
        q.setSql({Select, From, QStringLiteral("ORDER BY ") + orden});
        QElapsedTimer t;
        t.start();
        q.open();
        const double r = ms(t);
        if (bytes)
            *bytes = q.memoryBytes();
        if (q.recordCount() < ventas) {
            std::fprintf(stderr, "la carga completa tiene %d filas de %d\n", q.recordCount(), ventas);
            std::exit(2);
        }
        return r;
    };

    std::vector<double> pronto;   // scrolled far before the worker got there
    std::vector<double> ids, hoyAbrir, hoyOrdenar, abrir, crudoAbrir, medio, crudoMedio, fin, crudoFin, ordenar,
        crudoOrdenar, locOrden, crudoLocOrden, locOtra, crudoLocOtra, alta, crudoAlta, informe,
        informeHoy, crudoInforme;
    qint64 bytesHoy = 0, bytesLista = 0, bytesListaFin = 0;
    int fallos = 0;   // new sales the list did not show
    double rssLista = 0;
    int pantalla = 0;

    // One opening before the rounds: Qt's one-time start-up (fonts, style,
    // glyph caches) is paid by the first window of the program, not by a list.
    {
        auto* w = new TFormVenta;
        w->show();
        QApplication::processEvents();
        w->consulta()->waitForRowIds();
        w->close();
        delete w;
        QApplication::processEvents();
    }

    // The window's rounds first, then the full loads (today's and the
    // report's): a load of a million rows just before would leave the
    // window's figures paying for its freed memory.
    for (int v = 0; v < vueltas; ++v) {

        // 1. First screen shown: from creating the window to its rows painted.
        const double rssAntes = rssMb();
        QElapsedTimer t;
        t.start();
        auto* w = new TFormVenta;
        w->show();
        QApplication::processEvents();
        abrir.push_back(ms(t));
        motor::Query* q = w->consulta();
        QTableView* grid = w->Tabla();
        if (q->recordCount() < ventas) {
            std::fprintf(stderr, "la lista tiene %d filas de %d\n", q->recordCount(), ventas);
            return 2;
        }
        const int filas = q->recordCount();
        pantalla = std::max(1, grid->viewport()->height() / std::max(1, grid->verticalHeader()->defaultSectionSize()));
        const QString limite = QStringLiteral(" LIMIT %1").arg(pantalla);
        t.start();
        crudo.filas(Select + QLatin1Char(' ') + From + QStringLiteral(" ORDER BY c.Codigo") + limite);
        crudoAbrir.push_back(ms(t));
        bytesLista = q->memoryBytes();
        rssLista = rssMb() - rssAntes;

        // 1b. At once to 40 % of the list, before the worker has read so far.
        {
            QScrollBar* b = w->barraRegistros();
            t.start();
            b->setValue(b->maximum() * 2 / 5);
            QApplication::processEvents();
            grid->viewport()->repaint();
            pronto.push_back(ms(t));
            b->setValue(0);
            QApplication::processEvents();
        }

        // 2. The ordered row identifiers, read by the list's worker while the
        //    first screen is shown; then a screen in the middle and one at the end.
        t.start();
        q->waitForRowIds();
        ids.push_back(ms(t));
        QScrollBar* barra = w->barraRegistros();
        t.start();
        barra->setValue(barra->maximum() / 2);
        QApplication::processEvents();
        grid->viewport()->repaint();
        medio.push_back(ms(t));
        const QVariant claveMedio = q->valueAt(w->modelo()->primera(), q->fieldIndex(QStringLiteral("Codigo")));
        t.start();
        crudo.filas(Select + QLatin1Char(' ') + From + QStringLiteral(" AND c.Codigo >= ? ORDER BY c.Codigo") + limite,
                    {claveMedio});
        crudoMedio.push_back(ms(t));
        t.start();
        barra->setValue(barra->maximum());
        QApplication::processEvents();
        grid->viewport()->repaint();
        fin.push_back(ms(t));
        t.start();
        crudo.filas(Select + QLatin1Char(' ') + From + QStringLiteral(" ORDER BY c.Codigo DESC") + limite);
        crudoFin.push_back(ms(t));
        bytesListaFin = q->memoryBytes();

        // 3. Re-sort by the client column, to its first screen.
        barra->setValue(0);
        QApplication::processEvents();
        t.start();
        emit grid->horizontalHeader()->sectionClicked(3);   // "Cliente"
        QApplication::processEvents();
        ordenar.push_back(ms(t));
        t.start();
        crudo.filas(Select + QLatin1Char(' ') + From + QStringLiteral(" ORDER BY Cliente, cl.rowid, c.rowid") + limite);
        crudoOrdenar.push_back(ms(t));

        // 4. Locate by prefix, one keystroke at a time: on the sort column
        //    (a client far down the list) and on another (a representative).
        auto teclas = [&](const QString& campo, const QString& texto, std::vector<double>& tiempos) {
            for (int n = 1; n <= texto.size(); ++n) {
                QElapsedTimer k;
                k.start();
                const bool hallado = q->locate(campo, texto.left(n), motor::Dataset::CaseInsensitive
                                                                         | motor::Dataset::PartialKey);
                QApplication::processEvents();
                tiempos.push_back(ms(k));
                if (!hallado) {
                    std::fprintf(stderr, "no se encuentra %s en %s\n", qPrintable(texto.left(n)), qPrintable(campo));
                    std::exit(2);
                }
            }
        };
        const QString cliente = q->valueAt(filas * 7 / 10, q->fieldIndex(QStringLiteral("Cliente"))).toString().left(5);
        const QString comercial = q->valueAt(filas * 4 / 5, q->fieldIndex(QStringLiteral("Comercial"))).toString().left(5);
        q->first();
        teclas(QStringLiteral("Cliente"), cliente, locOrden);
        for (int n = 1; n <= cliente.size(); ++n) {
            QElapsedTimer k;
            k.start();
            crudo.filas(Select + QLatin1Char(' ') + From
                            + QStringLiteral(" AND cl.Nombre >= ? ORDER BY Cliente, cl.rowid, c.rowid LIMIT 1"),
                        {cliente.left(n)});
            crudoLocOrden.push_back(ms(k));
        }
        q->first();
        teclas(QStringLiteral("Comercial"), comercial, locOtra);
        for (int n = 1; n <= comercial.size(); ++n) {
            QElapsedTimer k;
            k.start();
            crudo.filas(Select + QLatin1Char(' ') + From
                            + QStringLiteral(" AND co.Nombre LIKE ? || '%' ORDER BY Cliente, cl.rowid, c.rowid LIMIT 1"),
                        {comercial.left(n)});
            crudoLocOtra.push_back(ms(k));
        }
        emit grid->horizontalHeader()->sectionClicked(0);   // back to the code
        QApplication::processEvents();

        // 5. A new sale accepted from the list and shown in it, from the
        //    click on Aceptar; raw SQLite inserting and committing one sale
        //    gives the commit's own cost.
        alta.push_back(altaDesdeLaLista(w));
        if (w->codigoActual().toInt() <= ventas || q->recordCount() != filas + 1) {
            // Reported, and the other measures go on.
            QFile m(mensajes);
            m.open(QIODevice::ReadOnly);
            std::fprintf(stderr, "la venta nueva no está en la lista\n%s\n", m.readAll().constData());
            alta.back() = -1;
            ++fallos;
        }
        w->close();
        delete w;
        QApplication::processEvents();
        // With the window closed: no reader of this process holds the file.
        t.start();
        crudo.ejecuta("BEGIN; INSERT INTO Venta (Codigo, CodigoCliente, CodigoComercial, CodigoAparato, Importe) "
                      "VALUES (-1, '0001', '0001', '0001', 99000); COMMIT");
        crudoAlta.push_back(ms(t));
        crudo.ejecuta("DELETE FROM Venta WHERE Codigo = -1");

        std::printf("  vuelta %d/%d (%.0f s)\n", v + 1, vueltas, total.elapsed() / 1000.0);
        std::fflush(stdout);
    }
    for (int v = 0; v < vueltas; ++v) {
        hoyAbrir.push_back(cargaHoy(QStringLiteral("Codigo,Cliente"), &bytesHoy));
        hoyOrdenar.push_back(cargaHoy(QStringLiteral("Cliente,Cliente")));

        // 6. The sales listing loaded whole for a report (by representative,
        //    client and date, the fiscal year), against today's statement.
        QElapsedTimer t;
        const informes::Rangos r{"0", "99999", "0", "ZZZZ", "0", "ZZZZ", "01/01/04", "31/12/04", "0", "ZZZZ"};
        const informes::ConsultaListado c = informes::consultaListado(informes::Ventas, 1, r, true, true);
        {
            QObject dueno;
            t.start();
            motor::Dataset* d = informes::cargarListado(c, &dueno);
            informe.push_back(ms(t));
            motor::Query hoy;
            informes::prepararConsulta(&hoy, c);
            t.start();
            hoy.open();
            informeHoy.push_back(ms(t));
            if (d->recordCount() != hoy.recordCount()) {
                std::fprintf(stderr, "el listado cargado tiene %d filas y la consulta %d\n", d->recordCount(),
                             hoy.recordCount());
                return 2;
            }
        }
        t.start();
        {
            QString sql = c.sql().join(QLatin1Char(' '));
            QVariantList valores;
            static const QRegularExpression parametro(QStringLiteral(":(\\w+)"));
            for (auto it = parametro.globalMatch(sql); it.hasNext();)
                valores << c.parametros.value(it.next().captured(1));
            sql.replace(parametro, QStringLiteral("?"));
            crudo.filas(sql, valores);
        }
        crudoInforme.push_back(ms(t));
        std::printf("  cargas completas %d/%d (%.0f s)\n", v + 1, vueltas, total.elapsed() / 1000.0);
        std::fflush(stdout);
    }
    // The sales the runs added go, so the kept company stays as made.
    {
        motor::Query borra;
        borra.setDatabase(Datos()->DB);
        borra.setSql({QStringLiteral("DELETE FROM Venta WHERE Codigo > :n")});
        borra.setParam(QStringLiteral("n"), ventas);
        borra.execSql();
    }

    const double hoyA = mediana(hoyAbrir), hoyO = mediana(hoyOrdenar);
    const QList<Medida> medidas = {
        {QStringLiteral("lista de ventas: primera pantalla mostrada"), mediana(abrir), hoyA, mediana(crudoAbrir),
         QStringLiteral("ms"), QStringLiteral("≤ 5 ms")},
        {QStringLiteral("identificadores de todas las filas leídos (en segundo plano, tras la primera pantalla)"),
         mediana(ids), hoyA, 0, QStringLiteral("ms"), QString()},
        {QStringLiteral("desplazarse al 40 % nada más abrir, antes de leer los identificadores (una pantalla)"),
         mediana(pronto), hoyA, mediana(crudoMedio), QStringLiteral("ms"), QString()},
        {QStringLiteral("desplazarse a la mitad (una pantalla)"), mediana(medio), hoyA, mediana(crudoMedio),
         QStringLiteral("ms"), QStringLiteral("≤ 10 ms")},
        {QStringLiteral("desplazarse al final (una pantalla)"), mediana(fin), hoyA, mediana(crudoFin),
         QStringLiteral("ms"), QStringLiteral("≤ 10 ms")},
        {QStringLiteral("reordenar por cliente hasta la primera pantalla"), mediana(ordenar), hoyO,
         mediana(crudoOrdenar), QStringLiteral("ms"), QStringLiteral("≤ 20 ms")},
        {QStringLiteral("localizar por prefijo en la columna del orden (por tecla)"), mediana(locOrden), 0,
         mediana(crudoLocOrden), QStringLiteral("ms"), QStringLiteral("≤ 5 ms")},
        {QStringLiteral("localizar por prefijo en otra columna (por tecla)"), mediana(locOtra), 0,
         mediana(crudoLocOtra), QStringLiteral("ms"), QStringLiteral("≤ 5 ms")},
        {QStringLiteral("aceptar una venta nueva y volver a ella (crudo: insertar y confirmar una venta)%1")
             .arg(fallos ? QStringLiteral("; %1 de %2 no se grabaron").arg(fallos).arg(vueltas) : QString()),
         mediana(alta), 0, mediana(crudoAlta), QStringLiteral("ms"), QStringLiteral("≤ 50 ms más que el commit")},
        {QStringLiteral("carga completa para un listado (ventas por comercial, cliente y fecha)"), mediana(informe),
         mediana(informeHoy), mediana(crudoInforme), QStringLiteral("ms"), QStringLiteral("≤ 0.5x hoy")},
        {QStringLiteral("memoria de la lista abierta (tras ir al final)"), bytesListaFin / 1048576.0,
         bytesHoy / 1048576.0, 0, QStringLiteral("MB"), QStringLiteral("≤ 10 MB a 1.000.000")},
    };
    std::printf("\nEscala %d: %d ventas, %d filas por pantalla; medianas de %d vueltas\n", escala, ventas, pantalla,
                vueltas);
    std::printf("| medida | escala | lista | carga completa de hoy | SQLite crudo (índice, LIMIT) | frente a hoy | "
                "frente a crudo | objetivo |\n|---|---|---|---|---|---|---|---|\n");
    for (const Medida& m : medidas)
        std::printf("| %s | %d | %s | %s | %s | %s | %s | %s |\n", qPrintable(m.nombre), escala,
                    qPrintable(cifra(m.nuevo, m.unidad)), qPrintable(cifra(m.hoy, m.unidad)),
                    qPrintable(cifra(m.crudo, m.unidad)), qPrintable(razon(m.nuevo, m.hoy)),
                    qPrintable(razon(m.nuevo, m.crudo)), qPrintable(m.objetivo));
    std::printf("(lista: %.1f MB al abrir; RSS +%.0f MB al abrir la ventana, %.0f MB desde el inicio; %.1f s en total)\n",
                bytesLista / 1048576.0, rssLista, rssMb() - rssInicio, total.elapsed() / 1000.0);
    return fallos ? 1 : 0;
}
