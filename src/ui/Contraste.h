#pragma once
// Colours that stay readable under any palette: a colour the program chooses
// itself (a blue title, a maroon currency name) keeps its hue but is made
// lighter or darker until it reads on the background it is drawn on, with
// the contrast ratio of the web accessibility guidelines (4.5:1 for text).
#include <QColor>
#include <QPalette>

class QWidget;

namespace contraste {

constexpr double Minimo = 4.5;

// Relative luminance (0 black .. 1 white) and contrast ratio (1 .. 21).
double luminancia(const QColor& c);
double razon(const QColor& a, const QColor& b);

// `deseado` itself when it reads on `fondo`; else the same hue made darker
// (on a light background) or lighter (on a dark one) until it does.
QColor legible(const QColor& deseado, const QColor& fondo, double minimo = Minimo);

// Gives `w` the text colour `deseado` in role `texto`, made legible on its
// role `fondo`, now and again whenever its palette changes (the desktop
// switched to a dark theme).
void ponerColorTexto(QWidget* w, const QColor& deseado, QPalette::ColorRole texto = QPalette::WindowText,
                     QPalette::ColorRole fondo = QPalette::Window);

// A dark palette for the Fusion style, as a dark desktop gives: the look is
// checked against it as well as against the light default.
QPalette paletaOscura();

} // namespace contraste
