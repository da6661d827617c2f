// Server mode: a table's rows on the PostgreSQL server. Table.cpp keeps the
// rows in memory, the cursor and the locks' protocol as in the folder mode;
// this file reads and writes the rows on the database's connection.
#include "engine/Servidor.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace motor::interno {

namespace {

// Lower-cases before quoting, so every column named in these statements matches the layout's
// lower-case column names whatever case the definitions use.
QString columna(const QString& nombre) { return ident(nombre.toLower()); }

// The field type a column of the layout stands for (EsquemaServidor).
FieldDef campoDe(const QString& nombre, const QString& tipo, bool identidad)
{
    // Reads the text that format_type gives for a column. For example, "character varying(40)"
    // gives String of size 40, "numeric(12,0)" gives Currency because the captured scale is 0, and
    // "numeric(12,2)" gives Float.
    FieldDef f;
    f.name = nombre;
    static const QRegularExpression texto(QStringLiteral("^character varying\\((\\d+)\\)"));
    static const QRegularExpression numerico(QStringLiteral("^numeric\\(\\d+,(\\d+)\\)"));
    // The captured length becomes the field size. A varchar without a length falls to the next
    // branch with size 0, which definiciones may fill from the registered definition.
    if (const auto m = texto.match(tipo); m.hasMatch()) {
        f.type = FieldType::String;
        f.size = m.captured(1).toInt();
    } else if (tipo.startsWith(QLatin1String("character varying")) || tipo == QLatin1String("text")) {
        f.type = tipo == QLatin1String("text") ? FieldType::Memo : FieldType::String;
    } else if (tipo == QLatin1String("bigint") || tipo == QLatin1String("integer") || tipo == QLatin1String("smallint")) {
        // The integer widths give AutoInc only when the catalogue reports an identity column, so
        // an integer key without one must be given its value.
        f.type = identidad ? FieldType::AutoInc : FieldType::Integer;
    } else if (const auto n = numerico.match(tipo); n.hasMatch()) {
        f.type = n.captured(1).toInt() == 0 ? FieldType::Currency : FieldType::Float;
    } else if (tipo.startsWith(QLatin1String("numeric")) || tipo == QLatin1String("double precision")
               || tipo == QLatin1String("real")) {
        f.type = FieldType::Float;
    } else if (tipo == QLatin1String("date")) {
        f.type = FieldType::Date;
    } else if (tipo == QLatin1String("boolean")) {
        f.type = FieldType::Boolean;
    } else if (tipo == QLatin1String("bytea")) {
        f.type = FieldType::Graphic;
    } else {
        // Any type not recognised above is read as Memo.
        f.type = FieldType::Memo;
    }
    return f;
}

// The row of a result as the server wrote it, value by value: what an edit
// compares with before it writes (text converts back to each column's type
// exactly).
QList<QVariant> comoTexto(const servidor::Resultado& r, int fila)
{
    // Null cells stay an invalid QVariant and every other cell stays raw text. actualiza and borra
    // pass these values back for their IS NOT DISTINCT FROM comparisons, so the server does the
    // conversion.
    QList<QVariant> v;
    v.reserve(r.columnas());
    for (int c = 0; c < r.columnas(); ++c)
        v << (r.esNulo(fila, c) ? QVariant() : QVariant(QString::fromUtf8(r.bytes(fila, c))));
    return v;
}

// Values as the server's columns take them.
QVariant parametro(const QVariant& v, FieldType t)
{
    // Booleans are sent as bool and nulls as an empty QVariant; every other value is passed on
    // unchanged.
    if (v.isNull())
        return {};
    if (t == FieldType::Boolean)
        return v.toBool();
    return v;
}

} // namespace

