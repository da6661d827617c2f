// Reading what a settlement is calculated from: one reader per source
// (representatives, devices, bonus types, the ledger, clients, sales, extras,
// expenses and collections), each into the compact records of Registros.
// Nothing here writes.
#include "core/Ini.h"
#include "data/Esquema.h"
#include "liquidacion/LiquidacionInterno.h"

#include <QByteArrayView>
#include <QDir>

namespace liquidacion::interno {

using motor::Statement;

// ------------------------------------------------------------------ policy and company

QString textoDevengo(Devengo d)
{
    switch (d) {
    case Devengo::Fecha: return QStringLiteral("Fecha");
    case Devengo::FechaInstalacion: return QStringLiteral("FechaInstalacion");
    case Devengo::Cobrada: return QStringLiteral("Cobrada");
    }
    return {};
}

// Case-insensitive; any other text, including an empty one, gives Fecha. For example, "cobrada"
// gives Cobrada and "Instalacion" gives Fecha.
Devengo leeDevengo(const QString& t)
{
    if (t.compare(QLatin1String("FechaInstalacion"), Qt::CaseInsensitive) == 0)
        return Devengo::FechaInstalacion;
    if (t.compare(QLatin1String("Cobrada"), Qt::CaseInsensitive) == 0)
        return Devengo::Cobrada;
    return Devengo::Fecha;
}

// Only "Mes", in any case, gives Mes; every other text, including an empty one, gives Trimestre.
Periodo leePeriodo(const QString& t)
{
    return t.compare(QLatin1String("Mes"), Qt::CaseInsensitive) == 0 ? Periodo::Mes : Periodo::Trimestre;
}

namespace {
// Keeps the default accrual and period of a new Politica and takes the VAT and withholding
// percentages from the application's ini file, falling back to their defaults.
Politica politicaPorDefecto()
{
    Politica p;
    p.porcentajeIVA = leFloatINI(ini::Aplicacion, ini::PIva, ini::DefPIva);
    p.porcentajeIRPF = leFloatINI(ini::Aplicacion, ini::PRetencion, ini::DefPRetencion);
    return p;
}
} // namespace

// The defaults are used when the policy table is missing or has no rows. Otherwise only the row
// with the lowest Codigo counts, and its percentages replace the ini values entirely.
Politica leePolitica(Conexion& c)
{
    if (!c.tiene(QStringLiteral("PoliticaComision")))
        return politicaPorDefecto();
    Statement s(c.db(), QStringLiteral("SELECT Devengo, Periodo, PorcentajeIVA, PorcentajeRetencion FROM PoliticaComision "
                                       "ORDER BY Codigo LIMIT 1"));
    if (!s.step())
        return politicaPorDefecto();
    Politica p;
    p.devengo = leeDevengo(s.text(0));
    p.periodo = leePeriodo(s.text(1));
    p.porcentajeIVA = s.real(2);
    p.porcentajeIRPF = s.real(3);
    return p;
}

DatosEmpresa leeEmpresa(const Contexto& c)
{
    // The trailing slash is added so the folder can be joined directly with table file names.
    QString maestra = c.carpetaMaestra;
    if (!maestra.endsWith(QLatin1Char('/')))
        maestra += QLatin1Char('/');
    // Without a session in the context the default session is used. When that session names a
    // server, the tables are not files in the folder, so the file check is skipped.
    motor::Session* sesion = c.sesion ? c.sesion : motor::Session::defaultSession();
    const bool enServidor = sesion && !sesion->server().isEmpty();
    if (!enServidor && !esquema::existeFichero(maestra, esquema::tabla(QStringLiteral("Empresa"))))
        throw ELiquidacion(QStringLiteral("La carpeta %1 no es una carpeta maestra (falta Empresa.db).")
                               .arg(QDir::toNativeSeparators(maestra)));
    motor::Query q;
    if (c.sesion)
        q.setSession(c.sesion);
    q.setFolder(maestra);
    q.setSql({QStringLiteral("SELECT Nombre, Domicilio, Poblacion, Provincia, CIF, Telefono, CP, Moneda, Cambio"),
              QStringLiteral("FROM Empresa WHERE Codigo = :codigo")});
    q.setParam(QStringLiteral("codigo"), c.empresa);
    q.open();
    if (q.isEmpty())
        throw ELiquidacion(QStringLiteral("No existe la empresa %1.").arg(c.empresa));
    DatosEmpresa e;
    e.nombre = q.field(0)->asString();
    e.domicilio = q.field(1)->asString();
    e.poblacion = q.field(2)->asString();
    e.provincia = q.field(3)->asString();
    e.cif = q.field(4)->asString();
    e.telefono = q.field(5)->asString();
    e.cp = q.field(6)->value();
    e.textoMoneda = q.field(7)->asString();
    e.moneda.euros = esEuros(e.textoMoneda);
    // A null, zero or negative rate falls back to PesetasPorEuro, so later conversions never
    // divide by zero.
    const double cambio = q.field(8)->isNull() ? 0.0 : q.field(8)->asFloat();
    e.moneda.cambio = cambio > 0 ? cambio : PesetasPorEuro;
    q.close();
    return e;
}

// ------------------------------------------------------------------ records

void Ids::crece(size_t n)
{
    // Rehashes every used slot into a table of n slots. Indexes are masked with n - 1, so n must
    // be a power of two. A key of 0 marks an empty slot and is never carried over. Collisions move
    // to the next slot, wrapping around: with n = 8 and a mix of 13, the slot is 5, then 6, 7, 0.
    std::vector<quint64> claves(n, 0);
    std::vector<qint32> ids(n, 0);
    for (size_t j = 0; j < m_claves.size(); ++j) {
        if (m_claves[j] == 0)
            continue;
        size_t i = mezcla(m_claves[j]) & (n - 1);
        while (claves[i] != 0)
            i = (i + 1) & (n - 1);
        claves[i] = m_claves[j];
        ids[i] = m_ids[j];
    }
    m_claves = std::move(claves);
    m_ids = std::move(ids);
}

qint32 Registros::comercial(std::string_view v)
{
    // The lambda appends the new text to the dictionary and returns its position, so a
    // representative's id is always an index into dic->comerciales.
    return idComercial.id(v, [this](QString s) {
        dic->comerciales.push_back(std::move(s));
        return qint32(dic->comerciales.size() - 1);
    });
}

qint32 Registros::aparato(std::string_view v)
{
    // Also appends an empty Aparato record, so aparatos stays indexed in step with dic->aparatos.
    // Only leeAparatos sets existe, so devices seen only in sales or the ledger keep it unset.
    return idAparato.id(v, [this](QString s) {
        dic->aparatos.push_back({std::move(s), QString()});
        aparatos.emplace_back();
        return qint32(dic->aparatos.size() - 1);
    });
}

qint32 Registros::cliente(std::string_view v)
{
    return idCliente.id(v, [this](QString s) {
        dic->clientes.push_back({std::move(s), QString()});
        return qint32(dic->clientes.size() - 1);
    });
}

qint32 Registros::nombre(std::string_view v)
{
    return idNombre.id(v, [this](QString s) {
        dic->nombres.push_back(std::move(s));
        return qint32(dic->nombres.size() - 1);
    });
}

Libro& Registros::libro(qint32 comercial)
{
    // Grows the vector up to the id, so every id has a book, including default ones for ids never
    // read from Liquidacion.
    if (size_t(comercial) >= libros.size())
        libros.resize(size_t(comercial) + 1);
    return libros[size_t(comercial)];
}

const Venta* Registros::venta(qint64 codigo) const
{
    // Binary search over porCodigo, which is sorted by sale code only in agrupaRegistros; it must
    // not be called before that. Returns null for an unknown code.
    auto it = std::lower_bound(porCodigo.begin(), porCodigo.end(), codigo,
                               [this](qint32 i, qint64 c) { return ventas[size_t(i)].codigo < c; });
    return it != porCodigo.end() && ventas[size_t(*it)].codigo == codigo ? &ventas[size_t(*it)] : nullptr;
}

Tramo<EstadoVenta> Registros::estadosDe(qint32 c) const
{
    // Relies on estados being sorted by representative, as leeLineasDelLibro leaves it. A
    // representative without ledger sales gets an empty range.
    auto b = std::lower_bound(estados.begin(), estados.end(), c,
                              [](const EstadoVenta& e, qint32 x) { return e.comercial < x; });
    auto e = std::upper_bound(b, estados.end(), c, [](qint32 x, const EstadoVenta& e) { return x < e.comercial; });
    return {estados.data() + (b - estados.begin()), estados.data() + (e - estados.begin())};
}

namespace {

// Text read without a QString: valid until the next step.
std::string_view vista(const Statement& s, int c)
{
    // The view points into the statement's own buffer. It must not be kept past the next step.
    const QByteArrayView v = s.utf8(c);
    return std::string_view(v.data(), size_t(v.size()));
}

qint64 entero(std::string_view v)
{
    // Any text that is not a whole number, such as "12a" or an empty one, gives 0.
    bool ok = false;
    const qint64 n = QByteArrayView(v.data(), qsizetype(v.size())).toLongLong(&ok);
    return ok ? n : 0;
}

// Dates are stored as ISO text; read by hand into days, as there is one per row.
qint32 diaDe(const Statement& s, int c)
{
    const std::string_view p = vista(s, c);
    // Null, empty or short texts count as no date.
    if (p.size() < 10)
        return SinFecha;
    auto num = [&p](int i, int n) {
        int v = 0;
        for (int k = i; k < i + n; ++k) {
            if (p[size_t(k)] < '0' || p[size_t(k)] > '9')
                return -1;
            v = v * 10 + (p[size_t(k)] - '0');
        }
        return v;
    };
    // The fast path reads the digit groups at positions 0-3, 5-6 and 8-9. Any other character
    // there, or a separator that is not '-', sends the first ten characters through QDate's ISO
    // parser instead.
    const int a = num(0, 4), m = num(5, 2), d = num(8, 2);
    if (a < 0 || m < 0 || d < 0 || p[4] != '-' || p[7] != '-')
        return dia(QDate::fromString(QString::fromUtf8(p.data(), qsizetype(p.size())).left(10), Qt::ISODate));
    return dia(QDate(a, m, d));
}

// " AND <campo> = :comercial" when one representative is asked for.
QString filtro(const QString& campo, const QString& comercial)
{
    // The placeholder name must match the one ponComercial binds. Both must be given the same
    // comercial, or the statement will have an unbound or missing parameter.
    return comercial.isEmpty() ? QString() : QStringLiteral(" AND %1 = :comercial").arg(campo);
}

void ponComercial(Statement& s, const QString& comercial)
{
    if (!comercial.isEmpty())
        s.bind(QStringLiteral("comercial"), comercial);
}

// Moneda::de for a million amounts that repeat: each distinct one rounded
// and converted once (a conversion reads the rate digit by digit).
class Conversor {
public:
    explicit Conversor(const Moneda& m) : m_m(m) {}
    // The amount pair at columns col (pesetas) and col + 1 (euros) of a row.
    void de(const Statement& s, int col, qint64& pts, qint64& cts)
    {
        // Picks the column in the company's own currency: col + 1 when the company works in euros.
        // A null there goes through Moneda::valor on the pair, uncached.
        const int propio = m_m.euros ? col + 1 : col;
        if (s.isNull(propio)) {
            m_m.de(m_m.valor(s, col), pts, cts);
            return;
        }
        const double v = s.real(propio);
        quint64 k;
        // The double's bit pattern is the key. Values with different bits, such as 0.0 and -0.0,
        // get separate entries, which is harmless.
        std::memcpy(&k, &v, sizeof k);
        // Direct-mapped cache with 4093 slots. A colliding amount overwrites the slot, and the
        // full key is compared before use, so collisions cost time but never give a wrong amount.
        Entrada& e = m_cache[(k ^ (k >> 29)) % Tamano];
        if (!e.usada || e.clave != k) {
            e.clave = k;
            e.usada = true;
            // Rounds to the company's currency units and then derives both the pesetas and the
            // cents, once per distinct amount.
            m_m.de(dinero(v, m_m.euros), e.pts, e.cts);
        }
        pts = e.pts;
        cts = e.cts;
    }

private:
    static constexpr size_t Tamano = 4093;
    struct Entrada {
        quint64 clave = 0;
        qint64 pts = 0, cts = 0;
        bool usada = false;
    };
    const Moneda& m_m;
    std::vector<Entrada> m_cache = std::vector<Entrada>(Tamano);
};

// Reorders v by group (keeping each group's order) and gives where each starts.
template <class T, class Clave>
std::vector<qint32> agrupa(std::vector<T>& v, size_t grupos, Clave clave)
{
    // A counting sort. Keys must lie in [0, grupos). For keys [1, 0, 1] and 2 groups, the counts
    // are [0, 1, 2] and the running sums [0, 1, 3]. Group 0 is then [0, 1) and group 1 is [1, 3).
    // The last entry always equals v.size().
    std::vector<qint32> inicio(grupos + 1, 0);
    for (const T& x : v)
        ++inicio[size_t(clave(x)) + 1];
    for (size_t g = 0; g < grupos; ++g)
        inicio[g + 1] += inicio[g];
    std::vector<T> o(v.size());
    std::vector<qint32> pos(inicio.begin(), inicio.end() - 1);
    // Moving elements in their original order keeps the order within each group.
    for (T& x : v)
        o[size_t(pos[size_t(clave(x))]++)] = std::move(x);
    v = std::move(o);
    return inicio;
}

void leeComerciales(Conexion& c, const QString& comercial, Registros& d)
{
    // Each Resumen and its interned id are appended together, so comerciales[i] and
    // idComerciales[i] refer to the same representative.
    Statement s(c.db(), QStringLiteral("SELECT Codigo, Nombre, NIF, IVA FROM Comercial WHERE 1 = 1%1 ORDER BY Codigo")
                            .arg(filtro(QStringLiteral("Codigo"), comercial)));
    ponComercial(s, comercial);
    while (s.step()) {
        Resumen r;
        r.comercial = s.text(0);
        r.nombre = s.text(1);
        r.nif = s.text(2);
        r.conIVA = s.integer(3) != 0;
        d.comerciales << r;
        d.idComerciales.push_back(d.comercial(vista(s, 0)));
    }
    // Only a representative that was asked for and not found is an error. An empty table with no
    // filter just leaves the list empty.
    if (!comercial.isEmpty() && d.comerciales.isEmpty())
        throw ELiquidacion(QStringLiteral("No existe ningún comercial con el código: %1").arg(comercial));
}

void leeAparatos(Conexion& c, Registros& d)
{
    const Moneda& m = d.empresa.moneda;
    Statement s(c.db(), QStringLiteral("SELECT Codigo, Nombre, ImporteComision, ImporteComisionE, Plus FROM Aparato"));
    while (s.step()) {
        const qint32 i = d.aparato(vista(s, 0));
        d.dic->aparatos[size_t(i)].nombre = s.text(1);
        Aparato& a = d.aparatos[size_t(i)];
        // The commission pair in columns 2 and 3 is read in the company's currency and split into
        // both units.
        m.de(m.valor(s, 2), a.pts, a.cts);
        a.plus = s.integer(4) != 0;
        a.existe = true;
    }
}

void leePluses(Conexion& c, Registros& d)
{
    Statement s(c.db(), QStringLiteral("SELECT Codigo, Nombre, NVentasD, NVentasH, Importe, ImporteE FROM Plus "
                                       "ORDER BY NVentasD, Codigo"));
    while (s.step())
        d.pluses << TipoPlus{s.text(0), s.text(1), s.real(2), s.isNull(3) ? 1e12 : s.real(3),
                             d.empresa.moneda.valor(s, 4)};
}

// The settlements: each representative's last, the start of the first and
// the negative base the last one carried.
void leeLiquidaciones(Conexion& c, const QString& comercial, Registros& d)
{
    if (!c.tiene(QStringLiteral("Liquidacion")))
        return;
    Statement s(c.db(), QStringLiteral("SELECT Codigo, CodigoComercial, Desde, ArrastreSiguiente, ArrastreSiguienteE "
                                       "FROM Liquidacion WHERE 1 = 1%1 ORDER BY Codigo")
                            .arg(filtro(QStringLiteral("CodigoComercial"), comercial)));
    ponComercial(s, comercial);
    while (s.step()) {
        // Rows come in code order, so ultima and the carried negative base end up as those of the
        // highest-coded settlement. inicio instead keeps the earliest valid Desde.
        Libro& l = d.libro(d.comercial(vista(s, 1)));
        l.ultima = int(s.integer(0));
        const qint32 inicio = diaDe(s, 2);
        if (l.inicio == SinFecha || (inicio != SinFecha && inicio < l.inicio))
            l.inicio = inicio;
        unidades(s.real(3), s.real(4), l.arrastrePts, l.arrastreCts);
    }
}

// The ledger's lines in the order they were written: what each
// representative holds paid for each sale, the bonuses paid by period, and
// the extras and expenses settled.
void leeLineasDelLibro(Conexion& c, const QString& comercial, Registros& d)
{
    if (!c.tiene(QStringLiteral("LineaLiquidacion")))
        return;
    const Moneda& m = d.empresa.moneda;
    Statement s(c.db(), QStringLiteral("SELECT Liquidacion, CodigoComercial, TablaOrigen, CodigoOrigen, PeriodoDesde, "
                                       "NVentas, Importe, ImporteE, Pagada, AparatoPagado, Pagado, PagadoE, FechaDevengo "
                                       "FROM LineaLiquidacion WHERE TablaOrigen IN ('Venta', 'Plus', 'Extra', 'Gasto')%1 "
                                       "ORDER BY Codigo")
                            .arg(filtro(QStringLiteral("CodigoComercial"), comercial)));
    ponComercial(s, comercial);
    // Counts the sale lines in written order, so a later line always has a larger orden. The sort
    // below relies on this.
    qint32 orden = 0;
    while (s.step()) {
        const qint32 com = d.comercial(vista(s, 1));
        const std::string_view origen = vista(s, 2);
        if (origen == "Venta") {
            EstadoVenta e;
            e.comercial = com;
            e.venta = entero(vista(s, 3));
            e.orden = orden++;
            e.pagada = s.integer(8) != 0;
            e.aparato = d.aparato(vista(s, 9));
            unidades(s.real(10), s.real(11), e.pts, e.cts);
            e.devengo = diaDe(s, 12);
            e.liquidacion = int(s.integer(0));
            // With one representative, the list is filled after the loop from every
            // representative's lines instead.
            if (comercial.isEmpty())
                d.ventasEnLibro.push_back(e.venta);
            d.estados.push_back(e);
        } else if (origen == "Plus") {
            // Keyed by period start and bonus code. Amounts of repeated lines add up, while the
            // number of sales is the last line's.
            PlusPagado& p = d.libro(com).plus[{diaDe(s, 4), s.text(3)}];
            p.importe += dinero(s.real(m.euros ? 7 : 6), m.euros).unidades();
            p.ventas = int(s.integer(5));
        } else if (origen == "Extra") {
            d.libro(com).extras.push_back(entero(vista(s, 3)));
        } else {
            d.libro(com).gastos.push_back(entero(vista(s, 3)));
        }
    }
    // One state per representative and sale: the last line written.
    std::sort(d.estados.begin(), d.estados.end(), [](const EstadoVenta& a, const EstadoVenta& b) {
        // Within one representative and sale, the highest orden comes first, and unique keeps that
        // first element. With lines ordered 3 and 7 for the same sale, 7 survives.
        return a.comercial != b.comercial ? a.comercial < b.comercial
             : a.venta != b.venta         ? a.venta < b.venta
                                          : a.orden > b.orden;
    });
    d.estados.erase(std::unique(d.estados.begin(), d.estados.end(),
                                [](const EstadoVenta& a, const EstadoVenta& b) {
                                    return a.comercial == b.comercial && a.venta == b.venta;
                                }),
                    d.estados.end());
    for (Libro& l : d.libros) {
        std::sort(l.extras.begin(), l.extras.end());
        std::sort(l.gastos.begin(), l.gastos.end());
    }
    // With one representative read, the sales paid to any other too.
    if (!comercial.isEmpty()) {
        // Covers every representative, so a sale already paid to someone else is still known to be
        // in the ledger.
        Statement t(c.db(), QStringLiteral("SELECT DISTINCT CodigoOrigen FROM LineaLiquidacion WHERE TablaOrigen = 'Venta'"));
        while (t.step())
            d.ventasEnLibro.push_back(entero(vista(t, 0)));
    }
}

void leeClientes(Conexion& c, Registros& d)
{
    // Interns every client of the table before any sale or collection does, so their names are
    // filled in. Clients met only later keep an empty name.
    Statement s(c.db(), QStringLiteral("SELECT Codigo, Nombre FROM Cliente"));
    while (s.step())
        d.dic->clientes[size_t(d.cliente(vista(s, 0)))].nombre = s.text(1);
}

// Sales of the representatives, and those the ledger holds paid to them
// that now belong to another or are gone.
void leeVentas(Conexion& c, const QString& comercial, Registros& d)
{
    QString sql = QStringLiteral("SELECT v.Codigo, v.CodigoComercial, v.CodigoAparato, v.CodigoCliente, v.Fecha, "
                                 "v.FechaInstalacion, v.Cobrada FROM Venta v");
    if (!comercial.isEmpty()) {
        // With one representative, the query also takes sales the ledger holds paid to them that
        // now carry another code. CodigoOrigen is text, hence the cast. The one bound :comercial
        // serves both uses.
        sql += QStringLiteral(" WHERE v.CodigoComercial = :comercial");
        if (c.tiene(QStringLiteral("LineaLiquidacion")))
            sql += QStringLiteral(" OR v.Codigo IN (SELECT CAST(CodigoOrigen AS INTEGER) FROM LineaLiquidacion "
                                  "WHERE TablaOrigen = 'Venta' AND CodigoComercial = :comercial)");
    }
    Statement s(c.db(), sql);
    ponComercial(s, comercial);
    while (s.step()) {
        Venta v;
        v.codigo = s.integer(0);
        v.comercial = d.comercial(vista(s, 1));
        v.aparato = d.aparato(vista(s, 2));
        v.cliente = d.cliente(vista(s, 3));
        v.fecha = diaDe(s, 4);
        v.instalacion = diaDe(s, 5);
        v.cobrada = s.integer(6) != 0;
        d.ventas.push_back(v);
    }
    // The page cache of a table read through is no use any more.
    c.liberaCache();
}

// Extras, expenses (named) or collections (with a client and a kind) of
// [desde, hasta].
struct Apuntes {
    QString tabla;
    bool cobros = false;
    QDate desde, hasta;
    QString comercial;
};

void leeApuntes(Conexion& c, const Apuntes& a, Registros& d, std::vector<Apunte>& destino)
{
    // Read in the table's order and sorted here: through the date index a
    // year of a large table is a random read per row.
    const QString sql = a.cobros
        ? QStringLiteral("SELECT a.Codigo, a.CodigoComercial, a.TipoCobro, a.Fecha, a.Importe, a.ImporteE, "
                         "a.CodigoCliente FROM Cobro a "
                         "WHERE +a.Fecha >= :desde AND +a.Fecha <= :hasta%1")
              .arg(filtro(QStringLiteral("a.CodigoComercial"), a.comercial))
        : QStringLiteral("SELECT Codigo, CodigoComercial, Nombre, Fecha, Importe, ImporteE FROM %1 "
                         "WHERE +Fecha >= :desde AND +Fecha <= :hasta%2")
              .arg(a.tabla, filtro(QStringLiteral("CodigoComercial"), a.comercial));
    // Only the rows appended by this call are sorted; earlier contents of destino keep their
    // place.
    const size_t primero = destino.size();
    const Moneda& m = d.empresa.moneda;
    Statement s(c.db(), sql);
    // An invalid start is replaced by year 1, so there is in effect no lower limit. The end date
    // is bound as given.
    s.bind(QStringLiteral("desde"), a.desde.isValid() ? QVariant(a.desde) : QVariant(QDate(1, 1, 1)));
    s.bind(QStringLiteral("hasta"), a.hasta);
    ponComercial(s, a.comercial);
    Conversor conversor(m);
    while (s.step()) {
        Apunte x;
        x.codigo = s.integer(0);
        x.comercial = d.comercial(vista(s, 1));
        x.nombre = d.nombre(vista(s, 2));
        x.fecha = diaDe(s, 3);
        conversor.de(s, 4, x.pts, x.cts);
        if (a.cobros)
            x.cliente = d.cliente(vista(s, 6));
        destino.push_back(x);
    }
    // Day first, then code, so each table's entries come in a fixed order regardless of how the
    // table is stored.
    std::stable_sort(destino.begin() + qsizetype(primero), destino.end(), [](const Apunte& x, const Apunte& y) {
        return x.fecha != y.fecha ? x.fecha < y.fecha : x.codigo < y.codigo;
    });
    c.liberaCache();
}

// Groups the records by representative, and the sales by code.
void agrupaRegistros(Registros& d)
{
    // n counts every interned representative, including those seen only in sales, the ledger or
    // entries. Every id is therefore below n, which agrupa requires.
    const size_t n = d.dic->comerciales.size();
    d.libros.resize(std::max(d.libros.size(), n));
    d.inicioVentas = agrupa(d.ventas, n, [](const Venta& v) { return v.comercial; });
    d.porCodigo.resize(d.ventas.size());
    for (size_t i = 0; i < d.ventas.size(); ++i)
        d.porCodigo[i] = qint32(i);
    // The code order venta() searches. Sales with the same code keep their grouped order.
    std::stable_sort(d.porCodigo.begin(), d.porCodigo.end(),
                     [&d](qint32 a, qint32 b) { return d.ventas[size_t(a)].codigo < d.ventas[size_t(b)].codigo; });
    auto porComercial = [](const Apunte& a) { return a.comercial; };
    d.inicioExtras = agrupa(d.extras, n, porComercial);
    d.inicioGastos = agrupa(d.gastos, n, porComercial);
    d.inicioCobros = agrupa(d.cobros, n, porComercial);
}

} // namespace

Registros leeRegistros(Conexion& c, const Contexto& ctx, const Peticion& p)
{
    Registros d;
    // The company comes first because its currency is used by the readers of devices, bonuses, the
    // ledger and entries. The dictionary copies the currency and policy so later stages need no
    // Registros.
    d.empresa = leeEmpresa(ctx);
    d.politica = leePolitica(c);
    d.dic = std::make_shared<Diccionario>();
    d.dic->euros = d.empresa.moneda.euros;
    d.dic->cambio = d.empresa.moneda.cambio;
    d.dic->devengo = d.politica.devengo;
    d.dic->periodo = d.politica.periodo;
    leeComerciales(c, p.comercial, d);
    leeAparatos(c, d);
    leePluses(c, d);
    leeLiquidaciones(c, p.comercial, d);
    leeLineasDelLibro(c, p.comercial, d);
    // Both ledger paths can push the same sale more than once, so the list is sorted and
    // deduplicated here.
    std::sort(d.ventasEnLibro.begin(), d.ventasEnLibro.end());
    d.ventasEnLibro.erase(std::unique(d.ventasEnLibro.begin(), d.ventasEnLibro.end()), d.ventasEnLibro.end());
    leeClientes(c, d);
    leeVentas(c, p.comercial, d);
    // Extras and expenses from the earliest date any representative may
    // still have unsettled ones; collections of the period only.
    QDate inicio = p.desde;
    for (const Libro& l : d.libros)
        if (l.inicio != SinFecha && fechaDe(l.inicio) < inicio)
            inicio = fechaDe(l.inicio);
    leeApuntes(c, {QStringLiteral("Extra"), false, inicio, p.hasta, p.comercial}, d, d.extras);
    leeApuntes(c, {QStringLiteral("Gasto"), false, inicio, p.hasta, p.comercial}, d, d.gastos);
    // Collections are read only within the requested period.
    leeApuntes(c, {QStringLiteral("Cobro"), true, p.desde, p.hasta, p.comercial}, d, d.cobros);
    // Must run last, after every reader has interned its representatives and appended its records.
    agrupaRegistros(d);
    return d;
}

} // namespace liquidacion::interno
