#pragma once
// TFormConfiguracion: the seat's options (currency of entry and display,
// invoice percentages, window and bar settings, automatic start, printer).
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
namespace servidor { class Conexion; }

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
    QWidget* TabServidor = nullptr;
    QLineEdit* TxtConexion = nullptr;      // [Red] Conexion
    QPushButton* BProbarConexion = nullptr;
    QPushButton* BAceptar = nullptr;
    QPushButton* BCancelar = nullptr;
    QMenu* Menu = nullptr;

    void ActGuardarConfiguracionExecute();

    // The assistant that changes the data folder (set by the program, which
    // owns it); true when it wrote a new folder. Unset: the button is disabled.
    static std::function<bool(QWidget*)>& asistenteCarpetaDatos();
    // Shows the server page with the connection string's box focused.
    void mostrarServidor();

private:
    bool porcentajeValido(QLineEdit* caja);
    void mostrarImpresoraActual();
    bool m_comprobando = false;
    QString m_conexion;   // [Red] Conexion as the window found it
};

// The server mode: the data on a PostgreSQL server named by a libpq
// connection string or service name ([Red] Conexion). Shared by this window,
// the first-start assistant and the login.
namespace modoServidor {
inline const QString TituloPrueba = QStringLiteral("Probar conexión...");
inline const QString TituloContrasena = QStringLiteral("Contraseña del servidor...");
inline const QString Ejemplo = QStringLiteral("postgresql://servidor/provenda?sslmode=verify-full");

// Reads [Red] Conexion into Estado().ConexionServidor and returns it.
QString leer();
// Why the text cannot be saved as the connection ("" when it can; no text
// at all is the folder mode).
QString problema(const QString& cadena);
// Connects (bounded waits). When the server asks for a password and libpq
// has none, asks for it (kept in memory only, never written) and tries
// again. Throws servidor::ErrorServidor; a prompt cancelled throws too.
std::unique_ptr<servidor::Conexion> conectar(const QString& cadena, QWidget* padre);
// "Probar conexión": connects and tells in a box whether it worked, naming
// the server and whether the program's data is there. True when connected.
bool probar(const QString& cadena, QWidget* padre);
// The password prompt (replaceable for tests): the password, or nothing
// when cancelled.
std::function<std::optional<QString>(QWidget*, const QString& servidor)>& pedirContrasena();
} // namespace modoServidor