// The table name is the file's base name, lower-cased and looked up in the schema b.esquema. For
// each column the subquery ranks it 2 when a single-column unique index on it is the primary key,
// 1 when it has only a unique one, and 0 otherwise.
QList<FieldDef> TablaServidor::definiciones(BaseServidor& b, const QString& fichero, QString* clave)
{
    const QString tabla = QFileInfo(fichero).completeBaseName();
    const servidor::Resultado r = ejecutaServidor(
        *b.con,
        QStringLiteral(
            "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity <> '', "
            "  (SELECT CASE WHEN bool_or(i.indisprimary) THEN 2 WHEN count(*) > 0 THEN 1 ELSE 0 END FROM pg_index i "
            "   WHERE i.indrelid = c.oid AND i.indisunique AND i.indnatts = 1 AND i.indkey[0] = a.attnum) "
            "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r', 'p') AND a.attnum > 0 AND NOT a.attisdropped "
            "ORDER BY a.attnum"),
        {b.esquema, tabla.toLower()});
    // No columns means no ordinary or partitioned table by that name in the schema.
    if (r.filas() == 0)
        throw EDBEngineError(EDBEngineError::Generico,
                             QStringLiteral("No se encuentra la tabla '%1' en el servidor (esquema %2).").arg(fichero, b.esquema));
    // The registered definition names the fields as the files do and says
    // which are required; the server's catalogue says what the table holds.
    TableDef def;
    const bool registrada = definicionRegistrada(tabla, &def);
    QList<FieldDef> defs;
    QString k;
    int mejor = 0;
    for (int i = 0; i < r.filas(); ++i) {
        FieldDef f = campoDe(r.texto(i, 0), r.texto(i, 1), r.logico(i, 2));
        // The registered definition gives the name its spelling and its required flag. A numeric
        // with scale 0 (read as Currency) keeps a registered Float, and any other type mismatch
        // keeps the server's type.
        if (registrada) {
            for (const FieldDef& g : std::as_const(def.fields))
                if (g.name.compare(f.name, Qt::CaseInsensitive) == 0) {
                    f.name = g.name;
                    f.required = g.required;
                    if (g.type == f.type || (g.type == FieldType::Float && f.type == FieldType::Currency))
                        f.type = g.type;
                    // Only a varchar that had no length on the server takes its size from the
                    // registered field.
                    if (f.type == FieldType::String && f.size == 0)
                        f.size = g.size;
                }
        }
        const int unica = int(r.entero(i, 3));
        // A strictly greater rank is needed, so among columns of equal rank the first one wins.
        // For example, a unique column (rank 1) ahead of the primary key (rank 2) still yields the
        // primary key.
        if (unica > mejor) {
            mejor = unica;
            k = f.name;
        }
        defs << f;
    }
    // The registered key field overrides the catalogue's choice, but only when it names one of the
    // columns read.
    if (registrada)
        for (const FieldDef& f : std::as_const(defs))
            if (f.name.compare(def.keyField, Qt::CaseInsensitive) == 0)
                k = f.name;
    if (clave)
        *clave = k;
    return defs;
}

// The key must exist, because every read, update and delete here selects by it. m_columnas keeps
// the catalogue's column order, which is the order of the defs, of the store's types and of each
// RETURNING row.
TablaServidor::TablaServidor(BaseServidor& b, const QString& fichero)
    : m_base(b), m_fichero(fichero), m_nombre(tablaServidor(b, fichero)), m_uid(identidadServidor(b, fichero))
{
    m_defs = definiciones(b, fichero, &m_clave);
    if (m_clave.isEmpty())
        throw EDBEngineError(EDBEngineError::Generico,
                             QStringLiteral("La tabla '%1' del servidor no tiene clave única.").arg(fichero));
    QStringList c;
    for (const FieldDef& f : std::as_const(m_defs))
        c << columna(f.name);
    m_columnas = c.join(QStringLiteral(", "));
}

