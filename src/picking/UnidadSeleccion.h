#pragma once
// The selection window: its own query of one kind of record, sorted by the
// chosen option, searched while typing; the chosen record's code goes back
// through ValorSeleccionado of the application state.
#include "picking/Comun.h"
#include "engine/Motor.h"

#include <QDialog>
#include <functional>
#include <memory>

class ModeloRejilla;
class RejillaVentana;
class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolBar;

class TFormSeleccion : public DialogoPicking {
    Q_OBJECT
public:
    explicit TFormSeleccion(QWidget* parent = nullptr);
    ~TFormSeleccion() override;

    int Tag = 0;   // mode code (10 ... 110), set before showing

    QAction* ActSeleccionar = nullptr;
    QAction* ActNuevo = nullptr;
    QAction* ActRefrescar = nullptr;
    QAction* ActCerrar = nullptr;

    QWidget* Panel1 = nullptr;
    QLabel* LB = nullptr;
    QLineEdit* TxtBuscar = nullptr;
    QGroupBox* GOpciones = nullptr;
    QRadioButton* Op1 = nullptr;
    QRadioButton* Op2 = nullptr;
    QRadioButton* Op3 = nullptr;
    QRadioButton* Op4 = nullptr;
    QWidget* CB = nullptr;
    QToolBar* BB = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QTableView* Tabla = nullptr;

    motor::Query* TC() const { return m_tc.get(); }
    ModeloRejilla* modelo() const { return m_modelo; }
    QRadioButton* opcion(int i) const;   // 0..3
    int opcionMarcada() const;           // 0..3

    void FormShow() override;
    void ActRefrescarExecute();
    void TxtBuscarChange();
    void seleccionar();
    void ActNuevoExecute();
    void ActCerrarExecute();
    void FormClose();

protected:
    void done(int r) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void sincronizarRejilla();
    std::unique_ptr<motor::Query> m_tc;
    ModeloRejilla* m_modelo = nullptr;
    RejillaVentana* m_rejilla = nullptr;
    bool m_cerrada = false;
    bool m_sincronizando = false;
};

// Runs the window modally for a mode; the chosen code, empty when none.
QString seleccionarCodigo(int modo, bool conNuevo, QWidget* padre);

// Points the code and date pickers of every box (ui/Selectores.h) at this
// window and the calendar.
void registrarSelectores();

// What "Nuevo" opens for a mode (representatives, devices, clients): the
// application registers the edit window, which runs modally in "nuevo" mode.
// With nothing registered, "Nuevo" only refreshes.
void ponerAltaSeleccion(int modo, std::function<void(QWidget*)> alta);
