// A list window over more rows than a few pages: the grid reads them as it
// scrolls, a re-sort keeps the record the user is on however far down, a
// record another seat adds or deletes appears or disappears at refresh, and
// locate reaches a row beyond the first screen.
#include "data/Modos.h"
#include "EmpresaPrueba.h"
#include "core/Ini.h"
#include "ui/RejillaVentana.h"
#include "ui/UnidadListaBase.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QWheelEvent>
#include <QTest>
#include <QTemporaryDir>
#include <QUuid>
#include <QPointer>
#include <QFile>
#include <QSet>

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
    d.lista = modos::consultaUnida(QStringLiteral("Venta"), modos::ConCliente);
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

    // A click on a record's row, the window scrolled to it first.
    static void elegir(TFormLista* w, int registro)
    {
        w->barraRegistros()->setValue(registro);
        const int fila = w->modelo()->filaDeRegistro(registro);
        QVERIFY(fila >= 0);
        w->Tabla()->setCurrentIndex(w->modelo()->index(fila, 0));
    }

    // The current record's row is selected and wholly inside the view.
    static bool aLaVista(TFormLista* w)
    {
        const QModelIndex i = w->Tabla()->currentIndex();
        return i.isValid() && w->Tabla()->viewport()->rect().contains(w->Tabla()->visualRect(i))
               && w->registroRejilla() == w->consulta()->recNo();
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
        // A date plus days is spelt apart on the server.
        const bool pg = prueba::enModoServidor();
        ejecuta(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :n) "
                               "INSERT INTO Venta(Codigo, CodigoCliente, CodigoComercial, CodigoAparato, Fecha, Importe) "
                               "SELECT i, CASE WHEN i = :lejana THEN '999' ELSE CAST(1 + (i * 7) % :clientes AS TEXT) END, "
                               "'1', '1', %1, i FROM n")
                    .arg(pg ? QStringLiteral("DATE '2020-01-01' + i % 300")
                            : QStringLiteral("date('2020-01-01', '+' || (i % 300) || ' days')")),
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
        // The view holds the rows that fit; the bar spans every record.
        QCOMPARE(w->modelo()->registros(), kVentas);
        QVERIFY(w->consulta()->isWindowed());
        const int filas = w->modelo()->rowCount();
        QVERIFY(filas > 5 && filas < 100);
        QCOMPARE(w->barraRegistros()->maximum(), kVentas - filas);
        QCOMPARE(w->barraRegistros()->pageStep(), filas);
        w->barraRegistros()->setValue(w->barraRegistros()->maximum());
        QCOMPARE(w->modelo()->texto(kVentas - 1, 0), w->modelo()->index(filas - 1, 0).data().toString());
        QTest::qWait(20);
        w->resize(w->width(), w->height() + 200);   // more rows at the end pull the window up
        QVERIFY(w->modelo()->rowCount() > filas);
        QCOMPARE(w->modelo()->primera() + w->modelo()->rowCount(), kVentas);
        // A re-sort and a refresh each reset the grid once, however many
        // signals their query's close and open give.
        QSignalSpy reinicios(w->modelo(), &QAbstractItemModel::modelReset);
        w->TablaTitleClick(2);
        QCOMPARE(reinicios.count(), 1);
        w->ActRefrescarExecute();
        QCOMPARE(reinicios.count(), 2);
        QCOMPARE(w->modelo()->registros(), kVentas);
        w->close();
    }

    // Rows past the first page: shown, and the current record when chosen.
    void desplazarMasAllaDeLaPrimeraPagina()
    {
        TFormLista* w = abrir();
        const QList<int> orden = codigosEnOrden(QStringLiteral("c.Codigo"));
        for (int fila : {0, 199, 200, 1234, kVentas - 1}) {
            elegir(w, fila);
            QCOMPARE(w->consulta()->recNo(), fila);
            QVERIFY(aLaVista(w));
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
        elegir(w, 2400);
        const QString codigo = w->codigoActual();
        w->TablaTitleClick(2);
        QCOMPARE(w->windowTitle(), QStringLiteral("Ventas (ordenado por Cliente)"));
        const QList<int> porCliente = codigosEnOrden(QStringLiteral("Cliente, Cliente"));
        const int fila = porCliente.indexOf(codigo.toInt());
        QVERIFY(fila > 200);
        QCOMPARE(w->codigoActual(), codigo);
        QCOMPARE(w->consulta()->recNo(), fila);
        QVERIFY(aLaVista(w));
        for (int i = 0; i < kVentas; i += 97)
            QCOMPARE(w->modelo()->texto(i, 0), QString::number(porCliente[i]));
        w->close();

        TFormLista* otra = abrir();
        QCOMPARE(otra->windowTitle(), QStringLiteral("Ventas (ordenado por Cliente)"));
        QCOMPARE(otra->codigoActual(), codigo);
        QCOMPARE(otra->consulta()->recNo(), fila);
        QVERIFY(aLaVista(otra));
        otra->close();
    }

    // Another seat adds a sale and later deletes it: it appears in its place
    // at refresh and goes away at the next; the current record stays.
    void otroPuestoAnadeYElimina()
    {
        TFormLista* w = abrir();
        w->TablaTitleClick(2);
        elegir(w, 1500);
        const QString actual = w->codigoActual();

        motor::Session otro(QStringLiteral("S2"));
        prueba::mismoModo(otro, *Datos()->Session1, m_empresa->programa().ruta());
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
        QCOMPARE(w->modelo()->registros(), kVentas + 1);
        QCOMPARE(w->codigoActual(), actual);
        const int nueva = codigosEnOrden(QStringLiteral("Cliente, Cliente")).indexOf(kVentas + 1);
        QCOMPARE(w->modelo()->texto(nueva, 0), QString::number(kVentas + 1));

        // Deleted elsewhere while current here: the row number stays.
        QVERIFY(w->consulta()->locate(QStringLiteral("Codigo"), kVentas + 1));
        QCOMPARE(w->consulta()->recNo(), nueva);
        QVERIFY(t.locate(QStringLiteral("Codigo"), kVentas + 1));
        t.remove();
        w->ActRefrescarExecute();
        QCOMPARE(w->modelo()->registros(), kVentas);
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
        QCOMPARE(w->codigoActual(), QString::number(kVentaLejana));
        QVERIFY(aLaVista(w));
        w->close();
    }

    // The width a column needs follows the rows on screen however they
    // change: the window moved, rows added by a taller window, another face.
    // (Widths are remembered between changes; none may be left stale.)
    void anchoSigueALasFilasALaVista()
    {
        TFormLista* w = abrir();
        auto* rejilla = w->findChild<RejillaVentana*>();
        QVERIFY(rejilla);
        const int filas = w->modelo()->rowCount();
        const int lejana = kVentaLejana - 1;   // its row in the order by code
        const int arriba = rejilla->anchoNecesario(2);
        w->barraRegistros()->setValue(lejana - filas / 2);
        const int conLejano = rejilla->anchoNecesario(2);
        QVERIFY2(conLejano > arriba, qPrintable(QStringLiteral("%1 / %2").arg(conLejano).arg(arriba)));
        QVERIFY(conLejano >= QFontMetrics(w->findChild<QTableView*>(QStringLiteral("Tabla"))->font())
                                 .horizontalAdvance(ClienteLejano));
        w->barraRegistros()->setValue(0);
        QCOMPARE(rejilla->anchoNecesario(2), arriba);

        // The far client just below the window, then a taller window adds its row.
        w->barraRegistros()->setValue(lejana - filas);
        QCOMPARE(w->modelo()->primera() + w->modelo()->rowCount(), lejana);
        QVERIFY(rejilla->anchoNecesario(2) < conLejano);
        auto* vista = w->findChild<QTableView*>(QStringLiteral("Tabla"));
        w->resize(w->width(), w->height() + 4 * vista->verticalHeader()->defaultSectionSize());
        QVERIFY(w->modelo()->primera() + w->modelo()->rowCount() > lejana);
        QCOMPARE(rejilla->anchoNecesario(2), conLejano);

        // A larger face widens what every column needs.
        QFont mayor = vista->font();
        mayor.setPointSizeF(mayor.pointSizeF() * 2);
        vista->setFont(mayor);
        QVERIFY(rejilla->anchoNecesario(2) >= QFontMetrics(mayor).horizontalAdvance(ClienteLejano));
        w->close();
    }

    // Keys move the current record through the whole list and the window
    // follows; the bar and the wheel move the window and leave the record.
    void teclasBarraYRueda()
    {
        TFormLista* w = abrir();
        QTableView* t = w->Tabla();
        const int filas = w->modelo()->rowCount();
        QCOMPARE(w->consulta()->recNo(), 0);
        for (int i = 0; i < filas + 3; ++i)
            QTest::keyClick(t, Qt::Key_Down);
        QCOMPARE(w->consulta()->recNo(), filas + 3);
        QCOMPARE(w->modelo()->primera(), 4);   // the record is the window's last row
        QVERIFY(aLaVista(w));
        QTest::keyClick(t, Qt::Key_PageDown);
        QCOMPARE(w->consulta()->recNo(), 2 * filas + 3);
        QVERIFY(aLaVista(w));
        QTest::keyClick(t, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(w->consulta()->recNo(), kVentas - 1);
        QCOMPARE(w->barraRegistros()->value(), w->barraRegistros()->maximum());
        QVERIFY(aLaVista(w));
        QTest::keyClick(t, Qt::Key_PageUp);
        QCOMPARE(w->consulta()->recNo(), kVentas - 1 - filas);
        QVERIFY(aLaVista(w));
        QTest::keyClick(t, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(w->consulta()->recNo(), 0);
        QCOMPARE(w->barraRegistros()->value(), 0);
        QTest::keyClick(t, Qt::Key_Up);
        QCOMPARE(w->consulta()->recNo(), 0);

        // The bar: the record stays, no row stands for it out of view.
        w->barraRegistros()->setValue(1000);
        QCOMPARE(w->consulta()->recNo(), 0);
        QCOMPARE(w->modelo()->texto(1000, 0), w->modelo()->index(0, 0).data().toString());
        QVERIFY(!t->currentIndex().isValid());
        QVERIFY(w->modelo()->headerData(0, Qt::Vertical).toString().isEmpty());
        QTest::keyClick(t, Qt::Key_Down);   // from the record, wherever the window is
        QCOMPARE(w->consulta()->recNo(), 1);
        QVERIFY(aLaVista(w));
        QCOMPARE(w->modelo()->headerData(w->modelo()->filaDeRegistro(1), Qt::Vertical).toString(), QStringLiteral("▸"));

        // The wheel scrolls the bar by lines.
        const int antes = w->barraRegistros()->value();
        QWheelEvent rueda(QPointF(10, 10), t->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(t->viewport(), &rueda);
        QVERIFY(w->barraRegistros()->value() > antes);
        QCOMPARE(w->modelo()->primera(), w->barraRegistros()->value());
        QCOMPARE(w->consulta()->recNo(), 1);
        w->close();
    }

    // The texts a grid lays out for the first time are in the file when it
    // goes, newest first and once each, for its face only; the next session
    // lays the file's texts out ahead (in batches) without counting them as
    // shown, so the order stays the users'. No file given, nothing written.
    void textosDeLaSesionAnterior()
    {
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("cache/textos.txt"));
        const QFont letra = TFormLista::letraRejilla(QTableView().font());
        auto lineas = [&] {
            QFile f(ruta);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                               : QStringList();
        };
        // A client of the first screen under a name no grid has laid out yet.
        auto nombreNuevo = [&] {
            const QString n = QStringLiteral("Cliente ") + QUuid::createUuid().toString(QUuid::Id128).left(12);
            ejecuta(QStringLiteral("UPDATE Cliente SET Nombre = :n WHERE Codigo = '8'"), {{QStringLiteral("n"), n}});
            return n;
        };
        auto abrirYCerrar = [&] {
            QPointer<TFormLista> w = abrir();
            w->barraRegistros()->setValue(0);
            QApplication::processEvents();
            w->Tabla()->viewport()->repaint();
            w->close();
            QTRY_VERIFY(!w);
        };

        RejillaVentana::ponerArchivoTextos(ruta, letra);
        QVERIFY(!RejillaVentana::precalentarTextos(10));   // no file yet
        const QString primero = nombreNuevo();
        abrirYCerrar();
        QStringList l = lineas();
        QVERIFY(l.size() >= 2);
        QCOMPARE(l.first(), letra.key());
        QVERIFY(l.contains(primero));
        QCOMPARE(QSet<QString>(l.begin(), l.end()).size(), l.size());
        QVERIFY(!(QFile::permissions(ruta) & (QFile::ReadGroup | QFile::ReadOther)));   // names: its user's only

        // The next session: the file's texts laid out (those this process has
        // laid out already are skipped), until none is left; what it laid out
        // keeps its place behind what the grids show.
        const QString v = QUuid::createUuid().toString(), u = QUuid::createUuid().toString();
        {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write((QStringList{letra.key(), v, u} + l.mid(1)).join(QLatin1Char('\n')).toUtf8());
        }
        RejillaVentana::ponerArchivoTextos(ruta, letra);
        for (int pasos = 0; RejillaVentana::precalentarTextos(1); ++pasos)
            QVERIFY(pasos <= l.size());
        QVERIFY(!RejillaVentana::precalentarTextos(1));
        const QString segundo = nombreNuevo();
        abrirYCerrar();
        const QStringList l2 = lineas();
        QCOMPARE(l2.mid(0, 4), (QStringList{letra.key(), segundo, v, u}));
        QCOMPARE(l2.mid(4), l.mid(1));

        // Another face finds nothing to lay out in this file.
        QFont otra = letra;
        otra.setPointSizeF(letra.pointSizeF() * 2);
        RejillaVentana::ponerArchivoTextos(ruta, otra);
        QVERIFY(!RejillaVentana::precalentarTextos(1));

        // No file: nothing remembered, nothing written.
        RejillaVentana::ponerArchivoTextos(QString(), letra);
        nombreNuevo();
        abrirYCerrar();
        QCOMPARE(lineas(), l2);
    }
};

QTEST_MAIN(TstListaPaginas)
#include "tst_listapaginas.moc"
