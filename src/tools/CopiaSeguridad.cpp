#include "tools/CopiaSeguridad.h"

#include "core/Ini.h"
#include "data/AjustesEmpresa.h"
#include "data/Esquema.h"
#include "data/Formatos.h"
#include "engine/Motor.h"
#include "core/EstadoAplicacion.h"
#include "platform/Cerrojos.h"
#include "platform/Plataforma.h"
#include "registro/Registro.h"
#include "servidor/Conexion.h"
#include "servidor/Migracion.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <filesystem>
#include <optional>

namespace copia {

namespace {

const QString ExtRestaurando = QStringLiteral(".restaurando");
const QString ExtAnterior = QStringLiteral(".anterior");
// Inside a backup destination: the staging folder of a backup in progress.
const QString CarpetaCopiando = QStringLiteral(".copiando");
// Held (OS lock) by the process that writes a staging folder, so that
// another seat's recovery never clears a live one.
const QString CerrojoEnCurso = QStringLiteral(".en-curso");
// Written into a restore's staging folder once every file is copied and checked.
const QString MarcaCompleta = QStringLiteral(".completa");
// Inside a backup's staging folder: where the table files of a company on a
// server are built, apart from the engine's own files of that folder.
const QString CarpetaTablasServidor = QStringLiteral(".servidor");

// The server's connection of a session in server mode; empty in folder mode.
QString conexionDe(motor::Session* sesion)
{
    return sesion ? sesion->server() : QString();
}

// Absolute, without a final separator (root: "/"), with every symbolic link
// of the nearest existing folder resolved; the part that does not exist yet
// is appended as written.
QString normalizada(const QString& ruta)
{
    if (ruta.trimmed().isEmpty())
        return {};
    QString abs = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(ruta)).absoluteFilePath());
    QString resto;
    QString r;
    for (QString c = abs;;) {
        const QFileInfo fi(c);
        if (fi.exists()) {
            r = fi.canonicalFilePath();
            break;
        }
        const int barra = int(c.lastIndexOf(QLatin1Char('/')));
        if (barra < 0 || c == QLatin1String("/")) {
            r = abs;
            resto.clear();
            break;
        }
        resto = c.mid(barra + 1) + (resto.isEmpty() ? QString() : QLatin1Char('/') + resto);
        c = barra == 0 ? QStringLiteral("/") : c.left(barra);
    }
    if (r.isEmpty())
        r = abs;
    if (!resto.isEmpty())
        r = QDir::cleanPath(r + QLatin1Char('/') + resto);
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
}

