#pragma once
// Seats and locks on the server, all of them PostgreSQL session-level
// advisory locks: the server drops them the moment the seat's connection
// ends, however it ends, so a crashed seat leaves nothing behind and no clock
// is compared. Three key spaces that never meet:
//   seat           two-int key (ClasePuesto, the session's server pid), for
//                  the seat's life; the connected-seats list reads them;
//   open of table  two-int key (ClaseTabla, low 32 bits of the table's hash),
//                  shared for an ordinary open, exclusive for exclusive use;
//   record         one bigint key: clave64(schema, table, key).
// The hash is FNV-1a 64 over the UTF-8 bytes of
//   lower(schema) '.' lower(table) '\x1f' key
// so every seat and every version computes the same key. Two records whose
// hashes met would only lock each other (never wrongly free).
#include <QHash>
#include <QList>
#include <QString>

namespace servidor {

class Conexion;

inline constexpr int ClasePuesto = 0x50560001;
inline constexpr int ClaseTabla = 0x50560002;

class Puesto {
public:
    explicit Puesto(Conexion& c);
    ~Puesto();   // releases what this seat holds (the connection stays)

    // Registers the seat: its lock, and its user and machine for the others'
    // list (the user cut to 14 characters, as in the folder mode).
    void abre(const QString& usuario, const QString& equipo);
    // Shows a new user name in the others' list.
    void renombra(const QString& usuario, const QString& equipo);
    void cierra();
    bool abierto() const { return m_abierto; }

    struct Info {
        QString usuario;
        QString equipo;
        int pid = 0;
    };
    // The live seats of this database, oldest first (this one included).
    QList<Info> conectados();

    // Record lock: true when taken (or already held by this seat), false at
    // once when another seat holds it. Never waits.
    bool tomaRegistro(const QString& esquema, const QString& tabla, const QString& clave);
    void sueltaRegistro(const QString& esquema, const QString& tabla, const QString& clave);
    // Whether this seat holds the record lock (as far as it knows: a lost
    // connection lost them all, which conectada() tells).
    bool tiene(const QString& esquema, const QString& tabla, const QString& clave) const
    {
        return m_registros.contains(clave64(esquema, tabla, clave));
    }
    // Open of a table: shared, or exclusive for exclusive use; false at once
    // when another seat's open conflicts. Opens of this seat nest.
    bool abreTabla(const QString& esquema, const QString& tabla, bool exclusiva);
    void cierraTabla(const QString& esquema, const QString& tabla, bool exclusiva);
    // The other live seats that have the table open (an empty table: the
    // schema, which a seat holds while it has the company open), oldest first.
    QList<Info> otrosConTabla(const QString& esquema, const QString& tabla);

    static qint64 clave64(const QString& esquema, const QString& tabla, const QString& clave);
    static int clave32(const QString& esquema, const QString& tabla);

private:
    Conexion& m_c;
    bool m_abierto = false;
    QHash<qint64, int> m_registros;          // key -> nesting
    QHash<QPair<int, bool>, int> m_tablas;   // (key, exclusive) -> nesting
};

} // namespace servidor
