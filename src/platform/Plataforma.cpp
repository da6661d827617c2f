/*
 * Works out where the program keeps its files and answers questions about the machine it runs on.
 * ubicacionesPara turns a snapshot of the environment into program, settings and data folders in
 * one of three modes; ubicaciones fills that snapshot from the real environment on every call, and
 * the folder getters create what it returns. InstanciaUnica uses the CerrojoFichero lock from
 * Cerrojos to tell whether another copy is already running. The rest starts desktop helpers by
 * trying lists of programs, writes XDG autostart entries, and reads /proc and /etc files for
 * volumes, memory, processor, system, user and name servers.
 */
#include "platform/Plataforma.h"

#include "platform/Cerrojos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTextStream>

namespace plataforma {

namespace {

// Callers append file names straight onto the result, so it always ends in '/': "C:\\datos"
// becomes "C:/datos/", and an empty string becomes "/".
QString conBarra(QString ruta)
{
    ruta = QDir::fromNativeSeparators(ruta);
    if (!ruta.endsWith(QLatin1Char('/')))
        ruta += QLatin1Char('/');
    return ruta;
}

// Without an application object applicationFilePath cannot be used. On Linux the /proc/self/exe
// link stands in; elsewhere the empty result tells ubicacionesPara there is no executable folder.
QString rutaEjecutable()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
#ifdef Q_OS_LINUX
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#else
    return QString();
#endif
}

// Creates and removes a real file, so false covers an empty name, a missing folder, missing rights
// and a read-only mount alike.
bool carpetaEscribible(const QString& carpeta)
{
    if (carpeta.isEmpty())
        return false;
    // QFileInfo::isWritable ignores ACLs and read-only mounts: try for real.
    QFile prueba(conBarra(carpeta) + QStringLiteral(".provenda-escritura"));
    if (!prueba.open(QIODevice::WriteOnly))
        return false;
    prueba.close();
    prueba.remove();
    return true;
}

// The same arguments go to each candidate in order; the first one found on PATH that starts
// detached wins. False only when none is installed or none could be started.
bool lanzarPrimero(const QStringList& programas, const QStringList& argumentos = {})
{
    for (const QString& p : programas) {
        const QString ruta = QStandardPaths::findExecutable(p);
        if (!ruta.isEmpty() && QProcess::startDetached(ruta, argumentos))
            return true;
    }
    return false;
}

} // namespace

namespace {

// A folder taken from an XDG variable: only an absolute path counts (the
// XDG base-directory rules ignore relative ones), else HOME + the default.
QString carpetaXdg(const QString& valor, const QString& home, const QString& porDefecto)
{
    // With home "/home/u", a relative XDG_CONFIG_HOME of "cfg" is ignored and ".config" gives
    // "/home/u/.config/". An absolute "/x//y" gives "/x/y/".
    if (!valor.isEmpty() && QDir::isAbsolutePath(valor))
        return conBarra(QDir::cleanPath(valor));
    return conBarra(QDir::cleanPath(home + QLatin1Char('/') + porDefecto));
}

// The executable runs from the build tree when its folder (build/bin) or
// that folder's parent (build) holds the CMake cache. An installed copy
// (/usr/bin, /opt/..., a package unpacked anywhere) has none beside it.
bool enArbolCompilacion(const QString& carpetaEjecutable)
{
    const QString cache = QStringLiteral("CMakeCache.txt");
    const QDir carpeta(carpetaEjecutable);
    if (carpeta.exists(cache))
        return true;
    // cdUp fails at the root, which then counts as not being in a build tree.
    QDir padre(carpetaEjecutable);
    return padre.cdUp() && padre.exists(cache);
}

} // namespace

