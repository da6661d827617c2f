/*
 * Keeps a company's settings files either as files in its folder or as rows of its schema's
 * _ajustes table. conexionDe() chooses between the two for every entry point. In server mode,
 * Lectura and cambia() copy the row into a fresh temporary directory, so callers always work on an
 * ordinary file path. cambia() writes the edited file back, or deletes the row when the file is
 * gone, inside one locked transaction. The row and file helpers move contents between a connection
 * and a folder without choosing a mode.
 */
#include "data/AjustesEmpresa.h"

#include "core/Errores.h"
#include "core/Ini.h"
#include "engine/Motor.h"
#include "registro/Registro.h"
#include "servidor/Conexion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace ajustes {

namespace {

// Quotes an SQL identifier, doubling any quote inside it.
QString comillas(const QString& n) { return QLatin1Char('"') + QString(n).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); }

// For emp0007 this gives "emp0007"._ajustes.
QString tabla(const QString& esquemaPg) { return comillas(esquemaPg) + QStringLiteral("._ajustes"); }

bool hayTabla(servidor::Conexion& c, const QString& esquemaPg)
{
    // to_regclass answers NULL instead of failing when the table or schema is missing, so such a
    // company reads as having no rows.
    return c.ejecuta(QStringLiteral("SELECT to_regclass($1) IS NOT NULL"), {tabla(esquemaPg)}).logico(0, 0);
}

std::optional<QByteArray> leeFila(servidor::Conexion& c, const QString& esquemaPg, const QString& archivo)
{
    if (!hayTabla(c, esquemaPg))
        return std::nullopt;
    const servidor::Resultado r =
        c.ejecuta(QStringLiteral("SELECT contenido FROM %1 WHERE archivo = $1").arg(tabla(esquemaPg)), {archivo});
    if (r.filas() == 0)
        return std::nullopt;
    // The column is text; its content is returned as UTF-8 bytes.
    return r.texto(0, 0).toUtf8();
}

QByteArray leeEntero(const QString& ruta, bool* existe)
{
    QFile f(ruta);
    *existe = f.open(QIODevice::ReadOnly);
    return *existe ? f.readAll() : QByteArray();
}

QTemporaryDir temporal()
{
    // QTemporaryDir replaces XXXXXX with a unique suffix and removes the directory when the object
    // is destroyed.
    return QTemporaryDir(QDir::tempPath() + QStringLiteral("/provenda-ajustes-XXXXXX"));
}

} // namespace

const QStringList& archivosEmpresa()
{
    static const QStringList a{registro::ArchivoAjustes, registro::ArchivoEspera, ini::ArchivoCopia};
    return a;
}

QString sqlTabla(const QString& esquemaPg)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (archivo text PRIMARY KEY, contenido text NOT NULL)")
        .arg(tabla(esquemaPg));
}

QString esquemaDeCarpeta(const QString& carpetaEmpresa)
{
    // As the engine maps a company folder to its schema.
    static const QRegularExpression empresa(QStringLiteral("^emp(\\d{1,9})$"));
    // Trailing slashes are dropped and case ignored, so ".../Emp7/" gives "emp7" and then
    // "emp0007". Numbers longer than four digits keep all their digits.
    const QString nombre = QFileInfo(QDir::cleanPath(QDir::fromNativeSeparators(carpetaEmpresa))).fileName().toLower();
    const auto m = empresa.match(nombre);
    return m.hasMatch() ? QStringLiteral("emp%1").arg(m.captured(1).toInt(), 4, 10, QLatin1Char('0')) : QString();
}

QString conexionDe(const QString& carpetaEmpresa, motor::Session* sesion)
{
    motor::Session* s = sesion ? sesion : motor::Session::defaultSession();
    // No session, a session without a server, or a folder that is no company's all mean folder
    // mode.
    if (!s || s->server().isEmpty() || esquemaDeCarpeta(carpetaEmpresa).isEmpty())
        return {};
    return s->server();
}

Lectura::Lectura(const QString& carpetaEmpresa, const QString& archivo, motor::Session* sesion)
{
    const QString cadena = conexionDe(carpetaEmpresa, sesion);
    if (cadena.isEmpty()) {
        m_ruta = QDir(carpetaEmpresa).filePath(archivo);
        return;
    }
    // The temporary directory lives as long as this object, so ruta() stays usable until then.
    // Without a row the directory stays empty and existe() answers false.
    m_temporal.emplace(temporal());
    m_ruta = QDir(m_temporal->path()).filePath(archivo);
    servidor::Conexion c(cadena);
    if (const auto contenido = leeFila(c, esquemaDeCarpeta(carpetaEmpresa), archivo))
        escribeFichero(m_temporal->path(), archivo, *contenido);
}

bool Lectura::existe() const { return QFileInfo(m_ruta).isFile(); }

