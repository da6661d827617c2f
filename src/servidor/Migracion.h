#pragma once
// Migration of a whole master folder (master tables and every company) to a
// server, and of a server back to a folder. Each side is a master folder or
// a libpq connection string. The target must be empty unless reemplazar;
// a kill at any moment leaves it unchanged or complete: a server target is
// written in one transaction, a folder target is built in a hidden sibling
// folder and renamed into place (swapped atomically when replacing).
// Row counts and the sums of every amount column of every table are compared
// between source and target before the target is committed. Each company's
// settings files (data/AjustesEmpresa.h) go with it: files of its folder,
// rows of its schema's _ajustes on a server.
// Tests set PROVENDA_MIGRA_ESPERA=<table> to stop 30 s after copying that
// table (a migration, or one company's copy below), so that a kill lands in
// the middle of the copy.
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace servidor {

struct OpcionesMigra {
    QString origen;
    QString destino;
    bool reemplazar = false;
    std::function<void(const QString&)> progreso;   // Spanish lines (stderr in the tool)
};

struct ResumenTabla {
    int empresa = 0;                       // 0: a master table
    QString tabla;                         // "Venta"
    qint64 filas = 0;
    // Amount column -> sum in its unit (whole pesetas, euro cents).
    QList<QPair<QString, qint64>> sumas;
    bool operator==(const ResumenTabla&) const = default;
};

struct ResultadoMigra {
    QList<ResumenTabla> tablas;            // as verified in the target
    QList<int> empresas;
    qint64 filas = 0;
    qint64 redondeados = 0;                // amounts with more decimals than their unit
};

// Throws Excepcion (Spanish) when refused or failed; the target then unchanged.
ResultadoMigra migra(const OpcionesMigra& opciones);

// One company between the server and a folder of its table files (backups
// and their restores), with the same copy and the same checks.
struct OpcionesEmpresa {
    QString conexion;
    int empresa = 0;
    QString carpeta;
    std::function<void(const QString& fichero)> aviso;   // each table file, before it is copied
    // carpetaAEmpresa: runs once the company's tables are locked on the
    // server and before any row is replaced; throwing abandons.
    std::function<void()> bloqueadas;
};
struct ResultadoEmpresa {
    QList<ResumenTabla> tablas;            // as verified in the target
    qint64 filas = 0;
    qint64 redondeados = 0;
};
// Writes the company's tables, read in one snapshot of the server, into new
// table files in `carpeta` made as the folder mode makes them (its keys,
// indexes and sort keys), and its settings rows into their files. The caller
// owns the folder.
ResultadoEmpresa empresaACarpeta(const OpcionesEmpresa& opciones);
// Replaces every row of the company on the server by the table files in
// `carpeta` (a table without its file is left empty), and the settings rows
// of the settings files found there (the others kept), in one transaction:
// a failure or a kill before its commit leaves the old rows. Its schema is
// made when the server has none.
ResultadoEmpresa carpetaAEmpresa(const OpcionesEmpresa& opciones);

} // namespace servidor
