#pragma once
// "Selección de datos" of the windows that work on a period and a
// representative (the settlement, the charts): the two dates with their
// calendars, the representative with its list and name, and the window's own
// command last. "+" in a box, or its "..." button, opens the box's picker.
#include <QDialog>
#include <QObject>

#include <functional>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

class BarraPeriodo : public QObject {
    Q_OBJECT
public:
    // orden: the command's caption ("&Calcular"), object name and tooltip.
    BarraPeriodo(QWidget* ventana, const QString& orden, const QString& nombreOrden, const QString& pistaOrden);

    QGroupBox* grupo = nullptr;
    QLineEdit* desde = nullptr;
    QLineEdit* hasta = nullptr;
    QLineEdit* comercial = nullptr;
    QToolButton* bDesde = nullptr;
    QToolButton* bHasta = nullptr;
    QToolButton* bComercial = nullptr;
    QLabel* nombreComercial = nullptr;
    QPushButton* orden = nullptr;

    // Opens the box's picker (calendar or representatives) and writes the
    // choice back; cambiado() when the box changed.
    void abrirSelector(QLineEdit* caja);

signals:
    void cambiado();

private:
    QWidget* m_ventana;
};

// The windows built on the bar, opened in a frame of the main window: Enter
// moves on as Tab does and, from the representative's box, runs the window's
// command; Esc and reject() close the window with its frame.
class TFormPeriodo : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override;

    // The bar's boxes and buttons, by the names the windows have always had.
    QLineEdit* TxtDesdeFecha = nullptr;
    QLineEdit* TxtHastaFecha = nullptr;
    QToolButton* BDFecha = nullptr;
    QToolButton* BHFecha = nullptr;
    QLineEdit* TxtComercial = nullptr;
    QToolButton* BComercial = nullptr;
    QLabel* LNombreComercial = nullptr;

    // The save dialog (tests answer it instead).
    static std::function<QString(QWidget* padre, const QString& titulo, const QString& propuesto,
                                 const QString& filtro)>& elegirFichero();

protected:
    // The representative's name beside its box: "(todos los comerciales)" when
    // the box is empty, else nombreDeComercial (empty when there is none).
    void mostrarNombreComercial();
    virtual QString nombreDeComercial(const QString& codigo) = 0;

    // A window of its own in the main window's frame, with the windows' font,
    // and the bar (its command as BarraPeriodo's) on top of the column returned.
    QVBoxLayout* prepararVentana(const QString& nombre, const QString& titulo, const QString& orden,
                                 const QString& nombreOrden, const QString& pistaOrden);
    void keyPressEvent(QKeyEvent* e) override;
    virtual void ejecutarOrden() = 0;
    BarraPeriodo* m_barra = nullptr;

private:
    bool m_cerrando = false;   // closing its frame
};
