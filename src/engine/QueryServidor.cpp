// Query on the server: the full load, the paged view by keyset, the forward
// read by a server-side cursor, and statements without rows. The same public
// behaviour as on the files; only how the rows are fetched differs.
#include "engine/QueryInterno.h"
#include "engine/Servidor.h"

#include "servidor/Pq.h"

#include <map>
#include <mutex>
#include <thread>

namespace motor {

namespace interno {

namespace {
constexpr Oid kTexto = 25, kVarchar = 1043, kBpchar = 1042, kNumerico = 1700;
}

FieldDef campoServidor(const servidor::Resultado& r, int col, const QString& sql)
{
    FieldDef f;
    f.name = r.nombreColumna(col);
    // The server folds unquoted names to lower case: the SQL text's spelling.
    if (!sql.isEmpty() && f.name == f.name.toLower()) {
        const qsizetype i = sql.indexOf(f.name, 0, Qt::CaseInsensitive);
        if (i >= 0) {
            const bool solo = (i == 0 || !(sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == QLatin1Char('_')))
                              && (i + f.name.size() >= sql.size()
                                  || !(sql.at(i + f.name.size()).isLetterOrNumber() || sql.at(i + f.name.size()) == QLatin1Char('_')));
            if (solo)
                f.name = sql.mid(i, f.name.size());
        }
    }
    // Not in the text ("SELECT c.*"): as the layout's definitions spell it.
    if (f.name == f.name.toLower() && PQftable(r.get(), col) != InvalidOid)
        if (const QString registrado = campoRegistrado(f.name); !registrado.isEmpty())
            f.name = registrado;
    const Oid tipo = PQftype(r.get(), col);
    const int mod = PQfmod(r.get(), col);
    f.type = tipoColumnaServidor(r, col);
    if (tipo == kNumerico && mod >= 4 && ((mod - 4) & 0xffff) == 0)
        f.type = FieldType::Currency;   // numeric(15,0): whole pesetas
    else if (tipo == kTexto)
        f.type = FieldType::Memo;
    else if ((tipo == kVarchar || tipo == kBpchar) && mod >= 4)
        f.size = mod - 4;
    return f;
}

// The state of a query open on the server.
struct ConsultaServidor {
    servidor::Conexion* con = nullptr;   // the database's
    QString sql;                          // the statement as the server runs it ($n)
    QStringList nombres;                  // the names of its $n
    QList<QVariant> valores;              // their values

    // Paged view: pages of rows by number, each with the hidden sort values
    // of its first and last rows (as the server wrote them) for the keyset.
    std::optional<SqlListaServidor> lista;
    QStringList nombresPg;                // the result's column names
    int ocultas = 0;                      // hidden columns at the end (_k0..., _fila)
    struct Pagina {
        // The visible values, row after row. A page is a few dozen rows: a
        // row store's blocks (a thousand rows, a block of text) would make
        // each page of the cache weigh a megabyte.
        std::vector<QVariant> valores;
        int columnas = 0;
        QList<QVariant> primera, ultima;
        bool completa = false;

        void agrega(const servidor::Resultado& r, int fila, const std::vector<FieldType>& tipos, int visibles)
        {
            columnas = visibles;
            for (int c = 0; c < visibles; ++c)
                valores.push_back(valorServidor(r, fila, c, tipos[size_t(c)]));
        }
        QVariant valor(int fila, int col) const
        {
            const size_t i = size_t(fila) * size_t(columnas) + size_t(col);
            return col < columnas && i < valores.size() ? valores[i] : QVariant();
        }
        qint64 bytes() const
        {
            qint64 b = qint64(valores.capacity() * sizeof(QVariant));
            for (const QVariant& v : valores)
                if (v.typeId() == QMetaType::QString)
                    b += static_cast<const QString*>(v.constData())->capacity() * 2;
                else if (v.typeId() == QMetaType::QByteArray)
                    b += static_cast<const QByteArray*>(v.constData())->capacity();
            return b;
        }
    };
    mutable std::map<int, std::unique_ptr<Pagina>> paginas;
    static constexpr int kFilasCache = 2000;

    // Forward read: a cursor in a read-only transaction on a connection of
    // its own, so the database's connection stays free for other statements.
    std::unique_ptr<servidor::Conexion> flujo;
    static constexpr int kFilasFlujo = 512;

