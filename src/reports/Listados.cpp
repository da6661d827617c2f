/*
 * Builds the print layouts of the listings and fills them for one run. Four layouts come from
 * shared band builders: one ten-slot layout serves the six master listings, and three column
 * layouts serve collections, sales and expenses. listado picks a layout by mode and then fills it
 * in order: the slots (through relleno and rellena), the typed range values under element names
 * that bandaRangos created, the company line, the title and the number of copies. ordenes gives
 * each mode's sort choices, whose labels end up in the title. formatoCampo returns a value
 * formatter that caches each dataset field's schema lookup.
 */
#include "reports/Listados.h"

#include "core/Errores.h"
#include "core/Regional.h"
#include "data/Esquema.h"
#include "data/Formatos.h"
#include "engine/Motor.h"
#include "report/Elementos.h"

#include <QHash>
#include <memory>

using namespace informe;

namespace informes {

namespace {

// Three sections split by ';', as enPesetas relies on; two decimals, with a bare "0" for the last
// section.
const QString Mascara2 = QStringLiteral("###,###,###,##0.00;-###,###,###,##0.00;0");
// Same three sections without decimals; only the Plus listing's slot D uses it, through enPesetas.
const QString Mascara0 = QStringLiteral("###,###,###,##0;-###,###,###,##0;0");
// The listings' amounts are pesetas: their totals and masked amounts carry
// the mark the amount fields print with ("1.234 Pts").
QString enPesetas(const QString& mascara)
{
    // The symbol is appended in quotes to every section, so the last section "0" also prints it. A
    // mask with a single section gets the symbol once.
    QStringList secciones = mascara.split(QLatin1Char(';'));
    for (QString& s : secciones)
        s += QLatin1String("\" ") + formatos::SimboloPesetas + QLatin1Char('"');
    return secciones.join(QLatin1Char(';'));
}

// Page header, summary and page footer, alike in the four layouts.
// totalTerminaEn < 0: a summary with the count only.
void bandasComunes(Informe& inf, const QString& titulo, const QString& empresa, double altoResumen,
                   double arribaResumen, double totalTerminaEn)
{
    // The title is a system datum, so the text comes from inf.titulo, which listado sets last; it
    // is centred and underlined at 8 pt.
    Trazo cab(inf, nuevaBanda(TipoBanda::CabeceraPagina, 4.8, QStringLiteral("Cabecera")));
    Fuente ft = fuente(8);
    ft.subrayada = true;
    cab.sistema(titulo, 0, 0.5, DatoSistema::Titulo).centro().fuente(ft);

    // The height and the top of the count vary per layout (6.1/0.8 for the master layout, 6.6/1.6
    // for the others); lineaArriba rules off the detail rows.
    Trazo res(inf, nuevaBanda(TipoBanda::Resumen, altoResumen, QStringLiteral("Resumen")));
    res.banda().lineaArriba = true;
    res.expresion(QStringLiteral("LCuenta"), 2.4, arribaResumen, QStringLiteral("'Nº Total: ' + COUNT"))
        .fuente(fuente(9, true));
    // The test is > 0, so 0 also yields the count only. The sum element is named LDBSuma so that
    // listado can swap its expression for invoices.
    if (totalTerminaEn > 0)
        res.expresion(QStringLiteral("LDBSuma"), totalTerminaEn, arribaResumen, QStringLiteral("SUM(TC.Importe)"),
                      enPesetas(Mascara2))
            .derecha()
            .fuente(fuente(9, true));

    // texto(empresa, …) only names an element and gives it no text; listado later writes the
    // company label into it under that name (LEmpresa, LCobroEmpresa…). The page number is
    // right-aligned at 188.6 mm with the caption "Página: ".
    Trazo pie(inf, nuevaBanda(TipoBanda::PiePagina, 4.8, QStringLiteral("Pie")));
    pie.banda().lineaArriba = true;
    pie.sistema(QStringLiteral("LFechaHora"), 1.1, 0.5, DatoSistema::FechaHora).fuente(fuente(7));
    pie.texto(empresa, 42.6, 0.5).fuente(fuente(7));
    pie.sistema(QStringLiteral("LPagina"), 188.6, 0.5, DatoSistema::Pagina)
        .texto(QStringLiteral("Página: "))
        .derecha()
        .fuente(fuente(7));
}

// The range filters a title band can show. Their values are the elements
// named prefix + "Desde"/"Hasta" + the filter's name ("LVentasDesdeFecha").
enum class Filtro { Codigo, Comercial, Cliente, Fecha, Aparato };

// Codigo maps to the empty string, so the code filter's elements are just prefix +
// "Desde"/"Hasta", e.g. "LCobrosDesde". The trailing return covers a value outside the enum.
QString nombreFiltro(Filtro f)
{
    switch (f) {
    case Filtro::Codigo: return {};
    case Filtro::Comercial: return QStringLiteral("Comercial");
    case Filtro::Cliente: return QStringLiteral("Cliente");
    case Filtro::Fecha: return QStringLiteral("Fecha");
    case Filtro::Aparato: return QStringLiteral("Aparato");
    }
    return {};
}

// Picks the matching pair of typed values from Rangos; the order of the pair is (from, to).
std::pair<QString, QString> valoresFiltro(const Rangos& r, Filtro f)
{
    switch (f) {
    case Filtro::Codigo: return {r.desde, r.hasta};
    case Filtro::Comercial: return {r.desdeComercial, r.hastaComercial};
    case Filtro::Cliente: return {r.desdeCliente, r.hastaCliente};
    case Filtro::Fecha: return {r.desdeFecha, r.hastaFecha};
    case Filtro::Aparato: return {r.desdeAparato, r.hastaAparato};
    }
    return {};
}

// One filter of the title band: bold captions ending at an edge, each
// followed by the range value as typed.
struct Rango {
    Filtro filtro;
    QString desde, hasta;                   // captions
    // Right edge of the right-aligned captions; izquierda sits just past it (21.4 → 22.8 leaves a
    // 1.4 mm gap).
    double terminaEn;
    double izquierda;                       // of the values
    // The expense layout names its code captions LCD/LCH so that the invoice listing can relabel
    // them; the others get LD<n>/LH<n>.
    QString etiquetaDesde = {}, etiquetaHasta = {};   // element names of the captions (generated when empty)
};

// A bold caption ending at terminaEn, followed by a range value as typed.
void rotuloYValor(Trazo& t, const QString& etiqueta, const QString& rotulo, double terminaEn, const QString& valor,
                  double izquierda, double arriba, double puntos)
{
    // The caption element carries rotulo as its text. The value element gets only the name passed
    // as valor and stays blank until ponRangos writes the typed value into it.
    t.texto(etiqueta, terminaEn, arriba, rotulo).derecha().fuente(fuente(puntos, true));
    t.texto(valor, izquierda, arriba).fuente(fuente(puntos));
}

void bandaRangos(Informe& inf, const QString& prefijo, const QList<Rango>& rangos)
{
    Trazo tit(inf, nuevaBanda(TipoBanda::Titulo, 11.9, QStringLiteral("Titulo")));
    tit.banda().lineaArriba = tit.banda().lineaAbajo = true;
    int n = 0;
    for (const Rango& r : rangos) {
        ++n;
        const QString d = r.etiquetaDesde.isEmpty() ? QStringLiteral("LD%1").arg(n) : r.etiquetaDesde;
        const QString h = r.etiquetaHasta.isEmpty() ? QStringLiteral("LH%1").arg(n) : r.etiquetaHasta;
        const QString filtro = nombreFiltro(r.filtro);
        rotuloYValor(tit, d, r.desde, r.terminaEn, prefijo + QLatin1String("Desde") + filtro, r.izquierda, 1.1, 8);
        rotuloYValor(tit, h, r.hasta, r.terminaEn, prefijo + QLatin1String("Hasta") + filtro, r.izquierda, 6.6, 8);
    }
}

// The typed ranges into the title band of bandaRangos.
void ponRangos(Informe& inf, const QString& prefijo, const Rangos& r, std::initializer_list<Filtro> filtros)
{
    // Element names are rebuilt with the same scheme as bandaRangos, so the prefix and filters
    // must match the ones the layout was built with.
    for (Filtro f : filtros) {
        const auto [desde, hasta] = valoresFiltro(r, f);
        inf.ponTexto(prefijo + QLatin1String("Desde") + nombreFiltro(f), desde);
        inf.ponTexto(prefijo + QLatin1String("Hasta") + nombreFiltro(f), hasta);
    }
}

// One column: a bold caption in the column header band and a field or expression in the detail
// band, at separate positions and widths.
struct Columna {
    QString cabecera;          // caption
    // Generated names are LC<n> for the caption and LDB<n> for the detail, with n counted from 1
    // in list order.
    QString nombreCabecera;    // element names (generated when empty)
    double izqCabecera, anchoCabecera;
    QString nombreDetalle;
    TipoElemento tipo;         // Campo or Expresion
    QString contenido;         // field name or expression
    double izqDetalle, anchoDetalle;
    bool derecha;
    // Only the detail element stretches; the caption keeps its width.
    bool estirar;
};

// Column header band of 6.1 mm with captions at 0.8 mm in bold 9 pt, and detail band of 6.3 mm
// with values at 1.3 mm in 8 pt. Each column's alignment applies to both its caption and its
// value.
void bandasColumnas(Informe& inf, const QList<Columna>& columnas)
{
    Trazo cab(inf, nuevaBanda(TipoBanda::CabeceraColumnas, 6.1, QStringLiteral("Columnas")));
    Trazo det(inf, nuevaBanda(TipoBanda::Detalle, 6.3, QStringLiteral("Detalle")));
    int n = 0;
    for (const Columna& c : columnas) {
        ++n;
        const Alineacion a = c.derecha ? Alineacion::Derecha : Alineacion::Izquierda;
        cab.texto(c.nombreCabecera.isEmpty() ? QStringLiteral("LC%1").arg(n) : c.nombreCabecera, c.izqCabecera, 0.8,
                  c.cabecera)
            .ancho(c.anchoCabecera)
            .alinea(a)
            .fuente(fuente(9, true));
        // The numbered names (LDB1…) do not clash with the summary's LDBSuma.
        const QString nd = c.nombreDetalle.isEmpty() ? QStringLiteral("LDB%1").arg(n) : c.nombreDetalle;
        (c.tipo == TipoElemento::Expresion ? det.expresion(nd, c.izqDetalle, 1.3, c.contenido)
                                           : det.campo(nd, c.izqDetalle, 1.3, c.contenido))
            .ancho(c.anchoDetalle)
            .alinea(a)
            .estira(c.estirar)
            .fuente(fuente(8));
    }
}

Informe nuevo(const QString& nombre)
{
    Informe inf;
    inf.nombre = nombre;
    return inf;   // A4, 10 mm margins, Arial 10 by default
}

// Short alias for the column tables of the three column layouts.
constexpr auto Campo = TipoElemento::Campo;

// Slots of the master layout: header caption, detail element.
struct Hueco {
    QString cabecera, detalle;
};
// Slot order is not numeric: index 3 (slot D) is ll5/ld5 and index 4 is ll4/ld4, and index 7 is
// ll10/ld10. Slot D, the one that holds an expression, is therefore element ld5. LImprimir's pos
// table follows this same order.
const Hueco Huecos[] = {
    {QStringLiteral("ll1"), QStringLiteral("ld1")}, {QStringLiteral("ll2"), QStringLiteral("ld2")},
    {QStringLiteral("ll3"), QStringLiteral("ld3")}, {QStringLiteral("ll5"), QStringLiteral("ld5")},
    {QStringLiteral("ll4"), QStringLiteral("ld4")}, {QStringLiteral("ll6"), QStringLiteral("ld6")},
    {QStringLiteral("ll7"), QStringLiteral("ld7")}, {QStringLiteral("ll10"), QStringLiteral("ld10")},
    {QStringLiteral("ll8"), QStringLiteral("ld8")}, {QStringLiteral("ll9"), QStringLiteral("ld9")},
};

// Slots A..J of one master listing: caption and field (or expression for D).
struct Relleno {
    // Indexed like Huecos; an empty entry leaves that slot blank.
    QString cabecera[10];
    QString contenido[10];
    // Used only for slot D's expression; empty means no mask.
    QString mascaraD;
    double altoCabecera, altoDetalle;
};

// Writes all ten slots, empty ones too, so a slot used by a previous fill does not keep its old
// caption or field. It then sets both band heights.
void rellena(Informe& inf, const Relleno& r)
{
    for (int i = 0; i < 10; ++i) {
        inf.ponTexto(Huecos[i].cabecera, r.cabecera[i]);
        if (i == 3)
            inf.ponExpresion(Huecos[i].detalle, r.contenido[i], r.mascaraD);
        else
            inf.ponCampo(Huecos[i].detalle, r.contenido[i]);
    }
    inf.ponAlto(QStringLiteral("BandaTitulos"), r.altoCabecera);
    inf.ponAlto(QStringLiteral("BandaDatos"), r.altoDetalle);
}

// C is the printed caption (with accent), Co the field name (without). Modes with no master layout
// fall through to the throw below.
Relleno relleno(int modo)
{
    const QString C = QStringLiteral("Código"), Co = QStringLiteral("Codigo");
    switch (modo) {
    case Comerciales:
        return {{C, QStringLiteral("N.I.F."), QStringLiteral("Nombre"), QStringLiteral("I.V.A. Facturas"),
                 QStringLiteral("Tipo"), QStringLiteral("Dirección"), QStringLiteral("Población"),
                 QStringLiteral("C. Postal"), QStringLiteral("Provincia"), QStringLiteral("Teléfono")},
                {Co, QStringLiteral("NIF"), QStringLiteral("Nombre"), QStringLiteral("IF(TC.IVA,'Sí','No')"),
                 QStringLiteral("Tipo"), QStringLiteral("Direccion"), QStringLiteral("Poblacion"), QStringLiteral("CP"),
                 QStringLiteral("Provincia"), QStringLiteral("Telefono")},
                {}, 24.1, 21.7};
    case Clientes:
        return {{C, QStringLiteral("NIF/CIF"), QStringLiteral("Nombre"), QStringLiteral("Teléfono 2"),
                 QStringLiteral("Teléfono 1"), QStringLiteral("Dirección"), QStringLiteral("Población"), {},
                 QStringLiteral("Provincia"), QStringLiteral("E-Mail")},
                {Co, QStringLiteral("NIF"), QStringLiteral("Nombre"), QStringLiteral("TC.Telefono2"),
                 QStringLiteral("Telefono1"), QStringLiteral("Direccion"), QStringLiteral("Poblacion"), {},
                 QStringLiteral("Provincia"), QStringLiteral("EMAIL")},
                {}, 24.1, 21.7};
    // Slot E and the last three slots stay empty; slot D shows Sí/No from the Plus flag.
    case Aparatos:
        return {{C, QStringLiteral("Descripción"), QStringLiteral("Importe comisión"), QStringLiteral("Plus"), {},
                 QStringLiteral("Importe compra"), QStringLiteral("Importe venta"), {}, {}, {}},
                {Co, QStringLiteral("Nombre"), QStringLiteral("ImporteComision"), QStringLiteral("IF(TC.Plus,'Sí','No')"),
                 {}, QStringLiteral("ImporteCompra"), QStringLiteral("ImporteVenta"), {}, {}, {}},
                {}, 18.0, 19.3};
    case Plus:
        return {{C, QStringLiteral("Descripción"), QStringLiteral("Desde Nº ventas"), QStringLiteral("Importe"), {}, {},
                 QStringLiteral("Hasta Nº ventas"), {}, {}, {}},
                {Co, QStringLiteral("Nombre"), QStringLiteral("NVentasD"), QStringLiteral("TC.Importe"), {}, {},
                 QStringLiteral("NVentasH"), {}, {}, {}},
                enPesetas(Mascara0), 18.0, 19.3};
    case Usuarios:
        // The password is never printed: its slot (E) stays empty.
        return {{C, QStringLiteral("Nombre"), QStringLiteral("Tipo"), {}, {}, {}, {}, {}, {}, {}},
                {Co, QStringLiteral("Nombre"), QStringLiteral("Tipo"), {}, {}, {}, {}, {}, {}, {}},
                {}, 18.5, 16.4};
    case Empresas:
        return {{C, QStringLiteral("Nombre"), {}, {}, {}, {}, {}, {}, {}, {}},
                {Co, QStringLiteral("Nombre"), {}, {}, {}, {}, {}, {}, {}, {}},
                {}, 18.5, 16.4};
    }
    // Reached by the column-layout modes (Cobros, Ventas…) as well as by unknown values.
    throw Excepcion(QStringLiteral("Listado desconocido: %1.").arg(modo));
}

// The parenthesis opened here is closed by tituloListado after the sort label.
QString prefijoTitulo(int modo)
{
    switch (modo) {
    case Comerciales: return QStringLiteral("LISTADO DE COMERCIALES (Ordenado por ");
    case Usuarios: return QStringLiteral("LISTADO DE USUARIOS (Ordenado por ");
    case Aparatos: return QStringLiteral("LISTADO DE APARATOS (Ordenado por ");
    case Empresas: return QStringLiteral("LISTADO DE EMPRESAS (Ordenado por ");
    case Clientes: return QStringLiteral("LISTADO DE CLIENTES (Ordenado por ");
    case Cobros: return QStringLiteral("LISTADO DE COBROS (Ordenado por ");
    case Plus: return QStringLiteral("LISTADO DE PLUS (Ordenado por ");
    case Ventas: return QStringLiteral("LISTADO DE VENTAS (Ordenado por ");
    case Gastos: return QStringLiteral("LISTADO DE GASTOS DE COMERCIALES (Ordenado por ");
    case Extras: return QStringLiteral("LISTADO DE EXTRAS DE COMERCIALES (Ordenado por ");
    case Facturas: return QStringLiteral("LISTADO DE FACTURAS DE COMERCIALES (Ordenado por ");
    }
    throw Excepcion(QStringLiteral("Listado desconocido: %1.").arg(modo));
}

} // namespace

bool modoValido(int modo)
{
    // Accepts only values within the Comerciales..Facturas range that are also multiples of ten.
    return modo >= Comerciales && modo <= Facturas && modo % 10 == 0;
}

// Each option is a menu label (its '&' marks the mnemonic letter), the sort fields in order of
// priority, and the label that tituloListado puts between the parentheses.
QList<OpcionOrden> ordenes(int modo)
{
    // Labels are decoded as UTF-8 because they carry accents; the sort terms are field names and
    // are read as Latin-1.
    auto o = [](const char* op, std::initializer_list<const char*> orden, const char* et) {
        QStringList terminos;
        for (const char* t : orden)
            terminos << QString::fromLatin1(t);
        return OpcionOrden{QString::fromUtf8(op), terminos, QString::fromUtf8(et)};
    };
    switch (modo) {
    case Comerciales:
        return {o("N&ombre", {"Nombre"}, "Nombre"), o("Códig&o", {"Codigo"}, "Código"),
                o("&N.I.F.", {"NIF"}, "NIF"),
                o("Pro&vincia", {"Provincia", "Poblacion", "Nombre"}, "Provincia, población y nombre"),
                o("&Tipo", {"Tipo", "Nombre"}, "Tipo y nombre")};
    case Usuarios:
        return {o("N&ombre", {"Nombre"}, "Nombre"), o("&Tipo", {"Tipo", "Nombre"}, "Tipo y nombre")};
    case Aparatos:
        return {o("&Descripción", {"Nombre"}, "Descripción"), o("&Código", {"Codigo"}, "Código"),
                o("&Plus", {"Plus", "Nombre"}, "Plus y Descripción")};
    case Empresas:
        // One option with an empty menu label: companies sort only by name.
        return {o("", {"Nombre"}, "Nombre")};
    case Clientes:
        return {o("N&ombre", {"Nombre"}, "Nombre"), o("Códig&o", {"Codigo"}, "Código"),
                o("&NIF/CIF", {"NIF"}, "NIF/CIF"),
                o("&Provincia", {"Provincia", "Poblacion", "Nombre"}, "Provincia, población y nombre")};
    case Cobros:
        return {o("Códig&o", {"Codigo"}, "Código"),
                o("Come&rcial", {"Comercial", "cliente", "fecha"}, "Comercial, cliente, fecha"),
                o("C&liente", {"cliente", "comercial", "fecha"}, "Cliente, comercial, fecha"),
                o("&Fecha", {"fecha", "cliente", "comercial"}, "Fecha, cliente, comercial"),
                o("T&ipo cobro", {"TipoCobro", "cliente", "comercial", "fecha"}, "Tipo de cobro, cliente")};
    case Plus:
        // A bonus type covers a range of numbers of sales: ordered by where
        // the range starts, then where it ends.
        return {o("&Descripción", {"Nombre"}, "Descripción"), o("Códig&o", {"Codigo"}, "Código"),
                o("&Nº de ventas", {"NVentasD", "NVentasH", "Nombre"}, "Nº ventas")};
    case Ventas:
        return {o("Códig&o", {"Codigo"}, "Código"),
                o("Come&rcial", {"Comercial", "cliente", "fecha"}, "Comercial, cliente, fecha"),
                o("C&liente", {"cliente", "comercial", "fecha"}, "Cliente, comercial, fecha"),
                o("&Fecha", {"fecha", "comercial", "cliente"}, "Fecha, comercial, cliente"),
                o("&Aparato", {"Aparato", "comercial", "cliente", "fecha"}, "Aparato, comercial, cliente, fecha")};
    // Gastos and Extras share the same sort options.
    case Gastos:
    case Extras:
        return {o("Códig&o", {"Codigo"}, "Código"),
                o("Come&rcial", {"Comercial", "fecha"}, "Comercial, fecha"),
                o("&Descripción", {"Nombre", "comercial", "fecha"}, "Descripción, comercial, fecha"),
                o("&Fecha", {"fecha", "comercial", "Nombre"}, "Fecha, comercial, descripción")};
    case Facturas:
        return {o("Númer&o", {"Codigo"}, "Número"),
                o("Come&rcial", {"Comercial", "fecha"}, "Comercial, fecha"),
                o("Conc&epto", {"Concepto", "comercial", "fecha"}, "Concepto, comercial, fecha"),
                o("&Fecha", {"fecha", "comercial", "Concepto"}, "Fecha, comercial")};
    }
    throw Excepcion(QStringLiteral("Listado desconocido: %1.").arg(modo));
}

namespace {
// A date as the listings show it (dd/mm/yy), without parsing a format for
// every row; the years Qt's "yy" writes as their last two digits.
QString fechaCorta(const QDate& d)
{
    // getDate fills the parts even for the guard below. Invalid dates and years outside four
    // digits go to the general formatter, so a and its two last digits are always 0..9 per
    // character on this path.
    int a = 0, m = 0, dia = 0;
    d.getDate(&a, &m, &dia);
    if (!d.isValid() || a < 1000 || a > 9999)
        return formatos::fechaCorta(d);
    const int aa = a % 100;
    // Each number is split into tens and units: day 5 gives '0','5', and a year ending in 07 gives
    // aa = 7, written '0','7'.
    const char16_t t[8] = {char16_t(u'0' + dia / 10), char16_t(u'0' + dia % 10), u'/', char16_t(u'0' + m / 10),
                           char16_t(u'0' + m % 10),   u'/', char16_t(u'0' + aa / 10), char16_t(u'0' + aa % 10)};
    // QChar has the layout of a UTF-16 code unit, so the eight char16_t values copy straight into
    // the string.
    return QString(reinterpret_cast<const QChar*>(t), 8);
}
} // namespace

// The returned formatter keeps its cache in a shared_ptr, so copies of the function share one
// cache. The cache is keyed by the Field object's address and lives as long as any copy does.
FormatoCampo formatoCampo(const QString& tabla)
{
    // The schema's field is looked up once per field of the dataset, not
    // once per value: a long listing formats millions of them.
    struct Visto {
        QString nombre;
        const esquema::Campo* campo = nullptr;
    };
    auto vistos = std::make_shared<QHash<const motor::Field*, Visto>>();
    return [tabla, vistos](const motor::Field& f) {
        // A cached entry is reused only while the field at that address keeps the same name; a
        // renamed field gets a fresh lookup.
        auto it = vistos->find(&f);
        const QString nombre = f.name();
        // The same name's shared text is the same name, without comparing it.
        if (it == vistos->end() || (it->nombre.constData() != nombre.constData() && it->nombre != nombre)) {
            const esquema::Campo* c = nullptr;
            // Graphic fields skip the schema and always fall back to informe::textoCampo. For
            // other fields the query's definition is tried before the table's.
            if (f.type() != motor::FieldType::Graphic) {
                c = esquema::campoConsulta(tabla, nombre);
                if (!c)
                    c = esquema::campo(tabla, nombre);
            }
            // QHash::insert replaces an existing entry for the same address and returns an
            // iterator to it.
            it = vistos->insert(&f, Visto{nombre, c});
        }
        const QVariant v = f.value();
        // Schema dates that hold a QDate take the fast dd/mm/yy path; any other value, or a field
        // not found in the schema, goes through the general formatters.
        if (it->campo && it->campo->tipo == motor::FieldType::Date && v.typeId() == QMetaType::QDate)
            return fechaCorta(v.toDate());
        return it->campo ? formatos::textoCampo(*it->campo, v) : informe::textoCampo(f);
    };
}

// The table each listing reads, one per mode; unknown modes throw like the other mode switches.
QString tablaListado(int modo)
{
    switch (modo) {
    case Comerciales: return QStringLiteral("Comercial");
    case Usuarios: return QStringLiteral("Usuario");
    case Aparatos: return QStringLiteral("Aparato");
    case Empresas: return QStringLiteral("Empresa");
    case Clientes: return QStringLiteral("Cliente");
    case Cobros: return QStringLiteral("Cobro");
    case Plus: return QStringLiteral("Plus");
    case Ventas: return QStringLiteral("Venta");
    case Gastos: return QStringLiteral("Gasto");
    case Extras: return QStringLiteral("Extra");
    case Facturas: return QStringLiteral("Factura");
    }
    throw Excepcion(QStringLiteral("Listado desconocido: %1.").arg(modo));
}

QString tituloListado(int modo, const QString& etiquetaOrden, bool cobradas, bool noCobradas)
{
    QString t = prefijoTitulo(modo) + etiquetaOrden + QLatin1Char(')');
    // The suffix is added only for sales with exactly one of the two boxes ticked, e.g. "LISTADO
    // DE VENTAS (Ordenado por Código) cobradas"; with both or neither ticked the title stays as it
    // is.
    if (modo == Ventas && cobradas != noCobradas)
        t += cobradas ? QStringLiteral(" cobradas") : QStringLiteral(" pendientes de cobro");
    return t;
}

QString etiquetaEmpresa(int codigo, const QString& nombre, const QDate& inicio, const QDate& fin)
{
    // Code 7 gives "7 - <name> [<start> - <end>]", with both dates in the regional short form.
    return QStringLiteral("%1 - %2 [%3 - %4]")
        .arg(QString::number(codigo), nombre, regional::fechaCorta(inicio), regional::fechaCorta(fin));
}

// Master layout: count-only summary (-1), a title band with two range pairs whose second captions
// are empty, and ten positioned slots whose order follows Huecos.
Informe LImprimir()
{
    Informe inf = nuevo(QStringLiteral("LImprimir"));
    bandasComunes(inf, QStringLiteral("LTitulo"), QStringLiteral("LEmpresa"), 6.1, 0.8, -1);

    Trazo tit(inf, nuevaBanda(TipoBanda::Titulo, 11.9, QStringLiteral("TitleBand1")));
    rotuloYValor(tit, QStringLiteral("LI1"), QStringLiteral("Desde Código:"), 40.0, QStringLiteral("LIDesde1"), 41.3, 1.1, 10);
    rotuloYValor(tit, QStringLiteral("LI2"), QStringLiteral("Hasta Código:"), 40.0, QStringLiteral("LIHasta1"), 41.3, 6.6, 10);
    rotuloYValor(tit, QStringLiteral("LI3"), QString(), 118.3, QStringLiteral("LIDesde2"), 121.7, 1.1, 10);
    rotuloYValor(tit, QStringLiteral("LI4"), QString(), 118.3, QStringLiteral("LIHasta2"), 121.7, 6.6, 10);

    Trazo cab(inf, nuevaBanda(TipoBanda::CabeceraColumnas, 23.8, QStringLiteral("BandaTitulos")));
    cab.banda().lineaArriba = cab.banda().lineaAbajo = true;
    Trazo det(inf, nuevaBanda(TipoBanda::Detalle, 23.5, QStringLiteral("BandaDatos")));
    // Caption left and top, then detail left, top and width, in mm within each band; index 7
    // (ll10/ld10) is the narrow 15.1 mm box beside index 6.
    struct Pos { double hIzq, hArriba, dIzq, dArriba, dAncho; };
    const Pos pos[10] = {{1.3, 1.9, 1.3, 1.3, 13.2},      {17.7, 1.9, 17.5, 1.3, 98.2},
                         {17.5, 7.7, 17.5, 6.3, 98.2},    {17.5, 12.7, 17.5, 11.4, 98.2},
                         {17.5, 18.0, 17.5, 16.4, 98.2},  {116.7, 1.9, 117.2, 1.3, 71.7},
                         {116.7, 7.1, 117.2, 6.1, 55.0},  {173.8, 7.1, 173.8, 6.1, 15.1},
                         {116.7, 12.4, 117.2, 10.8, 71.7}, {116.7, 18.0, 117.2, 15.9, 71.7}};
    // Only slot A (index 0) stretches.
    for (int i = 0; i < 10; ++i) {
        cab.texto(Huecos[i].cabecera, pos[i].hIzq, pos[i].hArriba).fuente(fuente(9, true));
        // Slot D holds an expression (rellena).
        (i == 3 ? det.expresion(Huecos[i].detalle, pos[i].dIzq, pos[i].dArriba, QString())
                : det.campo(Huecos[i].detalle, pos[i].dIzq, pos[i].dArriba, QString()))
            .ancho(pos[i].dAncho)
            .estira(i == 0)
            .fuente(fuente(8));
    }
    // As designed: the representatives' slots.
    rellena(inf, relleno(Comerciales));
    // rellena has just set the representatives' heights (24.1/21.7); these lines bring back the
    // designed 23.8/23.5. listado's own rellena then sets each mode's heights.
    inf.ponAlto(QStringLiteral("BandaTitulos"), 23.8);
    inf.ponAlto(QStringLiteral("BandaDatos"), 23.5);
    return inf;
}

// Collections: the summary total ends at 188.9 mm, four range filters, six columns, and the amount
// is right-aligned and not stretched.
Informe LImprimirCobro()
{
    Informe inf = nuevo(QStringLiteral("LImprimirCobro"));
    bandasComunes(inf, QStringLiteral("LCobrosTitulo"), QStringLiteral("LCobroEmpresa"), 6.6, 1.6, 188.9);
    bandaRangos(inf, QStringLiteral("LCobros"),
                {{Filtro::Codigo, QStringLiteral("Desde código:"), QStringLiteral("Hasta código:"), 21.4, 22.8},
                 {Filtro::Comercial, QStringLiteral("Desde comercial:"), QStringLiteral("Hasta comercial:"), 83.3, 84.4},
                 {Filtro::Cliente, QStringLiteral("Desde cliente:"), QStringLiteral("Hasta cliente:"), 132.0, 133.1},
                 {Filtro::Fecha, QStringLiteral("Desde fecha:"), QStringLiteral("Hasta fecha:"), 176.5, 177.5}});
    bandasColumnas(inf, {{QStringLiteral("Código"), {}, 1.3, 13.2, {}, Campo, QStringLiteral("Codigo"), 1.3, 13.0, false, true},
                         {QStringLiteral("Fecha"), {}, 15.1, 17.2, {}, Campo, QStringLiteral("Fecha"), 15.3, 16.9, false, true},
                         {QStringLiteral("Tipo de cobro"), {}, 33.3, 44.7, {}, Campo, QStringLiteral("TipoCobro"), 33.1, 45.0, false, true},
                         {QStringLiteral("Comercial"), {}, 78.6, 41.5, {}, Campo, QStringLiteral("Comercial"), 79.1, 41.0, false, true},
                         {QStringLiteral("Cliente"), {}, 120.9, 43.1, {}, Campo, QStringLiteral("Cliente"), 121.7, 42.3, false, true},
                         {QStringLiteral("Importe"), {}, 165.1, 23.3, {}, Campo, QStringLiteral("Importe"), 165.1, 23.5, true, false}});
    return inf;
}

// Sales: five range filters, with captions shortened to "D."/"H." to fit; the Cobr. column shows
// Sí/No from the Cobrada flag.
Informe LImprimirVenta()
{
    Informe inf = nuevo(QStringLiteral("LImprimirVenta"));
    bandasComunes(inf, QStringLiteral("LVentasTitulo"), QStringLiteral("LVentaEmpresa"), 6.6, 1.6, 188.9);
    bandaRangos(inf, QStringLiteral("LVentas"),
                {{Filtro::Codigo, QStringLiteral("D. código:"), QStringLiteral("H. código:"), 16.7, 18.0},
                 {Filtro::Comercial, QStringLiteral("D. comercial:"), QStringLiteral("H. comercial:"), 60.1, 61.1},
                 {Filtro::Cliente, QStringLiteral("D. cliente:"), QStringLiteral("H. cliente:"), 98.2, 99.2},
                 {Filtro::Fecha, QStringLiteral("D. fecha:"), QStringLiteral("H. fecha:"), 136.3, 137.3},
                 {Filtro::Aparato, QStringLiteral("D. aparato:"), QStringLiteral("H. aparato:"), 172.2, 173.3}});
    bandasColumnas(inf, {{QStringLiteral("Código"), {}, 1.3, 10.6, {}, Campo, QStringLiteral("Codigo"), 1.3, 10.6, false, true},
                         {QStringLiteral("Fecha"), {}, 12.4, 15.1, {}, Campo, QStringLiteral("Fecha"), 12.7, 14.8, false, true},
                         {QStringLiteral("Comercial"), {}, 28.0, 41.0, {}, Campo, QStringLiteral("Comercial"), 28.3, 40.7, false, true},
                         {QStringLiteral("Cliente"), {}, 69.6, 42.6, {}, Campo, QStringLiteral("Cliente"), 70.1, 42.1, false, true},
                         {QStringLiteral("Aparato"), {}, 112.7, 44.2, {}, Campo, QStringLiteral("Aparato"), 113.2, 43.7, false, true},
                         {QStringLiteral("Cobr."), {}, 157.7, 8.5, {}, TipoElemento::Expresion,
                          QStringLiteral("IF(TC.Cobrada,'Sí','No')"), 158.0, 8.2, false, false},
                         {QStringLiteral("Importe"), {}, 167.2, 21.7, {}, Campo, QStringLiteral("Importe"), 167.7, 21.2, true, false}});
    return inf;
}

// One layout for expenses, extras and invoices. The code caption, description, amount and filter
// captions have fixed names so that listado can retarget them for invoices.
Informe LImprimirGasto()
{
    Informe inf = nuevo(QStringLiteral("LImprimirGasto"));
    bandasComunes(inf, QStringLiteral("LGastoTitulo"), QStringLiteral("LGastoEmpresa"), 6.6, 1.6, 188.1);
    bandaRangos(inf, QStringLiteral("LGasto"),
                {{Filtro::Codigo, QStringLiteral("Desde código:"), QStringLiteral("Hasta código:"), 21.4, 22.8,
                  QStringLiteral("LCD"), QStringLiteral("LCH")},
                 {Filtro::Comercial, QStringLiteral("Desde comercial:"), QStringLiteral("Hasta comercial:"), 83.3, 84.4},
                 {Filtro::Fecha, QStringLiteral("Desde fecha:"), QStringLiteral("Hasta fecha:"), 134.1, 135.2}});
    bandasColumnas(inf, {{QStringLiteral("Código"), QStringLiteral("LCodigo"), 1.3, 21.2, QStringLiteral("LDBCodigo"), Campo,
                          QStringLiteral("Codigo"), 1.3, 20.9, false, true},
                         {QStringLiteral("Fecha"), {}, 23.0, 17.2, {}, Campo, QStringLiteral("Fecha"), 23.0, 16.9, false, true},
                         {QStringLiteral("Descripción"), {}, 40.7, 64.0, QStringLiteral("LDBNombre"), Campo,
                          QStringLiteral("Nombre"), 41.0, 63.8, false, true},
                         {QStringLiteral("Comercial"), {}, 105.6, 54.5, {}, Campo, QStringLiteral("Comercial"), 105.8, 54.2, false, true},
                         {QStringLiteral("Importe"), {}, 160.9, 27.8, QStringLiteral("LDBImporte"), Campo,
                          QStringLiteral("Importe"), 161.4, 27.3, true, false}});
    return inf;
}

// The layout is built first, then filled; the title and the copies are set last for every mode.
// Any mode outside the switch throws before any of that.
Informe listado(int modo, const ParametrosListado& p)
{
    const Rangos& r = p.rangos;
    Informe inf;
    switch (modo) {
    case Comerciales:
    case Usuarios:
    case Aparatos:
    case Empresas:
    case Clientes:
    case Plus:
        inf = LImprimir();
        // Overwrites the representatives' slots and heights that LImprimir left with this mode's
        // own.
        rellena(inf, relleno(modo));
        inf.ponTexto(QStringLiteral("LI1"), QStringLiteral("Desde Código:"));
        inf.ponTexto(QStringLiteral("LIDesde1"), r.desde);
        inf.ponTexto(QStringLiteral("LI2"), QStringLiteral("Hasta Código:"));
        inf.ponTexto(QStringLiteral("LIHasta1"), r.hasta);
        // Master listings filter by code only, so the second range pair is blanked.
        for (const char* n : {"LI3", "LIDesde2", "LI4", "LIHasta2"})
            inf.ponTexto(QString::fromLatin1(n), QString());
        inf.ponTexto(QStringLiteral("LEmpresa"), p.empresa);
        break;
    case Cobros:
        inf = LImprimirCobro();
        ponRangos(inf, QStringLiteral("LCobros"), r, {Filtro::Codigo, Filtro::Comercial, Filtro::Cliente, Filtro::Fecha});
        inf.ponTexto(QStringLiteral("LCobroEmpresa"), p.empresa);
        break;
    case Ventas:
        inf = LImprimirVenta();
        ponRangos(inf, QStringLiteral("LVentas"), r,
                  {Filtro::Codigo, Filtro::Comercial, Filtro::Cliente, Filtro::Fecha, Filtro::Aparato});
        inf.ponTexto(QStringLiteral("LVentaEmpresa"), p.empresa);
        break;
    case Gastos:
    case Extras:
    case Facturas:
        inf = LImprimirGasto();
        ponRangos(inf, QStringLiteral("LGasto"), r, {Filtro::Codigo, Filtro::Comercial, Filtro::Fecha});
        inf.ponTexto(QStringLiteral("LGastoEmpresa"), p.empresa);
        // Invoices reuse the expense layout: the captions become number captions, the description
        // and amount slots show Concepto and TotalFactura, and the total sums TotalFactura instead
        // of Importe.
        if (modo == Facturas) {
            inf.ponTexto(QStringLiteral("LCodigo"), QStringLiteral("Número"));
            inf.ponTexto(QStringLiteral("LCD"), QStringLiteral("Desde Nº:"));
            inf.ponTexto(QStringLiteral("LCH"), QStringLiteral("Hasta Nº:"));
            inf.ponCampo(QStringLiteral("LDBNombre"), QStringLiteral("Concepto"));
            inf.ponCampo(QStringLiteral("LDBImporte"), QStringLiteral("TotalFactura"));
            inf.ponExpresion(QStringLiteral("LDBSuma"), QStringLiteral("SUM(TC.TotalFactura)"), enPesetas(Mascara2));
        }
        break;
    default:
        throw Excepcion(QStringLiteral("Listado desconocido: %1.").arg(modo));
    }
    inf.titulo = tituloListado(modo, p.etiquetaOrden, p.cobradas, p.noCobradas);
    // Zero or a negative count still prints one copy.
    inf.copias = std::max(1, p.copias);
    return inf;
}

} // namespace informes