// PROVENDA_HOME wins over everything, then a build tree, then the installed layout. For example,
// with home /home/u, no XDG variables and executable /usr/bin/provenda: programa is
// /home/u/.local/state/provenda/, configuracion is /home/u/.config/provenda/, and datosPropuestos
// is /home/u/.local/share/provenda/. inisAntiguos is /usr/bin/provenda.INI, then
// /home/u/.local/share/provenda/provenda.INI.
Ubicaciones ubicacionesPara(const EntornoUbicaciones& e)
{
    Ubicaciones u;
    const QString programa = QStringLiteral("provenda");
    const QString datosXdg = carpetaXdg(e.xdgData, e.home, QStringLiteral(".local/share")) + programa + QLatin1Char('/');
    if (!e.provendaHome.isEmpty()) {
        u.modo = Instalacion::CarpetaPropia;
        // A relative PROVENDA_HOME is resolved against the current directory. Program, settings
        // and proposed data then all share that one folder.
        u.programa = conBarra(QFileInfo(e.provendaHome).absoluteFilePath());
        u.configuracion = u.programa;
        u.datosPropuestos = u.programa;
        return u;
    }
    const QString carpetaEjecutable = e.ejecutable.isEmpty() ? QString() : QFileInfo(e.ejecutable).absolutePath();
    if (!carpetaEjecutable.isEmpty() && enArbolCompilacion(carpetaEjecutable)) {
        u.modo = Instalacion::ArbolCompilacion;
        // A build folder that cannot be written falls back to the XDG data folder, which then
        // holds program files, settings and proposed data.
        u.programa = carpetaEscribible(carpetaEjecutable) ? conBarra(carpetaEjecutable) : datosXdg;
        u.configuracion = u.programa;
        u.datosPropuestos = u.programa;
        return u;
    }
    u.modo = Instalacion::Instalada;
    u.programa = carpetaXdg(e.xdgState, e.home, QStringLiteral(".local/state")) + programa + QLatin1Char('/');
    u.configuracion = carpetaXdg(e.xdgConfig, e.home, QStringLiteral(".config")) + programa + QLatin1Char('/');
    // Where earlier versions kept the settings file: beside the executable
    // when that folder was writable, else in the XDG data folder.
    const QString ini = programa + QStringLiteral(".INI");
    // Order matters to whoever reads the list: the file beside the executable comes first, then
    // the data-folder one.
    if (!carpetaEjecutable.isEmpty())
        u.inisAntiguos << conBarra(carpetaEjecutable) + ini;
    u.inisAntiguos << datosXdg + ini;
    u.datosPropuestos = datosXdg;
    return u;
}

// Nothing is cached: each call reads the environment again, so a variable changed at run time
// takes effect on the next call.
Ubicaciones ubicaciones()
{
    EntornoUbicaciones e;
    e.provendaHome = qEnvironmentVariable("PROVENDA_HOME");
    e.ejecutable = rutaEjecutable();
    e.home = QDir::homePath();
    e.xdgConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
    e.xdgState = qEnvironmentVariable("XDG_STATE_HOME");
    e.xdgData = qEnvironmentVariable("XDG_DATA_HOME");
    return ubicacionesPara(e);
}

Instalacion instalacion()
{
    return ubicaciones().modo;
}

QString carpetaPrograma()
{
    const QString carpeta = ubicaciones().programa;
    // mkpath's result is ignored, so the path is returned even when the folder could not be
    // created.
    QDir().mkpath(carpeta);
    return carpeta;
}

QString carpetaConfiguracion()
{
    const QString carpeta = ubicaciones().configuracion;
    QDir().mkpath(carpeta);
    return carpeta;
}

QString nombrePrograma()
{
    // Fixed, so the program, its tools and the tests agree on one settings file.
    return QStringLiteral("provenda");
}

QString rutaConExtension(const QString& ext)
{
    // The test is case-insensitive, so ".ini" and ".INI" both land in the settings folder. Any
    // other extension, such as ".log", goes to the program folder.
    if (ext.compare(QLatin1String(".INI"), Qt::CaseInsensitive) == 0)
        return carpetaConfiguracion() + nombrePrograma() + ext;
    return carpetaPrograma() + nombrePrograma() + ext;
}

// ---------------------------------------------------------------------------

struct InstanciaUnica::Impl {
    QString ruta;
    // Keeps the lock for as long as the InstanciaUnica lives; destroying it releases the lock.
    CerrojoFichero cerrojo;
};

