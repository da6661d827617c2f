// The forward-only read of a query: a batch of rows at a time, by SQL text
// stepped once or, for a list query, by row ids or keyset in short reads.
#include "engine/QueryInterno.h"
#include "engine/ClaveOrden.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

namespace motor {

namespace {

// The sort values of a listing's rows and their row ids, held in memory
// while they are few, and sorted as the scratch table's ORDER BY sorts
// them: nulls first, then numbers, texts (in the term's collation) and
// blobs; ties by row id.
class ClavesEnMemoria {
public:
    enum class Colacion : uint8_t { Binaria, Es, Icu };

    // Room for filas rows and bytes of their texts and blobs is reserved
    // at once (address space: pages are used as rows come), so the store
    // never holds a copy of itself while it grows.
    ClavesEnMemoria(std::vector<Colacion> colaciones, size_t filas, size_t bytes) : m_colaciones(std::move(colaciones))
    {
        m_valores.reserve(filas * m_colaciones.size());
        m_ids.reserve(filas);
        m_datos.reserve(bytes);
    }

    int terminos() const { return int(m_colaciones.size()); }
    size_t filas() const { return m_ids.size(); }
    size_t bytes() const { return m_datos.size(); }

    // The current row of a statement: the sort values, then the row id.
    void agrega(sqlite3_stmt* st)
    {
        const int n = terminos();
        for (int i = 0; i < n; ++i) {
            Valor v;
            v.tipo = uint8_t(sqlite3_column_type(st, i));
            switch (v.tipo) {
            case SQLITE_INTEGER: v.i = sqlite3_column_int64(st, i); break;
            case SQLITE_FLOAT: v.d = sqlite3_column_double(st, i); break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const void* p = v.tipo == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(st, i))
                                                      : sqlite3_column_blob(st, i);
                const int largo = sqlite3_column_bytes(st, i);
                v.t.inicio = uint32_t(m_datos.size());
                v.t.largo = uint32_t(largo);
                if (largo > 0)
                    m_datos.insert(m_datos.end(), static_cast<const char*>(p), static_cast<const char*>(p) + largo);
                break;
            }
            default: v.i = 0; break;
            }
            m_valores.push_back(v);
        }
        m_ids.push_back(sqlite3_column_int64(st, n));
    }

    // Binds row f's values to an insert of them, the row id last.
    void enlaza(sqlite3_stmt* st, size_t f) const
    {
        const int n = terminos();
        for (int i = 0; i < n; ++i) {
            const Valor& v = m_valores[f * size_t(n) + size_t(i)];
            switch (v.tipo) {
            case SQLITE_INTEGER: sqlite3_bind_int64(st, i + 1, v.i); break;
            case SQLITE_FLOAT: sqlite3_bind_double(st, i + 1, v.d); break;
            case SQLITE_TEXT: sqlite3_bind_text(st, i + 1, m_datos.data() + v.t.inicio, int(v.t.largo), SQLITE_STATIC); break;
            case SQLITE_BLOB: sqlite3_bind_blob(st, i + 1, m_datos.data() + v.t.inicio, int(v.t.largo), SQLITE_STATIC); break;
            default: sqlite3_bind_null(st, i + 1); break;
            }
        }
        sqlite3_bind_int64(st, n + 1, m_ids[f]);
    }

    // The row ids in the order of their values.
    std::vector<qint64> ordenados() const
    {
        std::vector<uint32_t> orden(m_ids.size());
        std::iota(orden.begin(), orden.end(), 0u);
        const size_t n = size_t(terminos());
        std::sort(orden.begin(), orden.end(), [&](uint32_t a, uint32_t b) {
            for (size_t i = 0; i < n; ++i)
                if (const int c = compara(m_valores[a * n + i], m_valores[b * n + i], m_colaciones[i]))
                    return c < 0;
            return m_ids[a] < m_ids[b];
        });
        std::vector<qint64> r;
        r.reserve(orden.size());
        for (const uint32_t f : orden)
            r.push_back(m_ids[f]);
        return r;
    }

private:
    struct Valor {
        union {
            qint64 i;
            double d;
            struct {
                uint32_t inicio, largo;
            } t;
        };
        uint8_t tipo = SQLITE_NULL;
        Valor() : i(0) {}
    };

    static int clase(const Valor& v)
    {
        switch (v.tipo) {
        case SQLITE_INTEGER: case SQLITE_FLOAT: return 1;
        case SQLITE_TEXT: return 2;
        case SQLITE_BLOB: return 3;
        default: return 0;
        }
    }

