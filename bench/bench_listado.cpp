// The sales listing of the command line written to XLSX, CSV and PDF, each
// format in a fresh process (time and peak RSS of that process), against
// peers in the same run, interleaved round by round:
//   - XLSX: one pass of raw sqlite3 over the same SELECT into libxlsxwriter
//     (constant memory) writing the same cells with the same formats (the
//     same sheet XML but for the column widths, which it does not measure);
//   - PDF: raw sqlite3 into a bare QPdfWriter drawing the same detail cells
//     at the same places and faces, as many rows per page as the listing;
//   - CSV: the raw SELECT alone, every cell read.
// Each peer steps the listing's own statement with its bounds and the
// engine's collation through raw sqlite3.
//
//   bench_listado --datos DIR [--rondas N] [--antes PROVENDA_DATOS] [--formatos xlsx,csv,pdf] [--orden N]
//       DIR: a COPY of a master folder with company 1 (the engine writes into
//       the files it opens). --antes: another build's data tool measured too.
//       --orden: the listing's order option (1, by code, by default), the
//       peers' statement sorted alike.
//   bench_listado --corto
//       a scale-2 demo company in $PROVENDA_BENCH/bench_listado, one round.
#include "Medida.h"
#include "cli/HerramientaDatos.h"
#include "engine/Interno.h"
#include "report/Pintor.h"
#include "reports/ConsultasListado.h"
#include "reports/Listados.h"
#include "core/EstadoAplicacion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QLocale>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// The listing's order option, from 0 (by code): the listing and its peers.
int ordenListado = 0;

// --- The peers (run in a child process) -------------------------------------

// The sales listing's own SELECT (the listing's statement, its bounds as the
// command line sets them, the engine's collation) over the company's table
// files, stepped by raw sqlite3.
struct Crudo {
    // In-memory main database that the company's table files are attached to under their table
    // names. The destructor finalizes st and then closes it.
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    // Result column index of each of the seven fields named alongside, filled by name once the
    // statement is prepared. A name the statement lacks leaves its slot at 0, the first column.
    int col[7] = {};   // Codigo, Fecha, Comercial, Cliente, Aparato, Cobrada, Importe

