// A list window over more rows than a few pages: the grid reads them as it
// scrolls, a re-sort keeps the record the user is on however far down, a
// record another seat adds or deletes appears or disappears at refresh, and
// locate reaches a row beyond the first screen.
#include "EmpresaPrueba.h"
#include "core/Ini.h"
#include "ui/UnidadListaBase.h"

#include <QAbstractItemModelTester>
#include <QTableView>
#include <QTest>

namespace {
constexpr int kVentas = 3000;
constexpr int kClientes = 60;
// The only sale of this client is far down in the order by code.
constexpr int kVentaLejana = 2900;
const QString ClienteLejano = QStringLiteral("Zacarías Úbeda");

DescripcionLista ventas()
{
    DescripcionLista d;
    d.titulo = QStringLiteral("Ventas");
    d.consulta = [] { return Datos()->TCVenta; };
    d.tabla = [] { return Datos()->TVenta; };
    d.primeraLinea = QStringLiteral("SELECT  c.*, cl.Nombre Cliente");
    d.lineaFrom = QStringLiteral("FROM Venta c, cliente cl WHERE c.codigoCliente = cl.Codigo");
    d.filaId = QStringLiteral("c.rowid");
    d.segundoCampo = QStringLiteral("Cliente");
    d.tablaEsquema = QStringLiteral("TCVenta");
    d.seccion = QStringLiteral("Tabla Ventas");
    d.prefijoTitulo = QStringLiteral("Ventas (ordenado por ");
    d.columnas = {{QStringLiteral("Codigo"), QStringLiteral("Código"), 42},
                  {QStringLiteral("Fecha"), QString(), 64},
                  {QStringLiteral("Cliente"), QString(), 116},
                  {QStringLiteral("Importe"), QString(), 68}};
    return d;
}
} // namespace

class TstListaPaginas : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<EmpresaPrueba> m_empresa;

    static void ejecuta(const QString& sql, const QVariantMap& params = {})
    {
        motor::Query q;
        q.setDatabase(Datos()->DB);
        q.setSql({sql});
        for (auto it = params.begin(); it != params.end(); ++it)
            q.setParam(it.key(), it.value());
        q.execSql();
    }

    // Sale codes in the list's order by that column (ties by row, as the list).
    static QList<int> codigosEnOrden(const QString& orden)
    {
        motor::Query q;
        q.setDatabase(Datos()->DB);
        q.setSql({QStringLiteral("SELECT c.Codigo, cl.Nombre Cliente FROM Venta c, cliente cl"),
                  QStringLiteral("WHERE c.codigoCliente = cl.Codigo ORDER BY ") + orden + QStringLiteral(", c.rowid")});
        q.open();
        QList<int> r;
        for (int i = 0; i < q.recordCount(); ++i)
            r << q.valueAt(i, 0).toInt();
        return r;
    }

    TFormLista* abrir()
    {
        auto* w = new TFormLista(ventas());
        mostrar(w);
        return w;
    }

