#pragma once
// The working date window: the date that edit windows propose for new
// records, for the rest of the run (not stored).
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TFormFechaTrabajo : public QDialog {
    Q_OBJECT
public:
    explicit TFormFechaTrabajo(QWidget* parent = nullptr);

    QLabel* LFecha = nullptr;
    QLineEdit* TxtFecha = nullptr;
    QToolButton* BSeleccionarFecha = nullptr;
    QLabel* LNota = nullptr;
    QPushButton* BAceptar = nullptr;
    QPushButton* BCancelar = nullptr;

    void FormShow();
    void BSeleccionarFechaClick();
    void BAceptarClick();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool m_mostrada = false;
};