InstanciaUnica::InstanciaUnica(const QString& titulo) : d(std::make_unique<Impl>())
{
    // An isolated program folder (tests, captures) gets its own lock, so those
    // runs never meet each other nor a copy the user is running.
    const QString home = qEnvironmentVariable("PROVENDA_HOME");
    // Without PROVENDA_HOME every copy looks in the same temp folder, which is what lets them find
    // each other. carpetaPrograma also creates the isolated folder when missing.
    const QString carpeta = home.isEmpty() ? QDir::tempPath() : carpetaPrograma();
    // Characters other than letters and digits become '_' so the title is a valid file name:
    // "Ventas 1.0" gives "Ventas_1_0.lock".
    QString nombre = titulo;
    for (QChar& c : nombre)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    d->ruta = conBarra(carpeta) + nombre + QStringLiteral(".lock");
}

InstanciaUnica::~InstanciaUnica() = default;

// Returns true at once when this object already holds the lock, so repeated calls are harmless.
// When taking it fails, only a probe that reports Tomado returns false; Libre and Desconocido let
// this copy run.
bool InstanciaUnica::adquirir()
{
    // A lock held on the open file, not its contents: the system frees it
    // when the copy holding it ends, however it ends, and taking it writes
    // nothing to disk (nothing to sync before the first window shows).
    if (d->cerrojo.tomado() || d->cerrojo.tomar(d->ruta))
        return true;
    // Could not even create or lock the file (no temp folder, no locks on
    // that file system...): the check is skipped.
    return probarCerrojo(d->ruta) != EstadoCerrojo::Tomado;
}

// ---------------------------------------------------------------------------

bool esRutaDeRed(const QString& ruta)
{
    // A Windows UNC path, two backslashes followed by something else, counts as network without
    // touching the disk.
    if (ruta.size() > 2 && ruta.at(0) == QLatin1Char('\\') && ruta.at(1) == QLatin1Char('\\')
        && ruta.at(2) != QLatin1Char('\\'))
        return true;
    // QStorageInfo needs an existing path, so a missing one is reported as not on the network.
    if (ruta.isEmpty() || !QFileInfo::exists(ruta))
        return false;
    const QStorageInfo info(ruta);
    if (!info.isValid())
        return false;
    const QString tipo = QString::fromLatin1(info.fileSystemType()).toLower();
    // Kept identical to the list in tipoDeSistema. Both compare the whole lowercased type name, so
    // a type must appear here exactly as the system reports it.
    static const QStringList red = {
        QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"), QStringLiteral("smb3"),
        QStringLiteral("smbfs"), QStringLiteral("smb2"), QStringLiteral("sshfs"), QStringLiteral("fuse.sshfs"),
        QStringLiteral("afs"), QStringLiteral("ncpfs"), QStringLiteral("9p"), QStringLiteral("davfs"),
        QStringLiteral("fuse.davfs"), QStringLiteral("glusterfs"), QStringLiteral("fuse.glusterfs"),
        QStringLiteral("ceph"), QStringLiteral("fuse.gvfsd-fuse")};
    return red.contains(tipo);
}

bool abrirCalculadora()
{
#ifdef Q_OS_WIN
    // Like the other launchers, the result only says whether a process started, not whether the
    // window opened.
    return lanzarPrimero({QStringLiteral("calc.exe")});
#else
    return lanzarPrimero({QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                          QStringLiteral("mate-calc"), QStringLiteral("galculator"),
                          QStringLiteral("qalculate-gtk"), QStringLiteral("qalculate-qt"),
                          QStringLiteral("speedcrunch"), QStringLiteral("xcalc")});
#endif
}

bool abrirEditorTexto()
{
#ifdef Q_OS_WIN
    return lanzarPrimero({QStringLiteral("notepad.exe")});
#else
    return lanzarPrimero({QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"),
                          QStringLiteral("kwrite"), QStringLiteral("kate"), QStringLiteral("mousepad"),
                          QStringLiteral("pluma"), QStringLiteral("xed"), QStringLiteral("featherpad"),
                          QStringLiteral("leafpad"), QStringLiteral("l3afpad"), QStringLiteral("geany"),
                          QStringLiteral("xedit")});
#endif
}

