#pragma once
// The pickers of code and date boxes: the selection window for a code of a
// mode, the calendar for a date. Those windows live above this layer: the
// program points the hooks at them (registrarSelectores, picking/) and tests
// replace them. Each answers the chosen value, "" when nothing was chosen.
//
// "+" typed in a box that has a picker opens it and is never typed; a
// TeclaSelector does that for the boxes a window gives it.
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

std::function<QString(int modo, bool conNuevo, QWidget* padre)>& selectorCodigo();
std::function<QString(QWidget* padre)>& selectorFecha();
// The hooks called; "" while a hook is not set.
QString elegirCodigo(int modo, bool conNuevo, QWidget* padre);
QString elegirFecha(QWidget* padre);

class TeclaSelector : public QObject {
public:
    explicit TeclaSelector(QObject* parent);
    // "+" in caja runs abrir (its errors to the application's handling); an
    // empty abrir only swallows the key.
    void poner(QWidget* caja, std::function<void()> abrir);
    // While activo answers false, "+" is swallowed and opens nothing (a
    // view-only window).
    void ponerActivo(std::function<bool()> activo) { m_activo = std::move(activo); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QHash<QObject*, std::function<void()>> m_abrir;
    std::function<bool()> m_activo;
};
