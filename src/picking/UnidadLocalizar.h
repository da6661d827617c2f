#pragma once
// The locate window behind every list's "Localizar": each change of the
// search text moves the list's own dataset to the first record whose chosen
// field matches, so the list follows the typing. It returns nothing.
#include "picking/Comun.h"
#include "engine/Motor.h"
#include "data/Modos.h"

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFormLocalizar : public DialogoPicking {
    Q_OBJECT
public:
    explicit TFormLocalizar(QWidget* parent = nullptr);

    int Tag = 0;                          // mode code (10 ... 110), set before showing
    motor::Dataset* Conjunto = nullptr;   // the list's dataset; null: the data module's list query

    QGroupBox* GComercial = nullptr;
    QRadioButton* Op1 = nullptr;
    QRadioButton* Op2 = nullptr;
    QRadioButton* Op3 = nullptr;
    QRadioButton* Op4 = nullptr;
    QLabel* LBuscar = nullptr;
    QLineEdit* TxtBuscar = nullptr;
    QPushButton* BCancelar = nullptr;

    QRadioButton* opcion(int i) const;    // 0..3
    motor::Dataset* conjunto() const;

    void FormShow() override;
    void TxtBuscarChange();
    // The next record after the current one that matches the text by the
    // checked option (Enter: up to the last; F3: on from the top again).
    bool buscarSiguiente(bool vuelta);

protected:
    void done(int r) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    modos::OpcionLocalizar opcionMarcada() const;
};

// Creates the window, gives it the mode and the dataset, runs it modally.
void localizar(int modo, motor::Dataset* conjunto, QWidget* padre);