bool abrirUrl(const QString& url)
{
#ifdef Q_OS_WIN
    // start takes its first quoted argument as a window title, so the empty QString stops the URL
    // being swallowed as one.
    return QProcess::startDetached(QStringLiteral("cmd"), {QStringLiteral("/c"), QStringLiteral("start"), QString(), url});
#else
    // gio is tried only when xdg-open is missing or cannot be started.
    if (lanzarPrimero({QStringLiteral("xdg-open")}, {url}))
        return true;
    return lanzarPrimero({QStringLiteral("gio")}, {QStringLiteral("open"), url});
#endif
}

// ---------------------------------------------------------------------------

namespace {
QString archivoAutoarranque(const QString& tipo)
{
    // The type is lowercased into the name, so "RunOnce" maps to provenda-runonce.desktop under
    // the generic config folder's autostart directory.
    const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/");
    return carpeta + QStringLiteral("provenda-") + tipo.toLower() + QStringLiteral(".desktop");
}

QString citar(const QString& s)
{
    QString r = s;
    // Backslashes are doubled before quotes are escaped. In the other order, the backslash added
    // before each quote would itself be doubled.
    r.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + r + QLatin1Char('"');
}
} // namespace

bool ponerInicioAutomatico(const QString& tipo, bool activo)
{
    // Any other type is refused before touching the disk.
    if (tipo != QLatin1String("Run") && tipo != QLatin1String("RunOnce") && tipo != QLatin1String("RunServices"))
        return false;
    const QString archivo = archivoAutoarranque(tipo);
    // Turning off counts as success when the entry was already absent.
    if (!activo)
        return !QFileInfo::exists(archivo) || QFile::remove(archivo);
    if (!QDir().mkpath(QFileInfo(archivo).absolutePath()))
        return false;
    const QString exe = rutaEjecutable();
    QString exec = citar(exe);
    // The Exec line becomes sh -c "rm -f '<entry>'; exec '<program>'", so the next login finds no
    // entry, and exec lets the program replace the shell.
    if (tipo == QLatin1String("RunOnce")) {
        // The entry removes itself before starting the program.
        exec = QStringLiteral("sh -c %1").arg(
            citar(QStringLiteral("rm -f '%1'; exec '%2'").arg(archivo, exe)));
    }
    // QSaveFile writes to a temporary file and only renames it on commit, so a failed write leaves
    // any earlier entry untouched.
    QSaveFile f(archivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QByteArray texto = "[Desktop Entry]\nType=Application\nName=Provenda\n";
    texto += "Exec=" + exec.toUtf8() + "\n";
    texto += "X-GNOME-Autostart-enabled=true\n";
    // Only RunServices asks GNOME to start the entry in its initialization phase.
    if (tipo == QLatin1String("RunServices"))
        texto += "X-GNOME-Autostart-Phase=Initialization\n";
    f.write(texto);
    return f.commit();
}

bool inicioAutomatico(const QString& tipo)
{
    // Only presence is checked; the file's contents are not read.
    return QFileInfo::exists(archivoAutoarranque(tipo));
}

// ---------------------------------------------------------------------------

TipoUnidad tipoDeSistema(const QString& sistema, const QString& dispositivo)
{
    // Checks run in order, and the file-system type decides first. A FAT or exFAT volume is
    // Removible even on a fixed disk, and an empty type is Desconocida before sysfs is consulted.
    const QString t = sistema.toLower();
    static const QStringList red = {
        QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"), QStringLiteral("smb3"),
        QStringLiteral("smbfs"), QStringLiteral("smb2"), QStringLiteral("sshfs"), QStringLiteral("fuse.sshfs"),
        QStringLiteral("afs"), QStringLiteral("ncpfs"), QStringLiteral("9p"), QStringLiteral("davfs"),
        QStringLiteral("fuse.davfs"), QStringLiteral("glusterfs"), QStringLiteral("fuse.glusterfs"),
        QStringLiteral("ceph"), QStringLiteral("fuse.gvfsd-fuse")};
    if (red.contains(t))
        return TipoUnidad::Red;
    if (t == QLatin1String("iso9660") || t == QLatin1String("udf"))
        return TipoUnidad::Optica;
    if (t == QLatin1String("tmpfs") || t == QLatin1String("ramfs"))
        return TipoUnidad::Ram;
    if (t == QLatin1String("vfat") || t == QLatin1String("exfat") || t == QLatin1String("msdos"))
        return TipoUnidad::Removible;
    if (t.isEmpty())
        return TipoUnidad::Desconocida;
#ifdef Q_OS_LINUX
    // A block device the kernel marks removable (USB sticks, card readers).
    if (dispositivo.startsWith(QLatin1String("/dev/"))) {
        // Trailing digits are stripped to reach the whole disk: "/dev/sdb1" gives "sdb" and so
        // /sys/block/sdb/removable.
        QString disco = QFileInfo(dispositivo).fileName();
        while (!disco.isEmpty() && disco.back().isDigit())
            disco.chop(1);
        // These names keep digits before a 'p' partition suffix, so the name is cut at the last
        // 'p' instead: "nvme0n1p2" gives "nvme0n1" and "mmcblk0p1" gives "mmcblk0".
        if (disco.startsWith(QLatin1String("nvme")) || disco.startsWith(QLatin1String("mmcblk")))
            disco = QFileInfo(dispositivo).fileName().section(QLatin1Char('p'), 0, -2);
        QFile f(QStringLiteral("/sys/block/%1/removable").arg(disco));
        // An unreadable flag file, or any value other than "1", leaves the volume Fija.
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1")
            return TipoUnidad::Removible;
    }
#endif
    return TipoUnidad::Fija;
}

namespace {
Volumen volumen(const QStorageInfo& i)
{
    Volumen v;
    // rootPath is "/", "/home" and so on; the trailing slash lets callers compare roots with paths
    // built by conBarra.
    v.raiz = conBarra(i.rootPath());
    v.sistema = QString::fromLatin1(i.fileSystemType());
    v.dispositivo = QString::fromLocal8Bit(i.device());
    v.nombre = i.name();
    // An unnamed root gets "Sistema"; any other unnamed volume gets the last part of its root, so
    // "/media/usb" gives "usb".
    if (v.nombre.isEmpty())
        v.nombre = v.raiz == QLatin1String("/") ? QStringLiteral("Sistema") : QFileInfo(i.rootPath()).fileName();
    v.tipo = tipoDeSistema(v.sistema, v.dispositivo);
    // A volume that is not ready keeps Volumen's default sizes.
    if (i.isValid() && i.isReady()) {
        v.total = i.bytesTotal();
        v.libre = i.bytesAvailable();
    }
    return v;
}
} // namespace

QList<Volumen> volumenes()
{
    // These types are skipped unless mounted on "/", so a container whose root is overlay still
    // lists it.
    static const QStringList pseudo = {
        QStringLiteral("proc"), QStringLiteral("sysfs"), QStringLiteral("devpts"), QStringLiteral("cgroup"),
        QStringLiteral("cgroup2"), QStringLiteral("devtmpfs"), QStringLiteral("securityfs"), QStringLiteral("pstore"),
        QStringLiteral("debugfs"), QStringLiteral("tracefs"), QStringLiteral("configfs"), QStringLiteral("mqueue"),
        QStringLiteral("hugetlbfs"), QStringLiteral("fusectl"), QStringLiteral("bpf"), QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("overlay"), QStringLiteral("nsfs"), QStringLiteral("squashfs")};
    QList<Volumen> r;
    for (const QStorageInfo& i : QStorageInfo::mountedVolumes()) {
        const QString t = QString::fromLatin1(i.fileSystemType()).toLower();
        const QString raiz = i.rootPath();
        if (pseudo.contains(t) && raiz != QLatin1String("/"))
            continue;
        // Mounts under these system trees are left out whatever their type.
        if (raiz.startsWith(QLatin1String("/proc")) || raiz.startsWith(QLatin1String("/sys"))
            || raiz.startsWith(QLatin1String("/dev")) || raiz.startsWith(QLatin1String("/run/"))
            || raiz.startsWith(QLatin1String("/snap/")))
            continue;
        r << volumen(i);
    }
    // Sorted by root path so the list is stable between calls: "/" first, then "/boot/", "/home/".
    std::sort(r.begin(), r.end(), [](const Volumen& a, const Volumen& b) { return a.raiz < b.raiz; });
    return r;
}

Volumen volumenDe(const QString& ruta)
{
    const QStorageInfo i(ruta);
    // A path QStorageInfo cannot resolve yields a default Volumen.
    if (!i.isValid())
        return {};
    return volumen(i);
}

// /proc/meminfo gives kilobytes, so every value is multiplied by 1024: "MemTotal: 8000000 kB"
// gives 8192000000 bytes. Without the file, Memoria keeps its defaults.
Memoria memoria()
{
    Memoria m;
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return m;
    qint64 disponible = -1, libre = -1, swapTotal = -1, swapLibre = -1;
    const QList<QByteArray> lineas = f.readAll().split('\n');
    for (const QByteArray& l : lineas) {
        const QList<QByteArray> p = l.simplified().split(' ');
        if (p.size() < 2)
            continue;
        // A field that is not a number reads as 0.
        const qint64 kb = p.at(1).toLongLong();
        if (p.at(0) == "MemTotal:")
            m.total = kb * 1024;
        else if (p.at(0) == "MemAvailable:")
            disponible = kb * 1024;
        else if (p.at(0) == "MemFree:")
            libre = kb * 1024;
        else if (p.at(0) == "SwapTotal:")
            swapTotal = kb * 1024;
        else if (p.at(0) == "SwapFree:")
            swapLibre = kb * 1024;
    }
    // MemAvailable, which counts reclaimable cache, is preferred; MemFree is used only when
    // MemAvailable is absent.
    m.libre = disponible >= 0 ? disponible : libre;
    // Virtual figures are filled only once SwapTotal was read and the total is not negative. A
    // missing SwapFree adds nothing.
    if (m.total >= 0 && swapTotal >= 0) {
        m.virtualTotal = m.total + swapTotal;
        m.virtualLibre = m.libre + qMax<qint64>(swapLibre, 0);
    }
    return m;
}

Procesador procesador()
{
    Procesador p;
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QList<QByteArray> lineas = f.readAll().split('\n');
        for (const QByteArray& l : lineas) {
            const int dp = l.indexOf(':');
            if (dp < 0)
                continue;
            const QByteArray clave = l.left(dp).trimmed();
            const QString valor = QString::fromUtf8(l.mid(dp + 1).trimmed());
            // cpuinfo repeats these keys for each core; only the first match of each is kept.
            if (p.fabricante.isEmpty() && (clave == "vendor_id" || clave == "CPU implementer"))
                p.fabricante = valor;
            else if (p.nombre.isEmpty() && (clave == "model name" || clave == "Model" || clave == "cpu model"))
                p.nombre = valor;
        }
    }
    // With no model line, the architecture name, such as "x86_64", stands in.
    if (p.nombre.isEmpty())
        p.nombre = QSysInfo::currentCpuArchitecture();
    return p;
}

