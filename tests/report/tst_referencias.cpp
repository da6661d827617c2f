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
    Informe inf = fixtura::factura();
    std::unique_ptr<DatosMemoria> d(fixtura::datosFactura());
    compara(prepara(inf, d.get()), QStringLiteral("factura.txt"));
}

QTEST_MAIN(TstReferencias)
#include "tst_referencias.moc"
