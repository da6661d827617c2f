#include "engine/Interno.h"

#include <QDir>
#include <QMap>
#include <QPointer>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace motor {

using namespace interno;

namespace {

// The ordered row identifiers of a windowed query, filled by a worker thread
// on a connection of its own, in chunks (see rellena); it never touches the
// query's connection.
struct Relleno {
    std::mutex m;
    std::condition_variable cv;
    std::vector<qint64> ids;
    bool fin = false;
    bool cancelado = false;
    bool pedido = false;      // somebody waits for ids: start at once
    QString error;
    sqlite3* con = nullptr;   // the worker's, while it runs (for interrupt)
};

// The worker gives the window this long to show its first screen before it
// starts reading: run side by side, the two slow each other down (the first
// screen took half as long again). Anyone who needs ids starts it at once.
constexpr auto kPlazoRelleno = std::chrono::milliseconds(25);

// Binds the query's named parameters, and each '?' to the next of extra.
void enlazaConExtras(sqlite3_stmt* st, const QMap<QString, QVariant>& params, const std::vector<qint64>& extra = {})
{
    const int n = sqlite3_bind_parameter_count(st);
    size_t k = 0;
    for (int i = 1; i <= n; ++i) {
        const char* nombre = sqlite3_bind_parameter_name(st, i);
        if (!nombre) {
            if (k < extra.size())
                sqlite3_bind_int64(st, i, extra[k++]);
            else
                throw EDatabaseError(QStringLiteral("La consulta tiene un parámetro sin nombre."));
            continue;
        }
        const QString clave = QString::fromUtf8(nombre + 1).toLower();
        auto it = params.constFind(clave);
        if (it == params.cend())
            throw EDatabaseError(QStringLiteral("Falta el valor del parámetro '%1'.").arg(QString::fromUtf8(nombre)));
        enlaza(st, i, *it);
    }
}

std::mutex mLote;
int filasLote = 20000;
std::function<void()> pausaLote;

// Rows after the last one read, in an order of ascending terms whose last
// (the row id) is never null. v holds the last row's values, k the first
// term still to compare; the ?s are numbered in the text's order into orden.
// Nulls sort first and compare as unknown, so a null value is passed by
// "IS NOT NULL" and matched by "IS NULL"; the run of terms with no null
// value left is one row-value comparison, which an index can seek.
// With inclusivo, the row itself too.
QString despuesDe(const QStringList& terminos, const std::vector<sqlite3_value*>& v, int k, std::vector<int>& orden,
                  bool inclusivo = false)
{
    bool conNulos = false;
    for (size_t i = size_t(k); i < v.size(); ++i)
        conNulos = conNulos || sqlite3_value_type(v[i]) == SQLITE_NULL;
    const QString t = terminos[k];
    if (!conNulos) {
        QStringList izq, der;
        for (int i = k; i < terminos.size(); ++i) {
            izq << terminos[i];
            der << QStringLiteral("?");
            orden.push_back(i);
        }
        const QString op = inclusivo ? QStringLiteral(" >= ") : QStringLiteral(" > ");
        return izq.size() == 1 ? izq[0] + op + QStringLiteral("?")
                               : QStringLiteral("(%1)%2(%3)").arg(izq.join(QStringLiteral(", ")), op, der.join(QStringLiteral(", ")));
    }
    if (sqlite3_value_type(v[size_t(k)]) == SQLITE_NULL)
        return QStringLiteral("(%1 IS NOT NULL OR (%1 IS NULL AND %2))").arg(t, despuesDe(terminos, v, k + 1, orden, inclusivo));
    orden.push_back(k);
    orden.push_back(k);
    const QString resto = despuesDe(terminos, v, k + 1, orden, inclusivo);
    return QStringLiteral("(%1 > ? OR (%1 = ? AND %2))").arg(t, resto);
}

// The keyset condition for the rows after the one whose sort values are v,
// with the first term's lower bound it implies, so an index on that term can
// seek. With improbable the bound is told unlikely: the planner then starts
// the index at it rather than at a lower bound of the statement's own.
QString condicionTras(const QStringList& terminos, const std::vector<sqlite3_value*>& v, std::vector<int>& orden,
                      bool improbable)
{
    QString donde = QStringLiteral(" WHERE ") + despuesDe(terminos, v, 0, orden);
    if (sqlite3_value_type(v[0]) != SQLITE_NULL) {
        donde += improbable ? QStringLiteral(" AND likelihood(") + terminos[0] + QStringLiteral(" >= ?, 0.001)")
                            : QStringLiteral(" AND ") + terminos[0] + QStringLiteral(" >= ?");
        orden.push_back(0);
    }
    return donde;
}

// Rows before the one whose sort values are v, the mirror of despuesDe. A
// row-value "<" would drop the rows with a null in a later term (unknown),
// yet they sort first; so each term is compared on its own: a row's null is
// before any value, and a null in v has only nulls before it.
QString antesDe(const QStringList& terminos, const std::vector<sqlite3_value*>& v, int k, std::vector<int>& orden)
{
    const QString t = terminos[k];
    orden.push_back(k);
    if (k == int(terminos.size()) - 1)
        return t + QStringLiteral(" < ?");   // the row id, never null
    if (sqlite3_value_type(v[size_t(k)]) == SQLITE_NULL) {
        orden.pop_back();
        return QStringLiteral("(%1 IS NULL AND %2)").arg(t, antesDe(terminos, v, k + 1, orden));
    }
    orden.push_back(k);
    const QString resto = antesDe(terminos, v, k + 1, orden);
    return QStringLiteral("(%1 IS NULL OR %1 < ? OR (%1 = ? AND %2))").arg(t, resto);
}

// Binds the query's named parameters, and each '?' to the next of valores,
// then of enteros.
void enlazaValores(sqlite3_stmt* st, const QMap<QString, QVariant>& params, const std::vector<sqlite3_value*>& valores,
                   const std::vector<qint64>& enteros = {})
{
    const int n = sqlite3_bind_parameter_count(st);
    size_t k = 0;
    for (int i = 1; i <= n; ++i) {
        const char* nombre = sqlite3_bind_parameter_name(st, i);
        if (!nombre) {
            if (k < valores.size())
                sqlite3_bind_value(st, i, valores[k]);
            else if (k - valores.size() < enteros.size())
                sqlite3_bind_int64(st, i, enteros[k - valores.size()]);
            else
                throw EDatabaseError(QStringLiteral("La consulta tiene un parámetro sin nombre."));
            ++k;
            continue;
        }
        const auto it = params.constFind(QString::fromUtf8(nombre + 1).toLower());
        if (it == params.cend())
            throw EDatabaseError(QStringLiteral("Falta el valor del parámetro '%1'.").arg(QString::fromUtf8(nombre)));
        enlaza(st, i, *it);
    }
}

// The sort values of one row, owned.
struct Valores {
    std::vector<sqlite3_value*> v;
    Valores() = default;
    Valores(const Valores&) = delete;
    Valores& operator=(const Valores&) = delete;
    ~Valores() { suelta(); }
    void suelta()
    {
        for (sqlite3_value* x : v)
            sqlite3_value_free(x);
        v.clear();
    }
    // The first n columns of a stepped statement's row.
    void toma(sqlite3_stmt* st, int n)
    {
        suelta();
        for (int i = 0; i < n; ++i)
            v.push_back(sqlite3_value_dup(sqlite3_column_value(st, i)));
        if (std::find(v.begin(), v.end(), nullptr) != v.end())
            throw std::bad_alloc();
    }
    // The given columns of a stepped statement's row.
    void toma(sqlite3_stmt* st, const std::vector<int>& columnas)
    {
        suelta();
        for (int i : columnas)
            v.push_back(sqlite3_value_dup(sqlite3_column_value(st, i)));
        if (std::find(v.begin(), v.end(), nullptr) != v.end())
            throw std::bad_alloc();
    }
    // In the order of a predicate's '?'s.
    std::vector<sqlite3_value*> en(const std::vector<int>& orden) const
    {
        std::vector<sqlite3_value*> r;
        for (int i : orden)
            r.push_back(v[size_t(i)]);
        return r;
    }
};

// Whether an id comes twice: another seat deleted a row already read and
// SQLite gave its id to a row added past the point reached.
bool repetidos(const std::vector<qint64>& ids)
{
    if (ids.empty())
        return false;
    const auto [menor, mayor] = std::minmax_element(ids.begin(), ids.end());
    const quint64 rango = quint64(*mayor) - quint64(*menor);
    if (rango < 8 * quint64(ids.size())) {
        std::vector<bool> visto(size_t(rango) + 1);
        for (const qint64 id : ids) {
            const size_t k = size_t(quint64(id) - quint64(*menor));
            if (visto[k])
                return true;
            visto[k] = true;
        }
        return false;
    }
    std::vector<qint64> copia(ids);
    std::sort(copia.begin(), copia.end());
    return std::adjacent_find(copia.begin(), copia.end()) != copia.end();
}

// Whether SQLite sorts a statement's rows whole (no index gives any part of
// its order). Then a LIMIT lets it keep only the chunk's rows. Otherwise the
// chunk is read by stepping: with a LIMIT SQLite would sort each run of rows
// that the index leaves unordered in a temporary b-tree instead of its
// sorter, and clearing that b-tree zero-fills a page (one for every row when
// the first term is unique).
bool ordenaTodo(sqlite3* con, const QString& sql)
{
    Sentencia plan(con, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    while (plan.paso())
        if (qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)), "USE TEMP B-TREE FOR ORDER BY") == 0)
            return true;
    return false;
}

