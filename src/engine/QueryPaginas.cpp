// The paged (windowed) view of a list query: the first screen by LIMIT, the
// rest a page at a time by the row ids the background reader lists, a row
// placed by counting before the reader gets there.
#include "engine/QueryInterno.h"
#include "engine/ClaveOrden.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <limits>

namespace motor {


QString Query::Impl::ordenadoAlReves(const QString& columnas) const
{
    QStringList t;
    for (const QString& x : terminos)
        t << x + QStringLiteral(" DESC");
    return QStringLiteral("SELECT %1 FROM (%2) ORDER BY %3").arg(columnas, interiorOrden, t.join(QStringLiteral(", ")));
}


bool Query::Impl::idsListos(size_t n) const
{
    if (!relleno)
        return true;
    std::lock_guard<std::mutex> l(relleno->m);
    return relleno->fin || relleno->ids.size() >= n;
}


// The last rows, read in the reverse order (the end of the list before
// the worker reaches it).
void Query::Impl::cargaCola() const
{
    if (!ultimos.empty() || total <= tamPagina)
        return;
    Sentencia st;
    const_cast<Impl*>(this)->preparaEn(st, ordenadoAlReves(QStringLiteral("_fila")) + QStringLiteral(" LIMIT %1").arg(kBarrido));
    enlazaConExtras(st, params);
    while (st.paso())
        ultimos.push_back(sqlite3_column_int64(st, 0));
}


QString Query::Impl::ordenado(const QString& columnas) const
{
    return QStringLiteral("SELECT %1 FROM (%2) ORDER BY %3").arg(columnas, interiorOrden, terminos.join(QStringLiteral(", ")));
}


void Query::Impl::detenRelleno()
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


void Query::Impl::limpiaCache() const
{
    cache.limpia(int(tipos.size()));
    paginas.clear();
    provisionales.clear();
}


void Query::Impl::arrancaRelleno()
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
void Query::Impl::rellenoTerminado(int gen)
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
    const bool cursor = idCursor >= 0 && q->cursorRow() == posCursor;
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
    int nueva = q->cursorRow();
    if (cursor) {
        const auto it = std::find(ids.begin(), ids.end(), idCursor);
        if (it != ids.end())
            nueva = int(it - ids.begin());
    }
    idCursor = -1;
    q->placeCursor(nueva);
    emit q->dataReset();
    emit q->currentChanged();
}


// Wakes a worker still giving the window its moment (relleno->m held).
void Query::Impl::pideIds(std::unique_lock<std::mutex>&) const
{
    if (!relleno->pedido) {
        relleno->pedido = true;
        relleno->cv.notify_all();
    }
}


// The first n identifiers, waiting for the worker when it has not read them yet.
void Query::Impl::esperaIds(size_t n) const
{
    if (!relleno)
        return;
    std::unique_lock<std::mutex> l(relleno->m);
    pideIds(l);
    relleno->cv.wait(l, [&] { return relleno->fin || relleno->ids.size() >= n; });
}


// --- a row's place by counting, before the worker reaches it ---------

// The sort values of a row of the list; empty when it is not in it.
bool Query::Impl::valoresDe(qint64 id, Valores& v)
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
QString Query::Impl::predicado(const Valores& v, bool antes, std::vector<int>& orden, bool inclusivo) const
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
qint64 Query::Impl::cuenta(const Valores& v, bool antes)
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
bool Query::Impl::antesEsMenor(const Valores& v)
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
std::vector<qint64> Query::Impl::idsJunto(const Valores& v, bool antes, int n)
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
int Query::Impl::filaContada(qint64 id, Valores& v)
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
void Query::Impl::llenaAlrededor(int f, qint64 id, Valores* v)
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
bool Query::Impl::situa(int f, qint64 id, Valores* v)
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


std::vector<qint64> Query::Impl::idsDe(int desde, int hasta) const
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
std::vector<int> Query::Impl::leeFilas(const std::vector<qint64>& ids) const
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
bool Query::Impl::siguenALaAnterior(int row)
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


int Query::Impl::filaCache(int row) const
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


QVariant Query::Impl::valorVentana(int row, int col) const
{
    if (row < 0 || row >= total || col < 0 || col >= int(campos.size()))
        return {};
    const int f = filaCache(row);
    return f < 0 ? QVariant() : cache.valor(f, col, tipos[size_t(col)]);
}


