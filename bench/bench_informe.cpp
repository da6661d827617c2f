// Preparation of the 100,000-sale listing: a demo company at scale 200, the
// listing's four-table SELECT through the engine, then the sales layout
// prepared into pages; compared with raw sqlite3 stepping the same SELECT.
// The print window's preview of the sales listing is measured in a fresh
// process (--vista COMPANY_FOLDER): first page on screen, whole listing
// ready, peak RSS.
#include "../tests/report/Disenos.h"
#include "DemoBench.h"
#include "Medida.h"
#include "cli/HerramientaDatos.h"
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "report/Pintor.h"
#include "report/Preparacion.h"
#include "reports/UnidadImprimir.h"
#include "ui/ControlesDatos.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The listing's statement, shared by the engine queries and by the raw run: each sale joined to
// its representative, customer and device by code, within a range of sale codes and in code order.
// The engine gets it split on spaces with its named parameters bound; the raw run replaces the
// parameters in the text.
const char* const Sql =
    "SELECT c.*, co.Nombre Comercial, cl.Nombre Cliente, a.Nombre Aparato "
    "FROM venta c, comercial co, cliente cl, Aparato a "
    "WHERE co.Codigo = c.CodigoComercial AND cl.Codigo = c.CodigoCliente AND a.Codigo = c.CodigoAparato "
    "AND c.Codigo BETWEEN :dCodigo AND :hCodigo ORDER BY c.Codigo";

using medida::mediana;

// Resident memory in MB from the second field of /proc/self/statm, counted as 4096-byte pages:
// 25,600 pages give 100 MB. Returns 0 off Linux or when the file cannot be read, so the memory
// differences below then come out as zero.
double rssMb()
{
#ifdef __linux__
    QFile f("/proc/self/statm");
    if (f.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> p = f.readAll().split(' ');
        if (p.size() > 1)
            return p[1].toDouble() * 4096.0 / (1024.0 * 1024.0);
    }
#endif
    return 0;
}

