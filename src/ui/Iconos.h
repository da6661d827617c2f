#pragma once
// The pictures of the commands, drawn by the program: one distinct picture per
// command, with strokes thick enough to read at 16 pixels.
#include <QColor>
#include <QIcon>
#include <QString>

namespace iconos {

// A command's picture by its action name ("ActImprimir", "ActCopiaSeguridad",
// ...); a null icon for a name without one.
QIcon accion(const QString& nombre);

// Letters on a rounded coloured square (commands without a picture of their own).
QIcon letras(const QString& texto, const QColor& color);

} // namespace iconos
