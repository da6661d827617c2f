#pragma once
// A window's actions built from its table of commands, and laid out on its
// button bar and pop-up menu.
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStyle>
#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace acciones {

// An action of the window: object name, caption, hint (tool tip and status
// tip). A shortcut works window-wide, also with the bar hidden.
QAction* crear(QWidget* ventana, const QString& nombre, const QString& texto, const QString& pista,
               const QKeySequence& atajo = {}, const QIcon& icono = {});
// The action's drawn icon (ui/Iconos), else the style's standard one.
QIcon icono(const QWidget* ventana, const QString& nombre, QStyle::StandardPixmap estandar);
// The window's button bar: a frame named "CB" (margen on every side) holding
// a tool bar named "BB" of 16-pixel icons without text. The frame is the
// caller's to place.
QToolBar* crearBarra(QWidget* ventana, QWidget*& marco, int margen, const QString& titulo = {});
// Puts the actions in order on the bar and, when given, the menu (nullptr: a
// separator). With nombrar, each button is named "B" + the action's name
// after "Act"; ajustar finishes each button (size, flat).
void poner(QToolBar* barra, QMenu* menu, const QList<QAction*>& orden,
           const std::function<void(QToolButton*)>& ajustar = {}, bool nombrar = true);

} // namespace acciones
