#pragma once
// provenda-datos: creates a master folder (master tables, the template folder
// "tablas", a first administrator) and adds demo companies to it.
// Failures throw Excepcion with a Spanish message; nothing already in the
// folder is ever overwritten.
#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>

namespace motor { class Session; }

namespace herramienta {

// The data a command works on: a master folder, or a PostgreSQL server named
// by a libpq connection string or service name in its place. Code after
// abreOrigen names folders in both modes: on a server the tool's seat maps
// `maestra` to the master schema and carpetaEmpresa(N) to company N's.
struct Origen {
    QString maestra;    // absolute, ending in '/'; on a server, a fixed pseudo folder
    QString conexion;   // the connection string; empty for a folder
    QString servidor;   // the host as messages name it; empty for a folder
    motor::Session* sesion = nullptr;   // the tool's seat, also the default session while it lives
    bool enServidor() const { return !conexion.isEmpty(); }
    QString carpetaEmpresa(int codigo) const;
    // Throws unless company `codigo` has its data (its folder, or its schema
    // on the server), with a message that names the folder or the server.
    void compruebaEmpresa(int codigo) const;
    std::shared_ptr<void> vida;   // keeps the seat open; closed with the last copy
};

// The master folder a server session stands for (no such folder is used).
extern const char* const MaestraServidor;

// Opens the tool's seat on CARPETA|CONEXION (a seat on the folder's NET, or
// the server's seat lock) and checks that it holds the master tables: a
// folder without Empresa.db ("no es una carpeta maestra"), a server without
// the layout, or an unreachable server throws Excepcion naming it.
Origen abreOrigen(const QString& carpetaOConexion);

struct OpcionesCrear {
    QString carpeta;
    QString codigo = QStringLiteral("ADM");
    QString nombre = QStringLiteral("Administrador");
    QString clave;            // empty: no password; stored hashed
};

// Creates Empresa.db, Usuario.DB and "tablas" with the nine empty company
// tables, and the first user of type "Administrador". Refuses a folder that
// already holds any master or template table.
void crear(const OpcionesCrear& opciones);

struct ResultadoDemo {
    int codigo = 0;           // company code
    QString carpeta;          // its folder (master folder + "Emp" + code)
    QString nombre;
    int comerciales = 0, clientes = 0, aparatos = 0, plus = 0;
    int ventas = 0, cobros = 0, gastos = 0, extras = 0, facturas = 0;
    int usuariosNuevos = 0;
    QDate desde, hasta;       // the first and last day of its records
};

struct OpcionesDemo {
    int escala = 1;
    // The 2004 company in pesetas instead of the present one in euros.
    bool pesetas = false;
    // The present company's last day (invalid: today); its records fall in
    // the 15 months that end on it, the last few of each kind on that day.
    QDate hasta;
};

// Adds a demo company with the next free code (Emp1 first, then Emp2, ...;
// a code whose folder already exists is skipped), deterministic for a code,
// a scale and, in euros, the last day. Scale 1: about 500 sales; the record
// counts grow linearly. Adds the demo users only to a folder that has no
// users yet.
ResultadoDemo demo(const QString& carpetaMaestra, const OpcionesDemo& opciones);
// The 2004 company in pesetas: the fixed data the reference files of the
// tests and the benchmarks are taken from.
ResultadoDemo demo(const QString& carpetaMaestra, int escala);

// The demo users (code, name, type, password; empty password: none).
struct UsuarioDemo { const char* codigo; const char* nombre; const char* tipo; const char* clave; };
extern const UsuarioDemo UsuariosDemo[5];

// Backup of company `codigo` of a master folder into `destino`, as the backup
// window makes it (same refused destinations, same record "CS.ini", same
// manifest). Throws Excepcion when refused or failed, the destination's
// previous backup then left as it was.
struct ResultadoCopia {
    QString origen;
    QString destino;
    QStringList copiados;
    QStringList fallidos;
    qint64 bytes = 0;
};
ResultadoCopia copia(const QString& carpetaMaestra, int codigo, const QString& destino);

// Restore of the backup in `origen` into its company folder of a master
// folder (verified against its manifest, staged, checked, swapped),
// recreating the company's record when it is missing. Throws Excepcion when
// refused or failed (the company unchanged).
struct ResultadoRestauracion {
    int codigo = 0;
    QString nombre;
    QString carpeta;
    bool empresaCreada = false;
};
// What the user confirmed on the command line: a backup without a manifest
// (an older version's), and the name of the company a backup of another
// company of the same code replaces (it must be that company's name).
struct ConfirmacionesRestaura {
    bool sinManifiesto = false;
    QString reemplaza;
};
ResultadoRestauracion restaura(const QString& carpetaMaestra, const QString& origen,
                               const ConfirmacionesRestaura& confirmaciones = {});

} // namespace herramienta