bool igual(const QString& a, const QString& b)
{
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

bool dentroDe(const QString& ruta, const QString& carpeta)
{
    if (carpeta.isEmpty())
        return false;
    const QString prefijo = carpeta.endsWith(QLatin1Char('/')) ? carpeta : carpeta + QLatin1Char('/');
#ifdef Q_OS_WIN
    return ruta.startsWith(prefijo, Qt::CaseInsensitive);
#else
    return ruta.startsWith(prefijo);
#endif
}

// The company's table files present in a folder, as named there.
QStringList tablasDe(const QString& carpeta)
{
    const QStringList hay = QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QStringList r;
    for (const QString& t : esquema::tablasEmpresa()) {
        const QString fichero = esquema::tabla(t).fichero;
        for (const QString& n : hay)
            if (n.compare(fichero, Qt::CaseInsensitive) == 0) {
                r << n;
                break;
            }
    }
    return r;
}

// The company's settings files that belong with its tables (the invoice
// register's start date, switch and installation id): backed up with the
// snapshot and restored with it. A restore keeps the folder's own files that
// do not (CS.ini, the register's wait for the service).
const QStringList& ajustesEmpresa()
{
    static const QStringList a{registro::ArchivoAjustes};
    return a;
}
const QStringList& propiosDeLaCarpeta()
{
    static const QStringList p{ini::ArchivoCopia, registro::ArchivoEspera};
    return p;
}

// Those of the settings files present in a folder.
QStringList ajustesDe(const QString& carpeta)
{
    QStringList r;
    for (const QString& n : ajustesEmpresa())
        if (QFileInfo(QDir(carpeta).filePath(n)).isFile())
            r << n;
    return r;
}

bool esTablaEmpresa(const QString& nombre)
{
    for (const QString& t : esquema::tablasEmpresa())
        if (esquema::tabla(t).fichero.compare(nombre, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray sha256(const QString& fichero)
{
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

bool renombrar(const QString& de, const QString& a)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(de.toStdU16String()), std::filesystem::path(a.toStdU16String()), ec);
    return !ec;
}

QString texto(const std::exception& e)
{
    if (const auto* x = dynamic_cast<const Excepcion*>(&e))
        return x->mensaje();
    return QString::fromUtf8(e.what());
}

// A file that starts with SQLite's header.
bool esTabla(const QString& fichero)
{
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

std::unique_ptr<motor::Table> tablaEmpresas(const QString& carpetaMaestra, motor::Session* sesion)
{
    auto t = std::make_unique<motor::Table>();
    if (sesion)
        t->setSession(sesion);
    t->setFolder(carpetaMaestra);
    t->setTableName(esquema::tabla(QStringLiteral("Empresa")).fichero);
    t->open();
    return t;
}

QString conBarra(const QString& c)
{
    return c.endsWith(QLatin1Char('/')) ? c : c + QLatin1Char('/');
}

} // namespace

QString textoTamano(qint64 bytes)
{
    const double b = double(bytes);
    if (bytes < 1048576)
        return formatos::euros(b / 1024) + QStringLiteral(" KB");
    if (bytes <= 1047527424)
        return formatos::euros(b / 1048576) + QStringLiteral(" MB");
    return formatos::euros(b / 1073741824) + QStringLiteral(" GB");
}

QString motivoDestinoRechazado(const QString& destino, const CarpetasProtegidas& p)
{
    const QString d = normalizada(destino);
    if (d.isEmpty())
        return QStringLiteral("No se ha indicado la carpeta de destino.");
    const QString nd = QDir::toNativeSeparators(d);
    auto igualODentro = [&](const QString& c) { return !c.isEmpty() && (igual(d, c) || dentroDe(d, c)); };
    const QString empresa = normalizada(p.empresa);
    if (igualODentro(empresa))
        return QStringLiteral("La carpeta %1 es la carpeta de la empresa o está dentro de ella.").arg(nd);
    static const QRegularExpression carpetaEmp(QStringLiteral("^Emp\\d+$"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& c : {p.programa, p.maestra}) {
        const QString n = normalizada(c);
        if (n.isEmpty())
            continue;
        if (igual(d, n))
            return QStringLiteral("La carpeta %1 es la carpeta del programa o la carpeta maestra de los datos.").arg(nd);
        if (dentroDe(d, n)) {
            const QString primera = d.mid(n.size() + (n.endsWith(QLatin1Char('/')) ? 0 : 1)).section(QLatin1Char('/'), 0, 0);
            if (carpetaEmp.match(primera).hasMatch())
                return QStringLiteral("La carpeta %1 es la carpeta de otra empresa o está dentro de ella.").arg(nd);
            if (primera.compare(esquema::CarpetaPlantillas, Qt::CaseInsensitive) == 0)
                return QStringLiteral("La carpeta %1 es la de las tablas de plantilla.").arg(nd);
        }
    }
    // Everything in the master folder is the data's: NET, TEMP, the companies.
    if (igualODentro(normalizada(p.maestra)))
        return QStringLiteral("La carpeta %1 está dentro de la carpeta maestra de los datos.").arg(nd);
    if (igualODentro(normalizada(p.red)))
        return QStringLiteral("La carpeta %1 es la carpeta de control de la red (NET) o está dentro de ella.").arg(nd);
    if (igualODentro(normalizada(p.temporal)))
        return QStringLiteral("La carpeta %1 es la carpeta temporal (TEMP) del programa o está dentro de ella.").arg(nd);
    for (const QString& parte : d.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (parte.endsWith(ExtAnterior, Qt::CaseInsensitive) || parte.endsWith(ExtRestaurando, Qt::CaseInsensitive)
            || parte.endsWith(ExtCreando, Qt::CaseInsensitive) || parte.endsWith(ExtImportando, Qt::CaseInsensitive)
            || parte.compare(CarpetaCopiando, Qt::CaseInsensitive) == 0)
            return QStringLiteral("La carpeta %1 es una carpeta de trabajo de una copia o restauración.").arg(nd);
    for (const QString& s : plataforma::carpetasDelSistema()) {
        const QString n = normalizada(s);
        if (igual(d, n))
            return QStringLiteral("La carpeta %1 es una carpeta del sistema.").arg(nd);
#ifndef Q_OS_WIN
        // Inside the system's folders too ("/" itself only: /home, /media,
        // /mnt and /tmp are the users'). Two places under them are the users'
        // as well: /var/tmp, and /run/media where removable drives are mounted.
        auto deUsuario = [&](const char* c) {
            const QString u = QString::fromLatin1(c);
            return igual(d, u) || dentroDe(d, u);
        };
        if (n != QLatin1String("/") && dentroDe(d, n) && !deUsuario("/var/tmp") && !deUsuario("/run/media"))
            return QStringLiteral("La carpeta %1 está dentro de una carpeta del sistema (%2).")
                .arg(nd, QDir::toNativeSeparators(n));
#else
        if (n.size() > 3 && dentroDe(d, n))
            return QStringLiteral("La carpeta %1 está dentro de una carpeta del sistema (%2).")
                .arg(nd, QDir::toNativeSeparators(n));
#endif
    }
    return {};
}

bool destinoPermitido(const QString& destino, const CarpetasProtegidas& p)
{
    return motivoDestinoRechazado(destino, p).isEmpty();
}

void escribirRegistro(const QString& archivo, const DatosCopia& datos, motor::Session* sesion)
{
    ArchivoIni f(archivo);
    const QDateTime ahora = QDateTime::currentDateTime();
    f.escribeCadena(ini::Empresa, ini::Nombre, datos.nombreEmpresa);
    f.escribeEntero(ini::Empresa, ini::Ruta, datos.codigoEmpresa);
    f.escribeFecha(ini::CopiaSeguridad, ini::Fecha, ahora.date());
    f.escribeHora(ini::CopiaSeguridad, ini::Hora, ahora.time());
    f.escribeCadena(ini::CopiaSeguridad, ini::Usuario, datos.usuario);

    auto t = tablaEmpresas(datos.carpetaMaestra, sesion);
    if (t->locate(QStringLiteral("Codigo"), datos.codigoEmpresa)) {
        auto campo = [&](const char* n) { return t->fieldByName(QString::fromLatin1(n)); };
        const QString& E = ini::Empresa;
        f.escribeEntero(E, ini::ID, campo("Codigo")->asInteger());
        if (!campo("FechaAlta")->isNull())
            f.escribeFecha(E, ini::FechaAlta, campo("FechaAlta")->asDate());
        if (!campo("FechaBaja")->isNull())
            f.escribeFecha(E, ini::FechaBaja, campo("FechaBaja")->asDate());
        if (!campo("Moneda")->isNull())
            f.escribeCadena(E, ini::Moneda, campo("Moneda")->asString());
        if (!campo("Cambio")->isNull())
            f.escribeReal(E, ini::Cambio, campo("Cambio")->asFloat());
        if (!campo("Nota")->isNull())
            f.escribeCadena(E, ini::Nota, campo("Nota")->asString());
        f.escribeCadena(E, ini::Usuario, QString());
        const std::pair<const char*, QString> textos1[] = {
            {"CIF", ini::CIF}, {"Domicilio", ini::Domicilio}, {"Poblacion", ini::Poblacion}, {"Provincia", ini::Provincia}};
        for (const auto& [n, clave] : textos1)
            if (!campo(n)->isNull())
                f.escribeCadena(E, clave, campo(n)->asString());
        if (!campo("CP")->isNull())
            f.escribeReal(E, ini::CP, campo("CP")->asFloat());
        const std::pair<const char*, QString> textos2[] = {
            {"Telefono", ini::Telefono}, {"Fax", ini::Fax}, {"Email", ini::EMail}, {"RutaLogotipo", ini::Rutalogotipo}};
        for (const auto& [n, clave] : textos2)
            if (!campo(n)->isNull())
                f.escribeCadena(E, clave, campo(n)->asString());
        if (!campo("AjustarTamano")->isNull())
            f.escribeBooleano(E, ini::AjustarTamano, campo("AjustarTamano")->asBoolean());
        f.escribeBooleano(E, ini::Ficheros, true);
    }
    f.guardar();
}

RegistroCopia leerRegistro(const QString& carpetaCopia)
{
    RegistroCopia r;
    const QString archivo = conBarra(carpetaCopia) + ini::ArchivoCopia;
    if (!QFileInfo::exists(archivo))
        return r;
    ArchivoIni f(archivo);
    r.existe = true;
    r.nombre = f.leeCadena(ini::Empresa, ini::Nombre, QString());
    r.id = f.leeEntero(ini::Empresa, ini::ID, 0);
    r.fecha = f.leeFecha(ini::CopiaSeguridad, ini::Fecha, QDate::currentDate());
    r.hora = f.leeHora(ini::CopiaSeguridad, ini::Hora, QTime::currentTime());
    r.usuario = f.leeCadena(ini::CopiaSeguridad, ini::Usuario, QString());
    return r;
}

namespace {

// The company's table files as they were at one moment (the engine's
// snapshot). A busy file releases every lock taken and the round starts
// again, so a writer that holds one file and waits for another is never
// kept waiting for us.
class Instantanea {
public:
    explicit Instantanea(const QStringList& ficheros)
    {
        for (int intento = 0;; ++intento) {
            switch (m_foto.take(ficheros)) {
            case motor::Snapshot::Result::Taken:
                return;
            case motor::Snapshot::Result::CannotOpen:
                throw ErrorCopia(QStringLiteral("No se puede abrir la tabla %1: %2")
                                     .arg(QDir::toNativeSeparators(m_foto.failedFile()), m_foto.cause()));
            case motor::Snapshot::Result::CannotRead:
                throw ErrorCopia(QStringLiteral("No se puede leer la tabla %1: %2")
                                     .arg(QDir::toNativeSeparators(m_foto.failedFile()), m_foto.cause()));
            case motor::Snapshot::Result::Busy:
                break;
            }
            if (intento >= 800)
                throw ErrorCopia(QStringLiteral("Las tablas de la empresa están ocupadas por otro usuario y no se "
                                                "ha podido leerlas a la vez. Repita la copia en unos minutos."));
            QThread::msleep(25);
        }
    }

    // Copies the snapshot of file i into `destino` (a new file).
    void copiar(int i, const QString& destino) { m_foto.copy(i, destino); }

private:
    motor::Snapshot m_foto;
};

void escribirManifiesto(const QString& carpeta, const DatosCopia& datos, const QStringList& ficheros)
{
    QJsonArray lista;
    for (const QString& n : ficheros) {
        const QString f = conBarra(carpeta) + n;
        lista.append(QJsonObject{{QStringLiteral("nombre"), n},
                                 {QStringLiteral("tamano"), double(QFileInfo(f).size())},
                                 {QStringLiteral("sha256"), QString::fromLatin1(sha256(f))}});
    }
    const QJsonObject o{{QStringLiteral("empresa"), datos.codigoEmpresa},
                        {QStringLiteral("nombre"), datos.nombreEmpresa},
                        {QStringLiteral("fecha"), QDateTime::currentDateTime().toString(Qt::ISODate)},
                        {QStringLiteral("version"), app::Version},
                        {QStringLiteral("ficheros"), lista}};
    QSaveFile f(conBarra(carpeta) + ArchivoManifiesto);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson()) < 0 || !f.commit())
        throw EInOutError(f.errorString());
}

// Moves a complete staging folder's files into the destination: first the
// destination's manifest and record go (so a destination caught half way is
// never taken for a backup), then its old table files, then the new files,
// the manifest last. The staging folder keeps its manifest until the end, so
// a kill in between is finished by the next recuperarDestino().
void instalarCopia(const QString& preparada, const QString& destino)
{
    const QString P = conBarra(preparada), D = conBarra(destino);
    auto borrar = [](const QString& f) {
        if (QFileInfo::exists(f) && !QFile::remove(f))
            throw ErrorCopia(QStringLiteral("No se puede borrar el fichero %1 de la copia anterior.")
                                 .arg(QDir::toNativeSeparators(f)));
    };
    borrar(D + ArchivoManifiesto);
    borrar(D + ini::ArchivoCopia);
    for (const QString& n : ajustesEmpresa())
        borrar(D + n);
    for (const QString& n : QDir(destino).entryList(QDir::Files | QDir::Hidden))
        if (esTablaEmpresa(n))
            borrar(D + n);
    QStringList nuevos = QDir(preparada).entryList(QDir::Files | QDir::Hidden);
    nuevos.removeAll(CerrojoEnCurso);
    nuevos.removeAll(ArchivoManifiesto);
    nuevos.append(ArchivoManifiesto);
    for (const QString& n : nuevos) {
        if (!QFileInfo::exists(P + n))
            continue;
        if (!renombrar(P + n, D + n))
            throw ErrorCopia(QStringLiteral("No se puede mover el fichero %1 a la carpeta %2.")
                                 .arg(n, QDir::toNativeSeparators(destino)));
    }
}

} // namespace

void recuperarDestino(const QString& destino)
{
    const QString P = conBarra(destino) + CarpetaCopiando;
    if (!QFileInfo(P).isDir())
        return;
    if (plataforma::probarCerrojo(conBarra(P) + CerrojoEnCurso) == plataforma::EstadoCerrojo::Tomado)
        return;   // a live backup is writing it
    // With its manifest the staging folder is complete and was being moved
    // in: finish. Without it the destination was not touched yet: clear it.
    if (QFileInfo::exists(conBarra(P) + ArchivoManifiesto))
        instalarCopia(P, destino);
    QDir(P).removeRecursively();
}

ResultadoCopia hacerCopia(const QString& origen, const QString& destino, const DatosCopia& datos,
                          const AvisoFichero& aviso, const CopiaFichero& copiar, motor::Session* sesion)
{
    if (destino.trimmed().isEmpty())
        throw ErrorCopia(QStringLiteral("No se ha indicado la carpeta de destino de la copia de seguridad."));
    if (!QDir().mkpath(destino))
        throw EInOutError(QStringLiteral("No se puede crear la carpeta '%1'.").arg(QDir::toNativeSeparators(destino)));
    recuperarDestino(destino);
    const QString S = conBarra(origen);
    const QString D = conBarra(destino);
    const QString preparada = D + CarpetaCopiando;
    const QString P = conBarra(preparada);
    plataforma::CerrojoFichero enCurso;
    if (QFileInfo::exists(preparada))
        throw ErrorCopia(QStringLiteral("Otra copia de seguridad se está haciendo en la carpeta %1. Espere a que "
                                        "termine.").arg(QDir::toNativeSeparators(destino)));
    if (!QDir().mkpath(preparada) || !enCurso.tomar(P + CerrojoEnCurso))
        throw ErrorCopia(QStringLiteral("No se puede crear la carpeta %1. Compruebe los permisos del destino.")
                             .arg(QDir::toNativeSeparators(preparada)));
    ResultadoCopia r;
    QString actual;
    const QString conexion = conexionDe(sesion);
    try {
        QStringList tablas, ajustes;
        if (!conexion.isEmpty()) {
            // On a server: the company's rows, read in one snapshot, written
            // into table files made as the folder mode makes them. From here
            // on the backup is the same as a folder's.
            const QString obra = P + CarpetaTablasServidor;
            servidor::OpcionesEmpresa o;
            o.conexion = conexion;
            o.empresa = datos.codigoEmpresa;
            o.carpeta = obra;
            o.aviso = [&](const QString& n) {
                actual = n;
                if (aviso)
                    aviso(n);
            };
            servidor::empresaACarpeta(o);
            const auto mueve = [&](const QStringList& ficheros) {
                for (const QString& n : ficheros) {
                    actual = n;
                    if (!renombrar(conBarra(obra) + n, P + n))
                        throw ErrorCopia(QStringLiteral("No se puede mover el fichero %1 a la carpeta %2.")
                                             .arg(n, QDir::toNativeSeparators(preparada)));
                    r.copiados << n;
                    r.bytes += QFileInfo(P + n).size();
                }
            };
            tablas = tablasDe(obra);
            mueve(tablas);
            // The settings rows that belong with the tables, read in the
            // same snapshot; the rows about the company's seats stay out.
            ajustes = ajustesDe(obra);
            mueve(ajustes);
            QDir(obra).removeRecursively();
        } else {
            tablas = tablasDe(S);
            ajustes = ajustesDe(S);
        }
        if (tablas.isEmpty())
            throw ErrorCopia(QStringLiteral("La carpeta %1 no tiene tablas de la empresa.").arg(QDir::toNativeSeparators(origen)));
        QStringList rutas;
        if (conexion.isEmpty())
            for (const QString& n : tablas)
                rutas << S + n;
        {
            std::optional<Instantanea> foto;
            if (conexion.isEmpty())
                foto.emplace(rutas);
            for (int i = 0; foto && i < tablas.size(); ++i) {
                actual = tablas.at(i);
                if (aviso)
                    aviso(actual);
                if (copiar)
                    copiar(S + actual, P + actual);
                else
                    foto->copiar(i, P + actual);
                r.copiados << actual;
                r.bytes += QFileInfo(P + actual).size();
            }
            // Read while the tables are held, so they agree with them as far
            // as a settings change goes (each is replaced whole when written).
            for (int i = 0; foto && i < ajustes.size(); ++i) {
                const QString& n = ajustes.at(i);
                actual = n;
                if (aviso)
                    aviso(n);
                if (copiar)
                    copiar(S + n, P + n);
                else if (!QFile::copy(S + n, P + n))
                    throw ErrorCopia(QStringLiteral("No se ha podido copiar el fichero %1. Compruebe el espacio libre "
                                                    "y los permisos del destino.")
                                         .arg(n));
                r.copiados << n;
                r.bytes += QFileInfo(P + n).size();
            }
        }
        actual = ini::ArchivoCopia;
        escribirRegistro(P + ini::ArchivoCopia, datos, sesion);
        actual = ArchivoManifiesto;
        escribirManifiesto(preparada, datos, QStringList(tablas) << ajustes << ini::ArchivoCopia);
        actual.clear();
        instalarCopia(preparada, destino);
    } catch (const ErrorCopia&) {
        enCurso.soltar();
        // A complete staging folder caught while it was moved in stays, for
        // recuperarDestino() to finish; any other goes.
        if (!QFileInfo::exists(P + ArchivoManifiesto))
            QDir(preparada).removeRecursively();
        throw;
    } catch (const std::exception& e) {
        enCurso.soltar();
        if (!QFileInfo::exists(P + ArchivoManifiesto))
            QDir(preparada).removeRecursively();
        throw ErrorCopia(QStringLiteral("No se ha podido copiar el fichero %1: %2").arg(actual, texto(e)));
    }
    enCurso.soltar();
    QDir(preparada).removeRecursively();
    // Only now does the company's record say that it has a backup (on a
    // server, in the company's settings row that every seat reads).
    if (!::ajustes::conexionDe(origen, sesion).isEmpty() || QFileInfo(S).isDir())
        ::ajustes::cambia(origen, ini::ArchivoCopia, [&](const QString& ruta) { escribirRegistro(ruta, datos, sesion); },
                          sesion);
    return r;
}

QString carpetaDestino(const QString& carpetaMaestra, int id)
{
    return ::carpetaEmpresaEn(conBarra(carpetaMaestra), id);
}

QStringList otrosPuestos(const QString& carpetaEmpresa, motor::Session* sesion)
{
    // On a server the folder names the company's schema and need not exist here.
    if (!sesion || (conexionDe(sesion).isEmpty() && !QFileInfo(carpetaEmpresa).isDir()))
        return {};
    return sesion->otrosPuestosConEmpresa(carpetaEmpresa);
}

void exigirEmpresaLibre(const QString& carpetaEmpresa, int id, const QString& nombre, motor::Session* sesion)
{
    if (const QStringList otros = otrosPuestos(carpetaEmpresa, sesion); !otros.isEmpty())
        throw ErrorRestauracion(QStringLiteral("No se puede restaurar la copia de seguridad mientras otros puestos "
                                               "tengan abierta la empresa %1 - %2: %3.\n\nPida a esos usuarios que "
                                               "cierren la empresa e inténtelo de nuevo.\n\nLa empresa no se ha "
                                               "modificado.")
                                    .arg(id)
                                    .arg(nombre, otros.join(QStringLiteral(", "))));
}

bool empresaEnUso(const QString& carpetaEmpresa, motor::Session* sesion)
{
    // On a server every seat with a table of the company open holds its
    // schema's lock, which otrosPuestos() reads; a restore checks it again
    // once it holds the company's tables.
    if (!sesion || !conexionDe(sesion).isEmpty() || !QFileInfo(carpetaEmpresa).isDir())
        return false;
    // Each table opened for itself alone, as the engine refuses (10243) when
    // another seat has it open. A database of its own, closed at the end, so
    // no connection stays on the folder that a restore then replaces.
    motor::Database db(sesion, QStringLiteral("comprobacion-uso"));
    db.setPath(carpetaEmpresa);
    bool enUso = false;
    for (const QString& nombre : esquema::tablasEmpresa()) {
        const esquema::Tabla& t = esquema::tabla(nombre);
        if (!esquema::existeFichero(carpetaEmpresa, t))
            continue;
        motor::Table tabla;
        tabla.setDatabase(&db);
        tabla.setTableName(t.fichero);
        tabla.setExclusive(true);
        try {
            tabla.open();
            tabla.close();
        } catch (const EDBEngineError& e) {
            if (e.codigo() == motor::TablaEnUso) {
                enUso = true;
                break;
            }
            throw;
        }
    }
    db.close();
    return enUso;
}

QString comprobarTabla(const QString& fichero, motor::Session* sesion)
{
    // The full check compares every index with its table, and the text keys
    // are ordered by the engine's Spanish collation: a byte order would report
    // sound tables as damaged ("B2" sorts before "a1" in bytes). So it runs on
    // the engine's own connection, which knows that collation.
    const QFileInfo fi(fichero);
    bool adjunta = false;
    QString resultado;
    try {
        motor::Database db(sesion, QStringLiteral("comprobacion-copia"));
        db.setPath(fi.absolutePath());
        db.open();
        resultado = db.integrityCheck(fi.fileName());
        adjunta = true;
        db.close();
    } catch (const Excepcion&) {
        adjunta = false;
    }
    // A file the engine does not attach gets the structural check.
    return adjunta ? resultado : motor::quickCheck(fichero);
}

const QString SinCambios = QStringLiteral("\n\nLa empresa no se ha modificado.");

Manifiesto leerManifiesto(const QString& carpetaCopia)
{
    Manifiesto m;
    QFile f(conBarra(carpetaCopia) + ArchivoManifiesto);
    if (!f.exists())
        return m;
    m.existe = true;
    QJsonParseError error{};
    const QJsonDocument doc = f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll(), &error) : QJsonDocument();
    const QJsonObject o = doc.object();
    if (!doc.isObject() || !o.value(QStringLiteral("ficheros")).isArray() || !o.value(QStringLiteral("empresa")).isDouble())
        throw ErrorRestauracion(QStringLiteral("El fichero %1 de la copia de seguridad está dañado: la copia no se "
                                               "puede comprobar.")
                                    .arg(ArchivoManifiesto)
                                + SinCambios);
    m.empresa = o.value(QStringLiteral("empresa")).toInt();
    m.nombre = o.value(QStringLiteral("nombre")).toString();
    m.fecha = o.value(QStringLiteral("fecha")).toString();
    m.version = o.value(QStringLiteral("version")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("ficheros")).toArray()) {
        const QJsonObject x = v.toObject();
        m.ficheros.append({x.value(QStringLiteral("nombre")).toString(), qint64(x.value(QStringLiteral("tamano")).toDouble(-1)),
                           x.value(QStringLiteral("sha256")).toString().toLatin1()});
    }
    return m;
}

QString nombreEmpresa(const QString& carpetaMaestra, int codigo, motor::Session* sesion)
{
    auto t = tablaEmpresas(carpetaMaestra, sesion);
    return t->locate(QStringLiteral("Codigo"), codigo) ? t->fieldByName(QStringLiteral("Nombre"))->asString() : QString();
}

CopiaVerificada verificarCopia(const QString& origen, motor::Session* sesion)
{
    const QString B = conBarra(origen);
    const QString nb = QDir::toNativeSeparators(origen);
    auto rechazo = [](const QString& m) { return ErrorRestauracion(m + SinCambios); };
    const RegistroCopia reg = leerRegistro(origen);
    const Manifiesto man = leerManifiesto(origen);
    if (!reg.valido() && !man.existe)
        throw rechazo(QStringLiteral("La carpeta %1 no contiene una copia de seguridad (falta el fichero CS.ini o no "
                                     "indica la empresa).")
                          .arg(nb));
    CopiaVerificada c;
    c.conManifiesto = man.existe;
    if (man.existe) {
        // The manifest covers the record too: an edited CS.ini fails below.
        c.empresa = man.empresa;
        c.nombre = man.nombre;
        QStringList listados;
        for (const FicheroManifiesto& f : man.ficheros) {
            listados << f.nombre.toLower();
            const QFileInfo fi(B + f.nombre);
            if (f.nombre.contains(QLatin1Char('/')) || f.nombre.contains(QLatin1Char('\\')) || !fi.isFile())
                throw rechazo(QStringLiteral("La copia de seguridad de %1 está incompleta: falta el fichero %2. "
                                             "Puede que se interrumpiera mientras se hacía; use otra copia.")
                                  .arg(nb, f.nombre));
            if (fi.size() != f.tamano || sha256(B + f.nombre) != f.sha256)
                throw rechazo(QStringLiteral("La copia de seguridad de %1 no es válida: el fichero %2 no es el que "
                                             "se copió (ha cambiado o está incompleto). Use otra copia.")
                                  .arg(nb, f.nombre));
            if (esTablaEmpresa(f.nombre))
                c.ficheros << f.nombre;
            else if (ajustesEmpresa().contains(f.nombre, Qt::CaseInsensitive))
                c.ajustes << f.nombre;
        }
        // A table file of the company beside the listed ones is not this
        // backup's: a mix of two backups.
        for (const QString& n : tablasDe(origen))
            if (!listados.contains(n.toLower()))
                throw rechazo(QStringLiteral("La copia de seguridad de %1 no es válida: el fichero %2 no está en su "
                                             "manifiesto. Use otra copia.")
                                  .arg(nb, n));
    } else {
        // An older version's backup: its record alone, which must agree with itself.
        ArchivoIni f(B + ini::ArchivoCopia);
        const int ruta = f.leeEntero(ini::Empresa, ini::Ruta, reg.id);
        if (reg.id != ruta)
            throw rechazo(QStringLiteral("El fichero CS.ini de la copia de seguridad de %1 no es coherente: indica las "
                                         "empresas %2 y %3. Use otra copia.")
                              .arg(nb)
                              .arg(reg.id)
                              .arg(ruta));
        c.empresa = reg.id;
        c.nombre = reg.nombre;
        c.ficheros = tablasDe(origen);
    }
    if (c.empresa < 1)
        throw rechazo(QStringLiteral("La copia de seguridad de %1 indica un código de empresa no válido (%2).")
                          .arg(nb)
                          .arg(c.empresa));
    for (const QString& t : esquema::tablasEmpresa()) {
        // A backup made before the commission ledger has none of its tables;
        // they are created empty when the company is opened.
        if (esquema::tablasLiquidacion().contains(t))
            continue;
        const QString fichero = esquema::tabla(t).fichero;
        if (!c.ficheros.contains(fichero, Qt::CaseInsensitive))
            throw rechazo(QStringLiteral("La copia de seguridad está incompleta: falta la tabla %1.").arg(fichero));
    }
    // The structural check, on read-only connections: the backup folder is
    // never written. The full check runs on the copies before the swap.
    for (const QString& n : c.ficheros) {
        const QString r = esTabla(B + n) ? motor::quickCheck(B + n) : QStringLiteral("no es una tabla");
        if (r != QLatin1String("ok"))
            throw rechazo(QStringLiteral("No se ha podido restaurar la copia de seguridad: la tabla %1 de la copia "
                                         "está dañada.\n%2")
                              .arg(n, r));
    }
    return c;
}

QString textoOtraEmpresa(const CopiaVerificada& c, const QString& nombreActual)
{
    return QStringLiteral("La copia de seguridad es de la empresa %1 - %2, pero la empresa %1 de esta carpeta de datos "
                          "es %3.\n\n¿Desea reemplazar los datos de la empresa %1 - %3 por los de la copia de la "
                          "empresa %1 - %2?")
        .arg(c.empresa)
        .arg(c.nombre, nombreActual);
}

QString textoSinManifiesto(const CopiaVerificada& c)
{
    return QStringLiteral("La copia de seguridad de la empresa %1 - %2 la hizo una versión anterior del programa y no "
                          "tiene manifiesto: no se puede comprobar que esté completa, aunque sus tablas están sanas.\n\n"
                          "¿Desea restaurarla?")
        .arg(c.empresa)
        .arg(c.nombre);
}

namespace {

// Files of a staging folder that are not the company's.
bool esMarcaDeTrabajo(const QString& nombre)
{
    return nombre == MarcaCompleta || nombre == CerrojoEnCurso;
}

// Puts a staging folder marked complete into T: renamed to T when T is
// missing, otherwise its files renamed over T's one by one (a kill in between
// is finished by running this again). False when a file could not be moved.
bool moverPreparada(const QString& preparada, const QString& T)
{
    if (!QFileInfo(T).isDir())
        return renombrar(preparada, T);
    bool todo = true;
    const QDir p(preparada), t(T);
    const QStringList hay = t.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : p.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        // Nor the staging folder's own engine files (its hidden main database,
        // journals): T keeps its own.
        if (esMarcaDeTrabajo(n) || n.startsWith(QLatin1String(".Transacciones.db"), Qt::CaseInsensitive)
            || n.endsWith(QLatin1String("-journal"), Qt::CaseInsensitive)
            || n.endsWith(QLatin1String("-wal"), Qt::CaseInsensitive) || n.endsWith(QLatin1String("-shm"), Qt::CaseInsensitive))
            continue;
        // The same table in another case is replaced, never doubled.
        QString destino = n;
        for (const QString& e : hay)
            if (e.compare(n, Qt::CaseInsensitive) == 0)
                destino = e;
        // A journal of the replaced file would be played back into the new one.
        for (const char* ext : {"-journal", "-wal", "-shm"})
            QFile::remove(t.filePath(destino + QLatin1String(ext)));
        if (!renombrar(p.filePath(n), t.filePath(destino)))
            todo = false;
    }
    return todo;
}

// Finishes (complete) or drops (not complete) the creation or import staging
// folders of T; false while a live one is at work.
bool recuperarPreparadas(const QString& T)
{
    for (const QString& ext : {ExtCreando, ExtImportando}) {
        const QString P = T + ext;
        if (!QFileInfo(P).isDir())
            continue;
        if (plataforma::probarCerrojo(conBarra(P) + CerrojoEnCurso) != plataforma::EstadoCerrojo::Libre)
            return false;
        if (QFileInfo::exists(conBarra(P) + MarcaCompleta) && !moverPreparada(P, T))
            continue;   // left for a person to see: some file could not be moved
        QDir(P).removeRecursively();
    }
    return true;
}

} // namespace

