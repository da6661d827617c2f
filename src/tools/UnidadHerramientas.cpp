#include "tools/UnidadHerramientas.h"

#include "core/EstadoAplicacion.h"
#include "ui/ManejoErrores.h"

#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace herramientas {

QAction* accion(QWidget* ventana, const char* nombre, const QString& caption, const QString& hint,
                const QKeySequence& atajo)
{
    auto* a = new QAction(caption, ventana);
    a->setObjectName(QString::fromLatin1(nombre));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    if (!atajo.isEmpty()) {
        a->setShortcut(atajo);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    ventana->addAction(a);
    return a;
}

QToolBar* barraBotones(QWidget* ventana, const QList<QAction*>& acciones)
{
    auto* bb = new QToolBar(ventana);
    bb->setObjectName(QStringLiteral("BB"));
    bb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bb->setMovable(false);
    for (QAction* a : acciones) {
        if (!a) {
            bb->addSeparator();
            continue;
        }
        bb->addAction(a);
        if (auto* b = qobject_cast<QToolButton*>(bb->widgetForAction(a)))
            b->setAutoRaise(Estado().BotonesPlanos);
    }
    return bb;
}

void alEjecutar(QAction* a, std::function<void()> fn)
{
    QObject::connect(a, &QAction::triggered, a, [fn] { ejecutarProtegido(fn); });
}

} // namespace herramientas
