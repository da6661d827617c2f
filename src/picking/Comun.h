#pragma once
// Small pieces the picking windows share.
#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>

class QAction;
class QToolBar;
class QWidget;

// The normal arrow again, whatever busy cursors were left set.
void restablecerCursor();

// Centres a window on its screen.
void centrarEnPantalla(QWidget* w);

// Shows or hides a window's tool bar and makes its buttons flat, as the
// application state says (MostrarBotonesVentanas, BotonesPlanos).
void aplicarBarra(QWidget* contenedor, QToolBar* barra);

// Today's date for the calendar and the working date window; tests may set
// another clock (an empty function puts the system's back).
QDate hoy();
void ponerReloj(std::function<QDate()> reloj);

// A picking window: on its first showing it is centred on the screen and set
// up by FormShow(), whose errors go to the program's error handling.
class DialogoPicking : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    virtual void FormShow() = 0;
protected:
    void showEvent(QShowEvent* e) override;
private:
    bool m_mostrada = false;
};