// Reads the ordered ids by keyset: each chunk starts after the sort values
// of the last row read (the row id last makes them unique), so a row another
// seat adds or removes between chunks can neither repeat an id nor shift the
// rest (but for an id given again, see repetidos). The list may miss such a
// change until the next refresh.
void rellena(std::shared_ptr<Relleno> r, QList<QPair<QString, QString>> adjuntos, QString interior,
             QStringList terminos, QMap<QString, QVariant> params)
{
    sqlite3* con = nullptr;
    QString error;
    Valores ultima;   // sort values of the last row read
    int lote;
    std::function<void()> pausa;
    {
        std::lock_guard<std::mutex> l(mLote);
        lote = std::max(1, filasLote);
        pausa = pausaLote;
    }
    try {
        {
            std::unique_lock<std::mutex> l(r->m);
            r->cv.wait_for(l, kPlazoRelleno, [&] { return r->pedido || r->cancelado; });
        }
        con = abre(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
        {
            std::lock_guard<std::mutex> l(r->m);
            if (r->cancelado)
                throw EAbort();
            r->con = con;
        }
        for (const auto& a : adjuntos) {
            Sentencia s(con, QStringLiteral("ATTACH DATABASE ? AS ") + ident(a.first));
            enlaza(s, 1, a.second);
            s.paso();
        }
        const int n = int(terminos.size());
        const QString columnas = terminos.join(QStringLiteral(", "));
        bool seguir = true;
        while (seguir) {
            std::vector<int> orden;
            QString donde;
            if (!ultima.v.empty())
                donde = condicionTras(terminos, ultima.v, orden, false);
            std::vector<qint64> ids;
            {
                // Its own statement: finalized at the end of the chunk, which
                // ends the read transaction. One arg() call: a second would
                // take a "%3" in the statement's own text (a LIKE pattern).
                const QString sql = QStringLiteral("SELECT %1 FROM (%2)%3 ORDER BY %1").arg(columnas, interior, donde);
                Sentencia st(con, sql + (ordenaTodo(con, sql) ? QStringLiteral(" LIMIT %1").arg(lote) : QString()));
                // Named parameters come from the inner statement, the '?'s
                // after them from the keyset.
                enlazaValores(st, params, ultima.en(orden));
                ids.reserve(size_t(lote));
                bool ultimaFila = false;
                while (int(ids.size()) < lote && st.paso()) {
                    ids.push_back(sqlite3_column_int64(st, n - 1));
                    ultimaFila = int(ids.size()) == lote;
                    if (ultimaFila)
                        ultima.toma(st, n);
                }
                seguir = ultimaFila;
            }
            {
                std::lock_guard<std::mutex> l(r->m);
                r->ids.insert(r->ids.end(), ids.begin(), ids.end());
                seguir = seguir && !r->cancelado;
            }
            r->cv.notify_all();
            if (seguir && pausa)
                pausa();
        }
        // Only this thread writes the list. The query then reads it again
        // whole (rellenoTerminado).
        if (repetidos(r->ids))
            throw EDatabaseError(QStringLiteral("La lista leyó una fila dos veces."));
    } catch (const Excepcion& e) {
        error = e.mensaje().isEmpty() ? QStringLiteral("error") : e.mensaje();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("error");
    }
    ultima.suelta();
    {
        std::lock_guard<std::mutex> l(r->m);
        r->con = nullptr;
        r->fin = true;
        r->error = error;
    }
    if (con)
        sqlite3_close_v2(con);
    r->cv.notify_all();
}

} // namespace

void interno::ponLoteRelleno(int filas, std::function<void()> pausa)
{
    std::lock_guard<std::mutex> l(mLote);
    filasLote = filas;
    pausaLote = std::move(pausa);
}

struct Query::Impl : Fuente, Origen {
    Query* q = nullptr;
    QStringList sql;
    QMap<QString, QVariant> params;     // lower-case name without ':'
    bool abierta = false;

    std::vector<std::unique_ptr<Campo>> todos;
    QList<Campo*> campos;
    std::vector<FieldType> tipos;
    Almacen almacen;
    int pos = -1;
    bool esEof = true;
    bool esBof = true;

    // Windowed mode.
    QString filaId;                      // empty: full load
    int tamPagina = 200;
    int total = 0;                       // rows of the windowed result
    QString interior;                    // select list + _fila, FROM ... WHERE ...
    QString interiorOrden;               // the same, joined in the order's table order
    QString interiorRelleno;             // the sort columns only, of the tables they need
    QString interiorLibre;               // the same, joined in the planner's order (lookups by row id)
    QString tablaFila;                   // the table of the row identifier, when the statement names it plainly
    // A key join taken apart (empty tablas: not one), for statements that
    // need one column of it.
    struct Union {
        QStringList tablas, alias, condiciones;
        QString principal;
        QHash<QString, QPair<QString, QString>> columnas; // select name (lower) -> alias, expression
    } unionClaves;
    QString conteo;                      // its row count
    bool conteoEstimado = false;         // conteo counts the main table only
    QString tablaConteo;                 // the table conteo counts whole, when it does
    QStringList terminos;                // ORDER BY names, quoted, ending in _fila
    int colFila = -1;                    // column of _fila in the rows read
    std::vector<bool> declaradas;        // column with a declared type (a plain column)
    mutable Almacen cache;               // rows of the pages read lately
    mutable std::unordered_map<int, std::vector<int>> paginas; // page -> cache row per slot (-1 gone, kSinLeer not read)
    std::vector<qint64> primeros;        // ids of the first page, as the LIMIT gave them
    mutable std::vector<qint64> ultimos; // ids of the last rows, last first, read before the worker got there
    qint64 idCursor = -1;                // a row reached by its id before the worker's list...
    int posCursor = -1;                  // ...and where it was put
    // Rows read by keyset around such a row (row, id), to check against the
    // worker's list when it is done.
    mutable std::vector<std::pair<int, qint64>> provisionales;
    std::shared_ptr<Relleno> relleno;
    std::thread hilo;
    int generacion = 0;
    static constexpr int kFilasCache = 2000;
    static constexpr int kBarrido = 400;
    static constexpr int kCandidatos = 4096; // rows an index may give a locate before it reads in order
    static constexpr int kMuestra = 64;      // rows sampled to guess which side of a row is shorter
    static constexpr int kMargen = 50;       // rows on each side of a row reached by counting read at once
    static constexpr int kSinLeer = -2;      // a slot of a page read only in part

    // Forward-only mode: the statement stepped, the rows read so far, and a
    // batch of rows in almacen with the current one at actual. Rows are read
    // a batch at a time, in a tight loop: stepping one row between a
    // caller's long pieces of work finds SQLite's pages cold every time.
    bool soloAdelante = false;
    std::unique_ptr<Sentencia> flujo;
    std::vector<FieldType> tiposFlujo;
    int leidas = 0;
    int actual = -1;
    static constexpr int kFilasFlujo = 512;
    // Forward-only by row identifier (idFlujo set): the ordered identifiers
    // are sorted in a scratch database of the query's own (privada), from
    // sort keys copied in short chunks; the rows are then read a batch at a
    // time by identifier, each batch its own statement.
    QString idFlujo;
    QString interiorIds;                   // interior, the main table read by row id only
    sqlite3* privada = nullptr;
    std::unique_ptr<Sentencia> idsFlujo;   // on privada: the identifiers in order
    Almacen reservaFlujo;                  // the next batch, swapped with almacen
    // Forward-only by keyset (porClaves): when an index gives the order,
    // each batch is the statement itself from after the sort values of the
    // last row read, a short read of its own; the joins are read once.
    bool porClaves = false;
    bool finClaves = false;
    // Rows a batch: this batch and the next held at once stay a few MB.
    static constexpr int kFilasClaves = 1024;
    int loteClaves = kFilasClaves;
    std::function<void()> pausaClaves;
    std::unique_ptr<Sentencia> sentenciaClaves;   // kept prepared between batches, reset after each
    QString textoClaves;
    Valores ultimaClave;
    std::vector<int> columnasClave;               // of each sort term in the rows read

    bool ventana() const { return !filaId.isEmpty(); }
    int filas() const { return ventana() ? (abierta ? total : 0) : soloAdelante ? leidas : almacen.filas(); }

    // Forward-only: the next row; false at the end, where the statement is
    // finalized (its read lock ends) and the last row stays current.
    bool avanza()
    {
        if (actual + 1 < almacen.filas()) {
            ++actual;
            ++leidas;
            return true;
        }
        if (!idFlujo.isEmpty()) {
            // A batch by ids may come back empty: its rows were deleted since.
            do {
                if (!(porClaves ? loteClave(reservaFlujo, false) : loteIds(reservaFlujo, false)))
                    return false;
            } while (reservaFlujo.filas() == 0);
            std::swap(almacen, reservaFlujo);
            actual = 0;
            ++leidas;
            return true;
        }
        if (!flujo || !flujo->paso()) {
            flujo.reset();
            return false;
        }
        almacen.limpia(almacen.columnas());
        almacen.agrega(*flujo, tiposFlujo);
        while (almacen.filas() < kFilasFlujo) {
            if (!flujo->paso()) {
                flujo.reset();
                break;
            }
            almacen.agrega(*flujo, tiposFlujo);
        }
        actual = 0;
        ++leidas;
        return true;
    }

    void cierraFlujo()
    {
        idsFlujo.reset();
        if (privada)
            sqlite3_close_v2(privada);
        privada = nullptr;
        sentenciaClaves.reset();
        textoClaves.clear();
        ultimaClave.suelta();
        finClaves = true;
    }

    // The statement of a batch by keyset: the rows after donde, in order.
    QString sqlClaves(const QString& donde) const
    {
        // One arg() call: a second would take a "%3" in the statement's own text.
        return QStringLiteral("SELECT * FROM (%1)%2 ORDER BY %3 LIMIT %4")
            .arg(interior, donde, terminos.join(QStringLiteral(", ")), QString::number(loteClaves));
    }

