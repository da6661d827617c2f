/*
 * Thin wrappers the tool windows build on: accion turns a Latin-1 name into a window action,
 * barraBotones lays actions on a text-beside-icon bar, and alEjecutar runs an action's handler
 * through ejecutarProtegido.
 */
#include "tools/UnidadHerramientas.h"

#include "core/EstadoAplicacion.h"
#include "ui/Acciones.h"
#include "ui/ManejoErrores.h"

#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace herramientas {

QAction* accion(QWidget* ventana, const char* nombre, const QString& caption, const QString& hint,
                const QKeySequence& atajo)
{
    return acciones::crear(ventana, QString::fromLatin1(nombre), caption, hint, atajo);
}

QToolBar* barraBotones(QWidget* ventana, const QList<QAction*>& lista)
{
    auto* bb = new QToolBar(ventana);
    bb->setObjectName(QStringLiteral("BB"));
    bb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bb->setMovable(false);
    // Buttons keep Qt's own names here because nombrar is false, and BotonesPlanos is read once,
    // while the bar is built, so a later change to it does not reach this bar.
    acciones::poner(bb, nullptr, lista, [](QToolButton* b) { b->setAutoRaise(Estado().BotonesPlanos); }, false);
    return bb;
}

void alEjecutar(QAction* a, std::function<void()> fn)
{
    QObject::connect(a, &QAction::triggered, a, [fn] { ejecutarProtegido(fn); });
}

} // namespace herramientas
