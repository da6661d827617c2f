// Statements and transactions for code above the engine: the only way it
// runs SQL of its own, so no SQLite type leaves the engine.
#include "engine/Interno.h"
#include "engine/Servidor.h"

#include <optional>

namespace motor {

using namespace interno;

struct Statement::Impl {
    sqlite3* db = nullptr;
    Sentencia st;
    // Server mode: the text with $n, the values bound, and the rows of the
    // run once the first step ran it.
    servidor::Conexion* pg = nullptr;
    QString sqlPg;
    QString texto;   // as written: the column names' spelling
    QStringList nombres;
    QList<QVariant> valores;
    std::optional<servidor::Resultado> res;
    int fila = -1;
    QByteArray bytea;   // utf8() of a bytea column

    void ejecutaPg()
    {
        res.emplace(ejecutaServidor(*pg, sqlPg, valores));
        fila = -1;
    }
};

Statement::Statement(Database& db, const QString& sql, const QString& tables) : d(std::make_unique<Impl>())
{
    // Never reconnects a lost server connection: a statement may belong to a
    // transaction that the loss rolled back, and must fail with it.
    if (!db.isOpen())
        db.open();
    if (BaseServidor* b = servidorDe(db)) {
        d->pg = b->con.get();
        d->sqlPg = sqlServidor(sql, &d->nombres);
        d->texto = sql;
        d->valores.resize(d->nombres.size());
        return;
    }
    adjuntaPara(db, tables.isEmpty() ? sql : tables);
    d->db = conexion(db);
    d->st.prepara(d->db, sql);
}

Statement::~Statement() = default;

int Statement::parameter(const QString& name) const
{
    const QByteArray n = (name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name).toUtf8();
    const int i = d->pg ? int(d->nombres.indexOf(QString::fromUtf8(n).mid(1))) + 1
                        : sqlite3_bind_parameter_index(d->st, n.constData());
    if (i == 0)
        throw EDatabaseError(QStringLiteral("La sentencia no tiene el parámetro %1.").arg(QString::fromUtf8(n)));
    return i;
}

Statement& Statement::bind(const QString& name, const QVariant& value)
{
    return bind(parameter(name), value);
}

Statement& Statement::bind(int parameter, const QVariant& value)
{
    if (d->pg) {
        // Booleans are 0/1 in the table files; on the server they are boolean
        // columns, and an integer is read as such by the comparison.
        d->valores[parameter - 1] = value;
        return *this;
    }
    enlaza(d->st, parameter, value);
    return *this;
}

bool Statement::step()
{
    if (d->pg) {
        if (!d->res)
            d->ejecutaPg();
        if (d->fila + 1 >= d->res->filas()) {
            d->fila = d->res->filas();
            return false;
        }
        ++d->fila;
        return true;
    }
    return d->st.paso();
}

void Statement::reset()
{
    if (d->pg) {
        d->res.reset();
        d->fila = -1;
        for (QVariant& v : d->valores)
            v = QVariant();
        return;
    }
    d->st.reinicia();
}

int Statement::exec()
{
    if (d->pg) {
        d->ejecutaPg();
        const int n = d->res->filasAfectadas();
        d->res.reset();
        return n;
    }
    while (d->st.paso()) {
    }
    const int n = sqlite3_changes(d->db);
    sqlite3_reset(d->st);
    return n;
}

int Statement::columnCount() const
{
    if (d->pg) {
        if (!d->res)
            d->ejecutaPg();
        return d->res->columnas();
    }
    return sqlite3_column_count(d->st);
}

QString Statement::columnName(int c) const
{
    if (d->pg) {
        if (!d->res)
            d->ejecutaPg();
        // The server folds unquoted names to lower case; the files keep them
        // as the statement spells them.
        return campoServidor(*d->res, c, d->texto).name;
    }
    return QString::fromUtf8(sqlite3_column_name(d->st, c));
}

bool Statement::isNull(int c) const
{
    return d->pg ? d->res->esNulo(d->fila, c) : sqlite3_column_type(d->st, c) == SQLITE_NULL;
}

qint64 Statement::integer(int c) const
{
    if (d->pg) {
        const QVariant v = valorServidor(*d->res, d->fila, c, FieldType::Integer);
        return v.toLongLong();
    }
    return sqlite3_column_int64(d->st, c);
}

double Statement::real(int c) const
{
    return d->pg ? valorServidor(*d->res, d->fila, c, FieldType::Float).toDouble() : sqlite3_column_double(d->st, c);
}

QByteArrayView Statement::utf8(int c) const
{
    if (d->pg) {
        if (d->res->esNulo(d->fila, c))
            return {};
        d->bytea = d->res->bytes(d->fila, c);
        return QByteArrayView(d->bytea);
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(d->st, c));
    return p ? QByteArrayView(p, sqlite3_column_bytes(d->st, c)) : QByteArrayView();
}

QString Statement::text(int c) const { return QString::fromUtf8(utf8(c)); }

QDate Statement::date(int c) const
{
    const QByteArrayView v = utf8(c);
    if (v.size() < 10 || v[4] != '-' || v[7] != '-')
        return {};
    auto num = [&v](int i, int n) {
        int r = 0;
        for (int k = i; k < i + n; ++k) {
            if (v[k] < '0' || v[k] > '9')
                return -1;
            r = r * 10 + (v[k] - '0');
        }
        return r;
    };
    const int a = num(0, 4), m = num(5, 2), dia = num(8, 2);
    return a < 0 || m < 0 || dia < 0 ? QDate() : QDate(a, m, dia);
}

QByteArray Statement::blob(int c) const
{
    if (d->pg)
        return valorServidor(*d->res, d->fila, c, FieldType::Graphic).toByteArray();
    const auto* p = static_cast<const char*>(sqlite3_column_blob(d->st, c));
    return p ? QByteArray(p, sqlite3_column_bytes(d->st, c)) : QByteArray();
}

QVariant Statement::value(int c) const
{
    if (d->pg) {
        const FieldType t = tipoColumnaServidor(*d->res, c);
        QVariant v = valorServidor(*d->res, d->fila, c, t);
        // As the table files give them: integers as qint64, dates as ISO text.
        if (t == FieldType::Integer && !v.isNull())
            return QVariant(v.toLongLong());
        if (t == FieldType::Date && !v.isNull())
            return QVariant(v.toDate().toString(Qt::ISODate));
        return v;
    }
    switch (sqlite3_column_type(d->st, c)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return QVariant(integer(c));
    case SQLITE_FLOAT: return QVariant(real(c));
    case SQLITE_BLOB: return QVariant(blob(c));
    default: return QVariant(text(c));
    }
}

Transaction::Transaction(Database& db, const QStringList& tables) : m_db(db)
{
    db.open();
    if (BaseServidor* b = servidorDe(db)) {
        // The tables' write locks of the folder mode: one transaction-level
        // advisory lock per table, taken in one order, so two seats writing
        // the same tables meet here and the second waits (bounded by the
        // statement time-out) until the first commits.
        QStringList nombres;
        for (const QString& t : tables)
            for (const QString& p : t.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                nombres << identidadServidor(*b, p);
        nombres.sort();
        nombres.removeDuplicates();
        ejecutaTextoServidor(*b->con, QStringLiteral("BEGIN"));
        try {
            for (const QString& n : std::as_const(nombres)) {
                const qsizetype punto = n.indexOf(QLatin1Char('.'));
                ejecutaServidor(*b->con, QStringLiteral("SELECT pg_advisory_xact_lock($1::int, $2::int)"),
                                {ClaseEscrituraServidor, servidor::Puesto::clave32(n.left(punto), n.mid(punto + 1))});
            }
            b->enTransaccion = b->con.get();
        } catch (...) {
            try {
                b->con->ejecutaTexto(QStringLiteral("ROLLBACK"));
            } catch (const Excepcion&) {
            }
            throw;
        }
        return;
    }
    adjuntaPara(db, tables.join(QLatin1Char(' ')));
    ejecuta(conexion(db), QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (BaseServidor* b = servidorDe(m_db)) {
        const bool suya = b->enTransaccion == b->con.get();
        b->enTransaccion = nullptr;
        if (!m_done && suya && b->con->conectada()) {
            try {
                b->con->ejecutaTexto(QStringLiteral("ROLLBACK"));
            } catch (const Excepcion&) {
            }
        }
        return;
    }
    if (!m_done) {
        auto* h = conexion(m_db);
        if (h && !sqlite3_get_autocommit(h))
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit()
{
    if (BaseServidor* b = servidorDe(m_db)) {
        m_done = true;   // committed or rolled back by the server: nothing left to undo
        confirmaServidor(*b);
        return;
    }
    ejecuta(conexion(m_db), QStringLiteral("COMMIT"));
    m_done = true;
}

} // namespace motor
