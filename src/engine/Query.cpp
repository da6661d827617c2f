// Query: the facade, and the full-load dataset (every row read at open).
#include "engine/QueryInterno.h"
#include "engine/Servidor.h"

#include <QDir>

#include <algorithm>

namespace motor {

using namespace interno;

// Binds the query's named parameters, and each '?' to the next of extra.
void interno::enlazaConExtras(sqlite3_stmt* st, const QMap<QString, QVariant>& params, const std::vector<qint64>& extra)
{
    // Named placeholders are looked up in params by their name without its leading prefix
    // character, lowercased, so ":Cliente" and "$cliente" both find the key "cliente", the form
    // setParam stores.
    const int n = sqlite3_bind_parameter_count(st);
    size_t k = 0;
    for (int i = 1; i <= n; ++i) {
        const char* nombre = sqlite3_bind_parameter_name(st, i);
        if (!nombre) {
            // Unnamed placeholders take extra in order: with extra {7, 9}, the first '?' binds 7,
            // the second binds 9, and a third throws.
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
        // A named key absent from params throws, and the message shows the name with its prefix as
        // written in the SQL.
        enlaza(st, i, *it);
    }
}

// Binds the query's named parameters, and each '?' to the next of valores,
// then of enteros.
void interno::enlazaValores(sqlite3_stmt* st, const QMap<QString, QVariant>& params, const std::vector<sqlite3_value*>& valores,
                   const std::vector<qint64>& enteros)
{
    // Here k counts unnamed placeholders across both lists: with two valores and one entero, '?' 1
    // and 2 bind the values and '?' 3 binds enteros[0], since k - valores.size() is 0 there.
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


// The table files attached to the query's connection (name, file), for
// another connection to attach alike.
QList<QPair<QString, QString>> Query::Impl::adjuntas() const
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


// The row is the cursor row; windowed mode reads from the server or the local window, forward-only
// reads store row `actual` regardless of the cursor number, and full load reads the store at the
// cursor row itself.
QVariant Query::Impl::leeCampo(int i) const
{
    const int pos = q->cursorRow();
    if (!abierta || pos < 0)
        return {};
    if (ventana())
        return srv ? valorVentanaServidor(pos, i) : valorVentana(pos, i);
    if (soloAdelante)
        return almacen.valor(actual, i, tipos[size_t(i)]);
    return almacen.valor(pos, i, tipos[size_t(i)]);
}

bool Query::Impl::campoNulo(int i) const
{
    // Follows the same dispatch as leeCampo, but a closed query or a cursor before the first row
    // counts as null.
    const int pos = q->cursorRow();
    if (!abierta || pos < 0)
        return true;
    if (ventana())
        return (srv ? valorVentanaServidor(pos, i) : valorVentana(pos, i)).isNull();
    return almacen.nulo(soloAdelante ? actual : pos, i, tipos[size_t(i)]);
}


void Query::Impl::escribeCampo(int i, const QVariant&)
{
    // Every write is rejected; the message names the field only when index i exists in campos,
    // otherwise the name is empty.
    throw EDatabaseError(QStringLiteral("El campo '%1' es de solo lectura: la consulta no se puede modificar.")
                             .arg(campos.value(i) ? campos[i]->name() : QString()));
}


// Prepares a statement on the query's connection, attaching a table file
// that appeared after the database opened; a missing table in Spanish.
void Query::Impl::preparaEn(Sentencia& st, const QString& texto)
{
    // Table files named in the text are attached before the first attempt, so most statements
    // prepare on the first try.
    adjuntaPara(*db, texto);
    auto prepara = [&] {
        try {
            st.prepara(con(), texto);
        } catch (const EDBEngineError& e) {
            // Takes the word after "no such table: " up to the next space: the message "no such
            // table: clientes" yields "clientes"; any other error yields empty and is rethrown
            // unchanged.
            const QString falta =
                e.mensaje().section(QStringLiteral("no such table: "), 1).section(QLatin1Char(' '), 0, 0);
            if (falta.isEmpty())
                throw;
            throw EDBEngineError(EDBEngineError::Generico,
                                 QStringLiteral("No se encuentra la tabla '%1' en '%2'.")
                                     .arg(falta, QDir::toNativeSeparators(db->path())));
        }
    };
    // A failure mentioning a missing table leads to attaching files added since the database
    // opened and to a further attempt through prepara, which turns a still-missing table into the
    // message with the database path.
    try {
        st.prepara(con(), texto);
    } catch (const EDBEngineError& e) {
        if (!e.mensaje().contains(QLatin1String("no such table")) || adjuntaNuevas(*db) == 0)
            prepara();
        adjuntaPara(*db, texto);
        prepara();
    }
}


// Fields of the columns of a prepared statement (all but the last
// `ocultas`), typed by declaration or, for expressions, by the first
// non-null value in a row store.
void Query::Impl::ponCampos(sqlite3_stmt* st, const Almacen& muestra, int ocultas)
{
    const int n = sqlite3_column_count(st);
    std::vector<FieldType> t(static_cast<size_t>(n));
    std::vector<bool> declarado(static_cast<size_t>(n));
    std::vector<FieldDef> defs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // sqlite3_column_decltype gives null for expressions and computed columns, and those
        // columns are typed by the second pass below.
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
        // The first non-null cell in the sample decides the type; an empty or all-null sample
        // leaves whatever tipoDeclarado returned for a null declaration.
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
    for (int i = 0; i < n; ++i)
        defs[size_t(i)].type = t[size_t(i)];
    // The trailing `ocultas` columns are typed but get no field: with n = 5 and ocultas = 2,
    // fields come from the first 3 definitions.
    fijaCampos(defs, n - ocultas);
}

// The fields of the first n column definitions; a field of the same name
// keeps its object (a window's columns stay bound to it across a refresh).
void Query::Impl::fijaCampos(std::vector<FieldDef>& defs, int n)
{
    QList<Campo*> nuevos;
    for (int i = 0; i < n; ++i) {
        FieldDef& f = defs[size_t(i)];
        if (f.name.endsWith(QLatin1String("__k"), Qt::CaseInsensitive))
            continue;   // a sort key the engine keeps, never a field
        Campo* c = nullptr;
        // An existing object is reused only when its name matches case-insensitively and this pass
        // has not already taken it, so two columns named alike get two distinct objects.
        for (auto& x : todos)
            if (x->name().compare(f.name, Qt::CaseInsensitive) == 0 && !nuevos.contains(x.get())) {
                c = x.get();
                break;
            }
        if (c) {
            // The reused field moves to index i and takes the new definition, so code that holds
            // its pointer keeps reading the same column by name.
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

// The statements of the list query, from the engine's one writer of them.
void Query::Impl::preparaLista()
{
    if (!lista)
        throw EDatabaseError(QStringLiteral("Una lista por páginas necesita una consulta de lista."));
    // Within a call, sqlLista may be built twice, and the members below are copied from the final
    // build.
    sqlLista = std::make_unique<SqlLista>(*lista);
    if (db) {
        // How each column sorts depends on its file (sort keys or not): the
        // files are attached, which reads that, and the statements made again.
        adjuntaPara(*db, sqlLista->interior);
        sqlLista = std::make_unique<SqlLista>(*lista);
    }
    const SqlLista& l = *sqlLista;
    terminos = l.terminos;
    interior = l.interior;
    interiorOrden = l.interiorOrden;
    interiorRelleno = l.interiorRelleno;
    interiorLibre = l.interiorLibre;
    interiorIds = l.interiorIds;
    tablaFila = l.tablaFila;
    conteo = l.conteo;
    conteoEstimado = l.conteoEstimado;
    tablaConteo = l.tablaConteo;
}


// Dispatch order: server databases first, then windowed mode, then forward-only (plain SQL
// streamed, or a list query streamed through its ids), and last the full load; posicion is where
// the cursor goes afterwards.
void Query::Impl::ejecuta(int posicion)
{
    resuelveDb();
    db->open();
    if (enServidor(*db)) {
        ejecutaEnServidor(posicion);
        return;
    }
    if (ventana()) {
        ejecutaVentana(posicion);
        return;
    }
    resuelveDb();
    db->open();
    if (soloAdelante) {
        if (!lista)
            ejecutaFlujo();
        else
            ejecutaFlujoIds();
        return;
    }
    Sentencia st;
    if (lista)
        adjuntaPara(*db, lista->sql().join(QLatin1Char('\n')));   // how its files sort, before its statement is written
    preparaEn(st, (lista ? lista->sql() : sql).join(QLatin1Char('\n')));
    enlazaConExtras(st, params);
    const int n = sqlite3_column_count(st);
    // Declared types are read before stepping so the store can convert each cell as it is
    // appended; ponCampos then refines expression columns from the stored rows.
    std::vector<FieldType> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        int size = 0;
        t[size_t(i)] = tipoDeclarado(sqlite3_column_decltype(st, i), &size);
    }
    abierta = false;   // until the rows and fields agree again
    almacen.limpia(n);
    while (st.paso())
        almacen.agrega(st, t);
    // Every column here becomes a field, because no trailing columns are hidden; only columns
    // whose name ends in "__k" are left out, by fijaCampos.
    ponCampos(st, almacen, 0);
    abierta = true;
    // Rows and fields are both in place by now, so placing the cursor can read them.
    q->placeCursor(posicion);
}

Query::Query(QObject* parent) : Dataset(parent), d(new Impl)
{
    // The back pointer lets Impl read and move the cursor of its owning Query.
    d->q = this;
}

Query::~Query()
{
    // The background fill and the stream are stopped while Impl still exists, then the dataset is
    // unregistered from its database.
    d->detenRelleno();
    d->cierraFlujo();
    if (d->db)
        Acceso::olvidaDataset(*d->db, this);
}

void Query::setDatabase(Database* db)
{
    // Closing first means open rows never belong to the previous database.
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
    // Setting the folder again makes it resolve with the new session; setFolder closes the query,
    // so an open query ends up closed.
    if (!d->carpeta.isEmpty()) {
        const QString c = d->carpeta;
        setFolder(c);
    }
}

Database* Query::database() const { return d->db; }
QStringList Query::sql() const { return d->lista ? d->lista->sql() : d->sql; }
// Plain SQL and a list query exclude each other: setting one clears the other, and each change
// closes the query.
void Query::setSql(const QStringList& lines) { close(); d->lista.reset(); d->sql = lines; }
void Query::setList(const ListQuery& list) { close(); d->sql.clear(); d->lista = list; }
const ListQuery* Query::list() const { return d->lista ? &*d->lista : nullptr; }
void Query::clearSql() { close(); d->lista.reset(); d->sql.clear(); }
void Query::addLine(const QString& line) { close(); d->lista.reset(); d->sql << line; }

void Query::setParam(const QString& name, const QVariant& value)
{
    // Keys are stored lowercase without a leading ':', matching the binding lookup:
    // setParam(":ID", 5) stores the key "id".
    QString n = name.toLower();
    if (n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    d->params.insert(n, value);
}

void Query::clearParams() { d->params.clear(); }

void Query::open()
{
    // Opening an open query does nothing and emits no signals.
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
    // Every mode's state is reset here (window cache, stream, server state and store), so
    // reopening in any mode starts empty.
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
    d->srv.reset();
    clearCursor();
    emit stateChanged();
    emit dataReset();
    emit currentChanged();
}

Dataset::State Query::state() const { return d->abierta ? State::Browse : State::Inactive; }

int Query::execSql()
{
    // The text may hold several statements; they run in order, and any failure throws before the
    // later ones run.
    close();
    d->resuelveDb();
    d->db->open();
    if (enServidor(*d->db))
        return d->execSqlEnServidor();
    adjuntaPara(*d->db, d->sql.join(QLatin1Char('\n')));
    antesDeEscribir(d->con(), d->sql.join(QLatin1Char('\n')));
    const QByteArray texto = d->sql.join(QLatin1Char('\n')).toUtf8();
    const char* resto = texto.constData();
    const char* fin = resto + texto.size();
    int cambios = 0;
    // sqlite3_prepare_v2 returns the unread tail in siguiente: "DELETE FROM a; DELETE FROM b" runs
    // as two statements, and cambios adds sqlite3_changes after each.
    while (resto < fin) {
        sqlite3_stmt* raw = nullptr;
        const char* siguiente = nullptr;
        const int rc = sqlite3_prepare_v2(d->con(), resto, int(fin - resto), &raw, &siguiente);
        if (rc != SQLITE_OK)
            lanza(d->con(), rc);
        resto = siguiente;
        if (!raw)
            continue;   // blank or comment
        // The statement is finalized when this iteration ends, including when lanza throws.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
        enlazaConExtras(raw, d->params);
        int r;
        // Result rows are stepped through and discarded; only completion matters here.
        while ((r = sqlite3_step(raw)) == SQLITE_ROW) {
        }
        if (r != SQLITE_DONE)
            lanza(d->con(), r);
        cambios += sqlite3_changes(d->con());
    }
    return cambios;
}

void Query::beforeJump()
{
    // In forward-only mode every cursor jump first goes through soloHaciaAdelante.
    if (d->soloAdelante)
        d->soloHaciaAdelante();
}

// Only an open forward-only query advances; any other mode returns false at once.
bool Query::readOn() { return d->soloAdelante && d->abierta && (d->srv ? d->avanzaEnServidor() : d->avanza()); }

int Query::recordCount() const { return d->abierta ? d->filas() : 0; }

int Query::fieldCount() const { return d->abierta ? int(d->campos.size()) : 0; }
Field* Query::field(int index) const { return d->abierta ? d->campos.value(index) : nullptr; }

QVariant Query::valueAt(int row, int fieldIndex) const
{
    // An out-of-range row or field, or a closed query, yields a null QVariant.
    if (!d->abierta || row < 0 || row >= d->filas() || fieldIndex < 0 || fieldIndex >= d->campos.size())
        return {};
    if (d->ventana())
        return d->srv ? d->valorVentanaServidor(row, fieldIndex) : d->valorVentana(row, fieldIndex);
    // A forward-only query can show only its current row; every other row reads as null.
    if (d->soloAdelante)
        return row == cursorRow() ? d->leeCampo(fieldIndex) : QVariant();
    return d->almacen.valor(row, fieldIndex, d->tipos[size_t(fieldIndex)]);
}

bool Query::locate(const QString& field, const QVariant& value, int options)
{
    const int fi = fieldIndex(field);
    // fieldIndex gives -1 for an unknown name, and fieldByName then throws, so fi is never used
    // negative.
    if (fi < 0)
        fieldByName(field);   // throws the missing-field error
    const FieldType t = d->tipos[size_t(fi)];
    QVariant v = value;
    const bool textual = t == FieldType::String || t == FieldType::Memo;
    // Non-text values are converted to the field's type unless PartialKey is set; a value that
    // cannot convert means no row can match, so the result is false rather than an error.
    if (!textual && !(options & PartialKey)) {
        try {
            v = normaliza(value, t, field);
        } catch (const EConvertError&) {
            return false;
        }
    }
    if (d->soloAdelante)
        d->soloHaciaAdelante();
    // A date is turned into ISO text for the pattern, and other values use QVariant's string form.
    const QString texto = value.typeId() == QMetaType::QDate ? value.toDate().toString(Qt::ISODate) : value.toString();
    const Patron patron(texto, v);
    if (d->ventana())
        return d->srv ? d->localizaEnServidor(fi, t, v, patron, options) : d->localizaVentana(fi, t, v, patron, options);
    const int n = d->almacen.filas();
    // One char16_t per row of column fi, which patron.puede checks so most rows skip the full
    // coincide comparison.
    const char16_t* ini = d->almacen.iniciales(fi).data();
    for (int r = 0; r < n; ++r) {
        if (patron.puede(ini[r]) && coincide(d->almacen, d->almacen.celda(r, fi), t, v, patron, options)) {
            // The scan starts at row 0, so the cursor moves to the first matching row.
            moveCursor(r);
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
        // The query is executed again and the cursor is kept at its current row.
        d->ejecuta(cursorRow());
    } catch (...) {
        // On failure the rows, cache and server state are emptied before rethrowing, so no rows
        // from the previous result remain visible.
        d->detenRelleno();
        d->limpiaCache();
        d->srv.reset();
        d->total = 0;
        d->almacen.limpia(0);
        clearCursor();
        emit stateChanged();
        emit dataReset();
        throw;
    }
    emit dataReset();
    emit currentChanged();
}

qint64 Query::memoryBytes() const
{
    // The sum uses container capacities, so memory reserved but unused counts too.
    qint64 b = d->almacen.bytes() + d->cache.bytes() + qint64(d->primeros.capacity() * sizeof(qint64)) + d->bytesEnServidor();
    for (const auto& p : d->paginas)
        b += qint64(p.second.capacity() * sizeof(int));
    if (d->relleno) {
        // The fill's id list is read under its mutex, because the fill may still be writing it.
        std::lock_guard<std::mutex> l(d->relleno->m);
        b += qint64(d->relleno->ids.capacity() * sizeof(qint64));
    }
    return b;
}

void Query::setWindowed(int pageSize)
{
    close();
    d->soloAdelante = false;
    d->porPaginas = true;
    // The page size is at least 1: setWindowed(0) gives pages of one row.
    d->tamPagina = qMax(1, pageSize);
}

void Query::setFullLoad()
{
    close();
    d->porPaginas = false;
    d->soloAdelante = false;
}

bool Query::isWindowed() const { return d->ventana(); }

void Query::setForwardOnly()
{
    close();
    d->porPaginas = false;
    d->soloAdelante = true;
}

bool Query::isForwardOnly() const { return d->soloAdelante; }

void Query::waitForRowIds()
{
    // Only an open windowed query has row ids to wait for; otherwise the call returns at once.
    if (!d->ventana() || !d->abierta)
        return;
    if (d->srv) {
        d->conteoEnServidor(nullptr);
        return;
    }
    // Blocks until `total` ids are gathered, then marks the fill of the current generation as
    // finished.
    d->esperaIds(size_t(d->total));
    d->rellenoTerminado(d->generacion);
}

} // namespace motor
