// Prepared listings checked as text against references a person reviewed
// (tests/report/referencias). A missing or different reference fails; the
// text obtained is left in the build folder for review, never copied over
// the reference by the test.
#include "Disenos.h"
#include "report/Preparacion.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace informe;

namespace {

const QDateTime Momento(QDate(2026, 12, 12), QTime(9, 30, 5));

void compara(const InformePreparado& r, const QString& nombre)
{
    const QString obtenido = r.volcado();
    QDir().mkpath(QStringLiteral(OBTENIDOS_DIR));
    QFile salida(QStringLiteral(OBTENIDOS_DIR "/") + nombre);
    if (salida.open(QIODevice::WriteOnly | QIODevice::Truncate))
        salida.write(obtenido.toUtf8());
    QFile f(QStringLiteral(REFERENCIAS_DIR "/") + nombre);
    if (!f.open(QIODevice::ReadOnly))
        QFAIL(qPrintable(QStringLiteral("Falta la referencia %1 (obtenido en %2)").arg(f.fileName(), salida.fileName())));
    const QStringList esperado = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    const QStringList lineas = obtenido.split(QLatin1Char('\n'));
    for (int i = 0; i < std::min(esperado.size(), lineas.size()); ++i)
        if (lineas[i] != esperado[i])
            QFAIL(qPrintable(QStringLiteral("%1, línea %2:\n  obtenido: %3\n  esperado: %4")
                                 .arg(nombre).arg(i + 1).arg(lineas[i], esperado[i])));
    QCOMPARE(lineas.size(), esperado.size());
}

InformePreparado prepara(const Informe& inf, motor::Dataset* d)
{
    OpcionesPreparacion op;
    op.momento = Momento;
    return preparar(inf, d, op);
}

} // namespace

class TstReferencias : public QObject {
    Q_OBJECT
private slots:
    void ventasEnPaginasCortas();
    void reetiquetado();
    void factura();
};

// 100 mm pages: 8 details fit under the first page's title, 10 on the others;
// the 9th sale's client wraps to two lines, so page 2 holds 9; the summary
// closes the last page, and every page has its footer and number.
void TstReferencias::ventasEnPaginasCortas()
{
    Informe inf = fixtura::ventas();
    inf.pagina.alto = 100;
    QList<QVariantList> filas;
    for (int i = 1; i <= 19; ++i)
        filas << QVariantList{i, i == 9 ? QStringLiteral("Hermanos Pérez Ibáñez y Compañía de Riegos, S.L.")
                                        : QStringLiteral("Cliente %1").arg(i),
                              i % 3 == 0, 1250.75 * i};
    DatosMemoria d(fixtura::columnasVentas(), filas);
    compara(prepara(inf, &d), QStringLiteral("ventas_paginas_cortas.txt"));
}

// The invoice listing's changes: first column "Número", the third prints
// another field, the total sums another amount; bands shorter than their
// texts grow to hold them.
void TstReferencias::reetiquetado()
{
    Informe inf = fixtura::ventas();
    inf.ponTexto(QStringLiteral("LCodigo"), QStringLiteral("Número"));
    inf.ponTexto(QStringLiteral("LCD"), QStringLiteral("Desde Nº:"));
    inf.ponTexto(QStringLiteral("LCH"), QStringLiteral("Hasta Nº:"));
    inf.ponTexto(QStringLiteral("LCliente"), QStringLiteral("Descripción"));
    inf.ponCampo(QStringLiteral("LDBCliente"), QStringLiteral("Concepto"));
    inf.ponCampo(QStringLiteral("LDBImporte"), QStringLiteral("TotalFactura"));
    inf.ponExpresion(QStringLiteral("LDBSuma"), QStringLiteral("SUM(TC.TotalFactura)"));
    inf.ponAlto(QStringLiteral("Datos"), 3.0);
    using motor::FieldType;
    DatosMemoria d({{QStringLiteral("Codigo"), FieldType::String},
                    {QStringLiteral("Concepto"), FieldType::Memo},
                    {QStringLiteral("Cobrada"), FieldType::Boolean},
                    {QStringLiteral("Importe"), FieldType::Currency},
                    {QStringLiteral("TotalFactura"), FieldType::Currency}},
                   {{QStringLiteral("F-01"), QStringLiteral("Comisiones de marzo"), true, 1, 115000},
                    {QStringLiteral("F-02"), QStringLiteral("Comisiones de abril"), false, 2, 98765.5}});
    compara(prepara(inf, &d), QStringLiteral("reetiquetado.txt"));
}

