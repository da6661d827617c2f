#pragma once
// Backup and restore of a company folder, shared by the backup window and the
// command line (provenda-datos copia / restaura). No widgets here.
//
// A backup copies every file of the company folder (table files through the
// engine's online backup) into the destination and writes the backup record
// "CS.ini" into both folders. A restore is staged: the backup is copied into a
// folder beside the company folder, every table is checked, and only then is
// it swapped in; the replaced folder is removed after the swap.
#include "core/Errores.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>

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
};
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

// Copies every file directly in `origen` into `destino` (created when
// missing), replacing same-named files and leaving the others. A file that
// fails is listed and the copy goes on. The record is written into `origen`
// before and into `destino` after. Throws EInOutError when the destination
// cannot be created or a record cannot be written.
ResultadoCopia hacerCopia(const QString& origen, const QString& destino, const DatosCopia& datos,
                          const AvisoFichero& aviso = {}, const CopiaFichero& copiar = {},
                          motor::Session* sesion = nullptr);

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

// Restores the backup in `origen` into its company folder under the master
// folder: refused while another seat uses the company; copied into a staging
// folder, every table file checked with SQLite's integrity check, then swapped
// in. Throws ErrorRestauracion (Spanish message ending with the assurance
// that the company was left unchanged) on any failure before the swap.
// Returns the restored folder.
QString restaurar(const QString& origen, const QString& carpetaMaestra, motor::Session* sesion,
                  const AvisoFichero& aviso = {}, const CopiaFichero& copiar = {});

// Inserts the company of the backup record into Empresa.db when its code is
// missing; true when it was inserted.
bool recrearEmpresa(const QString& origen, const QString& carpetaMaestra, motor::Session* sesion = nullptr);

// The result of SQLite's integrity check of a table file: "ok" or the problem.
// Run through the engine's connection (its collation orders the text keys);
// a file the engine does not take gets the structural check only.
QString comprobarTabla(const QString& fichero, motor::Session* sesion = nullptr);

} // namespace copia
