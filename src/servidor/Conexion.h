#pragma once
// A connection to the PostgreSQL server of the server mode. libpq's own
// connection strings and service names are accepted as they are
// ("postgresql://host/provenda", "service=provenda", "host=/run/x dbname=y");
// the password comes only from libpq's password or service file, never from
// the string, so it is never written in the settings file nor printed.
// Statements take their values as bound parameters, never in the SQL text.
#include "core/Errores.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

struct pg_conn;
struct pg_result;

namespace servidor {

// A failure of the server: connection, statement or protocol. The message is
// Spanish and names the server; sqlState is the server's SQLSTATE when known.
// sqlState FaltaContrasena: the server asked for a password and none was at
// hand (no password file entry, none remembered for the string).
class ErrorServidor : public EDatabaseError {
public:
    ErrorServidor(QString mensaje, QString sqlState = {})
        : EDatabaseError(std::move(mensaje)), m_sqlState(std::move(sqlState)) {}
    QString sqlState() const { return m_sqlState; }

private:
    QString m_sqlState;
};
inline const QString FaltaContrasena = QStringLiteral("28P01");

// Bounded waits, so a dead network never freezes a seat for long.
struct Plazos {
    int conexionSegundos = 5;       // connect_timeout (unless the string sets it)
    int sentenciaMs = 30000;        // statement_timeout; 0: none (migration)
    int keepalivesInactivo = 10;    // seconds idle before the first probe
    int keepalivesIntervalo = 3;
    int keepalivesCuenta = 3;
    int tcpMs = 20000;              // tcp_user_timeout: unacknowledged data
};

// The rows of one statement (owned; freed with the object).
class Resultado {
public:
    explicit Resultado(pg_result* r = nullptr) : m_r(r) {}
    ~Resultado();
    Resultado(Resultado&& o) noexcept : m_r(o.m_r) { o.m_r = nullptr; }
    Resultado& operator=(Resultado&& o) noexcept;
    Resultado(const Resultado&) = delete;
    Resultado& operator=(const Resultado&) = delete;

    int filas() const;
    int columnas() const;
    bool esNulo(int fila, int columna) const;
    QString texto(int fila, int columna) const;   // "" when null
    QByteArray bytes(int fila, int columna) const; // the value as sent (text format)
    QString nombreColumna(int columna) const;
    qint64 entero(int fila, int columna) const;
    bool logico(int fila, int columna) const;
    int filasAfectadas() const;                   // INSERT/UPDATE/DELETE count
    pg_result* get() const { return m_r; }

private:
    pg_result* m_r;
};

class Conexion {
public:
    // Connects at once; throws ErrorServidor ("No se puede conectar con el
    // servidor «host»: ...") when it cannot, and for a string that carries
    // a password.
    explicit Conexion(const QString& cadena, const Plazos& plazos = {});
    ~Conexion();
    Conexion(const Conexion&) = delete;
    Conexion& operator=(const Conexion&) = delete;

    // The host as libpq resolved it (a socket folder for a local one).
    QString servidor() const;
    // The server's process id for this session.
    int pidServidor() const;
    bool conectada() const;

    // Runs one statement with $1, $2, ... bound to params (null QVariant:
    // NULL; QByteArray: bytea; bool, integers, double, QDate, QString).
    // Throws ErrorServidor with the server's message.
    Resultado ejecuta(const QString& sql, const QList<QVariant>& params = {});
    // The same, the statement prepared once on this connection (parsed and
    // planned the first time only): for a statement a seat runs again and
    // again with other values.
    Resultado ejecutaPreparada(const QString& sql, const QList<QVariant>& params);
    // Runs fixed SQL text (DDL, BEGIN/COMMIT) with no values in it.
    void ejecutaTexto(const QString& sql);

    // COPY ... FROM STDIN in text format: comienzaCopia, envia rows (already
    // in COPY text form, see filaCopia), terminaCopia (the number of rows).
    void comienzaCopia(const QString& sqlCopy);
    void enviaCopia(const QByteArray& datos);
    qint64 terminaCopia();

    // The host named in a connection string (without connecting), or
    // "localhost" when it names none; used in messages.
    static QString servidorDe(const QString& cadena);
    // True when the text names a server rather than a folder: a URI, a
    // service, or key=value pairs.
    static bool esCadenaConexion(const QString& texto);
    // Why the text cannot be used as the settings' connection string: not a
    // connection string, not valid, or carrying a password; "" when it can.
    static QString problemaCadena(const QString& texto);
    // A password typed at login for this string: kept in this process's
    // memory only and handed to libpq by every connection made with the same
    // string. An empty one forgets it.
    static void recordarContrasena(const QString& cadena, const QString& contrasena);

    pg_conn* get() const { return m_c; }

private:
    [[noreturn]] void falla(const QString& que, pg_result* r = nullptr);
    pg_conn* m_c = nullptr;
    QString m_servidor;
    QHash<QString, QByteArray> m_preparadas;   // SQL -> its prepared statement's name
};

// A value in COPY text form: \N for null, backslash escapes, bytea as \\x...
QByteArray valorCopia(const QVariant& v);

// A stable 64-bit hash (FNV-1a over UTF-8) used for lock keys.
qint64 huella64(const QByteArray& datos);

} // namespace servidor