// A single record on one framed band: rectangles, a filled bar, a picture,
// a word-wrapped concept in a fixed box, a coloured title, a narrow face.
void TstReferencias::factura()
{
    Informe inf;
    inf.nombre = QStringLiteral("LFactura");
    inf.pagina.margenIzquierdo = inf.pagina.margenDerecho = 12.7;
    inf.pagina.margenSuperior = inf.pagina.margenInferior = 12.7;
    Banda& b = inf.agrega(nuevaBanda(TipoBanda::Titulo, mmDePixeles(1017), QStringLiteral("Factura")));
    b.marco = true;
    b.grosorLinea = mmDePixeles(2);
    auto px = [](double v) { return mmDePixeles(v); };
    Elemento nombre = fixtura::campo(QStringLiteral("LNombre"), px(8), px(5), px(590), QStringLiteral("Nombre"), false);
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
    logo.imagen = QImage(40, 20, QImage::Format_RGB32);
    logo.imagen.fill(Qt::darkGreen);
    b.agrega(logo);
    Elemento titulo = fixtura::texto(QStringLiteral("LFactura"), px(610), px(3), QStringLiteral("FACTURA"), 12, true);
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
    Elemento barra = caja;
    barra.nombre = QStringLiteral("RConcepto");
    barra.izquierda = px(6);
    barra.arriba = px(321);
    barra.ancho = px(684);
    barra.alto = px(26);
    barra.grosor = 0;
    barra.relleno = QColor(192, 192, 192);
    b.agrega(barra);
    b.agrega(fixtura::texto(QStringLiteral("LConcepto"), px(10), px(326), QStringLiteral("CONCEPTO"), 10, true));
    Elemento concepto = fixtura::campo(QStringLiteral("DConcepto"), px(10), px(366), px(583), QStringLiteral("Concepto"));
    concepto.alto = px(416);
    concepto.fuente.puntos = 10;
    b.agrega(concepto);
    Elemento importe = fixtura::campo(QStringLiteral("DImporte"), px(612), px(365), px(76), QStringLiteral("ImporteBase"), false);
    importe.alineacion = Alineacion::Derecha;
    b.agrega(importe);
    Elemento euros = fixtura::campo(QStringLiteral("DTotalE"), px(558), px(927), px(134), QStringLiteral("TotalFacturaE"), false);
    euros.mascara = fixtura::Mascara2;
    euros.alineacion = Alineacion::Derecha;
    euros.fuente.puntos = 11;
    euros.fuente.negrita = true;
    b.agrega(euros);
    Elemento linea;
    linea.nombre = QStringLiteral("LSeparador");
    linea.tipo = TipoElemento::Linea;
    linea.izquierda = px(6);
    linea.arriba = px(900);
    linea.ancho = px(684);
    b.agrega(linea);
    Elemento inscripcion = fixtura::texto(QStringLiteral("LInscripcion"), px(688), px(996),
                                          QStringLiteral("Inscrita en el Registro Mercantil de Valencia, tomo 1234"), 8);
    inscripcion.fuente.familia = QStringLiteral("Arial Narrow");
    inscripcion.alineacion = Alineacion::Derecha;
    b.agrega(inscripcion);

    using motor::FieldType;
    DatosMemoria d({{QStringLiteral("Nombre"), FieldType::String},
                    {QStringLiteral("Concepto"), FieldType::Memo},
                    {QStringLiteral("ImporteBase"), FieldType::Currency},
                    {QStringLiteral("TotalFacturaE"), FieldType::Float}},
                   {{QStringLiteral("Otra empresa"), QStringLiteral("no"), 1, 1},
                    {QStringLiteral("Ñandú Electrodomésticos, S.L."),
                     QStringLiteral("Comisiones por las ventas del primer trimestre en la zona de Alicante, "
                                    "según el detalle adjunto.\nPago por transferencia."),
                     125000, 751.27}});
    d.setRecNo(1);
    compara(prepara(inf, &d), QStringLiteral("factura.txt"));
}

QTEST_MAIN(TstReferencias)
#include "tst_referencias.moc"