struct Preparacion::Cerrojo {
    plataforma::CerrojoFichero c;
};

Preparacion::~Preparacion()
{
    if (m_hecha)
        return;
    m_cerrojo.reset();
    QDir(m_preparada).removeRecursively();
}

Preparacion::Preparacion(const QString& carpetaEmpresa, const QString& extension)
    : m_destino(QDir::cleanPath(QDir::fromNativeSeparators(carpetaEmpresa))),
      m_preparada(m_destino + extension),
      m_cerrojo(std::make_unique<Cerrojo>())
{
    recuperarEmpresa(m_destino);
    const QString noSePuede = QStringLiteral("No se puede crear la carpeta %1. Compruebe el espacio libre y los "
                                             "permisos de la carpeta de datos.")
                                  .arg(QDir::toNativeSeparators(m_preparada));
    if (QFileInfo::exists(m_preparada)) {
        m_hecha = true;   // someone else's: never removed by this one
        throw ErrorCopia(QStringLiteral("La carpeta %1 está en uso por otro usuario. Inténtelo en otro momento.")
                             .arg(QDir::toNativeSeparators(m_preparada)));
    }
    if (!QDir().mkpath(m_preparada) || !m_cerrojo->c.tomar(conBarra(m_preparada) + CerrojoEnCurso)) {
        QDir(m_preparada).removeRecursively();
        m_hecha = true;
        throw ErrorCopia(noSePuede);
    }
}