    // Steps run in a fixed order: open the connection, register the collation, attach the tables,
    // read the fiscal year, build and prepare the statement, bind it, and map its columns. The
    // collation and the attachments exist before the prepare, so the statement can use them.
    explicit Crudo(const QString& carpeta)
    {
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
        // SQLite hands the collation texts with byte lengths, so both lengths go to comparaEs
        // along with their pointers.
        sqlite3_create_collation(db, "ES", SQLITE_UTF8, nullptr, [](void*, int a, const void* x, int b, const void* y) {
            return motor::interno::comparaEs(static_cast<const char*>(x), a, static_cast<const char*>(y), b);
        });
        // A file matches a table by the part of its name before the first dot, compared without
        // case. For example, VENTA.DB and Venta.db both attach as Venta.
        const QStringList ficheros = QDir(carpeta).entryList({"*.db", "*.DB"}, QDir::Files);
        for (const QString& tabla : {QString("Venta"), QString("Comercial"), QString("Cliente"), QString("Aparato")})
            for (const QString& f : ficheros)
                if (f.section('.', 0, 0).compare(tabla, Qt::CaseInsensitive) == 0) {
                    sqlite3_stmt* at = nullptr;
                    // A schema alias cannot be bound, so the table name is put into the text while
                    // the path goes through ?1. ATTACH results are not checked, so a table that
                    // failed to attach first shows up when the statement below fails to prepare.
                    sqlite3_prepare_v2(db, QString("ATTACH ?1 AS %1").arg(tabla).toUtf8().constData(), -1, &at, nullptr);
                    const QByteArray ruta = QDir(carpeta).filePath(f).toUtf8();
                    sqlite3_bind_text(at, 1, ruta.constData(), -1, SQLITE_TRANSIENT);
                    sqlite3_step(at);
                    sqlite3_finalize(at);
                }
        // The company's fiscal year, as the command line takes it.
        QDate alta(1900, 1, 1), baja(9999, 12, 31);
        // Empresa.db is looked for one folder above the company folder. If it does not open, or
        // company 1 has no row, the bounds stay 1900-01-01 to 9999-12-31. A stored date that is
        // not ISO keeps only its own default.
        sqlite3* maestra = nullptr;
        const QByteArray empresa = QDir(carpeta).filePath(QStringLiteral("../Empresa.db")).toUtf8();
        if (sqlite3_open_v2(empresa.constData(), &maestra, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* e = nullptr;
            if (sqlite3_prepare_v2(maestra, "SELECT FechaAlta, FechaBaja FROM Empresa WHERE Codigo = 1", -1, &e, nullptr) == SQLITE_OK
                && sqlite3_step(e) == SQLITE_ROW) {
                const QDate a = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(e, 0))), Qt::ISODate);
                const QDate b = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(e, 1))), Qt::ISODate);
                alta = a.isValid() ? a : alta;
                baja = b.isValid() ? b : baja;
            }
            sqlite3_finalize(e);
        }
        // sqlite3_open_v2 gives back a handle even when it fails, so the handle is closed on every
        // path.
        sqlite3_close(maestra);
        // Codes run from 0 to 2000000000 and names from 0 to ZZZZ. Dates go as dd/MM/yyyy, so a
        // year starting 2004-01-01 becomes "01/01/2004".
        informes::Rangos r;
        r.desde = r.desdeComercial = r.desdeCliente = r.desdeAparato = QStringLiteral("0");
        r.hasta = QStringLiteral("2000000000");
        r.hastaComercial = r.hastaCliente = r.hastaAparato = QStringLiteral("ZZZZ");
        r.desdeFecha = alta.toString(QStringLiteral("dd/MM/yyyy"));
        r.hastaFecha = baja.toString(QStringLiteral("dd/MM/yyyy"));
        // The listing builds the SQL and its named parameters. The peer only prepares and binds
        // them, so both step the same statement.
        const informes::ConsultaListado c = informes::consultaListado(informes::Ventas, ordenListado, r, true, true);
        const QByteArray sql = c.sql().join(u' ').toUtf8();
        // A statement that does not prepare ends the child with exit code 2, which the parent
        // records as a failed measure.
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            std::exit(2);
        }
        // Each named parameter is bound at the index of its :name. Booleans and integers bind as
        // 64-bit integers, dates as ISO yyyy-MM-dd text, and anything else as its string form. A
        // name the statement lacks gives index 0, which SQLite rejects with SQLITE_RANGE, and the
        // result is not checked.
        for (auto it = c.parametros.cbegin(); it != c.parametros.cend(); ++it) {
            const int i = sqlite3_bind_parameter_index(st, (":" + it.key()).toUtf8().constData());
            const QVariant& v = it.value();
            if (v.typeId() == QMetaType::Bool || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                sqlite3_bind_int64(st, i, v.toLongLong());
            else {
                // u lives only for this iteration; SQLITE_TRANSIENT makes SQLite copy the bytes
                // before they go.
                const QByteArray u = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate).toUtf8()
                                                                    : v.toString().toUtf8();
                sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            }
        }
        // Matching ignores case. If two result columns carry the same name, the later one wins.
        const char* nombres[7] = {"Codigo", "Fecha", "Comercial", "Cliente", "Aparato", "Cobrada", "Importe"};
        for (int k = 0; k < 7; ++k)
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                if (qstricmp(sqlite3_column_name(st, i), nombres[k]) == 0)
                    col[k] = i;
    }
    ~Crudo()
    {
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    // Returns false at the end of the rows and also on any step error, so callers stop either way.
    bool paso() { return sqlite3_step(st) == SQLITE_ROW; }
    // Uses the byte count rather than a terminator. A NULL cell gives an empty string.
    QString texto(int k) const
    {
        const int i = col[k];
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    }
    // The pointer stays valid only until the next paso or the next conversion of that column.
    const char* utf8(int k) const { return reinterpret_cast<const char*>(sqlite3_column_text(st, col[k])); }
    sqlite3_int64 entero(int k) const { return sqlite3_column_int64(st, col[k]); }
    double real(int k) const { return sqlite3_column_double(st, col[k]); }
};

// The CSV peer: every cell of every row is read as text, and nothing is written.
int parSelect(const QString& carpeta)
{
    Crudo c(carpeta);
    qint64 filas = 0, n = 0;
    while (c.paso()) {
        ++filas;
        for (int i = 0; i < sqlite3_column_count(c.st); ++i)
            n += sqlite3_column_bytes(c.st, i) + (sqlite3_column_text(c.st, i) ? 1 : 0);
    }
    // The parent parses this line with "filas (\d+)". Nothing about pages is printed, so that
    // peer's page count stays -1.
    std::printf("filas %lld\n", filas);
    return n > 0 ? 0 : 1;
}

