#include "engine/SqlLista.h"
#include "engine/Interno.h"

namespace motor {

using namespace interno;

namespace {

// A name as SQL: plain when it is a plain identifier and no keyword, so the
// text reads as written by hand; quoted otherwise.
QString nombre(const QString& n)
{
    bool plano = !n.isEmpty() && !n.front().isDigit();
    for (const QChar c : n)
        plano = plano && c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    if (plano) {
        const QByteArray b = n.toLatin1();
        plano = !sqlite3_keyword_check(b.constData(), int(b.size()));
    }
    return plano ? n : ident(n);
}

QString califica(const QString& alias, const QString& columna)
{
    const QString c = columna == QLatin1String("*") ? columna : nombre(columna);
    return alias.isEmpty() ? c : nombre(alias) + QLatin1Char('.') + c;
}

// The qualifier of the main table's columns: none for a table read alone.
QString calificadorPrincipal(const ListQuery& l)
{
    return !l.alias.isEmpty() ? l.alias : l.joins.isEmpty() ? QString() : l.table;
}

// The table a qualifier of the list names (none: the main table).
QString tablaDe(const ListQuery& l, const QString& alias)
{
    if (alias.isEmpty() || alias.compare(l.alias, Qt::CaseInsensitive) == 0 || alias.compare(l.table, Qt::CaseInsensitive) == 0)
        return l.table;
    for (const ListQuery::Join& j : l.joins)
        if (alias.compare(j.alias.isEmpty() ? j.table : j.alias, Qt::CaseInsensitive) == 0)
            return j.table;
    return alias;
}

// A result name's source: its table's qualifier, its column, its order.
struct OrigenColumna {
    QString alias, columna;
    bool renombrada = false;   // a result name other than the column's
    OrdenColumna orden = OrdenColumna::Propio;
};

OrigenColumna origen(const ListQuery& l, const QString& n)
{
    const QString principal = calificadorPrincipal(l);
    OrigenColumna o{principal, n};
    for (const ListQuery::Column& c : l.columns) {
        const QString resultado = c.name.isEmpty() ? c.column : c.name;
        if (c.column != QLatin1String("*") && resultado.compare(n, Qt::CaseInsensitive) == 0) {
            o = OrigenColumna{c.table.isEmpty() ? principal : c.table, c.column,
                       !c.name.isEmpty() && c.name.compare(c.column, Qt::CaseInsensitive) != 0};
            break;
        }
    }
    o.orden = ordenDe(tablaDe(l, o.alias), o.columna);
    return o;
}

// The pieces every form of the statement shares.
struct Partes {
    QString seleccion;
    QStringList tablas;       // "Venta c"
    QStringList condiciones;  // key joins, then filters
    QString filaId;
};

Partes partes(const ListQuery& l)
{
    Partes p;
    const QString principal = calificadorPrincipal(l);
    QStringList sel;
    // "*" names the columns one by one when the table keeps sort keys, which
    // are no fields (nor are they last once another table's columns follow).
    auto todas = [&](const QString& a) {
        QStringList r;
        for (const QString& col : columnasSinClaves(tablaDe(l, a)))
            r << califica(a, col);
        return r.isEmpty() ? califica(a, QStringLiteral("*")) : r.join(QStringLiteral(", "));
    };
    for (const ListQuery::Column& c : l.columns) {
        const QString a = c.table.isEmpty() ? principal : c.table;
        if (c.column == QLatin1String("*")) {
            sel << todas(a);
            continue;
        }
        QString t = califica(a, c.column);
        if (!c.name.isEmpty() && c.name.compare(c.column, Qt::CaseInsensitive) != 0)
            t += QStringLiteral(" AS ") + nombre(c.name);
        sel << t;
    }
    if (sel.isEmpty())
        sel << todas(principal);
    p.seleccion = sel.join(QStringLiteral(", "));
    p.tablas << nombre(l.table) + (l.alias.isEmpty() ? QString() : QLatin1Char(' ') + nombre(l.alias))
                    + (l.scanMain ? QStringLiteral(" NOT INDEXED") : QString());
    for (const ListQuery::Join& j : l.joins) {
        p.tablas << nombre(j.table) + (j.alias.isEmpty() ? QString() : QLatin1Char(' ') + nombre(j.alias));
        const QString propio = j.alias.isEmpty() ? j.table : j.alias;
        for (const ListQuery::Join::On& o : j.on)
            p.condiciones << califica(o.otherTable.isEmpty() ? principal : o.otherTable, o.otherColumn)
                                 + QStringLiteral(" = ") + califica(propio, o.column);
    }
    for (const ListQuery::Filter& f : l.filters) {
        // Equality is byte equality in every order: the text column (its
        // index) serves it. A range compares in Spanish: by the keys of
        // the bounds (computed once per statement) where the column has one.
        const QString a = f.table.isEmpty() ? principal : f.table;
        const bool igualdad = f.op == ListQuery::Op::Equal || f.op == ListQuery::Op::NotEqual;
        const OrdenColumna o = igualdad ? OrdenColumna::Propio : ordenDe(tablaDe(l, a), f.column);
        auto valor = [&](const QString& param) {
            return o == OrdenColumna::Clave ? QStringLiteral("clave_es(:%1)").arg(param) : QLatin1Char(':') + param;
        };
        QString t = terminoOrden(a, f.column, o) + operador(f.op) + valor(f.param);
        if (f.op == ListQuery::Op::Between)
            t += QStringLiteral(" AND ") + valor(f.param2);
        p.condiciones << t;
    }
    p.filaId = califica(principal, QStringLiteral("rowid"));
    return p;
}

} // namespace

QString interno::operador(ListQuery::Op op)
{
    switch (op) {
    case ListQuery::Op::Equal: return QStringLiteral(" = ");
    case ListQuery::Op::NotEqual: return QStringLiteral(" <> ");
    case ListQuery::Op::Less: return QStringLiteral(" < ");
    case ListQuery::Op::LessEqual: return QStringLiteral(" <= ");
    case ListQuery::Op::Greater: return QStringLiteral(" > ");
    case ListQuery::Op::GreaterEqual: return QStringLiteral(" >= ");
    case ListQuery::Op::Between: return QStringLiteral(" BETWEEN ");
    }
    return {};
}

// Rows after the last one read, in an order of ascending terms whose last
// (the row id) is never null. v holds the last row's values, k the first
// term still to compare; the ?s are numbered in the text's order into orden.
// Nulls sort first and compare as unknown, so a null value is passed by
// "IS NOT NULL" and matched by "IS NULL"; the run of terms with no null
// value left is one row-value comparison, which an index can seek.
// With inclusivo, the row itself too.
QString interno::despuesDe(const QStringList& terminos, const std::vector<sqlite3_value*>& v, int k, std::vector<int>& orden,
                  bool inclusivo)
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
QString interno::condicionTras(const QStringList& terminos, const std::vector<sqlite3_value*>& v, std::vector<int>& orden,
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
QString interno::antesDe(const QStringList& terminos, const std::vector<sqlite3_value*>& v, int k, std::vector<int>& orden)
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

QString interno::terminoOrden(const QString& alias, const QString& columna, OrdenColumna orden, bool copia)
{
    switch (orden) {
    case OrdenColumna::Clave: return califica(alias, columnaClave(columna));
    case OrdenColumna::Icu: return califica(alias, columna) + QStringLiteral(" COLLATE ICU_ES");
    case OrdenColumna::Propio: break;
    }
    // A file before the keys declares its collation; a copy has to name it.
    return califica(alias, columna) + (copia ? QStringLiteral(" COLLATE ES") : QString());
}

QStringList ListQuery::sql() const
{
    const Partes p = partes(*this);
    QStringList r{QStringLiteral("SELECT ") + p.seleccion, QStringLiteral("FROM ") + p.tablas.join(QStringLiteral(", "))};
    if (!p.condiciones.isEmpty())
        r << QStringLiteral("WHERE ") + p.condiciones.join(QStringLiteral(" AND "));
    if (sort.isEmpty() && scanMain)
        return r;
    // A result name given to a joined column is sorted by that name; any
    // other by its own column, qualified (two tables may share the name).
    QStringList orden;
    for (const QString& t : sort) {
        const OrigenColumna o = origen(*this, t);
        // A renamed column is sorted by its result name but by its key.
        orden << (o.renombrada && o.orden != OrdenColumna::Clave ? terminoOrden({}, t, o.orden)
                                                                  : terminoOrden(o.alias, o.columna, o.orden));
    }
    orden << p.filaId;
    r << QStringLiteral("ORDER BY ") + orden.join(QStringLiteral(", "));
    return r;
}

interno::SqlLista::SqlLista(const ListQuery& l) : m_l(l)
{
    if (l.sort.isEmpty())
        throw EDatabaseError(QStringLiteral("Una lista por páginas necesita su orden."));
    ListQuery propia = l;
    propia.scanMain = false;   // the paged reads choose their own
    const Partes p = partes(propia);
    m_seleccion = p.seleccion;
    filaId = p.filaId;
    tablaFila = l.table;
    m_tablas << Tabla{l.table, (l.alias.isEmpty() ? l.table : l.alias).toLower(), p.tablas[0]};
    for (int i = 0; i < l.joins.size(); ++i) {
        const ListQuery::Join& j = l.joins[i];
        m_tablas << Tabla{j.table, (j.alias.isEmpty() ? j.table : j.alias).toLower(), p.tablas[i + 1]};
    }
    auto indice = [this](const QString& alias) {
        for (int i = 0; i < m_tablas.size(); ++i)
            if (m_tablas[i].alias == alias.toLower())
                return i;
        throw EDatabaseError(QStringLiteral("La lista no tiene la tabla '%1'.").arg(alias));
    };
    for (int i = 0; i < l.joins.size(); ++i)
        for (const ListQuery::Join::On& o : l.joins[i].on) {
            const int otra = o.otherTable.isEmpty() ? 0 : indice(o.otherTable);
            m_entre << qMakePair(otra, i + 1);
        }
    m_condiciones = p.condiciones.mid(0, m_entre.size());
    m_filtros = p.condiciones.mid(m_entre.size());
    for (const ListQuery::Column& c : l.columns)
        if (!c.table.isEmpty())
            indice(c.table);
    for (const ListQuery::Filter& f : l.filters)
        if (!f.table.isEmpty())
            indice(f.table);

    QStringList claves;   // the key columns the inner statements add
    for (const QString& t : l.sort) {
        const OrigenColumna o = origen(l, t);
        if (o.orden == OrdenColumna::Clave) {
            const QString n = columnaClave(t);
            claves << califica(o.alias, columnaClave(o.columna)) + QStringLiteral(" AS ") + ident(n);
            terminos << ident(n);
            nombresOrden << n;
        } else {
            terminos << QString(ident(t) + (o.orden == OrdenColumna::Icu ? QStringLiteral(" COLLATE ICU_ES") : QString()));
            nombresOrden << t;
        }
        terminosCopia << terminoOrden({}, QStringLiteral("k%1").arg(terminosCopia.size()),
                                      o.orden == OrdenColumna::Clave ? OrdenColumna::Propio : o.orden,
                                      o.orden != OrdenColumna::Clave);
    }
    terminos << QStringLiteral("_fila");
    nombresOrden << QStringLiteral("_fila");
    if (!claves.isEmpty())
        m_seleccion += QStringLiteral(", ") + claves.join(QStringLiteral(", "));

    QList<int> todas;
    for (int i = 0; i < m_tablas.size(); ++i)
        todas << i;
    interior = QStringLiteral("SELECT %1, %2 AS _fila\n").arg(m_seleccion, filaId) + desde(todas, QStringLiteral(", "))
               + donde(todas);
    interiorIds = QStringLiteral("SELECT %1, %2 AS _fila\n").arg(m_seleccion, filaId)
                  + desde(todas, QStringLiteral(", "), true) + donde(todas);
    interiorOrden = interior;
    interiorRelleno = interior;
    interiorLibre = interior;
    conteo = QStringLiteral("SELECT count(*) FROM (%1)").arg(interior);
    // A filter keeps fewer rows than the main table: counted whole.
    m_unionClaves = m_filtros.isEmpty();
    if (!m_unionClaves)
        return;
    // A join of tables by their keys is read in order from the table of the
    // first sort column: the sales by their own index, or the clients by
    // name with each one's sales by the sale's client index, never a sort of
    // every row. Its row count is the main table's (a key join keeps every
    // row that has its masters); the worker's list corrects it. The worker
    // reads only the sort columns, joining only the tables they come from
    // (the program never leaves a record without its masters).
    conteo = QStringLiteral("SELECT count(*) FROM ") + m_tablas[0].texto;
    conteoEstimado = m_tablas.size() > 1;
    tablaConteo = tablaFila;
    if (m_tablas.size() < 2)
        return;
    QStringList expresiones;
    QList<int> suyas;   // table of each sort column
    for (const QString& t : l.sort) {
        const auto [a, expr] = columna(t);
        suyas << indice(a);
        const OrigenColumna o = origen(l, t);
        expresiones << (o.orden == OrdenColumna::Clave
                            ? califica(o.alias, columnaClave(o.columna)) + QStringLiteral(" AS ") + ident(columnaClave(t))
                            : expr + QStringLiteral(" AS ") + ident(t));
    }
    QList<int> orden = todas;
    orden.move(orden.indexOf(suyas[0]), 0);
    interiorOrden = QStringLiteral("SELECT %1, %2 AS _fila\n").arg(m_seleccion, filaId)
                    + desde(orden, QStringLiteral(" CROSS JOIN ")) + donde(orden);
    // The worker's: the main table, the sort columns' tables, the key
    // joins between them.
    QList<int> usadas;
    for (const int i : orden)
        if (i == 0 || suyas.contains(i))
            usadas << i;
    const QString columnas = QStringLiteral("SELECT ") + expresiones.join(QStringLiteral(", ")) + QStringLiteral(", ")
                             + filaId + QStringLiteral(" AS _fila\n");
    interiorRelleno = columnas + desde(usadas, QStringLiteral(" CROSS JOIN ")) + donde(usadas);
    interiorLibre = columnas + desde(usadas, QStringLiteral(", ")) + donde(usadas);
}

QPair<QString, QString> interno::SqlLista::columna(const QString& n) const
{
    // Named in the select list ("co.Nombre AS Comercial", "c.Fecha"), else
    // a column of the main table.
    const QString principal = calificadorPrincipal(m_l);
    for (const ListQuery::Column& c : m_l.columns) {
        const QString resultado = c.name.isEmpty() ? c.column : c.name;
        if (c.column != QLatin1String("*") && resultado.compare(n, Qt::CaseInsensitive) == 0) {
            const QString a = c.table.isEmpty() ? principal : c.table;
            return {a.isEmpty() ? m_tablas[0].alias : a.toLower(), califica(a, c.column)};
        }
    }
    return {m_tablas[0].alias, califica(principal, n)};
}

QString interno::SqlLista::desde(const QList<int>& cuales, const QString& union_, bool sinIndice) const
{
    QStringList t;
    for (const int i : cuales)
        t << m_tablas[i].texto + (sinIndice && i == 0 ? QStringLiteral(" NOT INDEXED") : QString());
    return QStringLiteral("FROM ") + t.join(union_);
}

QString interno::SqlLista::donde(const QList<int>& cuales) const
{
    QStringList c;
    for (int k = 0; k < m_condiciones.size(); ++k)
        if (cuales.contains(m_entre[k].first) && cuales.contains(m_entre[k].second))
            c << m_condiciones[k];
    if (cuales.size() == m_tablas.size())
        c << m_filtros;
    return c.isEmpty() ? QString() : QStringLiteral(" WHERE ") + c.join(QStringLiteral(" AND "));
}

QString interno::SqlLista::conColumna(const QString& n) const
{
    const OrigenColumna o = origen(m_l, n);
    if (o.orden != OrdenColumna::Clave && (!m_unionClaves || m_tablas.size() < 2))
        return interior;
    const auto [a, expr] = columna(n);
    QList<int> usadas{0};
    for (int i = 1; i < m_tablas.size(); ++i)
        if (m_tablas[i].alias == a || !m_unionClaves)
            usadas << i;
    const QString clave = o.orden == OrdenColumna::Clave
                              ? califica(o.alias, columnaClave(o.columna)) + QStringLiteral(" AS ") + ident(columnaClave(n)) + QStringLiteral(", ")
                              : QString();
    return QStringLiteral("SELECT %1 AS %2, %4%3 AS _fila ").arg(expr, ident(n), filaId, clave) + desde(usadas, QStringLiteral(", "))
           + donde(usadas);
}

OrdenColumna interno::SqlLista::orden(const QString& n) const { return origen(m_l, n).orden; }

} // namespace motor