void Query::Impl::ejecutaVentana(int posicion)
{
    resuelveDb();
    db->open();
    detenRelleno();
    preparaLista();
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
        const qint64 guardadas = tablaConteo.isEmpty() ? -1 : conteoGuardado(*db, tablaConteo);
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
    q->placeCursor(posicion);
}


// Locate in windowed mode: the first row, in the list's order, that the
// full load's rule accepts. Never reads the list: the first rows are
// looked at, then only the rows an index gives for the value.
bool Query::Impl::localizaVentana(int fi, FieldType t, const QVariant& v, const Patron& patron, int options)
{
    if (total == 0)
        return false;
    const QString campo = ident(campos[fi]->name());
    const bool textual = t == FieldType::String || t == FieldType::Memo;
    const bool parcial = options & PartialKey;
    const bool ci = options & CaseInsensitive;
    // A prefix is one run of the Spanish order: of the column's sort keys
    // (ICU's primary bounds of the prefix), or, in a file made before them,
    // of the column's own collation. A text without either has no index
    // in that order: it is searched with LIKE.
    const OrdenColumna orden = declaradas[size_t(fi)] ? sqlLista->orden(campos[fi]->name()) : OrdenColumna::Icu;
    const bool porClave = orden == OrdenColumna::Clave;
    bool porRango = false;
    if (textual && parcial && !patron.nulo && orden != OrdenColumna::Icu && !patron.texto.isEmpty()) {
        porRango = true;
        for (const QChar c : patron.texto)
            if (c.unicode() >= 0x250 && !porClave)
                porRango = false;
    }
    const QString clave = porClave ? ident(columnaClave(campos[fi]->name())) : QString();
    const RangoClaves rango = porClave ? rangoPrefijoEs(patron.texto) : RangoClaves{};
    const QString desde = porClave ? clave : campo;
    const QString columnasLeidas = porClave ? campo + QStringLiteral(", ") + clave : campo;
    auto cota = [&](QMap<QString, QVariant>& p) {
        p.insert(QStringLiteral("__cota"), porClave ? QVariant(rango.desde) : QVariant(cotaEs(patron.texto)));
    };
    // Whether the row just read is past the prefix's run.
    auto pasado = [&](Sentencia& st) {
        if (porClave) {
            const QByteArray k = QByteArray::fromRawData(static_cast<const char*>(sqlite3_column_blob(st, 2)),
                                                         sqlite3_column_bytes(st, 2));
            return !(k < rango.hasta);
        }
        const QString valor = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                                sqlite3_column_bytes(st, 1));
        return !prefijoEs(valor, patron.texto);
    };
    // 1. The sort column: the range of the prefix, in the list's order.
    const bool columnaOrden = terminos.value(0).compare(desde, Qt::CaseInsensitive) == 0;
    Almacen tmp;
    tmp.limpia(2);
    const std::vector<FieldType> tt{FieldType::Integer, t};
    auto acepta = [&](Sentencia& st) {
        const int f = tmp.agrega(st, tt);
        return coincide(tmp, tmp.celda(f, 1), t, v, patron, options);
    };
    if (porRango && columnaOrden) {
        Sentencia st;
        preparaEn(st, QStringLiteral("SELECT _fila, %1 FROM (%2) WHERE %3 >= :__cota ORDER BY %4")
                          .arg(columnasLeidas, interiorOrden, desde, terminos.join(QStringLiteral(", "))));
        QMap<QString, QVariant> p = params;
        cota(p);
        enlazaConExtras(st, p);
        while (st.paso()) {
            if (pasado(st))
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
        donde = desde + QStringLiteral(" >= :__cota ORDER BY ") + desde;
        cota(p);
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
    preparaEn(st, QStringLiteral("SELECT _fila, %1 FROM (%2) WHERE %3")
                      .arg(porRango ? columnasLeidas : campo, sqlLista->conColumna(campos[fi]->name()), donde));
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
            if (porRango && pasado(st)) {
                agotado = true;
                break;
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


bool Query::Impl::mueveA(int fila)
{
    if (fila < 0 || fila >= total)
        return false;
    q->moveCursor(fila);
    return true;
}


// Moves to the row of an identifier, reading the worker's list only as
// far as the row.
bool Query::Impl::mueveAId(qint64 id)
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

} // namespace motor
