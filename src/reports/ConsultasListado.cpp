#include "reports/ConsultasListado.h"

#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "data/Esquema.h"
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
    if (!d || !d->isValid())
        throw EFiltroListado(caja, caja == EFiltroListado::DesdeFecha
                                       ? QStringLiteral("La fecha inicial \"%1\" no es una fecha válida.").arg(texto)
                                       : QStringLiteral("La fecha final \"%1\" no es una fecha válida.").arg(texto));
    return *d;
}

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
    if (orden < 0 || orden >= ops.size())
        throw Excepcion(QStringLiteral("El listado no tiene la opción de orden %1.").arg(orden + 1));

    ConsultaListado c;
    QVariantMap& p = c.parametros;
    auto textos = [&](const char* d, const char* h, const QString& vd, const QString& vh) {
        p.insert(QString::fromLatin1(d), vd);
        p.insert(QString::fromLatin1(h), vh);
    };
    // Joined listings: the joins, then the ranges in a fixed order.
    auto unido = [&](const char* select, const char* tabla, bool aparato, bool cliente, bool codigoTexto) {
        const QString t = QString::fromLatin1(tabla);
        QString from = QStringLiteral("FROM %1 c, comercial co").arg(t);
        QStringList w{QStringLiteral("co.Codigo = c.CodigoComercial")};
        QList<Union>& u = c.carga.uniones;
        u << Union{QStringLiteral("Comercial"), QStringLiteral("comercial"), QStringLiteral("CodigoComercial")};
        if (cliente) {
            from += QStringLiteral(", cliente cl");
            w << QStringLiteral("cl.Codigo = c.CodigoCliente");
            u << Union{QStringLiteral("Cliente"), QStringLiteral("cliente"), QStringLiteral("CodigoCliente")};
        }
        if (aparato) {
            from += QStringLiteral(", Aparato a");
            w << QStringLiteral("a.Codigo = c.CodigoAparato");
            u << Union{QStringLiteral("Aparato"), QStringLiteral("aparato"), QStringLiteral("CodigoAparato")};
        }
        c.sql << QString::fromLatin1(select) << from;
        const qsizetype uniones = w.size();
        if (aparato) {
            w << QStringLiteral("c.CodigoAparato BETWEEN :dAparato AND :hAparato");
            textos("dAparato", "hAparato", r.desdeAparato, r.hastaAparato);
        }
        w << QStringLiteral("c.Codigo BETWEEN :dCodigo AND :hCodigo")
          << QStringLiteral("c.CodigoComercial BETWEEN :dComercial AND :hComercial");
        if (codigoTexto)
            textos("dCodigo", "hCodigo", r.desde, r.hasta);
        else {
            p.insert(QStringLiteral("dCodigo"), entero(r.desde, EFiltroListado::Desde));
            p.insert(QStringLiteral("hCodigo"), entero(r.hasta, EFiltroListado::Hasta));
        }
        textos("dComercial", "hComercial", r.desdeComercial, r.hastaComercial);
        if (cliente) {
            w << QStringLiteral("c.CodigoCliente BETWEEN :dCliente AND :hCliente");
            textos("dCliente", "hCliente", r.desdeCliente, r.hastaCliente);
        }
        w << QStringLiteral("c.Fecha BETWEEN :dFecha AND :hFecha");
        p.insert(QStringLiteral("dFecha"), fecha(r.desdeFecha, EFiltroListado::DesdeFecha));
        p.insert(QStringLiteral("hFecha"), fecha(r.hastaFecha, EFiltroListado::HastaFecha));
        c.sql << QStringLiteral("WHERE ") + w.join(QStringLiteral(" AND "));
        // The detail alone, scanned in its own order: ties keep it, as the join's sort keeps it.
        c.carga.tablaDetalle = t;
        c.carga.sqlDetalle = {QStringLiteral("SELECT c.*, c.rowid AS _fila"), QStringLiteral("FROM %1 c NOT INDEXED").arg(t),
                              QStringLiteral("WHERE ") + w.mid(uniones).join(QStringLiteral(" AND "))};
    };
    auto simple = [&](const char* tabla) {
        c.sql << QStringLiteral("SELECT *") << QStringLiteral("FROM ") + QString::fromLatin1(tabla)
              << QStringLiteral("WHERE Codigo BETWEEN :pDesde AND :pHasta");
        textos("pDesde", "pHasta", r.desde, r.hasta);
    };

    switch (modo) {
    case Comerciales: simple("Comercial"); break;
    case Usuarios: simple("Usuario"); c.maestra = true; break;
    case Aparatos: simple("Aparato"); break;
    case Clientes: simple("Cliente"); break;
    case Plus: simple("Plus"); break;
    case Empresas:
        c.maestra = true;
        c.sql << QStringLiteral("SELECT *") << QStringLiteral("FROM Empresa")
              << QStringLiteral("WHERE Codigo BETWEEN :pDesde AND :pHasta");
        p.insert(QStringLiteral("pDesde"), entero(r.desde, EFiltroListado::Desde));
        p.insert(QStringLiteral("pHasta"), entero(r.hasta, EFiltroListado::Hasta));
        break;
    case Cobros:
        unido("SELECT c.*, co.Nombre Comercial, cl.Nombre Cliente", "cobro",
              false, true, false);
        break;
    case Ventas:
        unido("SELECT c.*, co.Nombre Comercial, cl.Nombre Cliente, a.Nombre Aparato",
              "venta", true, true, false);
        // Both or neither checked: paid and unpaid alike.
        if (cobradas != noCobradas) {
            c.sql << QStringLiteral(" AND c.Cobrada = :cobrada");
            c.carga.sqlDetalle << QStringLiteral(" AND c.Cobrada = :cobrada");
            p.insert(QStringLiteral("cobrada"), cobradas);
        }
        break;
    case Gastos: unido("SELECT c.*, co.Nombre Comercial", "gasto", false, false, false); break;
    case Extras: unido("SELECT c.*, co.Nombre Comercial", "extra", false, false, false); break;
    case Facturas: unido("SELECT c.*, co.Nombre Comercial", "factura", false, false, true); break;
    }
    c.sql << ops[orden].orderBy;
    c.etiquetaOrden = ops[orden].etiqueta;
    if (!c.carga.sqlDetalle.isEmpty()) {
        static const QRegularExpression orderBy(QStringLiteral("^\\s*ORDER\\s+BY\\s+"),
                                                QRegularExpression::CaseInsensitiveOption);
        QString terminos = ops[orden].orderBy;
        terminos.remove(orderBy);
        for (const QString& t : terminos.split(QLatin1Char(',')))
            c.carga.orden << t.trimmed();
        c.carga.parametros = p;
    }
    return c;
}

