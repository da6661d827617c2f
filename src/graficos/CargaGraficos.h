#pragma once
// The window "Gráficos" lives in a module of its own (provenda-graficos.so),
// loaded the first time it is asked for: Qt Charts and the OpenGL libraries it
// brings are then never mapped by a start-up that does not draw a chart.
#include <QString>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace graficos {

using CrearVentana = QWidget* (*)();

// The module's file name, and the folders it is looked for in: beside the
// program, then the installed one (libexec/provenda beside bin/).
QString nombreModulo();
QStringList& carpetasModulo();

// Loads the module (once) and gives what builds the window; nullptr, with
// the reason in *error, when the module or a library it needs is missing.
CrearVentana cargarVentana(const QStringList& carpetas, QString* error);

// cargarVentana over carpetasModulo(); a failure is told to the user.
CrearVentana ventanaGraficos();

// A window linked into the program itself (a test's), used instead of the module.
CrearVentana& ventanaEnlazada();

} // namespace graficos