    int compara(const Valor& a, const Valor& b, Colacion colacion) const
    {
        const int ca = clase(a), cb = clase(b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        switch (ca) {
        case 1: {
            if (a.tipo == SQLITE_INTEGER && b.tipo == SQLITE_INTEGER)
                return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
            // A long double holds every 64-bit integer exactly.
            const long double x = a.tipo == SQLITE_INTEGER ? (long double)a.i : (long double)a.d;
            const long double y = b.tipo == SQLITE_INTEGER ? (long double)b.i : (long double)b.d;
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case 2:
        case 3: {
            const char* x = m_datos.data() + a.t.inicio;
            const char* y = m_datos.data() + b.t.inicio;
            const int nx = int(a.t.largo), ny = int(b.t.largo);
            if (ca == 2 && colacion == Colacion::Es)
                return comparaEs(x, nx, y, ny);
            if (ca == 2 && colacion == Colacion::Icu)
                return comparaClaveEs(QString::fromUtf8(x, nx), QString::fromUtf8(y, ny));
            const int c = std::memcmp(x, y, size_t(std::min(nx, ny)));
            return c != 0 ? c : nx - ny;
        }
        default:
            return 0;
        }
    }

    std::vector<Colacion> m_colaciones;
    std::vector<Valor> m_valores;   // terminos() a row
    std::vector<char> m_datos;      // texts and blobs
    std::vector<qint64> m_ids;
};

} // namespace


// Forward-only: the next row; false at the end, where the statement is
// finalized (its read lock ends) and the last row stays current.
bool Query::Impl::avanza()
{
    if (actual + 1 < almacen.filas()) {
        ++actual;
        ++leidas;
        return true;
    }
    if (lista) {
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


void Query::Impl::sueltaIds()
{
    idsFlujo.reset();
    idsOrdenados = {};
    siguienteId = 0;
    idsEnMemoria = false;
    if (privada)
        sqlite3_close_v2(privada);
    privada = nullptr;
}


void Query::Impl::cierraFlujo()
{
    devuelveCaches();
    sueltaIds();
    sentenciaIds.reset();
    idsSinOrden = false;
    sentenciaClaves.reset();
    textoClaves.clear();
    ultimaClave.suelta();
    finClaves = true;
}


// Each file is read forward, a row's pages once (by keyset), or its rows
// looked up by id in their listing's order: a large cache would hold pages
// seldom met again, and it only grows (16 MB a file, the attach's size).
// 4 MB: at a million sales the peak is 13 MB lower than with 16 MB, for
// about a second more of system time re-reading pages the OS still holds.
void Query::Impl::reduceCaches()
{
    constexpr int kKb = 4096;
    for (const auto& a : adjuntas()) {
        interno::ejecuta(con(), QStringLiteral("PRAGMA %1.cache_size=-%2").arg(ident(a.first)).arg(kKb));
        cachesReducidas << a.first;
    }
}


void Query::Impl::devuelveCaches()
{
    if (cachesReducidas.isEmpty())
        return;
    const QStringList reducidas = std::exchange(cachesReducidas, {});
    if (!db || !con())
        return;
    // Only the files still attached: one detached meanwhile gets its size
    // when it is attached again.
    QList<QPair<QString, QString>> siguen;
    try {
        siguen = adjuntas();
    } catch (...) {
        return;
    }
    for (const auto& a : siguen)
        if (reducidas.contains(a.first)) {
            const QByteArray t = QStringLiteral("PRAGMA %1.cache_size=-16000").arg(ident(a.first)).toUtf8();
            sqlite3_exec(con(), t.constData(), nullptr, nullptr, nullptr);
        }
}


// The statement of a batch by keyset: the rows after donde, in order.
QString Query::Impl::sqlClaves(const QString& donde) const
{
    // One arg() call: a second would take a "%3" in the statement's own text.
    return QStringLiteral("SELECT * FROM (%1)%2 ORDER BY %3 LIMIT %4")
        .arg(interior, donde, terminos.join(QStringLiteral(", ")), QString::number(loteClaves));
}


// Whether an index gives the order, from the start and after a row:
// SQLite's plan sorts nothing. Sort values with a null take another
// predicate (see despuesDe), whose plan only costs more if it sorts.
bool Query::Impl::ordenDeIndice()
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
bool Query::Impl::loteClave(Almacen& destino, bool primero)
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
        tiposDeFlujo(st);
        columnasClave.clear();
        const QStringList nombres = sqlLista->nombresOrden;
        for (const QString& nombre : nombres) {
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
bool Query::Impl::loteIds(Almacen& destino, bool primero)
{
    std::vector<qint64> ids;
    ids.reserve(kFilasFlujo);
    if (idsEnMemoria) {
        const size_t n = std::min(idsOrdenados.size() - siguienteId, size_t(kFilasFlujo));
        ids.assign(idsOrdenados.begin() + qsizetype(siguienteId), idsOrdenados.begin() + qsizetype(siguienteId + n));
        siguienteId += n;
        if (siguienteId == idsOrdenados.size())
            sueltaIds();
    }
    while (idsFlujo && int(ids.size()) < kFilasFlujo) {
        if (!idsFlujo->paso()) {
            sueltaIds();
            break;
        }
        ids.push_back(sqlite3_column_int64(*idsFlujo, 0));
    }
    if (ids.empty() && !primero)
        return false;
    if (!idsSinOrden && loteEnOrden(destino, ids, primero))
        return true;
    idsSinOrden = true;
    QString marcas;
    marcas.reserve(int(ids.size()) * 2);
    for (size_t i = 0; i < ids.size(); ++i)
        marcas += i ? QStringLiteral(",?") : QStringLiteral("?");
    Sentencia st;
    preparaEn(st, QStringLiteral("SELECT * FROM (%1) WHERE _fila IN (%2) ORDER BY %3")
                      .arg(interiorIds, marcas, terminos.join(QStringLiteral(", "))));
    enlazaConExtras(st, params, ids);
    const int n = sqlite3_column_count(st);
    if (primero)
        tiposDeFlujo(st);
    destino.limpia(n);
    while (st.paso())
        destino.agrega(st, tiposFlujo);
    if (primero)
        ponCampos(st, destino, 1);
    return true;
}


// The rows of ids into destino in the order of ids, one statement that
// loops over them first and looks each row up by its id; false when a row
// came out of that order (destino is then to be read again).
bool Query::Impl::loteEnOrden(Almacen& destino, const std::vector<qint64>& ids, bool primero)
{
    if (!sentenciaIds) {
        auto st = std::make_unique<Sentencia>();
        preparaEn(*st, QStringLiteral("SELECT s.* FROM json_each(?) AS j CROSS JOIN (%1) AS s WHERE s._fila = j.value")
                           .arg(interiorIds));
        parametroIds = 0;
        for (int i = sqlite3_bind_parameter_count(*st); i > 0; --i)
            if (!sqlite3_bind_parameter_name(*st, i))
                parametroIds = i;
        if (parametroIds == 0)
            return false;
        sentenciaIds = std::move(st);
    }
    QByteArray lista;
    lista.reserve(int(ids.size()) * 8 + 2);
    lista += '[';
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            lista += ',';
        lista += QByteArray::number(ids[i]);
    }
    lista += ']';
    Sentencia& st = *sentenciaIds;
    struct Reinicia {
        Sentencia& s;
        ~Reinicia() { s.reinicia(); }
    } reinicia{st};
    enlazaConExtras(st, params, {0});
    sqlite3_bind_text(st, parametroIds, lista.constData(), int(lista.size()), SQLITE_TRANSIENT);
    const int n = sqlite3_column_count(st);
    if (primero)
        tiposDeFlujo(st);
    destino.limpia(n);
    size_t p = 0;
    while (st.paso()) {
        // A row deleted since is missing: the next one is further on.
        const qint64 fila = sqlite3_column_int64(st, n - 1);
        while (p < ids.size() && ids[p] != fila)
            ++p;
        if (p == ids.size())
            return false;
        destino.agrega(st, tiposFlujo);
    }
    if (primero)
        ponCampos(st, destino, 1);
    return true;
}


// The column types of the rows read forward, from a statement's declared
// types; the row id last.
void Query::Impl::tiposDeFlujo(sqlite3_stmt* st)
{
    const int n = sqlite3_column_count(st);
    tiposFlujo.assign(size_t(n), FieldType::String);
    for (int i = 0; i < n; ++i) {
        int size = 0;
        tiposFlujo[size_t(i)] = tipoDeclarado(sqlite3_column_decltype(st, i), &size);
    }
    tiposFlujo[size_t(n - 1)] = FieldType::Integer;
}


// Copies the sort keys and row identifier of every row, by ranges of the
// main table's row identifiers: each range is its own statement, so the
// read lock on the table files lasts one range, never the listing. The
// identifiers are then sorted, where no other seat waits for them: in
// memory while they are few, else in privada.
void Query::Impl::copiaClaves()
{
    adjuntaPara(*db, interior);   // the files the statement names, as the query's connection has them
    const QList<QPair<QString, QString>> adjuntos = adjuntas();
    // A chunk of a few thousand rows holds the files about as long as
    // a full load of that many rows.
    constexpr int kClaves = 4096;
    int lote;
    std::function<void()> pausa;
    leeLoteRelleno(lote, pausa);
    lote = std::min(lote, kClaves);
    // An empty name: a database in a temporary file, deleted on close.
    // Its pages and the sort spill to that file rather than memory.
    privada = abre(QString(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    interno::ejecuta(privada, QStringLiteral("PRAGMA temp_store=FILE; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-512"));
    for (const auto& a : adjuntos) {
        Sentencia s(privada, QStringLiteral("ATTACH DATABASE ? AS ") + ident(a.first));
        enlaza(s, 1, a.second);
        s.paso();
    }
    QStringList claves, orden, marcas;
    std::vector<ClavesEnMemoria::Colacion> colaciones;
    for (int i = 0; i + 1 < int(terminos.size()); ++i) {
        claves << QStringLiteral("k%1").arg(i);
        const QString& t = sqlLista->terminosCopia[i];
        colaciones.push_back(t.endsWith(QLatin1String(" COLLATE ICU_ES")) ? ClavesEnMemoria::Colacion::Icu
                             : t.endsWith(QLatin1String(" COLLATE ES"))   ? ClavesEnMemoria::Colacion::Es
                                                                          : ClavesEnMemoria::Colacion::Binaria);
    }
    orden << sqlLista->terminosCopia;
    claves << QStringLiteral("_fila");
    orden << QStringLiteral("_fila");
    for (int i = 0; i < claves.size(); ++i)
        marcas << QStringLiteral("?");
    const QString corte = QStringLiteral("SELECT rowid FROM %1 WHERE rowid > ? ORDER BY rowid LIMIT 1 OFFSET %2")
                              .arg(tablaFila, QString::number(lote - 1));
    const QString lee = QStringLiteral("SELECT %1 FROM (%2) WHERE _fila > ? AND _fila <= ?")
                            .arg(terminos.join(QStringLiteral(", ")), interiorIds);
    // Up to 64 chunks, with 12 MB of texts and blobs (the keys of a
    // listing of about 100,000 sales), in memory; a longer listing goes on
    // in privada. A chunk more has room reserved.
    const size_t kFilasMemoria = size_t(lote) * 64;
    constexpr size_t kBytesMemoria = size_t(12) << 20;
    std::optional<ClavesEnMemoria> memoria(std::in_place, colaciones, kFilasMemoria + size_t(lote),
                                           kBytesMemoria + (size_t(4) << 20));
    auto aTabla = [&] {
        interno::ejecuta(privada, QStringLiteral("CREATE TABLE main._claves(%1)").arg(claves.join(QStringLiteral(", "))));
        interno::ejecuta(privada, QStringLiteral("BEGIN"));
        Sentencia inserta(privada, QStringLiteral("INSERT INTO main._claves VALUES (%1)").arg(marcas.join(QStringLiteral(", "))));
        for (size_t f = 0; f < memoria->filas(); ++f) {
            memoria->enlaza(inserta, f);
            inserta.paso();
            sqlite3_reset(inserta);
        }
        interno::ejecuta(privada, QStringLiteral("COMMIT"));
        memoria.reset();
    };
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
            Sentencia c(privada, memoria ? lee : QStringLiteral("INSERT INTO main._claves ") + lee);
            enlazaValores(c, params, {}, {desde, hasta});
            if (memoria) {
                while (c.paso())
                    memoria->agrega(c);
            } else {
                c.paso();
            }
        }
        if (memoria && seguir && (memoria->filas() + size_t(lote) > kFilasMemoria || memoria->bytes() > kBytesMemoria))
            aTabla();
        desde = hasta;
        if (seguir && pausa)
            pausa();
    }
    for (const auto& a : adjuntos)
        interno::ejecuta(privada, QStringLiteral("DETACH DATABASE ") + ident(a.first));
    if (memoria) {
        idsOrdenados = memoria->ordenados();
        siguienteId = 0;
        idsEnMemoria = true;
        sqlite3_close_v2(privada);
        privada = nullptr;
        return;
    }
    idsFlujo = std::make_unique<Sentencia>(
        privada, QStringLiteral("SELECT _fila FROM main._claves ORDER BY %1").arg(orden.join(QStringLiteral(", "))));
}


void Query::Impl::ejecutaFlujoIds()
{
    abierta = false;
    flujo.reset();
    cierraFlujo();
    preparaLista();
    reduceCaches();
    leeLoteRelleno(loteClaves, pausaClaves);
    loteClaves = std::min(loteClaves, int(kFilasClaves));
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
        q->placeCursor(0);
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
    // table is read by row id alone (interiorIds), its other tables by
    // their keys.
    empieza([this] {
        copiaClaves();
        leidas = 0;
        actual = -1;
        loteIds(almacen, true);
        while (almacen.filas() == 0 && (idsFlujo || idsEnMemoria))
            loteIds(almacen, false);
    });
}


void Query::Impl::ejecutaFlujo()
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
    q->placeCursor(0);
}

} // namespace motor
