/*
 * Defines, once, how the list, locate and selection windows treat each kind of record, and gives
 * the search rules they share. maestro builds a Modo for masters listed by code and name. registro
 * takes every part ready-made for record tables, whose lists join the masters' names through
 * consultaUnida. construir gathers all eleven into a hash keyed by code; tabla() builds it on
 * first use and keeps it for the program's life, so pointers from modo stay valid. buscar and
 * buscarSiguiente move a dataset's cursor to a matching row, comparing by the field's type.
 */
#include "data/Modos.h"
#include "core/Regional.h"
#include "data/UnidadDatos.h"

#include <QHash>
#include <functional>
#include <optional>

namespace modos {
namespace {

const QString Codigo = QStringLiteral("Codigo");
const QString Nombre = QStringLiteral("Nombre");
const QString TituloCodigo = QStringLiteral("Código");
const QString OpCodigo = QStringLiteral("Códig&o");
const QString BuscarNombre = QStringLiteral("&Buscar por nombre");
const QString BuscarCodigo = QStringLiteral("&Buscar por Código");

// Masters located by name (rotuloNombre), the options of antes, code and
// those of despues, and picked by name or code. Titles name the table in
// the plural and the singular: "Localizar comerciales...", "Selección de
// comercial...".
Modo maestro(int codigo, const QString& tabla, const QString& plural, const QString& singular,
             const QString& tablaLista, const QString& rotuloNombre, const QList<OpcionLocalizar>& antes = {},
             const QList<OpcionLocalizar>& despues = {}, const QString& buscarNombre = BuscarNombre)
{
    Modo m;
    m.codigo = codigo;
    // The list query's name is "TC" plus the table, e.g. "TCCliente". Record modes pass theirs
    // explicitly because Gastos does not follow this rule.
    m.consultaLista = QStringLiteral("TC") + tabla;
    m.tablaEsquema = tabla;
    m.tituloLocalizar = QStringLiteral("Localizar %1...").arg(plural);
    // The locate options come in this order: name, antes, code, despues. Comerciales gets &Nombre,
    // N&IF, Códig&o, T&eléfono. Empresas has no antes options, so its code is Op2, where
    // cifraBuscaCodigo looks for it.
    m.localizar = QList<OpcionLocalizar>{{rotuloNombre, Nombre}} + antes + QList<OpcionLocalizar>{{OpCodigo, Codigo}}
                  + despues;
    m.tituloSeleccion = QStringLiteral("Selección de %1...").arg(singular);
    // tablaLista can differ in case from the schema name ("usuario" against "Usuario"). The list
    // reads only Codigo and Nombre.
    m.consulta.table = tablaLista;
    m.consulta.columns = {{{}, Codigo, {}}, {{}, Nombre, {}}};
    // Both selection options are protegida. Only the caption of the name search can vary (Plus
    // uses lower case).
    m.seleccion = {
        {rotuloNombre, {Nombre}, buscarNombre, Nombre, true},
        {OpCodigo, {Codigo}, BuscarCodigo, Codigo, true},
    };
    // Widths are in characters; the empty title of Nombre falls back to the field name.
    m.columnas = {{Codigo, TituloCodigo, 5}, {Nombre, {}, 70}};
    return m;
}

// Records picked by number, representative, and a third and fourth field.
Modo registro(int codigo, const QString& consulta, const QString& tabla, const QString& tituloLocalizar,
              QList<OpcionLocalizar> localizar, const QString& tituloSeleccion, motor::ListQuery lista,
              QList<OpcionSeleccion> seleccion, QList<ColumnaSeleccion> columnas)
{
    Modo m;
    m.codigo = codigo;
    m.consultaLista = consulta;
    m.tablaEsquema = tabla;
    m.tituloLocalizar = tituloLocalizar;
    m.localizar = std::move(localizar);
    m.tituloSeleccion = tituloSeleccion;
    m.consulta = std::move(lista);
    m.seleccion = std::move(seleccion);
    m.columnas = std::move(columnas);
    return m;
}

const QString Comercial = QStringLiteral("Comercial");
const QString Cliente = QStringLiteral("Cliente");
const QString Fecha = QStringLiteral("Fecha");

// Only the code option is protegida, so a non-number typed there finds nothing silently. The other
// orders sort by the joined master names and then by date.
const OpcionSeleccion SelCodigo{OpCodigo, {Codigo}, BuscarCodigo, Codigo, true};
const OpcionSeleccion SelComercialCliente{QStringLiteral("Comerci&al"), {Comercial, Cliente, Fecha},
                                          QStringLiteral("&Buscar por Comercial"), Comercial};
const OpcionSeleccion SelComercial{QStringLiteral("Comerci&al"), {Comercial, Fecha},
                                   QStringLiteral("&Buscar por Comercial"), Comercial};
const OpcionSeleccion SelCliente{QStringLiteral("Cli&ente"), {Cliente, Comercial, Fecha},
                                 QStringLiteral("&Buscar por Cliente"), Cliente};
const OpcionSeleccion SelDescripcion{QStringLiteral("&Descripción"), {Nombre, Comercial, Fecha},
                                     QStringLiteral("&Buscar por Descripción"), Nombre};

// LocCodigoEntero is protegida, so text that is no integer finds nothing and shows no error.
const OpcionLocalizar LocCodigoEntero{OpCodigo, Codigo, true};
const OpcionLocalizar LocComercial{QStringLiteral("Co&mercial"), QStringLiteral("Comercial")};
const OpcionLocalizar LocCliente{QStringLiteral("Clien&te"), QStringLiteral("Cliente")};
const OpcionLocalizar LocDescripcion{QStringLiteral("&Descripción"), Nombre};

const ColumnaSeleccion ColCodigo{Codigo, TituloCodigo, 5};
const ColumnaSeleccion ColFecha{QStringLiteral("Fecha"), {}, 10};

QHash<int, Modo> construir()
{
    QList<Modo> l;
    l << maestro(Comerciales, QStringLiteral("Comercial"), QStringLiteral("comerciales"), QStringLiteral("comercial"),
                 QStringLiteral("Comercial"), QStringLiteral("&Nombre"), {{QStringLiteral("N&IF"), QStringLiteral("NIF")}},
                 {{QStringLiteral("T&eléfono"), QStringLiteral("Telefono")}});
    // Users and companies live in the master folder.
    l << maestro(Usuarios, QStringLiteral("Usuario"), QStringLiteral("usuarios"), QStringLiteral("usuario"),
                 QStringLiteral("usuario"), QStringLiteral("&Nombre"));
    // l.last() is the mode just appended, so a flag must be set right after its << and before the
    // next one.
    l.last().maestra = true;
    l << maestro(Aparatos, QStringLiteral("Aparato"), QStringLiteral("aparatos"), QStringLiteral("aparato"),
                 QStringLiteral("Aparato"), QStringLiteral("&Descripción"));
    l << maestro(Empresas, QStringLiteral("Empresa"), QStringLiteral("empresas"), QStringLiteral("empresa"),
                 QStringLiteral("empresa"), QStringLiteral("&Nombre"));
    l.last().maestra = true;
    // Empresas alone lets a leading digit send the locate search to its code.
    l.last().cifraBuscaCodigo = true;
    l << maestro(Clientes, QStringLiteral("Cliente"), QStringLiteral("clientes"), QStringLiteral("cliente"),
                 QStringLiteral("Cliente"), QStringLiteral("&Nombre"), {{QStringLiteral("N&IF/CIF"), QStringLiteral("NIF")}},
                 {{QStringLiteral("T&eléfono 1"), QStringLiteral("Telefono1")}});
    // Plus adds two protegida numeric options after the code, giving four locate options:
    // Descripción, Código, Desde, Hasta.
    l << maestro(Plus, QStringLiteral("Plus"), QStringLiteral("plus"), QStringLiteral("plus"), QStringLiteral("Plus"),
                 QStringLiteral("&Descripción"), {},
                 {{QStringLiteral("D&esde nº de ventas"), QStringLiteral("NVentasD"), true},
                  {QStringLiteral("&Hasta nº de ventas"), QStringLiteral("NVentasH"), true}},
                 QStringLiteral("&Buscar por descripción"));

    // The list joins comercial and cliente, so the result columns Comercial and Cliente exist for
    // the sort orders and grid columns that name them.
    l << registro(Cobros, QStringLiteral("TCCobro"), QStringLiteral("Cobro"), QStringLiteral("Localizar cobro..."),
                  {LocCodigoEntero, LocComercial, LocCliente,
                   {QStringLiteral("T&ipo de cobro"), QStringLiteral("TipoCobro")}},
                  QStringLiteral("Selección de cobros..."),
                  consultaUnida(QStringLiteral("cobro"), ConComercial | ConCliente,
                                {Codigo, Fecha, QStringLiteral("TipoCobro")}),
                  {SelCodigo, SelComercialCliente, SelCliente,
                   {QStringLiteral("Tipo &de cobro"), {QStringLiteral("TipoCobro"), Cliente, Comercial, Fecha},
                    QStringLiteral("&Buscar por Tipo de cobro"), QStringLiteral("TipoCobro")}},
                  {ColCodigo, ColFecha, {QStringLiteral("TipoCobro"), QStringLiteral("Tipo de cobro"), 21},
                   {QStringLiteral("Comercial"), {}, 21}, {QStringLiteral("Cliente"), {}, 21}});
    l << registro(Ventas, QStringLiteral("TCVenta"), QStringLiteral("Venta"), QStringLiteral("Localizar venta..."),
                  {LocCodigoEntero, LocComercial, LocCliente, {QStringLiteral("&Aparato"), QStringLiteral("Aparato")}},
                  QStringLiteral("Selección de ventas..."),
                  consultaUnida(QStringLiteral("venta"), ConComercial | ConCliente | ConAparato, {Codigo, Fecha}),
                  {SelCodigo, SelComercialCliente, SelCliente,
                   {QStringLiteral("&Aparato"), {QStringLiteral("Aparato"), Cliente, Comercial, Fecha},
                    QStringLiteral("&Buscar por aparato"), QStringLiteral("Aparato")}},
                  {ColCodigo, ColFecha, {QStringLiteral("Comercial"), {}, 21}, {QStringLiteral("Cliente"), {}, 21},
                   {QStringLiteral("Aparato"), {}, 21}});
    // Gastos and Extras share these columns; both lists select Codigo, Nombre and Fecha and join
    // only the representative.
    const QList<ColumnaSeleccion> colsGasto{ColCodigo, {Nombre, QStringLiteral("Descripción"), 31}, ColFecha,
                                            {QStringLiteral("Comercial"), {}, 31}};
    l << registro(Gastos, QStringLiteral("TCComercialGasto"), QStringLiteral("Gasto"),
                  QStringLiteral("Localizar gasto..."), {LocCodigoEntero, LocComercial, LocDescripcion},
                  QStringLiteral("Selección de gastos..."),
                  consultaUnida(QStringLiteral("gasto"), ConComercial, {Codigo, Nombre, Fecha}),
                  {SelCodigo, SelComercial, SelDescripcion}, colsGasto);
    l << registro(Extras, QStringLiteral("TCExtra"), QStringLiteral("Extra"), QStringLiteral("Localizar extra..."),
                  {LocCodigoEntero, LocComercial, LocDescripcion}, QStringLiteral("Selección de extras..."),
                  consultaUnida(QStringLiteral("extra"), ConComercial, {Codigo, Nombre, Fecha}),
                  {SelCodigo, SelComercial, SelDescripcion}, colsGasto);
    // Invoices keep the Codigo field but caption it Número in both windows.
    l << registro(Facturas, QStringLiteral("TCFactura"), QStringLiteral("Factura"),
                  QStringLiteral("Localizar factura..."),
                  {{QStringLiteral("Númer&o"), Codigo, true}, LocComercial,
                   {QStringLiteral("Conc&epto"), QStringLiteral("Concepto")}},
                  QStringLiteral("Selección de facturas..."),
                  consultaUnida(QStringLiteral("factura"), ConComercial, {Codigo, QStringLiteral("Concepto"), Fecha}),
                  {{QStringLiteral("Númer&o"), {Codigo}, QStringLiteral("&Buscar por Número"), Codigo, true},
                   SelComercial,
                   {QStringLiteral("Conc&epto"), {QStringLiteral("Concepto"), Comercial, Fecha},
                    QStringLiteral("&Buscar por Concepto"), QStringLiteral("Concepto")}},
                  {ColCodigo, {QStringLiteral("Concepto"), {}, 31}, ColFecha, {QStringLiteral("Comercial"), {}, 31}});

    QHash<int, Modo> h;
    for (const Modo& m : l)
        h.insert(m.codigo, m);
    return h;
}

const QHash<int, Modo>& tabla()
{
    // A function-local static is built once on first call and never changed afterwards, so
    // addresses into it stay valid.
    static const QHash<int, Modo> h = construir();
    return h;
}

} // namespace

// consultaUnida("gasto", ConComercial, {Codigo, Nombre, Fecha}) gives c.Codigo, c.Nombre and
// c.Fecha. It adds co.Nombre under the result name Comercial, joining comercial as co by
// c.CodigoComercial to co.Codigo.
motor::ListQuery consultaUnida(const QString& tabla, int maestros, const QStringList& columnas)
{
    motor::ListQuery l;
    l.table = tabla;
    l.alias = QStringLiteral("c");
    const QString c = QStringLiteral("c");
    for (const QString& columna : columnas)
        l.columns << motor::ListQuery::Column{c, columna, {}};
    if (columnas.isEmpty())
        l.columns << motor::ListQuery::Column{c, QStringLiteral("*"), {}};
    auto une = [&](Maestro m, const char* maestra, const char* alias, const char* codigo, const QString& columna) {
        // Masters not set in the mask add nothing. Joins always come in the order comercial,
        // cliente, aparato, whatever the order of the bits.
        if (!(maestros & m))
            return;
        const QString a = QString::fromLatin1(alias);
        l.columns << motor::ListQuery::Column{a, Nombre, columna};
        l.joins << motor::ListQuery::Join{QString::fromLatin1(maestra), a, {{c, QString::fromLatin1(codigo), Codigo}}};
    };
    une(ConComercial, "comercial", "co", "CodigoComercial", Comercial);
    une(ConCliente, "cliente", "cl", "CodigoCliente", Cliente);
    une(ConAparato, "aparato", "ap", "CodigoAparato", QStringLiteral("Aparato"));
    return l;
}

const Modo* modo(int codigo)
{
    auto it = tabla().constFind(codigo);
    return it == tabla().constEnd() ? nullptr : &it.value();
}

QList<int> codigos()
{
    // Listed in ascending code order, not the hash's order.
    return {Comerciales, Usuarios, Aparatos, Empresas, Clientes, Cobros, Plus, Ventas, Gastos, Extras, Facturas};
}

motor::Query* consultaLista(int codigo)
{
    const Modo* m = modo(codigo);
    // nullptr both for an unknown code and before the data module exists.
    return (m && Datos()) ? Datos()->consulta(m->consultaLista) : nullptr;
}

bool buscar(motor::Dataset* ds, const QString& campo, const QString& texto)
{
    // A missing, closed or empty dataset returns false before any field is looked up.
    if (!ds || !ds->isOpen() || ds->isEmpty())
        return false;
    const motor::Field* f = ds->fieldByName(campo);
    switch (f->type()) {
    case motor::FieldType::String:
    case motor::FieldType::Memo:
        // Text uses a partial key that ignores case, so "gar" finds "García".
        return ds->locate(campo, texto, motor::Dataset::CaseInsensitive | motor::Dataset::PartialKey);
    case motor::FieldType::Integer:
    case motor::FieldType::AutoInc: {
        bool ok = false;
        // The text is trimmed, so " 12 " finds 12; "12a" reads as no number and finds nothing.
        const int n = texto.trimmed().toInt(&ok);
        return ok && ds->locate(campo, n);
    }
    case motor::FieldType::Float:
    case motor::FieldType::Currency: {
        const std::optional<double> v = regional::leeReal(texto);
        // Real and currency values must equal the regionally read number exactly.
        return v && ds->locate(campo, *v);
    }
    // Other field types, such as dates or logical values, never match.
    default:
        return false;
    }
}

bool buscarSiguiente(motor::Dataset* ds, const QString& campo, const QString& texto, bool vuelta)
{
    if (!ds || !ds->isOpen() || ds->isEmpty())
        return false;
    const int col = ds->fieldIndex(campo);
    // An unknown field finds nothing and leaves the cursor unchanged.
    if (col < 0)
        return false;
    std::function<bool(const QVariant&)> casa;
    switch (ds->field(col)->type()) {
    case motor::FieldType::String:
    case motor::FieldType::Memo:
        // texto is captured by reference; the lambda does not outlive this call.
        casa = [&texto](const QVariant& v) { return v.toString().startsWith(texto, Qt::CaseInsensitive); };
        break;
    case motor::FieldType::Integer:
    case motor::FieldType::AutoInc: {
        bool ok = false;
        const int n = texto.trimmed().toInt(&ok);
        if (!ok)
            return false;
        casa = [n](const QVariant& v) { return !v.isNull() && v.toInt() == n; };
        break;
    }
    case motor::FieldType::Float:
    case motor::FieldType::Currency: {
        const std::optional<double> n = regional::leeReal(texto);
        if (!n)
            return false;
        // Comparison is exact double equality with the regionally read number.
        casa = [n](const QVariant& v) { return !v.isNull() && v.toDouble() == *n; };
        break;
    }
    default:
        return false;
    }
    // Rows are read in place: the cursor moves once, to the row found.
    const int total = ds->recordCount();
    const int actual = ds->recNo();
    // Without vuelta only the rows after the current one are tried. With it every other row is
    // tried, wrapping past the end. With 10 rows at index 7, no wrap checks 8 and 9; with wrap it
    // checks 8, 9, then 0 to 6.
    const int vueltas = vuelta ? total - 1 : total - actual - 1;
    for (int i = 1; i <= vueltas; ++i) {
        const int fila = (actual + i) % total;
        if (casa(ds->valueAt(fila, col))) {
            // The cursor moves only here; rows are read by index through valueAt.
            ds->setRecNo(fila);
            return true;
        }
    }
    return false;
}

} // namespace modos