int parXlsx(const QString& carpeta, const QString& fichero)
{
    Crudo c(carpeta);
    // In constant memory mode rows must be written top-down. That is why the header is row 0, each
    // data row follows in step order, and the total comes last.
    lxw_workbook_options o{};
    o.constant_memory = LXW_TRUE;
    // tmp outlives the workbook because o.tmpdir points into its bytes until workbook_close.
    const QByteArray tmp = QFile::encodeName(QDir::tempPath());
    o.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* libro = workbook_new_opt(QFile::encodeName(fichero).constData(), &o);
    lxw_worksheet* hoja = workbook_add_worksheet(libro, "Listado");
    // The listing's formats, in its order: every cell top-aligned, texts
    // included, and the total in bold, so both write the same sheet.
    auto formato = [&](const char* numero, bool negrita) {
        lxw_format* f = workbook_add_format(libro);
        if (numero)
            format_set_num_format(f, numero);
        if (negrita)
            format_set_bold(f);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        return f;
    };
    lxw_format* negrita = formato(nullptr, true);
    lxw_format* entero = formato("0", false);
    lxw_format* fecha = formato("dd/mm/yyyy", false);
    lxw_format* texto = formato(nullptr, false);
    lxw_format* importe = formato("#,##0.00", false);
    lxw_format* total = formato("#,##0.00", true);
    const char* titulos[] = {"Código", "Fecha", "Comercial", "Cliente", "Aparato", "Cobr.", "Importe"};
    for (int i = 0; i < 7; ++i)
        worksheet_write_string(hoja, 0, lxw_col_t(i), titulos[i], negrita);
    // Freezes row 0, so the captions stay visible while scrolling.
    worksheet_freeze_panes(hoja, 1, 0);
    lxw_row_t fila = 0;
    double suma = 0;
    while (c.paso()) {
        ++fila;
        worksheet_write_number(hoja, fila, 0, double(c.entero(0)), entero);
        // Reads an ISO date text at fixed offsets: "2004-06-15" gives year 2004 at 0, month 6 at 5
        // and day 15 at 8. A NULL or shorter text leaves the cell empty.
        const char* f = c.utf8(1);
        if (f && std::strlen(f) >= 10) {
            lxw_datetime dt{std::atoi(f), std::atoi(f + 5), std::atoi(f + 8), 0, 0, 0};
            worksheet_write_datetime(hoja, fila, 1, &dt, fecha);
        }
        for (int i = 2; i < 5; ++i)
            worksheet_write_string(hoja, fila, lxw_col_t(i), c.utf8(i), texto);
        worksheet_write_string(hoja, fila, 5, c.entero(5) ? "Sí" : "No", texto);
        const double x = c.real(6);
        suma += x;
        worksheet_write_number(hoja, fila, 6, x, importe);
    }
    // Every column gets the same fixed width of 20, whatever its contents.
    for (int i = 0; i < 7; ++i)
        worksheet_set_column(hoja, lxw_col_t(i), lxw_col_t(i), 20, nullptr);
    // The total goes one row below the last data row. With 3 data rows (0-based rows 1 to 3, Excel
    // rows 2 to 4), it lands in Excel row 5 with =SUM(G2:G4).
    worksheet_write_string(hoja, fila + 1, 0, "Total", negrita);
    const QByteArray formula = QStringLiteral("=SUM(G2:G%1)").arg(fila + 1).toUtf8();
    // suma is stored as the formula's cached result, so a reader that does not recalculate still
    // shows the total.
    worksheet_write_formula_num(hoja, fila + 1, 6, formula.constData(), total, suma);
    std::printf("filas %u\n", unsigned(fila));
    // workbook_close writes the file. Its result decides the exit code, so a failed write counts
    // as a failed measure.
    return workbook_close(libro) == LXW_NO_ERROR ? 0 : 1;
}

