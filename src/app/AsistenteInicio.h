#pragma once
// The first-start assistant: where this seat's data lives. It creates a new
// master folder (empty, with the administrator's password, or with the demo
// companies), takes an existing shared one after checking that it is a
// master folder and that file locks work there, or takes a connection string
// to a database server, and then writes the choice into the settings file.
// Also opened from the configuration window.
#include "platform/Cerrojos.h"

#include <QString>
#include <QWizard>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class AsistenteInicio : public QWizard {
    Q_OBJECT
public:
    enum Pagina { PaginaInicio, PaginaNueva, PaginaClave, PaginaExistente, PaginaFin, PaginaServidor };

    explicit AsistenteInicio(QWidget* parent = nullptr);
    ~AsistenteInicio() override;

    QRadioButton* OpNueva = nullptr;        // "Crear una carpeta de datos nueva"
    QRadioButton* OpExistente = nullptr;    // "Usar una carpeta compartida existente"
    QRadioButton* OpServidor = nullptr;     // "Conectar a un servidor"
    QLineEdit* TxtCarpetaNueva = nullptr;
    QPushButton* BExaminarNueva = nullptr;
    QRadioButton* OpVacia = nullptr;
    QRadioButton* OpDemo = nullptr;
    QLineEdit* TxtClave = nullptr;
    QLineEdit* TxtClave2 = nullptr;
    QLineEdit* TxtCarpetaExistente = nullptr;
    QPushButton* BExaminarExistente = nullptr;
    QProgressBar* Progreso = nullptr;
    QLabel* LProgreso = nullptr;
    QLabel* LResumen = nullptr;
    QLineEdit* TxtConexion = nullptr;
    QPushButton* BProbarConexion = nullptr;

    // The folder chosen (ending in '/'), once a page accepted it.
    QString carpetaElegida() const { return m_carpeta; }
    bool creada() const { return m_creada; }
    // The server's connection string, once its page accepted it.
    QString conexionElegida() const { return m_conexion; }

    // Replaceable for tests: the lock test of a folder, and the folder browser
    // (empty text = cancelled).
    static std::function<plataforma::PruebaBloqueos(const QString&)>& probarBloqueos();
    static std::function<QString(QWidget*, const QString&)>& elegirCarpeta();

    // The checks and the work of each page; false keeps the page.
    bool validarNueva();
    bool validarClave();
    bool validarExistente();
    bool validarServidor();

    int nextId() const override;
    void accept() override;
    void reject() override;

private:
    bool carpetaSegura(const QString& carpeta);
    bool crearCarpeta(const QString& clave);
    QString m_carpeta;
    QString m_conexion;
    bool m_creada = false;
    bool m_demo = false;
    bool m_sinClave = false;
    int m_empresaDemo = 0;
    bool m_trabajando = false;
};

// The texts the assistant shows, for its tests.
namespace asistente {
inline const QString Titulo = QStringLiteral("Asistente de la carpeta de datos");

// True when the settings name no server and no master folder and none is
// where the login would look for it first: the start-up of an installed program then runs the
// assistant before the login.
bool faltaCarpetaMaestra();
// Whether the folder holds the master tables and the templates.
bool esCarpetaMaestra(const QString& carpeta);
// Start-up: an installed program takes an older settings file and, with no
// master folder configured, runs the assistant. False when the user cancelled
// it: the program ends without writing anything.
bool alArrancar();
// Runs the assistant modally; true when it wrote a new choice.
bool ejecutar(QWidget* parent = nullptr);
// Gives the configuration window its button to the assistant.
void instalarEnConfiguracion();
} // namespace asistente