private slots:
    void init()
    {
        m_empresa = std::make_unique<EmpresaPrueba>();
        // Clients with names that sort apart from their codes, in bulk.
        ejecuta(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :n) "
                               "INSERT INTO Cliente(Codigo, Nombre) SELECT CAST(i AS TEXT), "
                               "char(65 + (i * 11) % 26) || 'liente ' || i FROM n"),
                {{QStringLiteral("n"), kClientes}});
        ejecuta(QStringLiteral("INSERT INTO Cliente(Codigo, Nombre) VALUES ('999', :nombre)"),
                {{QStringLiteral("nombre"), ClienteLejano}});
        ejecuta(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :n) "
                               "INSERT INTO Venta(Codigo, CodigoCliente, CodigoComercial, CodigoAparato, Fecha, Importe) "
                               "SELECT i, CASE WHEN i = :lejana THEN '999' ELSE CAST(1 + (i * 7) % :clientes AS TEXT) END, "
                               "'1', '1', date('2020-01-01', '+' || (i % 300) || ' days'), i FROM n"),
                {{QStringLiteral("n"), kVentas}, {QStringLiteral("lejana"), kVentaLejana},
                 {QStringLiteral("clientes"), kClientes}});
        esBoolINI(ini::Aplicacion, ini::GuardarEstadoVentanas, true);
    }
    void cleanup()
    {
        cerrarDialogos();
        m_empresa.reset();
    }

    // The grid model stays sound under the checker while the list is read
    // by pages, scrolled to its end, re-sorted and refreshed.
    void rejillaBajoElProbador()
    {
        auto* w = new TFormLista(ventas());
        QAbstractItemModelTester probador(w->modelo(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        mostrar(w);
        QCOMPARE(w->modelo()->rowCount(), kVentas);
        QVERIFY(w->consulta()->isWindowed());
        w->Tabla()->scrollToBottom();
        QTest::qWait(20);
        w->TablaTitleClick(2);
        w->ActRefrescarExecute();
        QCOMPARE(w->modelo()->rowCount(), kVentas);
        w->close();
    }

    // Rows past the first page: shown, and the current record when chosen.
    void desplazarMasAllaDeLaPrimeraPagina()
    {
        TFormLista* w = abrir();
        const QList<int> orden = codigosEnOrden(QStringLiteral("c.Codigo"));
        for (int fila : {0, 199, 200, 1234, kVentas - 1}) {
            const QModelIndex i = w->modelo()->index(fila, 0);
            w->Tabla()->scrollTo(i);
            w->Tabla()->setCurrentIndex(i);
            QCOMPARE(w->consulta()->recNo(), fila);
            QCOMPARE(w->codigoActual(), QString::number(orden[fila]));
            QCOMPARE(w->modelo()->texto(fila, 0), QString::number(orden[fila]));
        }
        QCOMPARE(w->modelo()->texto(kVentaLejana - 1, 2), ClienteLejano);
        w->close();
    }

    // A re-sort by the joined name keeps the record the user is on, found
    // far down in the new order, and so does opening the list again.
    void ordenarYVolverAUnRegistroLejano()
    {
        TFormLista* w = abrir();
        const QModelIndex lejos = w->modelo()->index(2400, 0);
        w->Tabla()->setCurrentIndex(lejos);
        const QString codigo = w->codigoActual();
        w->TablaTitleClick(2);
        QCOMPARE(w->windowTitle(), QStringLiteral("Ventas (ordenado por Cliente)"));
        const QList<int> porCliente = codigosEnOrden(QStringLiteral("Cliente, Cliente"));
        const int fila = porCliente.indexOf(codigo.toInt());
        QVERIFY(fila > 200);
        QCOMPARE(w->codigoActual(), codigo);
        QCOMPARE(w->consulta()->recNo(), fila);
        QCOMPARE(w->Tabla()->currentIndex().row(), fila);
        for (int i = 0; i < kVentas; i += 97)
            QCOMPARE(w->modelo()->texto(i, 0), QString::number(porCliente[i]));
        w->close();

        TFormLista* otra = abrir();
        QCOMPARE(otra->windowTitle(), QStringLiteral("Ventas (ordenado por Cliente)"));
        QCOMPARE(otra->codigoActual(), codigo);
        QCOMPARE(otra->Tabla()->currentIndex().row(), fila);
        otra->close();
    }

    // Another seat adds a sale and later deletes it: it appears in its place
    // at refresh and goes away at the next; the current record stays.
    void otroPuestoAnadeYElimina()
    {
        TFormLista* w = abrir();
        w->TablaTitleClick(2);
        w->Tabla()->setCurrentIndex(w->modelo()->index(1500, 0));
        const QString actual = w->codigoActual();

        motor::Session otro(QStringLiteral("S2"));
        otro.setNetDir(Datos()->Session1->netDir());
        motor::Database db(&otro, QStringLiteral("Otra"));
        db.setPath(m_empresa->carpeta());
        motor::Table t;
        t.setDatabase(&db);
        t.setTableName(QStringLiteral("Venta.db"));
        t.open();
        t.insert();
        t.fieldByName(QStringLiteral("Codigo"))->setValue(kVentas + 1);
        t.fieldByName(QStringLiteral("CodigoCliente"))->setValue(QStringLiteral("999"));
        t.post();

        w->ActRefrescarExecute();
        QCOMPARE(w->modelo()->rowCount(), kVentas + 1);
        QCOMPARE(w->codigoActual(), actual);
        const int nueva = codigosEnOrden(QStringLiteral("Cliente, Cliente")).indexOf(kVentas + 1);
        QCOMPARE(w->modelo()->texto(nueva, 0), QString::number(kVentas + 1));

        // Deleted elsewhere while current here: the row number stays.
        QVERIFY(w->consulta()->locate(QStringLiteral("Codigo"), kVentas + 1));
        QCOMPARE(w->consulta()->recNo(), nueva);
        QVERIFY(t.locate(QStringLiteral("Codigo"), kVentas + 1));
        t.remove();
        w->ActRefrescarExecute();
        QCOMPARE(w->modelo()->rowCount(), kVentas);
        QVERIFY(!w->consulta()->locate(QStringLiteral("Codigo"), kVentas + 1));
        QCOMPARE(w->consulta()->recNo(), nueva);
        w->close();
    }

    // Locate moves the list to a row beyond the first screen, the grid with it.
    void localizarMasAllaDeLaPrimeraPantalla()
    {
        TFormLista* w = abrir();
        QVERIFY(w->consulta()->locate(QStringLiteral("Cliente"), QStringLiteral("zACARÍ"),
                                      motor::Dataset::CaseInsensitive | motor::Dataset::PartialKey));
        QCOMPARE(w->consulta()->recNo(), kVentaLejana - 1);
        QCOMPARE(w->Tabla()->currentIndex().row(), kVentaLejana - 1);
        QCOMPARE(w->codigoActual(), QString::number(kVentaLejana));
        // Its row is on screen.
        const QRect celda = w->Tabla()->visualRect(w->Tabla()->currentIndex());
        QVERIFY(w->Tabla()->viewport()->rect().intersects(celda));
        w->close();
    }
};

QTEST_MAIN(TstListaPaginas)
#include "tst_listapaginas.moc"