// The detail cells of the listing's own layout, at its places and in its
// faces, filasPorPagina rows a page under the column captions.
int parPdf(const QString& carpeta, const QString& fichero, int filasPorPagina)
{
    // The report is built with default parameters and used only for its layout: bands, element
    // places and faces. No data is read through it.
    informes::ParametrosListado p;
    const informe::Informe inf = informes::listado(informes::Ventas, p);
    const informe::Banda* det = inf.bandaDeTipo(informe::TipoBanda::Detalle);
    const informe::Banda* cab = inf.bandaDeTipo(informe::TipoBanda::CabeceraColumnas);
    // Without a detail or column-caption band, or with fewer than one row per page, it returns 1
    // before any data is read.
    if (!det || !cab || filasPorPagina < 1)
        return 1;
    Crudo c(carpeta);
    QPdfWriter pdf(fichero);
    // k turns millimetres into device units: at 600 dpi, 600 / 25.4 ≈ 23.6 units per mm.
    pdf.setResolution(600);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter pintor(&pdf);
    const double k = pdf.logicalDpiX() / 25.4;
    // Each detail column's place, width, alignment, font and metrics are computed once, so the row
    // loop only measures and draws.
    struct Columna {
        double x, ancho;
        informe::Alineacion alineacion;
        QFont fuente;
        QFontMetricsF metricas;
    };
    std::vector<Columna> cols;
    // At most seven detail elements are taken, in band order, and matched by position with the
    // seven texts of each row.
    for (int i = 0; i < std::min<int>(7, int(det->elementos.size())); ++i) {
        const informe::Elemento& e = det->elementos[i];
        const QFont f = informe::fuenteEnDispositivo(e.fuente, k, &pdf);
        cols.push_back({(inf.pagina.margenIzquierdo + e.izquierda) * k, e.ancho * k, e.alineacion, f, QFontMetricsF(f, &pdf)});
    }
    // The page's other bands as the listing has them: each text in its face
    // at its place (data shown by a stand-in of its name), their lines.
    std::map<const informe::Elemento*, QFont> caras;
    // Draws band tipo with its top at y mm and returns y plus the band's height. A band the report
    // lacks returns y unchanged and draws nothing.
    auto banda = [&](informe::TipoBanda tipo, double y) {
        const informe::Banda* b = inf.bandaDeTipo(tipo);
        if (!b)
            return y;
        for (const informe::Elemento& e : b->elementos) {
            if (!e.esTexto())
                continue;
            auto it = caras.find(&e);
            if (it == caras.end())
                it = caras.emplace(&e, informe::fuenteEnDispositivo(e.fuente, k, &pdf)).first;
            pintor.setFont(it->second);
            // A plain text element draws its text. Any other element draws its texto followed by
            // its nombre.
            const QString t = e.tipo == informe::TipoElemento::Texto ? e.texto : e.texto + e.nombre;
            // drawText takes a baseline, so the top of the element is moved down by the font's
            // ascent.
            pintor.drawText(QPointF((inf.pagina.margenIzquierdo + e.izquierda) * k,
                                    y * k + (e.arriba * k) + QFontMetricsF(it->second, &pdf).ascent()), t);
        }
        if (b->lineaArriba)
            pintor.drawLine(QPointF(inf.pagina.margenIzquierdo * k, y * k),
                            QPointF((inf.pagina.ancho - inf.pagina.margenDerecho) * k, y * k));
        if (b->lineaAbajo)
            pintor.drawLine(QPointF(inf.pagina.margenIzquierdo * k, (y + b->alto) * k),
                            QPointF((inf.pagina.ancho - inf.pagina.margenDerecho) * k, (y + b->alto) * k));
        return y + b->alto;
    };
    double arriba = 0;
    // Draws the page header at the top margin, the title only on the first page, and then the
    // column captions. It sets arriba to the captions' bottom in device units, where the first
    // detail row starts. The footer is placed so its bottom sits on the bottom margin.
    auto cabecera = [&](bool primera) {
        double y = banda(informe::TipoBanda::CabeceraPagina, inf.pagina.margenSuperior);
        if (primera)
            y = banda(informe::TipoBanda::Titulo, y);
        arriba = banda(informe::TipoBanda::CabeceraColumnas, y) * k;
        if (const informe::Banda* pie = inf.bandaDeTipo(informe::TipoBanda::PiePagina))
            banda(informe::TipoBanda::PiePagina, inf.pagina.alto - inf.pagina.margenInferior - pie->alto);
    };
    // Row n's top is arriba + n × alto.
    const double alto = det->alto * k;
    // The Spanish locale groups thousands with dots: 99000 gives "99.000 Pts".
    const QLocale local(QLocale::Spanish);
    int fila = 0, paginas = 1;
    qint64 filas = 0;
    cabecera(true);
    // The font currently set on the painter, so setFont runs only when a column's face differs.
    QFont actual;
    while (c.paso()) {
        // The break comes before the row that would overflow. At 50 rows a page, 120 rows fill 3
        // pages of 50, 50 and 20.
        if (fila == filasPorPagina) {
            pdf.newPage();
            ++paginas;
            fila = 0;
            cabecera(false);
        }
        // An ISO date is shown as dd/MM/yy: "2004-06-15" becomes "15/06/04".
        const QString fecha = c.texto(1);
        const QString textos[7] = {c.texto(0),
                                   fecha.mid(8, 2) + u'/' + fecha.mid(5, 2) + u'/' + fecha.mid(2, 2),
                                   c.texto(2),
                                   c.texto(3),
                                   c.texto(4),
                                   c.entero(5) ? QStringLiteral("Sí") : QStringLiteral("No"),
                                   local.toString(c.entero(6)) + QStringLiteral(" Pts")};
        const double y = arriba + fila * alto;
        for (size_t i = 0; i < cols.size(); ++i) {
            const Columna& col = cols[i];
            // The first column always sets its font, because the bands drawn at a page break may
            // have left another on the painter.
            if (i == 0 || !(col.fuente == actual)) {
                pintor.setFont(col.fuente);
                actual = col.fuente;
            }
            double x = col.x;
            // Right alignment ends the text at the column's right edge, and centring splits the
            // slack. With width 100 and text 40, x moves by 60 and 30 respectively.
            if (col.alineacion != informe::Alineacion::Izquierda) {
                const double w = col.metricas.horizontalAdvance(textos[i]);
                x = col.alineacion == informe::Alineacion::Derecha ? col.x + col.ancho - w : col.x + (col.ancho - w) / 2;
            }
            pintor.drawText(QPointF(x, y + col.metricas.ascent()), textos[i]);
        }
        ++fila;
        ++filas;
    }
    // end() finishes the PDF file.
    pintor.end();
    // The parent reads this line with "filas (\d+)" and ", (\d+) páginas".
    std::printf("filas %lld, %d páginas\n", filas, paginas);
    return 0;
}

