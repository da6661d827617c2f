#pragma once
// The pictures of the commands: the desktop's icon theme where a standard
// name fits, else drawn by the program: one distinct picture per command,
// with strokes thick enough to read at 16 pixels.
#include <QColor>
#include <QIcon>
#include <QString>

namespace iconos {

// A command's picture by its action name ("ActImprimir", "ActCopiaSeguridad",
// ...): the desktop icon theme's one when the command has a freedesktop name
// and the theme holds it, else the program's own drawing; a null icon for an
// unknown name.
QIcon accion(const QString& nombre);

// The program's own drawing of a command (the fallback of accion()).
QIcon dibujo(const QString& nombre);

// The freedesktop icon name of a command ("document-print"); empty when the
// standard icon names have none that fits.
QString nombreTema(const QString& nombre);

// Letters on a rounded coloured square (commands without a picture of their own).
QIcon letras(const QString& texto, const QColor& color);

} // namespace iconos
