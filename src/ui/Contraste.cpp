/*
 * Computes the relative luminance and contrast ratio of colours, and finds, for a wanted colour,
 * the nearest lightness of the same hue that reaches a minimum ratio against a background.
 * ponerColorTexto attaches a hidden ColorTexto child to a widget. That child applies legible()
 * once, then again on every palette change of that widget, and ignores the change its own
 * setPalette causes. paletaOscura gives a fixed dark palette to test the same colours against.
 */
#include "ui/Contraste.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <cmath>

namespace contraste {

namespace {

// Linearises one 8-bit sRGB channel (0..255) to 0..1, with a straight segment for dark values and
// a power curve above it, as relative luminance requires.
double canal(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Keeps a widget's chosen colour legible across palette changes.
class ColorTexto : public QObject {
public:
    // Parented to the widget, so it is deleted with it; the colour is applied before the filter is
    // installed.
    ColorTexto(QWidget* w, const QColor& deseado, QPalette::ColorRole texto, QPalette::ColorRole fondo)
        : QObject(w), m_w(w), m_deseado(deseado), m_texto(texto), m_fondo(fondo)
    {
        aplicar();
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // m_aplicando skips the PaletteChange that aplicar()'s own setPalette sends; the event is
        // never consumed, so the widget still receives it.
        if (o == m_w && e->type() == QEvent::PaletteChange && !m_aplicando)
            aplicar();
        return false;
    }
    void aplicar()
    {
        const QColor color = legible(m_deseado, m_w->palette().color(m_fondo));
        // Nothing is done only when the role already holds the legible colour and that brush is
        // set on the widget's own palette.
        if (m_w->palette().color(m_texto) == color && m_w->palette().isBrushSet(QPalette::Active, m_texto))
            return;
        m_aplicando = true;
        QPalette p = m_w->palette();
        p.setColor(m_texto, color);
        m_w->setPalette(p);
        m_aplicando = false;
    }

private:
    QWidget* m_w;
    QColor m_deseado;
    QPalette::ColorRole m_texto, m_fondo;
    bool m_aplicando = false;
};

} // namespace

double luminancia(const QColor& c)
{
    const QColor r = c.toRgb();
    return 0.2126 * canal(r.red()) + 0.7152 * canal(r.green()) + 0.0722 * canal(r.blue());
}

double razon(const QColor& a, const QColor& b)
{
    const double la = luminancia(a), lb = luminancia(b);
    // Lighter over darker, each offset by 0.05: white on black gives 1.05 / 0.05 = 21, and two
    // equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor legible(const QColor& deseado, const QColor& fondo, double minimo)
{
    if (razon(deseado, fondo) >= minimo)
        return deseado;
    // Towards black on a light background, towards white on a dark one; the
    // hue and saturation stay, so a blue title is still blue.
    const bool oscurecer = razon(Qt::black, fondo) >= razon(Qt::white, fondo);
    const QColor hsl = deseado.toHsl();
    const int h = hsl.hslHue(), s = hsl.hslSaturation();
    int l = hsl.lightness();
    // Lightness moves in steps of 5 and is clamped. Darkening from 128 runs 123, 118 ... 3, then
    // 0, and the loop stops at either end. The wanted colour's alpha is kept.
    while (l > 0 && l < 255) {
        l += oscurecer ? -5 : 5;
        const QColor c = QColor::fromHsl(h, s, std::clamp(l, 0, 255), deseado.alpha());
        if (razon(c, fondo) >= minimo)
            return c.toRgb();
    }
    // Reached when no lightness of that hue passes: plain black or plain white.
    return oscurecer ? QColor(Qt::black) : QColor(Qt::white);
}

void ponerColorTexto(QWidget* w, const QColor& deseado, QPalette::ColorRole texto, QPalette::ColorRole fondo)
{
    // One keeper per widget and role: a second call replaces the first.
    for (QObject* o : w->children())
        if (auto* c = dynamic_cast<ColorTexto*>(o); c && c->property("rol").toInt() == int(texto))
            delete c;
    // The role number stored as a property is how the loop above recognises this keeper on a later
    // call.
    auto* c = new ColorTexto(w, deseado, texto, fondo);
    c->setProperty("rol", int(texto));
}

QPalette paletaOscura()
{
    QPalette p;
    const QColor ventana(0x35, 0x35, 0x35), base(0x2A, 0x2A, 0x2A), texto(0xEE, 0xEE, 0xEE);
    p.setColor(QPalette::Window, ventana);
    p.setColor(QPalette::WindowText, texto);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, ventana);
    p.setColor(QPalette::ToolTipBase, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::ToolTipText, texto);
    p.setColor(QPalette::PlaceholderText, QColor(0x9E, 0x9E, 0x9E));
    p.setColor(QPalette::Text, texto);
    p.setColor(QPalette::Button, ventana);
    p.setColor(QPalette::ButtonText, texto);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(0x6C, 0xB4, 0xEE));
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::Dark, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Shadow, Qt::black);
    // Disabled text in all three text roles gets one grey, distinct from the enabled text.
    for (auto rol : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, rol, QColor(0x80, 0x80, 0x80));
    return p;
}

} // namespace contraste
