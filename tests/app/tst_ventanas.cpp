// The program's wiring of the picking windows into the families and the main
// window: Localizar of a list, the code box's picker and its "Nuevo", the
// calendar command without Seleccionar.
#include "../ui/EmpresaPrueba.h"
#include "app/UnidadMenuPrincipal.h"
#include "app/Ventanas.h"
#include "maintenance/UnidadMaestros.h"
#include "ui/CajasMensaje.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

class TstVentanas : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_empresa = std::make_unique<EmpresaPrueba>();
        m_msg = std::make_unique<GrabadorMensajes>();
        registrarVentanasPrograma();
        m_empresa->fila("Cliente", {{"Codigo", "K1"}, {"Nombre", "Beatriz"}, {"NIF", "1-R"}});
        m_empresa->fila("Cliente", {{"Codigo", "K2"}, {"Nombre", "Gabriel"}, {"NIF", "2-W"}});
    }
    void cleanup()
    {
        cerrarDialogos();
        m_msg.reset();
        m_empresa.reset();
    }

    // Localizar of a list opens the locate window in the list's mode and
    // moves the list as the user types.
    void localizarDesdeLaLista()
    {
        auto* w = new TFormCliente;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->accion("ActBuscar")->isEnabled());
        QString titulo;
        alAbrirModal([&](QWidget* d) {
            titulo = d->windowTitle();
            auto* texto = d->findChild<QLineEdit*>("TxtBuscar");
            QTest::keyClicks(texto, "ga");
            QTest::keyClick(texto, Qt::Key_Return);
        });
        w->ActBuscarExecute();
        QCOMPARE(titulo, QString("Localizar clientes..."));
        QCOMPARE(w->codigoActual(), QString("K2"));
    }

    // The code box's picker: the selection window in the window's mode,
    // without "Nuevo"; the chosen code lands in the box.
    void seleccionarCodigo()
    {
        Estado().Modo = modo::Nuevo;
        auto* g = new TFormClienteG;
        g->show();
        QVERIFY(QTest::qWaitForWindowExposed(g));
        QString titulo;
        bool nuevo = true;
        alAbrirModal([&](QWidget* d) {
            titulo = d->windowTitle();
            nuevo = d->findChild<QAction*>("ActNuevo")->isEnabled();
            auto* tabla = d->findChild<QTableView*>();
            tabla->setFocus();
            QTest::keyClick(tabla, Qt::Key_Down);
            QTest::keyClick(tabla, Qt::Key_Return);
        });
        g->BSeleccionar->click();
        QCOMPARE(titulo, QString("Selección de cliente..."));
        QVERIFY(!nuevo);
        QCOMPARE(g->TxtCodigo->text(), QString("K2"));
        g->BCancelarClick();
    }

    // The main window's Calendario opens the calendar with Seleccionar disabled.
    void calendarioSinSeleccionar()
    {
        TFormMenuPrincipal principal;
        bool seleccionar = true;
        QString titulo;
        alAbrirModal([&](QWidget* d) {
            titulo = d->windowTitle();
            seleccionar = d->findChild<QAction*>("ActSeleccionar")->isEnabled();
            static_cast<QDialog*>(d)->reject();
        });
        principal.ActCalendario->trigger();
        QCOMPARE(titulo, QString("Selección de fecha..."));
        QVERIFY(!seleccionar);
    }

private:
    std::unique_ptr<EmpresaPrueba> m_empresa;
    std::unique_ptr<GrabadorMensajes> m_msg;
};

QTEST_MAIN(TstVentanas)
#include "tst_ventanas.moc"
