/*
 * Builds report layouts and matching in-memory datasets for the report tests. Small helpers fill
 * an Elemento of one kind with its position, content and font. ventas() assembles a listing from
 * page header, title, column header, detail, summary and page footer bands, and columnasVentas()
 * and ventasSimples() supply rows whose column names match its field elements and expressions.
 * factura() lays out one framed band in pixel measures converted with mmDePixeles, and
 * datosFactura() gives its data. The dataset functions return objects made with new, which the
 * caller must delete.
 */
#pragma once
// Small layouts and datasets for the report tests: a sales-like listing with
// every band kind.
#include "DatosMemoria.h"
#include "report/Informe.h"

namespace fixtura {

using namespace informe;

// Text elements size themselves (autoTamano), so no width is set; the font defaults to 8 points,
// not bold.
inline Elemento texto(const QString& nombre, double izq, double arriba, const QString& t, double puntos = 8,
                      bool negrita = false)
{
    Elemento e;
    e.nombre = nombre;
    e.tipo = TipoElemento::Texto;
    e.izquierda = izq;
    e.arriba = arriba;
    e.texto = t;
    e.autoTamano = true;
    e.fuente.puntos = puntos;
    e.fuente.negrita = negrita;
    return e;
}

// A caption that ends at a given edge.
inline Elemento etiqueta(const QString& nombre, double terminaEn, double arriba, const QString& t, double puntos = 8)
{
    // terminaEn goes into izquierda and captions are always bold. In ventas(), the caption LCD is
    // placed at 16.7 and its value LVentasDesde starts at 18.0.
    Elemento e = texto(nombre, terminaEn, arriba, t, puntos, true);
    e.alineacion = Alineacion::Derecha;
    return e;
}

// The width is fixed; estirar defaults to true and the font is always 8 points.
inline Elemento campo(const QString& nombre, double izq, double arriba, double ancho, const QString& c,
                      bool estirar = true)
{
    Elemento e;
    e.nombre = nombre;
    e.tipo = TipoElemento::Campo;
    e.izquierda = izq;
    e.arriba = arriba;
    e.ancho = ancho;
    e.campo = c;
    e.estirar = estirar;
    e.fuente.puntos = 8;
    return e;
}

inline Elemento sistema(const QString& nombre, DatoSistema dato, double izq, double arriba, double puntos)
{
    Elemento e;
    e.nombre = nombre;
    e.tipo = TipoElemento::Sistema;
    e.dato = dato;
    e.izquierda = izq;
    e.arriba = arriba;
    e.autoTamano = true;
    e.fuente.puntos = puntos;
    return e;
}

// Expressions default to bold 9 points and size themselves; the mask is optional.
inline Elemento expresion(const QString& nombre, double izq, double arriba, const QString& ex,
                          const QString& mascara = {})
{
    Elemento e;
    e.nombre = nombre;
    e.tipo = TipoElemento::Expresion;
    e.izquierda = izq;
    e.arriba = arriba;
    e.expresion = ex;
    e.mascara = mascara;
    e.autoTamano = true;
    e.fuente.puntos = 9;
    e.fuente.negrita = true;
    return e;
}

// One mask with three ';'-separated sections, shared by the listing's sum and the invoice's euro
// total.
inline const QString Mascara2 = QStringLiteral("###,###,###,##0.00;-###,###,###,##0.00;0");

inline Informe ventas()
{
    Informe inf;
    inf.nombre = QStringLiteral("LVentas");
    inf.titulo = QStringLiteral("LISTADO DE VENTAS (Ordenado por Código)");

    Banda& cab = inf.agrega(nuevaBanda(TipoBanda::CabeceraPagina, 4.8, QStringLiteral("Cabecera")));
    Elemento t = sistema(QStringLiteral("LTitulo"), DatoSistema::Titulo, 0, 0.5, 8);
    t.alineacion = Alineacion::Centro;
    t.fuente.subrayada = true;
    cab.agrega(t);

    Banda& tit = inf.agrega(nuevaBanda(TipoBanda::Titulo, 11.9, QStringLiteral("Titulo")));
    tit.lineaArriba = tit.lineaAbajo = true;
    tit.agrega(etiqueta(QStringLiteral("LCD"), 16.7, 1.1, QStringLiteral("D. código:")));
    tit.agrega(texto(QStringLiteral("LVentasDesde"), 18.0, 1.1, QStringLiteral("0")));
    tit.agrega(etiqueta(QStringLiteral("LCH"), 16.7, 6.6, QStringLiteral("H. código:")));
    tit.agrega(texto(QStringLiteral("LVentasHasta"), 18.0, 6.6, QStringLiteral("99999")));

    Banda& col = inf.agrega(nuevaBanda(TipoBanda::CabeceraColumnas, 6.1, QStringLiteral("Columnas")));
    col.agrega(texto(QStringLiteral("LCodigo"), 1.3, 0.8, QStringLiteral("Código"), 9, true));
    col.agrega(texto(QStringLiteral("LCliente"), 70.1, 0.8, QStringLiteral("Cliente"), 9, true));
    col.agrega(texto(QStringLiteral("LCobrada"), 158.0, 0.8, QStringLiteral("Cobr."), 9, true));
    col.agrega(etiqueta(QStringLiteral("LImporte"), 188.9, 0.8, QStringLiteral("Importe"), 9));

    Banda& det = inf.agrega(nuevaBanda(TipoBanda::Detalle, 6.3, QStringLiteral("Datos")));
    det.agrega(campo(QStringLiteral("LDBCodigo"), 1.3, 1.3, 10.6, QStringLiteral("Codigo")));
    det.agrega(campo(QStringLiteral("LDBCliente"), 70.1, 1.3, 42.1, QStringLiteral("Cliente")));
    // autoTamano is turned off for a fixed 8.2 width, and the font is reset to Fuente() before
    // setting 8 points, which drops the bold 9 points that expresion() applied.
    Elemento cobr = expresion(QStringLiteral("LDBCobrada"), 158.0, 1.3, QStringLiteral("IF(TC.Cobrada,'Sí','No')"));
    cobr.autoTamano = false;
    cobr.ancho = 8.2;
    cobr.fuente = Fuente();
    cobr.fuente.puntos = 8;
    det.agrega(cobr);
    // Not stretched and right aligned: it spans 167.7 + 21.2 = 188.9, the same coordinate given to
    // the LImporte caption and the LDBSuma total.
    Elemento imp = campo(QStringLiteral("LDBImporte"), 167.7, 1.3, 21.2, QStringLiteral("Importe"), false);
    imp.alineacion = Alineacion::Derecha;
    det.agrega(imp);

    Banda& res = inf.agrega(nuevaBanda(TipoBanda::Resumen, 6.6, QStringLiteral("Resumen")));
    res.lineaArriba = true;
    res.agrega(expresion(QStringLiteral("LCuenta"), 2.4, 1.6, QStringLiteral("'Nº Total: ' + COUNT")));
    Elemento suma = expresion(QStringLiteral("LDBSuma"), 188.9, 1.6, QStringLiteral("SUM(TC.Importe)"), Mascara2);
    suma.alineacion = Alineacion::Derecha;
    res.agrega(suma);

    Banda& pie = inf.agrega(nuevaBanda(TipoBanda::PiePagina, 4.8, QStringLiteral("Pie")));
    pie.lineaArriba = true;
    pie.agrega(sistema(QStringLiteral("LFecha"), DatoSistema::FechaHora, 1.1, 0.5, 7));
    pie.agrega(texto(QStringLiteral("LVentaEmpresa"), 42.6, 0.5, QStringLiteral("1 - Empresa de pruebas"), 7));
    Elemento pag = sistema(QStringLiteral("LPagina"), DatoSistema::Pagina, 188.6, 0.5, 7);
    pag.texto = QStringLiteral("Página: ");
    pag.alineacion = Alineacion::Derecha;
    // bandas.last() is the page footer just added, so this is the same band as pie.
    inf.bandas.last().agrega(pag);
    return inf;
}

// The names match the Codigo, Cliente and Importe field elements and the Cobrada and Importe
// references in the detail and summary expressions.
inline QList<DatosMemoria::Columna> columnasVentas()
{
    using motor::FieldType;
    return {{QStringLiteral("Codigo"), FieldType::Integer},
            {QStringLiteral("Cliente"), FieldType::String},
            {QStringLiteral("Cobrada"), FieldType::Boolean},
            {QStringLiteral("Importe"), FieldType::Currency}};
}

// n sales with short names; amounts 1000, 1001.5, ...
inline DatosMemoria* ventasSimples(int n)
{
    QList<QVariantList> filas;
    for (int i = 0; i < n; ++i)
        filas << QVariantList{i + 1, QStringLiteral("Cliente %1").arg(i + 1), i % 2 == 0, 1000 + 1.5 * i};
    return new DatosMemoria(columnasVentas(), filas);
}

// A single record on one framed band: rectangles, a filled bar, a picture,
// a word-wrapped concept in a fixed box, a coloured title, a narrow face.
inline Informe factura()
{
    Informe inf;
    inf.nombre = QStringLiteral("LFactura");
    inf.pagina.margenIzquierdo = inf.pagina.margenDerecho = 12.7;
    inf.pagina.margenSuperior = inf.pagina.margenInferior = 12.7;
    Banda& b = inf.agrega(nuevaBanda(TipoBanda::Titulo, mmDePixeles(1017), QStringLiteral("Factura")));
    b.marco = true;
    b.grosorLinea = mmDePixeles(2);
    // Shortens the many pixel-to-millimetre conversions below.
    auto px = [](double v) { return mmDePixeles(v); };
    Elemento nombre = campo(QStringLiteral("LNombre"), px(8), px(5), px(590), QStringLiteral("Nombre"), false);
    nombre.fuente.puntos = 18;
    nombre.fuente.negrita = true;
    b.agrega(nombre);
    Elemento logo;
    logo.nombre = QStringLiteral("ILogo");
    logo.tipo = TipoElemento::Imagen;
    logo.izquierda = px(9);
    logo.arriba = px(40);
    logo.ancho = px(178);
    logo.alto = px(124);
    logo.ajustarImagen = true;
    // A 40×20 solid dark green image placed in a 178×124 px box with ajustarImagen set.
    logo.imagen = QImage(40, 20, QImage::Format_RGB32);
    logo.imagen.fill(Qt::darkGreen);
    b.agrega(logo);
    Elemento titulo = texto(QStringLiteral("LFactura"), px(610), px(3), QStringLiteral("FACTURA"), 12, true);
    titulo.fuente.color = Qt::blue;
    b.agrega(titulo);
    Elemento caja;
    caja.nombre = QStringLiteral("RFecha");
    caja.tipo = TipoElemento::Rectangulo;
    caja.izquierda = px(543);
    caja.arriba = px(43);
    caja.ancho = px(147);
    caja.alto = px(57);
    caja.grosor = px(2);
    b.agrega(caja);
    // Copied from caja, so it stays a Rectangulo. With grosor 0 and a grey relleno it becomes a
    // filled bar.
    Elemento barra = caja;
    barra.nombre = QStringLiteral("RConcepto");
    barra.izquierda = px(6);
    barra.arriba = px(321);
    barra.ancho = px(684);
    barra.alto = px(26);
    barra.grosor = 0;
    barra.relleno = QColor(192, 192, 192);
    b.agrega(barra);
    b.agrega(texto(QStringLiteral("LConcepto"), px(10), px(326), QStringLiteral("CONCEPTO"), 10, true));
    // A fixed 416 px height with estirar left at its default of true, fed a long concept with an
    // embedded line break.
    Elemento concepto = campo(QStringLiteral("DConcepto"), px(10), px(366), px(583), QStringLiteral("Concepto"));
    concepto.alto = px(416);
    concepto.fuente.puntos = 10;
    b.agrega(concepto);
    Elemento importe = campo(QStringLiteral("DImporte"), px(612), px(365), px(76), QStringLiteral("ImporteBase"), false);
    importe.alineacion = Alineacion::Derecha;
    b.agrega(importe);
    // The masked total ends at 558 + 118 = 676 px, just before the '€' label placed at 679 px.
    Elemento euros = campo(QStringLiteral("DTotalE"), px(558), px(927), px(118), QStringLiteral("TotalFacturaE"), false);
    euros.mascara = Mascara2;
    euros.alineacion = Alineacion::Derecha;
    euros.fuente.puntos = 11;
    euros.fuente.negrita = true;
    b.agrega(euros);
    b.agrega(texto(QStringLiteral("LEuro"), px(679), px(927), QStringLiteral("€"), 11, true));
    Elemento linea;
    linea.nombre = QStringLiteral("LSeparador");
    linea.tipo = TipoElemento::Linea;
    linea.izquierda = px(6);
    linea.arriba = px(900);
    linea.ancho = px(684);
    b.agrega(linea);
    Elemento inscripcion = texto(QStringLiteral("LInscripcion"), px(688), px(996),
                                 QStringLiteral("Inscrita en el Registro Mercantil de Valencia, tomo 1234"), 8);
    inscripcion.fuente.familia = QStringLiteral("Arial Narrow");
    inscripcion.alineacion = Alineacion::Derecha;
    b.agrega(inscripcion);

    return inf;
}

// Two invoices; the second is the current one.
inline DatosMemoria* datosFactura()
{
    using motor::FieldType;
    // The first row is a throwaway; the second holds the non-ASCII name and the multi-line
    // concept.
    auto* d = new DatosMemoria({{QStringLiteral("Nombre"), FieldType::String},
                                {QStringLiteral("Concepto"), FieldType::Memo},
                                {QStringLiteral("ImporteBase"), FieldType::Currency},
                                {QStringLiteral("TotalFacturaE"), FieldType::Float}},
                               {{QStringLiteral("Otra empresa"), QStringLiteral("no"), 1, 1},
                                {QStringLiteral("Ñandú Electrodomésticos, S.L."),
                                 QStringLiteral("Comisiones por las ventas del primer trimestre en la zona de Alicante, "
                                                "según el detalle adjunto.\nPago por transferencia."),
                                 125000, 751.27}});
    // Makes row 1 current, so every Campo reads the second invoice; a report that reset to the
    // first row would show 'Otra empresa' instead.
    d->setRecNo(1);
    return d;
}

} // namespace fixtura
