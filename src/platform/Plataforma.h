#pragma once
// The only place that knows the operating system.
#include <QString>
#include <QList>
#include <QStringList>
#include <memory>

namespace plataforma {

// Where the program keeps its files depends on how it runs:
// - PROVENDA_HOME set: everything in that folder (tests, run.sh, portable use);
// - build tree (the executable's folder or its parent holds a CMakeCache.txt):
//   the executable's folder when writable, else the XDG data folder;
// - installed (anything else): the settings file in the XDG config folder,
//   the log, TEMP, NET and the single instance's lock in the XDG state folder,
//   and the data wherever the first-start assistant put it.
enum class Instalacion { CarpetaPropia, ArbolCompilacion, Instalada };

struct Ubicaciones {
    Instalacion modo = Instalacion::Instalada;
    QString programa;        // LOG, TEMP, NET, data held by this seat; ends in '/'
    QString configuracion;   // folder of the settings file; ends in '/'
    QStringList inisAntiguos;   // settings files of an older layout, first found wins
    QString datosPropuestos; // folder proposed for new data; ends in '/'
};

// The environment the locations are decided from (empty: unset).
struct EntornoUbicaciones {
    QString provendaHome;
    QString ejecutable;      // absolute path of the executable
    QString home;
    QString xdgConfig, xdgState, xdgData;
};
// Pure: decides without touching the disk beyond looking for CMakeCache.txt
// and probing whether the build tree's folder is writable.
Ubicaciones ubicacionesPara(const EntornoUbicaciones& entorno);
// For this process (from its environment and executable).
Ubicaciones ubicaciones();
Instalacion instalacion();

// Program folder (see above); created when missing. Always ends in '/'.
QString carpetaPrograma();
// Folder of the settings file; created when missing. Always ends in '/'.
QString carpetaConfiguracion();
// Program name without extension ("provenda"); INI and LOG are built from it.
QString nombrePrograma();
// carpetaPrograma() + nombrePrograma() + ext (ext like ".LOG"); ".INI" is
// built on carpetaConfiguracion().
QString rutaConExtension(const QString& ext);

// Single instance per machine: a lock file in the machine's temp folder named
// by the title. adquirir() is false when another live process holds it.
class InstanciaUnica {
public:
    explicit InstanciaUnica(const QString& titulo);
    ~InstanciaUnica();
    bool adquirir();
private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A folder on a network file system (nfs, cifs, smb3, sshfs, ...) or in UNC form.
bool esRutaDeRed(const QString& ruta);

// Desktop tools; false when none is found.
bool abrirCalculadora();
bool abrirEditorTexto();
bool abrirUrl(const QString& url);

// Automatic start through XDG autostart entries: kind is "Run", "RunOnce" or
// "RunServices"; false when the entry cannot be written or removed.
bool ponerInicioAutomatico(const QString& tipo, bool activo);
bool inicioAutomatico(const QString& tipo);

// Mounted volumes (pseudo file systems left out), with the kind of drive told
// from the file-system type.
enum class TipoUnidad { Desconocida, Removible, Fija, Red, Optica, Ram };
struct Volumen {
    QString nombre;        // label, else the device's last part
    QString raiz;          // mount point, ending in '/'
    QString sistema;       // file-system type ("ext4", "nfs4", ...)
    QString dispositivo;   // "/dev/sda1"
    TipoUnidad tipo = TipoUnidad::Desconocida;
    qint64 total = -1;     // bytes; -1 when the volume cannot be read
    qint64 libre = -1;
};
QList<Volumen> volumenes();
// The volume holding a path (its nearest mount point); an invalid one (total -1) when none.
Volumen volumenDe(const QString& ruta);
TipoUnidad tipoDeSistema(const QString& sistema, const QString& dispositivo = {});

// Memory in bytes (/proc/meminfo on Linux); -1 when unknown.
struct Memoria {
    qint64 total = -1, libre = -1, virtualTotal = -1, virtualLibre = -1;
};
Memoria memoria();

struct Procesador {
    QString fabricante;    // "GenuineIntel"
    QString nombre;        // "Intel(R) Core(TM) i5 ..."
};
Procesador procesador();

struct SistemaOperativo {
    QString nombre;        // "Debian GNU/Linux"
    QString version;       // "12 (bookworm)"
    QString numero;        // kernel version
    QString programas;     // where programs live ("/usr/bin")
    QString sistema;       // system folder ("/usr/lib")
    QString raiz;          // configuration root ("/etc")
};
SistemaOperativo sistemaOperativo();

QString nombreUsuario();         // the user's full name, else the login name
QString organizacion();          // ORGANIZATION, else empty
QString nombreEquipo();
QStringList servidoresNombres(); // name servers (/etc/resolv.conf)

// The printer reports go to while the program runs (chosen in the
// configuration window, not stored); empty: the system's default printer.
QString impresoraActual();
void ponerImpresoraActual(const QString& nombre);

// Folders of the system itself, where no backup may go ("/", "/usr", ...),
// resolved, without a final '/' (the root is "/").
QStringList carpetasDelSistema();
// The desktop's own way of connecting a network folder, started when one is
// found; false when none is.
bool abrirConexionRed();

} // namespace plataforma