SistemaOperativo sistemaOperativo()
{
    SistemaOperativo s;
    QFile f(QStringLiteral("/etc/os-release"));
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QList<QByteArray> lineas = f.readAll().split('\n');
        for (const QByteArray& l : lineas) {
            const int ig = l.indexOf('=');
            if (ig < 0)
                continue;
            QString valor = QString::fromUtf8(l.mid(ig + 1).trimmed());
            // Surrounding quotes are removed by dropping the first and last characters, so
            // VERSION="12" gives 12.
            if (valor.size() >= 2 && (valor.front() == QLatin1Char('"') || valor.front() == QLatin1Char('\'')))
                valor = valor.mid(1, valor.size() - 2);
            // The '=' in the prefix keeps PRETTY_NAME= and VERSION_ID= from matching.
            if (l.startsWith("NAME="))
                s.nombre = valor;
            else if (l.startsWith("VERSION="))
                s.version = valor;
        }
    }
    if (s.nombre.isEmpty())
        s.nombre = QSysInfo::productType();
    if (s.version.isEmpty())
        s.version = QSysInfo::productVersion();
    // numero always comes from the kernel, whatever os-release says. The folders below are fixed
    // per platform.
    s.numero = QSysInfo::kernelVersion();
#ifdef Q_OS_WIN
    s.programas = qEnvironmentVariable("ProgramFiles");
    s.raiz = qEnvironmentVariable("SystemRoot");
    s.sistema = s.raiz + QStringLiteral("\\System32");
