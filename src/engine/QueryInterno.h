#pragma once
// Query's internals, shared by the files of its three jobs: the full-load
// dataset (Query.cpp), the paged view (QueryPaginas.cpp) with its background
// id reader (RellenoIds.cpp), and the forward-only read (QueryAdelante.cpp).
// The SQL they run comes from the list query's writer (SqlLista).
#include "engine/Interno.h"
#include "engine/SqlLista.h"

#include <QMap>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace motor {
namespace interno {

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

// Binds the query's named parameters, and each '?' to the next of extra.
void enlazaConExtras(sqlite3_stmt* st, const QMap<QString, QVariant>& params, const std::vector<qint64>& extra = {});
// Binds the query's named parameters, and each '?' to the next of valores,
// then of enteros.
void enlazaValores(sqlite3_stmt* st, const QMap<QString, QVariant>& params, const std::vector<sqlite3_value*>& valores,
                   const std::vector<qint64>& enteros = {});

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

// The id reader's chunk and its pause between chunks (ponLoteRelleno);
// filas at least 1.
void leeLoteRelleno(int& filas, std::function<void()>& pausa);

// The worker of a paged view: reads the ordered ids of interior (its sort
// terms last the row id) into r, on a connection of its own with the
// query's table files attached.
void rellena(std::shared_ptr<Relleno> r, QList<QPair<QString, QString>> adjuntos, QString interior,
             QStringList terminos, QMap<QString, QVariant> params);

// A query's state on the server while it is open there (QueryServidor.cpp).
struct ConsultaServidor;

} // namespace interno

using namespace interno;

struct Query::Impl : Fuente, Origen {
    Query* q = nullptr;
    QStringList sql;
    std::optional<ListQuery> lista;     // a list query instead of sql
    std::unique_ptr<SqlLista> sqlLista; // its statements, while open by pages or by ids
    QMap<QString, QVariant> params;     // lower-case name without ':'
    bool abierta = false;

    std::vector<std::unique_ptr<Campo>> todos;
    QList<Campo*> campos;
    std::vector<FieldType> tipos;
    Almacen almacen;

    // Windowed mode.
    bool porPaginas = false;             // false: full load
    int tamPagina = 200;
    int total = 0;                       // rows of the windowed result
    QString interior;                    // select list + _fila, FROM ... WHERE ...
    QString interiorOrden;               // the same, joined in the order's table order
    QString interiorRelleno;             // the sort columns only, of the tables they need
    QString interiorLibre;               // the same, joined in the planner's order (lookups by row id)
    QString tablaFila;                   // the table of the row identifier, when the statement names it plainly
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
    // Forward-only by row identifier (a list query): the ordered identifiers
    // are sorted in a scratch database of the query's own (privada), from
    // sort keys copied in short chunks; the rows are then read a batch at a
    // time by identifier, each batch its own statement.
    QString interiorIds;                   // interior, the main table read by row id only
    sqlite3* privada = nullptr;
    std::unique_ptr<Sentencia> idsFlujo;   // on privada: the identifiers in order
    // Or, when they were few, sorted in memory, read from siguienteId on.
    bool idsEnMemoria = false;
    std::vector<qint64> idsOrdenados;
    size_t siguienteId = 0;
    // A batch by identifier: the identifiers as a JSON array, the outer loop
    // of the join, so the rows come in their order with nothing sorted. Kept
    // prepared between batches; should a plan ever give them in another
    // order, each batch is sorted by the statement instead (idsSinOrden).
    std::unique_ptr<Sentencia> sentenciaIds;
    int parametroIds = 0;                  // the '?' of the JSON array
    bool idsSinOrden = false;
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
    // A forward read touches each page of its files about once: their page
    // caches stay small meanwhile (the table files it shrank, given back
    // their usual size when the read ends).
    QStringList cachesReducidas;
    void reduceCaches();
    void devuelveCaches();

    // Server mode: set while the query is open on the server, where every
    // mode runs in QueryServidor.cpp instead (shared_ptr: complete there only).
    std::shared_ptr<ConsultaServidor> srv;
    void ejecutaEnServidor(int posicion);
    QVariant valorVentanaServidor(int row, int col) const;
    bool localizaEnServidor(int fi, FieldType t, const QVariant& v, const Patron& patron, int options);
    bool avanzaEnServidor();
    int execSqlEnServidor();
    // The exact row count of a paged view, read in the background, arrived
    // (cual: the view it was read for) or waited for (cual null).
    void conteoEnServidor(const ConsultaServidor* cual);
    qint64 bytesEnServidor() const;
    void fijaCampos(std::vector<FieldDef>& defs, int n);

    bool ventana() const { return porPaginas; }
    int filas() const { return ventana() ? (abierta ? total : 0) : soloAdelante ? leidas : almacen.filas(); }

    // Forward-only: the next row; false at the end, where the statement is
    // finalized (its read lock ends) and the last row stays current.
    bool avanza();

    void cierraFlujo();
    // The scratch file of the sorted identifiers, once they are all read.
    void sueltaIds();

    // The statement of a batch by keyset: the rows after donde, in order.
    QString sqlClaves(const QString& donde) const;

    // Whether an index gives the order, from the start and after a row:
    // SQLite's plan sorts nothing. Sort values with a null take another
    // predicate (see despuesDe), whose plan only costs more if it sorts.
    bool ordenDeIndice();

    // The next batch by keyset into destino; false when none is left. The
    // statement is reset before it returns, which ends its read. The first
    // batch also sets the fields (an empty one too).
    bool loteClave(Almacen& destino, bool primero);

