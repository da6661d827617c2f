#pragma once
// The working date window: the date that edit windows propose for new
// records, for the rest of the run (not stored).
#include "picking/Comun.h"
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TFormFechaTrabajo : public DialogoPicking {
    Q_OBJECT
public:
    explicit TFormFechaTrabajo(QWidget* parent = nullptr);

    QLabel* LFecha = nullptr;
    QLineEdit* TxtFecha = nullptr;
    QToolButton* BSeleccionarFecha = nullptr;
    QLabel* LNota = nullptr;
    QPushButton* BAceptar = nullptr;
    QPushButton* BCancelar = nullptr;

    void FormShow() override;
    void BSeleccionarFechaClick();
    void BAceptarClick();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
};
