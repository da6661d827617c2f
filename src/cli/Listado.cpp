#include "cli/Listado.h"
#include "cli/HerramientaDatos.h"

#include "core/Errores.h"
#include "core/Regional.h"
#include "data/Esquema.h"
#include "engine/Motor.h"
#include "report/Pintor.h"
#include "report/Preparacion.h"
#include "reports/CargaListado.h"
#include "reports/Exportar.h"
#include "reports/ConsultasListado.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <memory>
#include <optional>

namespace herramienta {

namespace {

struct Modo {
    int codigo;
    const char* nombre;
    unsigned filtros;
};

const Modo Modos[] = {
    {informes::Comerciales, "comerciales", FiltroCodigo},
    {informes::Usuarios, "usuarios", FiltroCodigo},
    {informes::Aparatos, "aparatos", FiltroCodigo},
    {informes::Empresas, "empresas", FiltroCodigo},
    {informes::Clientes, "clientes", FiltroCodigo},
    {informes::Cobros, "cobros", FiltroCodigo | FiltroComercial | FiltroCliente | FiltroFecha},
    {informes::Plus, "plus", FiltroCodigo},
    {informes::Ventas, "ventas",
     FiltroCodigo | FiltroComercial | FiltroCliente | FiltroFecha | FiltroAparato | FiltroCobradas},
    {informes::Gastos, "gastos", FiltroCodigo | FiltroComercial | FiltroFecha},
    {informes::Extras, "extras", FiltroCodigo | FiltroComercial | FiltroFecha},
    {informes::Facturas, "facturas", FiltroCodigo | FiltroComercial | FiltroFecha},
};

// Listings whose codes are integers start with the window's "99999" as the
// upper bound; the others with "ZZZZ".
bool codigoEntero(int modo)
{
    return modo == informes::Empresas || modo == informes::Cobros || modo == informes::Ventas
        || modo == informes::Gastos || modo == informes::Extras;
}

QString o(const QString& texto, const QString& inicial) { return texto.isNull() ? inicial : texto; }

// The window starts integer code ranges at "99999", the most its box takes;
// a company with more records than that (the 100,000th sale) would silently
// lose its last ones here, so the upper bound reaches the highest code.
QString hastaEntero(int modo, motor::Database& base)
{
    motor::Query q;
    q.setDatabase(&base);
    q.addLine(QStringLiteral("SELECT max(Codigo) FROM %1").arg(informes::tablaListado(modo)));
    q.open();
    const qint64 maximo = q.field(0)->value().toLongLong();
    q.close();
    return QString::number(std::max<qint64>(99999, maximo));
}

struct DatosEmpresa {
    QString nombre;
    QDate inicio, fin;
};

DatosEmpresa leeEmpresa(const QString& maestra, int codigo)
{
    motor::Query q;
    q.setFolder(maestra);
    q.addLine(QStringLiteral("SELECT Nombre, FechaAlta, FechaBaja FROM Empresa WHERE Codigo = :codigo"));
    q.setParam(QStringLiteral("codigo"), codigo);
    q.open();
    if (q.isEmpty())
        throw EDatabaseError(QStringLiteral("No existe la empresa %1.").arg(codigo));
    DatosEmpresa e{q.field(0)->value().toString(), q.field(1)->value().toDate(), q.field(2)->value().toDate()};
    q.close();
    return e;
}

// A default date bound as the window's date box shows it, with four digits
// when two would read back as another century.
QString textoFecha(const QDate& f)
{
    return f.year() >= 1950 && f.year() <= 2049 ? regional::fechaCorta(f) : f.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

unsigned filtrosListado(int modo)
{
    for (const Modo& m : Modos)
        if (m.codigo == modo)
            return m.filtros;
    return 0;
}

int modoListado(const QString& texto)
{
    const QString t = texto.trimmed();
    for (const Modo& m : Modos)
        if (t == QString::number(m.codigo) || t.compare(QLatin1String(m.nombre), Qt::CaseInsensitive) == 0)
            return m.codigo;
    return 0;
}

QString nombreModo(int modo)
{
    for (const Modo& m : Modos)
        if (m.codigo == modo)
            return QString::fromLatin1(m.nombre);
    return {};
}

ResultadoListado listado(const OpcionesListado& op)
{
    if (!informes::modoValido(op.modo) || filtrosListado(op.modo) == 0)
        throw Excepcion(QStringLiteral("No hay listado para el modo %1.").arg(op.modo));
    if (op.pdf.isEmpty() && op.csv.isEmpty() && op.xlsx.isEmpty())
        throw Excepcion(QStringLiteral("Indique al menos un fichero de salida (--pdf, --csv o --xlsx)."));

    // The tool's seat is the default session of every query below.
    const Origen origen = abreOrigen(op.carpeta);
    const QString& maestra = origen.maestra;
    const DatosEmpresa emp = leeEmpresa(maestra, op.empresa);
    const QString carpetaEmpresa = origen.carpetaEmpresa(op.empresa);
    origen.compruebaEmpresa(op.empresa);

    // The window's initial texts for what the command line leaves out; the
    // dates cover the company's fiscal year rather than one working day.
    informes::Rangos r;
    const informes::Rangos& t = op.rangos;
    const QString Cero = QStringLiteral("0"), Zetas = QStringLiteral("ZZZZ");
    // The queries' database named, not resolved when they open: the
    // whole-value probe asks it which mode it is in before that. One for the
    // bound and the listing alike, so the tables are made ready once.
    std::unique_ptr<motor::Database> base;
    auto baseEn = [&](const QString& carpeta) -> motor::Database& {
        if (!base || base->path() != carpeta) {
            base.reset();
            base = std::make_unique<motor::Database>(origen.sesion, QStringLiteral("Listado"));
            base->setPath(carpeta);
            base->open();
        }
        return *base;
    };
    r.desde = o(t.desde, Cero);
    r.hasta = o(t.hasta, codigoEntero(op.modo) && t.hasta.isNull()
                             ? hastaEntero(op.modo, baseEn(op.modo == informes::Empresas ? maestra : carpetaEmpresa))
                             : Zetas);
    r.desdeComercial = o(t.desdeComercial, Cero);
    r.hastaComercial = o(t.hastaComercial, Zetas);
    r.desdeCliente = o(t.desdeCliente, Cero);
    r.hastaCliente = o(t.hastaCliente, Zetas);
    r.desdeAparato = o(t.desdeAparato, Cero);
    r.hastaAparato = o(t.hastaAparato, Zetas);
    r.desdeFecha = o(t.desdeFecha, textoFecha(emp.inicio.isValid() ? emp.inicio : QDate(1900, 1, 1)));
    r.hastaFecha = o(t.hastaFecha, textoFecha(emp.fin.isValid() ? emp.fin : QDate(9999, 12, 31)));

    const informes::ConsultaListado c =
        informes::consultaListado(op.modo, op.orden - 1, r, op.cobradas, op.noCobradas);
    motor::Database& db = baseEn(c.maestra ? maestra : carpetaEmpresa);
    auto consulta = [&](motor::Query& q, const motor::ListQuery& lista) {
        q.setDatabase(&db);
        q.setList(lista);
        for (auto it = c.parametros.cbegin(); it != c.parametros.cend(); ++it)
            q.setParam(it.key(), it.value());
        q.setForwardOnly();
    };
    // Read once, forward: the rows go by one at a time, each laid out on its
    // page and written to every file asked for in the same pass, so memory
    // holds a page, never the listing.
    // By row id: the read lock on the tables lasts a chunk, not the pass,
    // so other seats' commits do not wait for the listing.
    motor::Query q;
    consulta(q, c.consulta);
    q.open();
    if (q.isEmpty())
        throw Excepcion(QStringLiteral("El listado actual no tiene datos."));
    // Amounts as the full load gives them, so each total is the sum of the rows shown.
    informes::ListadoRedondeado fuente(&q, informes::tablaListado(op.modo));

    informes::ParametrosListado p;
    p.etiquetaOrden = c.etiquetaOrden;
    p.cobradas = op.cobradas;
    p.noCobradas = op.noCobradas;
    p.empresa = informes::etiquetaEmpresa(op.empresa, emp.nombre, emp.inicio, emp.fin);
    p.rangos = r;
    const informe::Informe inf = informes::listado(op.modo, p);

    std::unique_ptr<informe::EscritorPdf> pdf;
    std::unique_ptr<exportar::EscritorCsv> csv;
    std::unique_ptr<exportar::EscritorXlsx> xlsx;
    if (!op.pdf.isEmpty())
        pdf = std::make_unique<informe::EscritorPdf>(op.pdf);
    if (!op.csv.isEmpty() || !op.xlsx.isEmpty()) {
        // Whether a real-number column holds only whole values, asked of the
        // tables before the rows are read (they cannot be read twice).
        auto todoEntero = [&](const QString& campo) {
            return informes::columnaEntera(c.sql(), c.parametros, [&](motor::Query& h) { h.setDatabase(&db); }, campo);
        };
        const exportar::Exportacion e = informes::exportacionListado(inf, fuente, todoEntero);
        if (!op.csv.isEmpty())
            csv = std::make_unique<exportar::EscritorCsv>(fuente, e, op.csv);
        if (!op.xlsx.isEmpty())
            xlsx = std::make_unique<exportar::EscritorXlsx>(fuente, e, op.xlsx);
    }

    informe::OpcionesPreparacion po;
    po.momento = op.momento.isValid() ? op.momento : QDateTime::currentDateTime();
    po.formatoCampo = informes::formatoCampo(informes::tablaListado(op.modo));
    // The page count comes from the same pass, drawn or only counted.
    if (pdf)
        po.porPagina = [&](const informe::InformePreparado& pr, int indice) { pdf->pagina(pr, indice); };
    else
        po.soloPaginas = true;
    if (csv || xlsx)
        po.porRegistro = [&] {
            if (csv)
                csv->fila();
            if (xlsx)
                xlsx->fila();
        };
    const informe::InformePreparado preparado = informe::preparar(inf, &fuente, po);

    ResultadoListado res;
    res.titulo = inf.titulo;
    res.registros = q.recordCount();
    res.paginas = preparado.numeroPaginas();
    auto absoluta = [](const QString& f) { return QDir::toNativeSeparators(QFileInfo(f).absoluteFilePath()); };
    if (pdf) {
        QString error;
        if (!pdf->cierra(&error))
            throw EInOutError(error);
        res.ficheros << absoluta(op.pdf);
    }
    if (csv) {
        csv->termina();
        res.ficheros << absoluta(op.csv);
    }
    if (xlsx) {
        xlsx->termina();
        res.ficheros << absoluta(op.xlsx);
    }
    q.close();
    return res;
}

} // namespace herramienta