    // The exact count of a paged view's rows, read on a connection of its
    // own while the first screen is shown from an estimate.
    struct Conteo {
        std::mutex m;
        pg_conn* con = nullptr;   // while the count runs (to cancel it)
        bool cancelado = false;
        qint64 filas = -1;
        QString error;
    };
    std::shared_ptr<Conteo> conteo;
    std::thread hilo;

    ~ConsultaServidor()
    {
        detenConteo();
        cierraFlujo();
    }

    void detenConteo()
    {
        if (conteo) {
            std::lock_guard<std::mutex> l(conteo->m);
            conteo->cancelado = true;
            if (conteo->con) {
                if (PGcancel* c = PQgetCancel(conteo->con)) {
                    char error[256];
                    PQcancel(c, error, int(sizeof error));
                    PQfreeCancel(c);
                }
            }
        }
        if (hilo.joinable())
            hilo.join();
    }

    void cierraFlujo()
    {
        if (flujo && flujo->conectada()) {
            try {
                flujo->ejecutaTexto(QStringLiteral("ROLLBACK"));
            } catch (const Excepcion&) {
            }
        }
        flujo.reset();
    }

    servidor::Resultado ejecuta(const QString& texto, const QList<QVariant>& extra = {}) const
    {
        return ejecutaServidor(*con, texto, valores + extra);
    }
};

namespace {

// The values of the query's named parameters in the order of nombres.
QList<QVariant> valoresPg(const QStringList& nombres, const QMap<QString, QVariant>& params)
{
    QList<QVariant> r;
    for (const QString& n : nombres) {
        const auto it = params.constFind(n.toLower());
        if (it == params.cend())
            throw EDatabaseError(QStringLiteral("Falta el valor del parámetro ':%1'.").arg(n));
        r << *it;
    }
    return r;
}

// A row's hidden sort values as the server wrote them (text, or null), so
// they compare again exactly (a numeric amount, a date) when bound back.
QList<QVariant> claveDe(const servidor::Resultado& r, int fila, int desde)
{
    QList<QVariant> v;
    for (int c = desde; c < r.columnas(); ++c)
        v << (r.esNulo(fila, c) ? QVariant() : QVariant(r.texto(fila, c)));
    return v;
}

// Builds keyset conditions, numbering their values after the statement's own.
struct Keyset {
    const QStringList& terminos;
    const QList<QVariant>& v;
    int base;
    QList<QVariant> extra;