void TablaServidor::carga(Almacen& a, std::vector<int>& orden, const std::vector<FieldType>& tipos, const QVariant* filtro)
{
    // Rows are read in key order, so `orden` comes back sorted as Table's binary search expects.
    // With a filter, only rows whose key equals *filtro are read.
    const QString k = columna(m_clave);
    const servidor::Resultado r = filtro
        ? ejecutaServidor(con(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 = $1 ORDER BY %3").arg(m_columnas, m_nombre, k),
                          {*filtro})
        : ejecutaServidor(con(), QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(m_columnas, m_nombre, k));
    orden.reserve(size_t(r.filas()));
    for (int i = 0; i < r.filas(); ++i)
        orden.push_back(agregaServidor(a, r, i, tipos));
}

bool TablaServidor::relee(Almacen& a, int fila, const std::vector<FieldType>& tipos, const QVariant& k)
{
    // Cleared first, so a row found missing leaves no stale values for a later update or delete to
    // compare against.
    m_original.clear();
    const servidor::Resultado r = ejecutaPreparadaServidor(
        con(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 = $1").arg(m_columnas, m_nombre, columna(m_clave)), {k});
    if (r.filas() == 0)
        return false;
    reemplazaServidor(a, fila, r, 0, tipos);
    // Remembers the row exactly as it was just read. This is the version that actualiza and borra
    // require to be unchanged.
    m_original = comoTexto(r, 0);
    return true;
}

// Parameters are numbered by their place in params, so each mark is taken right after its value is
// appended. With claveSiguiente, the key's value is a max+1 subquery and not a parameter. An
// AutoInc column left null is left out, so the identity numbers it. Returns the stored row built
// from the RETURNING values.
int TablaServidor::inserta(Almacen& a, const std::vector<FieldType>& tipos, const QList<QVariant>& valores,
                           bool claveSiguiente)
{
    QStringList cols, marcas;
    QList<QVariant> params;
    bool numeroPropio = false;   // an AutoInc key given a number of its own
    for (int i = 0; i < m_defs.size(); ++i) {
        if (claveSiguiente && m_defs[i].name == m_clave) {
            cols << columna(m_clave);
            marcas << QStringLiteral("(SELECT coalesce(max(%1), 0) + 1 FROM %2)").arg(columna(m_clave), m_nombre);
            continue;
        }
        const bool autonumero = m_defs[i].type == FieldType::AutoInc;
        if (autonumero && valores[i].isNull())
            continue;   // the server's identity numbers it
        numeroPropio = numeroPropio || (autonumero && m_defs[i].name == m_clave);
        cols << columna(m_defs[i].name);
        params << parametro(valores[i], m_defs[i].type);
        marcas << QLatin1Char('$') + QString::number(params.size());
    }
    // Inserts and posts of the table meet on its write lock, as on a
    // table file: the lock and the insert are one statement, one round trip.
    params << ClaseEscrituraServidor << servidor::Puesto::clave32(m_base.esquema, m_uid.section(QLatin1Char('.'), 1));
    // The lock is a derived table in FROM, so it is taken within the insert's own statement. Its
    // two parameters are the last two pushed. For example, with two values the lock reads $3 and
    // $4.
    const QString bloqueo = QStringLiteral("(SELECT pg_advisory_xact_lock($%1::int, $%2::int)) AS bloqueo")
                                .arg(params.size() - 1)
                                .arg(params.size());
    // The next key is read by the insert itself: one statement, one round
    // trip. Its snapshot is taken before the write lock is granted, so a
    // seat that waited there may read a maximum another has just passed:
    // its insert then does nothing (the key is there) and is run again with
    // a fresh snapshot, which sees it.
    const QString sql = cols.isEmpty()
        ? QStringLiteral("INSERT INTO %1 SELECT FROM %2 RETURNING %3").arg(m_nombre, bloqueo, m_columnas)
        : QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4%5 RETURNING %6")
              .arg(m_nombre, cols.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")), bloqueo,
                   claveSiguiente ? QStringLiteral(" ON CONFLICT (%1) DO NOTHING").arg(columna(m_clave)) : QString(),
                   m_columnas);
    servidor::Resultado r;
    // With the key numbered here, ON CONFLICT DO NOTHING returns no row when another seat already
    // took the same key, and the statement runs again. After 101 tries (intento 0 to 100) it gives
    // up with ClaveDuplicada.
    if (claveSiguiente) {
        for (int intento = 0;; ++intento) {
            r = ejecutaPreparadaServidor(con(), sql, params);
            if (r.filas() > 0)
                break;
            if (intento >= 100)
                throw EDBEngineError(EDBEngineError::ClaveDuplicada,
                                     QStringLiteral("No se ha podido numerar el registro nuevo de la tabla '%1': otros "
                                                    "usuarios tomaban los mismos códigos. Vuelva a intentarlo.")
                                         .arg(m_fichero));
        }
    } else if (!numeroPropio) {
        // A single statement that is not inside a BEGIN runs in its own transaction, so the
        // advisory lock is released when the insert ends.
        r = ejecutaPreparadaServidor(con(), sql, params);
    } else {
        // A number given by hand: the identity goes on after the highest, or
        // the next blank key would meet it.
        ejecutaTextoServidor(con(), QStringLiteral("BEGIN"));
        // The insert and the sequence move share one transaction, so the sequence is moved only if
        // the row is written. greatest(...,1) keeps the value passed to setval at 1 or more.
        try {
            r = ejecutaPreparadaServidor(con(), sql, params);
            ejecutaServidor(con(),
                            QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), "
                                           "greatest((SELECT max(%1) FROM %2), 1))")
                                .arg(columna(m_clave), m_nombre),
                            {m_nombre, m_clave.toLower()});
            ejecutaTextoServidor(con(), QStringLiteral("COMMIT"));
        } catch (...) {
            // ROLLBACK is tried only while the connection lives, and its own failure is swallowed
            // so that the original exception propagates.
            if (con().conectada())
                try {
                    con().ejecutaTexto(QStringLiteral("ROLLBACK"));
                } catch (const Excepcion&) {
                }
            throw;
        }
    }
    return agregaServidor(a, r, 0, tipos);
}

// Every column is set and the row is chosen by its old key, so a changed key is written too. When
// relee kept a row, each column must also still equal that row. For example, with three columns,
// SET uses $1..$3, the key is $4 and the originals are $5..$7. Zero rows returns false and leaves
// the caller to tell a modified row from a deleted one.
bool TablaServidor::actualiza(const QList<QVariant>& valores, const QVariant& anterior)
{
    // Reset first, so a failed update leaves nothing for muestraEscrita to show.
    m_escrita.reset();
    QStringList asignaciones, iguales;
    QList<QVariant> params;
    for (int i = 0; i < m_defs.size(); ++i) {
        params << parametro(valores[i], m_defs[i].type);
        asignaciones << columna(m_defs[i].name) + QStringLiteral(" = $") + QString::number(params.size());
    }
    params << anterior;
    const QString porClave = columna(m_clave) + QStringLiteral(" = $") + QString::number(params.size());
    // m_original[i] pairs with m_defs[i] because comoTexto read the row in m_columnas order.
    for (int i = 0; i < m_original.size(); ++i) {
        params << m_original[i];
        iguales << columna(m_defs[i].name) + QStringLiteral(" IS NOT DISTINCT FROM $") + QString::number(params.size());
    }
    servidor::Resultado r = ejecutaPreparadaServidor(
        con(), QStringLiteral("UPDATE %1 SET %2 WHERE %3%4 RETURNING %5")
                   .arg(m_nombre, asignaciones.join(QStringLiteral(", ")), porClave,
                        iguales.isEmpty() ? QString() : QStringLiteral(" AND ") + iguales.join(QStringLiteral(" AND ")),
                        m_columnas),
        params);
    if (r.filas() == 0)
        return false;
    // The written row is held until muestraEscrita. Table calls that after the transaction has
    // committed, so the store never shows a write that was rolled back.
    m_escrita = std::make_unique<servidor::Resultado>(std::move(r));
    return true;
}

void TablaServidor::muestraEscrita(Almacen& a, int fila, const std::vector<FieldType>& tipos)
{
    if (m_escrita)
        reemplazaServidor(a, fila, *m_escrita, 0, tipos);
    m_escrita.reset();
}

// With comparaOriginal the delete also requires the row relee read; without it, only the key.
// Success means at least one row was affected.
bool TablaServidor::borra(const QVariant& k, bool comparaOriginal)
{
    QList<QVariant> params{k};
    QStringList iguales;
    if (comparaOriginal)
        for (int i = 0; i < m_original.size(); ++i) {
            params << m_original[i];
            iguales << columna(m_defs[i].name) + QStringLiteral(" IS NOT DISTINCT FROM $") + QString::number(params.size());
        }
    const servidor::Resultado r = ejecutaServidor(
        con(), QStringLiteral("DELETE FROM %1 WHERE %2 = $1%3")
                   .arg(m_nombre, columna(m_clave),
                        iguales.isEmpty() ? QString() : QStringLiteral(" AND ") + iguales.join(QStringLiteral(" AND "))),
        params);
    return r.filasAfectadas() > 0;
}

bool TablaServidor::existe(const QVariant& k)
{
    return ejecutaServidor(con(), QStringLiteral("SELECT 1 FROM %1 WHERE %2 = $1").arg(m_nombre, columna(m_clave)), {k})
               .filas()
        > 0;
}

// Builds the error for a write lost with the connection. The cause, when there is one, is added on
// its own line.
EDBEngineError TablaServidor::conexionPerdida(const QString& servidor, const QString& clave, const QString& causa)
{
    return EDBEngineError(EDBEngineError::Generico,
                          QStringLiteral("Se ha perdido la conexión con el servidor «%1»: el registro (clave '%2') no "
                                         "se ha grabado y los datos del servidor están como antes. Cierre la ventana y "
                                         "vuelva a abrirla para conectar de nuevo, y repita el cambio.%3")
                              .arg(servidor, clave, causa.isEmpty() ? QString() : QLatin1Char('\n') + causa));
}

// Takes, inside the transaction, the same advisory lock as inserta, so this table's inserts and
// changes on the server run one at a time. antes runs once the lock is held, so its checks and
// cambio see no other writer until COMMIT, where the lock is released.
void TablaServidor::transaccion(const QString& clave, const std::function<void()>& antes, const std::function<void()>& cambio)
{
    try {
        ejecutaTextoServidor(con(), QStringLiteral("BEGIN"));
        ejecutaServidor(con(), QStringLiteral("SELECT pg_advisory_xact_lock($1::int, $2::int)"),
                        {ClaseEscrituraServidor, servidor::Puesto::clave32(m_base.esquema, m_uid.section(QLatin1Char('.'), 1))});
        if (antes)
            antes();
        cambio();
        pausaGrabacion(3);
        ejecutaTextoServidor(con(), QStringLiteral("COMMIT"));
    } catch (...) {
        if (con().conectada()) {
            try {
                con().ejecutaTexto(QStringLiteral("ROLLBACK"));
            } catch (const Excepcion&) {
            }
        }
        // Once the connection is gone, the current exception is thrown again inside a nested try,
        // only to take its message as the cause.
        if (!con().conectada()) {
            // The server ended the transaction with the connection: nothing of it was written.
            QString causa;
            try {
                throw;
            } catch (const Excepcion& e) {
                causa = e.mensaje();
            } catch (...) {
            }
            throw conexionPerdida(con().servidor(), clave, causa);
        }
        throw;
    }
}

void TablaServidor::compacta()
{
    ejecutaTextoServidor(con(), QStringLiteral("VACUUM (ANALYZE) %1").arg(m_nombre));
}

void TablaServidor::reindexa()
{
    ejecutaTextoServidor(con(), QStringLiteral("REINDEX TABLE %1").arg(m_nombre));
}

// Reads resultado from the first row whose campoClave equals k. With no such row it returns a null
// QVariant.
QVariant TablaServidor::busca(BaseServidor& b, const QString& fichero, const QString& resultado, const QString& campoClave,
                              const QVariant& k, FieldType tipo)
{
    const servidor::Resultado r = ejecutaServidor(
        *b.con, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = $1 LIMIT 1").arg(columna(resultado), tablaServidor(b, fichero), columna(campoClave)),
        {k});
    return r.filas() ? valorServidor(r, 0, 0, tipo) : QVariant();
}

} // namespace motor::interno
