#pragma once
// A company's settings files (RegistroFactura.ini, RegistroEnvio.ini,
// CS.ini): in folder mode the files themselves in the company folder, as
// always; on a server, rows of the table _ajustes of the company's schema
// (file name, text), shared by every seat. Callers keep reading and writing
// the INI text with QSettings or ArchivoIni, on the path this gives them.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

namespace motor {
class Session;
}
namespace servidor {
class Conexion;
}

namespace ajustes {

// The files that are a company's settings rather than its tables.
const QStringList& archivosEmpresa();

// CREATE TABLE IF NOT EXISTS of the settings table in a company's schema.
QString sqlTabla(const QString& esquemaPg);

// The server a company folder's settings live on: the connection string of
// the session (nullptr: the default session) when it is in server mode and
// the folder is a company's ("…/Emp7"); empty otherwise (the files).
QString conexionDe(const QString& carpetaEmpresa, motor::Session* sesion = nullptr);
// The company schema of a company folder ("…/Emp7" → "emp0007"); empty when
// the folder's name is no company's.
QString esquemaDeCarpeta(const QString& carpetaEmpresa);

// A settings file to read: in folder mode ruta() is the file itself; on a
// server, a private copy of the row made now (gone with this object). A
// missing row, table or schema reads as a missing file.
class Lectura {
public:
    Lectura(const QString& carpetaEmpresa, const QString& archivo, motor::Session* sesion = nullptr);
    const QString& ruta() const { return m_ruta; }
    bool existe() const;

private:
    std::optional<QTemporaryDir> m_temporal;
    QString m_ruta;
};

// Changes a settings file: cambio edits the file at the path it is given. In
// folder mode that is the file itself, exactly as before (the seats taking
// turns on a lock file beside it while they change it). On a server it is
// a private copy of the row, read and written back in one transaction that
// holds the company's settings lock: two seats changing keys at once keep
// both changes, and a value set only when missing is set once. Throws the
// server's error (nothing written) when it fails.
void cambia(const QString& carpetaEmpresa, const QString& archivo, const std::function<void(const QString& ruta)>& cambio,
            motor::Session* sesion = nullptr);

// Whether the company's store exists: its folder, or on a server its schema.
bool hayEmpresa(const QString& carpetaEmpresa, motor::Session* sesion = nullptr);

// Rows on a connection (backups, restores, migration): inside the caller's
// transaction when it has one. Text is stored as UTF-8; a file that is not
// valid UTF-8 (an old 8-bit one) is taken as Latin-1.
QString textoDe(const QByteArray& contenido);
QList<QPair<QString, QByteArray>> leeFilas(servidor::Conexion& c, const QString& esquemaPg);
void escribeFila(servidor::Conexion& c, const QString& esquemaPg, const QString& archivo, const QByteArray& contenido);

// Files of archivosEmpresa() in a folder, and writing them (each whole, or
// not at all).
QList<QPair<QString, QByteArray>> leeFicheros(const QString& carpeta, const QStringList& archivos = archivosEmpresa());
void escribeFichero(const QString& carpeta, const QString& archivo, const QByteArray& contenido);

} // namespace ajustes