QString Preparacion::carpeta() const
{
    return conBarra(m_preparada);
}

bool Preparacion::marcar()
{
    if (m_hecha)
        return true;
    {
        QFile marca(conBarra(m_preparada) + MarcaCompleta);
        if (!marca.open(QIODevice::WriteOnly) || !marca.flush())
            return false;
    }
    // From here on the files go in, now or at the next open.
    m_hecha = true;
    return true;
}

bool Preparacion::confirmar()
{
    if (!marcar())
        return false;
#ifdef Q_OS_WIN
    m_cerrojo->c.soltar();   // a folder with an open file cannot be renamed there
#endif
    const bool movida = moverPreparada(m_preparada, m_destino);
    m_cerrojo->c.soltar();
    if (movida) {
        QDir(m_preparada).removeRecursively();
        QFile::remove(conBarra(m_destino) + MarcaCompleta);
        QFile::remove(conBarra(m_destino) + CerrojoEnCurso);
    }
    return movida;
}

void recuperarEmpresa(const QString& carpetaEmpresa)
{
    QString T = QDir::cleanPath(QDir::fromNativeSeparators(carpetaEmpresa));
    if (!recuperarPreparadas(T))
        return;
    const QString P = T + ExtRestaurando, A = T + ExtAnterior;
    const bool hayP = QFileInfo(P).isDir(), hayA = QFileInfo(A).isDir();
    if (!hayP && !hayA) {
        if (QFileInfo::exists(conBarra(T) + MarcaCompleta) || QFileInfo::exists(conBarra(T) + CerrojoEnCurso)) {
            QFile::remove(conBarra(T) + MarcaCompleta);
            QFile::remove(conBarra(T) + CerrojoEnCurso);
        }
        return;
    }
    if (hayP && plataforma::probarCerrojo(conBarra(P) + CerrojoEnCurso) != plataforma::EstadoCerrojo::Libre)
        return;   // a live restore is at work
    if (!QFileInfo(T).isDir()) {
        // Killed between the two renames: the checked copy goes in; without
        // it, the old folder comes back.
        if (hayP && QFileInfo::exists(conBarra(P) + MarcaCompleta))
            renombrar(P, T);
        else if (hayA)
            renombrar(A, T);
    }
    if (!QFileInfo(T).isDir())
        return;   // nothing could be put back: leave every folder for a person to see
    QDir(P).removeRecursively();
    QDir(A).removeRecursively();
    QFile::remove(conBarra(T) + MarcaCompleta);
    QFile::remove(conBarra(T) + CerrojoEnCurso);
}