#else
    s.programas = QStringLiteral("/usr/bin");
    s.sistema = QStringLiteral("/usr/lib");
    s.raiz = QStringLiteral("/etc");
#endif
    return s;
}

QString nombreUsuario()
{
    // USER is tried first, then USERNAME.
    QString login = qEnvironmentVariable("USER");
    if (login.isEmpty())
        login = qEnvironmentVariable("USERNAME");
#ifdef Q_OS_LINUX
    // The full name is the first part of the GECOS field of /etc/passwd.
    QFile f(QStringLiteral("/etc/passwd"));
    if (!login.isEmpty() && f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QList<QByteArray> lineas = f.readAll().split('\n');
        for (const QByteArray& l : lineas) {
            const QList<QByteArray> p = l.split(':');
            if (p.size() > 4 && QString::fromUtf8(p.at(0)) == login) {
                // Only the first comma field of GECOS is used: "Full Name,Room,Phone" gives "Full
                // Name". An empty field, or no matching line, falls back to the login.
                const QString nombre = QString::fromUtf8(p.at(4)).section(QLatin1Char(','), 0, 0).trimmed();
                if (!nombre.isEmpty())
                    return nombre;
            }
        }
    }
#endif
    return login;
}

QString organizacion()
{
    return qEnvironmentVariable("ORGANIZATION");
}