void cambia(const QString& carpetaEmpresa, const QString& archivo, const std::function<void(const QString& ruta)>& cambio,
            motor::Session* sesion)
{
    const QString cadena = conexionDe(carpetaEmpresa, sesion);
    if (cadena.isEmpty()) {
        // The file as always. Seats of this program also take turns on a
        // lock file beside it, so a value set only when missing is set once;
        // one that cannot be had in time (a stale lock on a share) does not
        // stop the write, which QSettings then merges key by key as before.
        const QString ruta = QDir(carpetaEmpresa).filePath(archivo);
        QLockFile turno(ruta + QStringLiteral(".cambio.lock"));
        // A lock older than 30 seconds is treated as stale, and a seat waits at most 10 seconds
        // for its turn.
        turno.setStaleLockTime(30000);
        // No lock is tried for a missing folder; cambio runs either way.
        const bool conTurno = QDir(carpetaEmpresa).exists() && turno.tryLock(10000);
        cambio(ruta);
        if (conTurno)
            turno.unlock();
        return;
    }
    const QString esquema = esquemaDeCarpeta(carpetaEmpresa);
    servidor::Conexion c(cadena);
    // The transaction starts first so the advisory lock below is released by COMMIT or ROLLBACK,
    // with no explicit unlock.
    c.ejecutaTexto(QStringLiteral("BEGIN"));
    try {
        // One writer of the company's settings at a time, even while the
        // row does not exist yet: the read below sees the last one's commit.
        c.ejecuta(QStringLiteral("SELECT pg_advisory_xact_lock($1)"),
                  {servidor::huella64(QByteArrayLiteral("provenda:ajustes:") + esquema.toUtf8())});
        // Checked under the lock, before anything is created.
        if (!c.ejecuta(QStringLiteral("SELECT to_regnamespace($1) IS NOT NULL"), {esquema}).logico(0, 0))
            throw EDatabaseError(QStringLiteral("La empresa de la carpeta %1 no está en el servidor «%2».")
                                     .arg(QDir::toNativeSeparators(carpetaEmpresa), c.servidor()));
        // A layout made before the table had it: made here, under the lock.
        if (!hayTabla(c, esquema))
            c.ejecutaTexto(sqlTabla(esquema));
        QTemporaryDir t = temporal();
        const QString ruta = QDir(t.path()).filePath(archivo);
        if (const auto contenido = leeFila(c, esquema, archivo))
            escribeFichero(t.path(), archivo, *contenido);
        cambio(ruta);
        bool existe = false;
        // Whatever cambio left is read back. If cambio removed the file, the row is deleted.
        const QByteArray nuevo = leeEntero(ruta, &existe);
        if (existe)
            escribeFila(c, esquema, archivo, nuevo);
        else
            c.ejecuta(QStringLiteral("DELETE FROM %1 WHERE archivo = $1").arg(tabla(esquema)), {archivo});
        c.ejecutaTexto(QStringLiteral("COMMIT"));
    } catch (...) {
        // Rolls back only on a live connection, and a failed rollback is swallowed so the original
        // exception reaches the caller.
        if (c.conectada())
            try { c.ejecutaTexto(QStringLiteral("ROLLBACK")); } catch (...) {}
        throw;
    }
}

bool hayEmpresa(const QString& carpetaEmpresa, motor::Session* sesion)
{
    if (conexionDe(carpetaEmpresa, sesion).isEmpty())
        return QDir(carpetaEmpresa).exists();
    motor::Session* s = sesion ? sesion : motor::Session::defaultSession();
    // s is not null here, because conexionDe answered non-empty only with a session.
    return s->storeExists(carpetaEmpresa);
}

QString textoDe(const QByteArray& contenido)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString t = utf8.decode(contenido);
    // Latin-1 maps every byte to a character, so an 8-bit file decodes without loss.
    return utf8.hasError() ? QString::fromLatin1(contenido) : t;
}

QList<QPair<QString, QByteArray>> leeFilas(servidor::Conexion& c, const QString& esquemaPg)
{
    QList<QPair<QString, QByteArray>> r;
    if (!hayTabla(c, esquemaPg))
        return r;
    const servidor::Resultado f =
        c.ejecuta(QStringLiteral("SELECT archivo, contenido FROM %1 ORDER BY archivo").arg(tabla(esquemaPg)));
    for (int i = 0; i < f.filas(); ++i)
        r.append({f.texto(i, 0), f.texto(i, 1).toUtf8()});
    return r;
}

void escribeFila(servidor::Conexion& c, const QString& esquemaPg, const QString& archivo, const QByteArray& contenido)
{
    // An upsert on the key archivo: writing the same file again replaces its content.
    c.ejecuta(QStringLiteral("INSERT INTO %1 (archivo, contenido) VALUES ($1, $2) "
                             "ON CONFLICT (archivo) DO UPDATE SET contenido = excluded.contenido")
                  .arg(tabla(esquemaPg)),
              {archivo, textoDe(contenido)});
}

QList<QPair<QString, QByteArray>> leeFicheros(const QString& carpeta, const QStringList& archivos)
{
    QList<QPair<QString, QByteArray>> r;
    const QStringList hay = QDir(carpeta).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& a : archivos) {
        // The exact name first, as the program writes it; an old file's case may differ.
        QString nombre = hay.contains(a) ? a : QString();
        for (qsizetype i = 0; nombre.isEmpty() && i < hay.size(); ++i)
            if (hay[i].compare(a, Qt::CaseInsensitive) == 0)
                nombre = hay[i];
        // Files absent from the folder are skipped; one present but unreadable throws.
        if (nombre.isEmpty())
            continue;
        bool existe = false;
        const QByteArray contenido = leeEntero(QDir(carpeta).filePath(nombre), &existe);
        if (!existe)
            throw EInOutError(QStringLiteral("No se puede leer el fichero %1.")
                                  .arg(QDir::toNativeSeparators(QDir(carpeta).filePath(nombre))));
        r.append({a, contenido});
    }
    return r;
}

void escribeFichero(const QString& carpeta, const QString& archivo, const QByteArray& contenido)
{
    QSaveFile f(QDir(carpeta).filePath(archivo));
    // QSaveFile writes to a temporary file and renames it only on commit(). A short write or
    // failed commit therefore leaves the old file as it was and throws.
    if (!f.open(QIODevice::WriteOnly) || f.write(contenido) != contenido.size() || !f.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el fichero %1: %2")
                              .arg(QDir::toNativeSeparators(QDir(carpeta).filePath(archivo)), f.errorString()));
}

} // namespace ajustes