namespace {

// The restore into the company's schema on the server: the backup's files
// copied into a staging folder of this seat and checked again, then loaded in
// one transaction that first locks the company's tables and checks once more
// that no other seat has the company open. A failure or a kill before its
// commit leaves the server's rows as they were. The backup's settings files
// replace the company's settings rows in that same transaction.
QString restaurarEnServidor(const QString& origen, const CopiaVerificada& cv, const QString& T,
                            motor::Session* sesion, const AvisoFichero& aviso, const CopiaFichero& copiar)
{
    const QString privada = sesion->privateDir();
    QTemporaryDir obra(privada.isEmpty() ? QDir::tempPath() + QStringLiteral("/provenda-restaura-XXXXXX")
                                         : conBarra(privada) + QStringLiteral("restaura-XXXXXX"));
    if (!obra.isValid())
        throw ErrorRestauracion(QStringLiteral("No se puede crear una carpeta temporal para la restauración (%1). "
                                               "Compruebe el espacio libre.")
                                    .arg(obra.errorString())
                                + SinCambios);
    const QString P = conBarra(obra.path()), B = conBarra(origen);
    const Manifiesto man = leerManifiesto(origen);
    for (const QString& nombre : cv.ficheros + cv.ajustes) {
        if (aviso)
            aviso(nombre);
        QString fallo;
        try {
            if (copiar)
                copiar(B + nombre, P + nombre);
            else if (!QFile::copy(B + nombre, P + nombre))
                fallo = QStringLiteral("Compruebe el espacio libre de la carpeta %1.").arg(QDir::toNativeSeparators(obra.path()));
        } catch (const std::exception& e) {
            fallo = texto(e);
        }
        if (!fallo.isNull())
            throw ErrorRestauracion(QStringLiteral("No se ha podido restaurar la copia de seguridad: no se ha podido "
                                                   "copiar el fichero %1.\n%2")
                                        .arg(nombre, fallo)
                                    + SinCambios);
        for (const FicheroManifiesto& f : man.ficheros)
            if (!copiar && f.nombre == nombre && sha256(P + nombre) != f.sha256)
                throw ErrorRestauracion(QStringLiteral("No se ha podido restaurar la copia de seguridad: el fichero %1 "
                                                       "ha cambiado mientras se copiaba.")
                                            .arg(nombre)
                                        + SinCambios);
        if (cv.ajustes.contains(nombre))
            continue;
        // Checked on a connection of its own: the session's would name the server.
        const QString r = comprobarTabla(P + nombre, nullptr);
        if (r != QLatin1String("ok"))
            throw ErrorRestauracion(QStringLiteral("No se ha podido restaurar la copia de seguridad: la tabla %1 de la "
                                                   "copia está dañada.\n%2")
                                        .arg(nombre, r)
                                    + SinCambios);
    }
    servidor::OpcionesEmpresa o;
    o.conexion = sesion->server();
    o.empresa = cv.empresa;
    o.carpeta = P;
    o.bloqueadas = [&] { exigirEmpresaLibre(T, cv.empresa, cv.nombre, sesion); };
    try {
        servidor::carpetaAEmpresa(o);
    } catch (const ErrorRestauracion&) {
        throw;
    } catch (const std::exception& e) {
        throw ErrorRestauracion(QStringLiteral("No se ha podido restaurar la copia de seguridad en el servidor «%1»: %2")
                                    .arg(servidor::Conexion::servidorDe(o.conexion), texto(e))
                                + SinCambios);
    }
    return T;
}

} // namespace

