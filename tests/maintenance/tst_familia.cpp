// The list-window family with a member declared only by its descriptor: the
// bonus types, whose amount column switches between pesetas and euros.
#include "../ui/EmpresaPrueba.h"
#include "core/Ini.h"
#include "core/Mensajes.h"
#include "data/UnidadDatos.h"
#include "maintenance/UnidadFamiliaMaestros.h"
#include "ui/EscalaRejilla.h"
#include "ui/UnidadListaBase.h"

#include <QApplication>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QToolBar>

namespace {
// Returned by value, so accionesPropias can add its own extras to its copy without changing the
// descriptor the other tests build their windows from.
DescripcionLista descripcionPlus() { return familia::listaPlus(); }
// This is the INI section where the Plus list window stores its currency choice and its column
// widths. pesetasYEuros reads it back after closing, and monedaAlAbrir writes it before opening.
const QString Seccion = QStringLiteral("Tabla Plus");
}

class TstFamilia : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test. The one bonus row P1 carries both amounts, 1000 in Importe and 6.01
    // in ImporteE, so each currency view has a known value to format.
    void init()
    {
        m_empresa = std::make_unique<EmpresaPrueba>();
        m_msg = std::make_unique<GrabadorMensajes>();
        m_empresa->fila(QStringLiteral("Plus"), {{QStringLiteral("Codigo"), QStringLiteral("P1")},
                                                 {QStringLiteral("Nombre"), QStringLiteral("Diez ventas")},
                                                 {QStringLiteral("NVentasD"), 10.0},
                                                 {QStringLiteral("NVentasH"), 19.0},
                                                 {QStringLiteral("Importe"), 1000.0},
                                                 {QStringLiteral("ImporteE"), 6.01}});
        // Venta rows name no bonus type: nothing refuses the delete.
        m_empresa->fila(QStringLiteral("Venta"), {{QStringLiteral("Codigo"), 1}, {QStringLiteral("CodigoComercial"), QStringLiteral("P1")}});
    }
    // Runs after each test. Open dialogs are closed before the message recorder and the test
    // company are dropped, in the reverse of the order init created them.
    void cleanup()
    {
        cerrarDialogos();
        m_msg.reset();
        m_empresa.reset();
    }

    void pesetasYEuros()
    {
        auto* w = new TFormLista(descripcionPlus());
        w->show();
        QStringList acciones;
        for (QAction* a : w->acciones())
            acciones << a->objectName() + QLatin1Char('/') + a->toolTip() + QLatin1Char('/') + a->shortcut().toString();
        // The first eight actions are the list's common ones. Only the two currency actions follow
        // them, each written as objectName/tooltip/shortcut.
        QCOMPARE(acciones.mid(8), (QStringList{QStringLiteral("ActEuros/Muestra los importes en euros/U"),
                                               QStringLiteral("ActPts/Muestra los importes en pesetas/P")}));
        QStringList barra;
        for (QAction* a : w->BB()->actions())
            barra << (a->isSeparator() ? QStringLiteral("-") : a->text().remove(QLatin1Char('&')));
        QCOMPARE(barra.join(QLatin1Char(',')),
                 QStringLiteral("Añadir,Modificar,Eliminar,Zoom,Localizar,-,Refrescar,Imprimir,-,Pesetas,Euros,-,Cerrar"));

        // A new window opens in pesetas. ActPts is checked, and column 4 shows Importe with its
        // plain title, so 1000 reads "1.000 Pts".
        QVERIFY(!w->muestraEuros());
        QVERIFY(w->accion(QStringLiteral("ActPts"))->isChecked());
        QCOMPARE(w->modelo()->tituloColumna(4), QStringLiteral("Importe"));
        QCOMPARE(w->modelo()->texto(0, 4), QStringLiteral("1.000 Pts"));
        // "Pesetas" while pesetas are shown switches to euros, and back.
        QTest::keyClick(w->Tabla(), Qt::Key_P);
        QVERIFY(w->muestraEuros());
        QVERIFY(w->accion(QStringLiteral("ActEuros"))->isChecked());
        QVERIFY(!w->accion(QStringLiteral("ActPts"))->isChecked());
        // The same column 4 now shows the euros field. Its title gains " (€)" and 6.01 is written
        // with a decimal comma.
        QCOMPARE(w->modelo()->tituloColumna(4), QStringLiteral("Importe (€)"));
        QCOMPARE(w->modelo()->texto(0, 4), QStringLiteral("6,01 €"));
        // U while euros are shown goes back to pesetas, and pressed again returns to euros. Both
        // currency keys toggle rather than pick a fixed currency.
        QTest::keyClick(w->Tabla(), Qt::Key_U);
        QVERIFY(!w->muestraEuros());
        QTest::keyClick(w->Tabla(), Qt::Key_U);
        QVERIFY(w->muestraEuros());
        // 96 is column 4's width when nothing is stored for it.
        QCOMPARE(w->anchoColumna(4), 96);
        // The width is set in screen pixels through the grid scale. The value saved on close is
        // therefore the unscaled 120, whatever the display scale.
        w->Tabla()->setColumnWidth(4, escala::aPantalla(120, w->escalaColumnas()));
        w->close();
        // Closing writes the window state to the program INI. The currency is stored as the field
        // name of the column shown at close.
        const ArchivoIni f(rutaIniPrograma());
        QCOMPARE(f.leeCadena(Seccion, ini::PtsEuros, QString()), QStringLiteral("ImporteE"));
        // The width is stored under the field the column showed.
        QCOMPARE(f.leeEntero(Seccion, QStringLiteral("ImporteE"), 0), 120);
        // Nothing is written under the pesetas field, because that column was not shown at close.
        QVERIFY(!f.existe(Seccion, QStringLiteral("Importe")));
        QVERIFY(m_msg->mensajes.isEmpty());
    }

    // Each row gives whether window state is saved, the application-wide euros default, the
    // PtsEuros value stored in the section (empty means none), and the currency expected when the
    // window opens.
    void monedaAlAbrir_data()
    {
        QTest::addColumn<bool>("guardar");
        QTest::addColumn<bool>("mostrarEuros");
        QTest::addColumn<QString>("ptsEuros");
        QTest::addColumn<bool>("euros");
        QTest::newRow("guardado en euros") << true << false << "ImporteE" << true;
        // Lowercase "importe" still selects pesetas despite the euros default, so the stored name
        // is matched regardless of case.
        QTest::newRow("guardado en pesetas") << true << true << "importe" << false;
        // With saving on but no key stored, the window opens in pesetas even though the euros
        // default is set.
        QTest::newRow("sin clave aún") << true << true << "" << false;
        // An unrecognised stored value opens the window in euros while the default is pesetas.
        QTest::newRow("valor desconocido") << true << false << "Otra" << true;
        // With saving off, the stored value is ignored and the application default alone decides.
        QTest::newRow("sin guardar, euros") << false << true << "Importe" << true;
        QTest::newRow("sin guardar, pesetas") << false << false << "ImporteE" << false;
    }

    void monedaAlAbrir()
    {
        QFETCH(bool, guardar);
        QFETCH(bool, mostrarEuros);
        QFETCH(QString, ptsEuros);
        QFETCH(bool, euros);
        {
            ArchivoIni f(rutaIniPrograma());
            f.escribeBooleano(ini::Aplicacion, ini::GuardarEstadoVentanas, guardar);
            f.escribeBooleano(ini::Aplicacion, ini::MostrarImportesEuros, mostrarEuros);
            // An empty row value leaves the key unwritten instead of storing an empty string.
            if (!ptsEuros.isEmpty())
                f.escribeCadena(Seccion, ini::PtsEuros, ptsEuros);
            // The odd width 111 shows whether the stored euros width was applied. Every euros row
            // expects it, including rows with saving off, while pesetas rows keep 96.
            f.escribeEntero(Seccion, QStringLiteral("ImporteE"), 111);
            f.guardar();
        }
        auto* w = new TFormLista(descripcionPlus());
        w->show();
        QCOMPARE(w->muestraEuros(), euros);
        QCOMPARE(w->modelo()->columna(4).campo, euros ? QStringLiteral("ImporteE") : QStringLiteral("Importe"));
        QCOMPARE(w->anchoColumna(4), euros ? 111 : 96);
    }

    void eliminarSinReferencias()
    {
        auto* w = new TFormLista(descripcionPlus());
        w->show();
        // The recorder will accept the next question, so the confirmed delete goes ahead.
        m_msg->responder(true);
        QTest::keyClick(w->Tabla(), Qt::Key_E);
        QCOMPARE(m_msg->resumen(), QStringList{QStringLiteral("no|Eliminar Plus...|¿Está seguro que desea eliminar el Plus : Diez ventas?")});
        QCOMPARE(Datos()->TCPlus->recordCount(), 0);
        // After the row is deleted the table is empty, and the title still names the Código sort.
        QCOMPARE(w->windowTitle(), QStringLiteral("Plus (ordenado por Código)"));
    }

    void accionesPropias()
    {
        // An action of the member's own, first in the list, with Ctrl+Delete
        // (the users' "contrl"), and one run with the window (Seleccionar).
        int suprimir = 0;
        QString visto;
        DescripcionLista d = descripcionPlus();
        d.extras = {{QStringLiteral("ActControlarSuprimir"), QStringLiteral("contrl"), QString(), QChar(),
                     [&] { ++suprimir; }, {}, QKeySequence(Qt::CTRL | Qt::Key_Delete), true},
                    {QStringLiteral("ActSeleccionar"), QStringLiteral("Seleccionar"), QStringLiteral("Seleccionar"),
                     QLatin1Char('C'), {}, [&](TFormLista* w) { visto = w->codigoActual(); }}};
        auto* w = new TFormLista(d);
        w->show();
        // Shortcuts only fire in an active window, so the test waits for activation before sending
        // Ctrl+Delete.
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        // The Ctrl+Delete extra sits ahead of the common actions, while Seleccionar comes after
        // them.
        QCOMPARE(w->acciones().first()->objectName(), QStringLiteral("ActControlarSuprimir"));
        QCOMPARE(w->acciones().last()->objectName(), QStringLiteral("ActSeleccionar"));
        QTest::keyClick(w->Tabla(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(suprimir, 1);
        QTest::keyClick(w->Tabla(), Qt::Key_C);
        QCOMPARE(visto, QStringLiteral("P1"));
        // Ctrl+Delete ran only the extra's callback. The row is still there and no confirmation
        // was asked.
        QCOMPARE(Datos()->TCPlus->recordCount(), 1);
        QVERIFY(m_msg->mensajes.isEmpty());
    }

    void clientes()
    {
        m_empresa->fila(QStringLiteral("Cliente"), {{QStringLiteral("Codigo"), QStringLiteral("K1")},
                                                    {QStringLiteral("Nombre"), QStringLiteral("Bar Pepe")},
                                                    {QStringLiteral("NIF"), QStringLiteral("B12345678")}});
        m_empresa->fila(QStringLiteral("Cobro"), {{QStringLiteral("CodigoCliente"), QStringLiteral("K1")}});
        auto* w = new TFormLista(familia::listaClientes());
        w->show();
        // Clicking column 1's header sorts by NIF with Nombre as the second key, and the window
        // title follows the new order.
        w->TablaTitleClick(1);
        QCOMPARE(w->windowTitle(), QStringLiteral("Clientes (ordenado por NIF/CIF)"));
        QCOMPARE(Datos()->TCCliente->list()->sort, QStringList({QStringLiteral("NIF"), QStringLiteral("Nombre")}));
        // On this list the Minus key reaches Eliminar. The Cobro row naming K1 blocks the delete
        // with an information message, and no question is asked.
        QTest::keyClick(w->Tabla(), Qt::Key_Minus);
        QCOMPARE(m_msg->resumen(), QStringList{QStringLiteral(
            "info|Información...|No se puede eliminar el Cliente ya que existen Cobros a su nombre.")});
    }

    void aparatos()
    {
        m_empresa->fila(QStringLiteral("Aparato"), {{QStringLiteral("Codigo"), QStringLiteral("A1")},
                                                    {QStringLiteral("Nombre"), QStringLiteral("Tele")},
                                                    {QStringLiteral("ImporteComision"), 2000.0},
                                                    {QStringLiteral("ImporteComisionE"), 12.02}});
        auto* w = new TFormLista(familia::listaAparatos());
        w->show();
        QCOMPARE(w->modelo()->tituloColumna(2), QStringLiteral("Importe Comisión"));
        // E belongs to Eliminar, first in the list: the euros action has no key.
        m_msg->responder(false);
        QTest::keyClick(w->Tabla(), Qt::Key_E);
        QCOMPARE(m_msg->resumen(), QStringList{QStringLiteral("no|Eliminar Aparato...|¿Está seguro que desea eliminar el Aparato: Tele?")});
        QVERIFY(!w->muestraEuros());
        // The action is triggered directly because no key reaches it. Only the three amount fields
        // switch to their E variants, while Plus keeps its field.
        w->accion(QStringLiteral("ActEuros"))->trigger();
        QStringList campos;
        for (int i = 0; i < w->modelo()->columnCount(); ++i)
            campos << w->modelo()->columna(i).campo;
        QCOMPARE(campos, (QStringList{QStringLiteral("Codigo"), QStringLiteral("Nombre"), QStringLiteral("ImporteComisionE"),
                                      QStringLiteral("Plus"), QStringLiteral("ImporteVentaE"), QStringLiteral("ImporteCompraE")}));
        QCOMPARE(w->modelo()->tituloColumna(2), QStringLiteral("Importe Comisión (€)"));
        QCOMPARE(w->modelo()->texto(0, 2), QStringLiteral("12,02 €"));
    }

    // The users list puts the Ctrl+Delete action first and has no Zoom action or button.
    void usuarios()
    {
        auto* w = new TFormLista(familia::listaUsuarios());
        w->show();
        QCOMPARE(w->acciones().first()->objectName(), QStringLiteral("ActControlarSuprimir"));
        QVERIFY(!w->accion(QStringLiteral("ActZoom")));
        QStringList barra;
        for (QAction* a : w->BB()->actions())
            barra << (a->isSeparator() ? QStringLiteral("-") : a->text().remove(QLatin1Char('&')));
        QCOMPARE(barra.join(QLatin1Char(',')), QStringLiteral("Añadir,Modificar,Eliminar,Localizar,-,Refrescar,Imprimir,-,Cerrar"));
        // Every column of the table, named one by one (its sort keys are no fields).
        QCOMPARE(Datos()->TCUsuario->sql().value(0), QStringLiteral("SELECT Nombre, Clave, Grupo, Tipo, Consulta, Activo, Codigo"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Usuarios (ordenado por Código)"));
        // Z, Zoom's key on other lists, does nothing here and raises no message.
        QTest::keyClick(w->Tabla(), Qt::Key_Z);
        QVERIFY(m_msg->mensajes.isEmpty());
    }

private:
    // Holds the rows the tests read and delete. It is rebuilt by init and dropped by cleanup, so
    // each test starts from the same data.
    std::unique_ptr<EmpresaPrueba> m_empresa;
    // Records the messages raised instead of showing them, answers questions as set by responder,
    // and summarises them through resumen.
    std::unique_ptr<GrabadorMensajes> m_msg;
};

// Runs every private slot as a test, with init before and cleanup after each one.
QTEST_MAIN(TstFamilia)
#include "tst_familia.moc"