void prepararConsulta(motor::Query* q, const ConsultaListado& c)
{
    q->close();
    if (Datos())
        q->setSession(Datos()->Session1);
    if (c.maestra)
        q->setFolder(carpetaBase());
    else if (Datos())
        q->setDatabase(Datos()->DB);
    q->clearParams();
    q->setSql(c.sql);
    for (auto it = c.parametros.cbegin(); it != c.parametros.cend(); ++it)
        q->setParam(it.key(), it.value());
}

motor::Query* abrirConsulta(int modo, int orden, const Rangos& r, bool cobradas, bool noCobradas, QObject* dueno)
{
    const ConsultaListado c = consultaListado(modo, orden, r, cobradas, noCobradas);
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
        if (!carpeta.isEmpty())
            q->setFolder(carpeta);
        q->open();
        return q.release();
    }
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

motor::Dataset* cargarListado(const ConsultaListado& c, QObject* dueno) { return carga(c, {}, dueno); }

motor::Dataset* cargarListado(const ConsultaListado& c, const QString& carpeta, QObject* dueno)
{
    return carga(c, carpeta, dueno);
}

namespace {
// A field the schema shows as a postal code in some table.
bool esCodigoPostal(const QString& campo)
{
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
    if (!det)
        return e;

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
            if (const auto m = reSiNo.match(el.expresion); m.hasMatch()) {
                campo = m.captured(1);
                siNo = true;
            } else if (const auto m2 = reCampo.match(el.expresion); m2.hasMatch()) {
                campo = m2.captured(1);
            }
        }
        if (campo.isEmpty() || campo.compare(QLatin1String("Clave"), Qt::CaseInsensitive) == 0)
            continue;
        const int indice = datos.fieldIndex(campo);
        if (indice < 0)
            continue;
        const motor::Field* f = datos.field(indice);
        exportar::Columna c;
        c.campo = f->name();
        if (cab && i < cab->elementos.size())
            c.titulo = cab->elementos[i].texto.trimmed();
        if (c.titulo.endsWith(QLatin1Char(':')))
            c.titulo.chop(1);
        if (c.titulo.isEmpty())
            c.titulo = f->name();
        const int decimales = decimalesMascara(el.mascara);
        switch (f->type()) {
        case motor::FieldType::Currency:
            c.clase = Clase::Importe;
            c.decimales = decimales < 0 ? 2 : decimales;
            break;
        case motor::FieldType::Float:
            c.clase = Clase::Importe;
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
            c.digitos = esquema::FormatoCodigoPostal.size();
        }
        c.totalizar = (c.clase == Clase::Importe || c.clase == Clase::Entero)
            && sumados.contains(c.campo, Qt::CaseInsensitive);
        e.filaTotales = e.filaTotales || c.totalizar;
        e.columnas << c;
    }
    return e;
}

} // namespace informes