QString restaurar(const QString& origen, const QString& carpetaMaestra, motor::Session* sesion,
                  const AvisoFichero& aviso, const CopiaFichero& copiar, const PreguntasRestauracion& preguntas)
{
    recuperarDestino(origen);
    const CopiaVerificada cv = verificarCopia(origen, sesion);
    const QString T = carpetaDestino(carpetaMaestra, cv.empresa);
    recuperarEmpresa(T);
    if (normalizada(origen) == normalizada(T))
        throw ErrorRestauracion(QStringLiteral("La copia de seguridad ya está en la carpeta de la empresa.") + SinCambios);
    if (!cv.conManifiesto && !(preguntas.sinManifiesto && preguntas.sinManifiesto(cv)))
        throw ErrorRestauracion(QStringLiteral("La copia de seguridad no tiene manifiesto (la hizo una versión anterior) "
                                               "y no se ha confirmado su restauración.")
                                + SinCambios);
    const QString actual = nombreEmpresa(carpetaMaestra, cv.empresa, sesion);
    if (!actual.isEmpty() && actual.compare(cv.nombre, Qt::CaseInsensitive) != 0
        && !(preguntas.otraEmpresa && preguntas.otraEmpresa(cv, actual)))
        throw ErrorRestauracion(QStringLiteral("La copia de seguridad es de la empresa %1 - %2 y la empresa %1 de esta "
                                               "carpeta de datos es %3: no se ha confirmado que se reemplace.")
                                    .arg(cv.empresa)
                                    .arg(cv.nombre, actual)
                                + SinCambios);

    // Seats registered on the company (lists included) are named; a seat that
    // holds a table without registering is still found by opening each alone.
    exigirEmpresaLibre(T, cv.empresa, cv.nombre, sesion);
    if (empresaEnUso(T, sesion))
        throw ErrorRestauracion(QStringLiteral("No se puede restaurar la copia de seguridad mientras otro usuario "
                                               "tenga abierta la empresa %1 - %2.\n\nPida a los demás usuarios que "
                                               "cierren la empresa e inténtelo de nuevo.")
                                    .arg(cv.empresa)
                                    .arg(cv.nombre)
                                + SinCambios);
    if (!conexionDe(sesion).isEmpty())
        return restaurarEnServidor(origen, cv, T, sesion, aviso, copiar);
    // Staging beside the company folder, on the same file system, so the swap
    // is a rename. Only the company's table files are copied.
    const QString preparada = T + ExtRestaurando;
    const QString P = conBarra(preparada);
    QDir(preparada).removeRecursively();
    plataforma::CerrojoFichero enCurso;
    if (!QDir().mkpath(preparada) || !enCurso.tomar(P + CerrojoEnCurso))
        throw ErrorRestauracion(QStringLiteral("No se puede crear la carpeta %1.").arg(QDir::toNativeSeparators(preparada))
                                + SinCambios);
    auto abandonar = [&](const QString& motivo) {
        enCurso.soltar();
        QDir(preparada).removeRecursively();
        throw ErrorRestauracion(motivo + SinCambios);
    };
    const Manifiesto man = leerManifiesto(origen);
    const QString B = conBarra(origen);
    for (const QString& nombre : cv.ficheros + cv.ajustes) {
        if (aviso)
            aviso(nombre);
        QString fallo;
        try {
            if (copiar) {
                copiar(B + nombre, P + nombre);
            } else if (!QFile::copy(B + nombre, P + nombre)) {
                fallo = QStringLiteral("Compruebe el espacio libre y los permisos de la carpeta %1.")
                            .arg(QDir::toNativeSeparators(carpetaMaestra));
            }
        } catch (const std::exception& e) {
            fallo = texto(e);
        }
        if (!fallo.isNull())
            abandonar(QStringLiteral("No se ha podido restaurar la copia de seguridad: no se ha podido copiar el "
                                     "fichero %1.\n%2")
                          .arg(nombre, fallo));
    }
    // The copies checked again: the backup may have changed under us.
    for (const QString& nombre : cv.ficheros + cv.ajustes) {
        if (!copiar) {
            for (const FicheroManifiesto& f : man.ficheros)
                if (f.nombre == nombre && sha256(P + nombre) != f.sha256)
                    abandonar(QStringLiteral("No se ha podido restaurar la copia de seguridad: el fichero %1 ha "
                                             "cambiado mientras se copiaba.")
                                  .arg(nombre));
        }
        if (cv.ajustes.contains(nombre))
            continue;
        const QString r = comprobarTabla(P + nombre, sesion);
        if (r != QLatin1String("ok"))
            abandonar(QStringLiteral("No se ha podido restaurar la copia de seguridad: la tabla %1 de la copia está "
                                     "dañada.\n%2")
                          .arg(nombre, r));
    }
    // The company's own record of its last backup stays with it.
    if (QFileInfo::exists(conBarra(T) + ini::ArchivoCopia))
        QFile::copy(conBarra(T) + ini::ArchivoCopia, P + ini::ArchivoCopia);
    else if (QFileInfo::exists(B + ini::ArchivoCopia))
        QFile::copy(B + ini::ArchivoCopia, P + ini::ArchivoCopia);
    // So do the files about this folder rather than its data, and the
    // settings a backup does not carry (an older backup): without them the
    // register would fall back to its defaults.
    QStringList seQuedan = propiosDeLaCarpeta();
    seQuedan.removeAll(ini::ArchivoCopia);
    for (const QString& n : ajustesEmpresa())
        if (!cv.ajustes.contains(n, Qt::CaseInsensitive))
            seQuedan << n;
    for (const QString& n : seQuedan)
        if (QFileInfo::exists(conBarra(T) + n) && !QFile::copy(conBarra(T) + n, P + n))
            abandonar(QStringLiteral("No se puede copiar el fichero %1 de la empresa a la carpeta %2. Compruebe el "
                                     "espacio libre.")
                          .arg(n, QDir::toNativeSeparators(preparada)));
    {
        QFile marca(P + MarcaCompleta);
        if (!marca.open(QIODevice::WriteOnly) || !marca.flush())
            abandonar(QStringLiteral("No se puede escribir en la carpeta %1.").arg(QDir::toNativeSeparators(preparada)));
    }

    // The swap: the current folder steps aside, the staged one takes its
    // name, and only then is the old one removed. A kill in between is
    // finished by recuperarEmpresa() (the staged folder is marked complete).
    const QString anterior = T + ExtAnterior;
    const bool habia = QFileInfo(T).isDir();
    if (habia) {
        QDir(anterior).removeRecursively();
        if (!renombrar(T, anterior))
            abandonar(QStringLiteral("No se ha podido reemplazar la carpeta %1 (puede estar en uso).")
                          .arg(QDir::toNativeSeparators(T)));
    }
#ifdef Q_OS_WIN
    enCurso.soltar();   // a folder with an open file cannot be renamed there
#endif
    if (!renombrar(preparada, T)) {
        if (habia)
            renombrar(anterior, T);
        abandonar(QStringLiteral("No se ha podido reemplazar la carpeta %1.").arg(QDir::toNativeSeparators(T)));
    }
    enCurso.soltar();
    QDir(anterior).removeRecursively();
    QFile::remove(conBarra(T) + MarcaCompleta);
    QFile::remove(conBarra(T) + CerrojoEnCurso);
    return T;
}

