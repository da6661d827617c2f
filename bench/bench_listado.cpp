// The sales listing of the command line and the report window at scale 200
// (100,000 sales): the listing's own query and layout (informes::listado over
// LImprimirVenta), prepared with its page count, its memory, the preview's
// first page as an image and the whole PDF, each against raw sqlite3 stepping
// the same SELECT with the same bound parameters.
#include "DemoBench.h"
#include "cli/HerramientaDatos.h"
#include "engine/Motor.h"
#include "report/Pintor.h"
#include "report/Preparacion.h"
#include "reports/ConsultasListado.h"
#include "reports/Exportar.h"
#include "reports/Listados.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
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

// Raw sqlite3: the listing's SELECT over the same table files, its parameters
// bound, every cell read.
double crudo(const QString& carpeta, const informes::ConsultaListado& c)
{
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    // The table files declare the engine's collation; byte order is close enough here.
    sqlite3_create_collation(db, "ES", SQLITE_UTF8, nullptr, [](void*, int a, const void* x, int b, const void* y) {
        const int r = std::memcmp(x, y, size_t(std::min(a, b)));
        return r ? r : a - b;
    });
    const QStringList ficheros = QDir(carpeta).entryList({"*.db", "*.DB"}, QDir::Files);
    for (const QString& tabla : {QString("Venta"), QString("Comercial"), QString("Cliente"), QString("Aparato")})
        for (const QString& f : ficheros)
            if (f.section('.', 0, 0).compare(tabla, Qt::CaseInsensitive) == 0) {
                sqlite3_stmt* at = nullptr;
                sqlite3_prepare_v2(db, QString("ATTACH ?1 AS %1").arg(tabla).toUtf8().constData(), -1, &at, nullptr);
                const QByteArray ruta = QDir(carpeta).filePath(f).toUtf8();
                sqlite3_bind_text(at, 1, ruta.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_step(at);
                sqlite3_finalize(at);
            }
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = c.sql.join(' ').toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
    for (auto it = c.parametros.cbegin(); it != c.parametros.cend(); ++it) {
        const int i = sqlite3_bind_parameter_index(st, (":" + it.key()).toUtf8().constData());
        const QVariant& v = it.value();
        if (v.typeId() == QMetaType::Bool || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            sqlite3_bind_int64(st, i, v.toLongLong());
        else {
            const QByteArray u = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toUtf8()
                                                                : v.toString().toUtf8();
            sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
    }
    qint64 n = 0, filas = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++filas;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            n += sqlite3_column_bytes(st, i) + (sqlite3_column_text(st, i) ? 1 : 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (filas < 100000)
        std::fprintf(stderr, "SELECT crudo: %lld filas\n", filas);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir tmp;
    const herramienta::ResultadoDemo demo = demoEscala200(tmp.path() + "/datos");
    QElapsedTimer t;
    t.start();

    // What the command line and the window run by default for the sales:
    // every code, representative, client and device, the fiscal year.
    informes::Rangos r;
    r.desde = "0";
    r.hasta = "100000";   // the window stops at 99999; the command line reaches the last sale
    r.desdeComercial = r.desdeCliente = r.desdeAparato = "0";
    r.hastaComercial = r.hastaCliente = r.hastaAparato = "ZZZZ";
    r.desdeFecha = "01/01/04";
    r.hastaFecha = "31/12/04";
    const informes::ConsultaListado c = informes::consultaListado(informes::Ventas, 0, r, true, true);
    motor::Query q;
    q.setFolder(demo.carpeta);
    q.setSql(c.sql);
    for (auto it = c.parametros.cbegin(); it != c.parametros.cend(); ++it)
        q.setParam(it.key(), it.value());

    informes::ParametrosListado p;
    p.etiquetaOrden = c.etiquetaOrden;
    p.empresa = informes::etiquetaEmpresa(demo.codigo, demo.nombre, QDate(2004, 1, 1), QDate(2004, 12, 31));
    p.rangos = r;
    informe::OpcionesPreparacion opciones;
    opciones.momento = QDateTime(QDate(2026, 12, 12), QTime(12, 0));
    opciones.formatoCampo = informes::formatoCampo(informes::tablaListado(informes::Ventas));

    std::vector<double> tCrudo, tConsulta, tPreparar;
    informe::InformePreparado ultimo;
    int paginas = 0;
    qint64 bytes = 0;
    double rss = 0, rssConsulta = 0;
    for (int i = 0; i < 3; ++i) {
        tCrudo.push_back(crudo(demo.carpeta, c));
        q.close();
        const double antesConsulta = rssMb();
        t.restart();
        q.open();
        tConsulta.push_back(t.nsecsElapsed() / 1e6);
        rssConsulta = std::max(rssConsulta, rssMb() - antesConsulta);
        const double antes = rssMb();
        t.restart();
        informe::InformePreparado prep = informe::preparar(informes::listado(informes::Ventas, p), &q, opciones);
        paginas = prep.numeroPaginas();
        tPreparar.push_back(t.nsecsElapsed() / 1e6);
        bytes = prep.bytes();
        rss = std::max(rss, rssMb() - antes);
        if (i == 2)
            ultimo = std::move(prep);
    }
    // What the preview does first once the listing is prepared.
    t.restart();
    const QImage primera = informe::imagenPagina(ultimo, 0, 96);
    const double tPrimera = t.nsecsElapsed() / 1e6;
    t.restart();
    bool pdfBien = true;
    try {
        exportar::exportaPdf(ultimo, tmp.filePath("ventas.pdf"));
    } catch (const Excepcion& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.mensaje()));
        pdfBien = false;
    }
    const double tPdf = t.nsecsElapsed() / 1e6;
    const double mbPdf = QFileInfo(tmp.filePath("ventas.pdf")).size() / 1048576.0;

    const double crudoMs = mediana(tCrudo);
    std::printf("filas: %d, páginas: %d\n", q.recordCount(), paginas);
    std::printf("| medida | tiempo | / SELECT crudo | objetivo |\n|---|---|---|---|\n");
    std::printf("| SELECT crudo con sqlite3 (parámetros enlazados, cada celda leída) | %.0f ms | 1x | |\n", crudoMs);
    std::printf("| abrir la consulta del listado con el motor | %.0f ms | %.2fx | |\n", mediana(tConsulta),
                mediana(tConsulta) / crudoMs);
    std::printf("| preparar el listado (%d páginas contadas) | %.0f ms | %.2fx | < 3 s |\n", paginas,
                mediana(tPreparar), mediana(tPreparar) / crudoMs);
    std::printf("| consulta + preparar | %.0f ms | %.2fx | |\n", mediana(tConsulta) + mediana(tPreparar),
                (mediana(tConsulta) + mediana(tPreparar)) / crudoMs);
    std::printf("| memoria del listado preparado (propia / RSS) | %.1f / %.1f MB | | < 300 MB |\n",
                bytes / 1048576.0, rss);
    std::printf("| memoria de la consulta abierta (propia / RSS) | %.1f / %.1f MB | | |\n",
                q.memoryBytes() / 1048576.0, rssConsulta);
    std::printf("| primera página de la vista previa (imagen a 96 ppp) | %.0f ms | %.2fx | < 1 s |\n", tPrimera,
                tPrimera / crudoMs);
    std::printf("| PDF del listado entero (una vez, %.1f MB) | %.1f s | %.1fx | < 30 s |\n", mbPdf, tPdf / 1000,
                tPdf / crudoMs);
    const bool bien = pdfBien && !primera.isNull() && mediana(tPreparar) < 3000 && rss < 300 && tPrimera < 1000
        && tPdf < 30000;
    return bien ? 0 : 1;
}