QString nombreEquipo()
{
    return QSysInfo::machineHostName();
}

QStringList servidoresNombres()
{
    QStringList r;
    QFile f(QStringLiteral("/etc/resolv.conf"));
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QList<QByteArray> lineas = f.readAll().split('\n');
        for (const QByteArray& l : lineas) {
            // Comment lines and other keys fail the first-token test; addresses keep the order of
            // the file.
            const QList<QByteArray> p = l.simplified().split(' ');
            if (p.size() >= 2 && p.at(0) == "nameserver")
                r << QString::fromLatin1(p.at(1));
        }
    }
    return r;
}

namespace {
QString& impresoraElegida()
{
    // Shared by the two functions below, kept only for the life of the process, and empty until
    // someone sets it.
    static QString nombre;
    return nombre;
}
} // namespace

QString impresoraActual()
{
    return impresoraElegida();
}

void ponerImpresoraActual(const QString& nombre)
{
    impresoraElegida() = nombre;
}

QStringList carpetasDelSistema()
{
#ifdef Q_OS_WIN
    const QString raiz = qEnvironmentVariable("SystemDrive", QStringLiteral("C:")) + QLatin1Char('/');
    // Fallback values are used when SystemDrive or SystemRoot is unset.
    QStringList r = {raiz, QDir::fromNativeSeparators(qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\WINDOWS")))};
#else
    QStringList r = {QStringLiteral("/")};
    for (const char* c : {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/proc",
                          "/run", "/sbin", "/sys", "/usr", "/usr/bin", "/usr/lib", "/usr/sbin", "/var"}) {
        const QString c2 = QString::fromLatin1(c);
        r << c2;
        // Symbolic links add their target too. On a merged-/usr system "/lib64" adds "/usr/lib64",
        // while "/bin" resolving to "/usr/bin" is not added twice. A missing folder keeps only its
        // literal name.
        const QString canonica = QFileInfo(c2).canonicalFilePath();
        if (!canonica.isEmpty() && !r.contains(canonica))
            r << canonica;
    }
#endif
    return r;
}

bool abrirConexionRed()
{
#ifdef Q_OS_WIN
    return QProcess::startDetached(QStringLiteral("rundll32"), {QStringLiteral("shell32.dll,SHHelpShortcuts_RunDLL"),
                                                              QStringLiteral("Connect")});
#else
    // The file managers' "connect to server" windows.
    if (lanzarPrimero({QStringLiteral("nautilus")}, {QStringLiteral("other-locations:///")}))
        return true;
    if (lanzarPrimero({QStringLiteral("dolphin")}, {QStringLiteral("remote:/")}))
        return true;
    return lanzarPrimero({QStringLiteral("caja"), QStringLiteral("nemo"), QStringLiteral("thunar")},
                         {QStringLiteral("network:///")});
#endif
}

} // namespace plataforma