bool recrearEmpresa(const QString& origen, const QString& carpetaMaestra, motor::Session* sesion, int codigo)
{
    const QString archivo = conBarra(origen) + ini::ArchivoCopia;
    ArchivoIni f(archivo);
    const QString& E = ini::Empresa;
    if (codigo == 0) {
        const Manifiesto m = leerManifiesto(origen);
        codigo = m.existe ? m.empresa : f.leeEntero(E, ini::ID, 0);
    }
    const int id = codigo;
    if (id < 1)
        return false;
    auto t = tablaEmpresas(carpetaMaestra, sesion);
    if (t->locate(QStringLiteral("Codigo"), id))
        return false;
    const QDate hoy = QDate::currentDate();
    t->insert();
    auto campo = [&](const char* n) { return t->fieldByName(QString::fromLatin1(n)); };
    auto texto = [&](const char* n, const QString& clave) {
        const QString v = f.leeCadena(E, clave, QString());
        if (!v.isEmpty())
            campo(n)->setValue(v);
    };
    // The company's name goes to its field Nombre (the record's "Nombre").
    campo("Nombre")->setValue(f.leeCadena(E, ini::Nombre, QString()));
    campo("Codigo")->setValue(id);
    campo("Ficheros")->setValue(true);
    campo("FechaAlta")->setValue(f.leeFecha(E, ini::FechaAlta, hoy));
    campo("FechaBaja")->setValue(f.leeFecha(E, ini::FechaBaja, hoy));
    campo("Moneda")->setValue(f.leeCadena(E, ini::Moneda, ini::DefMonedaCopia));
    campo("Cambio")->setValue(f.leeReal(E, ini::Cambio, ini::DefCambioCopia));
    texto("Nota", ini::Nota);
    texto("CIF", ini::CIF);
    texto("Domicilio", ini::Domicilio);
    texto("Poblacion", ini::Poblacion);
    texto("Provincia", ini::Provincia);
    campo("CP")->setValue(f.leeReal(E, ini::CP, ini::DefCPCopia));
    texto("Telefono", ini::Telefono);
    texto("Fax", ini::Fax);
    texto("Email", ini::EMail);
    texto("RutaLogotipo", ini::Rutalogotipo);
    campo("AjustarTamano")->setValue(f.leeBooleano(E, ini::AjustarTamano, ini::DefAjustarTamanoCopia));
    t->post();
    return true;
}

} // namespace copia
