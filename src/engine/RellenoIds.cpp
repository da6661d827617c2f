// The background id reader of a paged view: the list's ordered row ids,
// read in chunks by keyset on a connection of its own.
#include "engine/QueryInterno.h"

#include <algorithm>
#include <chrono>

namespace motor {

using namespace interno;

namespace {

// The worker gives the window this long to show its first screen before it
// starts reading: run side by side, the two slow each other down (the first
// screen took half as long again). Anyone who needs ids starts it at once.
constexpr auto kPlazoRelleno = std::chrono::milliseconds(25);

std::mutex mLote;
int filasLote = 20000;
std::function<void()> pausaLote;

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

} // namespace

void interno::ponLoteRelleno(int filas, std::function<void()> pausa)
{
    std::lock_guard<std::mutex> l(mLote);
    filasLote = filas;
    pausaLote = std::move(pausa);
}

void interno::leeLoteRelleno(int& filas, std::function<void()>& pausa)
{
    std::lock_guard<std::mutex> l(mLote);
    filas = std::max(1, filasLote);
    pausa = pausaLote;
}

// Reads the ordered ids by keyset: each chunk starts after the sort values
// of the last row read (the row id last makes them unique), so a row another
// seat adds or removes between chunks can neither repeat an id nor shift the
// rest (but for an id given again, see repetidos). The list may miss such a
// change until the next refresh.
void interno::rellena(std::shared_ptr<Relleno> r, QList<QPair<QString, QString>> adjuntos, QString interior,
             QStringList terminos, QMap<QString, QVariant> params)
{
    sqlite3* con = nullptr;
    QString error;
    Valores ultima;   // sort values of the last row read
    int lote;
    std::function<void()> pausa;
    leeLoteRelleno(lote, pausa);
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

} // namespace motor
