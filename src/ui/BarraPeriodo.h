#pragma once
// "Selección de datos" of the windows that work on a period and a
// representative (the settlement, the charts): the two dates with their
// calendars, the representative with its list and name, and the window's own
// command last. "+" in a box, or its "..." button, opens the box's picker.
#include <QObject>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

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
