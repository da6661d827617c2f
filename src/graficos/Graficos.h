#pragma once
// The four charts drawn from their figures (Qt Charts), and their export to PNG
// and to a page of PDF. The window and provenda-grafico build them here, so a
// file written by either shows the same chart.
#include "graficos/DatosGraficos.h"

#include <QDate>
#include <QSize>
#include <QString>

QT_BEGIN_NAMESPACE
class QChart;
class QAbstractSeries;
QT_END_NAMESPACE

namespace graficos {

// What a chart's full title names: the company, the range, the representative
// (if one) and the date it was drawn.
struct Encabezado {
    int empresa = 0;
    QString nombreEmpresa;
    QDate desde, hasta;
    QString comercial;          // "C001 - Nombre"; empty: every representative
    QDate fecha;                // the day it was drawn
};

// "Ventas por mes - 1 Distribuciones Levante, S.L. - del 01/01/2004 al
// 31/12/2004 - 13/12/2026" (with the representative after the range).
QString tituloCompleto(Tipo t, const Encabezado& e);

// The amount in its currency's display form: "1.234 Pts", "1.234,50 €".
QString textoImporte(qint64 unidades, Moneda m);

// Charts of one kind from their figures; the caller owns the chart. Every bar
// set and line keeps the text of each of its points, as the tooltip shows it,
// in the property "textos" (QStringList, one per category or point); a bar set
// of one representative in the sales chart holds its code in "comercial".
QChart* graficoVentas(const DatosVentas& d);
QChart* graficoCobros(const DatosCobros& d);
QChart* graficoComisiones(const DatosComisiones& d);
QChart* graficoAparatos(const DatosAparatos& d);
// Reads the figures of a chart and draws it.
QChart* crearGrafico(Fuente& fuente, Tipo t, const Filtro& f);

// The light or dark theme (the window follows its palette), keeping the
// charts' own colours.
void aplicarTema(QChart* grafico, bool oscuro);

// Shows each point's text (property "textos") as a tooltip while the pointer
// is over it.
void mostrarTextosAlPasar(QChart* grafico);

// Size of an exported chart (pixels for PNG; the PDF page is A4 landscape).
inline constexpr QSize TamanoExportado{1400, 800};

// Writes the chart, with the full title, in a light theme whatever the
// window's; false when the file cannot be written.
bool guardarPng(QChart* grafico, const QString& titulo, const QString& ruta, QSize tamano = TamanoExportado);
bool guardarPdf(QChart* grafico, const QString& titulo, const QString& ruta);

} // namespace graficos
