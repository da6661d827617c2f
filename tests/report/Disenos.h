#pragma once
// Small layouts and datasets for the report tests: a sales-like listing with
// every band kind.
#include "DatosMemoria.h"
#include "report/Informe.h"

namespace fixtura {

using namespace informe;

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
    Elemento e = texto(nombre, terminaEn, arriba, t, puntos, true);
    e.alineacion = Alineacion::Derecha;
    return e;
}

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
    Elemento cobr = expresion(QStringLiteral("LDBCobrada"), 158.0, 1.3, QStringLiteral("IF(TC.Cobrada,'Sí','No')"));
    cobr.autoTamano = false;
    cobr.ancho = 8.2;
    cobr.fuente = Fuente();
    cobr.fuente.puntos = 8;
    det.agrega(cobr);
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
    inf.bandas.last().agrega(pag);
    return inf;
}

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

} // namespace fixtura
