/*
 * Shared fixture for the picking tests. llenarEmpresa writes linked rows into an EmpresaPrueba
 * through comercial and fila, and writes companies and users under the program's path through
 * anadirFila. listaOrdenada reopens one of the data module's list queries under a chosen ORDER BY,
 * and pulsar clicks a radio option where it reacts. The codes, names and order written here are
 * what the locate tests' expected records are built on. Renaming a representative or client, or
 * reordering the rows, changes which record those tests expect.
 */
#pragma once
// A small company for the picking windows: representatives, clients, devices,
// and a record of each kind joined to them, plus companies and users in the
// master folder.
#include "../ui/EmpresaPrueba.h"
#include "support/FixturaMaestra.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QPointer>

// A click on an option's mark (a radio button only answers on its mark and text).
inline void pulsar(QWidget* opcion)
{
    // The point is seven pixels in from the left edge at half the widget's height. That puts it on
    // the mark at the left, not on empty space to the right of the text.
    QTest::mouseClick(opcion, Qt::LeftButton, {}, QPoint(7, opcion->height() / 2));
}

// The five representatives mix accents and case on purpose: lowercase "garcía", accented "Álvarez"
// and "José". The locate tests rely on this: "g" reaches C4 before C5, "ál" reaches C2 and "jo"
// reaches C3.
inline void llenarEmpresa(EmpresaPrueba& e)
{
    e.comercial(QStringLiteral("C1"), QStringLiteral("Zurita Gómez"));
    e.comercial(QStringLiteral("C2"), QStringLiteral("Álvarez Ruiz"));
    e.comercial(QStringLiteral("C3"), QStringLiteral("José Pérez"));
    e.comercial(QStringLiteral("C4"), QStringLiteral("Gallego Sanz"));
    e.comercial(QStringLiteral("C5"), QStringLiteral("garcía López"));
    // Benítez Gil is the only client name starting with B, so a search for "b" lands on L4. The
    // code literals are UTF-8, which is why each field goes through QString::fromUtf8.
    const struct { const char *codigo, *nombre, *nif, *tel; } clientes[] = {
        {"L1", "Peña Núñez", "11111111-H", "915550101"},
        {"L2", "Abad Torres", "22222222-J", "944550202"},
        {"L3", "Ñúñez Olmo", "33333333-P", "954550303"},
        {"L4", "Benítez Gil", "B12345678", "976550404"},
    };
    for (const auto& c : clientes)
        e.fila(QStringLiteral("Cliente"), {{QStringLiteral("Codigo"), QString::fromUtf8(c.codigo)},
                                           {QStringLiteral("Nombre"), QString::fromUtf8(c.nombre)},
                                           {QStringLiteral("NIF"), QString::fromUtf8(c.nif)},
                                           {QStringLiteral("Telefono1"), QString::fromUtf8(c.tel)}});
    // Two devices, A1 and A2, are referenced by the sales below.
    e.fila(QStringLiteral("Aparato"), {{QStringLiteral("Codigo"), QStringLiteral("A1")},
                                       {QStringLiteral("Nombre"), QStringLiteral("Purificador")}});
    e.fila(QStringLiteral("Aparato"), {{QStringLiteral("Codigo"), QStringLiteral("A2")},
                                       {QStringLiteral("Nombre"), QStringLiteral("Descalcificador")}});
    // Every sale, collection, expense, extra and invoice shares this one date.
    const QDate dia(2026, 3, 10);
    // Four sales: C2 appears twice, and C4 and C5 have none.
    const struct { const char *comercial, *cliente, *aparato; } ventas[] = {
        {"C1", "L1", "A1"}, {"C2", "L2", "A2"}, {"C3", "L3", "A1"}, {"C2", "L4", "A2"}};
    int n = 0;
    for (const auto& v : ventas) {
        // The pre-increment numbers the sales 1 to 4, so the first sale has Codigo 1.
        // numeroConLetras looks for sale 3 among these.
        e.fila(QStringLiteral("Venta"), {{QStringLiteral("Codigo"), ++n},
                                         {QStringLiteral("CodigoComercial"), QString::fromUtf8(v.comercial)},
                                         {QStringLiteral("CodigoCliente"), QString::fromUtf8(v.cliente)},
                                         {QStringLiteral("CodigoAparato"), QString::fromUtf8(v.aparato)},
                                         {QStringLiteral("Fecha"), dia}});
        // Each sale gets a matching transfer collection for the same representative and client.
        e.fila(QStringLiteral("Cobro"), {{QStringLiteral("CodigoComercial"), QString::fromUtf8(v.comercial)},
                                         {QStringLiteral("CodigoCliente"), QString::fromUtf8(v.cliente)},
                                         {QStringLiteral("TipoCobro"), QStringLiteral("Transferencia")},
                                         {QStringLiteral("Fecha"), dia}});
    }
    // There is one expense for C1, one extra for C2 and one invoice for C3, so each kind has a
    // single record tied to a representative.
    e.fila(QStringLiteral("Gasto"), {{QStringLiteral("CodigoComercial"), QStringLiteral("C1")},
                                     {QStringLiteral("Nombre"), QStringLiteral("Gasolina")},
                                     {QStringLiteral("Fecha"), dia}});
    e.fila(QStringLiteral("Extra"), {{QStringLiteral("CodigoComercial"), QStringLiteral("C2")},
                                     {QStringLiteral("Nombre"), QStringLiteral("Campaña")},
                                     {QStringLiteral("Fecha"), dia}});
    e.fila(QStringLiteral("Factura"), {{QStringLiteral("CodigoComercial"), QStringLiteral("C3")},
                                       {QStringLiteral("Codigo"), QStringLiteral("2026/001")},
                                       {QStringLiteral("Concepto"), QStringLiteral("Comisiones de marzo")},
                                       {QStringLiteral("Fecha"), dia}});

    // Companies and users are not company tables; they go into the master folder found under the
    // program's path.
    const QString base = e.programa().ruta();
    const struct { int codigo; const char* nombre; } empresas[] = {
        {1, "Prueba"}, {2, "Ventas Norte"}, {3, "Levante Hogar"}, {12, "3A Distribuciones"}};
    // The codes are 1, 2, 3 and 12. By name, "3A Distribuciones" (code 12) sorts first, and
    // "Ventas Norte" (code 2) is the only name starting with v. empresasCambianDeOpcion depends on
    // both facts.
    for (const auto& m : empresas)
        anadirFila(base, QStringLiteral("Empresa"),
                   {{QStringLiteral("Codigo"), m.codigo}, {QStringLiteral("Nombre"), QString::fromUtf8(m.nombre)}});
    // Two users of different types, administrator and consulta.
    anadirFila(base, QStringLiteral("Usuario"),
               {{QStringLiteral("Codigo"), QStringLiteral("ADM")}, {QStringLiteral("Nombre"), QStringLiteral("Administrador")},
                {QStringLiteral("Tipo"), QStringLiteral("Administrador")}});
    anadirFila(base, QStringLiteral("Usuario"),
               {{QStringLiteral("Codigo"), QStringLiteral("CON")}, {QStringLiteral("Nombre"), QStringLiteral("Consulta")},
                {QStringLiteral("Tipo"), QStringLiteral("Consulta")}});
}

// Opens a data-module list query in a given order.
inline motor::Query* listaOrdenada(const QString& consulta, const QString& orden)
{
    // The query is the data module's own, taken by name and closed before its SQL changes. The
    // returned pointer is that same object.
    motor::Query* q = Datos()->consulta(consulta);
    q->close();
    // The schema table is named by the query name minus its first two characters, so "TCCliente"
    // reads table "Cliente". Only the last SQL line is checked for an existing order clause, and
    // sql.last() needs the list to be non-empty.
    QStringList sql = esquema::tabla(consulta.mid(2)).sqlConsulta;
    if (sql.last().startsWith(QLatin1String("order by"), Qt::CaseInsensitive))
        sql.removeLast();
    sql << QStringLiteral("ORDER BY ") + orden;
    q->setSql(sql);
    q->open();
    return q;
}
