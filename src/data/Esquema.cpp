/*
 * Holds the program's table catalogue. construir() builds every Tabla with small field builders,
 * and hacer() derives each table's list-query name and columns. tablas() keeps the result in a
 * function-local static and registers each table's indexes with the engine on the first call.
 * buscaTabla() accepts any of a table's four names. Tabla::definicion() turns a Tabla into the
 * engine's TableDef, leaving out lookup fields and adding the declared and covering indexes. The
 * helpers at the end find a table's file in a folder regardless of case and create the ledger
 * tables a company folder lacks.
 */
#include "data/Esquema.h"

#include <QHash>

#include "core/Errores.h"

#include <QDir>
#include <QFileInfo>

namespace esquema {

namespace {

using motor::FieldType;

// Small builders so the tables below read like the schema itself.
Campo texto(const QString& nombre, int tamano, const QString& etiqueta = {}, int ancho = 0)
{
    // tamano is the column length; definicion() uses 20 when it is 0.
    Campo c;
    c.nombre = nombre;
    c.tipo = FieldType::String;
    c.tamano = tamano;
    c.etiqueta = etiqueta;
    c.ancho = ancho;
    return c;
}

Campo de(const QString& nombre, FieldType tipo, const QString& etiqueta = {}, int ancho = 0)
{
    // tamano is left at its default, and definicion() reads it only for String fields.
    Campo c;
    c.nombre = nombre;
    c.tipo = tipo;
    c.etiqueta = etiqueta;
    c.ancho = ancho;
    return c;
}

// Postal codes are numbers shown with their five digits (03305, not 3305).
Campo postal(Campo c)
{
    // Only the display format changes; the field keeps its type (Float for the CP columns, String
    // for the CPComercial lookup).
    c.formato = FormatoCodigoPostal;
    return c;
}

Campo requerido(Campo c)
{
    c.requerido = true;
    return c;
}

Campo fecha(const QString& nombre, const QString& etiqueta = {})
{
    Campo c = de(nombre, FieldType::Date, etiqueta);
    // Every date field gets the same mask, so all dates share one input form.
    c.mascara = MascaraFecha;
    return c;
}

Campo logico(const QString& nombre, const QString& etiqueta = {}, bool siNo = false)
{
    Campo c = de(nombre, FieldType::Boolean, etiqueta);
    // siNo attaches TextosSiNo; otherwise textosBool keeps its default.
    if (siNo)
        c.textosBool = TextosSiNo;
    return c;
}

Campo pesetas(const QString& nombre, const QString& etiqueta = {})
{
    // Old amounts are Currency columns. Their euro twins from euros() are Float with FormatoEuros,
    // and campoEuros() pairs them by the trailing E.
    return de(nombre, FieldType::Currency, etiqueta);
}

Campo euros(const QString& nombre, const QString& etiqueta = {})
{
    Campo c = de(nombre, FieldType::Float, etiqueta);
    c.formato = FormatoEuros;
    return c;
}

Campo memo(const QString& nombre, const QString& etiqueta = {})
{
    return de(nombre, FieldType::Memo, etiqueta);
}

Campo busqueda(const QString& nombre, const QString& etiqueta, const QString& clave,
               const QString& origen, const QString& resultado,
               FieldType tipo = FieldType::String, int tamano = 255)
{
    Campo c;
    c.nombre = nombre;
    c.tipo = tipo;
    // The size applies only to String lookups, so the Boolean LIVA gets 0.
    c.tamano = tipo == FieldType::String ? tamano : 0;
    c.etiqueta = etiqueta;
    // Every lookup matches on the source table's Codigo. hacer() and definicion() skip fields that
    // report esBusqueda(). definicion() marks as joinOnly the stored field whose name a lookup
    // carries in campoClave.
    c.busqueda = Busqueda{clave, origen, QStringLiteral("Codigo"), resultado};
    return c;
}

// Bank account fields shared by representatives and clients.
QList<Campo> cuentaBancaria()
{
    // Four text fields of 4, 4, 2 and 10 characters, appended to Comercial and Cliente.
    return {texto("CCCEntidad", 4), texto("CCCAgencia", 4), texto("CCCDC", 2), texto("CCCCuenta", 10)};
}

// The SQL of the joined list queries. The design text ordered by
// "co.Comercial", which is no column; these order by the joined alias.
QStringList sqlUnido(const QString& tabla, bool cliente, bool aparato, bool liva = false)
{
    // Every list query joins comercial (alias co) and exposes its name as Comercial. With cliente,
    // cl.Nombre is added as Cliente and the WHERE joins both tables.
    QString select = QStringLiteral("select  c.*, co.Nombre Comercial");
    QString from = QStringLiteral("from %1 c, comercial co").arg(tabla);
    QString where = QStringLiteral("where c.codigoComercial = co.Codigo");
    if (cliente) {
        select += QStringLiteral(", cl.Nombre Cliente");
        from += QStringLiteral(", cliente cl");
        where = QStringLiteral("where c.codigoCliente = cl.Codigo AND c.codigoComercial = co.Codigo");
    }
    if (liva)
        select += QStringLiteral(", co.IVA LIVA");
    QStringList lineas;
    if (aparato) {
        select += QStringLiteral(", ap.Nombre Aparato");
        from += QStringLiteral(", aparato ap");
        // With aparato the WHERE ends in "and" and the join condition follows on its own line.
        // sqlUnido("venta", true, true) gives the select with Comercial, Cliente and Aparato, then
        // "from venta c, comercial co, cliente cl, aparato ap", the WHERE ending in "and", then
        // "c.codigoaparato = ap.codigo" and finally "order by Comercial".
        lineas << select << from << where + QStringLiteral(" and") << QStringLiteral("c.codigoaparato = ap.codigo");
    } else {
        lineas << select << from << where;
    }
    lineas << QStringLiteral("order by Comercial");
    return lineas;
}

Tabla hacer(const QString& nombre, const QString& fichero, Carpeta carpeta, const QString& objeto,
            QList<Campo> campos, QStringList sql, QList<Campo> unidas = {},
            QList<QPair<QString, QString>> etiquetasLista = {})
{
    Tabla t;
    t.nombre = nombre;
    t.fichero = fichero;
    t.carpeta = carpeta;
    t.objeto = objeto;
    // The list query's name replaces the object's leading T with "TC": "TVenta" gives "TCVenta".
    t.consulta = QStringLiteral("TC") + objeto.mid(1);
    t.campos = std::move(campos);
    t.sqlConsulta = std::move(sql);
    // camposConsulta takes the stored fields in declaration order, with lookups dropped. A label
    // from etiquetasLista overrides the field's own, but only in this list.
    for (const Campo& c : t.campos) {
        if (c.esBusqueda())
            continue;
        Campo col = c;
        for (const auto& [campo, etiqueta] : etiquetasLista)
            if (campo == c.nombre)
                col.etiqueta = etiqueta;
        t.camposConsulta << col;
    }
    // The joined columns go last. They are not in campos, so campo() does not find them but
    // campoConsulta() does.
    t.camposConsulta << unidas;
    return t;
}

QList<Tabla> construir()
{
    // Empresa tables live in each company's folder and Maestra tables in the master folder;
    // tablasEmpresa() and tablasMaestras() sort them by this.
    const Carpeta E = Carpeta::Empresa;
    const Carpeta M = Carpeta::Maestra;
    // Plain text columns named after the aliases that sqlUnido() selects.
    const Campo jComercial = texto("Comercial", 150, {});
    const Campo jCliente = texto("Cliente", 150, {});
    const Campo jAparato = texto("Aparato", 255, {});

    QList<Tabla> r;

    // The order of campos is the order of def.fields and of the list columns, which is why Codigo
    // sits near the end here.
    r << hacer("Comercial", "Comercial.DB", E, "TComercial",
        QList<Campo>{
            requerido(texto("NIF", 20, "N.I.F.", 12)),
            texto("Tipo", 15),
            requerido(texto("Nombre", 150, {}, 100)),
            texto("Direccion", 100, "Dirección", 60),
            texto("Poblacion", 50, "Población", 40),
            texto("Provincia", 50, {}, 30),
            postal(de("CP", FieldType::Float, "C.P.", 8)),
            logico("IVA", "I.V.A. Facturas", true),
            texto("Telefono", 12, "Teléfono"),
            memo("Observacion", "Observación"),
            texto("Codigo", 4, "Código"),
        } + cuentaBancaria(),
        {"select *", "from comercial"});
    // In definicion() each name becomes a one-field index named after the table, such as
    // "Comercial_Nombre".
    r.last().indices = {"Nombre", "NIF", "Tipo", "IVA", "Telefono", "Poblacion", "Provincia"};

    // EMail is headed "E-Mail" in the list query only.
    r << hacer("Cliente", "Cliente.DB", E, "TCliente",
        QList<Campo>{
            texto("Codigo", 4, "Código"),
            texto("NIF", 20, "N.I.F."),
            texto("Nombre", 150),
            texto("Telefono1", 50, "Teléfono 1"),
            texto("Telefono2", 50, "Teléfono 2"),
            texto("Direccion", 100, "Dirección"),
            texto("Poblacion", 50, "Población"),
            texto("Provincia", 50),
            postal(de("CP", FieldType::Float, "C.P.")),
            texto("EMail", 255),
            memo("Observacion", "Observación"),
        } + cuentaBancaria(),
        {"select *", "from cliente"}, {}, {{"EMail", "E-Mail"}});
    r.last().indices = {"Nombre", "NIF", "Telefono1", "Telefono2", "Direccion", "Poblacion", "Provincia"};

    // Each amount appears twice: a peseta Currency field and its euro field with the E suffix.
    r << hacer("Aparato", "Aparato.DB", E, "TAparato",
        {
            pesetas("ImporteComision", "Importe Comisión"),
            logico("Plus", {}, true),
            pesetas("ImporteVenta", "Importe Venta"),
            pesetas("ImporteCompra", "Importe Compra"),
            memo("Observacion", "Observación"),
            texto("Codigo", 4, "Código"),
            texto("Nombre", 255, "Descripción"),
            euros("ImporteComisionE", "Importe Comisión (€)"),
            euros("ImporteVentaE", "Importe Venta (€)"),
            euros("ImporteCompraE", "Importe Compra (€)"),
        },
        {"select *", "from aparato"});
    r.last().indices = {"Nombre", "ImporteComision", "ImporteComisionE", "Plus", "ImporteVenta", "ImporteVentaE",
                       "ImporteCompra", "ImporteCompraE"};

    // The two Float fields NVentasD and NVentasH carry the labels "Desde nº ventas" and "Hasta nº
    // ventas".
    r << hacer("Plus", "Plus.DB", E, "TPlus",
        {
            pesetas("Importe"),
            texto("Codigo", 4, "Código", 4),
            texto("Nombre", 50, "Descripción", 50),
            de("NVentasD", FieldType::Float, "Desde nº ventas"),
            de("NVentasH", FieldType::Float, "Hasta nº ventas"),
            euros("ImporteE", "Importe (€)"),
        },
        {"select  *", "from plus"});
    r.last().indices = {"Nombre", "NVentasD", "NVentasH", "Importe", "ImporteE"};

    {
        Campo codigoComercial = texto("CodigoComercial", 4, "Código Comercial", 4);
        // Venta's Codigo is a plain Integer, while Cobro, Gasto and Extra use AutoInc. Its three
        // lookups make CodigoCliente, CodigoComercial and CodigoAparato join-only in definicion().
        r << hacer("Venta", "Venta.db", E, "TVenta",
            {
                de("Codigo", FieldType::Integer, "Código"),
                pesetas("Importe"),
                busqueda("NombreCliente", "Cliente", "CodigoCliente", "Cliente", "Nombre"),
                busqueda("NombreComercial", "Nombre Comercial", "CodigoComercial", "Comercial", "Nombre"),
                codigoComercial,
                texto("CodigoAparato", 4, "Código Aparato"),
                texto("CodigoCliente", 4, "Código Cliente"),
                fecha("FechaInstalacion", "Fecha Instalación"),
                fecha("Fecha"),
                texto("FormaPago", 200, "Forma de Pago"),
                logico("Cobrada", {}, true),
                memo("Observacion", "Observación"),
                busqueda("NombreAparato", {}, "CodigoAparato", "Aparato", "Nombre"),
                euros("ImporteE"),
            },
            sqlUnido("venta", true, true), {jComercial, jCliente, jAparato});
        r.last().indices = {"CodigoComercial", "CodigoCliente", "CodigoAparato", "Fecha", "FechaInstalacion", "Cobrada",
                           "Importe", "ImporteE"};
    }

    // Joins comercial and cliente but not aparato, so only the Comercial and Cliente columns are
    // appended.
    r << hacer("Cobro", "Cobro.DB", E, "TCobro",
        {
            fecha("Fecha"),
            texto("TipoCobro", 150, "Tipo Cobro"),
            pesetas("Importe"),
            texto("CodigoCliente", 4, "Código Cliente", 4),
            texto("CodigoComercial", 4, "Código Comercial"),
            busqueda("NombreCliente", "Cliente", "CodigoCliente", "Cliente", "Nombre"),
            de("Codigo", FieldType::AutoInc),
            busqueda("NombreComercial", "Nombre Comercial", "CodigoComercial", "Comercial", "Nombre"),
            euros("ImporteE", "Importe (€)"),
        },
        sqlUnido("cobro", true, false), {jComercial, jCliente});
    r.last().indices = {"CodigoComercial", "CodigoCliente", "Fecha", "TipoCobro", "Importe", "ImporteE"};

    // The object name differs from the table name, so the list query is "TCComercialGasto", and
    // buscaTabla() answers to "Gasto", "TComercialGasto" and "TCComercialGasto".
    r << hacer("Gasto", "Gasto.DB", E, "TComercialGasto",
        {
            pesetas("Importe"),
            fecha("Fecha"),
            texto("CodigoComercial", 4, "Cód. Comercial"),
            de("Codigo", FieldType::AutoInc, "Código"),
            texto("Nombre", 255, "Descripción", 255),
            busqueda("NombreComercial", "Comercial", "CodigoComercial", "Comercial", "Nombre"),
            euros("ImporteE", "Importe (€)"),
        },
        sqlUnido("gasto", false, false), {jComercial});
    r.last().indices = {"CodigoComercial", "Fecha", "Nombre", "Importe", "ImporteE"};

    r << hacer("Extra", "Extra.DB", E, "TExtra",
        {
            fecha("Fecha"),
            pesetas("Importe"),
            texto("CodigoComercial", 4, "Código Comercial"),
            texto("Nombre", 255, "Descripción"),
            de("Codigo", FieldType::AutoInc, "Código"),
            busqueda("NombreComercial", "Comercial", "CodigoComercial", "Comercial", "Nombre"),
            euros("ImporteE", "Importe (€)"),
        },
        sqlUnido("extra", false, false), {jComercial});
    r.last().indices = {"CodigoComercial", "Fecha", "Nombre", "Importe", "ImporteE"};

    {
        // LIVA is a Boolean lookup of the representative's IVA, shown with the Si/No texts.
        // livaConsulta is a copy with its lookup removed, so it counts as a plain list column,
        // which the query fills as co.IVA LIVA.
        Campo liva = busqueda("LIVA", {}, "CodigoComercial", "Comercial", "IVA", FieldType::Boolean);
        liva.textosBool = TextosSiNo;
        Campo livaConsulta = liva;
        livaConsulta.busqueda.reset();
        // Codigo is 20 characters of text here (labelled "Número"), not a number.
        r << hacer("Factura", "Factura.db", E, "TFactura",
            {
                fecha("Fecha"),
                texto("CodigoComercial", 4, "Código Comercial"),
                busqueda("NombreComercial", "Comercial", "CodigoComercial", "Comercial", "Nombre"),
                texto("Codigo", 20, "Número", 20),
                texto("Calle", 150),
                texto("Poblacion", 150, "Población", 150),
                texto("Provincia", 150),
                postal(de("CP", FieldType::Float, "C.P.")),
                texto("Nombre", 150),
                texto("CIF", 150),
                texto("Telefono", 15, "Teléfono"),
                texto("Concepto", 255),
                pesetas("ImporteBase", "Importe Base"),
                de("PorcentajeIVA", FieldType::Float, "% IVA"),
                pesetas("ImporteIVA", "Importe IVA"),
                pesetas("ImporteRetencion", "Importe Retención"),
                de("PorcentajeRetencion", FieldType::Float, "% Retención"),
                busqueda("CalleComercial", "Comercial", "CodigoComercial", "Comercial", "Direccion"),
                busqueda("DNIComercial", "Comercial", "CodigoComercial", "Comercial", "NIF"),
                busqueda("TelefonoComercial", "Comercial", "CodigoComercial", "Comercial", "Telefono"),
                busqueda("ProvinciaComercial", "Comercial", "CodigoComercial", "Comercial", "Provincia"),
                pesetas("TotalFactura", "Total Factura"),
                busqueda("PoblacionComercial", "Comercial", "CodigoComercial", "Comercial", "Poblacion"),
                postal(busqueda("CPComercial", "Comercial", "CodigoComercial", "Comercial", "CP")),
                euros("TotalFacturaE", "Total Factura (€)"),
                liva,
                euros("ImporteIVAE", "Importe IVA (€)"),
                euros("ImporteRetencionE", "Importe Retención (€)"),
                euros("ImporteBaseE", "Importe Base (€)"),
            },
            // The list query carries the lookup LIVA as a joined column.
            sqlUnido("factura", false, false, true), {jComercial, livaConsulta});
        r.last().indices = {"CodigoComercial", "Fecha", "Concepto", "TotalFactura", "TotalFacturaE"};
    }

    // Usuario lives in the master folder; Clave is headed "Contraseña" only in the list.
    r << hacer("Usuario", "Usuario.DB", M, "TUsuario",
        {
            texto("Nombre", 100, {}, 100),
            // Holds a crypto_pwhash_str hash (about 100 characters), never the password.
            texto("Clave", 128),
            texto("Grupo", 20),
            texto("Tipo", 20),
            logico("Consulta"),
            logico("Activo"),
            texto("Codigo", 4, "Código"),
        },
        {"select  *", "from usuario"}, {}, {{"Clave", "Contraseña"}});
    r.last().indices = {"Nombre", "Tipo"};

    // Nombre is Empresa's only required field, and Logotipo is a Graphic field. FechaAlta and
    // FechaBaja are headed "Inicio" and "Fin" in the list.
    r << hacer("Empresa", "Empresa.db", M, "TEmpresa",
        {
            fecha("FechaAlta"),
            fecha("FechaBaja"),
            texto("Moneda", 30),
            de("Cambio", FieldType::Float),
            texto("Nota", 255),
            texto("CIF", 30),
            texto("Domicilio", 70),
            texto("Poblacion", 70),
            texto("Provincia", 70),
            postal(de("CP", FieldType::Float)),
            texto("Telefono", 20),
            texto("Fax", 20),
            texto("Email", 100),
            logico("AjustarTamano"),
            texto("Inscripcion", 255),
            texto("RutaLogotipo", 255),
            de("Codigo", FieldType::Integer, "Código"),
            texto("Ruta", 255),
            logico("ACTIVA"),
            texto("Usuario", 30),
            logico("Ficheros"),
            requerido(texto("Nombre", 50)),
            de("Logotipo", FieldType::Graphic),
        },
        {"select *", "from empresa"}, {}, {{"FechaAlta", "Inicio"}, {"FechaBaja", "Fin"}});
    r.last().indices = {"Nombre", "FechaAlta", "FechaBaja"};


    // The commission ledger: confirmed settlements, their lines and the
    // company's policy. Added after the others, so a company folder made
    // before them gets them when it is opened (tablasLiquidacion()).
    {
        // The fixed fields come first; the loop below appends the amounts.
        QList<Campo> campos{
            de("Codigo", FieldType::Integer, "Número"),
            texto("CodigoComercial", 4, "Código Comercial"),
            de("Anterior", FieldType::Integer, "Liquidación anterior"),
            fecha("Desde"),
            fecha("Hasta"),
            texto("Devengo", 20),
            texto("Periodo", 12),
            logico("IVA", "I.V.A. Facturas", true),
            de("PorcentajeIVA", FieldType::Float, "% IVA"),
            de("PorcentajeRetencion", FieldType::Float, "% Retención"),
            de("NVentas", FieldType::Integer, "Nº ventas"),
        };
        // Thirteen amounts, each as a peseta field followed by its euro twin ("Comision",
        // "ComisionE", …): 26 fields in all.
        for (const char* n : {"Comision", "Plus", "Extras", "Correcciones", "Arrastre", "ImporteBase", "ImporteIVA",
                              "ImporteRetencion", "TotalFactura", "Gastos", "Neto", "Cobros", "ArrastreSiguiente"})
            campos << pesetas(QString::fromLatin1(n)) << euros(QString::fromLatin1(n) + QLatin1Char('E'));
        // Moneda and Cambio have the same type and size as Empresa's fields of those names.
        campos << texto("CodigoFactura", 20, "Factura") << texto("Usuario", 30) << texto("Momento", 19)
               << texto("Moneda", 30) << de("Cambio", FieldType::Float);
        r << hacer("Liquidacion", "Liquidacion.db", E, "TLiquidacion", campos, {"select *", "from liquidacion"});
        // These become the indexes "Liquidacion_CodigoComercial" and "Liquidacion_Hasta".
        r.last().indices = {"CodigoComercial", "Hasta"};
    }
    // Each line has its own AutoInc Codigo, points to its settlement through the Integer
    // Liquidacion, and Orden holds its position within it.
    r << hacer("LineaLiquidacion", "LineaLiquidacion.db", E, "TLineaLiquidacion",
        {
            de("Codigo", FieldType::AutoInc, "Código"),
            de("Liquidacion", FieldType::Integer, "Liquidación"),
            de("Orden", FieldType::Integer),
            texto("Tipo", 12),
            texto("CodigoComercial", 4, "Código Comercial"),
            texto("TablaOrigen", 10, "Origen"),
            texto("CodigoOrigen", 20, "Código Origen"),
            fecha("Fecha"),
            fecha("FechaVenta", "Fecha Venta"),
            fecha("FechaInstalacion", "Fecha Instalación"),
            fecha("PeriodoDesde", "Periodo desde"),
            fecha("PeriodoHasta", "Periodo hasta"),
            de("NVentas", FieldType::Integer, "Nº ventas"),
            texto("CodigoCliente", 4, "Código Cliente"),
            texto("Cliente", 150),
            texto("CodigoAparato", 4, "Código Aparato"),
            texto("Aparato", 255),
            pesetas("Importe"),
            euros("ImporteE", "Importe (€)"),
            memo("Explicacion", "Explicación"),
            // What the representative holds paid for a sale after this line.
            logico("Pagada"),
            texto("AparatoPagado", 4),
            pesetas("Pagado"),
            euros("PagadoE"),
            fecha("FechaDevengo"),
        },
        {"select *", "from linealiquidacion"});
    r.last().indices = {"Liquidacion", "CodigoComercial", "CodigoOrigen"};
    // No indices are set, so definicion() gives this table none beyond its key.
    r << hacer("PoliticaComision", "PoliticaComision.db", E, "TPoliticaComision",
        {
            de("Codigo", FieldType::Integer, "Código"),
            texto("Devengo", 20),
            texto("Periodo", 12),
            de("PorcentajeIVA", FieldType::Float, "% IVA"),
            de("PorcentajeRetencion", FieldType::Float, "% Retención"),
        },
        {"select *", "from politicacomision"});

    // The invoice register: append-only billing records, one hash chain per
    // issuer NIF in Codigo order. Amounts are euro cents (exact); only the
    // submission columns (Estado .. Intentos) are ever updated.
    r << hacer("RegistroFactura", "RegistroFactura.db", E, "TRegistroFactura",
        {
            de("Codigo", FieldType::Integer, "Número"),
            texto("Clase", 10),                     // "Alta" or "Anulacion"
            texto("NIFEmisor", 20, "NIF emisor"),
            texto("NumSerie", 60, "Número factura"),
            fecha("FechaExpedicion", "Fecha expedición"),
            texto("NombreEmisor", 120, "Emisor"),
            texto("TipoFactura", 2, "Tipo"),
            texto("TipoRectificativa", 1),
            memo("Rectificadas"),                  // "NIF|número|dd-mm-aaaa" per line
            texto("Descripcion", 500, "Descripción"),
            texto("DestinatarioNIF", 20),
            texto("DestinatarioNombre", 120),
            de("TipoImpositivo", FieldType::Float, "% IVA"),
            de("Base", FieldType::Integer),         // cents
            de("Cuota", FieldType::Integer),
            de("Retencion", FieldType::Integer, "Retención"),
            de("Total", FieldType::Integer),
            logico("PrimerRegistro"),
            texto("NIFAnterior", 20),
            texto("NumSerieAnterior", 60),
            fecha("FechaAnterior"),
            texto("HuellaAnterior", 64),
            texto("Generado", 25),                  // with its UTC offset
            texto("Huella", 64),
            logico("Subsanacion"),
            texto("RechazoPrevio", 1),
            logico("SinRegistroPrevio"),
            texto("GeneradoPor", 1),
            texto("SistemaNombreRazon", 120),
            texto("SistemaNIF", 20),
            texto("SistemaVersion", 50),
            texto("NumeroInstalacion", 100),
            texto("CodigoComercial", 4, "Código Comercial"),
            texto("Usuario", 30),
            texto("Estado", 20),
            texto("CodigoError", 100, "Código error"),
            memo("DescripcionError", "Descripción error"),
            texto("CSV", 100),
            texto("Respuesta", 25),
            de("Intentos", FieldType::Integer),
        },
        {"select *", "from registrofactura"});
    // The chain head of an issuer is read on every record: (NIFEmisor, Codigo).
    r.last().indices = {"NIFEmisor+Codigo", "NumSerie"};

    return r;
}

const Campo* buscaEn(const QList<Campo>& campos, const QString& nombre)
{
    // Names compare ignoring case and the first match wins. The pointer points into the list
    // passed in, which for Tabla's members is the static catalogue.
    for (const Campo& c : campos)
        if (c.nombre.compare(nombre, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

} // namespace

// campo() also finds lookup fields; campoConsulta() finds the list columns, joined ones included.
const Campo* Tabla::campo(const QString& n) const { return buscaEn(campos, n); }
const Campo* Tabla::campoConsulta(const QString& n) const { return buscaEn(camposConsulta, n); }

QList<Campo> Tabla::almacenados() const
{
    QList<Campo> r;
    // The stored columns in declaration order: the same set definicion() writes.
    for (const Campo& c : campos)
        if (!c.esBusqueda())
            r << c;
    return r;
}

QList<Campo> Tabla::busquedas() const
{
    QList<Campo> r;
    // The lookup fields that hacer() and definicion() leave out.
    for (const Campo& c : campos)
        if (c.esBusqueda())
            r << c;
    return r;
}

QString Tabla::campoEuros(const QString& pesetas) const
{
    // Only a field that reports esPesetas() has a twin, found by appending E: "Importe" gives
    // "ImporteE" and "TotalFactura" gives "TotalFacturaE". The answer is empty when either field
    // is missing.
    const Campo* p = campo(pesetas);
    if (!p || !p->esPesetas())
        return {};
    const Campo* e = campo(p->nombre + QLatin1Char('E'));
    // Returns the name as declared, whatever case was asked for.
    return e ? e->nombre : QString();
}

motor::TableDef Tabla::definicion() const
{
    motor::TableDef def;
    def.name = nombre;
    def.fileName = fichero;
    // Every table is keyed on Codigo, whatever its type: Integer, AutoInc or text.
    def.keyField = QStringLiteral("Codigo");
    for (const Campo& c : campos) {
        if (c.esBusqueda())
            continue;
        motor::FieldDef f;
        f.name = c.nombre;
        f.type = c.tipo;
        // Only String columns carry a size; a text field declared without a length gets 20.
        f.size = c.tipo == motor::FieldType::String ? (c.tamano > 0 ? c.tamano : 20) : 0;
        f.required = c.requerido;
        // The settlement ledger's codes only join and select: its lines are
        // read in their own order, and each key would cost every line written.
        const bool libro = nombre == QLatin1String("Liquidacion") || nombre == QLatin1String("LineaLiquidacion");
        // A field is join-only when a lookup of the table keys on it, such as Venta's
        // CodigoCliente. In the two ledger tables, any String field whose name starts with Codigo
        // is join-only too. Their own Codigo columns are Integer and AutoInc, so they stay out.
        f.joinOnly = std::any_of(campos.cbegin(), campos.cend(),
                                 [&](const Campo& b) { return b.esBusqueda() && b.busqueda->campoClave == c.nombre; })
                     || (libro && c.tipo == motor::FieldType::String && c.nombre.startsWith(QLatin1String("Codigo")));
        def.fields << f;
    }
    // "A+B" is one index on both fields.
    for (const QString& campo : indices)
        def.indexes << motor::IndexDef{nombre + QLatin1Char('_') + QString(campo).replace(QLatin1Char('+'), QLatin1Char('_')),
                                       campo.split(QLatin1Char('+'))};
    // Covering indexes of the charts' monthly sums: the sums read the index
    // alone, never the rows. "<table>_<field>_<field>...".
    static const QHash<QString, QList<QStringList>> cubrientes{
        {QStringLiteral("Venta"),
         {{"Fecha", "Importe", "ImporteE"},
          {"CodigoComercial", "Fecha", "CodigoAparato", "Importe", "ImporteE"},
          {"CodigoAparato", "Fecha", "Importe", "ImporteE"}}},
        {QStringLiteral("Cobro"), {{"Fecha", "Importe", "ImporteE"}, {"CodigoComercial", "Fecha", "Importe", "ImporteE"}}}};
    // Tables absent from cubrientes get an empty list and no extra index. Venta gains
    // "Venta_Fecha_Importe_ImporteE" and two more.
    for (const QStringList& campos : cubrientes.value(nombre))
        def.indexes << motor::IndexDef{nombre + QLatin1Char('_') + campos.join(QLatin1Char('_')), campos};
    return def;
}

const QList<Tabla>& tablas()
{
    // Built on the first call only; a function-local static is initialized once even with several
    // threads. Each table's indexes are registered exactly then.
    static const QList<Tabla> todas = [] {
        QList<Tabla> r = construir();
        for (const Tabla& t : r)
            motor::registerIndexes(t.definicion());
        return r;
    }();
    return todas;
}

const Tabla* buscaTabla(const QString& nombre)
{
    for (const Tabla& t : tablas()) {
        // Any of the four names matches, ignoring case: "Venta", "venta.DB", "TVenta" and
        // "TCVenta" all give Venta.
        if (t.nombre.compare(nombre, Qt::CaseInsensitive) == 0
            || t.fichero.compare(nombre, Qt::CaseInsensitive) == 0
            || t.objeto.compare(nombre, Qt::CaseInsensitive) == 0
            || t.consulta.compare(nombre, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

const Tabla& tabla(const QString& nombre)
{
    if (const Tabla* t = buscaTabla(nombre))
        return *t;
    // Unlike buscaTabla(), an unknown name throws EDatabaseError naming it.
    throw EDatabaseError(QStringLiteral("Tabla desconocida: %1").arg(nombre));
}

const Campo* campo(const QString& t, const QString& c)
{
    const Tabla* tb = buscaTabla(t);
    // Null for an unknown table or field. Lookup fields are found too, since campo() searches
    // campos.
    return tb ? tb->campo(c) : nullptr;
}

QString etiqueta(const QString& t, const QString& c)
{
    const Campo* cp = campo(t, c);
    // Empty when either the table or the field is unknown.
    return cp ? cp->titulo() : QString();
}

const Campo* campoConsulta(const QString& t, const QString& c)
{
    const Tabla* tb = buscaTabla(t);
    return tb ? tb->campoConsulta(c) : nullptr;
}

QString etiquetaConsulta(const QString& t, const QString& c)
{
    // Searches the list columns, so joined columns such as Comercial have a title here.
    const Campo* cp = campoConsulta(t, c);
    return cp ? cp->titulo() : QString();
}

QStringList tablasEmpresa()
{
    QStringList r;
    // Names come in construction order, ledger tables included, since they are also Empresa
    // tables.
    for (const Tabla& t : tablas())
        if (t.carpeta == Carpeta::Empresa)
            r << t.nombre;
    return r;
}

QStringList tablasLiquidacion()
{
    // Each name must match a table in construir(), because crearTablasLiquidacion() passes them to
    // tabla(), which throws on an unknown one.
    return {QStringLiteral("Liquidacion"), QStringLiteral("LineaLiquidacion"), QStringLiteral("PoliticaComision"),
            QStringLiteral("RegistroFactura")};
}

QStringList tablasMaestras()
{
    return {QStringLiteral("Empresa"), QStringLiteral("Usuario")};
}

namespace {
QString conBarra(const QString& carpeta)
{
    // An empty folder stays empty, so the file name is then relative to the current directory. A
    // folder already ending in either slash kind gets no second one.
    if (carpeta.isEmpty() || carpeta.endsWith(QLatin1Char('/')) || carpeta.endsWith(QLatin1Char('\\')))
        return carpeta;
    return carpeta + QLatin1Char('/');
}
} // namespace

QString rutaFichero(const QString& carpeta, const Tabla& t)
{
    const QString base = conBarra(carpeta);
    // The exact name is tried first, then a case-insensitive scan of the folder, so "VENTA.DB" on
    // disk is found for "Venta.db". With no match the exact path is returned anyway, and
    // existeFichero() then reports it missing.
    if (QFileInfo::exists(base + t.fichero))
        return base + t.fichero;
    const QStringList hay = QDir(carpeta.isEmpty() ? QStringLiteral(".") : carpeta).entryList(QDir::Files);
    for (const QString& f : hay)
        if (f.compare(t.fichero, Qt::CaseInsensitive) == 0)
            return base + f;
    return base + t.fichero;
}

bool existeFichero(const QString& carpeta, const Tabla& t)
{
    return QFileInfo(rutaFichero(carpeta, t)).isFile();
}

int crearTablasLiquidacion(const QString& carpeta)
{
    int creadas = 0;
    // A missing folder gives 0 with nothing created.
    if (!QFileInfo(carpeta).isDir())
        return 0;   // no folder is made here
    for (const QString& nombre : tablasLiquidacion()) {
        const Tabla& t = tabla(nombre);
        if (existeFichero(carpeta, t))
            continue;
        try {
            // A failure is rethrown only if the file is still missing afterwards. If the file now
            // exists, the loop goes on without counting it.
            motor::Database::createTable(carpeta, t.definicion());
            ++creadas;
        } catch (const EDBEngineError&) {
            // Another seat created it a moment ago; a folder that cannot be
            // written is reported when the ledger is used.
            if (!existeFichero(carpeta, t))
                throw;
        }
    }
    // Counts only the tables this call created.
    return creadas;
}

} // namespace esquema