    // Whether an index gives the order, from the start and after a row:
    // SQLite's plan sorts nothing. Sort values with a null take another
    // predicate (see despuesDe), whose plan only costs more if it sorts.
    bool ordenDeIndice()
    {
        QStringList marcas;
        for (int i = 0; i < terminos.size(); ++i)
            marcas << QStringLiteral("?");
        const QString despues = QStringLiteral(" WHERE (%1) > (%2) AND likelihood(%3 >= ?, 0.001)")
                                    .arg(terminos.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")), terminos[0]);
        for (const QString& donde : {QString(), despues}) {
            Sentencia plan;
            preparaEn(plan, QStringLiteral("EXPLAIN QUERY PLAN ") + sqlClaves(donde));
            while (plan.paso())
                if (std::strstr(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)), "TEMP B-TREE"))
                    return false;
        }
        return true;
    }

    // The next batch by keyset into destino; false when none is left. The
    // statement is reset before it returns, which ends its read. The first
    // batch also sets the fields (an empty one too).
    bool loteClave(Almacen& destino, bool primero)
    {
        if (finClaves && !primero)
            return false;
        std::vector<int> orden;
        QString donde;
        // Told unlikely: each batch would otherwise read from the statement's
        // own lower bound.
        if (!ultimaClave.v.empty())
            donde = condicionTras(terminos, ultimaClave.v, orden, true);
        const QString texto = sqlClaves(donde);
        if (!sentenciaClaves || texto != textoClaves) {
            sentenciaClaves = std::make_unique<Sentencia>();
            textoClaves.clear();
            preparaEn(*sentenciaClaves, texto);
            textoClaves = texto;
        }
        Sentencia& st = *sentenciaClaves;
        struct Reinicia {
            Sentencia& s;
            ~Reinicia() { s.reinicia(); }
        } reinicia{st};
        enlazaValores(st, params, ultimaClave.en(orden));
        const int n = sqlite3_column_count(st);
        if (primero) {
            tiposFlujo.assign(size_t(n), FieldType::String);
            for (int i = 0; i < n; ++i) {
                int size = 0;
                tiposFlujo[size_t(i)] = tipoDeclarado(sqlite3_column_decltype(st, i), &size);
            }
            tiposFlujo[size_t(n - 1)] = FieldType::Integer;
            columnasClave.clear();
            for (const QString& t : terminos) {
                const QString nombre = t.startsWith(QLatin1Char('"'))
                                           ? t.mid(1, t.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""))
                                           : t;
                int c = 0;
                while (c < n && nombre.compare(QString::fromUtf8(sqlite3_column_name(st, c)), Qt::CaseInsensitive) != 0)
                    ++c;
                if (c == n)
                    throw EDatabaseError(QStringLiteral("La consulta no lee la columna '%1' de su orden.").arg(nombre));
                columnasClave.push_back(c);
            }
        }
        destino.limpia(n);
        int k = 0;
        while (k < loteClaves && st.paso()) {
            destino.agrega(st, tiposFlujo);
            if (++k == loteClaves)
                ultimaClave.toma(st, columnasClave);
        }
        if (primero)
            ponCampos(st, destino, 1);
        if (k < loteClaves) {
            // The last batch: nothing to keep.
            finClaves = true;
            return k > 0 || primero;
        }
        st.reinicia();
        if (pausaClaves)
            pausaClaves();
        return true;
    }

    // The rows of the next identifiers, in the listing's order, into destino;
    // false when none is left. The first batch also sets the fields (an
    // empty one too).
    bool loteIds(Almacen& destino, bool primero)
    {
        std::vector<qint64> ids;
        ids.reserve(kFilasFlujo);
        while (idsFlujo && int(ids.size()) < kFilasFlujo) {
            if (!idsFlujo->paso()) {
                cierraFlujo();
                break;
            }
            ids.push_back(sqlite3_column_int64(*idsFlujo, 0));
        }
        if (ids.empty() && !primero)
            return false;
        QString marcas;
        marcas.reserve(int(ids.size()) * 2);
        for (size_t i = 0; i < ids.size(); ++i)
            marcas += i ? QStringLiteral(",?") : QStringLiteral("?");
        Sentencia st;
        preparaEn(st, QStringLiteral("SELECT * FROM (%1) WHERE _fila IN (%2) ORDER BY %3")
                          .arg(interiorIds, marcas, terminos.join(QStringLiteral(", "))));
        enlazaConExtras(st, params, ids);
        const int n = sqlite3_column_count(st);
        if (primero) {
            tiposFlujo.assign(size_t(n), FieldType::String);
            for (int i = 0; i < n; ++i) {
                int size = 0;
                tiposFlujo[size_t(i)] = tipoDeclarado(sqlite3_column_decltype(st, i), &size);
            }
            tiposFlujo[size_t(n - 1)] = FieldType::Integer;
        }
        destino.limpia(n);
        while (st.paso())
            destino.agrega(st, tiposFlujo);
        if (primero)
            ponCampos(st, destino, 1);
        return true;
    }

    // Copies the sort keys and row identifier of every row into privada,
    // by ranges of the main table's row identifiers: each range is its own
    // statement, so the read lock on the table files lasts one range, never
    // the listing. The identifiers are then sorted there, where no other
    // seat waits for them.
    void copiaClaves()
    {
        db->attachFor(interior);   // the files the statement names, as the query's connection has them
        const QList<QPair<QString, QString>> adjuntos = adjuntas();
        // A chunk of a few thousand rows holds the files about as long as
        // a full load of that many rows.
        constexpr int kClaves = 4096;
        int lote;
        std::function<void()> pausa;
        {
            std::lock_guard<std::mutex> l(mLote);
            lote = std::clamp(filasLote, 1, kClaves);
            pausa = pausaLote;
        }
        // An empty name: a database in a temporary file, deleted on close.
        // Its pages and the sort spill to that file rather than memory.
        privada = abre(QString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
        interno::ejecuta(privada, QStringLiteral("PRAGMA temp_store=FILE; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-512"));
        for (const auto& a : adjuntos) {
            Sentencia s(privada, QStringLiteral("ATTACH DATABASE ? AS ") + ident(a.first));
            enlaza(s, 1, a.second);
            s.paso();
        }
        QStringList claves, orden;
        for (int i = 0; i + 1 < int(terminos.size()); ++i) {
            claves << QStringLiteral("k%1").arg(i);
            // Every text column sorts by ES; numbers are not affected by it.
            orden << QStringLiteral("k%1 COLLATE ES").arg(i);
        }
        claves << QStringLiteral("_fila");
        orden << QStringLiteral("_fila");
        interno::ejecuta(privada, QStringLiteral("CREATE TABLE main._claves(%1)").arg(claves.join(QStringLiteral(", "))));
        const QString corte = QStringLiteral("SELECT rowid FROM %1 WHERE rowid > ? ORDER BY rowid LIMIT 1 OFFSET %2")
                                  .arg(tablaFila, QString::number(lote - 1));
        const QString copia = QStringLiteral("INSERT INTO main._claves SELECT %1 FROM (%2) WHERE _fila > ? AND _fila <= ?")
                                  .arg(terminos.join(QStringLiteral(", ")), interiorIds);
        qint64 desde = std::numeric_limits<qint64>::min();
        for (bool seguir = true; seguir;) {
            qint64 hasta = std::numeric_limits<qint64>::max();
            {
                Sentencia c(privada, corte);
                sqlite3_bind_int64(c, 1, desde);
                if (c.paso())
                    hasta = sqlite3_column_int64(c, 0);
                else
                    seguir = false;
            }
            {
                Sentencia c(privada, copia);
                enlazaValores(c, params, {}, {desde, hasta});
                c.paso();
            }
            desde = hasta;
            if (seguir && pausa)
                pausa();
        }
        for (const auto& a : adjuntos)
            interno::ejecuta(privada, QStringLiteral("DETACH DATABASE ") + ident(a.first));
        idsFlujo = std::make_unique<Sentencia>(
            privada, QStringLiteral("SELECT _fila FROM main._claves ORDER BY %1").arg(orden.join(QStringLiteral(", "))));
    }

    // The table files attached to the query's connection (name, file), for
    // another connection to attach alike.
    QList<QPair<QString, QString>> adjuntas() const
    {
        QList<QPair<QString, QString>> r;
        Sentencia s(con(), QStringLiteral("PRAGMA database_list"));
        while (s.paso()) {
            const QString nombre = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
            const QString archivo = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 2)));
            if (nombre != QLatin1String("main") && nombre != QLatin1String("temp") && !archivo.isEmpty())
                r.append({nombre, archivo});
        }
        return r;
    }

    void ejecutaFlujoIds()
    {
        abierta = false;
        flujo.reset();
        cierraFlujo();
        filaId = idFlujo;   // parteSql's row identifier; not a windowed query
        try {
            parteSql();
        } catch (...) {
            filaId.clear();
            throw;
        }
        filaId.clear();
        {
            std::lock_guard<std::mutex> l(mLote);
            loteClaves = std::clamp(filasLote, 1, kFilasClaves);
            pausaClaves = pausaLote;
        }
        // Reads the first batch and stands on its first row.
        auto empieza = [this](auto&& primerLote) {
            try {
                leidas = 0;
                actual = -1;
                primerLote();
            } catch (...) {
                cierraFlujo();
                throw;
            }
            if (almacen.filas() > 0) {
                actual = 0;
                leidas = 1;
            }
            abierta = true;
            ponPos(0);
        };
        if (ordenDeIndice()) {
            porClaves = true;
            finClaves = false;
            empieza([this] { loteClave(almacen, true); });
            return;
        }
        porClaves = false;
        // The planner would rather scan a filter's index than look up a few
        // hundred row ids (every batch reading the whole range): the main
        // table is read by row id alone, its other tables by their keys.
        const QString alias = idFlujo.contains(QLatin1Char('.')) ? idFlujo.section(QLatin1Char('.'), 0, 0) : QString();
        const QRegularExpression principal(
            QStringLiteral("((?:\\bFROM\\s+|,\\s*)%1%2)(?=\\s*(?:,|\\bWHERE\\b|$))")
                .arg(QRegularExpression::escape(tablaFila),
                     alias.isEmpty() ? QString() : QStringLiteral("\\s+(?:AS\\s+)?") + QRegularExpression::escape(alias)),
            QRegularExpression::CaseInsensitiveOption);
        const auto m = tablaFila.isEmpty() ? QRegularExpressionMatch() : principal.match(interior);
        if (!m.hasMatch()) {
            ejecutaFlujo();   // no main table to take ranges of
            return;
        }
        interiorIds = interior;
        interiorIds.insert(m.capturedEnd(1), QStringLiteral(" NOT INDEXED"));
        empieza([this] {
            copiaClaves();
            leidas = 0;
            actual = -1;
            loteIds(almacen, true);
            while (almacen.filas() == 0 && idsFlujo)
                loteIds(almacen, false);
        });
    }

    [[noreturn]] static void soloHaciaAdelante()
    {
        throw EDatabaseError(QStringLiteral("La consulta solo se recorre hacia adelante: no puede volver a una fila ya leída."));
    }

    void resuelveDb() { resolver(q, QStringLiteral("La consulta no tiene base de datos.")); }

    sqlite3* con() const { return conexion(*db); }

    QVariant leeCampo(int i) const override
    {
        if (!abierta || pos < 0)
            return {};
        if (ventana())
            return valorVentana(pos, i);
        if (soloAdelante)
            return almacen.valor(actual, i, tipos[size_t(i)]);
        return almacen.valor(pos, i, tipos[size_t(i)]);
    }

    bool campoNulo(int i) const override { return !abierta || pos < 0 || (ventana() ? valorVentana(pos, i).isNull() : almacen.nulo(soloAdelante ? actual : pos, i, tipos[size_t(i)])); }

    void escribeCampo(int i, const QVariant&) override
    {
        throw EDatabaseError(QStringLiteral("El campo '%1' es de solo lectura: la consulta no se puede modificar.")
                                 .arg(campos.value(i) ? campos[i]->name() : QString()));
    }

    void ponPos(int p)
    {
        const int n = filas();
        pos = n == 0 ? -1 : std::clamp(p, 0, n - 1);
        esBof = esEof = n == 0;
    }

    // Prepares a statement on the query's connection, attaching a table file
    // that appeared after the database opened; a missing table in Spanish.
    void preparaEn(Sentencia& st, const QString& texto)
    {
        db->attachFor(texto);
        auto prepara = [&] {
            try {
                st.prepara(con(), texto);
            } catch (const EDBEngineError& e) {
                const QString falta =
                    e.mensaje().section(QStringLiteral("no such table: "), 1).section(QLatin1Char(' '), 0, 0);
                if (falta.isEmpty())
                    throw;
                throw EDBEngineError(EDBEngineError::Generico,
                                     QStringLiteral("No se encuentra la tabla '%1' en '%2'.")
                                         .arg(falta, QDir::toNativeSeparators(db->path())));
            }
        };
        try {
            st.prepara(con(), texto);
        } catch (const EDBEngineError& e) {
            if (!e.mensaje().contains(QLatin1String("no such table")) || db->attachNew() == 0)
                prepara();
            db->attachFor(texto);
            prepara();
        }
    }

    // Fields of the columns of a prepared statement (all but the last
    // `ocultas`), typed by declaration or, for expressions, by the first
    // non-null value in a row store.
    void ponCampos(sqlite3_stmt* st, const Almacen& muestra, int ocultas)
    {
        const int n = sqlite3_column_count(st);
        std::vector<FieldType> t(static_cast<size_t>(n));
        std::vector<bool> declarado(static_cast<size_t>(n));
        std::vector<FieldDef> defs(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const char* decl = sqlite3_column_decltype(st, i);
            int size = 0;
            t[size_t(i)] = tipoDeclarado(decl, &size);
            declarado[size_t(i)] = decl != nullptr;
            defs[size_t(i)].name = QString::fromUtf8(sqlite3_column_name(st, i));
            defs[size_t(i)].size = size;
        }
        for (int i = 0; i < n; ++i) {
            if (declarado[size_t(i)])
                continue;
            for (int r = 0; r < muestra.filas(); ++r) {
                const Celda& c = muestra.celda(r, i);
                if (c.tipo == Celda::Nulo)
                    continue;
                t[size_t(i)] = c.tipo == Celda::Entero ? FieldType::Integer
                             : c.tipo == Celda::Real   ? FieldType::Float
                             : c.tipo == Celda::Blob   ? FieldType::Graphic
                                                       : FieldType::String;
                break;
            }
        }
        tipos = t;
        declaradas = declarado;
        QList<Campo*> nuevos;
        for (int i = 0; i < n - ocultas; ++i) {
            FieldDef& f = defs[size_t(i)];
            f.type = t[size_t(i)];
            Campo* c = nullptr;
            for (auto& x : todos)
                if (x->name().compare(f.name, Qt::CaseInsensitive) == 0 && !nuevos.contains(x.get())) {
                    c = x.get();
                    break;
                }
            if (c) {
                c->reubica(i, f);
            } else {
                todos.push_back(std::make_unique<Campo>(this, i, f, false));
                c = todos.back().get();
            }
            nuevos << c;
        }
        campos = nuevos;
    }

    // --- windowed mode -------------------------------------------------

    // Splits the statement into the inner query (with the row identifier
    // as _fila) and its ORDER BY names.
    void parteSql()
    {
        static const QRegularExpression orden(QStringLiteral("^\\s*ORDER\\s+BY\\s+(.*)$"),
                                              QRegularExpression::CaseInsensitiveOption
                                                  | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression nombre(QStringLiteral("^(?:[A-Za-z_][A-Za-z0-9_]*\\.)?([A-Za-z_][A-Za-z0-9_]*)$"));
        QStringList lineas = sql;
        while (!lineas.isEmpty() && lineas.last().trimmed().isEmpty())
            lineas.removeLast();
        const auto m = lineas.isEmpty() ? QRegularExpressionMatch() : orden.match(lineas.last());
        if (lineas.size() < 2 || !m.hasMatch())
            throw EDatabaseError(QStringLiteral("Una lista por páginas necesita su orden (ORDER BY) en la última línea."));
        lineas.removeLast();
        terminos.clear();
        for (const QString& t : m.captured(1).split(QLatin1Char(','))) {
            const auto n = nombre.match(t.trimmed());
            if (!n.hasMatch())
                throw EDatabaseError(QStringLiteral("Orden no admitido en una lista por páginas: '%1'.").arg(t.trimmed()));
            terminos << ident(n.captured(1));
        }
        terminos << QStringLiteral("_fila");
        lineas[0] = lineas[0] + QStringLiteral(", ") + filaId + QStringLiteral(" AS _fila");
        interior = lineas.join(QLatin1Char('\n'));
        interiorOrden = interior;
        interiorRelleno = interior;
        interiorLibre = interior;
        tablaFila.clear();
        unionClaves = Union();
        conteo = QStringLiteral("SELECT count(*) FROM (%1)").arg(interior);
        conteoEstimado = false;
        tablaConteo.clear();
        QStringList originales;
        for (const QString& t : m.captured(1).split(QLatin1Char(',')))
            originales << t.trimmed();
        planifica(originales);
    }

    // A join of tables by their keys ("FROM Venta c, cliente cl WHERE
    // c.CodigoCliente = cl.Codigo ...") is read in order from the table of
    // the first sort column: the sales by their own index, or the clients by
    // name with each one's sales by the sale's client index, never a sort of
    // every row. Its row count is the main table's (a key join keeps every
    // row that has its masters); the worker's list corrects it. The worker
    // reads only the sort columns, joining only the tables they come from
    // (the program never leaves a record without its masters).
    void planifica(const QStringList& originales)
    {
        const QString primerTermino = originales.value(0);
        static const QRegularExpression partes(
            QStringLiteral("^(.*?)\\bFROM\\s+(.+?)(?:\\s+WHERE\\s+(.*))?$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression tabla(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(?:\\s+(?:AS\\s+)?([A-Za-z_][A-Za-z0-9_]*))?$"),
                                              QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression clave(
            QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\.[A-Za-z_][A-Za-z0-9_]*\\s*=\\s*([A-Za-z_][A-Za-z0-9_]*)\\.[A-Za-z_][A-Za-z0-9_]*\\s*$"));
        static const QRegularExpression y(QStringLiteral("\\s+AND\\s+"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression columna(
            QStringLiteral("\\b([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_]*)\\s+(?:AS\\s+)?([A-Za-z_][A-Za-z0-9_]*)"),
            QRegularExpression::CaseInsensitiveOption);
        const auto m = partes.match(interior);
        if (!m.hasMatch())
            return;
        QStringList tablas, alias;
        for (const QString& t : m.captured(2).split(QLatin1Char(','))) {
            const auto a = tabla.match(t.trimmed());
            if (!a.hasMatch() || a.captured(2).compare(QLatin1String("JOIN"), Qt::CaseInsensitive) == 0)
                return;
            tablas << t.trimmed();
            alias << (a.captured(2).isEmpty() ? a.captured(1) : a.captured(2)).toLower();
        }
        {
            const QString deFila = filaId.contains(QLatin1Char('.')) ? filaId.section(QLatin1Char('.'), 0, 0).toLower()
                                                                      : alias.first();
            if (alias.contains(deFila))
                tablaFila = tablas[alias.indexOf(deFila)].section(QLatin1Char(' '), 0, 0);
        }
        const QString donde = m.captured(3).trimmed();
        for (const QString& c : donde.split(y, Qt::SkipEmptyParts)) {
            const auto k = clave.match(c);
            if (!k.hasMatch() || k.captured(1).compare(k.captured(2), Qt::CaseInsensitive) == 0
                || !alias.contains(k.captured(1).toLower()) || !alias.contains(k.captured(2).toLower()))
                return;
        }
        static const QRegularExpression distinto(QStringLiteral("^\\s*SELECT\\s+DISTINCT\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
        if (distinto.match(m.captured(1)).hasMatch())
            return;   // fewer rows than the table: counted whole
        conteo = QStringLiteral("SELECT count(*) FROM ") + tablas.first();
        conteoEstimado = tablas.size() > 1;
        tablaConteo = tablas.first().section(QLatin1Char(' '), 0, 0);
        if (tablas.size() < 2)
            return;
        // Each sort column's table and expression: named by its qualifier,
        // by the select list's "alias.Column Name", else the main table's.
        const QString principal = filaId.contains(QLatin1Char('.')) ? filaId.section(QLatin1Char('.'), 0, 0).toLower()
                                                                     : alias.first();
        if (!alias.contains(principal))
            return;
        QStringList expresiones;
        QList<QString> suyas;   // table alias of each sort column
        for (const QString& t : originales) {
            QString a, expr;
            if (t.contains(QLatin1Char('.'))) {
                a = t.section(QLatin1Char('.'), 0, 0).toLower();
                expr = t;
            } else {
                auto it = columna.globalMatch(m.captured(1));
                while (it.hasNext()) {
                    const auto c = it.next();
                    if (c.captured(3).compare(t, Qt::CaseInsensitive) == 0) {
                        a = c.captured(1).toLower();
                        expr = c.captured(1) + QLatin1Char('.') + c.captured(2);
                    }
                }
                if (a.isEmpty()) {
                    a = principal;
                    expr = principal + QLatin1Char('.') + t;
                }
            }
            if (!alias.contains(a))
                return;
            suyas << a;
            expresiones << expr + QStringLiteral(" AS ") + ident(t.contains(QLatin1Char('.')) ? t.section(QLatin1Char('.'), 1) : t);
        }
        unionClaves.tablas = tablas;
        unionClaves.alias = alias;
        unionClaves.principal = principal;
        unionClaves.condiciones = donde.split(y, Qt::SkipEmptyParts);
        {
            auto it = columna.globalMatch(m.captured(1));
            while (it.hasNext()) {
                const auto c = it.next();
                unionClaves.columnas.insert(c.captured(3).toLower(),
                                            {c.captured(1).toLower(), c.captured(1) + QLatin1Char('.') + c.captured(2)});
            }
        }
        const QString guia = suyas.value(0, principal);
        QStringList orden = tablas;
        orden.move(int(alias.indexOf(guia)), 0);
        interiorOrden = m.captured(1) + QStringLiteral("FROM ") + orden.join(QStringLiteral(" CROSS JOIN "))
                        + (donde.isEmpty() ? QString() : QStringLiteral(" WHERE ") + donde);
        // The worker's: the main table, the sort columns' tables, the key
        // joins between them.
        QStringList usadas, condiciones;
        for (const QString& t : orden) {
            const QString a = alias[tablas.indexOf(t)];
            if (a == principal || suyas.contains(a))
                usadas << t;
        }
        QStringList aliasUsados;
        for (const QString& t : usadas)
            aliasUsados << alias[tablas.indexOf(t)];
        for (const QString& c : donde.split(y, Qt::SkipEmptyParts)) {
            const auto k = clave.match(c);
            if (aliasUsados.contains(k.captured(1).toLower()) && aliasUsados.contains(k.captured(2).toLower()))
                condiciones << c.trimmed();
        }
        const QString columnasRelleno = QStringLiteral("SELECT ") + expresiones.join(QStringLiteral(", ")) + QStringLiteral(", ")
                                        + filaId + QStringLiteral(" AS _fila FROM ");
        const QString dondeRelleno =
            condiciones.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condiciones.join(QStringLiteral(" AND "));
        interiorRelleno = columnasRelleno + usadas.join(QStringLiteral(" CROSS JOIN ")) + dondeRelleno;
        interiorLibre = columnasRelleno + usadas.join(QStringLiteral(", ")) + dondeRelleno;
    }

    // The rows of one column with their identifiers, joining only the main
    // table and that column's own (the whole statement when it is no key join).
    QString interiorCon(const QString& nombre) const
    {
        static const QRegularExpression clave(
            QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\.[A-Za-z_][A-Za-z0-9_]*\\s*=\\s*([A-Za-z_][A-Za-z0-9_]*)\\.[A-Za-z_][A-Za-z0-9_]*\\s*$"));
        const Union& u = unionClaves;
        if (u.tablas.size() < 2)
            return interior;
        const auto it = u.columnas.constFind(nombre.toLower());
        const QString a = it != u.columnas.cend() ? it->first : u.principal;
        const QString expr = it != u.columnas.cend() ? it->second : u.principal + QLatin1Char('.') + nombre;
        QStringList usadas, condiciones;
        for (int i = 0; i < u.tablas.size(); ++i)
            if (u.alias[i] == u.principal || u.alias[i] == a)
                usadas << u.tablas[i];
        for (const QString& c : u.condiciones) {
            const auto k = clave.match(c);
            const QString x = k.captured(1).toLower(), z = k.captured(2).toLower();
            if ((x == u.principal || x == a) && (z == u.principal || z == a))
                condiciones << c.trimmed();
        }
        return QStringLiteral("SELECT %1 AS %2, %3 AS _fila FROM %4").arg(expr, ident(nombre), filaId, usadas.join(QStringLiteral(", ")))
               + (condiciones.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condiciones.join(QStringLiteral(" AND ")));
    }

    QString ordenadoAlReves(const QString& columnas) const
    {
        QStringList t;
        for (const QString& x : terminos)
            t << x + QStringLiteral(" DESC");
        return QStringLiteral("SELECT %1 FROM (%2) ORDER BY %3").arg(columnas, interiorOrden, t.join(QStringLiteral(", ")));
    }

    bool idsListos(size_t n) const
    {
        if (!relleno)
            return true;
        std::lock_guard<std::mutex> l(relleno->m);
        return relleno->fin || relleno->ids.size() >= n;
    }

    // The last rows, read in the reverse order (the end of the list before
    // the worker reaches it).
    void cargaCola() const
    {
        if (!ultimos.empty() || total <= tamPagina)
            return;
        Sentencia st;
        const_cast<Impl*>(this)->preparaEn(st, ordenadoAlReves(QStringLiteral("_fila")) + QStringLiteral(" LIMIT %1").arg(kBarrido));
        enlazaConExtras(st, params);
        while (st.paso())
            ultimos.push_back(sqlite3_column_int64(st, 0));
    }

    QString ordenado(const QString& columnas) const
    {
        return QStringLiteral("SELECT %1 FROM (%2) ORDER BY %3").arg(columnas, interiorOrden, terminos.join(QStringLiteral(", ")));
    }

    void detenRelleno()
    {
        if (relleno) {
            {
                std::lock_guard<std::mutex> l(relleno->m);
                relleno->cancelado = true;
                if (relleno->con)
                    sqlite3_interrupt(relleno->con);
            }
            relleno->cv.notify_all();
        }
        if (hilo.joinable())
            hilo.join();
        relleno.reset();
    }

    void limpiaCache() const
    {
        cache.limpia(int(tipos.size()));
        paginas.clear();
        provisionales.clear();
    }

    void arrancaRelleno()
    {
        const QList<QPair<QString, QString>> adjuntos = adjuntas();
        relleno = std::make_shared<Relleno>();
        relleno->ids.reserve(size_t(total));
        const int gen = ++generacion;
        auto r = relleno;
        Query* consulta = q;
        hilo = std::thread([r, adjuntos, interior = interiorRelleno, t = terminos, p = params, consulta, gen] {
            rellena(r, adjuntos, interior, t, p);
            QMetaObject::invokeMethod(consulta, [consulta, gen] { consulta->d->rellenoTerminado(gen); },
                                      Qt::QueuedConnection);
        });
    }

    // The worker is done: the identifiers it read are the list from now on.
    void rellenoTerminado(int gen)
    {
        if (gen != generacion || !relleno || !abierta)
            return;
        if (hilo.joinable())
            hilo.join();
        QString error;
        {
            std::lock_guard<std::mutex> l(relleno->m);
            error = relleno->error;
        }
        if (!error.isEmpty()) {
            // The worker could not read (a file busy for too long) or read
            // a row twice: read here, in one statement.
            Sentencia st;
            preparaEn(st, ordenado(QStringLiteral("_fila")));
            enlazaConExtras(st, params);
            std::vector<qint64> ids;
            while (st.paso())
                ids.push_back(sqlite3_column_int64(st, 0));
            std::lock_guard<std::mutex> l(relleno->m);
            relleno->ids = std::move(ids);
            relleno->error.clear();
        }
        const std::vector<qint64>& ids = relleno->ids;
        bool mismos = int(ids.size()) == total && primeros.size() <= ids.size() && ultimos.size() <= ids.size()
                      && std::equal(primeros.begin(), primeros.end(), ids.begin());
        for (size_t k = 0; mismos && k < ultimos.size(); ++k)
            mismos = ultimos[k] == ids[ids.size() - 1 - k];
        // A row placed by counting, and the pages read around it, where the
        // worker put them (rows added, deleted or left out by the join since
        // the count would have moved them).
        if (idCursor >= 0 && posCursor >= 0)
            mismos = mismos && size_t(posCursor) < ids.size() && ids[size_t(posCursor)] == idCursor;
        for (auto it = provisionales.cbegin(); mismos && it != provisionales.cend(); ++it)
            mismos = size_t(it->first) < ids.size() && ids[size_t(it->first)] == it->second;
        provisionales.clear();
        const bool cursor = idCursor >= 0 && pos == posCursor;
        if (mismos) {
            idCursor = -1;
            return;
        }
        // Another seat changed the rows between the first screen and the
        // fill, or the count included rows the join leaves out.
        total = int(ids.size());
        primeros.clear();
        ultimos.clear();
        limpiaCache();
        int nueva = pos;
        if (cursor) {
            const auto it = std::find(ids.begin(), ids.end(), idCursor);
            if (it != ids.end())
                nueva = int(it - ids.begin());
        }
        idCursor = -1;
        ponPos(nueva);
        emit q->dataReset();
        emit q->currentChanged();
    }

    // Wakes a worker still giving the window its moment (relleno->m held).
    void pideIds(std::unique_lock<std::mutex>&) const
    {
        if (!relleno->pedido) {
            relleno->pedido = true;
            relleno->cv.notify_all();
        }
    }

    // The first n identifiers, waiting for the worker when it has not read them yet.
    void esperaIds(size_t n) const
    {
        if (!relleno)
            return;
        std::unique_lock<std::mutex> l(relleno->m);
        pideIds(l);
        relleno->cv.wait(l, [&] { return relleno->fin || relleno->ids.size() >= n; });
    }

    // --- a row's place by counting, before the worker reaches it ---------

    // The sort values of a row of the list; empty when it is not in it.
    bool valoresDe(qint64 id, Valores& v)
    {
        Sentencia st;
        preparaEn(st, QStringLiteral("SELECT %1 FROM (%2) WHERE _fila = ?").arg(terminos.join(QStringLiteral(", ")), interiorLibre));
        enlazaValores(st, params, {}, {id});
        if (!st.paso())
            return false;
        v.toma(st, int(terminos.size()));
        return true;
    }

    // Rows before the one of v (antes) or after it, as the worker's
    // statement gives them; the first term bounded so its index seeks.
    // Without that bound the null first terms, before any value, are
    // counted apart.
    QString predicado(const Valores& v, bool antes, std::vector<int>& orden, bool inclusivo = false) const
    {
        QString donde = antes ? antesDe(terminos, v.v, 0, orden) : despuesDe(terminos, v.v, 0, orden, inclusivo);
        if (sqlite3_value_type(v.v[0]) != SQLITE_NULL) {
            donde += QStringLiteral(" AND ") + terminos[0] + (antes ? QStringLiteral(" <= ?") : QStringLiteral(" >= ?"));
            orden.push_back(0);
        }
        return donde;
    }

    // Rows before the row of v (antes) or after it, as the worker's
    // statement gives them. The rows whose first term differs from the row's
    // are counted on that term alone, so an index on it (with the join key)
    // answers them without reading the other terms; the others are the
    // row's ties on it, few.
    qint64 cuenta(const Valores& v, bool antes)
    {
        const QString t = terminos[0];
        const bool nulo = sqlite3_value_type(v.v[0]) == SQLITE_NULL;
        QStringList partes;
        std::vector<int> orden;
        auto parte = [&](const QString& donde) {
            partes << QStringLiteral("(SELECT count(*) FROM (%1) WHERE %2)").arg(interiorRelleno, donde);
        };
        if (!nulo) {
            if (antes)
                parte(t + QStringLiteral(" IS NULL"));
            parte(t + (antes ? QStringLiteral(" < ?") : QStringLiteral(" > ?")));
            orden.push_back(0);
            orden.push_back(0);
            parte(t + QStringLiteral(" = ? AND ")
                  + (antes ? antesDe(terminos, v.v, 1, orden) : despuesDe(terminos, v.v, 1, orden)));
        } else {
            if (!antes)
                parte(t + QStringLiteral(" IS NOT NULL"));
            parte(t + QStringLiteral(" IS NULL AND ")
                  + (antes ? antesDe(terminos, v.v, 1, orden) : despuesDe(terminos, v.v, 1, orden)));
        }
        Sentencia st;
        preparaEn(st, QStringLiteral("SELECT ") + partes.join(QStringLiteral(" + ")));
        enlazaValores(st, params, v.en(orden));
        return st.paso() ? sqlite3_column_int64(st, 0) : 0;
    }

    // Whether fewer rows come before the row of v than after it, judged by
    // a sample of rows spread over the row identifiers (one lookup each):
    // the shorter side is the one counted.
    bool antesEsMenor(const Valores& v)
    {
        if (tablaFila.isEmpty())
            return true;
        qint64 menor = 0, mayor = 0;
        {
            Sentencia st;
            // Apart, so each reads one end of the table (together they scan it).
            preparaEn(st, QStringLiteral("SELECT (SELECT min(rowid) FROM %1), (SELECT max(rowid) FROM %1)").arg(tablaFila));
            if (!st.paso() || sqlite3_column_type(st, 0) == SQLITE_NULL)
                return true;
            menor = sqlite3_column_int64(st, 0);
            mayor = sqlite3_column_int64(st, 1);
        }
        std::vector<qint64> muestra;
        QString marcas;
        for (int i = 0; i < kMuestra; ++i) {
            const qint64 id = menor + qint64(double(mayor - menor) * (2 * i + 1) / (2 * kMuestra));
            if (!muestra.empty() && muestra.back() == id)
                continue;
            muestra.push_back(id);
            marcas += marcas.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        }
        std::vector<int> orden;
        const QString antes = antesDe(terminos, v.v, 0, orden);
        Sentencia st;
        preparaEn(st, QStringLiteral("SELECT count(*), total(%1) FROM (%2) WHERE _fila IN (%3)").arg(antes, interiorLibre, marcas));
        enlazaValores(st, params, v.en(orden), muestra);
        if (!st.paso())
            return true;
        return sqlite3_column_double(st, 1) * 2 <= double(sqlite3_column_int64(st, 0));
    }

    // Up to n identifiers next to the row of v in the list's order: from it
    // on (itself first), or before it (the nearest first).
    std::vector<qint64> idsJunto(const Valores& v, bool antes, int n)
    {
        std::vector<qint64> r;
        if (n <= 0)
            return r;
        QStringList desc;
        for (const QString& t : terminos)
            desc << t + QStringLiteral(" DESC");
        const QString orden = (antes ? desc : terminos).join(QStringLiteral(", "));
        std::vector<int> cuales;
        const QString donde = predicado(v, antes, cuales, !antes);
        auto lee = [&](const QString& condicion, const std::vector<sqlite3_value*>& valores) {
            Sentencia st;
            preparaEn(st, QStringLiteral("SELECT _fila FROM (%1) WHERE %2 ORDER BY %3").arg(interiorRelleno, condicion, orden)
                              + QStringLiteral(" LIMIT %1").arg(n - int(r.size())));
            enlazaValores(st, params, valores);
            while (st.paso())
                r.push_back(sqlite3_column_int64(st, 0));
        };
        lee(donde, v.en(cuales));
        if (antes && int(r.size()) < n && sqlite3_value_type(v.v[0]) != SQLITE_NULL)
            lee(terminos[0] + QStringLiteral(" IS NULL"), {});
        return r;
    }

    // The row number of an identifier the worker has not read yet, counted
    // in SQLite (its sort values in v); -1 when the row is not in the list.
    // The worker's list, when done, confirms it (rellenoTerminado).
    int filaContada(qint64 id, Valores& v)
    {
        if (!valoresDe(id, v))
            return -1;
        const qint64 fila = antesEsMenor(v) ? cuenta(v, true) : total - 1 - cuenta(v, false);
        return fila >= 0 && fila < total ? int(fila) : -1;
    }

    // The rows around row f (the row of id) that the worker has not read,
    // read by keyset from the row itself so the screen there waits for
    // nobody: the same rows the worker will list there, checked when it is
    // done. They fill their pages in part; the rest of a page is read from
    // the worker's list when asked for.
    void llenaAlrededor(int f, qint64 id, Valores* v = nullptr)
    {
        const int t = tamPagina;
        const int desde = std::max(0, f - kMargen);
        const int hasta = std::min(total, f + kMargen + 1);
        // A row not read yet would wait for the worker to list its whole page.
        bool faltan = false;
        for (int r = desde; r < hasta && !faltan; ++r) {
            const auto it = paginas.find(r / t);
            faltan = (it == paginas.end() || it->second[size_t(r % t)] == kSinLeer)
                     && !idsListos(size_t(std::min(total, (r / t + 1) * t)));
        }
        if (!faltan)
            return;
        Valores propios;
        if (!v) {
            if (!valoresDe(id, propios))
                return;
            v = &propios;
        }
        std::vector<qint64> ids = idsJunto(*v, true, f - desde);
        if (int(ids.size()) != f - desde)
            return;   // changed since: the rows will come from the worker's list
        std::reverse(ids.begin(), ids.end());
        const std::vector<qint64> despues = idsJunto(*v, false, hasta - f);
        if (despues.empty() || despues.front() != id)
            return;
        ids.insert(ids.end(), despues.begin(), despues.end());
        const std::vector<int> filasCache = leeFilas(ids);
        for (int r = desde; r < desde + int(ids.size()); ++r) {
            auto it = paginas.find(r / t);
            if (it == paginas.end())
                it = paginas.emplace(r / t, std::vector<int>(size_t(t), kSinLeer)).first;
            int& hueco = it->second[size_t(r % t)];
            if (hueco != kSinLeer)
                continue;
            hueco = filasCache[size_t(r - desde)];
            provisionales.emplace_back(r, ids[size_t(r - desde)]);
        }
    }

    // Moves to row f, the row of id, found without waiting for the worker:
    // the rows around it are read first (the move is announced), and the
    // cursor is re-found by its id when the worker's list puts it elsewhere.
    bool situa(int f, qint64 id, Valores* v = nullptr)
    {
        if (f < 0 || f >= total)
            return false;
        llenaAlrededor(f, id, v);
        if (!idsListos(size_t(f) + 1)) {
            idCursor = id;
            posCursor = f;
        }
        return mueveA(f);
    }

    std::vector<qint64> idsDe(int desde, int hasta) const
    {
        std::vector<qint64> r;
        if (!relleno)
            return r;
        if (desde >= total - kBarrido && !idsListos(size_t(hasta))) {
            cargaCola();
            if (total - desde <= int(ultimos.size())) {
                for (int i = desde; i < hasta; ++i)
                    r.push_back(ultimos[size_t(total - 1 - i)]);
                return r;
            }
        }
        esperaIds(size_t(hasta));
        std::lock_guard<std::mutex> l(relleno->m);
        const int fin = qMin(hasta, int(relleno->ids.size()));
        for (int i = desde; i < fin; ++i)
            r.push_back(relleno->ids[size_t(i)]);
        return r;
    }

    // Reads the rows of some identifiers into the cache; their cache rows, in order.
    std::vector<int> leeFilas(const std::vector<qint64>& ids) const
    {
        std::vector<int> r(ids.size(), -1);
        if (ids.empty())
            return r;
        std::unordered_map<qint64, int> slot;
        for (size_t i = 0; i < ids.size(); ++i)
            slot.emplace(ids[i], int(i));
        QString marcas;
        for (size_t i = 0; i < ids.size(); ++i)
            marcas += i ? QStringLiteral(",?") : QStringLiteral("?");
        Sentencia st;
        const_cast<Impl*>(this)->preparaEn(st, QStringLiteral("SELECT * FROM (%1) WHERE _fila IN (%2)").arg(interior, marcas));
        enlazaConExtras(st, params, ids);
        if (cache.filas() + int(ids.size()) > kFilasCache)
            limpiaCache();
        while (st.paso()) {
            const auto it = slot.find(sqlite3_column_int64(st, colFila));
            if (it == slot.end())
                continue;
            r[size_t(it->second)] = cache.agrega(st, tipos);
        }
        return r;
    }

    // Whether the row before `row` has been read: then the rows after it can
    // be read by keyset from it (llenaAlrededor) rather than waiting for the
    // worker, as a window taller than the first page asks at once.
    bool siguenALaAnterior(int row)
    {
        if (row <= 0)
            return false;
        const auto it = paginas.find((row - 1) / tamPagina);
        if (it == paginas.end())
            return false;
        const int f = it->second[size_t((row - 1) % tamPagina)];
        if (f < 0)
            return false;
        const QVariant id = cache.valor(f, colFila, FieldType::Integer);
        if (id.isNull())
            return false;
        llenaAlrededor(row - 1, id.toLongLong());
        const auto p = paginas.find(row / tamPagina);
        return p != paginas.end() && p->second[size_t(row % tamPagina)] != kSinLeer;
    }

    int filaCache(int row) const
    {
        const int p = row / tamPagina;
        auto it = paginas.find(p);
        if ((it == paginas.end() || it->second[size_t(row % tamPagina)] == kSinLeer)
            && !idsListos(size_t(qMin(total, (p + 1) * tamPagina)))
            && const_cast<Impl*>(this)->siguenALaAnterior(row))
            it = paginas.find(p);
        if (it == paginas.end() || it->second[size_t(row % tamPagina)] == kSinLeer) {
            const int desde = p * tamPagina;
            std::vector<int> filasCache = leeFilas(idsDe(desde, qMin(total, desde + tamPagina)));
            filasCache.resize(size_t(tamPagina), -1);
            paginas.erase(p);   // leeFilas may have emptied the cache
            it = paginas.emplace(p, std::move(filasCache)).first;
        }
        return it->second[size_t(row % tamPagina)];
    }

    QVariant valorVentana(int row, int col) const
    {
        if (row < 0 || row >= total || col < 0 || col >= int(campos.size()))
            return {};
        const int f = filaCache(row);
        return f < 0 ? QVariant() : cache.valor(f, col, tipos[size_t(col)]);
    }

    void ejecutaVentana(int posicion)
    {
        resuelveDb();
        db->open();
        detenRelleno();
        parteSql();
        abierta = false;
        // The first screen, in order.
        Sentencia st;
        preparaEn(st, ordenado(QStringLiteral("*")) + QStringLiteral(" LIMIT %1").arg(tamPagina));
        enlazaConExtras(st, params);
        const int n = sqlite3_column_count(st);
        colFila = n - 1;
        tipos.assign(size_t(n), FieldType::String);
        for (int i = 0; i < n; ++i) {
            int size = 0;
            tipos[size_t(i)] = tipoDeclarado(sqlite3_column_decltype(st, i), &size);
        }
        tipos[size_t(colFila)] = FieldType::Integer;
        // Its rows are the cache's first page.
        limpiaCache();
        ultimos.clear();
        idCursor = -1;
        std::vector<int> pagina0(size_t(tamPagina), -1);
        std::vector<qint64> ids0;
        for (int r = 0; st.paso(); ++r) {
            ids0.push_back(sqlite3_column_int64(st, colFila));
            pagina0[size_t(r)] = cache.agrega(st, tipos);
        }
        ponCampos(st, cache, 1);
        tipos[size_t(colFila)] = FieldType::Integer;
        primeros = ids0;
        if (int(ids0.size()) < tamPagina) {
            total = int(ids0.size());   // the whole result fitted in the first screen
            relleno = std::make_shared<Relleno>();
            relleno->ids = ids0;
            relleno->fin = true;
        } else {
            // The count the table file keeps costs nothing; count(*) reads
            // every page of an index (11 ms at a million rows).
            const qint64 guardadas = tablaConteo.isEmpty() ? -1 : db->storedRowCount(tablaConteo);
            if (guardadas >= 0) {
                total = int(guardadas);
            } else {
                Sentencia c;
                preparaEn(c, conteo);
                enlazaConExtras(c, params);
                total = c.paso() ? int(sqlite3_column_int64(c, 0)) : 0;
            }
            arrancaRelleno();
        }
        paginas.emplace(0, std::move(pagina0));
        abierta = true;
        ponPos(posicion);
    }

    // Locate in windowed mode: the first row, in the list's order, that the
    // full load's rule accepts. Never reads the list: the first rows are
    // looked at, then only the rows an index gives for the value.
    bool localizaVentana(int fi, FieldType t, const QVariant& v, const Patron& patron, int options)
    {
        if (total == 0)
            return false;
        const QString campo = ident(campos[fi]->name());
        const bool textual = t == FieldType::String || t == FieldType::Memo;
        const bool parcial = options & PartialKey;
        const bool ci = options & CaseInsensitive;
        bool porRango = false;
        if (textual && parcial && !patron.nulo && declaradas[size_t(fi)] && !patron.texto.isEmpty()) {
            porRango = true;
            for (const QChar c : patron.texto)
                if (c.unicode() >= 0x250)
                    porRango = false;
        }
        // 1. The sort column: the range of the prefix, in the list's order.
        const bool columnaOrden = terminos.value(0).compare(campo, Qt::CaseInsensitive) == 0;
        Almacen tmp;
        tmp.limpia(2);
        const std::vector<FieldType> tt{FieldType::Integer, t};
        auto acepta = [&](Sentencia& st) {
            const int f = tmp.agrega(st, tt);
            return coincide(tmp, tmp.celda(f, 1), t, v, patron, options);
        };
        if (porRango && columnaOrden) {
            Sentencia st;
            preparaEn(st, QStringLiteral("SELECT _fila, %1 FROM (%2) WHERE %1 >= :__cota ORDER BY %3")
                              .arg(campo, interiorOrden, terminos.join(QStringLiteral(", "))));
            QMap<QString, QVariant> p = params;
            p.insert(QStringLiteral("__cota"), cotaEs(patron.texto));
            enlazaConExtras(st, p);
            while (st.paso()) {
                const QString valor = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                                        sqlite3_column_bytes(st, 1));
                if (!prefijoEs(valor, patron.texto))
                    return false;
                if (acepta(st))
                    return mueveAId(sqlite3_column_int64(st, 0));
            }
            return false;
        }
        // 2. The first rows in the list's order (a common value is found
        // there at once). Read in order: the row number of the first match,
        // -1 when none within the limit (0: no limit).
        qint64 idBarrido = -1;
        auto barre = [&](int limite) {
            Sentencia st;
            preparaEn(st, ordenado(QStringLiteral("_fila, ") + campo)
                              + (limite > 0 ? QStringLiteral(" LIMIT %1").arg(limite) : QString()));
            enlazaConExtras(st, params);
            Almacen filas;
            filas.limpia(2);
            for (int r = 0; st.paso(); ++r) {
                const int f = filas.agrega(st, tt);
                if (coincide(filas, filas.celda(f, 1), t, v, patron, options)) {
                    idBarrido = sqlite3_column_int64(st, 0);
                    return r;
                }
                if (filas.filas() >= 512)
                    filas.limpia(2);
            }
            return -1;
        };
        // 3. Any column: the rows holding the value, the first of them in the
        // list's order.
        QString donde;
        QMap<QString, QVariant> p = params;
        if (patron.nulo) {
            donde = campo + QStringLiteral(" IS NULL");
        } else if (porRango) {
            donde = campo + QStringLiteral(" >= :__cota ORDER BY ") + campo;
            p.insert(QStringLiteral("__cota"), cotaEs(patron.texto));
        } else if (textual && parcial) {
            QString patronLike = patron.texto;
            patronLike.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                .replace(QLatin1Char('_'), QStringLiteral("\\_"));
            donde = campo + QStringLiteral(" LIKE :__patron ESCAPE '\\'");
            p.insert(QStringLiteral("__patron"), patronLike + QLatin1Char('%'));
        } else if (textual && ci) {
            donde = QStringLiteral("upper(%1) = upper(:__valor)").arg(campo);
            p.insert(QStringLiteral("__valor"), patron.texto);
        } else {
            donde = campo + QStringLiteral(" = :__valor");
            p.insert(QStringLiteral("__valor"), v);
        }
        Sentencia st;
        preparaEn(st, QStringLiteral("SELECT _fila, %1 FROM (%2) WHERE %3").arg(campo, interiorCon(campos[fi]->name()), donde));
        enlazaConExtras(st, p);
        std::vector<qint64> candidatos;
        bool agotado = false;
        // Reads the rows holding the value until hasta of them are accepted.
        auto lee = [&](size_t hasta) {
            while (!agotado && candidatos.size() < hasta) {
                if (!st.paso()) {
                    agotado = true;
                    break;
                }
                if (porRango) {
                    const QString valor = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                                            sqlite3_column_bytes(st, 1));
                    if (!prefijoEs(valor, patron.texto)) {
                        agotado = true;
                        break;
                    }
                }
                if (acepta(st))
                    candidatos.push_back(sqlite3_column_int64(st, 0));
            }
        };
        // A value only one row holds (a code) needs no reading in order.
        lee(2);
        if (agotado && candidatos.size() == 1)
            return mueveAId(candidatos.front());
        if (const int r = barre(kBarrido); r >= 0)
            return situa(r, idBarrido);
        if (total <= kBarrido)
            return false;
        lee(size_t(kCandidatos));
        if (!agotado && st.paso()) {
            // So common a value is found soon reading the list in order.
            const int r = barre(0);
            return r >= 0 && situa(r, idBarrido);
        }
        if (candidatos.empty())
            return false;
        if (candidatos.size() == 1)
            return mueveAId(candidatos.front());
        std::sort(candidatos.begin(), candidatos.end());
        // The first of them in the worker's list, as far as it has read.
        const qint64 menor = candidatos.front(), mayor = candidatos.back();
        size_t visto = 0;
        bool leido = false, fin = false;
        qint64 candidatosLeido = -1;
        {
            std::lock_guard<std::mutex> l(relleno->m);
            const std::vector<qint64>& ids = relleno->ids;
            for (; !leido && visto < ids.size(); ++visto) {
                candidatosLeido = ids[visto];
                leido = candidatosLeido >= menor && candidatosLeido <= mayor
                        && std::binary_search(candidatos.begin(), candidatos.end(), candidatosLeido);
            }
            fin = relleno->fin;
        }
        if (leido)
            return situa(int(visto) - 1, candidatosLeido);
        if (fin)
            return false;
        {
            // None of them read yet: the first in the list's order, wherever it is.
            QString marcas;
            for (size_t i = 0; i < candidatos.size(); ++i)
                marcas += i ? QStringLiteral(",?") : QStringLiteral("?");
            Sentencia st;
            preparaEn(st, QStringLiteral("SELECT _fila FROM (%1) WHERE _fila IN (%2) ORDER BY %3")
                              .arg(interiorLibre, marcas, terminos.join(QStringLiteral(", ")))
                          + QStringLiteral(" LIMIT 1"));
            enlazaValores(st, params, {}, candidatos);
            if (st.paso())
                return mueveAId(sqlite3_column_int64(st, 0));
        }
        visto = 0;
        for (;;) {
            std::unique_lock<std::mutex> l(relleno->m);
            pideIds(l);
            relleno->cv.wait(l, [&] { return relleno->fin || relleno->ids.size() > visto; });
            const std::vector<qint64>& ids = relleno->ids;
            for (; visto < ids.size(); ++visto) {
                const qint64 id = ids[visto];
                if (id >= menor && id <= mayor && std::binary_search(candidatos.begin(), candidatos.end(), id)) {
                    l.unlock();
                    return situa(int(visto), id);
                }
            }
            if (relleno->fin)
                return false;
        }
    }

    bool mueveA(int fila)
    {
        if (fila < 0 || fila >= total)
            return false;
        pos = fila;
        esBof = esEof = false;
        emit q->currentChanged();
        return true;
    }

    // Moves to the row of an identifier, reading the worker's list only as
    // far as the row.
    bool mueveAId(qint64 id)
    {
        for (size_t i = 0; i < primeros.size(); ++i)
            if (primeros[i] == id)
                return situa(int(i), id);
        if (!relleno)
            return false;
        // The last rows, when read (a record at the end reached before the
        // worker is counted like any other).
        for (size_t k = 0; k < ultimos.size(); ++k)
            if (ultimos[k] == id)
                return situa(total - 1 - int(k), id);
        size_t visto = 0;
        bool leido = false, fin = false;
        {
            std::lock_guard<std::mutex> l(relleno->m);
            const std::vector<qint64>& ids = relleno->ids;
            visto = size_t(std::find(ids.begin(), ids.end(), id) - ids.begin());
            leido = visto < ids.size();
            fin = relleno->fin;
        }
        if (leido)
            return situa(int(visto), id);
        if (fin)
            return false;
        // Not read yet: its row number by counting, not by waiting.
        Valores v;
        if (const int fila = filaContada(id, v); fila >= 0)
            return situa(fila, id, &v);
        // Not in the statement as this connection sees it: the worker's list decides.
        visto = 0;
        for (;;) {
            std::unique_lock<std::mutex> l(relleno->m);
            pideIds(l);
            relleno->cv.wait(l, [&] { return relleno->fin || relleno->ids.size() > visto; });
            const std::vector<qint64>& ids = relleno->ids;
            for (; visto < ids.size(); ++visto)
                if (ids[visto] == id) {
                    l.unlock();
                    return situa(int(visto), id);
                }
            if (relleno->fin)
                return false;
        }
    }

    void ejecuta(int posicion)
    {
        if (ventana()) {
            ejecutaVentana(posicion);
            return;
        }
        resuelveDb();
        db->open();
        if (soloAdelante) {
            if (idFlujo.isEmpty())
                ejecutaFlujo();
            else
                ejecutaFlujoIds();
            return;
        }
        Sentencia st;
        preparaEn(st, sql.join(QLatin1Char('\n')));
        enlazaConExtras(st, params);
        const int n = sqlite3_column_count(st);
        std::vector<FieldType> t(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            int size = 0;
            t[size_t(i)] = tipoDeclarado(sqlite3_column_decltype(st, i), &size);
        }
        abierta = false;   // until the rows and fields agree again
        almacen.limpia(n);
        while (st.paso())
            almacen.agrega(st, t);
        ponCampos(st, almacen, 0);
        abierta = true;
        ponPos(posicion);
    }

    void ejecutaFlujo()
    {
        abierta = false;
        flujo.reset();
        auto st = std::make_unique<Sentencia>();
        preparaEn(*st, sql.join(QLatin1Char('\n')));
        enlazaConExtras(*st, params);
        const int n = sqlite3_column_count(*st);
        tiposFlujo.assign(size_t(n), FieldType::String);
        for (int i = 0; i < n; ++i) {
            int size = 0;
            tiposFlujo[size_t(i)] = tipoDeclarado(sqlite3_column_decltype(*st, i), &size);
        }
        almacen.limpia(n);
        leidas = 0;
        actual = -1;
        // Expressions are typed by the first batch's values.
        bool fin = false;
        while (almacen.filas() < kFilasFlujo) {
            if (!st->paso()) {
                fin = true;
                break;
            }
            almacen.agrega(*st, tiposFlujo);
        }
        ponCampos(*st, almacen, 0);
        if (almacen.filas() > 0) {
            actual = 0;
            leidas = 1;
        }
        if (!fin)
            flujo = std::move(st);
        abierta = true;
        ponPos(0);
    }
};

Query::Query(QObject* parent) : Dataset(parent), d(new Impl)
{
    d->q = this;
}

Query::~Query()
{
    d->detenRelleno();
    d->cierraFlujo();
    if (d->db)
        d->db->unregisterDataset(this);
}

void Query::setDatabase(Database* db)
{
    close();
    d->ponerBase(this, db);
}

void Query::setFolder(const QString& folder)
{
    close();
    d->ponerCarpeta(this, folder);
}

void Query::setSession(Session* session)
{
    d->sesion = session;
    if (!d->carpeta.isEmpty()) {
        const QString c = d->carpeta;
        setFolder(c);
    }
}

Database* Query::database() const { return d->db; }
QStringList Query::sql() const { return d->sql; }
void Query::setSql(const QStringList& lines) { close(); d->sql = lines; }
void Query::clearSql() { close(); d->sql.clear(); }
void Query::addLine(const QString& line) { close(); d->sql << line; }

void Query::setParam(const QString& name, const QVariant& value)
{
    QString n = name.toLower();
    if (n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    d->params.insert(n, value);
}

void Query::clearParams() { d->params.clear(); }

void Query::open()
{
    if (d->abierta)
        return;
    d->ejecuta(0);
    emit stateChanged();
    emit dataReset();
    emit currentChanged();
}

void Query::close()
{
    if (!d->abierta)
        return;
    d->abierta = false;
    d->detenRelleno();
    d->limpiaCache();
    d->primeros.clear();
    d->ultimos.clear();
    d->total = 0;
    d->almacen.limpia(0);
    d->flujo.reset();
    d->cierraFlujo();
    d->leidas = 0;
    d->actual = -1;
    d->pos = -1;
    d->esBof = d->esEof = true;
    emit stateChanged();
    emit dataReset();
    emit currentChanged();
}

Dataset::State Query::state() const { return d->abierta ? State::Browse : State::Inactive; }

int Query::execSql()
{
    close();
    d->resuelveDb();
    d->db->open();
    d->db->attachFor(d->sql.join(QLatin1Char('\n')));
    const QByteArray texto = d->sql.join(QLatin1Char('\n')).toUtf8();
    const char* resto = texto.constData();
    const char* fin = resto + texto.size();
    int cambios = 0;
    while (resto < fin) {
        sqlite3_stmt* raw = nullptr;
        const char* siguiente = nullptr;
        const int rc = sqlite3_prepare_v2(d->con(), resto, int(fin - resto), &raw, &siguiente);
        if (rc != SQLITE_OK)
            lanza(d->con(), rc);
        resto = siguiente;
        if (!raw)
            continue;   // blank or comment
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
        enlazaConExtras(raw, d->params);
        int r;
        while ((r = sqlite3_step(raw)) == SQLITE_ROW) {
        }
        if (r != SQLITE_DONE)
            lanza(d->con(), r);
        cambios += sqlite3_changes(d->con());
    }
    return cambios;
}

void Query::first()
{
    if (d->soloAdelante && d->pos > 0)
        d->soloHaciaAdelante();
    d->ponPos(0);
    emit currentChanged();
}

void Query::last()
{
    if (d->soloAdelante && d->abierta)
        while (d->avanza())
            ++d->pos;
    d->ponPos(d->filas() - 1);
    d->esEof = true;
    emit currentChanged();
}

void Query::next()
{
    if (d->soloAdelante) {
        if (d->abierta && d->avanza()) {
            ++d->pos;
            d->esBof = false;
            emit currentChanged();
        } else {
            d->esEof = true;
        }
        return;
    }
    if (d->pos + 1 < d->filas()) {
        ++d->pos;
        d->esBof = false;
        emit currentChanged();
    } else {
        d->esEof = true;
    }
}

void Query::prior()
{
    if (d->soloAdelante && d->pos > 0)
        d->soloHaciaAdelante();
    if (d->pos > 0) {
        --d->pos;
        d->esEof = false;
        emit currentChanged();
    } else {
        d->esBof = true;
    }
}

bool Query::eof() const { return !d->abierta || d->esEof; }
bool Query::bof() const { return !d->abierta || d->esBof; }
int Query::recordCount() const { return d->abierta ? d->filas() : 0; }
int Query::recNo() const { return d->pos; }

void Query::setRecNo(int row)
{
    if (!d->abierta || d->filas() == 0)
        return;
    if (d->soloAdelante && row != d->pos)
        d->soloHaciaAdelante();
    d->ponPos(row);
    d->esBof = d->esEof = false;
    emit currentChanged();
}

int Query::fieldCount() const { return d->abierta ? int(d->campos.size()) : 0; }
Field* Query::field(int index) const { return d->abierta ? d->campos.value(index) : nullptr; }

QVariant Query::valueAt(int row, int fieldIndex) const
{
    if (!d->abierta || row < 0 || row >= d->filas() || fieldIndex < 0 || fieldIndex >= d->campos.size())
        return {};
    if (d->ventana())
        return d->valorVentana(row, fieldIndex);
    if (d->soloAdelante)
        return row == d->pos ? d->leeCampo(fieldIndex) : QVariant();
    return d->almacen.valor(row, fieldIndex, d->tipos[size_t(fieldIndex)]);
}

bool Query::locate(const QString& field, const QVariant& value, int options)
{
    const int fi = fieldIndex(field);
    if (fi < 0)
        fieldByName(field);   // throws the missing-field error
    const FieldType t = d->tipos[size_t(fi)];
    QVariant v = value;
    const bool textual = t == FieldType::String || t == FieldType::Memo;
    if (!textual && !(options & PartialKey)) {
        try {
            v = normaliza(value, t, field);
        } catch (const EConvertError&) {
            return false;
        }
    }
    if (d->soloAdelante)
        d->soloHaciaAdelante();
    const QString texto = value.typeId() == QMetaType::QDate ? value.toDate().toString(Qt::ISODate) : value.toString();
    const Patron patron(texto, v);
    if (d->ventana())
        return d->localizaVentana(fi, t, v, patron, options);
    const int n = d->almacen.filas();
    const char16_t* ini = d->almacen.iniciales(fi).data();
    for (int r = 0; r < n; ++r) {
        if (patron.puede(ini[r]) && coincide(d->almacen, d->almacen.celda(r, fi), t, v, patron, options)) {
            d->pos = r;
            d->esBof = d->esEof = false;
            emit currentChanged();
            return true;
        }
    }
    return false;
}

void Query::refresh()
{
    if (!d->abierta) {
        open();
        return;
    }
    try {
        d->ejecuta(d->pos);
    } catch (...) {
        d->detenRelleno();
        d->limpiaCache();
        d->total = 0;
        d->almacen.limpia(0);
        d->pos = -1;
        emit stateChanged();
        emit dataReset();
        throw;
    }
    emit dataReset();
    emit currentChanged();
}

qint64 Query::memoryBytes() const
{
    qint64 b = d->almacen.bytes() + d->cache.bytes() + qint64(d->primeros.capacity() * sizeof(qint64));
    for (const auto& p : d->paginas)
        b += qint64(p.second.capacity() * sizeof(int));
    if (d->relleno) {
        std::lock_guard<std::mutex> l(d->relleno->m);
        b += qint64(d->relleno->ids.capacity() * sizeof(qint64));
    }
    return b;
}

void Query::setWindowed(const QString& rowId, int pageSize)
{
    close();
    d->soloAdelante = false;
    d->filaId = rowId;
    d->tamPagina = qMax(1, pageSize);
}

void Query::setFullLoad()
{
    close();
    d->filaId.clear();
    d->soloAdelante = false;
}

bool Query::isWindowed() const { return d->ventana(); }

void Query::setForwardOnly(const QString& rowId)
{
    close();
    d->filaId.clear();
    d->soloAdelante = true;
    d->idFlujo = rowId;
}

bool Query::isForwardOnly() const { return d->soloAdelante; }

void Query::waitForRowIds()
{
    if (!d->ventana() || !d->abierta)
        return;
    d->esperaIds(size_t(d->total));
    d->rellenoTerminado(d->generacion);
}

} // namespace motor
