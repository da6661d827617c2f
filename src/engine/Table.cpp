/*
 * Keeps one table's rows in memory and edits them through a cursor, against either the table's own
 * SQLite file or, when the database belongs to a server session, a TablaServidor. Table::Impl
 * holds the state they share: definitions, the store (almacen) with `orden` mapping cursor
 * positions to stored rows sorted by key, the edit buffer, the record lock and the prepared
 * statements. open() reads the definitions, registers the open with the session, builds the Field
 * objects and loads the rows. edit() takes the record lock and re-reads the row; post() or
 * remove() write it inside a transaction under that lock, then place the row again by key.
 * suelta() releases the lock.
 */
#include "engine/Interno.h"
#include "engine/Indices.h"
#include "engine/ClaveOrden.h"
#include "engine/Servidor.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>

namespace motor {

using namespace interno;

namespace {

// SQLite's order of storage classes, then values (text in Spanish: by the
// sort keys' order, or the old collation's in a file made before them).
int comparaCeldas(const Almacen& a, const Celda& x, const Celda& y, bool icu)
{
    // The rank of a cell's kind: null, then numbers, then text and dates, then everything else.
    // Cells of different ranks compare by rank alone.
    auto clase = [](const Celda& c) {
        switch (c.tipo) {
        case Celda::Nulo: return 0;
        case Celda::Entero: case Celda::Real: return 1;
        case Celda::Texto: case Celda::Fecha: return 2;
        default: return 3;
        }
    };
    const int cx = clase(x), cy = clase(y);
    if (cx != cy)
        return cx < cy ? -1 : 1;
    if (cx == 1) {
        // Integers and reals compare as doubles. For example, Entero 2 against Real 2.5 gives -1.
        const double dx = x.tipo == Celda::Entero ? double(x.i) : x.d;
        const double dy = y.tipo == Celda::Entero ? double(y.i) : y.d;
        return dx < dy ? -1 : dx > dy ? 1 : 0;
    }
    if (cx == 2) {
        // Two dates compare by Julian day. A date against text compares as its ISO text,
        // "yyyy-MM-dd".
        if (x.tipo == Celda::Fecha && y.tipo == Celda::Fecha)
            return x.i < y.i ? -1 : x.i > y.i ? 1 : 0;
        auto txt = [&](const Celda& c) {
            return c.tipo == Celda::Fecha ? QDate::fromJulianDay(c.i).toString(Qt::ISODate) : a.texto(c).toString();
        };
        // icu picks the sort keys' Spanish order (comparaClaveEs) over comparaEs. It must match
        // how the rows were read, or lugar would place rows out of order.
        return icu ? comparaClaveEs(txt(x), txt(y)) : comparaEs(txt(x), txt(y));
    }
    // Cells of the last rank all compare equal, so a new row of that kind goes after the existing
    // ones.
    return 0;
}

// Dates become ISO text and other values use toString. The result serves as a record lock's key, a
// lookup cache key and a message's key text.
QString claveTexto(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

} // namespace

struct Table::Impl : Fuente, Origen {
    Table* q = nullptr;
    QString fichero;
    bool exclusiva = false;
    bool filtrada = false;     // the next load reads only the rows whose key equals filtro
    QVariant filtro;
    State estado = State::Inactive;

    QList<FieldDef> defs;
    QString clave;
    int iClave = -1;
    QString ordenClave;        // what the rows are read in order of: the key, or its sort key
    QList<int> conClave;       // fields with a sort key column, which an insert fills
    bool icu = false;          // a file with sort keys: texts in their order
    QString qnombre;
    QString ruta;
    bool registrada = false;
    bool registradaExcl = false;
    // Server mode: the seat's connection (SesionServidor::epoca) the open is
    // registered on, and the one the record lock was taken on.
    int epoca = 0;
    int epocaBloqueo = 0;

    // One lookup field: its definition, the source table, which local column holds the key (or
    // -1), and a cache of results by claveTexto of that key. The cache is cleared on every load,
    // on every post and when the source announces dataReset.
    struct Busqueda {
        LookupDef def;
        QPointer<Table> fuente;
        int iClaveLocal = -1;
        // Mutable so that the const busca can fill it.
        mutable QHash<QString, QVariant> cache;
    };
    QList<Busqueda> lookups;

    std::vector<std::unique_ptr<Campo>> todos;   // stable: widgets keep Field pointers
    QList<Campo*> campos;
    std::vector<FieldType> tipos;
    Almacen almacen;
    std::vector<int> orden;                      // position -> stored row

    // One value per column while in Edit or Insert; leeCampo reads these values in place of the
    // store.
    QList<QVariant> buffer;
    // The key as edit() read it. Updates and deletes select by it even after the buffer's key has
    // been changed.
    QVariant claveAnterior;
    // claveBloqueada is the text form of the locked key; bloqueo says whether this table currently
    // holds that lock.
    QString claveBloqueada;
    bool bloqueo = false;

    // Prepared by preparaSentencias once the definitions are known, and released by
    // liberaSentencias before VACUUM and on close.
    Sentencia stInsert, stUpdate, stDelete, stDeleteFila, stPorClave, stPorRowid;
    // postWithNextKey: the insert that numbers the key itself (prepared on
    // its first use), and whether the post under way is one.
    Sentencia stInsertSiguiente;
    bool claveSiguiente = false;

    // The table's own connection to its file: a company may hold more table
    // files than one connection can attach, and pack needs none of its slots.
    sqlite3* propia = nullptr;
    QString uid;                                  // identity in the lock area
    // The stored row as edit() read it, value by value: post and delete in
    // edit write only if the row is still exactly that.
    std::vector<sqlite3_value*> originales;
    std::unique_ptr<TablaServidor> pg;            // server mode: the rows on the server

    sqlite3* con() const { return propia; }
    // The values are sqlite3_value_dup copies, so each must be freed. In server mode the original
    // row lives in TablaServidor and is dropped there.
    void olvidaOriginales()
    {
        if (pg)
            pg->olvidaOriginal();
        for (sqlite3_value* v : originales)
            sqlite3_value_free(v);
        originales.clear();
    }
    // Runs an open's steps; when one fails, undoes what they did (the
    // connection, the registration of the open) and rethrows, otherwise the
    // table shows its first row.
    void abreCon(const std::function<void()>& pasos)
    {
        try {
            pasos();
        } catch (...) {
            // Undoes in reverse: the connection first, then the registration, whose own failure is
            // swallowed so that the open's error is the one thrown.
            cierraConexion();
            if (registrada) {
                try {
                    sesionDb()->unregisterOpen(uid, registradaExcl);
                } catch (const Excepcion&) {
                }
                registrada = false;
            }
            qnombre.clear();
            throw;
        }
        // The table turns Browse only after every step has succeeded.
        estado = State::Browse;
        q->placeCursor(0);
        emit q->stateChanged();
        emit q->dataReset();
        emit q->currentChanged();
    }