// --- The parent: each measure a fresh process (bench/Medida.h) ---------------

int numero(const QString& texto, const char* patron)
{
    // Returns the first capture as an integer, or -1 when the pattern does not match.
    const auto m = QRegularExpression(QString::fromUtf8(patron)).match(texto);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // QGuiApplication, needed here for fonts and QPdfWriter, runs without a display unless a
    // platform is already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto opcion = [&](const char* nombre) {
        const qsizetype i = args.indexOf(QString::fromLatin1(nombre));
        return i >= 0 ? args.value(i + 1) : QString();
    };
    // --orden is 1-based. A missing or non-numeric value reads as 0 and becomes order 1, stored
    // here as 0. It is read before the --par branch, so children use the order passed in their own
    // arguments.
    ordenListado = std::max(1, opcion("--orden").toInt()) - 1;
    const QString orden = QString::number(ordenListado + 1);
    // The same executable is re-run by the parent as a peer. The peer's result is the process exit
    // code.
    if (args.value(1) == QLatin1String("--par")) {
        const QString que = args.value(2), carpeta = args.value(3);
        if (que == QLatin1String("select"))
            return parSelect(carpeta);
        if (que == QLatin1String("xlsx"))
            return parXlsx(carpeta, args.value(4));
        if (que == QLatin1String("pdf"))
            return parPdf(carpeta, args.value(4), args.value(5).toInt());
        return 2;
    }

    const bool corto = args.contains(QLatin1String("--corto"));
    QString maestra = opcion("--datos");
    const QString antes = opcion("--antes");
    // --corto forces one round. Otherwise the default is 5, and a given value that is 0, negative
    // or not a number becomes 1.
    int rondas = corto ? 1 : std::max(1, opcion("--rondas").toInt());
    if (!corto && opcion("--rondas").isEmpty())
        rondas = 5;
    // Holds every output file and, unless PROVENDA_BENCH is set, the --corto data. It is removed
    // when main returns.
    QTemporaryDir tmp;
    if (corto) {
        const QString base = qEnvironmentVariable("PROVENDA_BENCH", tmp.path());
        maestra = base + QStringLiteral("/bench_listado/datos");
        // The demo company is made only when company 1's folder is missing; otherwise it is
        // reused.
        if (!QFileInfo::exists(carpetaEmpresaEn(maestra, 1))) {
            QDir(maestra).removeRecursively();
            herramienta::OpcionesCrear op;
            op.carpeta = maestra;
            herramienta::crear(op);
            herramienta::demo(maestra, 2);
        }
    }
    if (maestra.isEmpty() || !QFileInfo::exists(carpetaEmpresaEn(maestra, 1))) {
        std::fprintf(stderr, "Uso: bench_listado --datos COPIA_DE_CARPETA_MAESTRA [--rondas N] [--antes PROVENDA_DATOS]\n"
                             "     bench_listado --corto\n");
        return 2;
    }
    const QString empresa = carpetaEmpresaEn(maestra, 1);
    const QString yo = QCoreApplication::applicationFilePath();
    // The data tool measured is the provenda-datos beside this executable.
    const QString datos = QCoreApplication::applicationDirPath() + QStringLiteral("/provenda-datos");
    const QString salida = tmp.path();

    // What is measured, in the order each round runs it.
    struct Caso {
        Caso(QString n, QString p, QStringList a, bool l = false)
            : nombre(std::move(n)), programa(std::move(p)), args(std::move(a)), listado(l) {}
        QString nombre, programa;
        QStringList args;
        bool listado = false;
        // One sample per successful round. paginas and filas hold the last parsed run, or -1 until
        // then.
        std::vector<double> ms, mb, cpu;
        int paginas = -1, filas = -1;
    };
    std::vector<Caso> casos;
    // The output file is named after the case, with its extension taken from the flag minus the
    // dashes: "--xlsx" gives XLSX.xlsx.
    auto listado = [&](const QString& nombre, const QString& programa, const char* formato) {
        casos.push_back({nombre, programa,
                         {"listado", maestra, "--empresa", "1", "--modo", "ventas", "--orden", orden, QString::fromLatin1(formato),
                          salida + u'/' + nombre + u'.' + QString::fromLatin1(formato).mid(2)},
                         true});
    };
    // --formatos xlsx,csv,pdf (all by default): the formats measured.
    const QString formatos = opcion("--formatos").isEmpty() ? QStringLiteral("xlsx,csv,pdf") : opcion("--formatos");
    // Selection is by substring, so any --formatos text containing "pdf" selects PDF.
    const bool xlsx = formatos.contains(QLatin1String("xlsx")), csv = formatos.contains(QLatin1String("csv")),
               pdf = formatos.contains(QLatin1String("pdf"));
    // The push order is the run order within each round. The PDF listing comes before "par PDF",
    // which reads its counts.
    if (csv)
        casos.push_back({"par SELECT", yo, {"--par", "select", empresa, "--orden", orden}});
    if (xlsx) {
        casos.push_back({"par XLSX", yo, {"--par", "xlsx", empresa, salida + QStringLiteral("/par.xlsx"), "--orden", orden}});
        listado("XLSX", datos, "--xlsx");
    }
    if (csv)
        listado("CSV", datos, "--csv");
    if (pdf) {
        listado("PDF", datos, "--pdf");
        casos.push_back({"par PDF", yo, {"--par", "pdf", empresa, salida + QStringLiteral("/par.pdf"), "0", "--orden", orden}});
    }
    if (!antes.isEmpty()) {
        if (xlsx)
            listado("XLSX antes", antes, "--xlsx");
        if (csv)
            listado("CSV antes", antes, "--csv");
        if (pdf)
            listado("PDF antes", antes, "--pdf");
    }

    bool bien = true;
    QStringList cargas;
    for (int r = 0; r < rondas; ++r) {
        for (Caso& c : casos) {
            // Rows a page are the listing's rows divided by its pages, rounded up: 1000 rows on 21
            // pages gives (1000 + 20) / 21 = 48. Before any parsed page count, the value is 1.
            if (c.nombre == QLatin1String("par PDF")) {
                // As many rows a page as the listing put on its pages.
                const Caso& pdf = *std::find_if(casos.begin(), casos.end(), [](const Caso& x) { return x.nombre == "PDF"; });
                c.args[4] = QString::number(pdf.paginas > 0 ? (pdf.filas + pdf.paginas - 1) / pdf.paginas : 1);
            }
            const medida::Medida m = medida::mide(c.programa, c.args);
            const QString salida = QString::fromUtf8(m.salida);
            if (!m.bien()) {
                std::fprintf(stderr, "%s falló (código %d):\n%s\n", qPrintable(c.nombre), m.codigo, qPrintable(salida));
                bien = false;
                continue;
            }
            c.ms.push_back(m.ms);
            c.mb.push_back(m.mb);
            c.cpu.push_back(m.cpu);
            // Listings are read for "N páginas" and "N registros", peers for ", N páginas" and
            // "filas N". A line that is absent gives -1.
            c.paginas = c.listado ? numero(salida, "(\\d+) páginas?") : numero(salida, ", (\\d+) páginas");
            c.filas = c.listado ? numero(salida, "(\\d+) registros?") : numero(salida, "filas (\\d+)");
        }
        // One load reading is taken after each round, all printed together in the heading.
        cargas << medida::carga();
    }

    std::map<QString, const Caso*> por;
    for (const Caso& c : casos)
        por[c.nombre] = &c;
    // Returns the ratio of the medians of a over b, of CPU or wall time. It is 0 when either case
    // is absent or never succeeded. por[] adds a null entry for an unknown name, which the check
    // catches.
    auto ratio = [&](const QString& a, const QString& b, bool cpu) {
        const Caso* x = por[a];
        const Caso* y = por[b];
        if (!x || !y || x->ms.empty() || y->ms.empty())
            return 0.0;
        return cpu ? medida::mediana(x->cpu) / medida::mediana(y->cpu) : medida::mediana(x->ms) / medida::mediana(y->ms);
    };
    // The row count shown is the first case's last parsed count.
    std::printf("\nVentas (modo 80, orden %d), %d filas, %d ronda(s), carga: %s\n", ordenListado + 1, casos.front().filas, rondas,
                qPrintable(cargas.join(QStringLiteral(" | "))));
    // With the machine shared, a process waits for a core most of its wall
    // time: its CPU time (user + system) is the steadier measure.
    std::printf("| medida | tiempo (mediana) | CPU (mediana) | RSS pico | páginas | filas | referencia | razón tiempo | razón CPU |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
    // The peer each listing is compared with; "antes" builds use the same peers.
    const std::map<QString, QString> referencia{{"XLSX", "par XLSX"}, {"PDF", "par PDF"}, {"CSV", "par SELECT"},
                                                {"XLSX antes", "par XLSX"}, {"PDF antes", "par PDF"},
                                                {"CSV antes", "par SELECT"}};
    for (const Caso& c : casos) {
        if (c.ms.empty())
            continue;
        const auto ref = referencia.find(c.nombre);
        const bool hay = ref != referencia.end();
        // The pages cell is left blank while the count is -1. The reference and ratio cells are
        // blank for the peers themselves.
        std::printf("| %s | %.0f ms | %.0f ms | %.0f MB | %s | %d | %s | %s | %s |\n", qPrintable(c.nombre), medida::mediana(c.ms),
                    medida::mediana(c.cpu), medida::mediana(c.mb), c.paginas >= 0 ? qPrintable(QString::number(c.paginas)) : "", c.filas,
                    hay ? qPrintable(ref->second) : "",
                    hay ? qPrintable(QStringLiteral("%1x").arg(ratio(c.nombre, ref->second, false), 0, 'f', 2)) : "",
                    hay ? qPrintable(QStringLiteral("%1x").arg(ratio(c.nombre, ref->second, true), 0, 'f', 2)) : "");
    }
    // Functional checks only: every format saw the same rows and pages.
    const Caso* primero = nullptr;
    // Each present listing is compared with the first present one, in the order PDF, XLSX, CSV. A
    // difference in pages or rows marks the run as failed.
    for (const char* n : {"PDF", "XLSX", "CSV"}) {
        const Caso* c = por.count(n) ? por[n] : nullptr;
        if (!c)
            continue;
        if (!primero)
            primero = c;
        else if (c->paginas != primero->paginas || c->filas != primero->filas) {
            std::fprintf(stderr, "%s: %d páginas y %d filas; %s, %d y %d\n", n, c->paginas, c->filas,
                         qPrintable(primero->nombre), primero->paginas, primero->filas);
            bien = false;
        }
    }
    // Exit code 1 when any run failed or the formats' counts differ, and 0 otherwise.
    return bien ? 0 : 1;
}