    QString valor(int i)
    {
        extra << v[i];
        return QLatin1Char('$') + QString::number(base + extra.size());
    }
    // Rows after v from term i on, nulls last (as ORDER BY ... ASC gives them).
    QString despues(int i)
    {
        const QString t = terminos[i];
        if (i == terminos.size() - 1)
            return t + QStringLiteral(" > ") + valor(i);   // the key, never null
        if (v[i].isNull())
            return QStringLiteral("(%1 IS NULL AND %2)").arg(t, despues(i + 1));
        const QString a = valor(i), b = valor(i);
        return QStringLiteral("(%1 > %2 OR %1 IS NULL OR (%1 = %3 AND %4))").arg(t, a, b, despues(i + 1));
    }
    // Rows before v from term i on.
    QString antes(int i)
    {
        const QString t = terminos[i];
        if (i == terminos.size() - 1)
            return t + QStringLiteral(" < ") + valor(i);
        if (v[i].isNull())
            return QStringLiteral("(%1 IS NOT NULL OR %2)").arg(t, antes(i + 1));
        const QString a = valor(i), b = valor(i);
        return QStringLiteral("(%1 < %2 OR (%1 = %3 AND %4))").arg(t, a, b, antes(i + 1));
    }
};

} // namespace

} // namespace interno

using namespace interno;

void Query::Impl::ejecutaEnServidor(int posicion)
{
    abierta = false;
    srv.reset();
    auto s = std::make_shared<ConsultaServidor>();
    s->con = servidorDe(*db)->con.get();
    const QString texto = lista ? (ventana() ? QString() : SqlListaServidor(*lista).completa)
                                : sql.join(QLatin1Char('\n'));
    if (ventana()) {
        if (!lista)
            throw EDatabaseError(QStringLiteral("Una lista por páginas necesita una consulta de lista."));
        if (lista->sort.isEmpty())
            throw EDatabaseError(QStringLiteral("Una lista por páginas necesita su orden."));
        s->lista.emplace(*lista);
        s->sql = sqlServidor(s->lista->interior, &s->nombres);
    } else {
        s->sql = sqlServidor(texto, &s->nombres);
    }
    s->valores = valoresPg(s->nombres, params);

    // The fields, their types and every row of a whole result.
    auto cargaResultado = [&](const servidor::Resultado& r) {
        std::vector<FieldDef> defs;
        for (int c = 0; c < r.columnas(); ++c)
            defs.push_back(campoServidor(r, c, texto));
        tipos.clear();
        for (const FieldDef& f : defs)
            tipos.push_back(f.type);
        almacen.limpia(r.columnas());
        for (int f = 0; f < r.filas(); ++f)
            agregaServidor(almacen, r, f, tipos);
        fijaCampos(defs, int(defs.size()));
    };

    if (soloAdelante) {
        // A cursor of its own connection, read a batch at a time.
        SesionServidor* ss = servidorDe(*db->session());
        s->flujo = std::make_unique<servidor::Conexion>(ss->cadena);
        ejecutaTextoServidor(*s->flujo, QStringLiteral("SET search_path TO %1").arg(ident(servidorDe(*db)->esquema)));
        ejecutaTextoServidor(*s->flujo, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        ejecutaServidor(*s->flujo, QStringLiteral("DECLARE _flujo NO SCROLL CURSOR FOR ") + s->sql, s->valores);
        const servidor::Resultado r = ejecutaServidor(*s->flujo, QStringLiteral("FETCH %1 FROM _flujo").arg(ConsultaServidor::kFilasFlujo));
        cargaResultado(r);
        if (r.filas() < ConsultaServidor::kFilasFlujo)
            s->cierraFlujo();
        leidas = almacen.filas() > 0 ? 1 : 0;
        actual = almacen.filas() > 0 ? 0 : -1;
        srv = s;
        abierta = true;
        q->placeCursor(0);
        return;
    }

    if (!ventana()) {
        cargaResultado(s->ejecuta(s->sql));
        srv = s;
        abierta = true;
        q->placeCursor(posicion);
        return;
    }

    // The first screen by the sort's index, then the count.
    const QString orden = s->lista->terminos.join(QStringLiteral(", "));
    const servidor::Resultado r =
        s->ejecuta(QStringLiteral("SELECT * FROM (%1) s ORDER BY %2 LIMIT %3").arg(s->sql, orden).arg(tamPagina));
    s->ocultas = int(s->lista->terminos.size());
    const int n = r.columnas();
    std::vector<FieldDef> defs;
    for (int c = 0; c < n; ++c) {
        defs.push_back(campoServidor(r, c, s->lista->interior));
        s->nombresPg << r.nombreColumna(c);
    }
    tipos.clear();
    for (const FieldDef& f : defs)
        tipos.push_back(f.type);
    auto p = std::make_unique<ConsultaServidor::Pagina>();
    for (int f = 0; f < r.filas(); ++f)
        p->agrega(r, f, tipos, n - s->ocultas);
    if (r.filas() > 0) {
        p->primera = claveDe(r, 0, n - s->ocultas);
        p->ultima = claveDe(r, r.filas() - 1, n - s->ocultas);
    }
    p->completa = r.filas() == tamPagina;
    QStringList nombresConteo;
    const QString conteo = sqlServidor(s->lista->conteo, &nombresConteo);
    const QList<QVariant> valoresConteo = valoresPg(nombresConteo, params);
    qint64 estimadas = -1;
    if (r.filas() < tamPagina) {
        total = r.filas();
    } else if (!lista->filters.isEmpty()) {
        // A filter keeps an unknown share of the rows: counted now.
        total = int(ejecutaServidor(*s->con, conteo, valoresConteo).entero(0, 0));
    } else {
        // A join by keys keeps about every row of the main table: the
        // server's estimate of its rows (kept by ANALYZE and autovacuum)
        // shows the first screen at once; the exact count follows.
        const servidor::Resultado e = ejecutaServidor(
            *s->con, QStringLiteral("SELECT reltuples::bigint FROM pg_class WHERE oid = to_regclass($1)"),
            {tablaServidor(*servidorDe(*db), lista->table)});
        estimadas = e.filas() == 1 && !e.esNulo(0, 0) ? e.entero(0, 0) : -1;
        if (estimadas < 0) {   // never analyzed yet
            total = int(ejecutaServidor(*s->con, conteo, valoresConteo).entero(0, 0));
        } else {
            total = int(qMax<qint64>(estimadas, r.filas()));
            s->conteo = std::make_shared<ConsultaServidor::Conteo>();
            s->hilo = std::thread([c = s->conteo, cadena = servidorDe(*db->session())->cadena,
                                   esquema = servidorDe(*db)->esquema, conteo, valoresConteo, consulta = q,
                                   cual = std::weak_ptr<ConsultaServidor>(s)] {
                try {
                    servidor::Conexion con(cadena);
                    ejecutaTextoServidor(con, QStringLiteral("SET search_path TO %1").arg(ident(esquema)));
                    {
                        std::lock_guard<std::mutex> l(c->m);
                        if (c->cancelado)
                            return;
                        c->con = con.get();
                    }
                    const qint64 n = ejecutaServidor(con, conteo, valoresConteo).entero(0, 0);
                    std::lock_guard<std::mutex> l(c->m);
                    c->con = nullptr;
                    c->filas = n;
                } catch (const Excepcion& e) {
                    std::lock_guard<std::mutex> l(c->m);
                    c->con = nullptr;
                    c->error = e.mensaje();
                }
                QMetaObject::invokeMethod(consulta, [consulta, cual] {
                    if (const auto s = cual.lock())
                        consulta->d->conteoEnServidor(s.get());
                }, Qt::QueuedConnection);
            });
        }
    }
    s->paginas.emplace(0, std::move(p));
    fijaCampos(defs, n - s->ocultas);
    srv = s;
    abierta = true;
    q->placeCursor(posicion);
}

QVariant Query::Impl::valorVentanaServidor(int row, int col) const
{
    if (row < 0 || row >= total || col < 0 || col >= int(campos.size()))
        return {};
    ConsultaServidor& s = *srv;
    const int num = row / tamPagina;
    auto it = s.paginas.find(num);
    if (it == s.paginas.end()) {
        const QStringList& t = s.lista->terminos;
        const QString todos = QStringLiteral("SELECT * FROM (%1) s").arg(s.sql);
        const QString asc = t.join(QStringLiteral(", "));
        QStringList d;
        for (const QString& x : t)
            d << x + QStringLiteral(" DESC");
        const QString desc = d.join(QStringLiteral(", "));
        const int base = int(s.valores.size());
        const int n = int(tipos.size());
        auto p = std::make_unique<ConsultaServidor::Pagina>();
        // The rows of a result in the list's order (a reversed one read from its end).
        std::vector<servidor::Resultado> partes;
        bool alReves = false;
        const auto previa = s.paginas.find(num - 1);
        const auto siguiente = s.paginas.find(num + 1);
        if (previa != s.paginas.end() && previa->second->completa && !previa->second->ultima.isEmpty()) {
            // After the previous page: seeks the first sort term's index.
            Keyset k{t, previa->second->ultima, base, {}};
            if (!k.v[0].isNull()) {
                const QString desde = t[0] + QStringLiteral(" >= ") + k.valor(0) + QStringLiteral(" AND ");
                const QString cond = k.despues(0);
                partes.push_back(s.ejecuta(QStringLiteral("%1 WHERE %2%3 ORDER BY %4 LIMIT %5")
                                               .arg(todos, desde, cond, asc).arg(tamPagina), k.extra));
                const int faltan = tamPagina - partes.back().filas();
                if (faltan > 0)   // then the rows whose first term is null
                    partes.push_back(s.ejecuta(QStringLiteral("%1 WHERE %2 IS NULL ORDER BY %3 LIMIT %4")
                                                   .arg(todos, t[0], asc).arg(faltan)));
            } else {
                const QString cond = k.despues(0);
                partes.push_back(s.ejecuta(QStringLiteral("%1 WHERE %2 ORDER BY %3 LIMIT %4").arg(todos, cond, asc).arg(tamPagina),
                                           k.extra));
            }
        } else if (siguiente != s.paginas.end() && !siguiente->second->primera.isEmpty()) {
            // Before the next page, read backwards.
            alReves = true;
            Keyset k{t, siguiente->second->primera, base, {}};
            if (!k.v[0].isNull()) {
                const QString hasta = t[0] + QStringLiteral(" <= ") + k.valor(0) + QStringLiteral(" AND ");
                const QString cond = k.antes(0);
                partes.push_back(s.ejecuta(QStringLiteral("%1 WHERE %2%3 ORDER BY %4 LIMIT %5")
                                               .arg(todos, hasta, cond, desc).arg(tamPagina), k.extra));
            } else {
                Keyset k1{t, k.v, base, {}};
                QString resto = t.size() > 1 ? k1.antes(1) : QString();
                partes.push_back(s.ejecuta(QStringLiteral("%1 WHERE %2 IS NULL AND %3 ORDER BY %4 LIMIT %5")
                                               .arg(todos, t[0], resto, desc).arg(tamPagina), k1.extra));
                const int faltan = tamPagina - partes.back().filas();
                if (faltan > 0)
                    partes.push_back(s.ejecuta(QStringLiteral("%1 WHERE %2 IS NOT NULL ORDER BY %3 LIMIT %4")
                                                   .arg(todos, t[0], desc).arg(faltan)));
            }
        } else {
            // A jump: counted from the start by the index.
            partes.push_back(s.ejecuta(QStringLiteral("%1 ORDER BY %2 LIMIT %3 OFFSET %4")
                                           .arg(todos, asc).arg(tamPagina).arg(qint64(num) * tamPagina)));
        }
        std::vector<std::pair<const servidor::Resultado*, int>> filas;
        for (const servidor::Resultado& r : partes)
            for (int f = 0; f < r.filas(); ++f)
                filas.emplace_back(&r, f);
        if (alReves)
            std::reverse(filas.begin(), filas.end());
        for (const auto& [r, f] : filas)
            p->agrega(*r, f, tipos, n - s.ocultas);
        if (!filas.empty()) {
            p->primera = claveDe(*filas.front().first, filas.front().second, n - s.ocultas);
            p->ultima = claveDe(*filas.back().first, filas.back().second, n - s.ocultas);
        }
        p->completa = int(filas.size()) == tamPagina;
        // Few pages kept: the farthest from this one go first.
        while (int(s.paginas.size()) * tamPagina >= ConsultaServidor::kFilasCache && s.paginas.size() > 2) {
            const auto primera = s.paginas.begin();
            const auto ultima = std::prev(s.paginas.end());
            s.paginas.erase(num - primera->first > ultima->first - num ? primera : ultima);
        }
        it = s.paginas.emplace(num, std::move(p)).first;
    }
    return it->second->valor(row % tamPagina, col);
}

void Query::Impl::conteoEnServidor(const ConsultaServidor* cual)
{
    if (!srv || !abierta || (cual && cual != srv.get()) || !srv->conteo)
        return;
    ConsultaServidor& s = *srv;
    if (s.hilo.joinable())
        s.hilo.join();
    qint64 filas;
    QString error;
    {
        std::lock_guard<std::mutex> l(s.conteo->m);
        filas = s.conteo->filas;
        error = s.conteo->error;
    }
    s.conteo.reset();
    if (filas < 0) {
        // The background connection failed: counted here.
        QStringList nombres;
        const QString conteo = sqlServidor(s.lista->conteo, &nombres);
        filas = ejecutaServidor(*s.con, conteo, valoresPg(nombres, params)).entero(0, 0);
    }
    if (filas == total)
        return;
    total = int(filas);
    // The whole pages read stay (rows in order, whatever the count); a page
    // cut short by the estimate is read again.
    for (auto it = s.paginas.begin(); it != s.paginas.end();)
        it = it->second->completa ? std::next(it) : s.paginas.erase(it);
    q->placeCursor(q->cursorRow());
    emit q->dataReset();
    emit q->currentChanged();
}

bool Query::Impl::localizaEnServidor(int fi, FieldType t, const QVariant& v, const Patron& patron, int options)
{
    if (total == 0)
        return false;
    ConsultaServidor& s = *srv;
    const QStringList& terminos = s.lista->terminos;
    const QString col = ident(s.nombresPg[fi]);
    const bool textual = t == FieldType::String || t == FieldType::Memo;
    const int base = int(s.valores.size());
    const QString p = QLatin1Char('$') + QString::number(base + 1);
    QString cond;
    QVariant valor = v;
    if (patron.nulo || v.isNull() || (textual && v.toString().isEmpty() && !(options & PartialKey))) {
        cond = col + QStringLiteral(" IS NULL");
        valor = {};
    } else if (textual) {
        const bool ci = options & CaseInsensitive;
        const QString c = ci ? QStringLiteral("lower(%1)").arg(col) : col;
        const QString x = ci ? QStringLiteral("lower(%1::text)").arg(p) : p + QStringLiteral("::text");
        cond = options & PartialKey ? QStringLiteral("starts_with(%1, %2)").arg(c, x) : c + QStringLiteral(" = ") + x;
        valor = patron.texto;
    } else {
        cond = col + QStringLiteral(" = ") + p;
    }
    const QString todos = QStringLiteral("SELECT * FROM (%1) s").arg(s.sql);
    const QList<QVariant> extra = cond.contains(p) ? QList<QVariant>{valor} : QList<QVariant>{};
    const servidor::Resultado r = s.ejecuta(QStringLiteral("%1 WHERE %2 ORDER BY %3 LIMIT 1")
                                                .arg(todos, cond, terminos.join(QStringLiteral(", "))),
                                            extra);
    if (r.filas() == 0)
        return false;
    // Its row number: the rows before it.
    Keyset k{terminos, claveDe(r, 0, r.columnas() - s.ocultas), base, {}};
    const QString antes = k.antes(0);
    const servidor::Resultado c = s.ejecuta(QStringLiteral("SELECT count(*) FROM (%1) s WHERE %2").arg(s.sql, antes), k.extra);
    const int fila = int(c.entero(0, 0));
    if (fila >= total)
        total = fila + 1;   // rows added since the count
    q->moveCursor(fila);
    return true;
}

bool Query::Impl::avanzaEnServidor()
{
    if (actual + 1 < almacen.filas()) {
        ++actual;
        ++leidas;
        return true;
    }
    ConsultaServidor& s = *srv;
    if (!s.flujo)
        return false;
    const servidor::Resultado r =
        ejecutaServidor(*s.flujo, QStringLiteral("FETCH %1 FROM _flujo").arg(ConsultaServidor::kFilasFlujo));
    if (r.filas() < ConsultaServidor::kFilasFlujo)
        s.cierraFlujo();
    if (r.filas() == 0)
        return false;   // the last row stays current
    almacen.limpia(almacen.columnas());
    for (int f = 0; f < r.filas(); ++f)
        agregaServidor(almacen, r, f, tipos);
    actual = 0;
    ++leidas;
    return true;
}

int Query::Impl::execSqlEnServidor()
{
    servidor::Conexion& c = *servidorDe(*db)->con;
    // One statement at a time (the server takes values for one only): split
    // at the semicolons outside quotes.
    const QString texto = sql.join(QLatin1Char('\n'));
    QStringList sentencias;
    QString actualTexto;
    QChar comilla;
    for (const QChar ch : texto) {
        if (!comilla.isNull()) {
            if (ch == comilla)
                comilla = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            comilla = ch;
        } else if (ch == QLatin1Char(';')) {
            sentencias << actualTexto;
            actualTexto.clear();
            continue;
        }
        actualTexto += ch;
    }
    sentencias << actualTexto;
    int cambios = 0;
    for (const QString& s : std::as_const(sentencias)) {
        if (s.trimmed().isEmpty())
            continue;
        QStringList nombres;
        const QString pg = sqlServidor(s, &nombres);
        cambios += ejecutaServidor(c, pg, valoresPg(nombres, params)).filasAfectadas();
    }
    return cambios;
}

qint64 Query::Impl::bytesEnServidor() const
{
    qint64 b = 0;
    if (srv)
        for (const auto& p : srv->paginas)
            b += p.second->bytes();
    return b;
}

} // namespace motor
