/*
 * Holds the two picker hooks in function-local statics and calls them, answering "" while a hook
 * is unset; a TeclaSelector filters key presses on its boxes and turns a typed "+" into that box's
 * open action.
 */
#include "ui/Selectores.h"

#include "ui/ManejoErrores.h"

#include <QKeyEvent>
#include <QWidget>

std::function<QString(int, bool, QWidget*)>& selectorCodigo()
{
    static std::function<QString(int, bool, QWidget*)> f;
    return f;
}

std::function<QString(QWidget*)>& selectorFecha()
{
    static std::function<QString(QWidget*)> f;
    return f;
}

QString elegirCodigo(int modo, bool conNuevo, QWidget* padre)
{
    return selectorCodigo() ? selectorCodigo()(modo, conNuevo, padre) : QString();
}

QString elegirFecha(QWidget* padre)
{
    return selectorFecha() ? selectorFecha()(padre) : QString();
}

TeclaSelector::TeclaSelector(QObject* parent) : QObject(parent) {}

void TeclaSelector::poner(QWidget* caja, std::function<void()> abrir)
{
    m_abrir.insert(caja, std::move(abrir));
    caja->installEventFilter(this);
    // Dropping the entry when the box is destroyed keeps the hash free of dangling keys.
    connect(caja, &QObject::destroyed, this, [this, caja] { m_abrir.remove(caja); });
}

bool TeclaSelector::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->text() == QLatin1String("+")) {
        const auto it = m_abrir.constFind(o);
        if (it != m_abrir.constEnd()) {
            if (it.value() && (!m_activo || m_activo())) {
                // The copy keeps the function alive if the call destroys the box and erases its
                // entry.
                const auto abrir = it.value();
                ejecutarProtegido(abrir);
            }
            // "+" is swallowed even when nothing opened.
            return true;
        }
    }
    return QObject::eventFilter(o, e);
}