    void cierraConexion()
    {
        // Statements are finalized before their connection is closed.
        pg.reset();
        liberaSentencias();
        olvidaOriginales();
        if (propia)
            sqlite3_close_v2(propia);
        propia = nullptr;
    }
    int columnas() const { return int(defs.size()); }
    bool editando() const { return estado == State::Edit || estado == State::Insert; }
    Session* sesionDb() const { return db ? db->session() : nullptr; }

    void resuelveDb() { resolver(q, QStringLiteral("La tabla '%1' no tiene base de datos.").arg(fichero)); }

    QString listaColumnas() const
    {
        QStringList c;
        for (const FieldDef& f : defs)
            c << ident(f.name);
        return c.join(QStringLiteral(", "));
    }

    // With defs (codigo, nombre) and key codigo, the update reads "SET codigo = ?, nombre = ?
    // WHERE codigo = ? AND codigo IS ? AND nombre IS ?". That is why post binds the old key at
    // columnas()+1 and the originals from columnas()+2.
    void preparaSentencias()
    {
        const QString cols = listaColumnas();
        QStringList marcas, asignaciones;
        for (const FieldDef& f : defs) {
            marcas << QStringLiteral("?");
            asignaciones << ident(f.name) + QStringLiteral(" = ?");
        }
        const QString k = ident(clave);
        QStringList iguales;   // "col IS ?": exact, nulls included
        for (const FieldDef& f : defs)
            iguales << ident(f.name) + QStringLiteral(" IS ?");
        const QString fila = iguales.join(QStringLiteral(" AND "));
        // An insert writes the sort keys itself (the connection's triggers
        // would otherwise fill them with one more write each); an update
        // leaves them to the triggers, which see whether the text changed.
        QString colsAlta = cols;
        QStringList marcasAlta = marcas;
        // Sort-key columns come after the ordinary ones, so their parameters are columnas()+j+1.
        for (const int i : conClave) {
            colsAlta += QStringLiteral(", ") + ident(columnaClave(defs[i].name));
            marcasAlta << QStringLiteral("?");
        }
        stInsert.prepara(con(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(qnombre, colsAlta, marcasAlta.join(QLatin1Char(','))));
        stUpdate.prepara(con(), QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND %4")
                                    .arg(qnombre, asignaciones.join(QStringLiteral(", ")), k, fila));
        stDelete.prepara(con(), QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(qnombre, k));
        stDeleteFila.prepara(con(), QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3").arg(qnombre, k, fila));
        stPorClave.prepara(con(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(cols, qnombre, k));
        // Reads back a row just inserted by the rowid SQLite gave it.
        stPorRowid.prepara(con(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(cols, qnombre));
    }

    void liberaSentencias()
    {
        for (Sentencia* s : {&stInsert, &stUpdate, &stDelete, &stDeleteFila, &stPorClave, &stPorRowid, &stInsertSiguiente})
            s->libera();
    }

    void montaCampos()
    {
        QList<Campo*> nuevos;
        auto reutiliza = [&](const QString& nombre, bool lookup) -> Campo* {
            for (auto& c : todos)
                if (c->isLookup() == lookup && c->name().compare(nombre, Qt::CaseInsensitive) == 0
                    && !nuevos.contains(c.get()))
                    return c.get();
            return nullptr;
        };
        tipos.clear();
        // iClave stays -1 when the key names no column; filtering and placing by key depend on it.
        iClave = -1;
        for (int i = 0; i < defs.size(); ++i) {
            const FieldDef& f = defs[i];
            tipos.push_back(f.type);
            if (f.name.compare(clave, Qt::CaseInsensitive) == 0)
                iClave = i;
            Campo* c = reutiliza(f.name, false);
            if (c) {
                c->reubica(i, f);
            } else {
                todos.push_back(std::make_unique<Campo>(this, i, f, false));
                c = todos.back().get();
            }
            nuevos << c;
        }
        for (int j = 0; j < lookups.size(); ++j) {
            Busqueda& b = lookups[j];
            b.iClaveLocal = -1;
            // When more than one column matches, the last one wins; -1 means the lookup always
            // reads null.
            for (int i = 0; i < defs.size(); ++i)
                if (defs[i].name.compare(b.def.keyField, Qt::CaseInsensitive) == 0)
                    b.iClaveLocal = i;
            FieldDef f{b.def.name, b.def.type, b.def.size, false};
            Campo* c = reutiliza(f.name, true);
            if (c)
                c->reubica(columnas() + j, f);
            else {
                todos.push_back(std::make_unique<Campo>(this, columnas() + j, f, true));
                c = todos.back().get();
            }
            nuevos << c;
        }
        campos = nuevos;
    }

    // A loadOnlyKey filter applies to this load only and is then cleared. Without a key column the
    // filter is ignored and all rows are read.
    void carga()
    {
        almacen.limpia(columnas());
        orden.clear();
        if (pg) {
            QVariant k;
            const bool filtra = filtrada && iClave >= 0;
            if (filtra) {
                try {
                    // A filter value that cannot convert to the key's type leaves k null, and `=
                    // NULL` matches no row, so the table loads empty.
                    k = normaliza(filtro, tipos[size_t(iClave)], clave);
                } catch (const EConvertError&) {
                    // a key that cannot be this table's: no row has it
                }
                filtrada = false;
                filtro.clear();
            }
            pg->carga(almacen, orden, tipos, filtra ? &k : nullptr);
            for (auto& b : lookups)
                b.cache.clear();
            return;
        }
        Sentencia s;
        if (filtrada && iClave >= 0) {
            s.prepara(con(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4").arg(listaColumnas(), qnombre, ident(clave), ordenClave));
            QVariant k;
            try {
                k = normaliza(filtro, tipos[size_t(iClave)], clave);
            } catch (const EConvertError&) {
                // a key that cannot be this table's: no row has it
            }
            enlaza(s, 1, k);
            filtrada = false;
            filtro.clear();
        } else {
            s.prepara(con(), QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(listaColumnas(), qnombre, ordenClave));
        }
        while (s.paso())
            orden.push_back(almacen.agrega(s, tipos));
        for (auto& b : lookups)
            b.cache.clear();
    }

    // Reads by cursor position, not by stored row. A lookup column reads its local key through
    // this same function first.
    QVariant valorFila(int fila, int i) const
    {
        if (i < columnas())
            return almacen.valor(orden[size_t(fila)], i, tipos[size_t(i)]);
        const Busqueda& b = lookups[i - columnas()];
        return busca(b, b.iClaveLocal < 0 ? QVariant() : valorFila(fila, b.iClaveLocal));
    }

    QVariant busca(const Busqueda& b, const QVariant& k) const
    {
        // A null key, or a source table already destroyed, gives null without a query.
        if (k.isNull() || !b.fuente)
            return {};
        const QString kt = claveTexto(k);
        auto it = b.cache.constFind(kt);
        if (it != b.cache.cend())
            return *it;
        // A closed source on a server session is read on the server. An open source, or one on
        // files, is read with SQL on its own connection, or on the folder's where its qualified
        // name is attached.
        if (Impl& f = *b.fuente->d; !f.propia) {
            f.resuelveDb();
            if (f.db->session() && servidorDe(*f.db->session())) {
                f.db->open();
                const QVariant r = TablaServidor::busca(*servidorDe(*f.db), f.fichero, b.def.resultField,
                                                        b.def.sourceKey, k, b.def.type);
                b.cache.insert(kt, r);
                return r;
            }
        }
        const QString nombre = b.fuente->qualifiedName();
        sqlite3* c = conexion(*b.fuente);
        Sentencia s(c, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1")
                           .arg(ident(b.def.resultField), nombre, ident(b.def.sourceKey)));
        enlaza(s, 1, k);
        QVariant r;
        if (s.paso())
            r = columna(s, 0, b.def.type);
        // Every result is cached, including null for a missing row, so a key is looked up at most
        // once until the cache is cleared.
        b.cache.insert(kt, r);
        return r;
    }

    QVariant leeCampo(int i) const override
    {
        if (i < columnas()) {
            // During an edit, columns read the buffer, so lookups follow a key as it is typed.
            if (editando())
                return buffer.value(i);
            const int pos = q->cursorRow();
            // A closed table or a cursor with no row reads null.
            if (estado == State::Inactive || pos < 0)
                return {};
            return almacen.valor(orden[size_t(pos)], i, tipos[size_t(i)]);
        }
        const Busqueda& b = lookups[i - columnas()];
        return busca(b, b.iClaveLocal < 0 ? QVariant() : leeCampo(b.iClaveLocal));
    }

    // Only real columns in Edit or Insert can be written. The value is converted to the column's
    // type first, and normaliza may throw. Lookups keyed on that column announce a change too,
    // since their result follows it.
    void escribeCampo(int i, const QVariant& v) override
    {
        const QString nombre = campos.value(i) ? campos[i]->name() : QString();
        if (i >= columnas())
            throw EDatabaseError(QStringLiteral("El campo '%1' no se puede modificar.").arg(nombre));
        if (!editando())
            throw EDatabaseError(QStringLiteral("La tabla '%1' no está en modo de edición o inserción.").arg(fichero));
        buffer[i] = normaliza(v, tipos[size_t(i)], nombre);
        emit q->fieldChanged(nombre);
        for (const Busqueda& b : std::as_const(lookups))
            if (b.iClaveLocal == i)
                emit q->fieldChanged(b.def.name);
    }

    void requiereAbierta() const
    {
        if (estado == State::Inactive)
            throw EDatabaseError(QStringLiteral("La tabla '%1' está cerrada.").arg(fichero));
    }

    // Null with no current row or no key column.
    QVariant claveActual() const
    {
        const int pos = q->cursorRow();
        if (pos < 0 || iClave < 0)
            return {};
        return almacen.valor(orden[size_t(pos)], iClave, tipos[size_t(iClave)]);
    }

    // Position where stored row fila belongs by key (orden sorted by key).
    int lugar(int fila) const
    {
        const Celda& k = almacen.celda(fila, iClave);
        size_t lo = 0, hi = orden.size();
        // For example, with keys [1, 3, 3, 5] and a new row of key 3, the search stops at 3, after
        // the equal keys, so the row goes in at position 3.
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (comparaCeldas(almacen, almacen.celda(orden[mid], iClave), k, icu) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return int(lo);
    }

    // Server mode: whether the seat's connection was made again since the
    // open was registered (the registration went with the old one).
    bool deOtraConexion(int cual)
    {
        // A table opened without a server session never counts as coming from another connection.
        Session* s = sesionDb();
        SesionServidor* ss = s ? servidorDe(*s) : nullptr;
        return ss && ss->epoca != cual;
    }

    // Server mode, before a write: an open registered on a lost connection
    // of the seat is registered again on the current one, so no write is
    // ever made without it; when another seat's open now stands in the way
    // the write is refused.
    void registroVigente()
    {
        // Nothing to do unless the open was registered and the seat's connection has changed
        // since.
        if (!registrada || !deOtraConexion(epoca))
            return;
        Session* s = sesionDb();
        SesionServidor* ss = servidorDe(*s);
        try {
            s->registerOpen(uid, registradaExcl, fichero);
        } catch (const EDBEngineError& e) {
            // Only a clash with another seat's open gets the explanatory message; any other error
            // passes through as it is.
            if (e.codigo() != TablaEnUso)
                throw;
            throw EDBEngineError(TablaEnUso,
                                 QStringLiteral("Se perdió la conexión con el servidor «%1» y, mientras tanto, otro "
                                                "usuario ha abierto la tabla '%2': no se ha grabado nada y los datos del "
                                                "servidor están como antes. Cierre la ventana y vuelva a abrirla cuando "
                                                "la tabla quede libre.")
                                     .arg(ss->con ? ss->con->servidor() : QString(), fichero));
        }
        // The new epoch keeps later writes from registering again.
        epoca = ss->epoca;
    }

    // The lock is released only on the connection that took it, and only when a session exists;
    // either way the table no longer counts it as held.
    void suelta()
    {
        olvidaOriginales();
        if (bloqueo && sesionDb() && !deOtraConexion(epocaBloqueo)) {
            try {
                sesionDb()->unlock(uid, claveBloqueada);
            } catch (const Excepcion&) {
                // the lock expires with the seat
            }
        }
        bloqueo = false;
        claveBloqueada.clear();
    }

    // A hook returning true turns the error into EAbort; otherwise the error itself is thrown.
    [[noreturn]] static void falla(const std::function<bool(const EDBEngineError&)>& hook, const EDBEngineError& e)
    {
        if (hook && hook(e))
            throw EAbort();
        throw e;
    }

    // Binds the row as edit() read it from position desde on.
    void enlazaOriginales(Sentencia& s, int desde)
    {
        // sqlite3_bind_value binds a copy, so originales stays valid for the next use.
        for (size_t i = 0; i < originales.size(); ++i)
            sqlite3_bind_value(s, desde + int(i), originales[i]);
    }

    // After a write that changed nothing: the row is gone, or another seat
    // changed it since it was read.
    [[noreturn]] void faltaFila(const QVariant& k)
    {
        // On the server, the key's existence alone decides between modified and deleted.
        if (pg) {
            if (pg->existe(k))
                throw EDBEngineError(EDBEngineError::RegistroModificado,
                                     QStringLiteral("El registro (clave '%1') ha sido modificado por otro usuario.")
                                         .arg(claveTexto(k)));
            throw EDBEngineError(EDBEngineError::RegistroEliminado,
                                 QStringLiteral("El registro (clave '%1') ha sido eliminado por otro usuario.")
                                     .arg(claveTexto(k)));
        }
        // Reset before and after, including on failure, so the shared statement is never left
        // mid-step for edit() or post().
        stPorClave.reinicia();
        enlaza(stPorClave, 1, k);
        bool existe = false;
        try {
            existe = stPorClave.paso();
        } catch (...) {
            stPorClave.reinicia();
            throw;
        }
        stPorClave.reinicia();
        if (existe)
            throw EDBEngineError(EDBEngineError::RegistroModificado,
                                 QStringLiteral("El registro (clave '%1') ha sido modificado por otro usuario.")
                                     .arg(claveTexto(k)));
        throw EDBEngineError(EDBEngineError::RegistroEliminado,
                             QStringLiteral("El registro (clave '%1') ha sido eliminado por otro usuario.")
                                 .arg(claveTexto(k)));
    }

    // Runs cambio in a write transaction of the table's file. With a record
    // lock, the lock is checked once the file's write lock is held: no other
    // seat can write the table between that check and the commit.
    void enTransaccion(const std::function<void()>& cambio)
    {
        // The check that the lock is still held runs inside the server transaction, after its
        // advisory lock. With no session or no lock there is nothing to check. A lock held on a
        // lost or replaced connection reports the connection lost; otherwise the lock has gone to
        // another seat.
        if (pg) {
            Session* ses = sesionDb();
            pg->transaccion(claveBloqueada, [&] {
                if (!ses || !bloqueo || (!deOtraConexion(epocaBloqueo) && ses->holdsLock(uid, claveBloqueada)))
                    return;
                SesionServidor* ss = servidorDe(*ses);
                if (ss && (!ss->conectada() || deOtraConexion(epocaBloqueo)))
                    throw TablaServidor::conexionPerdida(ss->con ? ss->con->servidor() : QString(), claveBloqueada, {});
                throw EDBEngineError(EDBEngineError::RegistroBloqueado,
                                     QStringLiteral("Este puesto ya no tiene bloqueado el registro (clave '%1'): "
                                                    "otro usuario ha podido modificarlo.").arg(claveBloqueada));
            }, cambio);
            return;
        }
        // BEGIN IMMEDIATE takes the file's write lock at once, before the lock check below.
        ejecuta(con(), QStringLiteral("BEGIN IMMEDIATE"));
        try {
            Session* ses = sesionDb();
            if (ses && bloqueo && !ses->holdsLock(uid, claveBloqueada))
                throw EDBEngineError(EDBEngineError::RegistroBloqueado,
                                     QStringLiteral("Este puesto ya no tiene bloqueado el registro (clave '%1'): "
                                                    "otro usuario ha podido modificarlo.").arg(claveBloqueada));
            cambio();
            pausaGrabacion(3);
            ejecuta(con(), QStringLiteral("COMMIT"));
        } catch (...) {
            // The rollback's result is ignored so that the error that caused it propagates.
            sqlite3_exec(con(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // The insert of stInsert with the key read as the highest + 1 inside the
    // statement: a writing statement takes the file's write lock before it
    // reads, so no other seat can commit between the read and the insert.
    Sentencia& insertSiguiente()
    {
        // Prepared on first use. Ordinary columns keep the number ?N of their index + 1, and sort
        // keys follow from columnas()+1, so post binds it like stInsert and only skips the key.
        // For example, three columns with the key first and one sort key give "coalesce(...) +
        // 1,?2,?3,?4".
        if (!stInsertSiguiente.get()) {
            QStringList cols, marcas;
            for (int i = 0; i < columnas(); ++i) {
                cols << ident(defs[i].name);
                marcas << (i == iClave ? QStringLiteral("coalesce((SELECT max(%1) FROM %2), 0) + 1").arg(ident(clave), qnombre)
                                       : QStringLiteral("?%1").arg(i + 1));
            }
            for (int j = 0; j < conClave.size(); ++j) {
                cols << ident(columnaClave(defs[conClave[j]].name));
                marcas << QStringLiteral("?%1").arg(columnas() + j + 1);
            }
            stInsertSiguiente.prepara(con(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                 .arg(qnombre, cols.join(QStringLiteral(", ")), marcas.join(QLatin1Char(','))));
        }
        return stInsertSiguiente;
    }

    void ejecutaCambio(Sentencia& s)
    {
        // Anything but SQLITE_DONE resets the statement before lanza throws, so it can be run
        // again.
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) {
            sqlite3_reset(s);
            lanza(con(), rc);
        }
        sqlite3_reset(s);
    }
};

Table::Table(QObject* parent) : Dataset(parent), d(new Impl)
{
    d->q = this;
}

Table::~Table()
{
    // Errors from closing are swallowed so that destruction always unregisters the dataset.
    try {
        close();
    } catch (const Excepcion&) {
    }
    if (d->db)
        d->db->unregisterDataset(this);
}

void Table::setDatabase(Database* db)
{
    // A table changes its database or folder only while closed.
    close();
    d->ponerBase(this, db);
}

void Table::setFolder(const QString& folder)
{
    close();
    d->ponerCarpeta(this, folder);
}

void Table::setSession(Session* session)
{
    // With a folder set, it is applied again so that it is resolved with the new session; that
    // closes the table.
    d->sesion = session;
    if (!d->carpeta.isEmpty()) {
        const QString c = d->carpeta;
        setFolder(c);
    }
}

Database* Table::database() const { return d->db; }

void Table::setTableName(const QString& fileName)
{
    // Only a different name closes the table; the same name leaves it open.
    if (fileName != d->fichero)
        close();
    d->fichero = fileName;
}

QString Table::tableName() const { return d->fichero; }
void Table::setExclusive(bool exclusive) { d->exclusiva = exclusive; }

void Table::loadOnlyKey(const QVariant& key)
{
    // Takes effect on the next carga (open or refresh), which then clears it.
    d->filtrada = true;
    d->filtro = key;
}

void Table::clearLoadOnlyKey()
{
    d->filtrada = false;
    d->filtro.clear();
}

void Table::addLookup(const LookupDef& def)
{
    Impl::Busqueda b;
    b.def = def;
    b.fuente = def.source;
    d->lookups << b;
    if (def.source) {
        // The lambda keeps index j, checked against the list's size on each reset, to clear only
        // this lookup's cache when the source reloads.
        const int j = int(d->lookups.size()) - 1;
        connect(def.source, &Dataset::dataReset, this, [this, j] {
            if (j < d->lookups.size())
                d->lookups[j].cache.clear();
        });
    }
    // An open table gets the new field at once; a closed one on its next open.
    if (isOpen())
        d->montaCampos();
}

QString Table::qualifiedName() const
{
    // The quoted name in use while open; while closed, the database's qualified name for the file.
    if (!d->qnombre.isEmpty())
        return d->qnombre;
    d->resuelveDb();
    return d->db->qualifiedTable(d->fichero);
}

sqlite3* interno::Acceso::conexion(const Table& t)
{
    // An open table answers with its own connection.
    if (t.d->propia)
        return t.d->propia;
    t.d->resuelveDb();
    return interno::conexion(*t.d->db);   // closed: the folder's connection, where qualifiedName() is attached
}

QString Table::tableId() const { return d->uid; }

QString Table::keyField() const { return d->clave; }

void Table::open()
{
    // Opening an open table does nothing.
    if (d->estado != State::Inactive)
        return;
    if (d->fichero.isEmpty())
        throw EDatabaseError(QStringLiteral("No se ha indicado el nombre de la tabla."));
    d->resuelveDb();
    d->db->open();
    if (BaseServidor* b = servidorDe(*d->db)) {
        Session* s = d->sesionDb();
        // A connection lost since (the server restarted, the network
        // dropped) is made again here: the seat's (with its companies) and
        // the database's.
        if (!sesionViva(*servidorDe(*s)))
            s->open();
        // The seat's session is checked and revived before the database is ensured on it.
        aseguraBase(*servidorDe(*s), *b);
        d->abreCon([&] {
            d->pg = std::make_unique<TablaServidor>(*b, d->fichero);
            d->defs = d->pg->defs();
            d->clave = d->pg->clave();
            d->uid = d->pg->identidad();
            d->qnombre = tablaServidor(*b, d->fichero);
            d->icu = true;   // the server's Spanish collation: the sort keys' order
            d->conClave.clear();
            // Rows are ordered by the lower-cased key, as the layout names the column.
            d->ordenClave = ident(d->clave.toLower());
            // The open is registered before the rows load, and the epoch records which connection
            // holds that registration.
            s->registerOpen(d->uid, d->exclusiva, d->fichero);
            d->registrada = true;
            d->registradaExcl = d->exclusiva;
            d->epoca = servidorDe(*s)->epoca;
            d->montaCampos();
            d->carga();
        });
        return;
    }
    d->ruta = d->db->tableFilePath(d->fichero);
    if (d->ruta.isEmpty())
        throw EDBEngineError(EDBEngineError::Generico,
                             QStringLiteral("No se encuentra la tabla '%1' en '%2'.").arg(d->fichero, d->db->path()));
    // Checked before anything is written to it (the identity, a post).
    interno::Acceso::esperaPreparacion(*d->db, d->ruta);
    // Integrity and indexes are checked on the file's path before this table's own connection
    // opens it.
    verificaIntegridad(d->ruta);
    completaIndices(d->ruta);
    d->abreCon([&] {
        d->propia = abre(d->ruta, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
        // Rollback journal (WAL is unsafe on network shares), fsync on commit.
        ejecuta(d->propia, QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-16000"));
        QString tabla;
        {
            // _tabla holds the name of the table stored in the file; a file without it is refused.
            Sentencia s(d->propia, QStringLiteral("SELECT nombre FROM _tabla"));
            if (s.paso())
                tabla = columna(s, 0, FieldType::String).toString();
        }
        if (tabla.isEmpty())
            throw EDBEngineError(EDBEngineError::Generico, QStringLiteral("'%1' no es una tabla.").arg(d->ruta));
        d->qnombre = QStringLiteral("main.") + ident(tabla);
        d->defs = leeDefiniciones(d->con(), QString(), &d->clave);
        {
            // With sort keys (claves.nueva), texts compare in their order, inserts fill each
            // field's sort-key column, and the rows are read by the key's sort key when it has
            // one. This matches the icu comparison that lugar uses.
            const ClavesTabla claves = leeClaves(d->propia, QStringLiteral("main"), tabla);
            apuntaClaves(tabla, claves);
            activaClaves(d->propia, QStringLiteral("main"), tabla, claves);
            d->icu = claves.nueva;
            d->conClave.clear();
            for (int i = 0; i < d->defs.size(); ++i)
                if (claves.nueva && claves.claves.contains(d->defs[i].name.toLower()))
                    d->conClave << i;
            d->ordenClave = ident(claves.nueva && claves.claves.contains(d->clave.toLower()) ? columnaClave(d->clave) : d->clave);
        }
        // The identity that locks and open registrations use for this file.
        d->uid = identidadTabla(d->propia, d->ruta);
        // Without a session the file is opened unregistered, and edits take no record lock.
        if (Session* s = d->sesionDb()) {
            s->registerOpen(d->uid, d->exclusiva, d->fichero);
            d->registrada = true;
            d->registradaExcl = d->exclusiva;
        }
        d->montaCampos();
        d->preparaSentencias();
        d->carga();
    });
}

void Table::close()
{
    if (d->estado == State::Inactive)
        return;
    // The record lock is released before the connection closes. The registration is withdrawn only
    // on the connection it was made on.
    d->suelta();
    d->buffer.clear();
    d->cierraConexion();
    if (d->registrada && d->sesionDb() && !d->deOtraConexion(d->epoca)) {
        try {
            d->sesionDb()->unregisterOpen(d->uid, d->registradaExcl);
        } catch (const Excepcion&) {
        }
    }
    d->registrada = false;
    d->almacen.limpia(0);
    d->orden.clear();
    d->qnombre.clear();
    clearCursor();
    d->estado = State::Inactive;
    emit stateChanged();
    emit dataReset();
    emit currentChanged();
}

Dataset::State Table::state() const { return d->estado; }

void Table::insert()
{
    d->requiereAbierta();
    // A pending edit or insert is posted first, so its errors surface here. The new buffer starts
    // with every column null.
    if (d->editando())
        post();
    d->buffer = QList<QVariant>(d->columnas());
    d->estado = State::Insert;
    emit stateChanged();
    emit currentChanged();
}

void Table::edit()
{
    d->requiereAbierta();
    if (d->editando())
        return;
    // Editing an empty table starts an insert.
    if (d->orden.empty()) {
        insert();
        return;
    }
    const QVariant k = d->claveActual();
    const QString kt = claveTexto(k);
    if (d->pg) {
        try {
            Session* s = d->sesionDb();
            // On the server the lock must be tried on the current connection and registration, and
            // epocaBloqueo records which connection that is.
            d->registroVigente();
            if (!s->tryLock(d->uid, kt))
                throw EDBEngineError(EDBEngineError::RegistroBloqueado,
                                     QStringLiteral("Registro bloqueado por otro usuario (tabla '%1', clave '%2').")
                                         .arg(d->fichero, kt));
            d->bloqueo = true;
            d->claveBloqueada = kt;
            d->epocaBloqueo = servidorDe(*s)->epoca;
            // Re-read: another seat may have changed or deleted it.
            if (!d->pg->relee(d->almacen, d->orden[size_t(cursorRow())], d->tipos, k))
                throw EDBEngineError(EDBEngineError::RegistroEliminado,
                                     QStringLiteral("El registro (clave '%1') ha sido eliminado por otro usuario.").arg(kt));
        } catch (const EDBEngineError& e) {
            // A lock that was refused belongs to someone else, so nothing is released; any other
            // failure releases the lock taken here.
            if (e.codigo() != EDBEngineError::RegistroBloqueado)
                d->suelta();
            Impl::falla(onEditError, e);
        }
    } else
    try {
        Session* s = d->sesionDb();
        // Without a session, no lock is taken and bloqueo stays false.
        if (s && !s->tryLock(d->uid, kt))
            throw EDBEngineError(EDBEngineError::RegistroBloqueado,
                                 QStringLiteral("Registro bloqueado por otro usuario (tabla '%1', clave '%2').")
                                     .arg(d->fichero, kt));
        d->bloqueo = s != nullptr;
        d->claveBloqueada = kt;
        // Re-read: another seat may have changed or deleted it.
        d->stPorClave.reinicia();
        enlaza(d->stPorClave, 1, k);
        bool hay = false;
        try {
            hay = d->stPorClave.paso();
        } catch (...) {
            d->stPorClave.reinicia();
            throw;
        }
        if (!hay) {
            d->stPorClave.reinicia();
            d->suelta();
            throw EDBEngineError(EDBEngineError::RegistroEliminado,
                                 QStringLiteral("El registro (clave '%1') ha sido eliminado por otro usuario.").arg(kt));
        }
        // The store takes the fresh row, and each value is duplicated as read, so post and remove
        // in edit write only if the file's row still equals it.
        d->almacen.reemplaza(d->orden[size_t(cursorRow())], d->stPorClave, d->tipos);
        d->olvidaOriginales();
        for (int i = 0; i < d->columnas(); ++i)
            d->originales.push_back(sqlite3_value_dup(sqlite3_column_value(d->stPorClave, i)));
        d->stPorClave.reinicia();
    } catch (const EDBEngineError& e) {
        if (e.codigo() != EDBEngineError::RegistroBloqueado)
            d->suelta();
        Impl::falla(onEditError, e);
    }
    // The buffer is filled from the store after the re-read, so the edit starts from the current
    // row.
    d->buffer.clear();
    for (int i = 0; i < d->columnas(); ++i)
        d->buffer << d->almacen.valor(d->orden[size_t(cursorRow())], i, d->tipos[size_t(i)]);
    d->claveAnterior = k;
    d->estado = State::Edit;
    emit stateChanged();
    emit currentChanged();
}

void Table::post()
{
    if (!d->editando())
        return;
    for (int i = 0; i < d->columnas(); ++i) {
        const FieldDef& f = d->defs[i];
        // The key must have a value unless it is AutoInc or postWithNextKey numbers it. For
        // example, an Integer key left null in a plain post fails here.
        const bool claveObligada = i == d->iClave && f.type != FieldType::AutoInc && !d->claveSiguiente;
        if ((f.required || claveObligada) && d->buffer[i].isNull())
            throw EDatabaseError(QStringLiteral("El campo '%1' debe tener un valor.").arg(f.name));
    }
    const bool alta = d->estado == State::Insert;
    int fila = -1;
    try {
        if (d->pg) {
            // Server writes too require a registration on the current connection.
            d->registroVigente();
            if (alta) {
                // The server insert locks, numbers and returns its row in one statement, without
                // enTransaccion.
                fila = d->pg->inserta(d->almacen, d->tipos, d->buffer, d->claveSiguiente);
            } else {
                auto escribe = [&] {
                    if (!d->pg->actualiza(d->buffer, d->claveAnterior))
                        d->faltaFila(d->claveAnterior);
                };
                Session* ses = d->sesionDb();
                if (ses && d->bloqueo) {
                    // The lock is released with the write, so bloqueo is cleared after it. Without
                    // a lock the update still runs in a transaction with the advisory lock.
                    ses->writeUnderLock(d->uid, d->claveBloqueada, true, [&] { d->enTransaccion(escribe); });
                    d->bloqueo = false;
                } else {
                    d->enTransaccion(escribe);
                }
                // The store shows the written row only now, after the commit.
                fila = d->orden[size_t(cursorRow())];
                d->pg->muestraEscrita(d->almacen, fila, d->tipos);
            }
        } else if (alta) {
            Sentencia& s = d->claveSiguiente ? d->insertSiguiente() : d->stInsert;
            s.reinicia();
            for (int i = 0; i < d->columnas(); ++i)
                if (!d->claveSiguiente || i != d->iClave)
                    enlaza(s, i + 1, d->buffer[i]);
            for (int j = 0; j < d->conClave.size(); ++j) {
                const QVariant& v = d->buffer[d->conClave[j]];
                if (v.isNull()) {
                    // A null text gets an empty blob as its sort key; any other text gets claveEs
                    // of its value.
                    sqlite3_bind_zeroblob(s, d->columnas() + j + 1, 0);
                } else {
                    const QByteArray k = claveEs(v.toString());
                    sqlite3_bind_blob(s, d->columnas() + j + 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
                }
            }
            d->ejecutaCambio(s);
            // The rowid comes from the table's own connection, the one that just inserted.
            const qint64 rowid = sqlite3_last_insert_rowid(d->con());
            Sentencia& r = d->stPorRowid;
            r.reinicia();
            sqlite3_bind_int64(r, 1, rowid);
            if (r.paso())
                fila = d->almacen.agrega(r, d->tipos);
            r.reinicia();
        } else {
            auto escribe = [&] {
                Sentencia& s = d->stUpdate;
                s.reinicia();
                for (int i = 0; i < d->columnas(); ++i)
                    enlaza(s, i + 1, d->buffer[i]);
                enlaza(s, d->columnas() + 1, d->claveAnterior);
                d->enlazaOriginales(s, d->columnas() + 2);
                d->ejecutaCambio(s);
                if (sqlite3_changes(d->con()) == 0)
                    d->faltaFila(d->claveAnterior);
            };
            Session* ses = d->sesionDb();
            if (ses && d->bloqueo) {
                ses->writeUnderLock(d->uid, d->claveBloqueada, true, [&] { d->enTransaccion(escribe); });
                d->bloqueo = false;   // released with the write
            } else {
                // Without a session there is no lock and no transaction: the update runs alone.
                escribe();
            }
            Sentencia& r = d->stPorClave;
            r.reinicia();
            // The row is read back by the buffer's key, since the update may have changed the key.
            enlaza(r, 1, d->buffer[d->iClave]);
            fila = d->orden[size_t(cursorRow())];
            if (r.paso())
                d->almacen.reemplaza(fila, r, d->tipos);
            r.reinicia();
        }
    } catch (const EDBEngineError& e) {
        Impl::falla(onPostError, e);
    }
    // fila stays -1 when nothing was read back, and then the cursor is not moved. After an update
    // the old position is removed and the row is placed by its key again. For example, changing
    // key 2 to 9 in [1, 2, 5, 9] gives [1, 5, 9, 9], with the cursor on the second 9.
    if (fila >= 0) {
        if (!alta)
            d->orden.erase(d->orden.begin() + cursorRow());
        const int p = d->lugar(fila);
        d->orden.insert(d->orden.begin() + p, fila);
        placeCursor(p);
    }
    d->suelta();
    d->buffer.clear();
    d->estado = State::Browse;
    // Lookup caches are cleared, since a post may have written a row that another lookup of this
    // table reads.
    for (auto& b : d->lookups)
        b.cache.clear();
    emit stateChanged();
    emit afterPost();
    emit dataReset();
    emit currentChanged();
}

void Table::postWithNextKey()
{
    // Outside Insert, or without a key column, this is a plain post.
    if (d->estado != State::Insert || d->iClave < 0) {
        post();
        return;
    }
    const FieldType tipo = d->defs[d->iClave].type;
    // An AutoInc key is blanked so that the identity or SQLite numbers it.
    if (tipo == FieldType::AutoInc) {
        d->buffer[d->iClave] = QVariant();
        post();
        return;
    }
    if (tipo != FieldType::Integer && tipo != FieldType::Float && tipo != FieldType::Currency)
        throw EDatabaseError(QStringLiteral("La clave '%1' de la tabla '%2' no es numérica: no se puede numerar.")
                                 .arg(d->clave, d->fichero));
    d->claveSiguiente = true;
    // Fin clears claveSiguiente when leaving, even if post throws, so later posts are plain.
    struct Fin {
        bool& b;
        ~Fin() { b = false; }
    } fin{d->claveSiguiente};
    post();
}

void Table::cancel()
{
    if (!d->editando())
        return;
    d->suelta();
    d->buffer.clear();
    d->estado = State::Browse;
    emit stateChanged();
    emit currentChanged();
}

void Table::remove()
{
    d->requiereAbierta();
    // Removing a record still being inserted only discards it.
    if (d->estado == State::Insert) {
        cancel();
        return;
    }
    if (d->orden.empty())
        throw EDatabaseError(QStringLiteral("No se puede borrar: la tabla '%1' está vacía.").arg(d->fichero));
    // In Edit the old key is used, since the buffer's key may have changed.
    const QVariant k = d->estado == State::Edit ? d->claveAnterior : d->claveActual();
    const QString kt = claveTexto(k);
    // An edit's lock is reused; only a lock taken here is released on failure.
    bool tomado = false;   // lock taken here (an edit already holds its own)
    try {
        Session* s = d->sesionDb();
        if (d->pg)
            d->registroVigente();
        if (!d->bloqueo && s) {
            if (!s->tryLock(d->uid, kt))
                throw EDBEngineError(EDBEngineError::RegistroBloqueado,
                                     QStringLiteral("Registro bloqueado por otro usuario (tabla '%1', clave '%2').")
                                         .arg(d->fichero, kt));
            d->bloqueo = tomado = true;
            d->claveBloqueada = kt;
            if (d->pg)
                d->epocaBloqueo = servidorDe(*s)->epoca;
        }
        // In edit, the row must still be the one edit() read.
        const bool comparaFila = d->estado == State::Edit && (d->pg ? d->pg->tieneOriginal() : !d->originales.empty());
        auto borra = [&] {
            if (d->pg) {
                if (!d->pg->borra(k, comparaFila))
                    d->faltaFila(k);
                return;
            }
            Sentencia& st = comparaFila ? d->stDeleteFila : d->stDelete;
            st.reinicia();
            enlaza(st, 1, k);
            if (comparaFila)
                d->enlazaOriginales(st, 2);
            d->ejecutaCambio(st);
            if (sqlite3_changes(d->con()) == 0)
                d->faltaFila(k);
        };
        // Under a lock, the delete runs in a transaction that releases the lock with it. On the
        // server it runs in a transaction even without a lock, for the advisory lock. On files
        // without a session it runs alone.
        if (s && d->bloqueo) {
            s->writeUnderLock(d->uid, d->claveBloqueada, true, [&] { d->enTransaccion(borra); });
            d->bloqueo = false;
        } else if (d->pg) {
            d->enTransaccion(borra);
        } else {
            borra();
        }
    } catch (const EDBEngineError& e) {
        if (tomado)
            d->suelta();
        Impl::falla(onDeleteError, e);
    }
    d->suelta();
    const bool estabaEditando = d->estado == State::Edit;
    d->buffer.clear();
    d->estado = State::Browse;
    // The deleted row's position leaves `orden`; its cells are not removed from the store.
    d->orden.erase(d->orden.begin() + cursorRow());
    placeCursor(cursorRow());
    if (estabaEditando)
        emit stateChanged();
    emit afterDelete();
    emit dataReset();
    emit currentChanged();
}

// Writes go out at post and remove, so there is nothing pending here.
void Table::flush() {}

void Table::refresh()
{
    d->requiereAbierta();
    // A pending edit is posted before the reload, so it is not lost.
    if (d->editando())
        post();
    const QVariant k = d->claveActual();
    const int antes = cursorRow();
    d->carga();
    int p = -1;
    // The cursor goes back to the same key if it still exists, found by a linear scan; otherwise
    // it goes to the old position.
    if (!k.isNull()) {
        for (int r = 0; r < int(d->orden.size()); ++r)
            if (d->almacen.valor(d->orden[size_t(r)], d->iClave, d->tipos[size_t(d->iClave)]) == k) {
                p = r;
                break;
            }
    }
    placeCursor(p >= 0 ? p : antes);
    emit dataReset();
    emit currentChanged();
}

// Pack and reindex rewrite the table file: pending changes are posted first,
// and no other seat may have the table open.
void Table::exigeUsoExclusivo()
{
    d->requiereAbierta();
    if (d->editando())
        post();
    Session* s = d->sesionDb();
    // Refused when any other seat has this table open; without a session no check is made.
    if (s && s->openElsewhere(d->uid))
        throw EDBEngineError(TablaEnUso, QStringLiteral("La tabla '%1' está en uso por otro usuario.").arg(d->fichero));
}

void Table::pack()
{
    exigeUsoExclusivo();
    // On the server, VACUUM (ANALYZE) rewrites the table, and the rows are reloaded.
    if (d->pg) {
        d->pg->compacta();
        refresh();
        return;
    }
    // A rewrite copies what it reads: a damaged file is refused first.
    compruebaIntegridad(d->con(), d->ruta);
    // The statements are released before VACUUM and prepared again whether it succeeds or fails,
    // so the table stays usable.
    d->liberaSentencias();
    try {
        ejecuta(d->con(), QStringLiteral("VACUUM"));
        // The planner's statistics of the rewritten file.
        ejecuta(d->con(), QStringLiteral("PRAGMA analysis_limit=0; ANALYZE"));
    } catch (...) {
        d->preparaSentencias();
        throw;
    }
    d->preparaSentencias();
    refresh();
}

void Table::reindex()
{
    exigeUsoExclusivo();
    if (d->pg) {
        d->pg->reindexa();
        refresh();
        return;
    }
    compruebaIntegridad(d->con(), d->ruta);
    // Rebuilds the indexes of this table, then reloads it.
    ejecuta(d->con(), QStringLiteral("REINDEX %1").arg(d->qnombre));
    refresh();
}

QList<FieldDef> Table::fieldDefs() const
{
    // Open tables answer from their definitions. Closed ones read them from the server or from the
    // file, without opening the table.
    if (d->estado != State::Inactive)
        return d->defs;
    d->resuelveDb();
    if (d->db->session() && servidorDe(*d->db->session())) {
        d->db->open();
        return TablaServidor::definiciones(*servidorDe(*d->db), d->fichero);
    }
    const QString ruta = d->db->tableFilePath(d->fichero);
    if (ruta.isEmpty())
        throw EDBEngineError(EDBEngineError::Generico, QStringLiteral("No se encuentra la tabla '%1'.").arg(d->fichero));
    return Database::fieldDefs(ruta);
}

void Table::beforeMove()
{
    d->requiereAbierta();
    if (d->editando())
        post();
}

int Table::recordCount() const { return int(d->orden.size()); }

int Table::fieldCount() const { return int(d->campos.size()); }
Field* Table::field(int index) const { return d->campos.value(index); }

QVariant Table::valueAt(int row, int fieldIndex) const
{
    // Out-of-range rows or fields give null and never throw.
    if (row < 0 || row >= int(d->orden.size()) || fieldIndex < 0 || fieldIndex >= d->campos.size())
        return {};
    return d->valorFila(row, fieldIndex);
}

bool Table::locate(const QString& field, const QVariant& value, int options)
{
    d->requiereAbierta();
    const int fi = fieldIndex(field);
    // fieldByName is called only for its error on an unknown name.
    if (fi < 0)
        fieldByName(field);   // throws the missing-field error
    if (d->editando())
        post();
    const int n = int(d->orden.size());
    int hallada = -1;
    const QString texto = claveTexto(value);
    if (fi < d->columnas()) {
        const FieldType t = d->tipos[size_t(fi)];
        QVariant v = value;
        const bool textual = t == FieldType::String || t == FieldType::Memo;
        // Text fields are matched as given. Others are converted to the column's type unless the
        // key is partial, and a value that cannot convert matches no row.
        if (!textual && !(options & PartialKey)) {
            try {
                v = normaliza(value, t, field);
            } catch (const EConvertError&) {
                return false;
            }
        }
        const Patron patron(texto, v);
        // iniciales gives one character per stored row. Patron::puede rejects on it first, and
        // only then is the cell compared in full.
        const char16_t* ini = d->almacen.iniciales(fi).data();
        for (int r = 0; r < n && hallada < 0; ++r) {
            const int fila = d->orden[size_t(r)];
            if (patron.puede(ini[fila]) && coincide(d->almacen, d->almacen.celda(fila, fi), t, v, patron, options))
                hallada = r;
        }
    } else {
        // Lookup fields compare their text form, whole or as a prefix, with or without case.
        const auto cs = (options & CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        for (int r = 0; r < n && hallada < 0; ++r) {
            const QString s = claveTexto(d->valorFila(r, fi));
            if ((options & PartialKey) ? s.startsWith(texto, cs) : s.compare(texto, cs) == 0)
                hallada = r;
        }
    }
    if (hallada < 0)
        return false;
    moveCursor(hallada);
    return true;
}

qint64 Table::memoryBytes() const
{
    // Counts the store and the position index's capacity, not the Field objects or lookup caches.
    return d->almacen.bytes() + qint64(d->orden.capacity() * sizeof(int));
}

} // namespace motor
