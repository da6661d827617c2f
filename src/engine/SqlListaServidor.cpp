// A list query (ListQuery) as SQL for the server. The layout keeps the
// files' names in lower case and declares the Spanish collation on every
// text column, so a list sorts by its columns as they are, by their indexes.
#include "engine/Servidor.h"
#include "engine/SqlLista.h"

namespace motor::interno {

namespace {

// Lower-case quoted name: the layout's spelling of a table, alias or column.
QString nombrePg(const QString& n) { return ident(n.toLower()); }

// A parameter's name as sqlServidor reads it: letters, digits, '_'.
QString parametro(const QString& p)
{
    for (const QChar c : p)
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            throw EDatabaseError(QStringLiteral("El nombre de parámetro '%1' no es válido.").arg(p));
    return QLatin1Char(':') + p;
}

} // namespace

SqlListaServidor::SqlListaServidor(const ListQuery& l)
{
    // Every table by its alias (the main table's own name when it has none).
    const QString principal = (l.alias.isEmpty() ? l.table : l.alias).toLower();
    QStringList alias{principal};
    for (const ListQuery::Join& j : l.joins)
        alias << (j.alias.isEmpty() ? j.table : j.alias).toLower();
    auto tabla = [&](const QString& a) {
        if (a.isEmpty() || a.compare(l.table, Qt::CaseInsensitive) == 0)
            return nombrePg(principal);
        if (!alias.contains(a.toLower()))
            throw EDatabaseError(QStringLiteral("La lista no tiene la tabla '%1'.").arg(a));
        return nombrePg(a);
    };
    // A table's row id is its key on the server (tables there have no rowid).
    auto columna = [&](const QString& a, const QString& c) {
        return tabla(a) + QLatin1Char('.')
               + nombrePg(c.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0 ? QStringLiteral("codigo") : c);
    };

    QStringList sel;
    for (const ListQuery::Column& c : l.columns) {
        if (c.column == QLatin1String("*"))
            sel << tabla(c.table) + QStringLiteral(".*");
        else   // the result named as written, as the files' statement names it
            sel << columna(c.table, c.column) + QStringLiteral(" AS ") + ident(c.name.isEmpty() ? c.column : c.name);
    }
    if (sel.isEmpty())
        sel << nombrePg(principal) + QStringLiteral(".*");

    QString desde = QStringLiteral("FROM ") + nombrePg(l.table) + QLatin1Char(' ') + nombrePg(principal);
    for (const ListQuery::Join& j : l.joins) {
        const QString propio = (j.alias.isEmpty() ? j.table : j.alias).toLower();
        QStringList on;
        for (const ListQuery::Join::On& o : j.on)
            on << columna(o.otherTable, o.otherColumn) + QStringLiteral(" = ") + nombrePg(propio) + QLatin1Char('.')
                      + nombrePg(o.column);
        desde += QStringLiteral(" JOIN ") + nombrePg(j.table) + QLatin1Char(' ') + nombrePg(propio) + QStringLiteral(" ON ")
                 + on.join(QStringLiteral(" AND "));
    }
    QStringList filtros;
    for (const ListQuery::Filter& f : l.filters) {
        QString t = columna(f.table, f.column) + operador(f.op) + parametro(f.param);
        if (f.op == ListQuery::Op::Between)
            t += QStringLiteral(" AND ") + parametro(f.param2);
        filtros << t;
    }
    if (!filtros.isEmpty())
        desde += QStringLiteral(" WHERE ") + filtros.join(QStringLiteral(" AND "));

    // A sort name is a result name of the list (a joined column renamed:
    // "Comercial") or a column of the main table.
    QStringList orden;
    for (const QString& s : l.sort) {
        QString expr = columna({}, s);
        for (const ListQuery::Column& c : l.columns) {
            const QString resultado = c.name.isEmpty() ? c.column : c.name;
            if (c.column != QLatin1String("*") && resultado.compare(s, Qt::CaseInsensitive) == 0) {
                expr = columna(c.table, c.column);
                break;
            }
        }
        orden << expr;
    }
    const QString clave = columna({}, QStringLiteral("codigo"));
    const QString lista = sel.join(QStringLiteral(", "));
    completa = QStringLiteral("SELECT ") + lista + QLatin1Char('\n') + desde;
    if (!l.sort.isEmpty() || !l.scanMain)
        completa += QStringLiteral("\nORDER BY ") + (orden + QStringList{clave}).join(QStringLiteral(", "));

    QStringList ocultas;
    for (int i = 0; i < orden.size(); ++i) {
        ocultas << orden[i] + QStringLiteral(" AS _k") + QString::number(i);
        terminos << QStringLiteral("_k") + QString::number(i);
    }
    ocultas << clave + QStringLiteral(" AS _fila");
    terminos << QStringLiteral("_fila");
    interior = QStringLiteral("SELECT ") + lista + QStringLiteral(", ") + ocultas.join(QStringLiteral(", ")) + QLatin1Char('\n') + desde;
    conteo = QStringLiteral("SELECT count(*) ") + desde;
}

} // namespace motor::interno
