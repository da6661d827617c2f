// Statements and transactions for code above the engine: the only way it
// runs SQL of its own, so no SQLite type leaves the engine.
#include "engine/Interno.h"

namespace motor {

using namespace interno;

struct Statement::Impl {
    sqlite3* db = nullptr;
    Sentencia st;
};

Statement::Statement(Database& db, const QString& sql, const QString& tables) : d(std::make_unique<Impl>())
{
    adjuntaPara(db, tables.isEmpty() ? sql : tables);
    d->db = conexion(db);
    d->st.prepara(d->db, sql);
}

Statement::~Statement() = default;

int Statement::parameter(const QString& name) const
{
    const QByteArray n = (name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name).toUtf8();
    const int i = sqlite3_bind_parameter_index(d->st, n.constData());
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
    enlaza(d->st, parameter, value);
    return *this;
}

bool Statement::step() { return d->st.paso(); }
void Statement::reset() { d->st.reinicia(); }

int Statement::exec()
{
    while (d->st.paso()) {
    }
    const int n = sqlite3_changes(d->db);
    sqlite3_reset(d->st);
    return n;
}

int Statement::columnCount() const { return sqlite3_column_count(d->st); }
QString Statement::columnName(int c) const { return QString::fromUtf8(sqlite3_column_name(d->st, c)); }
bool Statement::isNull(int c) const { return sqlite3_column_type(d->st, c) == SQLITE_NULL; }
qint64 Statement::integer(int c) const { return sqlite3_column_int64(d->st, c); }
double Statement::real(int c) const { return sqlite3_column_double(d->st, c); }

QByteArrayView Statement::utf8(int c) const
{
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
    const auto* p = static_cast<const char*>(sqlite3_column_blob(d->st, c));
    return p ? QByteArray(p, sqlite3_column_bytes(d->st, c)) : QByteArray();
}

QVariant Statement::value(int c) const
{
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
    adjuntaPara(db, tables.join(QLatin1Char(' ')));
    ejecuta(conexion(db), QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (!m_done) {
        auto* h = conexion(m_db);
        if (h && !sqlite3_get_autocommit(h))
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit()
{
    ejecuta(conexion(m_db), QStringLiteral("COMMIT"));
    m_done = true;
}

} // namespace motor
