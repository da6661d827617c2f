#pragma once
// Backup and restore of a company folder, shared by the backup window and the
// command line (provenda-datos copia / restaura). No widgets here.
//
// A backup is one snapshot of the company's table files (every file read under
// a shared lock held on all of them at once), written into a staging folder
// inside the destination with the record "CS.ini" and, last, the manifest
// (name, size and SHA-256 of each file, the company, the date, the version).
// Only a complete staging folder replaces the backup files of the
// destination; a kill while they are replaced is finished the next time the
// folder is backed up into or restored from.
//
// A restore verifies the backup against its manifest and SQLite's integrity
// check before it touches anything, copies the company's table files into a
// staging folder beside the company folder and swaps it in with renames; what
// a killed restore leaves is finished or rolled back by recuperarEmpresa(),
// which every company open runs.
#include "core/Errores.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>

namespace motor {
class Session;
}

namespace copia {

// "500,00 MB", "2,00 GB", "512,00 KB": below 1 MiB in KB, up to 999 MiB in
// MB, above in GB (exactly 1 MiB is "1,00 MB", exactly 999 MiB "999,00 MB").
QString textoTamano(qint64 bytes);

// The folders a backup may not go to.
struct CarpetasProtegidas {
    QString empresa;   // the company folder (nothing inside it either)
    QString programa;  // the program folder
    QString maestra;   // the master folder (the program folder when this seat holds the data)
    QString red;       // the engine's NET folder
    QString temporal;  // this seat's TEMP folder
};
// Why a destination is refused (a Spanish sentence naming the folder), empty
// when it is allowed. Paths are compared after resolving symbolic links of the
// nearest existing folder; refused: an empty path, the master and program
// folders and anything inside the master folder or a company folder, NET,
// TEMP, the staging folders of backups and restores, the system's folders.
QString motivoDestinoRechazado(const QString& destino, const CarpetasProtegidas& protegidas);
// True when the destination is none of the protected folders, none of their
// template folders "tablas", nothing inside the company folder or another
// company's folder ("Emp" and a number under the master or program folder)
// and none of the system's own folders. Compared as resolved absolute paths.
bool destinoPermitido(const QString& destino, const CarpetasProtegidas& protegidas);

// Who makes the backup: written into the record.
struct DatosCopia {
    QString carpetaMaestra;   // holds Empresa.db
    int codigoEmpresa = 0;
    QString nombreEmpresa;
    QString usuario;          // the user type
};

// Writes (creates or updates key by key) the backup record into a file.
void escribirRegistro(const QString& archivo, const DatosCopia& datos, motor::Session* sesion = nullptr);

// What a backup record says.
struct RegistroCopia {
    bool existe = false;
    QString nombre;
    int id = 0;
    QDate fecha;
    QTime hora;
    QString usuario;
    bool valido() const { return existe && (!nombre.isEmpty() || id != 0); }
};
RegistroCopia leerRegistro(const QString& carpetaCopia);

// Called with each file name before it is copied.
using AvisoFichero = std::function<void(const QString& nombre)>;
// Copies one file (from, to); throws on failure. Empty: the engine's copy.
using CopiaFichero = std::function<void(const QString& de, const QString& a)>;

struct ResultadoCopia {
    QStringList copiados;
    QStringList fallidos;   // "name: reason"
    qint64 bytes = 0;
};

// Copies the company's table files in `origen` (one snapshot) into `destino`
// (created when missing) with the record and the manifest, replacing the
// backup files found there and leaving other files. All or nothing: on any
// failure the staging folder goes, the previous backup in `destino` stays as
// it was, and ErrorCopia says which file failed and why. The record is written
// into `origen` only after the backup is in place. With a session in server
// mode the tables are the company's rows on the server, read in one snapshot
// into table files made as the folder mode makes them, the settings rows into
// their files: the same backup, which either mode restores; `origen` then
// need not exist, and the record goes to the company's settings row.
ResultadoCopia hacerCopia(const QString& origen, const QString& destino, const DatosCopia& datos,
                          const AvisoFichero& aviso = {}, const CopiaFichero& copiar = {},
                          motor::Session* sesion = nullptr);

// A failed backup. The destination's previous backup is as it was.
class ErrorCopia : public Excepcion {
public:
    using Excepcion::Excepcion;
    QString clase() const override { return QStringLiteral("ErrorCopia"); }
};

// The manifest a backup ends with.
inline const QString ArchivoManifiesto = QStringLiteral("Manifiesto.json");
struct FicheroManifiesto {
    QString nombre;
    qint64 tamano = 0;
    QByteArray sha256;   // hex
};
struct Manifiesto {
    bool existe = false;
    int empresa = 0;
    QString nombre;
    QString fecha;       // ISO 8601, local time
    QString version;
    QList<FicheroManifiesto> ficheros;
};
// The manifest of a backup folder; existe false when it has none. Throws
// ErrorRestauracion when it cannot be read.
Manifiesto leerManifiesto(const QString& carpetaCopia);

// Finishes (or clears) what a killed backup left in `destino`.
void recuperarDestino(const QString& destino);

// A refused or failed restore. The company folder is as it was.
class ErrorRestauracion : public Excepcion {
public:
    using Excepcion::Excepcion;
    QString clase() const override { return QStringLiteral("ErrorRestauracion"); }
};

// The folder a backup is restored into: master + "Emp" + id (no final '/').
QString carpetaDestino(const QString& carpetaMaestra, int id);

// True when a live seat other than this session's has a table of the folder open.
bool empresaEnUso(const QString& carpetaEmpresa, motor::Session* sesion);
// The other live seats that have the company folder open, lists included
// ("user (machine)", as the connected-users list shows them).
QStringList otrosPuestos(const QString& carpetaEmpresa, motor::Session* sesion);

// Throws ErrorRestauracion naming the other seats while any has the company open.
void exigirEmpresaLibre(const QString& carpetaEmpresa, int id, const QString& nombre, motor::Session* sesion);

// What a backup folder holds, checked: its company (from the manifest, the
// record only for a backup without one), each table file against the
// manifest and SQLite's integrity check. Throws ErrorRestauracion naming
// what is wrong.
struct CopiaVerificada {
    int empresa = 0;
    QString nombre;
    bool conManifiesto = false;
    QStringList ficheros;   // the company's table files, as named in the backup
    QStringList ajustes;    // its settings files (RegistroFactura.ini), listed in the manifest
};
CopiaVerificada verificarCopia(const QString& origen, motor::Session* sesion = nullptr);

// The name the company `codigo` has in the master folder, empty when missing.
QString nombreEmpresa(const QString& carpetaMaestra, int codigo, motor::Session* sesion = nullptr);

// Questions a restore asks before it goes ahead; the answer true goes on.
struct PreguntasRestauracion {
    // A backup made by an older version, without a manifest.
    std::function<bool(const CopiaVerificada&)> sinManifiesto;
    // The company of that code in the master folder has another name.
    std::function<bool(const CopiaVerificada&, const QString& nombreActual)> otraEmpresa;
};
// The question text for a backup of another company, naming both.
QString textoOtraEmpresa(const CopiaVerificada& copia, const QString& nombreActual);
QString textoSinManifiesto(const CopiaVerificada& copia);

// Restores the backup in `origen` into its company folder under the master
// folder: verified first (verificarCopia); refused while another seat uses
// the company; the table files copied into a staging folder, checked again,
// then swapped in. The backup's settings files come with the tables; a
// backup without them (an older one) keeps the company's own, and the folder's
// own files (CS.ini, the register's wait for the service) always stay. Throws ErrorRestauracion (Spanish message ending with the
// assurance that the company was left unchanged) on any failure before the
// swap; a question answered No (or not asked: no handler) refuses too.
// With a session in server mode the checked copies are loaded into the
// company's schema in one transaction that first locks its tables and checks
// the other seats again, the backup's settings files into its settings rows
// in the same one: a failure or a kill leaves the server's rows as they
// were. Returns the restored folder.
QString restaurar(const QString& origen, const QString& carpetaMaestra, motor::Session* sesion,
                  const AvisoFichero& aviso = {}, const CopiaFichero& copiar = {},
                  const PreguntasRestauracion& preguntas = {});

// Finishes or rolls back what a killed restore, company creation or import
// left beside the company folder (their staging and replaced folders), unless
// a live one is at work on it. Every company open runs it.
void recuperarEmpresa(const QString& carpetaEmpresa);

// Files written into a company folder all at once (creation, import): they
// are written into a staging folder beside it (same file system), and only
// confirmar() puts them in: the staging folder becomes the company folder
// when there is none, otherwise each file is renamed over its namesake.
// Once marked complete a kill is finished by recuperarEmpresa(); before that
// the staging folder is dropped and the company folder is as it was.
class Preparacion {
public:
    // Finishes what an earlier one left, then makes the staging folder
    // (carpetaEmpresa + extension: ExtCreando, ExtImportando). Throws
    // ErrorCopia when it cannot be made.
    Preparacion(const QString& carpetaEmpresa, const QString& extension);
    ~Preparacion();   // not confirmed: the staging folder goes
    Preparacion(const Preparacion&) = delete;
    Preparacion& operator=(const Preparacion&) = delete;
    // The staging folder, with a final '/'.
    QString carpeta() const;
    // Marks the staging folder complete and moves it in. False when the mark
    // cannot be written (the company folder unchanged) or a file could not be
    // moved (the staging folder stays, finished at the next open).
    bool confirmar();
    // Only marks it complete: from then on the files go in, at the latest at
    // the next open of the company (for a new company whose record is written
    // between this and confirmar()).
    bool marcar();

private:
    QString m_destino, m_preparada;
    struct Cerrojo;
    std::unique_ptr<Cerrojo> m_cerrojo;
    bool m_hecha = false;
};
inline const QString ExtCreando = QStringLiteral(".creando");
inline const QString ExtImportando = QStringLiteral(".importando");

// Inserts the company of the backup record into Empresa.db when its code is
// missing; true when it was inserted. The code is the verified one (the
// manifest's); a code below 1 never creates a company.
bool recrearEmpresa(const QString& origen, const QString& carpetaMaestra, motor::Session* sesion = nullptr,
                    int codigo = 0);

// The result of SQLite's integrity check of a table file: "ok" or the problem.
// Run through the engine's connection (its collation orders the text keys);
// a file the engine does not take gets the structural check only.
QString comprobarTabla(const QString& fichero, motor::Session* sesion = nullptr);

} // namespace copia
