/*
 * Supplies the command icons. Each picture is a recipe on a 32 by 32 grid, kept in a table by
 * command name. An icon engine stores the recipe and paints it into 16, 24 and 32 pixel pixmaps
 * only the first time the icon is shown. dibujo() caches one icon per name for the process.
 * accion() prefers the desktop theme's icon when a matching theme name exists, and falls back to
 * the drawing. letras() builds an uncached icon from a short text on a coloured square.
 */
#include "ui/Iconos.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>

namespace iconos {
namespace {

using Dibujo = std::function<void(QPainter&)>;

// Ink is used for outlines and paper for sheet fills; the other colours are shared by the accents
// of several pictures.
const QColor Tinta(0x30, 0x30, 0x30);
const QColor Papel(0xFF, 0xFF, 0xFF);
const QColor Verde(0x2E, 0x7D, 0x32);
const QColor Rojo(0xC6, 0x28, 0x28);
const QColor Azul(0x15, 0x65, 0xC0);
const QColor Ambar(0xF9, 0xA8, 0x25);

// Every picture is drawn on a 32 x 32 grid; smaller sizes are scaled from it.
QIcon pintar(const Dibujo& d)
{
    QIcon icono;
    // Three sizes let QIcon choose the nearest pixmap, and each starts transparent so that only
    // the strokes show.
    for (int lado : {16, 24, 32}) {
        QPixmap p(lado, lado);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        // Example: at 16 the scale is 0.5, so a 2-unit pen draws 1 pixel wide and grid point 32,32
        // lands at 16,16.
        g.scale(lado / 32.0, lado / 32.0);
        d(g);
        // The painter is ended before the pixmap is stored, so the stored picture is complete.
        g.end();
        icono.addPixmap(p);
    }
    return icono;
}

// Draws the picture the first time it is shown: the main window creates
// every command's icon before the login is shown, and menus are seldom opened.
// Until then only the recipe is kept; afterwards the drawn icon answers.
class MotorDibujo : public QIconEngine {
public:
    explicit MotorDibujo(Dibujo d) : m_d(std::move(d)) {}
    QIconEngine* clone() const override
    {
        // The copy takes the recipe and any picture already drawn, so a copy made after first use
        // does not draw again.
        auto* e = new MotorDibujo(m_d);
        e->m_icono = m_icono;
        return e;
    }
    void paint(QPainter* p, const QRect& r, QIcon::Mode modo, QIcon::State estado) override
    {
        // Every request is answered by the drawn icon, which is drawn on the first of them.
        icono().paint(p, r, Qt::AlignCenter, modo, estado);
    }
    QPixmap pixmap(const QSize& tam, QIcon::Mode modo, QIcon::State estado) override
    {
        return icono().pixmap(tam, 1.0, modo, estado);
    }
    QPixmap scaledPixmap(const QSize& tam, QIcon::Mode modo, QIcon::State estado, qreal escala) override
    {
        // Example: a 32 by 32 request at scale 2 asks for 16 by 16 logical pixels at ratio 2; at
        // scale 1 or below the plain pixmap path answers.
        return escala > 1.0 ? icono().pixmap(tam / escala, escala, modo, estado) : pixmap(tam, modo, estado);
    }
    QSize actualSize(const QSize& tam, QIcon::Mode modo, QIcon::State estado) override
    {
        // Sizes come from the drawn icon, so the answers are limited to 16, 24 and 32, and asking
        // forces the drawing.
        return icono().actualSize(tam, modo, estado);
    }
    QList<QSize> availableSizes(QIcon::Mode modo, QIcon::State estado) override
    {
        return icono().availableSizes(modo, estado);
    }
    QString key() const override { return QStringLiteral("provenda-dibujo"); }
    // Reporting non-null before anything is drawn keeps QIcon from treating the icon as empty.
    bool isNull() override { return false; }

private:
    const QIcon& icono()
    {
        // m_icono stays null until the first request; pintar() always adds three pixmaps, so it is
        // drawn at most once per engine.
        if (m_icono.isNull())
            m_icono = pintar(m_d);
        return m_icono;
    }
    Dibujo m_d;
    QIcon m_icono;
};

QIcon dibujar(const Dibujo& d)
{
    // QIcon takes ownership of the engine, so nothing here deletes it.
    return QIcon(new MotorDibujo(d));
}

QPen pluma(const QColor& c, double ancho)
{
    // Round caps and joins keep short strokes from looking ragged when scaled to 16 pixels.
    return QPen(c, ancho, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Example: for QRectF(5, 2, 19, 26) the right edge is 24, and the fold cuts from 18,2 to 24,8.
void hoja(QPainter& g, const QRectF& r)
{
    g.setPen(pluma(Tinta, 2));
    g.setBrush(Papel);
    QPainterPath p;
    p.moveTo(r.left(), r.top());
    p.lineTo(r.right() - 6, r.top());
    p.lineTo(r.right(), r.top() + 6);
    p.lineTo(r.right(), r.bottom());
    p.lineTo(r.left(), r.bottom());
    p.closeSubpath();
    g.drawPath(p);
}

void lupa(QPainter& g, const QPointF& centro, double radio, const QColor& cristal)
{
    g.setPen(pluma(Tinta, 4));
    // The handle is drawn first, so the filled lens covers its inner end. Example: radius 7 at
    // 17,16 runs the handle from about 21.9,20.9 to 28.2,27.2.
    g.drawLine(centro + QPointF(radio * 0.7, radio * 0.7), centro + QPointF(radio * 1.6, radio * 1.6));
    g.setPen(pluma(Tinta, 2.5));
    g.setBrush(cristal);
    g.drawEllipse(centro, radio, radio);
}

void moneda(QPainter& g, const QString& texto, const QColor& color, int pixeles)
{
    // The rim is a darker shade of the fill, and the disc leaves a 2-unit margin on the 32 grid.
    g.setPen(pluma(color.darker(140), 2));
    g.setBrush(color);
    g.drawEllipse(QRectF(2, 2, 28, 28));
    QFont f = g.font();
    f.setBold(true);
    // Callers pass the pixel size: three letters need a smaller size than one sign to fit the
    // 28-unit disc.
    f.setPixelSize(pixeles);
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, texto);
}

void puerta(QPainter& g)
{
    // A door with an arrow leaving through it.
    g.setPen(pluma(Tinta, 2));
    // The door spans x 4 to 19 and its knob sits near its right edge at 15,17.
    g.setBrush(QColor(0x8D, 0x6E, 0x63));
    g.drawRect(QRectF(4, 3, 15, 26));
    g.setBrush(Ambar);
    g.drawEllipse(QPointF(15, 17), 1.5, 1.5);
    g.setPen(pluma(Rojo, 3.5));
    // The arrow's shaft leaves the door at 14 and its two heads meet at the tip, 28,16.
    g.drawLine(QPointF(14, 16), QPointF(28, 16));
    g.drawLine(QPointF(28, 16), QPointF(23, 11));
    g.drawLine(QPointF(28, 16), QPointF(23, 21));
}

// A person's head and shoulders, `alto` pixels of the grid tall from `arriba`.
void persona(QPainter& g, double x, double arriba, double alto, const QColor& ropa)
{
    // The head's radius is 0.22 of the height. Example: alto 26 from arriba 3 gives radius about
    // 5.7 and head centre at 8.7, shoulders at 17.3, and a body 21.8 wide at 29.
    const double r = alto * 0.22;
    g.setPen(pluma(Tinta, 1.5));
    g.setBrush(ropa);
    QPainterPath cuerpo;
    const double hombros = arriba + alto * 0.55;
    cuerpo.moveTo(x - alto * 0.42, arriba + alto);
    // One cubic curve between the bottom corners makes the shoulders; closing the path runs the
    // base straight back.
    cuerpo.cubicTo(x - alto * 0.42, hombros, x + alto * 0.42, hombros, x + alto * 0.42, arriba + alto);
    cuerpo.closeSubpath();
    g.drawPath(cuerpo);
    g.setBrush(QColor(0xF5, 0xCB, 0xA7));
    g.drawEllipse(QPointF(x, arriba + r), r, r);
}

// A calendar page with its red top band; the grid of days is left to the caller.
void pagina(QPainter& g, const QRectF& r)
{
    g.setPen(pluma(Tinta, 2));
    g.setBrush(Papel);
    // The page is drawn first; the band and the rings are drawn over it.
    g.drawRoundedRect(r, 2, 2);
    g.setPen(Qt::NoPen);
    g.setBrush(Rojo);
    // The band is inset one unit so that the page's outline stays visible around it.
    g.drawRect(QRectF(r.left() + 1, r.top() + 1, r.width() - 2, 6));
    g.setPen(pluma(Tinta, 2));
    // Example: for QRectF(3, 4, 26, 25) the rings stand at x 9 and 23 and run from y 2 to 7, above
    // the page's top.
    g.drawLine(QPointF(r.left() + 6, r.top() - 2), QPointF(r.left() + 6, r.top() + 3));
    g.drawLine(QPointF(r.right() - 6, r.top() - 2), QPointF(r.right() - 6, r.top() + 3));
}

void diasPagina(QPainter& g, const QRectF& r)
{
    g.setPen(Qt::NoPen);
    g.setBrush(Tinta);
    // Example: a 26-wide page starting at 3,4 gets squares at x 6, 11, 16 and 21 and at y 14, 19
    // and 24.
    for (int fila = 0; fila < 3; ++fila)
        for (int col = 0; col < 4; ++col)
            g.drawRect(QRectF(r.left() + 3 + col * (r.width() - 6) / 4, r.top() + 10 + fila * 5, 3, 3));
}

// An arrow (one head or two) pointing left or right across the middle.
void flechas(QPainter& g, bool derecha, int puntas, const QColor& color)
{
    g.setPen(Qt::NoPen);
    g.setBrush(color);
    for (int i = 0; i < puntas; ++i) {
        // A single head starts at 9, so its 14-unit width spans 9 to 23 and is centred. Two heads
        // start at 4 and 15.
        const double x0 = (puntas == 1 ? 9 : 4) + i * 11;
        QPainterPath p;
        if (derecha) {
            p.moveTo(x0, 5);
            p.lineTo(x0 + 14, 16);
            p.lineTo(x0, 27);
        } else {
            // Leftward heads mirror the rightward ones about the grid's width of 32.
            p.moveTo(32 - x0, 5);
            p.lineTo(32 - x0 - 14, 16);
            p.lineTo(32 - x0, 27);
        }
        p.closeSubpath();
        g.drawPath(p);
    }
    if (puntas == 2) {
        g.setBrush(Tinta);
        // The bar stands past the tips (27 to 30 rightward, 2 to 5 leftward), reading as a stop at
        // the end.
        g.drawRect(derecha ? QRectF(27, 5, 3, 22) : QRectF(2, 5, 3, 22));
    }
}

void signo(QPainter& g, const QPointF& c, bool mas, const QColor& color)
{
    g.setPen(Qt::NoPen);
    g.setBrush(color);
    // The white bars are 8 units long inside a disc 15 across; without mas only the horizontal bar
    // is drawn, giving a minus.
    g.drawEllipse(c, 7.5, 7.5);
    g.setPen(pluma(Qt::white, 2.5));
    g.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
    if (mas)
        g.drawLine(c + QPointF(0, -4), c + QPointF(0, 4));
}

void circuloLetra(QPainter& g, const QString& letra, const QColor& color)
{
    // The disc matches the currency coin's, with a fixed 20-pixel letter.
    g.setPen(pluma(color.darker(140), 2));
    g.setBrush(color);
    g.drawEllipse(QRectF(2, 2, 28, 28));
    QFont f = g.font();
    f.setBold(true);
    f.setPixelSize(20);
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, letra);
}

void engranaje(QPainter& g, const QPointF& c, double radio, const QColor& color)
{
    g.setPen(pluma(Tinta, 1.5));
    g.setBrush(color);
    QPainterPath p;
    // 16 points at 22.5 degrees alternate between 0.72 of the radius and the full radius, giving 8
    // teeth. Example: radius 14 puts the roots at about 10.1.
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        const double r = (i % 2) ? radio : radio * 0.72;
        const QPointF q = c + QPointF(std::cos(a) * r, std::sin(a) * r);
        if (i == 0)
            p.moveTo(q);
        else
            p.lineTo(q);
    }
    p.closeSubpath();
    g.drawPath(p);
    g.setBrush(Papel);
    // A paper hole of 0.3 times the radius sits at the centre, 4.2 units for radius 14.
    g.drawEllipse(c, radio * 0.3, radio * 0.3);
}

const QHash<QString, Dibujo>& dibujos()
{
    // Built once, on the first call; a name missing from the table gets an empty icon from
    // dibujo().
    static const QHash<QString, Dibujo> d = {
        {QStringLiteral("ActNuevo"), [](QPainter& g) {
             hoja(g, QRectF(5, 2, 19, 26));
             g.setPen(Qt::NoPen);
             // A green disc 17 across overlaps the sheet's lower right corner. The plus is centred
             // on it at 22.5, which is 14 plus half of 17.
             g.setBrush(Verde);
             g.drawEllipse(QRectF(14, 14, 17, 17));
             g.setPen(pluma(Qt::white, 3));
             g.drawLine(QPointF(22.5, 17.5), QPointF(22.5, 27.5));
             g.drawLine(QPointF(17.5, 22.5), QPointF(27.5, 22.5));
         }},
        {QStringLiteral("ActModificar"), [](QPainter& g) {
             hoja(g, QRectF(3, 2, 19, 26));
             // A pencil across the sheet.
             g.save();
             // The painter is moved and turned so the pencil can be drawn upright about 0,0.
             // save() and restore() keep the turn out of later drawings.
             g.translate(19, 17);
             g.rotate(45);
             g.setPen(pluma(Tinta, 1.5));
             g.setBrush(Ambar);
             // The body runs from -13 to 5 along the pencil, and the tip continues from 5 to 11.
             g.drawRect(QRectF(-3.5, -13, 7, 18));
             g.setBrush(QColor(0xF0, 0xD0, 0xA0));
             QPainterPath punta;
             punta.moveTo(-3.5, 5);
             punta.lineTo(3.5, 5);
             punta.lineTo(0, 11);
             punta.closeSubpath();
             g.drawPath(punta);
             g.restore();
         }},
        {QStringLiteral("ActEliminar"), [](QPainter& g) {
             g.setPen(pluma(Rojo, 6));
             // Two strokes 6 units thick cross at 16,16, corner to corner between 7 and 25.
             g.drawLine(QPointF(7, 7), QPointF(25, 25));
             g.drawLine(QPointF(25, 7), QPointF(7, 25));
         }},
        {QStringLiteral("ActZoom"), [](QPainter& g) {
             hoja(g, QRectF(3, 2, 18, 24));
             // The lens, centred at 17,16, overlaps the sheet's right edge.
             lupa(g, QPointF(17, 16), 7, QColor(0xBB, 0xDE, 0xFB));
         }},
        {QStringLiteral("ActBuscar"), [](QPainter& g) {
             // Binoculars.
             g.setPen(pluma(Tinta, 2));
             g.setBrush(QColor(0x42, 0x42, 0x42));
             // The bridge is drawn first, and the two barrels are drawn over its ends.
             g.drawRoundedRect(QRectF(12, 6, 8, 10), 2, 2);
             g.drawRoundedRect(QRectF(5, 6, 8, 12), 2, 2);
             g.drawRoundedRect(QRectF(19, 6, 8, 12), 2, 2);
             g.setBrush(QColor(0x90, 0xCA, 0xF9));
             // The eyepieces, 13 across, are drawn last so that they cover the barrels' lower
             // ends.
             g.drawEllipse(QPointF(9, 22), 6.5, 6.5);
             g.drawEllipse(QPointF(23, 22), 6.5, 6.5);
         }},
        {QStringLiteral("ActRefrescar"), [](QPainter& g) {
             g.setPen(pluma(Verde, 4));
             g.setBrush(Qt::NoBrush);
             // Qt measures arc angles in sixteenths of a degree. The stroke starts at 60 degrees
             // and turns 270 counterclockwise, leaving a quarter open at the upper right.
             g.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 270 * 16);
             g.setPen(Qt::NoPen);
             g.setBrush(Verde);
             QPainterPath flecha;
             // The arrowhead sits over the arc's starting end, near 21,7, pointing along the turn.
             flecha.moveTo(17, 1);
             flecha.lineTo(26, 7);
             flecha.lineTo(16, 12);
             flecha.closeSubpath();
             g.drawPath(flecha);
         }},
        {QStringLiteral("ActImprimir"), [](QPainter& g) {
             // A printer: the sheet going in, the body, the printed sheet out.
             g.setPen(pluma(Tinta, 2));
             g.setBrush(Papel);
             // Drawing order makes the picture: the sheet going in, then the body over its foot,
             // then the printed sheet over the body's lower edge.
             g.drawRect(QRectF(9, 3, 14, 10));
             g.setBrush(QColor(0x90, 0x90, 0x90));
             g.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);
             g.setBrush(Verde);
             g.setPen(Qt::NoPen);
             g.drawEllipse(QPointF(24.5, 16), 1.5, 1.5);
             g.setPen(pluma(Tinta, 2));
             g.setBrush(Papel);
             g.drawRect(QRectF(8, 20, 16, 10));
             g.setPen(pluma(Tinta, 1.5));
             g.drawLine(QPointF(11, 24), QPointF(21, 24));
             g.drawLine(QPointF(11, 27), QPointF(18, 27));
         }},
        {QStringLiteral("ActCerrar"), [](QPainter& g) { puerta(g); }},
        {QStringLiteral("ActSalir"), [](QPainter& g) { puerta(g); }},
        {QStringLiteral("ActPts"), [](QPainter& g) { moneda(g, QStringLiteral("Pts"), QColor(0x6D, 0x4C, 0x41), 11); }},
        {QStringLiteral("ActEuros"), [](QPainter& g) { moneda(g, QStringLiteral("€"), Azul, 19); }},
        {QStringLiteral("ActSeleccionar"), [](QPainter& g) {
             g.setPen(pluma(Verde, 6));
             g.drawLine(QPointF(5, 17), QPointF(13, 25));
             // The tick's short stroke comes down to 13,25, and the long stroke rises from there
             // to the upper right.
             g.drawLine(QPointF(13, 25), QPointF(27, 7));
         }},
        {QStringLiteral("ActEmpresas"), [](QPainter& g) {
             // An office building.
             g.setPen(pluma(Tinta, 2));
             g.setBrush(QColor(0x8B, 0x45, 0x13));
             g.drawRect(QRectF(6, 3, 20, 26));
             g.setPen(Qt::NoPen);
             g.setBrush(QColor(0xFF, 0xE0, 0x82));
             for (int fila = 0; fila < 4; ++fila)
                 for (int col = 0; col < 3; ++col)
                     g.drawRect(QRectF(9 + col * 5.5, 6 + fila * 5, 3.5, 3));
             g.setBrush(Tinta);
             g.drawRect(QRectF(14, 24, 4, 5));
         }},
        {QStringLiteral("ActCopiaSeguridad"), [](QPainter& g) {
             // A diskette.
             g.setPen(pluma(Tinta, 2));
             g.setBrush(Azul);
             QPainterPath p;
             p.moveTo(4, 4);
             p.lineTo(24, 4);
             // The diskette's upper right corner is cut 4 units.
             p.lineTo(28, 8);
             p.lineTo(28, 28);
             p.lineTo(4, 28);
             p.closeSubpath();
             g.drawPath(p);
             g.setBrush(QColor(0xCF, 0xD8, 0xDC));
             // The shutter is drawn at the top edge and the label near the bottom, both over the
             // blue body.
             g.drawRect(QRectF(9, 4, 13, 8));
             g.setBrush(Papel);
             g.drawRect(QRectF(8, 17, 16, 11));
         }},
        // The main window's commands.
        {QStringLiteral("ActComerciales"), [](QPainter& g) {
             // A representative with his briefcase.
             persona(g, 13, 3, 26, Azul);
             g.setPen(pluma(Tinta, 1.5));
             g.setBrush(QColor(0x6D, 0x4C, 0x41));
             // The case stands to the person's right, and its three-stroke handle rises 2 units
             // above its lid.
             g.drawRect(QRectF(19, 19, 12, 10));
             g.drawLine(QPointF(23, 19), QPointF(23, 17));
             g.drawLine(QPointF(23, 17), QPointF(27, 17));
             g.drawLine(QPointF(27, 17), QPointF(27, 19));
         }},
        {QStringLiteral("ActCliente"), [](QPainter& g) { persona(g, 16, 3, 27, Verde); }},
        {QStringLiteral("ActUsuarios"), [](QPainter& g) {
             // The figure behind is drawn first, so the one in front, lower and taller, overlaps
             // it.
             persona(g, 20, 2, 22, QColor(0x60, 0x7D, 0x8B));
             persona(g, 12, 7, 24, Azul);
         }},
        {QStringLiteral("ActGastosComerciales"), [](QPainter& g) {
             // A receipt and a red minus: money going out.
             hoja(g, QRectF(4, 2, 18, 26));
             g.setPen(pluma(Tinta, 1.5));
             for (int y : {9, 13, 17})
                 g.drawLine(QPointF(8, y), QPointF(18, y));
             // The minus disc overlaps the receipt's lower right corner.
             signo(g, QPointF(23, 23), false, Rojo);
         }},
        {QStringLiteral("ActExtras"), [](QPainter& g) {
             // A wrapped present.
             g.setPen(pluma(Tinta, 1.5));
             g.setBrush(QColor(0x8E, 0x24, 0xAA));
             g.drawRect(QRectF(4, 13, 24, 16));
             g.drawRect(QRectF(2, 8, 28, 6));
             g.setPen(Qt::NoPen);
             g.setBrush(Ambar);
             // The lid is wider than the box, and the ribbon runs down both of them; the two bow
             // loops are drawn last, above the lid.
             g.drawRect(QRectF(14, 8, 4, 21));
             g.setPen(pluma(Ambar, 2.5));
             g.setBrush(Qt::NoBrush);
             g.drawEllipse(QRectF(8, 2, 8, 6));
             g.drawEllipse(QRectF(16, 2, 8, 6));
         }},
        {QStringLiteral("ActFacturas"), [](QPainter& g) {
             // An invoice: a sheet with lines and its total in euros.
             hoja(g, QRectF(5, 2, 22, 28));
             g.setPen(pluma(Tinta, 1.5));
             for (int y : {8, 12, 16})
                 g.drawLine(QPointF(9, y), QPointF(22, y));
             QFont f = g.font();
             f.setBold(true);
             f.setPixelSize(11);
             g.setFont(f);
             g.setPen(Azul);
             // The euro sign is right-aligned under the three lines, where a total sits.
             g.drawText(QRectF(9, 17, 16, 12), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("€"));
         }},
        {QStringLiteral("ActAparatos"), [](QPainter& g) {
             // A device: a handset with its screen and keys.
             g.setPen(pluma(Tinta, 2));
             g.setBrush(QColor(0x42, 0x42, 0x42));
             g.drawRoundedRect(QRectF(8, 2, 16, 28), 3, 3);
             g.setBrush(QColor(0x90, 0xCA, 0xF9));
             g.drawRect(QRectF(11, 5, 10, 12));
             g.setPen(Qt::NoPen);
             g.setBrush(Papel);
             for (int f = 0; f < 2; ++f)
                 for (int c = 0; c < 3; ++c)
                     g.drawRect(QRectF(11 + c * 3.7, 20 + f * 4, 2.5, 2.5));
         }},
        {QStringLiteral("ActPlus"), [](QPainter& g) {
             // A medal: the bonus.
             g.setPen(Qt::NoPen);
             g.setBrush(Rojo);
             QPainterPath cinta;
             cinta.moveTo(9, 2);
             cinta.lineTo(15, 2);
             cinta.lineTo(18, 14);
             cinta.lineTo(14, 14);
             cinta.closeSubpath();
             cinta.moveTo(23, 2);
             cinta.lineTo(17, 2);
             cinta.lineTo(14, 14);
             cinta.lineTo(18, 14);
             cinta.closeSubpath();
             // The two ribbon strips cross each other above the medal, which is drawn over their
             // lower ends.
             g.drawPath(cinta);
             g.setPen(pluma(QColor(0x8D, 0x6E, 0x00), 2));
             g.setBrush(Ambar);
             g.drawEllipse(QPointF(16, 21), 9, 9);
             g.setPen(pluma(QColor(0x5D, 0x40, 0x00), 2.5));
             g.drawLine(QPointF(16, 16.5), QPointF(16, 25.5));
             g.drawLine(QPointF(11.5, 21), QPointF(20.5, 21));
         }},
        {QStringLiteral("ActCobro"), [](QPainter& g) {
             // Coins with a green arrow coming in.
             g.setPen(pluma(QColor(0x8D, 0x6E, 0x00), 1.5));
             g.setBrush(Ambar);
             for (int i = 0; i < 4; ++i)
                 g.drawEllipse(QRectF(3, 24 - i * 5, 18, 7));
             g.setPen(pluma(Verde, 4));
             // The arrow points down at the coin stack, ending at 27,21.
             g.drawLine(QPointF(27, 3), QPointF(27, 20));
             g.drawLine(QPointF(27, 21), QPointF(22, 15));
             g.drawLine(QPointF(27, 21), QPointF(31, 15));
         }},
        {QStringLiteral("ActVenta"), [](QPainter& g) {
             // A shopping cart.
             g.setPen(pluma(Tinta, 2.5));
             g.setBrush(Qt::NoBrush);
             g.drawLine(QPointF(2, 5), QPointF(7, 5));
             QPainterPath cesta;
             cesta.moveTo(7, 5);
             cesta.lineTo(10, 20);
             cesta.lineTo(26, 20);
             cesta.lineTo(29, 9);
             cesta.lineTo(8, 9);
             g.setBrush(QColor(0xFF, 0xCC, 0x80));
             // The basket path is filled with the light brush and outlined with the ink pen; the
             // wheels go below it.
             g.drawPath(cesta);
             g.setBrush(Tinta);
             g.drawEllipse(QPointF(12, 26), 2.5, 2.5);
             g.drawEllipse(QPointF(24, 26), 2.5, 2.5);
         }},
        {QStringLiteral("ActConfiguracion"), [](QPainter& g) { engranaje(g, QPointF(16, 16), 14, QColor(0x78, 0x90, 0x9C)); }},
        {QStringLiteral("ActReorganizar"), [](QPainter& g) {
             // The tables (a stack of disks) with a gear: their upkeep.
             g.setPen(pluma(Tinta, 1.5));
             g.setBrush(QColor(0x90, 0xA4, 0xAE));
             // Disks are drawn from the lowest up, so each upper disk covers the one below it; the
             // gear overlaps the lower right.
             for (int i = 2; i >= 0; --i)
                 g.drawEllipse(QRectF(2, 6 + i * 7, 20, 8));
             engranaje(g, QPointF(23, 22), 8.5, Ambar);
         }},
        {QStringLiteral("ActFechaTrabajo"), [](QPainter& g) {
             pagina(g, QRectF(3, 4, 26, 25));
             g.setPen(Qt::NoPen);
             g.setBrush(Azul);
             // A blue disc with a white tick covers the place of the grid of days.
             g.drawEllipse(QPointF(16, 20), 6, 6);
             g.setPen(pluma(Qt::white, 2));
             g.drawLine(QPointF(13, 20), QPointF(15.5, 22.5));
             g.drawLine(QPointF(15.5, 22.5), QPointF(19.5, 17.5));
         }},
        {QStringLiteral("ActCalendario"), [](QPainter& g) {
             pagina(g, QRectF(3, 4, 26, 25));
             // The same rectangle is passed to both helpers, so the days fall inside the page.
             diasPagina(g, QRectF(3, 4, 26, 25));
         }},
        {QStringLiteral("ActCalculadora"), [](QPainter& g) {
             g.setPen(pluma(Tinta, 2));
             g.setBrush(QColor(0x60, 0x7D, 0x8B));
             g.drawRoundedRect(QRectF(6, 2, 20, 28), 3, 3);
             g.setBrush(QColor(0xC5, 0xE1, 0xA5));
             g.drawRect(QRectF(9, 5, 14, 6));
             g.setPen(Qt::NoPen);
             g.setBrush(Papel);
             for (int f = 0; f < 3; ++f)
                 for (int c = 0; c < 3; ++c)
                     g.drawRect(QRectF(9 + c * 5, 14 + f * 5, 3.5, 3.5));
         }},
        {QStringLiteral("ActBlocNotas"), [](QPainter& g) {
             hoja(g, QRectF(5, 3, 22, 27));
             g.setPen(pluma(Azul, 1.5));
             for (int y : {10, 14, 18, 22, 26})
                 g.drawLine(QPointF(8, y), QPointF(23, y));
             g.setPen(pluma(Rojo, 1.5));
             // The red margin line crosses the ruled lines near the sheet's left edge.
             g.drawLine(QPointF(10, 4), QPointF(10, 29));
         }},
        {QStringLiteral("ActInformacion"), [](QPainter& g) { circuloLetra(g, QStringLiteral("i"), Azul); }},
        {QStringLiteral("ActAcercaDe"), [](QPainter& g) { circuloLetra(g, QStringLiteral("?"), Verde); }},
        // The calendar's own commands.
        {QStringLiteral("ActIrAHoy"), [](QPainter& g) {
             pagina(g, QRectF(3, 4, 26, 25));
             g.setPen(pluma(Rojo, 2.5));
             g.setBrush(Qt::NoBrush);
             // A red ring takes the place of the grid, marking a single day.
             g.drawEllipse(QPointF(16, 20), 6, 5);
         }},
        {QStringLiteral("ActMesSiguiente"), [](QPainter& g) { flechas(g, true, 1, Azul); }},
        {QStringLiteral("ActMesAnterior"), [](QPainter& g) { flechas(g, false, 1, Azul); }},
        {QStringLiteral("ActAnoSiguiente"), [](QPainter& g) { flechas(g, true, 2, QColor(0xB2, 0x6A, 0x00)); }},
        {QStringLiteral("ActAnoAnterior"), [](QPainter& g) { flechas(g, false, 2, QColor(0xB2, 0x6A, 0x00)); }},
        {QStringLiteral("ActSumarDias"), [](QPainter& g) {
             // A narrower page leaves room at the right for the plus and minus discs.
             pagina(g, QRectF(2, 4, 22, 24));
             diasPagina(g, QRectF(2, 4, 22, 24));
             signo(g, QPointF(24, 13), true, Verde);
             signo(g, QPointF(24, 24), false, Rojo);
         }},
    };
    return d;
}