// Raw sqlite3: the same SELECT over the same table files, every cell read.
double crudo(const QString& carpeta)
{
    // The timer starts before the open, so the raw figure covers opening, attaching each table
    // file, preparing, stepping and closing.
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    // An empty in-memory main database; the table files are attached to it, and the statement's
    // unqualified table names resolve to them.
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    // The table files declare the engine's collation; the order here is by number.
    sqlite3_create_collation(db, "ES", SQLITE_UTF8, nullptr, [](void*, int a, const void* x, int b, const void* y) {
        // Byte order, shorter first on a common prefix: "ab" against "abc" finds 2 equal bytes and
        // returns 2 - 3 = -1.
        const int c = std::memcmp(x, y, size_t(std::min(a, b)));
        return c ? c : a - b;
    });
    // Both extensions are listed, and each base name is matched ignoring case, so a file named
    // VENTA.DB is attached under the schema name Venta.
    const QStringList ficheros = QDir(carpeta).entryList({"*.db", "*.DB"}, QDir::Files);
    for (const QString& f : {QString("Venta"), QString("Comercial"), QString("Cliente"), QString("Aparato")}) {
        for (const QString& fich : ficheros)
            if (fich.section('.', 0, 0).compare(f, Qt::CaseInsensitive) == 0) {
                const QByteArray s = QString("ATTACH '%1' AS %2").arg(QDir(carpeta).filePath(fich), f).toUtf8();
                // The ATTACH result is not checked; a table left unattached shows up when the
                // statement is prepared below.
                sqlite3_exec(db, s.constData(), nullptr, nullptr, nullptr);
            }
    }
    sqlite3_stmt* st = nullptr;
    QByteArray sql(Sql);
    // The same range as the engine query's parameters, 0 to 999999, written into the text so
    // nothing needs binding.
    sql.replace(":dCodigo", "0").replace(":hCodigo", "999999");
    // A statement that fails to prepare, such as one naming a table whose file was not found, ends
    // the whole process with code 2.
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
    qint64 n = 0;
    // Asking for each column's bytes and text makes every cell of every row be fetched and
    // converted; n only accumulates their sizes.
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            n += sqlite3_column_bytes(st, i) + (sqlite3_column_text(st, i) ? 1 : 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return double(t.nsecsElapsed()) / 1e6;
}

// The fixture's sales design with three more fields in the "Datos" band, bound to Fecha and to the
// Comercial and Aparato columns that the statement's aliases add.
informe::Informe disenoVentas()
{
    using namespace fixtura;
    informe::Informe inf = ventas();
    informe::Banda& det = inf.banda("Datos");
    det.agrega(campo("LDBFecha", 12.7, 1.3, 14.8, "Fecha"));
    det.agrega(campo("LDBComercial", 28.3, 1.3, 40.7, "Comercial"));
    det.agrega(campo("LDBAparato", 113.2, 1.3, 43.7, "Aparato"));
    return inf;
}

// The child: the sales listing of the company in `carpeta` through the print
// window's "Pantalla", every code and the whole year; the preview is closed as
// soon as its last page is known. Prints "vista <pages> <first ms> <ready ms>".
int vista(const QString& carpeta)
{
    // Application state as the running program would hold it: the company folder pointed at, a
    // fiscal year from 1950 to 2049 so every demo date falls inside it, and a work date in 2004.
    regional::inicializar();
    Estado().Servidor = 1;
    crearDatos();
    Datos()->apuntarEmpresa(carpeta);
    Estado().CodigoEmpresa = 1;
    Estado().NombreEmpresa = QStringLiteral("Demostración");
    Estado().FechaInicioEjercicio = QDate(1950, 1, 1);
    Estado().FechaFinEjercicio = QDate(2049, 12, 31);
    Estado().FechaTrabajo = QDate(2004, 1, 1);
    auto* w = new TFormImprimir;
    w->Tag = 80;
    w->show();
    QCoreApplication::processEvents();
    // Every code up to 9999999 and the same 1950 to 2049 dates as the fiscal year, so the listing
    // covers the whole company.
    w->TxtHasta->setText(QStringLiteral("9999999"));
    ponerFechaCaja(w->TxtDesdeFecha, QDate(1950, 1, 1));
    ponerFechaCaja(w->TxtHastaFecha, QDate(2049, 12, 31));
    QElapsedTimer t;
    // -1 marks a figure not yet seen; a page count never read stays -1 and the child exits with 1.
    double primera = -1, lista = -1;
    int paginas = -1;
    // Polled: the preview is modal and its own event loop runs these.
    QTimer sondeo;
    sondeo.setInterval(5);
    // Each tick does nothing until the preview is the active modal widget. The first tick that
    // sees it sets the first-page time; later ticks wait while its "preparando" property is true,
    // then take the ready time, read the page count and close the preview, which lets the click
    // below return.
    QObject::connect(&sondeo, &QTimer::timeout, [&] {
        QWidget* v = QApplication::activeModalWidget();
        if (!v || !v->inherits("informe::TFormVistaPrevia"))
            return;
        if (primera < 0)
            primera = t.nsecsElapsed() / 1e6;
        if (v->property("preparando").toBool())
            return;
        lista = t.nsecsElapsed() / 1e6;
        // Matches a label reading exactly "de N": "de 1234" gives 1234 pages; if several labels
        // match, the last one read wins.
        static const QRegularExpression de(QStringLiteral("^de (\\d+)$"));
        for (const QLabel* l : v->findChildren<QLabel*>())
            if (const auto m = de.match(l->text()); m.hasMatch())
                paginas = m.captured(1).toInt();
        v->close();
    });
    // The timer is started before the click because the click blocks in the preview's modal loop
    // until a tick closes it; t starts just before, so both times count from the click.
    sondeo.start();
    t.start();
    w->BP->click();
    sondeo.stop();
    std::printf("vista %d %.0f %.0f\n", paginas, primera, lista);
    return paginas > 0 ? 0 : 1;
}

// Defaults: -1 pages marks a preview that was not measured, and main then fails.
struct MedidaVista {
    int paginas = -1;
    double primera = 0, lista = 0, cpu = 0, rss = 0;
};

// The preview measured in a fresh process, so its peak RSS is its own.
MedidaVista medirVista(const QString& carpeta)
{
    // The same executable in child mode, so the CPU time and peak RSS taken are those of the
    // preview alone.
    const medida::Medida h = medida::mide(QCoreApplication::applicationFilePath(), {QStringLiteral("--vista"), carpeta});
    MedidaVista m;
    // The child's line splits on spaces: "vista 12 340 2100" gives 12 pages, 340 ms to the first
    // page and 2100 ms to the whole listing. A failed child or output of any other shape leaves
    // the defaults.
    const QStringList c = QString::fromUtf8(h.salida).trimmed().split(u' ');
    if (h.bien() && c.size() == 4 && c[0] == QLatin1String("vista"))
        m = {c[1].toInt(), c[2].toDouble(), c[3].toDouble(), h.cpu, h.mb};
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    // Unless the caller chose a platform, windows are drawn offscreen, so the bench needs no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Child mode is handled first; i > 0 keeps the program's own path from counting as the flag.
    if (const qsizetype i = app.arguments().indexOf(QStringLiteral("--vista")); i > 0 && i + 1 < app.arguments().size())
        return vista(app.arguments().at(i + 1));
    QTemporaryDir tmp;
    // --corto: a scale-2 company kept in $PROVENDA_BENCH/bench_informe, one
    // round, no target enforced.
    const bool corto = app.arguments().contains(QStringLiteral("--corto"));
    herramienta::ResultadoDemo demo;
    if (corto) {
        // The master folder lives under $PROVENDA_BENCH, or the temporary folder when that is
        // unset, and is built only when company 1's folder is missing; any partial remains are
        // removed first so creation starts from nothing.
        const QString maestra = qEnvironmentVariable("PROVENDA_BENCH", tmp.path()) + QStringLiteral("/bench_informe/datos");
        if (!QFileInfo::exists(carpetaEmpresaEn(maestra, 1))) {
            QDir(maestra).removeRecursively();
            herramienta::OpcionesCrear op;
            op.carpeta = maestra;
            herramienta::crear(op);
            herramienta::demo(maestra, 2);
        }
        demo.carpeta = carpetaEmpresaEn(maestra, 1);
    } else {
        demo = demoEscala200(tmp.path() + "/datos");
    }
    const int rondas = corto ? 1 : 3;
    QElapsedTimer t;
    t.start();

    motor::Query q;
    q.setFolder(demo.carpeta);
    // setSql takes the statement as a list of words, split on single spaces.
    q.setSql(QString(Sql).split(' '));
    q.setParam("dCodigo", 0);
    q.setParam("hCodigo", 999999);

    const informe::Informe inf = disenoVentas();
    informe::OpcionesPreparacion opciones;
    // The same fixed moment for every round and for the streamed run.
    opciones.momento = QDateTime(QDate(2026, 12, 12), QTime(12, 0));
    std::vector<double> tCrudo, tConsulta, tPreparar;
    informe::InformePreparado ultimo;
    int paginas = 0;
    qint64 bytes = 0;
    double rss = 0;
    // Each round times the raw run, a fresh open of the engine query (closed first) and the
    // preparation, and records the RSS growth across the preparation; page count and byte size are
    // those of the last round, whose prepared report is kept for the image and the PDF.
    for (int i = 0; i < rondas; ++i) {
        tCrudo.push_back(crudo(demo.carpeta));
        q.close();
        t.restart();
        q.open();
        tConsulta.push_back(t.nsecsElapsed() / 1e6);
        const double antes = rssMb();
        t.restart();
        informe::InformePreparado r = informe::preparar(inf, &q, opciones);
        tPreparar.push_back(t.nsecsElapsed() / 1e6);
        paginas = r.numeroPaginas();
        bytes = r.bytes();
        // The largest growth over the rounds; rss starts at 0, so memory released during a
        // preparation never makes it negative.
        rss = std::max(rss, rssMb() - antes);
        if (i == rondas - 1)
            ultimo = std::move(r);
    }
    // What the preview does first: the first page as an image at screen size.
    t.restart();
    // Page 0 drawn at 96 dots per inch; a null image makes the run fail at the end.
    const QImage primera = informe::imagenPagina(ultimo, 0, 96);
    const double tPrimera = t.nsecsElapsed() / 1e6;
    t.restart();
    const bool pdfBien = informe::escribePdf(ultimo, tmp.filePath("ventas.pdf"));
    const double tPdf = t.nsecsElapsed() / 1e6;
    // The written file's size in MB; 0 when no file was written.
    const double mbPdf = QFileInfo(tmp.filePath("ventas.pdf")).size() / 1048576.0;
    // The same PDF streamed: a forward-only query, each page drawn as it is
    // laid out and dropped.
    motor::Query flujo;
    flujo.setFolder(demo.carpeta);
    flujo.setSql(QString(Sql).split(' '));
    flujo.setParam("dCodigo", 0);
    flujo.setParam("hCodigo", 999999);
    // Forward-only, and the porPagina callback hands each laid-out page to the writer, so the
    // pages need not all be held as they are in ultimo.
    flujo.setForwardOnly();
    const double antesFlujo = rssMb();
    t.restart();
    flujo.open();
    informe::EscritorPdf escritor(tmp.filePath("flujo.pdf"));
    informe::OpcionesPreparacion enFlujo = opciones;
    enFlujo.porPagina = [&](const informe::InformePreparado& r, int i) { escritor.pagina(r, i); };
    const int paginasFlujo = informe::preparar(inf, &flujo, enFlujo).numeroPaginas();
    // The streamed PDF counts as good only if the writer closes without error and it has as many
    // pages as the stored preparation.
    const bool flujoBien = escritor.cierra() && paginasFlujo == paginas;
    const double tFlujo = t.nsecsElapsed() / 1e6;
    // RSS growth from before the query's open to after the writer closed.
    const double rssFlujo = rssMb() - antesFlujo;
    std::printf("filas: %d, páginas: %d\n", q.recordCount(), paginas);
    std::printf("| medida | mediana de %d |\n|---|---|\n", rondas);
    std::printf("| SELECT crudo con sqlite3 (cada celda leída) | %.0f ms |\n", mediana(tCrudo));
    std::printf("| abrir la consulta con el motor | %.0f ms |\n", mediana(tConsulta));
    std::printf("| preparar el listado (páginas contadas) | %.0f ms |\n", mediana(tPreparar));
    std::printf("| preparar / SELECT crudo | %.2fx |\n", mediana(tPreparar) / mediana(tCrudo));
    std::printf("| memoria del listado preparado (propia / RSS) | %.1f / %.1f MB |\n", bytes / 1048576.0, rss);
    std::printf("| primera página de la vista previa (imagen a 96 ppp) | %.0f ms |\n", tPrimera);
    std::printf("| PDF del listado entero (una vez) | %.1f s, %.1f MB%s |\n", tPdf / 1000, mbPdf, pdfBien ? "" : " (ERROR)");
    std::printf("| consulta + PDF en flujo (una vez, %d páginas) | %.1f s, RSS +%.1f MB%s |\n", paginasFlujo, tFlujo / 1000,
                rssFlujo, flujoBien ? "" : " (ERROR)");
    // Measured after everything else, in its own process over the same company folder.
    const MedidaVista mv = medirVista(demo.carpeta);
    std::printf("| vista previa de la ventana (%d páginas): primera página / listado entero | %.0f ms / %.1f s |\n",
                mv.paginas, mv.primera, mv.lista / 1000);
    std::printf("| vista previa de la ventana: CPU / pico de RSS (proceso propio) | %.0f ms / %.0f MB |\n", mv.cpu, mv.rss);
    std::printf("(carga %s)\n", qPrintable(medida::carga()));
    // Exit 0 needs both PDFs, the first-page image and a preview page count; outside --corto the
    // median preparation must also stay under 3000 ms.
    const bool bien = pdfBien && flujoBien && !primera.isNull() && mv.paginas > 0;
    return bien && (corto || mediana(tPreparar) < 3000) ? 0 : 1;
}
