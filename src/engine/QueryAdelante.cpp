// The forward-only read of a query: a batch of rows at a time, by SQL text
// stepped once or, for a list query, by row ids or keyset in short reads.
#include "engine/QueryInterno.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <limits>

namespace motor {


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


void Query::Impl::cierraFlujo()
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
        tiposFlujo.assign(size_t(n), FieldType::String);
        for (int i = 0; i < n; ++i) {
            int size = 0;
            tiposFlujo[size_t(i)] = tipoDeclarado(sqlite3_column_decltype(st, i), &size);
        }
        tiposFlujo[size_t(n - 1)] = FieldType::Integer;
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
    QStringList claves, orden;
    for (int i = 0; i + 1 < int(terminos.size()); ++i)
        claves << QStringLiteral("k%1").arg(i);
    orden << sqlLista->terminosCopia;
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


void Query::Impl::ejecutaFlujoIds()
{
    abierta = false;
    flujo.reset();
    cierraFlujo();
    preparaLista();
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
        while (almacen.filas() == 0 && idsFlujo)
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
