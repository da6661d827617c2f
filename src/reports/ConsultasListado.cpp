/*
 * Turns the report window's filter texts into a listing's statement, runs or loads it, and derives
 * a listing's spreadsheet columns from its layout. consultaListado checks the mode and order
 * option, then either puts one code range on a plain table or builds a join
 * (modos::consultaUnida), lists the masters to join in memory and adds its code, master and date
 * ranges; for a joined listing it also builds the detail-only statement that ListadoCargado reads.
 * prepararConsulta and carga take that result to a database or folder, and carga picks
 * ListadoCargado whenever carga.sqlDetalle is not empty. exportacionListado pairs the detail
 * band's elements with the column captions by index and totals the fields that the summary band
 * sums.
 */
#include "reports/ConsultasListado.h"

#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "data/Esquema.h"
#include "data/Modos.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <memory>

namespace informes {

namespace {

qint64 entero(const QString& texto, EFiltroListado::Caja caja)
{
    bool ok = false;
    // Surrounding blanks are ignored: " 42 " gives 42, while "4a" or an empty box throws with the
    // message for the box that was passed.
    const qint64 n = texto.trimmed().toLongLong(&ok);
    if (!ok)
        throw EFiltroListado(caja, caja == EFiltroListado::Desde
                                       ? QStringLiteral("El código inicial \"%1\" no es un número entero.").arg(texto)
                                       : QStringLiteral("El código final \"%1\" no es un número entero.").arg(texto));
    // The window's code box takes at most 99999, its initial upper bound:
    // that bound means "to the last record", or a company past 99,999
    // records would silently lose its newest ones from every listing.
    if (caja == EFiltroListado::Hasta && n == 99999)
        return std::numeric_limits<qint64>::max();
    return n;
}

QDate fecha(const QString& texto, EFiltroListado::Caja caja)
{
    // The masked box keeps its blanks as '_' or spaces: "1_/03/26" reads as
    // 1/03/26, but a year has two or four digits ("01/01/2_" is no date).
    const std::optional<QDate> d = texto.contains(QLatin1Char('/')) ? regional::leeFechaCaja(texto)
                                                                     : regional::leeFecha(texto);
    // An unreadable text and a parsed but invalid date both throw, each naming the from or to box.
    if (!d || !d->isValid())
        throw EFiltroListado(caja, caja == EFiltroListado::DesdeFecha
                                       ? QStringLiteral("La fecha inicial \"%1\" no es una fecha válida.").arg(texto)
                                       : QStringLiteral("La fecha final \"%1\" no es una fecha válida.").arg(texto));
    return *d;
}

// -1 means no mask, so the caller can pick its own default. Otherwise only the first ';' section
// counts: "#,##0.00;-#,##0.00" gives "#,##0.00", with '.' at 5 of 8, so 8-5-1 = 2 decimals;
// "#,##0" gives 0.
int decimalesMascara(const QString& mascara)
{
    if (mascara.isEmpty())
        return -1;
    const QString primera = mascara.section(QLatin1Char(';'), 0, 0);
    const qsizetype punto = primera.lastIndexOf(QLatin1Char('.'));
    return punto < 0 ? 0 : int(primera.size() - punto - 1);
}

bool todoEntero(const motor::Dataset& datos, int indice)
{
    // Reads every row by index and stops at the first fractional value. Nulls are skipped, so an
    // empty or all-null column counts as whole.
    for (int fila = 0; fila < datos.recordCount(); ++fila) {
        const QVariant v = datos.valueAt(fila, indice);
        if (!v.isNull() && std::fmod(v.toDouble(), 1.0) != 0.0)
            return false;
    }
    return true;
}

} // namespace

ConsultaListado consultaListado(int modo, int orden, const Rangos& r, bool cobradas, bool noCobradas)
{
    if (!modoValido(modo))
        throw Excepcion(QStringLiteral("No hay listado para el modo %1.").arg(modo));
    const QList<OpcionOrden> ops = ordenes(modo);
    // orden is zero-based here, but the message shows it one-based.
    if (orden < 0 || orden >= ops.size())
        throw Excepcion(QStringLiteral("El listado no tiene la opción de orden %1.").arg(orden + 1));

    ConsultaListado c;
    QVariantMap& p = c.parametros;
    motor::ListQuery& l = c.consulta;
    using Op = motor::ListQuery::Op;
    // Adds a Between filter on the main alias and binds both bounds. Each call uses its own pair
    // of names, because a repeated name would replace the earlier value in p.
    auto entre = [&](const char* columna, const char* d, const char* h, const QVariant& vd, const QVariant& vh) {
        l.filters << motor::ListQuery::Filter{l.alias, QString::fromLatin1(columna), Op::Between, QString::fromLatin1(d),
                                              QString::fromLatin1(h)};
        p.insert(QString::fromLatin1(d), vd);
        p.insert(QString::fromLatin1(h), vh);
    };
    // Joined listings: the joins, then the ranges in a fixed order.
    auto unido = [&](const char* tabla, int maestros, bool codigoTexto) {
        const QString t = QString::fromLatin1(tabla);
        // Assigning l replaces the whole query, filters included, so this has to run before any
        // entre call.
        l = modos::consultaUnida(t, maestros);
        QList<Union>& u = c.carga.uniones;
        // The salesperson master is joined for every joined listing; client and device only when
        // their flag is set.
        u << Union{QStringLiteral("Comercial"), QStringLiteral("comercial"), QStringLiteral("CodigoComercial")};
        if (maestros & modos::ConCliente)
            u << Union{QStringLiteral("Cliente"), QStringLiteral("cliente"), QStringLiteral("CodigoCliente")};
        if (maestros & modos::ConAparato) {
            u << Union{QStringLiteral("Aparato"), QStringLiteral("aparato"), QStringLiteral("CodigoAparato")};
            entre("CodigoAparato", "dAparato", "hAparato", r.desdeAparato, r.hastaAparato);
        }
        if (codigoTexto) {
            entre("Codigo", "dCodigo", "hCodigo", r.desde, r.hasta);
        } else {
            // The boxes are checked in the window's order.
            const qint64 desde = entero(r.desde, EFiltroListado::Desde);
            entre("Codigo", "dCodigo", "hCodigo", desde, entero(r.hasta, EFiltroListado::Hasta));
        }
        entre("CodigoComercial", "dComercial", "hComercial", r.desdeComercial, r.hastaComercial);
        if (maestros & modos::ConCliente)
            entre("CodigoCliente", "dCliente", "hCliente", r.desdeCliente, r.hastaCliente);
        const QDate desdeFecha = fecha(r.desdeFecha, EFiltroListado::DesdeFecha);
        entre("Fecha", "dFecha", "hFecha", desdeFecha, fecha(r.hastaFecha, EFiltroListado::HastaFecha));
        // A non-empty tablaDetalle is what later marks the listing as joined.
        c.carga.tablaDetalle = t;
    };
    auto simple = [&](const char* tabla, const QVariant& desde, const QVariant& hasta) {
        // The bounds are bound exactly as given: texts for most tables, integers only for
        // companies.
        l.table = QString::fromLatin1(tabla);
        entre("Codigo", "pDesde", "pHasta", desde, hasta);
    };

    switch (modo) {
    case Comerciales: simple("Comercial", r.desde, r.hasta); break;
    // maestra makes prepararConsulta read from carpetaBase() rather than the company database.
    case Usuarios: simple("Usuario", r.desde, r.hasta); c.maestra = true; break;
    case Aparatos: simple("Aparato", r.desde, r.hasta); break;
    case Clientes: simple("Cliente", r.desde, r.hasta); break;
    case Plus: simple("Plus", r.desde, r.hasta); break;
    case Empresas:
        c.maestra = true;
        {
            // Company codes go through entero like joined listings, so 99999 as the upper bound
            // means no upper limit.
            const qint64 desde = entero(r.desde, EFiltroListado::Desde);
            simple("Empresa", desde, entero(r.hasta, EFiltroListado::Hasta));
        }
        break;
    case Cobros: unido("cobro", modos::ConComercial | modos::ConCliente, false); break;
    case Ventas:
        unido("venta", modos::ConComercial | modos::ConCliente | modos::ConAparato, false);
        // Both or neither checked: paid and unpaid alike.
        if (cobradas != noCobradas) {
            // With only "paid" checked, cobrada is bound to true; with only "unpaid" checked,
            // cobradas is false, so it is bound to false.
            l.filters << motor::ListQuery::Filter{l.alias, QStringLiteral("Cobrada"), Op::Equal, QStringLiteral("cobrada"), {}};
            p.insert(QStringLiteral("cobrada"), cobradas);
        }
        break;
    case Gastos: unido("gasto", modos::ConComercial, false); break;
    case Extras: unido("extra", modos::ConComercial, false); break;
    case Facturas: unido("factura", modos::ConComercial, true); break;
    }
    // Safe to index here, since orden was range-checked above.
    l.sort = ops[orden].orden;
    c.etiquetaOrden = ops[orden].etiqueta;
    if (!c.carga.tablaDetalle.isEmpty()) {
        // The detail alone, scanned in its own order: ties keep it, as the
        // join's sort keeps it.
        motor::ListQuery detalle;
        detalle.table = l.table;
        detalle.alias = l.alias;
        // Every detail column, plus the rowid as _fila.
        detalle.columns = {{l.alias, QStringLiteral("*"), {}}, {l.alias, QStringLiteral("rowid"), QStringLiteral("_fila")}};
        // Same filters and parameter names, so carga.parametros = p binds them. The sort stays out
        // of the SQL and travels in carga.orden.
        detalle.filters = l.filters;
        detalle.scanMain = true;
        c.carga.sqlDetalle = detalle.sql();
        c.carga.orden = l.sort;
        c.carga.parametros = p;
    }
    return c;
}

void prepararConsulta(motor::Query* q, const ConsultaListado& c)
{
    // Closed first, since the query gets a new database, parameters and statement, and is left
    // closed.
    q->close();
    if (Datos())
        q->setSession(Datos()->Session1);
    // The master folder wins over the company database. With no open data unit a non-master query
    // gets neither.
    if (c.maestra)
        q->setFolder(carpetaBase());
    else if (Datos())
        q->setDatabase(Datos()->DB);
    // Clears earlier bindings so that no parameter from a previous listing remains.
    q->clearParams();
    q->setList(c.consulta);
    for (auto it = c.parametros.cbegin(); it != c.parametros.cend(); ++it)
        q->setParam(it.key(), it.value());
}

motor::Query* abrirConsulta(int modo, int orden, const Rangos& r, bool cobradas, bool noCobradas, QObject* dueno)
{
    const ConsultaListado c = consultaListado(modo, orden, r, cobradas, noCobradas);
    // Held by unique_ptr until open() succeeds, so a throwing open deletes the query; dueno owns
    // it only after release.
    auto q = std::make_unique<motor::Query>(dueno);
    prepararConsulta(q.get(), c);
    q->open();
    return q.release();
}

namespace {
motor::Dataset* carga(const ConsultaListado& c, const QString& carpeta, QObject* dueno)
{
    if (c.carga.sqlDetalle.isEmpty()) {
        auto q = std::make_unique<motor::Query>(dueno);
        prepararConsulta(q.get(), c);
        // A folder given overrides the database or folder that prepararConsulta chose.
        if (!carpeta.isEmpty())
            q->setFolder(carpeta);
        q->open();
        return q.release();
    }
    // Joined listings load through ListadoCargado using the detail-only statement and the master
    // list.
    auto l = std::make_unique<ListadoCargado>(dueno);
    if (!carpeta.isEmpty())
        l->setFolder(carpeta);
    else if (Datos())
        l->setDatabase(Datos()->DB);
    l->setDefinicion(c.carga);
    l->open();
    return l.release();
}
} // namespace

// An empty folder means the open company, or the master folder for users and companies.
motor::Dataset* cargarListado(const ConsultaListado& c, QObject* dueno) { return carga(c, {}, dueno); }

motor::Dataset* cargarListado(const ConsultaListado& c, const QString& carpeta, QObject* dueno)
{
    return carga(c, carpeta, dueno);
}

namespace {
// A field the schema shows as a postal code in some table.
bool esCodigoPostal(const QString& campo)
{
    // A field counts as a postal code if any table in the schema gives it that format, whichever
    // table the listing reads.
    for (const esquema::Tabla& t : esquema::tablas())
        if (const esquema::Campo* c = t.campo(campo); c && c->formato == esquema::FormatoCodigoPostal)
            return true;
    return false;
}
} // namespace

exportar::Exportacion exportacionListado(const informe::Informe& listado, const motor::Dataset& datos,
                                         const std::function<bool(const QString& campo)>& enteros)
{
    using exportar::Clase;
    using informe::TipoElemento;
    const informe::Banda* cab = listado.bandaDeTipo(informe::TipoBanda::CabeceraColumnas);
    const informe::Banda* det = listado.bandaDeTipo(informe::TipoBanda::Detalle);
    const informe::Banda* res = listado.bandaDeTipo(informe::TipoBanda::Resumen);
    exportar::Exportacion e;
    // With no detail band, the result has no columns and no totals row.
    if (!det)
        return e;

    // Captures the field summed, with an optional TC. prefix: "SUM(TC.Importe)" gives "Importe".
    // globalMatch catches several sums in one expression.
    static const QRegularExpression reSuma(QStringLiteral("SUM\\(\\s*(?:TC\\.)?(\\w+)\\s*\\)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList sumados;
    if (res)
        for (const informe::Elemento& el : res->elementos)
            if (el.tipo == TipoElemento::Expresion)
                for (auto it = reSuma.globalMatch(el.expresion); it.hasNext();)
                    sumados << it.next().captured(1);

    // Detail expressions that only show a field: "TC.Importe", "IF(TC.Cobrada,'Sí','No')".
    static const QRegularExpression reCampo(QStringLiteral("^\\s*(?:TC\\.)?(\\w+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression reSiNo(
        QStringLiteral("^\\s*IF\\(\\s*(?:TC\\.)?(\\w+)\\s*,\\s*'S[ií]'\\s*,\\s*'No'\\s*\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);

    // The layouts keep a column's caption and its detail element at the same
    // index of their bands.
    for (int i = 0; i < det->elementos.size(); ++i) {
        const informe::Elemento& el = det->elementos[i];
        QString campo;
        bool siNo = false;
        if (el.tipo == TipoElemento::Campo) {
            campo = el.campo;
        } else if (el.tipo == TipoElemento::Expresion) {
            // The IF form is tried first; a match marks the column as logical even when its field
            // type is text.
            if (const auto m = reSiNo.match(el.expresion); m.hasMatch()) {
                campo = m.captured(1);
                siNo = true;
            } else if (const auto m2 = reCampo.match(el.expresion); m2.hasMatch()) {
                campo = m2.captured(1);
            }
        }
        // Compared case-insensitively, so "CLAVE" is skipped too.
        if (campo.isEmpty() || campo.compare(QLatin1String("Clave"), Qt::CaseInsensitive) == 0)
            continue;
        const int indice = datos.fieldIndex(campo);
        // Fields the dataset lacks are skipped, not reported.
        if (indice < 0)
            continue;
        const motor::Field* f = datos.field(indice);
        exportar::Columna c;
        // The dataset's spelling of the name, so the writers' fieldIndex finds it.
        c.campo = f->name();
        if (cab && i < cab->elementos.size())
            c.titulo = cab->elementos[i].texto.trimmed();
        // "Importe:" becomes "Importe"; an empty caption falls back to the field name.
        if (c.titulo.endsWith(QLatin1Char(':')))
            c.titulo.chop(1);
        if (c.titulo.isEmpty())
            c.titulo = f->name();
        const int decimales = decimalesMascara(el.mascara);
        switch (f->type()) {
        case motor::FieldType::Currency:
            c.clase = Clase::Importe;
            // Currency with no mask defaults to 2 decimals.
            c.decimales = decimales < 0 ? 2 : decimales;
            break;
        case motor::FieldType::Float:
            c.clase = Clase::Importe;
            // The mask's decimals come first. Otherwise the caller's enteros callback decides if
            // one is given, or else the rows are read; whole values give 0 decimals, anything else
            // gives 2.
            c.decimales = decimales >= 0                      ? decimales
                        : (enteros ? enteros(f->name()) : todoEntero(datos, indice)) ? 0
                                                                                      : 2;
            break;
        case motor::FieldType::Integer:
        case motor::FieldType::AutoInc:
            c.clase = Clase::Entero;
            break;
        case motor::FieldType::Date: c.clase = Clase::Fecha; break;
        case motor::FieldType::Boolean: c.clase = Clase::Logico; break;
        default: c.clase = siNo ? Clase::Logico : Clase::Texto; break;
        }
        // A postal code is a text of five digits (03305), not an amount.
        if (esCodigoPostal(c.campo)) {
            c.clase = Clase::Texto;
            // The writers pad such a value with leading zeros to this length.
            c.digitos = esquema::FormatoCodigoPostal.size();
        }
        // Only numeric columns named in a summary SUM are totalled, so a postal code turned into
        // text is never totalled.
        c.totalizar = (c.clase == Clase::Importe || c.clase == Clase::Entero)
            && sumados.contains(c.campo, Qt::CaseInsensitive);
        // One totalled column is enough to add the totals row.
        e.filaTotales = e.filaTotales || c.totalizar;
        e.columnas << c;
    }
    return e;
}

} // namespace informes
