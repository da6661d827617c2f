#pragma once
// Server mode inside the engine: a session's seat and locks, and a database's
// connection, on a PostgreSQL server. A session in server mode maps folders to
// schemas, so code above the engine names folders as in folder mode: the
// master folder stands for the schema "maestra", a company folder inside it
// ("…/Emp1") for "emp0001". Engine sources only.
#include "engine/Interno.h"
#include "servidor/Cerrojos.h"
#include "servidor/Conexion.h"

#include <QHash>
#include <QMap>
#include <functional>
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
    // Which connection the seat is on: counts the connections made. A
    // table registered on an earlier one lost its registration with it.
    int epoca = 0;
    // The companies' schemas the seat has registered (open folders), with
    // how many times: taken again on a new connection.
    QHash<QString, int> esquemas;

    bool conectada() const { return con && con->conectada(); }
    void abre(const QString& usuario);
    void cierra();
    // The schema a folder stands for: the master folder for the master
    // schema, a company's folder "Emp7" for "emp0007", any other for its
    // own name in lower case.
    QString esquemaDe(const QString& carpeta) const;
};

// The server side of a database: a connection of its own whose search path
// is its schema, so SQL over unqualified table names works as in a folder.
struct BaseServidor {
    std::unique_ptr<servidor::Conexion> con;
    QString esquema;
    QMap<QString, QString> tablas;   // lower-case name -> the table's own name ("venta" -> "Venta")
    // The connection a motor::Transaction began on, while it lasts: a lost
    // connection is never made again under it, and its commit refuses to
    // report success for a transaction the server rolled back.
    servidor::Conexion* enTransaccion = nullptr;
};

// COMMIT of a motor::Transaction: throws (nothing written) when the server
// rolled it back (an error inside it, or its connection lost).
void confirmaServidor(BaseServidor& b);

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
// The same for a statement a table runs again and again (its row writes):
// prepared once per connection.
servidor::Resultado ejecutaPreparadaServidor(servidor::Conexion& c, const QString& sql, const QList<QVariant>& params);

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

// Key space of the tables' write locks on the server: a transaction-level
// advisory lock on (ClaseEscrituraServidor, Puesto::clave32(schema, table)),
// taken by every write transaction of a table (Transaction's and a table's
// post), as a table file's write lock is in the folder mode.
inline constexpr int ClaseEscrituraServidor = 0x50560004;

// The field definitions and key a layout made from them registered
// (registerIndexes), by table name; false when none is registered.
bool definicionRegistrada(const QString& tabla, TableDef* def);
// A field's name as the registered definitions spell it, by its lower case
// ("codigo" -> "Codigo"); empty when none has it, or two spell it apart.
QString campoRegistrado(const QString& minusculas);

// The server side of a Table (TablaServidor.cpp): its columns and key as
// the catalogue gives them (names, sizes and required fields of the
// registered definition), and its rows' reads and writes on its database's
// connection. Rows go into the table's row store as in the folder mode.
class TablaServidor {
public:
    // Reads the table's columns and key; throws EDBEngineError when the
    // schema has no such table.
    TablaServidor(BaseServidor& b, const QString& fichero);

    static QList<FieldDef> definiciones(BaseServidor& b, const QString& fichero, QString* clave = nullptr);

    const QList<FieldDef>& defs() const { return m_defs; }
    const QString& clave() const { return m_clave; }
    const QString& identidad() const { return m_uid; }

    // Every row (or those whose key equals filtro) in key order.
    void carga(Almacen& a, std::vector<int>& orden, const std::vector<FieldType>& tipos, const QVariant* filtro);
    // Re-reads the row of key k into stored row fila and keeps it as the
    // original of an edit; false when no row has that key.
    bool relee(Almacen& a, int fila, const std::vector<FieldType>& tipos, const QVariant& k);
    // Inserts a row (an AutoInc key left blank takes the next number; with
    // claveSiguiente the key is the highest + 1, read by the insert) and
    // appends it as stored to the row store; its stored row.
    int inserta(Almacen& a, const std::vector<FieldType>& tipos, const QList<QVariant>& valores,
                bool claveSiguiente = false);
    // Writes the row of key anterior if it is still the original edit read;
    // false when it is not (changed or gone). muestraEscrita then puts the
    // row as written into stored row fila (once committed).
    bool actualiza(const QList<QVariant>& valores, const QVariant& anterior);
    void muestraEscrita(Almacen& a, int fila, const std::vector<FieldType>& tipos);
    // Deletes the row of key k (in edit, only if it is still the original);
    // false when it is not there so.
    bool borra(const QVariant& k, bool comparaOriginal);
    bool existe(const QVariant& k);
    void olvidaOriginal() { m_original.clear(); }
    bool tieneOriginal() const { return !m_original.isEmpty(); }

    // Runs cambio in a transaction holding the table's write lock; with
    // antes, first checks what must still hold once that lock is held (the
    // record lock). A connection lost on the way is conexionPerdida (of the
    // record of key clave).
    void transaccion(const QString& clave, const std::function<void()>& antes, const std::function<void()>& cambio);
    // VACUUM ANALYZE / REINDEX TABLE of the table.
    void compacta();
    void reindexa();

    // A lookup's value: resultado of the row of table fichero whose
    // campoClave equals k.
    static QVariant busca(BaseServidor& b, const QString& fichero, const QString& resultado,
                          const QString& campoClave, const QVariant& k, FieldType tipo);

    // The error of a write refused because the server's connection was lost.
    static EDBEngineError conexionPerdida(const QString& servidor, const QString& clave, const QString& causa);

private:
    servidor::Conexion& con() const { return *m_base.con; }
    BaseServidor& m_base;
    QString m_fichero;
    QString m_nombre;               // "emp0001"."venta"
    QString m_uid;                  // emp0001.venta
    QList<FieldDef> m_defs;
    QString m_clave;
    QString m_columnas;             // quoted column list
    QList<QVariant> m_original;     // the row as edit read it, as the server's text
    std::unique_ptr<servidor::Resultado> m_escrita;   // the row an update wrote
};

// Server mode: whether the seat's connection still answers (a round trip),
// and the same of a database's, which is connected again when it does not.
bool sesionViva(SesionServidor& s);
void aseguraBase(SesionServidor& s, BaseServidor& b);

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