// The freedesktop icon-theme name of a command, where the standard icon
// names have one that says the same thing.
const QHash<QString, QString>& nombresTema()
{
    // A command with no entry here always uses its drawing.
    static const QHash<QString, QString> n = {
        {QStringLiteral("ActNuevo"), QStringLiteral("document-new")},
        {QStringLiteral("ActEliminar"), QStringLiteral("edit-delete")},
        {QStringLiteral("ActBuscar"), QStringLiteral("edit-find")},
        {QStringLiteral("ActRefrescar"), QStringLiteral("view-refresh")},
        {QStringLiteral("ActImprimir"), QStringLiteral("document-print")},
        {QStringLiteral("ActCerrar"), QStringLiteral("application-exit")},
        {QStringLiteral("ActSalir"), QStringLiteral("application-exit")},
        {QStringLiteral("ActUsuarios"), QStringLiteral("system-users")},
        {QStringLiteral("ActConfiguracion"), QStringLiteral("preferences-system")},
        {QStringLiteral("ActCalculadora"), QStringLiteral("accessories-calculator")},
        {QStringLiteral("ActBlocNotas"), QStringLiteral("accessories-text-editor")},
        {QStringLiteral("ActInformacion"), QStringLiteral("dialog-information")},
        {QStringLiteral("ActAcercaDe"), QStringLiteral("help-about")},
        {QStringLiteral("ActMesSiguiente"), QStringLiteral("go-next")},
        {QStringLiteral("ActMesAnterior"), QStringLiteral("go-previous")},
        {QStringLiteral("ActAnoSiguiente"), QStringLiteral("go-last")},
        {QStringLiteral("ActAnoAnterior"), QStringLiteral("go-first")},
    };
    return n;
}

} // namespace

