// The ledger's writes and reads. Each table the settlement writes is
// described once, column by column (its name, the value written and how it
// is read back); the inserts and the selects are built from that description.
#include "data/Esquema.h"
#include "liquidacion/LiquidacionInterno.h"

#include <QSet>

#include <functional>

namespace liquidacion::interno {

using motor::Statement;

namespace {

template <class Fila>
struct Columna {
    QString nombre;
    std::function<QVariant(const Fila&)> valor;                       // written
    std::function<void(Fila&, const Statement&, int)> lee = nullptr;  // read back; none: write only
};
template <class Fila>
using Columnas = std::vector<Columna<Fila>>;

// "INSERT INTO t (a, b) VALUES (:a, :b)", run once per row.
template <class Fila>
class Insercion {
public:
    // Resolves each column's named parameter to an index once, so escribe binds by position
    // without a name lookup per row; m_parametros[i] belongs to m_columnas[i]. Only a reference to
    // the column list is kept, so that list must outlive the insertion; every caller here passes
    // one of the function-local statics below.
    Insercion(Conexion& c, const QString& tabla, const Columnas<Fila>& columnas)
        : m_columnas(columnas), m_s(c.db(), sql(tabla, columnas), tabla)
    {
        for (const Columna<Fila>& x : columnas)
            m_parametros.push_back(m_s.parameter(x.nombre));
    }
    void escribe(const Fila& f)
    {
        // Clears the previous row's execution so one prepared statement serves every row; the next
        // loop then rebinds every parameter, so nothing from the previous row is carried over.
        m_s.reset();
        for (size_t i = 0; i < m_columnas.size(); ++i)
            m_s.bind(m_parametros[i], m_columnas[i].valor(f));
        m_s.exec();
    }

private:
    // Static because it runs in the initializer of m_s, before the constructor body. Example:
    // table Factura with columns Codigo and Fecha gives "INSERT INTO Factura (Codigo, Fecha)
    // VALUES (:Codigo, :Fecha)".
    static QString sql(const QString& tabla, const Columnas<Fila>& columnas)
    {
        QStringList nombres, valores;
        for (const Columna<Fila>& x : columnas) {
            nombres << x.nombre;
            valores << QLatin1Char(':') + x.nombre;
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(tabla, nombres.join(QStringLiteral(", ")), valores.join(QStringLiteral(", ")));
    }
    const Columnas<Fila>& m_columnas;
    Statement m_s;
    std::vector<int> m_parametros;
};

// The select list of the columns read back, each prefixed ("l.Codigo").
template <class Fila>
QString lista(const Columnas<Fila>& columnas, const QString& prefijo)
{
    // Skips write-only columns in the same way lee() does, so the nth name listed here is the nth
    // column lee() reads.
    QStringList r;
    for (const Columna<Fila>& x : columnas)
        if (x.lee)
            r << prefijo + x.nombre;
    return r.join(QStringLiteral(", "));
}

// Reads a row selected by lista() from column primera on; the column after
// the last read.
template <class Fila>
int lee(const Columnas<Fila>& columnas, Fila& f, const Statement& s, int primera = 0)
{
    // Example: the settlement header has 42 readable columns, so reading from 0 returns 42; the
    // joined representative name then sits at 42 and the NIF at 43.
    int c = primera;
    for (const Columna<Fila>& x : columnas)
        if (x.lee)
            x.lee(f, s, c++);
    return c;
}

template <class Fila>
QStringList nombres(const Columnas<Fila>& columnas)
{
    // Unlike lista(), this includes write-only columns and adds no prefix: it gives the names in
    // insert order.
    QStringList r;
    for (const Columna<Fila>& x : columnas)
        r << x.nombre;
    return r;
}

// Columns of a few common kinds, over a member reached by a function.
template <class Fila, class Campo>
Columna<Fila> texto(const char* nombre, Campo campo)
{
    // campo returns a reference into the row. Because the callers' lambdas take auto&, the same
    // function serves both the const row that is written and the mutable row that is filled on
    // reading.
    return {QString::fromLatin1(nombre), [campo](const Fila& f) { return QVariant(campo(f)); },
            [campo](Fila& f, const Statement& s, int c) { campo(f) = s.text(c); }};
}
template <class Fila, class Campo>
Columna<Fila> fecha(const char* nombre, Campo campo)
{
    // No date is NULL, never an empty text (no date column takes one on a server).
    return {QString::fromLatin1(nombre),
            [campo](const Fila& f) { return campo(f).isValid() ? QVariant(campo(f)) : QVariant(); },
            [campo](Fila& f, const Statement& s, int c) { campo(f) = s.date(c); }};
}
template <class Fila, class Campo>
Columna<Fila> entero(const char* nombre, Campo campo)
{
    // The value read back is narrowed to int on assignment.
    return {QString::fromLatin1(nombre), [campo](const Fila& f) { return QVariant(campo(f)); },
            [campo](Fila& f, const Statement& s, int c) { campo(f) = int(s.integer(c)); }};
}
template <class Fila, class Campo>
Columna<Fila> real(const char* nombre, Campo campo)
{
    return {QString::fromLatin1(nombre), [campo](const Fila& f) { return QVariant(campo(f)); },
            [campo](Fila& f, const Statement& s, int c) { campo(f) = s.real(c); }};
}
template <class Fila, class Campo>
Columna<Fila> logico(const char* nombre, Campo campo)
{
    // Stored as 1 or 0; on reading, any nonzero value counts as true.
    return {QString::fromLatin1(nombre), [campo](const Fila& f) { return QVariant(campo(f) ? 1 : 0); },
            [campo](Fila& f, const Statement& s, int c) { campo(f) = s.integer(c) != 0; }};
}
// An amount: two columns, pesetas ("Importe") and euros ("ImporteE").
template <class Fila, class Campo>
void importe(Columnas<Fila>& r, const QString& pesetas, const QString& euros, Campo campo)
{
    // Both halves of the amount are stored as reals. Pesetas is pushed before euros, so the pair
    // stays adjacent in insert and select order.
    r.push_back({pesetas, [campo](const Fila& f) { return QVariant(campo(f).pts); },
                 [campo](Fila& f, const Statement& s, int c) { campo(f).pts = s.real(c); }});
    r.push_back({euros, [campo](const Fila& f) { return QVariant(campo(f).eur); },
                 [campo](Fila& f, const Statement& s, int c) { campo(f).eur = s.real(c); }});
}

// ------------------------------------------------------------------ Liquidacion

// A row of Liquidacion: one representative's settlement and the period,
// policy and currency it was calculated with.
struct Cabecera {
    // The resumen being settled; its numero and factura are replaced by the entry's own before
    // writing.
    Resumen f;
    QDate desde, hasta;
    Politica politica;
    QString usuario, momento;
    QString moneda;
    // Set only on reading: true when the Moneda column was not NULL. leeAsiento uses it to tell a
    // stored currency apart from a missing one.
    bool conMoneda = false;
    double cambio = 0;
};

// The amounts of a settlement, in the order of their columns.
const std::pair<const char*, Importe Resumen::*> ImportesResumen[] = {
    {"Comision", &Resumen::comision},
    {"Plus", &Resumen::plus},
    {"Extras", &Resumen::extras},
    {"Correcciones", &Resumen::correcciones},
    {"Arrastre", &Resumen::arrastre},
    {"ImporteBase", &Resumen::base},
    {"ImporteIVA", &Resumen::iva},
    {"ImporteRetencion", &Resumen::retencion},
    {"TotalFactura", &Resumen::total},
    {"Gastos", &Resumen::gastos},
    {"Neto", &Resumen::neto},
    {"Cobros", &Resumen::cobros},
    {"ArrastreSiguiente", &Resumen::arrastreSiguiente},
};

// Built once on first use and shared afterwards. The order of this list is the insert's column
// order and also the order in which a select built by lista() is read back.
const Columnas<Cabecera>& columnasCabecera()
{
    using F = Cabecera;
    static const Columnas<F> r = [] {
        Columnas<F> c{
            entero<F>("Codigo", [](auto& f) -> auto& { return f.f.numero; }),
            texto<F>("CodigoComercial", [](auto& f) -> auto& { return f.f.comercial; }),
            entero<F>("Anterior", [](auto& f) -> auto& { return f.f.anterior; }),
            fecha<F>("Desde", [](auto& f) -> auto& { return f.desde; }),
            fecha<F>("Hasta", [](auto& f) -> auto& { return f.hasta; }),
            {QStringLiteral("Devengo"), [](const F& f) { return QVariant(textoDevengo(f.politica.devengo)); },
             [](F& f, const Statement& s, int c) { f.politica.devengo = leeDevengo(s.text(c)); }},
            {QStringLiteral("Periodo"), [](const F& f) { return QVariant(nombrePeriodo(f.politica.periodo)); },
             [](F& f, const Statement& s, int c) { f.politica.periodo = leePeriodo(s.text(c)); }},
            logico<F>("IVA", [](auto& f) -> auto& { return f.f.conIVA; }),
            real<F>("PorcentajeIVA", [](auto& f) -> auto& { return f.f.porcentajeIVA; }),
            real<F>("PorcentajeRetencion", [](auto& f) -> auto& { return f.f.porcentajeIRPF; }),
            entero<F>("NVentas", [](auto& f) -> auto& { return f.f.ventas; }),
        };
        // Each entry of ImportesResumen gives two columns, the name and the name plus 'E': for
        // example, Comision and ComisionE.
        for (const auto& [nombre, campo] : ImportesResumen)
            importe<F>(c, QString::fromLatin1(nombre), QString::fromLatin1(nombre) + QLatin1Char('E'),
                       [campo](auto& f) -> auto& { return f.f.*campo; });
        // A settlement without an invoice stores NULL rather than an empty code.
        c.push_back({QStringLiteral("CodigoFactura"),
                     [](const F& f) { return f.f.factura.isEmpty() ? QVariant() : QVariant(f.f.factura); },
                     [](F& f, const Statement& s, int c) { f.f.factura = s.text(c); }});
        c.push_back(texto<F>("Usuario", [](auto& f) -> auto& { return f.usuario; }));
        c.push_back(texto<F>("Momento", [](auto& f) -> auto& { return f.momento; }));
        // Written as text even when no currency is set. On reading, NULL and non-NULL are kept
        // apart through conMoneda before the text is taken.
        c.push_back({QStringLiteral("Moneda"), [](const F& f) { return QVariant(f.moneda); },
                     [](F& f, const Statement& s, int c) {
                         f.conMoneda = !s.isNull(c);
                         f.moneda = s.text(c);
                     }});
        c.push_back(real<F>("Cambio", [](auto& f) -> auto& { return f.cambio; }));
        return c;
    }();
    return r;
}

// ------------------------------------------------------------------ LineaLiquidacion

struct FilaLinea {
    // Number of the settlement the line belongs to, matching the header's Codigo.
    int liquidacion = 0;
    // Position of the line within its settlement, from 1; leeAsiento orders by it to restore the
    // written order.
    int orden = 0;
    Linea l;
};

// Reverses nombreTipo over the listed kinds. Text matching none of them, for example a type
// missing from this list, is read as a sale.
TipoLinea tipoDe(const QString& texto)
{
    for (TipoLinea t : {TipoLinea::Venta, TipoLinea::Plus, TipoLinea::Extra, TipoLinea::Gasto, TipoLinea::Correccion,
                        TipoLinea::Arrastre, TipoLinea::Cobro})
        if (nombreTipo(t) == texto)
            return t;
    return TipoLinea::Venta;
}

// What the representative holds paid for a sale is written on sale lines only.
bool deVenta(const FilaLinea& f) { return f.l.tablaOrigen == QLatin1String("Venta"); }

// Built once, in insert and read order. The sale-only columns come last, after Explicacion.
const Columnas<FilaLinea>& columnasLineas()
{
    using F = FilaLinea;
    static const Columnas<F> r = [] {
        Columnas<F> c{
            entero<F>("Liquidacion", [](auto& f) -> auto& { return f.liquidacion; }),
            entero<F>("Orden", [](auto& f) -> auto& { return f.orden; }),
            {QStringLiteral("Tipo"), [](const F& f) { return QVariant(nombreTipo(f.l.tipo)); },
             [](F& f, const Statement& s, int c) { f.l.tipo = tipoDe(s.text(c)); }},
            texto<F>("CodigoComercial", [](auto& f) -> auto& { return f.l.comercial; }),
            texto<F>("TablaOrigen", [](auto& f) -> auto& { return f.l.tablaOrigen; }),
            texto<F>("CodigoOrigen", [](auto& f) -> auto& { return f.l.codigoOrigen; }),
            fecha<F>("Fecha", [](auto& f) -> auto& { return f.l.fecha; }),
            fecha<F>("FechaVenta", [](auto& f) -> auto& { return f.l.fechaVenta; }),
            fecha<F>("FechaInstalacion", [](auto& f) -> auto& { return f.l.fechaInstalacion; }),
            fecha<F>("PeriodoDesde", [](auto& f) -> auto& { return f.l.periodo.desde; }),
            fecha<F>("PeriodoHasta", [](auto& f) -> auto& { return f.l.periodo.hasta; }),
            entero<F>("NVentas", [](auto& f) -> auto& { return f.l.ventasPeriodo; }),
            texto<F>("CodigoCliente", [](auto& f) -> auto& { return f.l.codigoCliente; }),
            texto<F>("Cliente", [](auto& f) -> auto& { return f.l.cliente; }),
            texto<F>("CodigoAparato", [](auto& f) -> auto& { return f.l.codigoAparato; }),
            texto<F>("Aparato", [](auto& f) -> auto& { return f.l.aparato; }),
        };
        // One amount pair, Importe and ImporteE, for every kind of line.
        importe<F>(c, QStringLiteral("Importe"), QStringLiteral("ImporteE"), [](auto& f) -> auto& { return f.l.importe; });
        c.push_back(texto<F>("Explicacion", [](auto& f) -> auto& { return f.l.explicacion; }));
        Columnas<F> venta{
            logico<F>("Pagada", [](auto& f) -> auto& { return f.l.pagada; }),
            texto<F>("AparatoPagado", [](auto& f) -> auto& { return f.l.aparatoPagado; }),
        };
        importe<F>(venta, QStringLiteral("Pagado"), QStringLiteral("PagadoE"), [](auto& f) -> auto& { return f.l.pagado; });
        venta.push_back(fecha<F>("FechaDevengo", [](auto& f) -> auto& { return f.l.devengo; }));
        // Wraps each sale-only column so that lines whose origin table is not Venta write NULL
        // there. The reader is left as it was, so those columns are still selected and read for
        // every line.
        for (Columna<F>& x : venta) {
            // The old writer is copied before x.valor is replaced. A wrapper calling x.valor
            // itself would end up calling the wrapper.
            const auto valor = x.valor;
            x.valor = [valor](const F& f) { return deVenta(f) ? valor(f) : QVariant(); };
            c.push_back(std::move(x));
        }
        return c;
    }();
    return r;
}

// ------------------------------------------------------------------ Factura

struct FilaFactura {
    // Both pointers must be set before the row is written; every writer dereferences them.
    // escribeFacturas points them at its arguments, once per invoice.
    const DatosEmpresa* emp = nullptr;
    const FacturaLiquidacion* f = nullptr;
};

// No column here has a reader, so invoices are write-only through this list, and lista() over it
// would be empty.
const Columnas<FilaFactura>& columnasFactura()
{
    using F = FilaFactura;
    // Captures nothing and is only needed while the static below is first built. The column
    // lambdas capture nothing either, so they convert to the plain function pointer it takes.
    auto de = [](const char* nombre, QVariant (*valor)(const F&)) {
        return Columna<F>{QString::fromLatin1(nombre), valor};
    };
    static const Columnas<F> r{
        de("Codigo", [](const F& x) { return QVariant(x.f->codigo); }),
        de("Fecha", [](const F& x) { return QVariant(x.f->fecha); }),
        de("CodigoComercial", [](const F& x) { return QVariant(x.f->comercial); }),
        de("Calle", [](const F& x) { return QVariant(x.emp->domicilio); }),
        de("Poblacion", [](const F& x) { return QVariant(x.emp->poblacion); }),
        de("Provincia", [](const F& x) { return QVariant(x.emp->provincia); }),
        de("CP", [](const F& x) { return x.emp->cp; }),
        de("Nombre", [](const F& x) { return QVariant(x.emp->nombre); }),
        de("CIF", [](const F& x) { return QVariant(x.emp->cif); }),
        de("Telefono", [](const F& x) { return QVariant(x.emp->telefono); }),
        de("Concepto", [](const F& x) { return QVariant(x.f->concepto.left(255)); }),
        de("ImporteBase", [](const F& x) { return QVariant(x.f->base.pts); }),
        de("PorcentajeIVA", [](const F& x) { return QVariant(x.f->porcentajeIVA); }),
        de("ImporteIVA", [](const F& x) { return QVariant(x.f->iva.pts); }),
        de("ImporteRetencion", [](const F& x) { return QVariant(x.f->retencion.pts); }),
        de("PorcentajeRetencion", [](const F& x) { return QVariant(x.f->porcentajeIRPF); }),
        de("TotalFactura", [](const F& x) { return QVariant(x.f->total.pts); }),
        de("TotalFacturaE", [](const F& x) { return QVariant(x.f->total.eur); }),
        de("ImporteIVAE", [](const F& x) { return QVariant(x.f->iva.eur); }),
        de("ImporteRetencionE", [](const F& x) { return QVariant(x.f->retencion.eur); }),
        de("ImporteBaseE", [](const F& x) { return QVariant(x.f->base.eur); }),
    };
    return r;
}

} // namespace

// ------------------------------------------------------------------ writes

void escribeFacturas(Conexion& c, const DatosEmpresa& emp, const QList<FacturaLiquidacion>& facturas,
                     const registro::Ajustes& ajustes, const QString& usuario)
{
    // With no invoices, the insert statement is never prepared.
    if (facturas.isEmpty())
        return;
    Insercion<FilaFactura> ins(c, QStringLiteral("Factura"), columnasFactura());
    // Computed once from the company's currency setting and used for every invoice in the loop.
    const ::Moneda moneda = monedaDe(emp.moneda.euros);
    for (const FacturaLiquidacion& f : facturas) {
        ins.escribe({&emp, &f});
        // The register's record goes into the same commit as its invoice.
        if (!registro::enRegistro(ajustes, f.fecha, moneda))
            continue;
        // This check comes after the invoice row is inserted. The message's claim that nothing was
        // saved holds only if whoever opened the commit discards it on ELiquidacion.
        if (emp.cif.trimmed().isEmpty())
            throw ELiquidacion(QStringLiteral("La factura %1 no puede registrarse: falta el CIF de la empresa. "
                                              "Escríbalo en los datos de la empresa. No se ha guardado nada.")
                                   .arg(f.codigo));
        registro::DatosFactura d;
        d.numero = f.codigo;
        d.fecha = f.fecha;
        d.codigoComercial = f.comercial;
        d.nifComercial = f.nifComercial;
        d.nombreComercial = f.nombreComercial;
        d.nifEmpresa = emp.cif;
        d.nombreEmpresa = emp.nombre;
        d.concepto = f.concepto.left(255);
        d.porcentajeIVA = f.porcentajeIVA;
        // The register takes the euro amounts as whole units of Dinero, not as the stored reals.
        d.base = Dinero::deReal(f.base.eur, ::Moneda::Euros).unidades();
        d.iva = Dinero::deReal(f.iva.eur, ::Moneda::Euros).unidades();
        d.retencion = Dinero::deReal(f.retencion.eur, ::Moneda::Euros).unidades();
        try {
            registro::anota(c.db(), registro::alta(d, registro::sistema(ajustes, emp.cif, emp.nombre)), f.comercial,
                            usuario);
        } catch (const registro::ERegistro& e) {
            // Register errors are passed on as settlement errors so that the caller handles a
            // single exception type.
            throw ELiquidacion(e.mensaje() + QStringLiteral(" No se ha guardado nada."));
        }
    }
}

void anulaFactura(Conexion& c, const QString& codigo, const DatosEmpresa& emp, const registro::Ajustes& ajustes)
{
    // An empty code means the settlement had no invoice, so there is nothing to cancel.
    if (codigo.isEmpty())
        return;
    if (registro::registrada(c.db(), codigo)) {
        // A registered invoice stays, cancelled by a record; its number is never issued again.
        try {
            registro::anotaAnulacion(c.db(), codigo, emp.cif, emp.nombre, ajustes, QString());
        } catch (const registro::ERegistro& e) {
            throw ELiquidacion(e.mensaje());
        }
        return;
    }
    // An unregistered invoice is removed outright. If it was the highest in its series,
    // ultimaFactura no longer sees it, so its number can be issued again.
    Statement s(c.db(), QStringLiteral("DELETE FROM Factura WHERE Codigo = :codigo"), QStringLiteral("Factura"));
    s.bind(QStringLiteral("codigo"), codigo);
    s.exec();
}

// Returns the highest numeric suffix among the codes that begin with serie, or 0 when none do.
// Example: serie "F-" with codes F-0007 and F-0012 gives 12. A suffix that does not parse as a
// number counts as 0.
int ultimaFactura(Conexion& c, const QString& serie)
{
    int secuencia = 0;
    Statement s(c.db(), QStringLiteral("SELECT Codigo FROM Factura WHERE Codigo LIKE :serie"), QStringLiteral("Factura"));
    s.bind(QStringLiteral("serie"), serie + QLatin1Char('%'));
    while (s.step())
        secuencia = std::max(secuencia, s.text(0).mid(serie.size()).toInt());
    return secuencia;
}

void escribeAsientos(Conexion& c, const QList<Asiento>& asientos)
{
    // Both inserts are prepared once and reused for every entry and line.
    Insercion<Cabecera> cabeceras(c, QStringLiteral("Liquidacion"), columnasCabecera());
    Insercion<FilaLinea> lineas(c, QStringLiteral("LineaLiquidacion"), columnasLineas());
    for (const Asiento& a : asientos) {
        Cabecera cab;
        // Starts from the computed row, then applies the number and invoice assigned to this
        // entry.
        cab.f = *a.fila;
        cab.f.numero = a.numero;
        cab.f.factura = a.factura;
        cab.desde = a.resultado->desde;
        cab.hasta = a.resultado->hasta;
        cab.politica = a.resultado->politica;
        cab.usuario = a.usuario;
        cab.momento = a.momento;
        cab.moneda = a.resultado->moneda;
        cab.cambio = a.resultado->cambio;
        cabeceras.escribe(cab);
        // Reused for every line. liquidacion stays fixed, while orden and l are reassigned on each
        // pass, so no field keeps a stale value.
        FilaLinea f;
        f.liquidacion = a.numero;
        for (qsizetype n = 0; n < a.fila->lineas.size(); ++n) {
            f.orden = int(n + 1);
            f.l = a.fila->lineas[n];
            // Every line is stamped with the settlement's representative, whatever the line held
            // before.
            f.l.comercial = a.fila->comercial;
            lineas.escribe(f);
        }
    }
}

void borraAsiento(Conexion& c, int numero)
{
    // The lines are deleted before their header, the reverse of the order escribeAsientos writes
    // them.
    for (const auto& [sql, tabla] : {std::pair{"DELETE FROM LineaLiquidacion WHERE Liquidacion = :numero", "LineaLiquidacion"},
                                     std::pair{"DELETE FROM Liquidacion WHERE Codigo = :numero", "Liquidacion"}}) {
        Statement s(c.db(), QString::fromLatin1(sql), QString::fromLatin1(tabla));
        s.bind(QStringLiteral("numero"), numero);
        s.exec();
    }
}

// ------------------------------------------------------------------ reads

int ultimaLiquidacion(Conexion& c, const QString& comercial)
{
    // Without a Liquidacion table, there are no settlements to number from.
    if (!c.tiene(QStringLiteral("Liquidacion")))
        return 0;
    // An empty comercial takes the maximum across all representatives.
    Statement s(c.db(),
                comercial.isEmpty()
                    ? QStringLiteral("SELECT max(Codigo) FROM Liquidacion")
                    : QStringLiteral("SELECT max(Codigo) FROM Liquidacion WHERE CodigoComercial = :comercial"),
                QStringLiteral("Liquidacion"));
    if (!comercial.isEmpty())
        s.bind(QStringLiteral("comercial"), comercial);
    // max() over no rows yields a single NULL row, which is mapped to 0 like a missing table.
    return s.step() && !s.isNull(0) ? int(s.integer(0)) : 0;
}

namespace {
// The settlements with their representative's name and NIF.
QString selectCabeceras(const QString& donde)
{
    // The clause in donde is appended right after the join, so it must begin with a space. The
    // LEFT JOIN keeps settlements whose representative no longer exists; their name and NIF then
    // come back NULL.
    return QStringLiteral("SELECT %1, co.Nombre, co.NIF FROM Liquidacion l "
                          "LEFT JOIN Comercial co ON co.Codigo = l.CodigoComercial%2")
        .arg(lista(columnasCabecera(), QStringLiteral("l.")), donde);
}
const QString TablasCabecera = QStringLiteral("Liquidacion Comercial");
} // namespace

QList<Confirmacion> leeConfirmaciones(Conexion& c, const QString& comercial)
{
    QList<Confirmacion> r;
    if (!c.tiene(QStringLiteral("Liquidacion")))
        return r;
    // Representatives already met. Rows arrive newest first, so the first row met for each
    // representative is its latest settlement.
    QSet<QString> vistos;
    Statement s(c.db(),
                selectCabeceras((comercial.isEmpty() ? QString() : QStringLiteral(" WHERE l.CodigoComercial = :comercial"))
                                + QStringLiteral(" ORDER BY l.Codigo DESC")),
                TablasCabecera);
    if (!comercial.isEmpty())
        s.bind(QStringLiteral("comercial"), comercial);
    while (s.step()) {
        Cabecera cab;
        // lee() returns the index just past the header columns, which is where the joined
        // representative name sits.
        const int nombre = lee(columnasCabecera(), cab, s);
        Confirmacion x;
        x.numero = cab.f.numero;
        x.comercial = cab.f.comercial;
        x.nombre = s.text(nombre);
        x.desde = cab.desde;
        x.hasta = cab.hasta;
        x.politica = cab.politica;
        x.politica.porcentajeIVA = cab.f.porcentajeIVA;
        x.politica.porcentajeIRPF = cab.f.porcentajeIRPF;
        x.factura = cab.f.factura;
        x.usuario = cab.usuario;
        // A stored moment that does not match this format gives an invalid QDateTime.
        x.momento = QDateTime::fromString(cab.momento, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        x.base = cab.f.base;
        x.total = cab.f.total;
        x.neto = cab.f.neto;
        // Example: rows 12 (A), 11 (B) and 10 (A) mark 12 and 11 as latest, but not 10.
        x.ultima = !vistos.contains(x.comercial);
        vistos.insert(x.comercial);
        // The register is queried only for latest settlements that have an invoice and only when
        // the register table exists, so most rows cost no extra query.
        x.facturaRegistrada = x.ultima && !x.factura.isEmpty() && c.tiene(registro::Tabla)
                              && registro::registrada(c.db(), x.factura);
        r << x;
    }
    return r;
}

Resultado leeAsiento(Conexion& c, const DatosEmpresa& emp, int numero)
{
    const QString noExiste = QStringLiteral("No existe la liquidación n.º %1.").arg(numero);
    if (!c.tiene(QStringLiteral("Liquidacion")) || !c.tiene(QStringLiteral("LineaLiquidacion")))
        throw ELiquidacion(noExiste);
    // Starts with the company's current currency and exchange rate; the stored settlement
    // overrides these below only where it holds values.
    Resultado r;
    r.enEuros = emp.moneda.euros;
    r.moneda = emp.textoMoneda;
    r.cambio = emp.moneda.cambio;
    Cabecera cab;
    {
        Statement s(c.db(), selectCabeceras(QStringLiteral(" WHERE l.Codigo = :numero")), TablasCabecera);
        s.bind(QStringLiteral("numero"), numero);
        if (!s.step())
            throw ELiquidacion(noExiste);
        const int nombre = lee(columnasCabecera(), cab, s);
        cab.f.nombre = s.text(nombre);
        // The NIF is the column after the name, the second joined column.
        cab.f.nif = s.text(nombre + 1);
    }
    Resumen& f = cab.f;
    r.desde = cab.desde;
    r.hasta = cab.hasta;
    r.politica.devengo = cab.politica.devengo;
    r.politica.periodo = cab.politica.periodo;
    r.politica.porcentajeIRPF = f.porcentajeIRPF;
    // Without IVA, the policy keeps its default IVA percentage.
    if (f.conIVA)
        r.politica.porcentajeIVA = f.porcentajeIVA;
    // A NULL Moneda leaves the company's currency in place. A stored currency also decides whether
    // the result is in euros.
    if (cab.conMoneda) {
        r.moneda = cab.moneda;
        r.enEuros = esEuros(r.moneda);
    }
    // A rate of 0 or less is treated as not stored, and the company's rate is kept.
    if (cab.cambio > 0)
        r.cambio = cab.cambio;
    {
        // Ordering by Orden restores the order in which escribeAsientos numbered the lines.
        Statement s(c.db(),
                    QStringLiteral("SELECT %1 FROM LineaLiquidacion WHERE Liquidacion = :numero ORDER BY Orden")
                        .arg(lista(columnasLineas(), QString())),
                    QStringLiteral("LineaLiquidacion"));
        s.bind(QStringLiteral("numero"), numero);
        while (s.step()) {
            FilaLinea x;
            lee(columnasLineas(), x, s);
            f.lineas << x.l;
        }
    }
    // The totals are a copy of the settlement without its lines. The single entry in comerciales
    // keeps the lines.
    r.totales = f;
    r.totales.lineas.clear();
    r.comerciales << f;
    return r;
}

// Column names in insert order, write-only ones included.
QStringList columnasLiquidacion() { return nombres(columnasCabecera()); }
QStringList columnasLinea() { return nombres(columnasLineas()); }

} // namespace liquidacion::interno
