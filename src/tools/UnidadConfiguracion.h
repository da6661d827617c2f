#pragma once
// TFormConfiguracion: the seat's options (currency of entry and display,
// invoice percentages, window and bar settings, automatic start, printer).
#include <QDialog>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TFormConfiguracion : public QDialog {
    Q_OBJECT
public:
    explicit TFormConfiguracion(QWidget* parent = nullptr);

    QAction* ActGuardarConfiguracion = nullptr;
    QAction* ActCerrar = nullptr;
    QTabWidget* Tab = nullptr;
    QWidget* TabDatos = nullptr;
    QRadioButton* OpIPts = nullptr;
    QRadioButton* OpIEuros = nullptr;
    QLineEdit* TxtPIVA = nullptr;
    QLineEdit* TxtPRetencion = nullptr;
    QCheckBox* OpGuardarVentanas = nullptr;
    QRadioButton* OpMIPts = nullptr;
    QRadioButton* OpMIE = nullptr;
    QCheckBox* OpMostrarProgreso = nullptr;
    QCheckBox* OpFlat = nullptr;
    QCheckBox* OpMostrarBB = nullptr;
    QCheckBox* OpMostrarBE = nullptr;
    QCheckBox* OpMostrarBBVentanas = nullptr;
    QCheckBox* OpVentanasTamano = nullptr;
    QCheckBox* OpEjecucionUnaVez = nullptr;
    QCheckBox* OpEjecucionSiempre = nullptr;
    QCheckBox* OPPrimero = nullptr;
    QListWidget* ListaImpresoras = nullptr;
    QLabel* CImpresoraActual = nullptr;
    QLabel* LSinImpresoras = nullptr;
    QPushButton* BConfigurarImpresora = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QLabel* LCarpetaDatos = nullptr;
    QPushButton* BCarpetaDatos = nullptr;
    QPushButton* BAceptar = nullptr;
    QPushButton* BCancelar = nullptr;
    QMenu* Menu = nullptr;

    void ActGuardarConfiguracionExecute();

    // The assistant that changes the data folder (set by the program, which
    // owns it); true when it wrote a new folder. Unset: the button is disabled.
    static std::function<bool(QWidget*)>& asistenteCarpetaDatos();

private:
    bool porcentajeValido(QLineEdit* caja);
    void mostrarImpresoraActual();
    bool m_comprobando = false;
};