QIcon dibujo(const QString& nombre)
{
    // Made once per process: every list window asks for the same few, and
    // drawing them cost a list window a tenth of its opening.
    static QHash<QString, QIcon> hechos;
    // Names with no drawing are cached too, as empty icons, so a repeated lookup does not search
    // the table again.
    if (const auto h = hechos.constFind(nombre); h != hechos.constEnd())
        return h.value();
    const auto it = dibujos().constFind(nombre);
    const QIcon icono = it == dibujos().constEnd() ? QIcon() : dibujar(it.value());
    hechos.insert(nombre, icono);
    return icono;
}

QString nombreTema(const QString& nombre)
{
    return nombresTema().value(nombre);
}

QIcon accion(const QString& nombre)
{
    // An empty theme name skips the theme check.
    const QString tema = nombreTema(nombre);
    // The desktop's own picture, where its theme has one: the program then
    // looks like its neighbours. Qt answers from its cache of the theme.
    if (!tema.isEmpty() && QIcon::hasThemeIcon(tema))
        return QIcon::fromTheme(tema);
    return dibujo(nombre);
}

QIcon letras(const QString& texto, const QColor& color)
{
    // Text and colour are captured by value, because the engine keeps this recipe and draws only
    // when the icon is first shown. These icons are not cached: each call makes a new engine.
    return dibujar([texto, color](QPainter& g) {
        g.setPen(Qt::NoPen);
        g.setBrush(color);
        g.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        QFont f = g.font();
        f.setBold(true);
        // One character is drawn at 21 pixels; longer texts drop to 15 so that two or three
        // letters fit the 30-unit square.
        f.setPixelSize(texto.size() > 1 ? 15 : 21);
        g.setFont(f);
        g.setPen(Qt::white);
        g.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, texto);
    });
}

} // namespace iconos
