#pragma once
// The one place a list query (ListQuery) becomes SQL: the full statement, and
// the pieces a paged view, its id reader and a forward-only read put together.
#include "engine/Motor.h"
#include "engine/Indices.h"

#include <sqlite3.h>

#include <vector>

namespace motor::interno {

// What a list sorts by, and compares with, for column columna of the table
// qualified by alias (none: unqualified): where the Spanish order enters the
// SQL. Its sort key column, the text with the ICU collation, or the column
// as stored. copia: a value copied to a scratch table, which keeps no
// declared collation.
QString terminoOrden(const QString& alias, const QString& columna, OrdenColumna orden, bool copia = false);

// The keyset conditions over a list's sort terms (the row id last, never
// null), for the rows after or before the one whose sort values are v; the
// ?s are numbered in the text's order into orden (indexes into v).
// Rows after v from term k on; with inclusivo, the row itself too.
QString despuesDe(const QStringList& terminos, const std::vector<sqlite3_value*>& v, int k, std::vector<int>& orden,
                  bool inclusivo = false);
// Rows after v, with the first term's lower bound it implies, so an index
// on that term can seek (told unlikely with improbable).
QString condicionTras(const QStringList& terminos, const std::vector<sqlite3_value*>& v, std::vector<int>& orden,
                      bool improbable);
// Rows before v from term k on.
QString antesDe(const QStringList& terminos, const std::vector<sqlite3_value*>& v, int k, std::vector<int>& orden);

// A filter's comparison as SQL, spaced: " = ", " BETWEEN ", ...
QString operador(ListQuery::Op op);

struct SqlLista {
    // Throws EDatabaseError for a list without sort terms or naming an alias
    // that is not in it.
    explicit SqlLista(const ListQuery& l);

    QString tablaFila;        // the main table ("Venta")
    QString filaId;           // its row id: "c.rowid"
    QStringList terminos;     // sort terms over the inner statements' names, ending in _fila
    QStringList nombresOrden; // the inner columns they read ("Nombre__k", ..., "_fila")
    QStringList terminosCopia;   // the sort of their copies k0, k1... (no _fila)
    QString interior;         // select list + _fila, FROM ... WHERE ...
    QString interiorOrden;    // the same, joined in the first sort term's table order
    QString interiorRelleno;  // the sort columns only, of the tables they need
    QString interiorLibre;    // the same, joined in the planner's order
    QString interiorIds;      // interior, the main table read by row id only
    QString conteo;           // its row count
    bool conteoEstimado = false; // conteo counts the main table only (a key join)
    QString tablaConteo;      // the table conteo counts whole, when it does

    // The rows of one result column with their row ids, joining only the main
    // table and that column's own (the whole statement when it is no key join).
    QString conColumna(const QString& nombre) const;
    // How result column nombre sorts; conColumna reads its key as "<nombre>__k".
    OrdenColumna orden(const QString& nombre) const;

private:
    struct Tabla {
        QString nombre, alias, texto;   // alias lower-case; texto "Venta c"
    };
    // Resolves a result name: the alias of its table and its expression.
    QPair<QString, QString> columna(const QString& nombre) const;
    QString desde(const QList<int>& cuales, const QString& union_, bool sinIndice = false) const;
    QString donde(const QList<int>& cuales) const;

    ListQuery m_l;
    QList<Tabla> m_tablas;
    QStringList m_condiciones;          // key joins: "c.CodigoCliente = cl.Codigo"
    QList<QPair<int, int>> m_entre;     // the tables each key join relates
    QStringList m_filtros;
    QString m_seleccion;
    bool m_unionClaves = false;
};

} // namespace motor::interno
