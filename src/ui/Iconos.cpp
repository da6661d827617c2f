#include "ui/Iconos.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace iconos {
namespace {

using Dibujo = std::function<void(QPainter&)>;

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
    for (int lado : {16, 24, 32}) {
        QPixmap p(lado, lado);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.scale(lado / 32.0, lado / 32.0);
        d(g);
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
        auto* e = new MotorDibujo(m_d);
        e->m_icono = m_icono;
        return e;
    }
    void paint(QPainter* p, const QRect& r, QIcon::Mode modo, QIcon::State estado) override
    {
        icono().paint(p, r, Qt::AlignCenter, modo, estado);
    }
    QPixmap pixmap(const QSize& tam, QIcon::Mode modo, QIcon::State estado) override
    {
        return icono().pixmap(tam, 1.0, modo, estado);
    }
    QPixmap scaledPixmap(const QSize& tam, QIcon::Mode modo, QIcon::State estado, qreal escala) override
    {
        return escala > 1.0 ? icono().pixmap(tam / escala, escala, modo, estado) : pixmap(tam, modo, estado);
    }
    QSize actualSize(const QSize& tam, QIcon::Mode modo, QIcon::State estado) override
    {
        return icono().actualSize(tam, modo, estado);
    }
    QList<QSize> availableSizes(QIcon::Mode modo, QIcon::State estado) override
    {
        return icono().availableSizes(modo, estado);
    }
    QString key() const override { return QStringLiteral("provenda-dibujo"); }
    bool isNull() override { return false; }

private:
    const QIcon& icono()
    {
        if (m_icono.isNull())
            m_icono = pintar(m_d);
        return m_icono;
    }
    Dibujo m_d;
    QIcon m_icono;
};

QIcon dibujar(const Dibujo& d)
{
    return QIcon(new MotorDibujo(d));
}

QPen pluma(const QColor& c, double ancho)
{
    return QPen(c, ancho, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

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
    g.drawLine(centro + QPointF(radio * 0.7, radio * 0.7), centro + QPointF(radio * 1.6, radio * 1.6));
    g.setPen(pluma(Tinta, 2.5));
    g.setBrush(cristal);
    g.drawEllipse(centro, radio, radio);
}

void moneda(QPainter& g, const QString& texto, const QColor& color, int pixeles)
{
    g.setPen(pluma(color.darker(140), 2));
    g.setBrush(color);
    g.drawEllipse(QRectF(2, 2, 28, 28));
    QFont f = g.font();
    f.setBold(true);
    f.setPixelSize(pixeles);
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, texto);
}

void puerta(QPainter& g)
{
    // A door with an arrow leaving through it.
    g.setPen(pluma(Tinta, 2));
    g.setBrush(QColor(0x8D, 0x6E, 0x63));
    g.drawRect(QRectF(4, 3, 15, 26));
    g.setBrush(Ambar);
    g.drawEllipse(QPointF(15, 17), 1.5, 1.5);
    g.setPen(pluma(Rojo, 3.5));
    g.drawLine(QPointF(14, 16), QPointF(28, 16));
    g.drawLine(QPointF(28, 16), QPointF(23, 11));
    g.drawLine(QPointF(28, 16), QPointF(23, 21));
}

const QHash<QString, Dibujo>& dibujos()
{
    static const QHash<QString, Dibujo> d = {
        {QStringLiteral("ActNuevo"), [](QPainter& g) {
             hoja(g, QRectF(5, 2, 19, 26));
             g.setPen(Qt::NoPen);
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
             g.translate(19, 17);
             g.rotate(45);
             g.setPen(pluma(Tinta, 1.5));
             g.setBrush(Ambar);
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
             g.drawLine(QPointF(7, 7), QPointF(25, 25));
             g.drawLine(QPointF(25, 7), QPointF(7, 25));
         }},
        {QStringLiteral("ActZoom"), [](QPainter& g) {
             hoja(g, QRectF(3, 2, 18, 24));
             lupa(g, QPointF(17, 16), 7, QColor(0xBB, 0xDE, 0xFB));
         }},
        {QStringLiteral("ActBuscar"), [](QPainter& g) {
             // Binoculars.
             g.setPen(pluma(Tinta, 2));
             g.setBrush(QColor(0x42, 0x42, 0x42));
             g.drawRoundedRect(QRectF(12, 6, 8, 10), 2, 2);
             g.drawRoundedRect(QRectF(5, 6, 8, 12), 2, 2);
             g.drawRoundedRect(QRectF(19, 6, 8, 12), 2, 2);
             g.setBrush(QColor(0x90, 0xCA, 0xF9));
             g.drawEllipse(QPointF(9, 22), 6.5, 6.5);
             g.drawEllipse(QPointF(23, 22), 6.5, 6.5);
         }},
        {QStringLiteral("ActRefrescar"), [](QPainter& g) {
             g.setPen(pluma(Verde, 4));
             g.setBrush(Qt::NoBrush);
             g.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 270 * 16);
             g.setPen(Qt::NoPen);
             g.setBrush(Verde);
             QPainterPath flecha;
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
             p.lineTo(28, 8);
             p.lineTo(28, 28);
             p.lineTo(4, 28);
             p.closeSubpath();
             g.drawPath(p);
             g.setBrush(QColor(0xCF, 0xD8, 0xDC));
             g.drawRect(QRectF(9, 4, 13, 8));
             g.setBrush(Papel);
             g.drawRect(QRectF(8, 17, 16, 11));
         }},
    };
    return d;
}

} // namespace

QIcon accion(const QString& nombre)
{
    // Drawn once per process: every list window asks for the same few, and
    // drawing them cost a list window a tenth of its opening.
    static QHash<QString, QIcon> hechos;
    if (const auto h = hechos.constFind(nombre); h != hechos.constEnd())
        return h.value();
    const auto it = dibujos().constFind(nombre);
    const QIcon icono = it == dibujos().constEnd() ? QIcon() : dibujar(it.value());
    hechos.insert(nombre, icono);
    return icono;
}

QIcon letras(const QString& texto, const QColor& color)
{
    return dibujar([texto, color](QPainter& g) {
        g.setPen(Qt::NoPen);
        g.setBrush(color);
        g.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        QFont f = g.font();
        f.setBold(true);
        f.setPixelSize(texto.size() > 1 ? 15 : 21);
        g.setFont(f);
        g.setPen(Qt::white);
        g.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, texto);
    });
}

} // namespace iconos
