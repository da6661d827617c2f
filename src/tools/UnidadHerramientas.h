#pragma once
// Small pieces the tool windows share: actions with caption, hint and
// shortcut, the button bar, and the run of a handler with its errors handed
// to the error log.
#include <QAction>
#include <QString>
#include <functional>

class QToolBar;
class QWidget;

namespace herramientas {

QAction* accion(QWidget* ventana, const char* nombre, const QString& caption, const QString& hint,
                const QKeySequence& atajo = {});
// A button bar with the actions in order (nullptr: a separator), flat when BotonesPlanos.
QToolBar* barraBotones(QWidget* ventana, const QList<QAction*>& acciones);
// Connects an action so that its handler's errors go to the error log.
void alEjecutar(QAction* a, std::function<void()> fn);

} // namespace herramientas
