/*
 * Turns a calculated settlement into tables and printed statements. TablaMemoria is a read-only
 * dataset whose rows are either stored or built on demand by a callback. tablaResumen, tablaLineas
 * and tablaConfirmadas fill such tables for grids and file exports. LLiquidacion lays out one
 * statement page, and prepararLiquidacion fills a copy of it for each representative, prepares it
 * over that representative's rows from filasInforme and joins all the prepared pages into one
 * document with unir. The escribir functions first reject a result with no line at all, then write
 * it as PDF, CSV or XLSX.
 */
#include "liquidacion/InformeLiquidacion.h"

#include "data/Formatos.h"
#include "report/Elementos.h"

#include <QHash>
#include <QStringList>

using namespace informe;
using motor::FieldType;

namespace liquidacion {

// ---------------------------------------------------------------- TablaMemoria

namespace {

// A read-only field that reads its column at the table's current record.
class CampoMemoria : public motor::Field {
public:
    CampoMemoria(const TablaMemoria* tabla, int indice, QString nombre, FieldType tipo)
        : m_tabla(tabla), m_indice(indice), m_nombre(std::move(nombre)), m_tipo(tipo)
    {
    }
    QString name() const override { return m_nombre; }
    FieldType type() const override { return m_tipo; }
    int size() const override { return 0; }
    bool required() const override { return false; }
    bool isLookup() const override { return false; }
    QVariant value() const override { return m_tabla->valueAt(m_tabla->recNo(), m_indice); }
    void setValue(const QVariant&) override
    {
        // Writing is refused with an exception.
        throw EDatabaseError(QStringLiteral("No se puede modificar el campo %1: los datos son de sólo lectura.").arg(m_nombre));
    }

private:
    const TablaMemoria* m_tabla;
    int m_indice;
    QString m_nombre;
    FieldType m_tipo;
};

} // namespace

// One field per column, and its index is the column's position.
TablaMemoria::TablaMemoria(const QList<Columna>& columnas, QObject* parent) : motor::Dataset(parent)
{
    for (int i = 0; i < columnas.size(); ++i)
        m_campos.push_back(std::make_unique<CampoMemoria>(this, i, columnas[i].nombre, columnas[i].tipo));
}

TablaMemoria::~TablaMemoria() = default;

void TablaMemoria::anadir(const QList<QVariant>& valores)
{
    // The row is sized to the fields: extra values are dropped and missing ones stay null.
    QVector<QVariant> fila(int(m_campos.size()));
    for (int i = 0; i < fila.size() && i < valores.size(); ++i)
        fila[i] = valores[i];
    m_filas.push_back(std::move(fila));
    // Only the first row added moves the cursor.
    if (m_filas.size() == 1)
        placeCursor(0);   // the first row added is current
    emit dataReset();
}

// Stored rows are dropped; from here on, rows come from the callback and their count is given.
void TablaMemoria::ponerFuente(int filas, Fuente fuente)
{
    m_filas.clear();
    m_fuente = std::move(fuente);
    m_filasFuente = filas;
    first();
    emit dataReset();
}

void TablaMemoria::vaciar()
{
    m_filas.clear();
    m_fuente = nullptr;
    m_filasFuente = 0;
    clearCursor();
    emit dataReset();
}

void TablaMemoria::open()
{
    m_abierta = true;
    first();
    emit stateChanged();
    emit dataReset();
}

void TablaMemoria::close()
{
    m_abierta = false;
    clearCursor();
    emit stateChanged();
    emit dataReset();
}

// An index out of range gives nullptr.
motor::Field* TablaMemoria::field(int indice) const
{
    return indice >= 0 && indice < int(m_campos.size()) ? m_campos[size_t(indice)].get() : nullptr;
}

QVariant TablaMemoria::valueAt(int fila, int indiceCampo) const
{
    // An out-of-range row or column gives a null value.
    if (fila < 0 || fila >= filas() || indiceCampo < 0 || indiceCampo >= int(m_campos.size()))
        return {};
    // The callback takes precedence over stored rows when it is set.
    return m_fuente ? m_fuente(fila, indiceCampo) : m_filas[size_t(fila)][indiceCampo];
}

// A linear scan comparing text values. PartialKey matches a prefix and CaseInsensitive ignores
// case. The first match becomes the current record, and an unknown field gives false.
bool TablaMemoria::locate(const QString& campo, const QVariant& valor, int opciones)
{
    const int c = fieldIndex(campo);
    if (c < 0)
        return false;
    const bool sinMayusculas = opciones & CaseInsensitive;
    const QString buscado = valor.toString();
    for (int f = 0; f < filas(); ++f) {
        const QString v = valueAt(f, c).toString();
        const bool igual = (opciones & PartialKey)
                               ? v.startsWith(buscado, sinMayusculas ? Qt::CaseInsensitive : Qt::CaseSensitive)
                               : v.compare(buscado, sinMayusculas ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
        if (igual) {
            setRecNo(f);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- data

EmpresaInforme leeEmpresaInforme(const Contexto& c)
{
    EmpresaInforme d;
    motor::Query q;
    // A session is set only when the context has one.
    if (c.sesion)
        q.setSession(c.sesion);
    q.setFolder(c.carpetaMaestra);
    q.setSql({QStringLiteral("SELECT * FROM Empresa WHERE Codigo = :codigo")});
    q.setParam(QStringLiteral("codigo"), c.empresa);
    q.open();
    // With no company row, every field keeps its default.
    if (q.recordCount() > 0) {
        d.nombre = q.fieldByName(QStringLiteral("Nombre"))->asString();
        d.cif = q.fieldByName(QStringLiteral("CIF"))->asString();
        d.domicilio = q.fieldByName(QStringLiteral("Domicilio"))->asString();
        d.poblacion = q.fieldByName(QStringLiteral("Poblacion"))->asString();
        d.provincia = q.fieldByName(QStringLiteral("Provincia"))->asString();
        d.telefono = q.fieldByName(QStringLiteral("Telefono"))->asString();
        d.cp = q.fieldByName(QStringLiteral("CP"))->asFloat();
    }
    q.close();
    return d;
}

namespace {

// The statement's sections, in their order.
const TipoLinea OrdenSecciones[] = {TipoLinea::Venta,  TipoLinea::Plus,  TipoLinea::Correccion, TipoLinea::Arrastre,
                                    TipoLinea::Extra,  TipoLinea::Gasto, TipoLinea::Cobro};

QString tituloSeccion(TipoLinea t)
{
    switch (t) {
    case TipoLinea::Venta: return QStringLiteral("Ventas");
    case TipoLinea::Plus: return QStringLiteral("Plus por número de ventas");
    case TipoLinea::Correccion: return QStringLiteral("Correcciones de liquidaciones anteriores");
    case TipoLinea::Arrastre: return QStringLiteral("Base negativa de la liquidación anterior");
    case TipoLinea::Extra: return QStringLiteral("Extras");
    case TipoLinea::Gasto: return QStringLiteral("Gastos (se descuentan del total)");
    case TipoLinea::Cobro: return QStringLiteral("Cobros de clientes (sólo informativo)");
    }
    return {};
}

// The lines of a settlement grouped by section, each section in its own
// order: their indexes, no line built.
std::vector<qint32> enOrden(const Resumen& s)
{
    // One pass over the lines per section, so lines keep their original order within each section.
    std::vector<qint32> l;
    l.reserve(size_t(s.lineas.size()));
    for (TipoLinea t : OrdenSecciones)
        for (qsizetype i = 0; i < s.lineas.size(); ++i)
            if (s.lineas.tipo(i) == t)
                l.push_back(qint32(i));
    return l;
}

// An invalid date becomes a null value, so its cell stays blank.
QVariant fecha(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); }

QString importeTexto(double v, bool euros)
{
    return euros ? formatos::euros(v) + QStringLiteral(" €") : formatos::unidades(v) + QStringLiteral(" Pts");
}

QString fechaLarga(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

} // namespace

std::unique_ptr<TablaMemoria> tablaResumen(const Resultado& r)
{
    QList<TablaMemoria::Columna> cols{{QStringLiteral("Comercial")}, {QStringLiteral("Nombre")},
                                      {QStringLiteral("Ventas"), FieldType::Integer}};
    // Each amount has two columns: pesetas under its name, and euros under its name followed by E.
    static const char* const importes[] = {"Comision", "Plus", "Extras", "Correcciones", "Base",
                                           "IVA", "Retencion", "Total", "Gastos", "Neto"};
    for (const char* n : importes) {
        cols.append({QString::fromLatin1(n), FieldType::Float});
        cols.append({QString::fromLatin1(n) + QLatin1Char('E'), FieldType::Float});
    }
    auto t = std::make_unique<TablaMemoria>(cols);
    auto fila = [&t](const Resumen& s, const QString& codigo, const QString& nombre) {
        QList<QVariant> v{codigo, nombre, s.ventas};
        // Corrections shown with the carry they travel with: both change the base.
        const Importe correcciones{s.correcciones.pts + s.arrastre.pts, s.correcciones.eur + s.arrastre.eur};
        for (const Importe& i : {s.comision, s.plus, s.extras, correcciones, s.base, s.iva, s.retencion, s.total,
                                 s.gastos, s.neto})
            v << i.pts << i.eur;
        t->anadir(v);
    };
    for (const Resumen& s : r.comerciales)
        fila(s, s.comercial, s.nombre);
    // The totals row has an empty code and the name "Total".
    fila(r.totales, QString(), QStringLiteral("Total"));
    t->first();
    return t;
}

std::unique_ptr<TablaMemoria> tablaLineas(const Resultado& r, const QString& comercial)
{
    auto t = std::make_unique<TablaMemoria>(QList<TablaMemoria::Columna>{
        {QStringLiteral("Comercial")}, {QStringLiteral("Nombre")}, {QStringLiteral("Tipo")},
        {QStringLiteral("Fecha"), FieldType::Date}, {QStringLiteral("FechaVenta"), FieldType::Date},
        {QStringLiteral("FechaInstalacion"), FieldType::Date}, {QStringLiteral("Cliente")},
        {QStringLiteral("Aparato")}, {QStringLiteral("Explicacion")}, {QStringLiteral("Importe"), FieldType::Float},
        {QStringLiteral("ImporteE"), FieldType::Float}});
    // A year of every representative has millions of lines: each row is
    // built when read (a grid's visible rows, an export's current one).
    struct Origen {
        QString comercial, nombre;
        Lineas lineas;   // shared with the result, so the table outlives it
    };
    struct Lectura {
        std::vector<Origen> origenes;
        std::vector<std::pair<qint32, qint32>> filas;   // (origen, line)
        int fila = -1;
        QVariant valores[11];
    };
    // The callback holds this state through a shared pointer, so the origins and lines stay alive
    // as long as the table does.
    auto d = std::make_shared<Lectura>();
    for (const Resumen& s : r.comerciales) {
        // An empty code takes every representative.
        if (!comercial.isEmpty() && s.comercial != comercial)
            continue;
        d->origenes.push_back({s.comercial, s.nombre, s.lineas});
        for (qint32 i : enOrden(s))
            d->filas.emplace_back(qint32(d->origenes.size() - 1), i);
    }
    t->ponerFuente(int(d->filas.size()), [d](int fila, int columna) -> QVariant {
        // The whole row is built once and cached, so reading its columns one after another does
        // not rebuild the line.
        if (fila != d->fila) {
            const Origen& o = d->origenes[size_t(d->filas[size_t(fila)].first)];
            const Linea l = o.lineas[d->filas[size_t(fila)].second];
            const QVariant v[] = {o.comercial, o.nombre, nombreTipo(l.tipo), fecha(l.fecha), fecha(l.fechaVenta),
                                  fecha(l.fechaInstalacion), l.cliente, l.aparato, l.explicacion, l.importe.pts,
                                  l.importe.eur};
            std::copy(std::begin(v), std::end(v), std::begin(d->valores));
            d->fila = fila;
        }
        // A column outside the eleven values gives null.
        return columna >= 0 && columna < 11 ? d->valores[columna] : QVariant();
    });
    return t;
}

std::unique_ptr<TablaMemoria> tablaConfirmadas(const QList<Confirmacion>& l)
{
    auto t = std::make_unique<TablaMemoria>(QList<TablaMemoria::Columna>{
        {QStringLiteral("Numero"), FieldType::Integer}, {QStringLiteral("Comercial")}, {QStringLiteral("Nombre")},
        {QStringLiteral("Desde"), FieldType::Date}, {QStringLiteral("Hasta"), FieldType::Date},
        {QStringLiteral("Factura")}, {QStringLiteral("Usuario")}, {QStringLiteral("Momento")},
        {QStringLiteral("Ultima"), FieldType::Boolean}, {QStringLiteral("Base"), FieldType::Float},
        {QStringLiteral("BaseE"), FieldType::Float}, {QStringLiteral("Total"), FieldType::Float},
        {QStringLiteral("TotalE"), FieldType::Float}, {QStringLiteral("Neto"), FieldType::Float},
        {QStringLiteral("NetoE"), FieldType::Float}});
    for (const Confirmacion& c : l)
        t->anadir({c.numero, c.comercial, c.nombre, fecha(c.desde), fecha(c.hasta), c.factura, c.usuario,
                   c.momento.toString(QStringLiteral("dd/MM/yyyy hh:mm")), c.ultima, c.base.pts, c.base.eur,
                   c.total.pts, c.total.eur, c.neto.pts, c.neto.eur});
    t->first();
    return t;
}

// ---------------------------------------------------------------- layout

namespace {

// Columns of the lines, in millimetres from the left margin (190 mm wide).
constexpr double XFecha = 0, AFecha = 15;
// Each column's left edge and width; each edge leaves at least one millimetre after the previous
// column ends.
constexpr double XInstalacion = 16, AInstalacion = 15;
constexpr double XCliente = 32, ACliente = 42;
constexpr double XAparato = 75, AAparato = 36;
constexpr double XConcepto = 113, AConcepto = 54;
constexpr double XImporte = 168, AImporte = 22;
constexpr double Ancho = 190;

// The summary's rows: label, value element names.
struct FilaTotal { const char* nombre; const char* rotulo; bool negrita; };
// Each row's name makes the label element, L plus the name, and the value element, D plus the
// name. The list order is the order of the rows.
const FilaTotal FilasTotales[] = {
    {"Comision", "Comisiones:", false}, {"Plus", "Plus:", false},
    {"Correcciones", "Correcciones:", false}, {"Arrastre", "Base negativa anterior:", false},
    {"Extras", "Extras:", false}, {"Base", "Base imponible:", true},
    {"IVA", "I.V.A.:", false}, {"Retencion", "Retención I.R.P.F.:", false},
    {"Total", "Total factura:", true}, {"Gastos", "Gastos:", false},
    {"Neto", "Neto a pagar:", true},
};
constexpr double AltoFilaTotal = 4.6;

} // namespace

Informe LLiquidacion(bool euros)
{
    Informe inf;
    inf.nombre = QStringLiteral("LLiquidacion");
    inf.titulo = QStringLiteral("Liquidación de comisiones");
    const Fuente normal = fuente(8);
    const Fuente negrita = fuente(8, true);

    // Title: the statement's head, on its first page.
    Trazo t(inf, nuevaBanda(TipoBanda::Titulo, 52, QStringLiteral("Titulo")));
    t.texto(QStringLiteral("LTitulo"), 0, 0, QStringLiteral("LIQUIDACIÓN DE COMISIONES")).ancho(120).fuente(fuente(14, true));
    t.texto(QStringLiteral("DNumero"), 120, 1).ancho(70).derecha().fuente(fuente(10, true));
    t.texto(QStringLiteral("DEmpresa"), 0, 9).ancho(120).fuente(fuente(10, true));
    t.texto(QStringLiteral("DEmpresaCIF"), 0, 14).ancho(120).fuente(normal);
    t.texto(QStringLiteral("DEmpresaDomicilio"), 0, 18).ancho(120).fuente(normal);
    t.texto(QStringLiteral("DEmpresaPoblacion"), 0, 22).ancho(120).fuente(normal);
    t.texto(QStringLiteral("DFactura"), 120, 9).ancho(70).derecha().fuente(normal);
    t.texto(QStringLiteral("DDevengo"), 120, 14).ancho(70).derecha().fuente(normal);
    t.caja(QStringLiteral("RComercial"), 0, 28, Ancho, 19).grosor(0.3).relleno(QColor(0xF2, 0xF2, 0xF2));
    t.texto(QStringLiteral("LComercial"), 3, 30, QStringLiteral("Comercial:")).ancho(22).fuente(negrita);
    t.texto(QStringLiteral("DComercial"), 25, 30).ancho(120).fuente(fuente(9, true));
    t.texto(QStringLiteral("LNIF"), 3, 35, QStringLiteral("N.I.F.:")).ancho(22).fuente(negrita);
    t.texto(QStringLiteral("DNIF"), 25, 35).ancho(80).fuente(normal);
    t.texto(QStringLiteral("LPeriodo"), 3, 40, QStringLiteral("Periodo:")).ancho(22).fuente(negrita);
    t.texto(QStringLiteral("DPeriodo"), 25, 40).ancho(120).fuente(normal);
    t.texto(QStringLiteral("DIVAComercial"), 120, 35).ancho(67).derecha().fuente(normal);
    t.texto(QStringLiteral("DMoneda"), 120, 40).ancho(67).derecha().fuente(normal);

    // Column captions on every page.
    Trazo c(inf, nuevaBanda(TipoBanda::CabeceraColumnas, 6, QStringLiteral("Columnas")));
    c.banda().lineaAbajo = true;
    c.texto(QStringLiteral("LFecha"), XFecha, 1, QStringLiteral("Fecha")).ancho(AFecha).fuente(negrita);
    c.texto(QStringLiteral("LInstalacion"), XInstalacion, 1, QStringLiteral("F. instal.")).ancho(AInstalacion).fuente(negrita);
    c.texto(QStringLiteral("LCliente"), XCliente, 1, QStringLiteral("Cliente")).ancho(ACliente).fuente(negrita);
    c.texto(QStringLiteral("LAparato"), XAparato, 1, QStringLiteral("Aparato")).ancho(AAparato).fuente(negrita);
    c.texto(QStringLiteral("LConcepto"), XConcepto, 1, QStringLiteral("Concepto")).ancho(AConcepto).fuente(negrita);
    c.texto(QStringLiteral("LImporte"), XImporte, 1, euros ? QStringLiteral("Importe (€)") : QStringLiteral("Importe (Pts)"))
        .ancho(AImporte)
        .derecha()
        .fuente(negrita);

    // One row per line; a section's heading is a row of its own.
    Trazo d(inf, nuevaBanda(TipoBanda::Detalle, 4.2, QStringLiteral("Lineas")));
    // Filled only on the section heading rows that filasInforme adds.
    d.campo(QStringLiteral("DSeccion"), 0, 1.8, QStringLiteral("Seccion")).ancho(Ancho).fuente(fuente(9, true));
    d.campo(QStringLiteral("DFecha"), XFecha, 0.3, QStringLiteral("Fecha")).ancho(AFecha).fuente(normal);
    d.campo(QStringLiteral("DInstalacion"), XInstalacion, 0.3, QStringLiteral("FechaInstalacion")).ancho(AInstalacion).fuente(normal);
    d.campo(QStringLiteral("DCliente"), XCliente, 0.3, QStringLiteral("Cliente")).ancho(ACliente).fuente(normal).estira();
    d.campo(QStringLiteral("DAparato"), XAparato, 0.3, QStringLiteral("Aparato")).ancho(AAparato).fuente(normal).estira();
    d.campo(QStringLiteral("DConcepto"), XConcepto, 0.3, QStringLiteral("Concepto")).ancho(AConcepto).fuente(normal).estira();
    // Lines without a client (bonuses, extras, expenses) explain across the client's and device's columns.
    d.campo(QStringLiteral("DTexto"), XCliente, 0.3, QStringLiteral("Texto")).ancho(XImporte - XCliente - 1).fuente(normal).estira();
    d.campo(QStringLiteral("DImporte"), XImporte, 0.3, QStringLiteral("Importe"))
        .ancho(AImporte)
        .derecha()
        .fuente(normal)
        .mascara(euros ? QStringLiteral("#,##0.00;-#,##0.00;0,00") : QStringLiteral("#,##0;-#,##0;0"));

    // Totals, and beside them the facts that add to nothing.
    const double alto = 6 + AltoFilaTotal * std::size(FilasTotales) + 2;
    Trazo s(inf, nuevaBanda(TipoBanda::Resumen, alto, QStringLiteral("Totales")));
    s.banda().lineaArriba = true;
    double y = 3;
    for (const FilaTotal& f : FilasTotales) {
        const QString n = QString::fromLatin1(f.nombre);
        const Fuente fu = fuente(f.negrita ? 9 : 8, f.negrita);
        s.texto(QStringLiteral("L") + n, 112, y, QString::fromUtf8(f.rotulo)).ancho(50).derecha().fuente(fu);
        s.texto(QStringLiteral("D") + n, 163, y).ancho(27).derecha().fuente(fu);
        y += AltoFilaTotal;
    }
    // After the loop y is 53.6, so the rule sits at 48.4, just above the last row, Neto, at 49.
    s.linea(QStringLiteral("LineaNeto"), 140, y - AltoFilaTotal - 0.6, 50).grosor(0.3);
    s.texto(QStringLiteral("LVentas"), 0, 3).ancho(105).fuente(normal);
    s.texto(QStringLiteral("DCobros"), 0, 8).ancho(105).fuente(normal);
    s.texto(QStringLiteral("DArrastreSiguiente"), 0, 13).ancho(105).fuente(negrita).estira();
    s.texto(QStringLiteral("LProgreso"), 0, 22, QStringLiteral("Periodo en curso")).ancho(105).fuente(negrita);
    s.texto(QStringLiteral("DProgreso"), 0, 26).ancho(105).fuente(normal).estira();

    Trazo p(inf, nuevaBanda(TipoBanda::PiePagina, 7, QStringLiteral("Pie")));
    p.banda().lineaArriba = true;
    p.texto(QStringLiteral("DPie"), 0, 1.5).ancho(120).fuente(fuente(7));
    p.sistema(QStringLiteral("SFecha"), 120, 1.5, DatoSistema::FechaHora).ancho(40).fuente(fuente(7));
    p.sistema(QStringLiteral("SPagina"), 160, 1.5, DatoSistema::Pagina)
        .texto(QStringLiteral("Página: "))
        .ancho(30)
        .derecha()
        .fuente(fuente(7));
    return inf;
}

namespace {

// Appends the pages of b to a (same layout): texts, styles and pictures renumbered.
void unir(InformePreparado& a, const InformePreparado& b)
{
    // The first document is copied whole.
    if (a.paginas.empty() && a.items.empty()) {
        a = b;
        return;
    }
    // b's texts, pictures and items go after a's, so each index into them is shifted by a's
    // earlier size.
    const qint32 desplTexto = qint32(a.textos.size());
    const qint32 desplImagen = qint32(a.imagenes.size());
    const qint32 desplItem = qint32(a.items.size());
    a.textos += b.textos;
    a.imagenes += b.imagenes;
    QList<quint16> estilos;
    // Styles equal to one a already has are reused, and the rest are appended; estilos maps each
    // of b's styles to its index in a.
    for (const Estilo& e : b.estilos) {
        int i = int(a.estilos.indexOf(e));
        if (i < 0) {
            a.estilos << e;
            i = int(a.estilos.size()) - 1;
        }
        estilos << quint16(i);
    }
    for (Item it : b.items) {
        if (it.tipo == TipoItem::Texto)
            it.inicio += desplTexto;
        else if (it.tipo == TipoItem::Imagen)
            it.inicio += desplImagen;
        // An item whose style index is beyond b's styles gets index 0.
        it.estilo = estilos.value(it.estilo);
        a.items.push_back(it);
    }
    for (PaginaPreparada p : b.paginas) {
        p.primero += desplItem;
        a.paginas.push_back(p);
    }
}

// A number above zero means a confirmed settlement; otherwise it is a draft.
QString numeroTexto(const Resumen& s)
{
    return s.numero > 0 ? QStringLiteral("Liquidación nº %1").arg(s.numero)
                        : QStringLiteral("Sin confirmar (borrador)");
}

std::unique_ptr<TablaMemoria> filasInforme(const Resumen& s, bool euros)
{
    auto t = std::make_unique<TablaMemoria>(QList<TablaMemoria::Columna>{
        {QStringLiteral("Seccion")}, {QStringLiteral("Fecha"), FieldType::Date},
        {QStringLiteral("FechaInstalacion"), FieldType::Date}, {QStringLiteral("Cliente")},
        {QStringLiteral("Aparato")}, {QStringLiteral("Concepto")}, {QStringLiteral("Texto")},
        {QStringLiteral("Importe"), FieldType::Float}});
    TipoLinea seccion{};
    bool primera = true;
    for (qint32 i : enOrden(s)) {
        const Linea linea = s.lineas[i];
        const Linea* l = &linea;
        // A heading row, holding only the section's title, opens each section.
        if (primera || l->tipo != seccion)
            t->anadir({tituloSeccion(l->tipo)});
        primera = false;
        seccion = l->tipo;
        const bool venta = l->tipo == TipoLinea::Venta;
        // Sales and their corrections fill the columns; other lines explain across them in one line.
        const bool conCliente = venta || l->tipo == TipoLinea::Correccion;
        // Sales show their sale date when it is valid; other lines show the line's date.
        const QDate f = venta && l->fechaVenta.isValid() ? l->fechaVenta : l->fecha;
        // A sale's columns already say what its explanation says: its number is enough.
        QString concepto = conCliente ? l->explicacion : QString();
        if (venta && !l->codigoOrigen.isEmpty())
            concepto = QStringLiteral("Venta nº %1").arg(l->codigoOrigen);
        t->anadir({QVariant(), fecha(f), fecha(l->fechaInstalacion), conCliente ? l->cliente : QString(), l->aparato,
                   concepto, conCliente ? QString() : l->explicacion,
                   euros ? l->importe.eur : l->importe.pts});
    }
    t->first();
    return t;
}

} // namespace

InformePreparado prepararLiquidacion(const Resultado& r, const EmpresaInforme& e, bool euros,
                                     const OpcionesPreparacion& opciones)
{
    InformePreparado total;
    // Picks the amount in the statement's currency.
    auto v = [euros](const Importe& i) { return euros ? i.eur : i.pts; };
    for (const Resumen& s : r.comerciales) {
        Informe inf = LLiquidacion(euros);
        inf.ponTexto(QStringLiteral("DNumero"), numeroTexto(s));
        inf.ponTexto(QStringLiteral("DEmpresa"), e.nombre);
        inf.ponTexto(QStringLiteral("DEmpresaCIF"), e.cif.isEmpty() ? QString() : QStringLiteral("C.I.F.: ") + e.cif);
        inf.ponTexto(QStringLiteral("DEmpresaDomicilio"), e.domicilio);
        QString poblacion = e.poblacion;
        // The postcode is formatted with the mask 00000 and put before the town.
        if (e.cp > 0)
            poblacion = formatos::numero(e.cp, QStringLiteral("00000")) + QLatin1Char(' ') + poblacion;
        if (!e.provincia.isEmpty())
            poblacion += QStringLiteral(" (%1)").arg(e.provincia);
        if (!e.telefono.isEmpty())
            poblacion += QStringLiteral("  ·  Tfno.: ") + e.telefono;
        inf.ponTexto(QStringLiteral("DEmpresaPoblacion"), poblacion.trimmed());
        inf.ponTexto(QStringLiteral("DFactura"), s.factura.isEmpty() ? QString() : QStringLiteral("Factura: ") + s.factura);
        inf.ponTexto(QStringLiteral("DDevengo"),
                     QStringLiteral("Devengo: ") + nombreDevengo(r.politica.devengo));
        inf.ponTexto(QStringLiteral("DComercial"), s.comercial + QStringLiteral(" - ") + s.nombre);
        inf.ponTexto(QStringLiteral("DNIF"), s.nif);
        inf.ponTexto(QStringLiteral("DPeriodo"),
                     QStringLiteral("del %1 al %2").arg(fechaLarga(r.desde), fechaLarga(r.hasta)));
        inf.ponTexto(QStringLiteral("DIVAComercial"), s.conIVA ? QStringLiteral("Factura con I.V.A.")
                                                              : QStringLiteral("Factura sin I.V.A."));
        inf.ponTexto(QStringLiteral("DMoneda"), euros ? QStringLiteral("Importes en euros")
                                                      : QStringLiteral("Importes en pesetas"));

        // The totals' rows, closed up when a row that is usually empty (corrections, carry) is.
        const QHash<QString, std::pair<Importe, bool>> valores{
            {QStringLiteral("Comision"), {s.comision, true}},
            {QStringLiteral("Plus"), {s.plus, true}},
            {QStringLiteral("Correcciones"), {s.correcciones, false}},
            {QStringLiteral("Arrastre"), {s.arrastre, false}},
            {QStringLiteral("Extras"), {s.extras, true}},
            {QStringLiteral("Base"), {s.base, true}},
            {QStringLiteral("IVA"), {s.iva, true}},
            {QStringLiteral("Retencion"), {s.retencion, true}},
            {QStringLiteral("Total"), {s.total, true}},
            // Expenses are deducted: shown with the sign they act with.
            {QStringLiteral("Gastos"), {Importe{-s.gastos.pts, -s.gastos.eur}, true}},
            {QStringLiteral("Neto"), {s.neto, true}},
        };
        double y = 3;
        for (const FilaTotal& f : FilasTotales) {
            const QString n = QString::fromLatin1(f.nombre);
            const auto [i, siempre] = valores.value(n);
            Elemento& rotulo = inf.elemento(QStringLiteral("L") + n);
            Elemento& dato = inf.elemento(QStringLiteral("D") + n);
            // A row that may be hidden and is zero has its label cleared, and y does not advance,
            // so the rows below move up. The value element was laid out with no text.
            if (!siempre && i.esCero()) {
                rotulo.texto.clear();
                continue;
            }
            // Shown rows are placed one after another from y = 3. With corrections and carry both
            // zero, Neto lands at 39.8.
            rotulo.arriba = dato.arriba = y;
            dato.texto = importeTexto(v(i), euros);
            // The rule above Neto follows the row.
            if (n == QLatin1String("Neto"))
                inf.elemento(QStringLiteral("LineaNeto")).arriba = y - 0.6;
            y += AltoFilaTotal;
        }
        // The band shrinks to fit the rows shown, but never below 34 mm, where the notes on the
        // left are placed.
        inf.ponAlto(QStringLiteral("Totales"), qMax(y + 2, 34.0));
        inf.ponTexto(QStringLiteral("LIVA"), QStringLiteral("I.V.A. (%1 %):").arg(formatos::numero(s.porcentajeIVA, {})));
        inf.ponTexto(QStringLiteral("LRetencion"),
                     QStringLiteral("Retención I.R.P.F. (%1 %):").arg(formatos::numero(s.porcentajeIRPF, {})));
        inf.ponTexto(QStringLiteral("LVentas"), s.ventas == 1 ? QStringLiteral("1 venta liquidada.")
                                                              : QStringLiteral("%1 ventas liquidadas.").arg(s.ventas));
        // The collections note appears only when there are collections.
        inf.ponTexto(QStringLiteral("DCobros"),
                     s.cobros.esCero() ? QString()
                                       : QStringLiteral("Cobros de clientes en el periodo (informativo): %1")
                                             .arg(importeTexto(v(s.cobros), euros)));
        // The carry note appears only when the base was negative.
        inf.ponTexto(QStringLiteral("DArrastreSiguiente"),
                     s.arrastreSiguiente.esCero()
                         ? QString()
                         : QStringLiteral("La base es negativa: no se emite factura y %1 pasan a la siguiente "
                                          "liquidación.")
                               .arg(importeTexto(v(s.arrastreSiguiente), euros)));
        const QString progreso = s.progreso.texto;
        inf.ponTexto(QStringLiteral("LProgreso"),
                     progreso.isEmpty() ? QString()
                                        : QStringLiteral("Periodo en curso (%1 - %2):")
                                              .arg(formatos::fechaCorta(s.progreso.periodo.desde),
                                                   formatos::fechaCorta(s.progreso.periodo.hasta)));
        inf.ponTexto(QStringLiteral("DProgreso"), progreso);
        inf.ponTexto(QStringLiteral("DPie"), QStringLiteral("Liquidación de comisiones · %1 - %2 · %3")
                                                 .arg(s.comercial, s.nombre, numeroTexto(s)));

        auto filas = filasInforme(s, euros);
        // Each representative's statement is prepared over its own rows, and its pages are
        // appended to the document.
        unir(total, preparar(inf, filas.get(), opciones));
    }
    return total;
}

// ---------------------------------------------------------------- files

exportar::Exportacion exportacionLineas(const Resultado& r)
{
    using exportar::Clase;
    exportar::Exportacion e;
    e.hoja = QStringLiteral("Liquidación");
    // These names match the columns of tablaLineas.
    e.columnas = {
        {QStringLiteral("Comercial"), QStringLiteral("Comercial")},
        {QStringLiteral("Nombre"), QStringLiteral("Nombre")},
        {QStringLiteral("Tipo"), QStringLiteral("Tipo")},
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), Clase::Fecha},
        {QStringLiteral("FechaVenta"), QStringLiteral("Fecha venta"), Clase::Fecha},
        {QStringLiteral("FechaInstalacion"), QStringLiteral("Fecha instalación"), Clase::Fecha},
        {QStringLiteral("Cliente"), QStringLiteral("Cliente")},
        {QStringLiteral("Aparato"), QStringLiteral("Aparato")},
        {QStringLiteral("Explicacion"), QStringLiteral("Explicación")},
    };
    exportar::Columna pts{QStringLiteral("Importe"), QStringLiteral("Importe (Pts)"), Clase::Importe};
    // Pesetas are whole, so no decimals.
    pts.decimales = 0;
    const exportar::Columna eur{QStringLiteral("ImporteE"), QStringLiteral("Importe (€)"), Clase::Importe};
    // The company's own currency comes first.
    if (r.enEuros)
        e.columnas << eur << pts;
    else
        e.columnas << pts << eur;
    return e;
}

namespace {
// Throws unless some representative has at least one line, including when there are no
// representatives.
void exigeLineas(const Resultado& r)
{
    for (const Resumen& s : r.comerciales)
        if (!s.lineas.isEmpty())
            return;
    throw ELiquidacion(QStringLiteral("No hay nada que liquidar en el periodo elegido."));
}
} // namespace

void escribirPdfLiquidacion(const Contexto& c, const Resultado& r, const QString& fichero)
{
    exigeLineas(r);
    // Reads the company's details for the statement head.
    exportar::exportaPdf(prepararLiquidacion(r, leeEmpresaInforme(c), r.enEuros), fichero);
}

void escribirCsvLiquidacion(const Resultado& r, const QString& fichero)
{
    exigeLineas(r);
    // An empty code passed to tablaLineas takes every representative.
    exportar::exportaCsv(*tablaLineas(r), exportacionLineas(r), fichero);
}

void escribirXlsxLiquidacion(const Resultado& r, const QString& fichero)
{
    exigeLineas(r);
    exportar::exportaXlsx(*tablaLineas(r), exportacionLineas(r), fichero);
}

} // namespace liquidacion
