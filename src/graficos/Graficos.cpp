/*
 * Builds Qt Charts charts from the figures of DatosGraficos and exports them. Each builder divides
 * amounts into currency units, scaled to thousands when large, attaches tooltip texts and a chosen
 * colour to each set or line as object properties, and ends with aplicarTema. aplicarTema reads
 * those properties back on every theme change, and mostrarTextosAlPasar reads the tooltip texts on
 * hover. Exporting draws the chart in the light theme through a temporary scene, then restores its
 * title and theme.
 */
#include "graficos/Graficos.h"

#include "data/Formatos.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCursor>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QHorizontalStackedBarSeries>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>

namespace graficos {

namespace {

// Property name for the per-point tooltip texts of a bar set or line, indexed like its points.
const char* const PropTextos = "textos";
// Property name for the second title line. pinta adds it again after replacing the title.
const char* const PropSubtitulo = "subtitulo";

// Converts whole units of the currency into a displayed amount using Dinero::escala.
double valor(qint64 unidades, Moneda m) { return double(unidades) / Dinero::escala(m); }

// Axes of large amounts count thousands (the exact figure is in the tooltip).
double divisorDe(double minimo, double maximo) { return std::max(-minimo, maximo) >= 1e6 ? 1000.0 : 1.0; }

QString tituloImporte(Moneda m, double divisor)
{
    const QString s = m == Moneda::Euros ? QStringLiteral("€") : QStringLiteral("Pts");
    return divisor > 1 ? QStringLiteral("Importe (miles de %1)").arg(s) : QStringLiteral("Importe (%1)").arg(s);
}

// Colours kept apart from the theme's, which has too few for nine sets and
// gives a line the colour of a bar set.
const QColor Colores[] = {QColor(0x4e, 0x79, 0xa7), QColor(0xf2, 0x8e, 0x2b), QColor(0x59, 0xa1, 0x4f),
                          QColor(0xe1, 0x57, 0x59), QColor(0x76, 0xb7, 0xb2), QColor(0xed, 0xc9, 0x48),
                          QColor(0xb0, 0x7a, 0xa1), QColor(0xff, 0x9d, 0xa7), QColor(0x9c, 0x75, 0x5f)};
const QColor ColorOtros(0xba, 0xb0, 0xac);
const QColor ColorLinea(0xc0, 0x1f, 0x2f);
const QColor ColorLinea2(0x6a, 0x3d, 0x9a);
const char* const PropColor = "color";
const char* const PropOscuro = "oscuro";

// The colour is stored rather than set, because a theme change recolours series and aplicarTema
// has to put it back.
void ponColor(QObject* o, const QColor& c) { o->setProperty(PropColor, c); }

QString numero(qint64 n) { return formatos::unidades(double(n)); }

QString ventas(qint64 n) { return n == 1 ? QStringLiteral("1 venta") : numero(n) + QStringLiteral(" ventas"); }

QString porcentaje(qint64 parte, qint64 todo)
{
    // A zero whole gives 0,0 % rather than dividing by zero. 3 of 8 gives "37,5 %", with a decimal
    // comma.
    const double p = todo == 0 ? 0.0 : 100.0 * double(parte) / double(todo);
    return QString::number(p, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" %");
}

QChart* nuevo(Tipo t)
{
    auto* c = new QChart;
    c->setTitle(tituloTipo(t));
    c->setAnimationOptions(QChart::NoAnimation);
    c->legend()->setAlignment(Qt::AlignBottom);
    c->setMargins(QMargins(4, 4, 4, 4));
    return c;
}

QBarCategoryAxis* ejeCategorias(QChart* c, const QStringList& categorias, Qt::Alignment lado = Qt::AlignBottom)
{
    auto* x = new QBarCategoryAxis;
    // An empty list gets a single blank category, so the axis still has something to lay out.
    x->append(categorias.isEmpty() ? QStringList{QStringLiteral(" ")} : categorias);
    c->addAxis(x, lado);
    return x;
}

// A value axis from the lowest to the highest figure it shows (zero always in).
QValueAxis* ejeValores(QChart* c, double minimo, double maximo, const QString& titulo, Qt::Alignment lado)
{
    auto* y = new QValueAxis;
    // The lower end is at most 0 and the upper end at least 10 and at least the low plus 10. A low
    // of -50 with a high of 3 spans -50 to 10 before rounding to nice numbers.
    y->setRange(std::min(0.0, minimo), std::max({10.0, maximo, minimo + 10.0}));
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setTitleText(titulo);
    c->addAxis(y, lado);
    return y;
}

QBarSet* conjunto(const QString& nombre, const QList<qint64>& unidades, Moneda m, const QStringList& textos,
                  double divisor, const QColor& color)
{
    auto* s = new QBarSet(nombre);
    // Values are divided by the axis divisor, so the bars match the scaled axis title.
    for (qint64 u : unidades)
        s->append(valor(u, m) / divisor);
    ponColor(s, color);
    s->setProperty(PropTextos, textos);
    return s;
}

QLineSeries* linea(const QString& nombre, const QList<double>& valores, const QStringList& textos,
                   const QColor& color)
{
    auto* l = new QLineSeries;
    l->setName(nombre);
    ponColor(l, color);
    for (int i = 0; i < valores.size(); ++i)
        l->append(i, valores[i]);
    l->setPointsVisible(true);
    l->setProperty(PropTextos, textos);
    return l;
}

QStringList nombresMeses(const QList<QDate>& meses)
{
    QStringList r;
    for (const QDate& m : meses)
        r << nombreMes(m);
    return r;
}

// Draws the chart on a painter in the light theme with the given title, and
// leaves it as it was.
void pinta(QChart* grafico, const QString& titulo, QPainter& p, const QRectF& destino, QSizeF tamano)
{
    // The title and the dark flag are saved, because the export is drawn in the light theme with a
    // different title.
    const QString antes = grafico->title();
    const bool oscuro = grafico->property(PropOscuro).toBool();
    QGraphicsScene escena;
    // A scene of its own to render from. The chart is removed again below so the scene's
    // destruction does not take it along.
    escena.addItem(grafico);
    aplicarTema(grafico, false);
    const QString sub = grafico->property(PropSubtitulo).toString();
    grafico->setTitle(sub.isEmpty() ? titulo : titulo + QStringLiteral("<br>") + sub);
    grafico->resize(tamano);
    grafico->setPos(0, 0);
    // Renders the rectangle at the layout size into destino, scaling it when the two differ.
    escena.setSceneRect(QRectF(QPointF(0, 0), tamano));
    escena.render(&p, destino, QRectF(QPointF(0, 0), tamano));
    escena.removeItem(grafico);
    grafico->setTitle(antes);
    aplicarTema(grafico, oscuro);
}

} // namespace

QString tituloCompleto(Tipo t, const Encabezado& e)
{
    QString r = QStringLiteral("%1 - %2 %3 - del %4 al %5")
                    .arg(tituloTipo(t))
                    .arg(e.empresa)
                    .arg(e.nombreEmpresa, e.desde.toString(QStringLiteral("dd/MM/yyyy")),
                         e.hasta.toString(QStringLiteral("dd/MM/yyyy")));
    if (!e.comercial.isEmpty())
        r += QStringLiteral(" - comercial %1").arg(e.comercial);
    return r + QStringLiteral(" - %1").arg(e.fecha.toString(QStringLiteral("dd/MM/yyyy")));
}

QString textoImporte(qint64 unidades, Moneda m)
{
    return m == Moneda::Euros ? formatos::euros(valor(unidades, m)) + QStringLiteral(" €")
                              : formatos::pesetas(valor(unidades, m));
}

QChart* graficoVentas(const DatosVentas& d)
{
    QChart* c = nuevo(Tipo::Ventas);
    const QStringList meses = nombresMeses(d.meses);
    double maximoNumero = 0, maximo = 0;
    // The month total is the height of the whole stack, so it bounds the left axis.
    for (int i = 0; i < d.meses.size(); ++i) {
        maximoNumero = std::max(maximoNumero, double(d.numero[i]));
        maximo = std::max(maximo, valor(d.importe[i], d.moneda));
    }
    const double divisor = divisorDe(0, maximo);
    auto* barras = new QStackedBarSeries;
    for (int k = 0; k < d.comerciales.size(); ++k) {
        const Serie& s = d.comerciales[k];
        QStringList textos;
        for (int i = 0; i < d.meses.size(); ++i)
            textos << QStringLiteral("%1, %2: %3 (%4)")
                          .arg(s.nombre, meses[i], textoImporte(s.importe[i], d.moneda), ventas(s.numero[i]));
        // Only Otros has an empty code, so it alone gets the neutral colour. Beyond nine series
        // the palette repeats.
        QBarSet* b = conjunto(s.nombre, s.importe, d.moneda, textos, divisor,
                              s.codigo.isEmpty() ? ColorOtros : Colores[k % std::size(Colores)]);
        // Keeps the representative's code on the bar set, for use outside this file.
        b->setProperty("comercial", s.codigo);
        barras->append(b);
    }
    QList<double> numeros;
    QStringList textos;
    for (int i = 0; i < d.meses.size(); ++i) {
        numeros << double(d.numero[i]);
        textos << QStringLiteral("%1: %2, %3").arg(meses[i], ventas(d.numero[i]), textoImporte(d.importe[i], d.moneda));
    }
    QLineSeries* n = linea(QStringLiteral("Nº de ventas"), numeros, textos, ColorLinea);
    c->addSeries(barras);
    c->addSeries(n);
    QBarCategoryAxis* x = ejeCategorias(c, meses);
    // Amounts and sale counts get separate axes: amounts on the left, counts on the right for the
    // line.
    QValueAxis* y = ejeValores(c, 0, maximo / divisor, tituloImporte(d.moneda, divisor), Qt::AlignLeft);
    QValueAxis* y2 = ejeValores(c, 0, maximoNumero, QStringLiteral("Nº de ventas"), Qt::AlignRight);
    barras->attachAxis(x);
    barras->attachAxis(y);
    n->attachAxis(x);
    n->attachAxis(y2);
    aplicarTema(c, false);
    return c;
}

QChart* graficoCobros(const DatosCobros& d)
{
    QChart* c = nuevo(Tipo::Cobros);
    const QStringList meses = nombresMeses(d.meses);
    QStringList tv, tc, tp;
    double minimo = 0, maximo = 0;
    for (int i = 0; i < d.meses.size(); ++i) {
        tv << QStringLiteral("Ventas, %1: %2").arg(meses[i], textoImporte(d.ventas[i], d.moneda));
        tc << QStringLiteral("Cobros, %1: %2").arg(meses[i], textoImporte(d.cobros[i], d.moneda));
        tp << QStringLiteral("Pendiente a fin de %1: %2").arg(meses[i], textoImporte(d.pendiente[i], d.moneda));
        // The balance can go below zero, so the lowest of all three figures sets the bottom of the
        // axis.
        for (qint64 u : {d.ventas[i], d.cobros[i], d.pendiente[i]}) {
            minimo = std::min(minimo, valor(u, d.moneda));
            maximo = std::max(maximo, valor(u, d.moneda));
        }
    }
    const double divisor = divisorDe(minimo, maximo);
    QList<double> pendiente;
    for (qint64 u : d.pendiente)
        pendiente << valor(u, d.moneda) / divisor;
    // Plain bars rather than stacked: sales and collections stand side by side in each month.
    auto* barras = new QBarSeries;
    barras->append(conjunto(QStringLiteral("Ventas"), d.ventas, d.moneda, tv, divisor, Colores[0]));
    barras->append(conjunto(QStringLiteral("Cobros"), d.cobros, d.moneda, tc, divisor, Colores[2]));
    QLineSeries* p = linea(QStringLiteral("Pendiente a fin de mes"), pendiente, tp, ColorLinea);
    c->addSeries(barras);
    c->addSeries(p);
    QBarCategoryAxis* x = ejeCategorias(c, meses);
    QValueAxis* y = ejeValores(c, minimo / divisor, maximo / divisor, tituloImporte(d.moneda, divisor), Qt::AlignLeft);
    for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{barras, p}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    aplicarTema(c, false);
    return c;
}

QChart* graficoComisiones(const DatosComisiones& d)
{
    QChart* c = nuevo(Tipo::Comisiones);
    QStringList periodos;
    for (const PeriodoLiquidado& p : d.periodos)
        periodos << nombrePeriodo(p);
    // A pointer to a member lets one loop read any of the five amounts of a period.
    struct Parte { QString nombre; qint64 PeriodoLiquidado::*campo; QColor color; };
    const QList<Parte> barrasDe{{QStringLiteral("Comisión"), &PeriodoLiquidado::comision, Colores[0]},
                                {QStringLiteral("Plus"), &PeriodoLiquidado::plus, Colores[1]},
                                {QStringLiteral("Extras"), &PeriodoLiquidado::extras, Colores[2]}};
    const QList<Parte> lineasDe{{QStringLiteral("IVA"), &PeriodoLiquidado::iva, ColorLinea2},
                                {QStringLiteral("Retención"), &PeriodoLiquidado::retencion, ColorLinea}};
    auto textos = [&](const Parte& parte) {
        QStringList t;
        for (int i = 0; i < d.periodos.size(); ++i) {
            const PeriodoLiquidado& p = d.periodos[i];
            t << QStringLiteral("%1, %2: %3 (%4 %5)")
                     .arg(parte.nombre, periodos[i], textoImporte(p.*parte.campo, d.moneda))
                     .arg(p.liquidaciones)
                     .arg(p.liquidaciones == 1 ? QStringLiteral("liquidación") : QStringLiteral("liquidaciones"));
        }
        return t;
    };
    double minimo = 0, maximo = 0;
    for (const PeriodoLiquidado& p : d.periodos) {
        double positivo = 0, negativo = 0;
        // Positive and negative parts stack on opposite sides of zero, so each side is summed
        // separately to bound the axis.
        for (qint64 u : {p.comision, p.plus, p.extras})
            (u >= 0 ? positivo : negativo) += valor(u, d.moneda);
        // The IVA and retention lines share the amounts axis, so they widen its top too.
        maximo = std::max({maximo, positivo, valor(p.iva, d.moneda), valor(p.retencion, d.moneda)});
        minimo = std::min(minimo, negativo);
    }
    const double divisor = divisorDe(minimo, maximo);
    auto* barras = new QStackedBarSeries;
    for (const Parte& parte : barrasDe) {
        QList<qint64> u;
        for (const PeriodoLiquidado& p : d.periodos)
            u << p.*parte.campo;
        barras->append(conjunto(parte.nombre, u, d.moneda, textos(parte), divisor, parte.color));
    }
    c->addSeries(barras);
    QBarCategoryAxis* x = ejeCategorias(c, periodos);
    QValueAxis* y = ejeValores(c, minimo / divisor, maximo / divisor, tituloImporte(d.moneda, divisor), Qt::AlignLeft);
    barras->attachAxis(x);
    barras->attachAxis(y);
    for (const Parte& parte : lineasDe) {
        QList<double> v;
        for (const PeriodoLiquidado& p : d.periodos)
            v << valor(p.*parte.campo, d.moneda) / divisor;
        QLineSeries* l = linea(parte.nombre, v, textos(parte), parte.color);
        c->addSeries(l);
        l->attachAxis(x);
        l->attachAxis(y);
    }
    // Without periods the chart would be blank, so the subtitle says why and pinta shows it again
    // on export.
    if (d.periodos.isEmpty()) {
        c->setProperty(PropSubtitulo, QStringLiteral("No hay liquidaciones confirmadas en el periodo."));
        c->setTitle(c->title() + QStringLiteral("<br>") + c->property(PropSubtitulo).toString());
    }
    aplicarTema(c, false);
    return c;
}

QChart* graficoAparatos(const DatosAparatos& d)
{
    QChart* c = nuevo(Tipo::Aparatos);
    // The first at the top: a horizontal bar axis draws its first category at the bottom.
    QList<AparatoVendido> orden = d.primeros;
    std::reverse(orden.begin(), orden.end());
    QStringList nombres;
    QList<qint64> conPlus, sinPlus;
    QStringList tCon, tSin;
    double maximo = 0;
    for (const AparatoVendido& a : orden) {
        // Names longer than 30 characters keep 29 and an ellipsis. The full name stays in the
        // tooltip.
        nombres << (a.nombre.size() > 30 ? a.nombre.left(29) + QChar(0x2026) : a.nombre);
        const QString t = QStringLiteral("%1 (%2): %3, %4%5")
                              .arg(a.nombre, a.codigo, textoImporte(a.importe, d.moneda), ventas(a.numero),
                                   a.plus ? QStringLiteral(", cuenta para el plus") : QString());
        // Each device has its amount in one set and zero in the other, so every bar shows a single
        // colour for its bonus status.
        conPlus << (a.plus ? a.importe : 0);
        sinPlus << (a.plus ? 0 : a.importe);
        // The zero part gets an empty text, which makes the hover hide the tooltip instead of
        // showing it.
        tCon << (a.plus ? t : QString());
        tSin << (a.plus ? QString() : t);
        maximo = std::max(maximo, valor(a.importe, d.moneda));
    }
    const double divisor = divisorDe(0, maximo);
    auto* barras = new QHorizontalStackedBarSeries;
    barras->append(conjunto(QStringLiteral("Cuentan para el plus"), conPlus, d.moneda, tCon, divisor, Colores[0]));
    barras->append(conjunto(QStringLiteral("No cuentan para el plus"), sinPlus, d.moneda, tSin, divisor, ColorOtros));
    c->addSeries(barras);
    QBarCategoryAxis* y = ejeCategorias(c, nombres, Qt::AlignLeft);
    QValueAxis* x = ejeValores(c, 0, maximo / divisor, tituloImporte(d.moneda, divisor), Qt::AlignBottom);
    barras->attachAxis(y);
    barras->attachAxis(x);
    c->setProperty(PropSubtitulo, QStringLiteral("Ventas que cuentan para el plus: %1 (%2 de %3)")
                                      .arg(porcentaje(d.ventasPlus, d.ventas), numero(d.ventasPlus), numero(d.ventas)));
    c->setTitle(c->title() + QStringLiteral("<br>") + c->property(PropSubtitulo).toString());
    aplicarTema(c, false);
    return c;
}

void aplicarTema(QChart* grafico, bool oscuro)
{
    // The light theme always, with its background and texts darkened by hand:
    // the dark theme recolours the series after they are coloured here.
    grafico->setTheme(QChart::ChartThemeLight);
    grafico->setProperty(PropOscuro, oscuro);
    grafico->setBackgroundRoundness(0);
    QFont letra = grafico->titleFont();
    letra.setBold(true);
    grafico->setTitleFont(letra);
    const QColor fondo = oscuro ? QColor(0x2b, 0x2d, 0x31) : QColor(Qt::white);
    const QColor texto = oscuro ? QColor(0xe8, 0xe8, 0xe8) : QColor(0x40, 0x40, 0x40);
    const QColor rejilla = oscuro ? QColor(0x50, 0x53, 0x58) : QColor(0xe0, 0xe0, 0xe0);
    grafico->setBackgroundBrush(fondo);
    grafico->setTitleBrush(texto);
    grafico->legend()->setLabelColor(texto);
    // Small texts, never cut: a month, a representative or a device cut to
    // "..." says nothing (the legend shows a name cut for lack of room whole
    // in its tooltip).
    QFont pequena = grafico->legend()->font();
    pequena.setPointSizeF(7.5);
    grafico->legend()->setFont(pequena);
    grafico->legend()->setShowToolTips(true);
    // Runs over the axes the chart has at this point, so a builder calls this after attaching
    // them.
    for (QAbstractAxis* eje : grafico->axes()) {
        eje->setLabelsFont(pequena);
        eje->setTruncateLabels(false);
        // More than 12 horizontal category labels turn vertical, so they are not cut or
        // overlapped.
        if (auto* categorias = qobject_cast<QBarCategoryAxis*>(eje);
            categorias && eje->orientation() == Qt::Horizontal && categorias->count() > 12)
            eje->setLabelsAngle(-90);
        eje->setLabelsColor(texto);
        eje->setTitleBrush(texto);
        eje->setGridLineColor(rejilla);
        eje->setLinePenColor(rejilla);
    }
    for (QAbstractSeries* s : grafico->series()) {
        if (auto* barras = qobject_cast<QAbstractBarSeries*>(s)) {
            for (QBarSet* b : barras->barSets())
                if (const QColor c = b->property(PropColor).value<QColor>(); c.isValid()) {
                    b->setColor(c);
                    // A border in the background colour separates stacked segments.
                    b->setBorderColor(fondo);
                }
        } else if (auto* l = qobject_cast<QLineSeries*>(s)) {
            QColor c = l->property(PropColor).value<QColor>();
            // Lines without a stored colour keep the theme's pen.
            if (!c.isValid())
                continue;
            // Lines are lightened on the dark background; bar colours stay as stored.
            if (oscuro)
                c = c.lighter(170);
            QPen lapiz(c);
            lapiz.setWidthF(2.5);
            l->setPen(lapiz);
        }
    }
}

// Reads the figures for the chosen type from the source and builds its chart. Each call queries
// the source again.
QChart* crearGrafico(Fuente& fuente, Tipo t, const Filtro& f)
{
    switch (t) {
    case Tipo::Ventas: return graficoVentas(fuente.ventas(f));
    case Tipo::Cobros: return graficoCobros(fuente.cobros(f));
    case Tipo::Comisiones: return graficoComisiones(fuente.comisiones(f));
    case Tipo::Aparatos: return graficoAparatos(fuente.aparatos(f));
    }
    return nullptr;
}

void mostrarTextosAlPasar(QChart* grafico)
{
    auto texto = [](QObject* o, int i) { return o->property(PropTextos).toStringList().value(i); };
    for (QAbstractSeries* s : grafico->series()) {
        if (auto* barras = qobject_cast<QAbstractBarSeries*>(s)) {
            for (QBarSet* b : barras->barSets())
                QObject::connect(b, &QBarSet::hovered, b, [b, texto](bool dentro, int i) {
                    // An empty text (such as the zero part of a device bar) hides the tooltip.
                    if (dentro && !texto(b, i).isEmpty())
                        QToolTip::showText(QCursor::pos(), texto(b, i));
                    else
                        QToolTip::hideText();
                });
        } else if (auto* l = qobject_cast<QLineSeries*>(s)) {
            QObject::connect(l, &QLineSeries::hovered, l, [l, texto](const QPointF& p, bool dentro) {
                // x is the category index as a double, and rounding it picks that point's text.
                if (dentro)
                    QToolTip::showText(QCursor::pos(), texto(l, qRound(p.x())));
                else
                    QToolTip::hideText();
            });
        }
    }
}

bool guardarPng(QChart* grafico, const QString& titulo, const QString& ruta, QSize tamano)
{
    QImage imagen(tamano, QImage::Format_ARGB32);
    imagen.fill(Qt::white);
    {
        QPainter p(&imagen);
        p.setRenderHint(QPainter::Antialiasing);
        pinta(grafico, titulo, p, QRectF(QPointF(0, 0), QSizeF(tamano)), QSizeF(tamano));
    }
    return imagen.save(ruta, "PNG");
}

bool guardarPdf(QChart* grafico, const QString& titulo, const QString& ruta)
{
    // Fails early when the target folder cannot be written.
    if (!QFileInfo(QFileInfo(ruta).absolutePath()).isWritable())
        return false;
    QPdfWriter pdf(ruta);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                  QPageLayout::Millimeter));
    // At 150 dots per inch the page width in device units stays moderate while the chart is scaled
    // into it.
    pdf.setResolution(150);
    pdf.setTitle(titulo);
    pdf.setCreator(QStringLiteral("Provenda"));
    QPainter p;
    if (!p.begin(&pdf))
        return false;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pagina(QPointF(0, 0), QSizeF(pdf.width(), pdf.height()));
    // Laid out at screen size, scaled to the page: the texts keep their proportions.
    pinta(grafico, titulo, p, pagina, QSizeF(TamanoExportado));
    return p.end();
}

} // namespace graficos