    // The rows of the next identifiers, in the listing's order, into destino;
    // false when none is left. The first batch also sets the fields (an
    // empty one too).
    bool loteIds(Almacen& destino, bool primero);
    bool loteEnOrden(Almacen& destino, const std::vector<qint64>& ids, bool primero);
    void tiposDeFlujo(sqlite3_stmt* st);

    // Copies the sort keys and row identifier of every row, by ranges of the
    // main table's row identifiers: each range is its own statement, so the
    // read lock on the table files lasts one range, never the listing. The
    // identifiers are then sorted, where no other seat waits for them: in
    // memory while they are few, else in privada.
    void copiaClaves();

    // The table files attached to the query's connection (name, file), for
    // another connection to attach alike.
    QList<QPair<QString, QString>> adjuntas() const;

    void ejecutaFlujoIds();

    [[noreturn]] static void soloHaciaAdelante()
    {
        throw EDatabaseError(QStringLiteral("La consulta solo se recorre hacia adelante: no puede volver a una fila ya leída."));
    }

    void resuelveDb() { resolver(q, QStringLiteral("La consulta no tiene base de datos.")); }

    sqlite3* con() const { return conexion(*db); }

    QVariant leeCampo(int i) const override;
    bool campoNulo(int i) const override;

    void escribeCampo(int i, const QVariant&) override;

    // Prepares a statement on the query's connection, attaching a table file
    // that appeared after the database opened; a missing table in Spanish.
    void preparaEn(Sentencia& st, const QString& texto);

    // Fields of the columns of a prepared statement (all but the last
    // `ocultas`), typed by declaration or, for expressions, by the first
    // non-null value in a row store.
    void ponCampos(sqlite3_stmt* st, const Almacen& muestra, int ocultas);

    // --- windowed mode -------------------------------------------------

    // The statements of the list query, from the engine's one writer of them.
    void preparaLista();

    QString ordenadoAlReves(const QString& columnas) const;

    bool idsListos(size_t n) const;

    // The last rows, read in the reverse order (the end of the list before
    // the worker reaches it).
    void cargaCola() const;

    QString ordenado(const QString& columnas) const;

    void detenRelleno();

    void limpiaCache() const;

    void arrancaRelleno();

    // The worker is done: the identifiers it read are the list from now on.
    void rellenoTerminado(int gen);

    // Wakes a worker still giving the window its moment (relleno->m held).
    void pideIds(std::unique_lock<std::mutex>&) const;

    // The first n identifiers, waiting for the worker when it has not read them yet.
    void esperaIds(size_t n) const;

    // --- a row's place by counting, before the worker reaches it ---------

    // The sort values of a row of the list; empty when it is not in it.
    bool valoresDe(qint64 id, Valores& v);

    // Rows before the one of v (antes) or after it, as the worker's
    // statement gives them; the first term bounded so its index seeks.
    // Without that bound the null first terms, before any value, are
    // counted apart.
    QString predicado(const Valores& v, bool antes, std::vector<int>& orden, bool inclusivo = false) const;

    // Rows before the row of v (antes) or after it, as the worker's
    // statement gives them. The rows whose first term differs from the row's
    // are counted on that term alone, so an index on it (with the join key)
    // answers them without reading the other terms; the others are the
    // row's ties on it, few.
    qint64 cuenta(const Valores& v, bool antes);

    // Whether fewer rows come before the row of v than after it, judged by
    // a sample of rows spread over the row identifiers (one lookup each):
    // the shorter side is the one counted.
    bool antesEsMenor(const Valores& v);

    // Up to n identifiers next to the row of v in the list's order: from it
    // on (itself first), or before it (the nearest first).
    std::vector<qint64> idsJunto(const Valores& v, bool antes, int n);

    // The row number of an identifier the worker has not read yet, counted
    // in SQLite (its sort values in v); -1 when the row is not in the list.
    // The worker's list, when done, confirms it (rellenoTerminado).
    int filaContada(qint64 id, Valores& v);

    // The rows around row f (the row of id) that the worker has not read,
    // read by keyset from the row itself so the screen there waits for
    // nobody: the same rows the worker will list there, checked when it is
    // done. They fill their pages in part; the rest of a page is read from
    // the worker's list when asked for.
    void llenaAlrededor(int f, qint64 id, Valores* v = nullptr);

    // Moves to row f, the row of id, found without waiting for the worker:
    // the rows around it are read first (the move is announced), and the
    // cursor is re-found by its id when the worker's list puts it elsewhere.
    bool situa(int f, qint64 id, Valores* v = nullptr);

    std::vector<qint64> idsDe(int desde, int hasta) const;

    // Reads the rows of some identifiers into the cache; their cache rows, in order.
    std::vector<int> leeFilas(const std::vector<qint64>& ids) const;

    // Whether the row before `row` has been read: then the rows after it can
    // be read by keyset from it (llenaAlrededor) rather than waiting for the
    // worker, as a window taller than the first page asks at once.
    bool siguenALaAnterior(int row);

    int filaCache(int row) const;

    QVariant valorVentana(int row, int col) const;

    void ejecutaVentana(int posicion);

    // Locate in windowed mode: the first row, in the list's order, that the
    // full load's rule accepts. Never reads the list: the first rows are
    // looked at, then only the rows an index gives for the value.
    bool localizaVentana(int fi, FieldType t, const QVariant& v, const Patron& patron, int options);

    bool mueveA(int fila);

    // Moves to the row of an identifier, reading the worker's list only as
    // far as the row.
    bool mueveAId(qint64 id);

    void ejecuta(int posicion);

    void ejecutaFlujo();
};

} // namespace motor
