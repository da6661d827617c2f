#pragma once
// Server mode inside the engine: a session's seat and locks, and a database's
// connection, on a PostgreSQL server. A session in server mode maps folders to
// schemas, so code above the engine names folders as in folder mode: the
// master folder stands for the schema "maestra", a company folder inside it
// ("…/Emp0001") for "emp0001". Engine sources only.
#include "engine/Interno.h"
#include "servidor/Cerrojos.h"
#include "servidor/Conexion.h"

#include <QHash>
#include <QMap>
#include <memory>
#include <vector>

namespace motor::interno {

// Schema of the master tables on the server.
inline const QString EsquemaMaestroServidor = QStringLiteral("maestra");

// The server side of a session: its connection holds the seat's lock and
// every record and table lock of the seat.
struct SesionServidor {
    QString cadena;     // libpq connection string or service
    QString raiz;       // the master folder
    std::unique_ptr<servidor::Conexion> con;
    std::unique_ptr<servidor::Puesto> puesto;

    bool conectada() const { return con && con->conectada(); }
    void abre(const QString& usuario);
    void cierra();
    // The schema a folder stands for: the master folder for the master
    // schema, any other for its own name in lower case ("emp0001").
    QString esquemaDe(const QString& carpeta) const;
};

// The server side of a database: a connection of its own whose search path
// is its schema, so SQL over unqualified table names works as in a folder.
struct BaseServidor {
    std::unique_ptr<servidor::Conexion> con;
    QString esquema;
    QMap<QString, QString> tablas;   // lower-case name -> the table's own name ("venta" -> "Venta")
};

// nullptr in folder mode (and for a database not open).
inline SesionServidor* servidorDe(const Session& s) { return Acceso::servidor(s); }
inline BaseServidor* servidorDe(const Database& db) { return Acceso::servidor(db); }
inline bool enServidor(const Database& db) { return servidorDe(db) != nullptr; }

// Lock-area identity of a table on the server: "emp0001.venta".
QString identidadServidor(const BaseServidor& b, const QString& tabla);
// Quoted "schema"."table" of a table (file) name on the server: "emp0001"."venta".
QString tablaServidor(const BaseServidor& b, const QString& ficheroOTabla);

// SQL with ":name" parameters rewritten to $1, $2, ... (text in quotes, and
// "::" casts, left alone); nombres gets the names in their numbers' order.
QString sqlServidor(const QString& sql, QStringList* nombres);

// Runs a statement on the server, with the server's failures as the engine's
// errors: a duplicate key is ClaveDuplicada, a wait that ran out TablaOcupada,
// the rest Generico with the server's Spanish message.
servidor::Resultado ejecutaServidor(servidor::Conexion& c, const QString& sql, const QList<QVariant>& params = {});
void ejecutaTextoServidor(servidor::Conexion& c, const QString& sql);

// A value of a result as the engine's canonical QVariant for a field type
// (as columna() does for SQLite).
QVariant valorServidor(const servidor::Resultado& r, int fila, int col, FieldType t);
// The field type a result column carries (integers, numeric, date, boolean,
// bytea, text).
FieldType tipoColumnaServidor(const servidor::Resultado& r, int col);
// Rows of a result into a row store.
int agregaServidor(Almacen& a, const servidor::Resultado& r, int fila, const std::vector<FieldType>& tipos, int desde = 0);
void reemplazaServidor(Almacen& a, int filaAlmacen, const servidor::Resultado& r, int fila,
                       const std::vector<FieldType>& tipos, int desde = 0);

} // namespace motor::interno

namespace motor::interno {

// A field's definition from a result column: the engine's type (numeric
// with no decimals is Currency, text Memo, varchar a String of its size)
// and the name as the SQL text spells it when the server folded it to
// lower case ("Nombre" for nombre).
FieldDef campoServidor(const servidor::Resultado& r, int col, const QString& sql = {});

// The SQL of a list query on the server (SqlListaServidor.cpp): the same
// statement as in the files, sorted by the columns themselves (their
// declared collation is the Spanish order) and tied by the main table's key.
// Nulls sort last, as the server's indexes give them.
struct SqlListaServidor {
    explicit SqlListaServidor(const ListQuery& l);
    QString completa;      // every row in order (a full load, a forward read); ":name" parameters
    // The select list and, hidden at its end, the sort values _k0, _k1, ...
    // and the key as _fila, FROM ... WHERE ...: a paged view's rows.
    QString interior;
    QStringList terminos;  // "_k0", ..., "_fila"
    QString conteo;        // its row count
};

} // namespace motor::interno
