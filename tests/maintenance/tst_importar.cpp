// The import window: zones copied whole from another company, masks without
// regard to case, the two information messages, and the road from the
// company edit window.
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "maintenance/UnidadGEmpresa.h"
#include "maintenance/UnidadSeleccionEmpresaImportar.h"
#include "ui/Permisos.h"
#include "../support/FixturaMaestra.h"
#include "../support/ServidorDePrueba.h"
#include "../support/Soporte.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Adds a row to the master Empresa table in the given folder; callers choose insertion order on
// purpose.
void insertarEmpresa(const QString& maestra, int codigo, const QString& nombre)
{
    anadirFila(maestra, QStringLiteral("Empresa"), {{"Codigo", codigo}, {"Nombre", nombre}});
}

// Uses its own motor::Table opened from the schema's file name, so it can count in any company
// folder, source or destination, independent of the Datos() tables.
int filas(const QString& carpeta, const QString& tabla)
{
    motor::Table t;
    t.setFolder(carpeta);
    t.setTableName(esquema::tabla(tabla).fichero);
    t.open();
    return t.recordCount();
}

// Companies: 7 "Ventas Norte" (a representative and a sale, files in
// capitals), 8 "Sin carpeta" (no folder); the new company 12 with templates.
// In the server-mode run the same on a fresh database (7 with its schema);
// the connection string is returned (empty in folders).
QString crearMaestra(const QString& carpeta)
{
    // servidorNuevo returns an empty string outside server mode, so conexion also acts as the mode
    // flag for the rest of the function.
    const QString conexion = prueba::servidorNuevo();
    if (!conexion.isEmpty())
        prueba::empresaEnServidor(conexion, 7);
    // The session is opened before the master tables are created and is closed at the end, once
    // every row is added.
    const auto sesion = conexion.isEmpty() ? abrirSesionFixtura(carpeta) : prueba::sesionEnServidor(conexion, carpeta);
    crearTablasMaestras(carpeta);
    // Company 8 goes in before 7 so that ventanaYZonas can check that the list sorts by code; 8
    // never gets a folder or data.
    insertarEmpresa(carpeta, 8, QStringLiteral("Sin carpeta"));   // not in code order
    insertarEmpresa(carpeta, 7, QStringLiteral("Ventas Norte"));
    // Only folder mode fills a folder for company 7; in server mode it was created on the server
    // above.
    if (conexion.isEmpty())
        llenarCarpetaEmpresa(carpeta, 7, true);
    const QString emp7 = carpeta + QStringLiteral("Emp7");
    // The sale names the representative through CodigoComercial, so the two zones can be imported
    // separately and checked apart.
    anadirFila(emp7, QStringLiteral("Comercial"), {{"Codigo", "C1"}, {"Nombre", "Ana"}, {"NIF", "12345678-Z"}});
    anadirFila(emp7, QStringLiteral("Venta"), {{"Codigo", "1"}, {"CodigoComercial", "C1"}});
    sesion->close();
    return conexion;
}

} // namespace

class TestImportar : public QObject {
    Q_OBJECT
private:
    // The program folder is recreated for each test; emp12 appends "Emp12" directly to its path.
    std::unique_ptr<CarpetaPrograma> m_home;
    QString home() const { return m_home->ruta(); }
    QString emp12() const { return home() + QStringLiteral("Emp12"); }

    // The new company 12 posted with its templates, TEmpresa on its row.
    void empresaNueva()
    {
        // The master row is added before the files are created, and TEmpresa is reopened
        // afterwards so it sees row 12.
        insertarEmpresa(home(), 12, QStringLiteral("Nueva"));
        QVERIFY(TFormEmpresaG::crearFicherosEmpresa(12));
        Datos()->TEmpresa->open();
        QVERIFY(Datos()->TEmpresa->locate(QStringLiteral("Codigo"), 12));
    }
    std::unique_ptr<TFormSeleccionImportarEmpresa> ventana()
    {
        auto w = std::make_unique<TFormSeleccionImportarEmpresa>();
        // Tag carries the destination company's code; desdeNuevaEmpresa checks that the company
        // edit window sets it from the typed code.
        w->Tag = 12;
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("window not active");
        return w;
    }
    void elegir(TFormSeleccionImportarEmpresa* w, int codigo)
    {
        // After the dataset moves, the grid's current row must follow it, so BImportar acts on the
        // company chosen here.
        QVERIFY(w->TE->locate(QStringLiteral("Codigo"), codigo));
        QCOMPARE(w->TablaListaEmpresas->currentIndex().row(), w->TE->recNo());
    }

private slots:
    void init()
    {
        // Data from the previous test are destroyed and the state reset before the new folder is
        // made.
        destruirDatos();
        reiniciarEstado();
        m_home = std::make_unique<CarpetaPrograma>();
        Estado().ConexionServidor = crearMaestra(home());
        Estado().Servidor = 1;
        Estado().TipoUsuario = QStringLiteral("Administrador");
        // The data module is created only after Estado() holds the connection, server flag and
        // user type.
        crearDatos();
        Datos()->apuntarEmpresas(carpetaBase());
    }
    void cleanup()
    {
        destruirDatos();
        m_home.reset();
    }

    void ventanaYZonas()
    {
        empresaNueva();
        auto w = ventana();
        QCOMPARE(w->windowTitle(), QStringLiteral("Importar datos de otra empresa..."));
        // Every company but the new one.
        QAbstractItemModel* m = w->TablaListaEmpresas->model();
        // Two rows: 7 and 8; company 12, the destination, is left out.
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Inicio"));
        // In code order, whatever order they were added in.
        QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("7"));
        QCOMPARE(m->data(m->index(1, 0)).toString(), QStringLiteral("8"));
        QStringList mascaras, cajas;
        // All nine zones start unticked; the masks are in mixed case, which soloVentas shows makes
        // no difference when matching files.
        for (const auto& z : w->zonas()) {
            mascaras << z.mascara;
            cajas << z.caja->text();
            QVERIFY(!z.caja->isChecked());
        }
        QCOMPARE(mascaras, (QStringList{"comercial.*", "Cliente.*", "aparato.*", "Venta.*", "Gasto.*", "cobro.*",
                                        "extra.*", "factura.*", "plus.*"}));
        QCOMPARE(cajas, (QStringList{"C&omerciales", "Clientes", "Aparatos", "Ventas", "Gastos", "Cobros",
                                     "Extras", "Facturas", "Plus"}));
        // Return in the company list moves the focus to the first zone box.
        QTest::keyClick(w->TablaListaEmpresas, Qt::Key_Return);
        QCOMPARE(w->focusWidget(), w->OpComerciales);
    }

    // Only "Ventas": the sales arrive, the representatives stay empty, and a
    // table in another case replaces the template instead of doubling it.
    void soloVentas()
    {
        empresaNueva();
        GrabadorMensajes g;
        auto w = ventana();
        elegir(w.get(), 7);
        w->OpVentas->setChecked(true);
        w->BImportar->click();
        QVERIFY(g.mensajes.isEmpty());
        QVERIFY(!w->isVisible());
        // One sale arrives while the representative zone, not ticked, stays empty although company
        // 7 has one.
        QCOMPARE(filas(emp12(), QStringLiteral("Venta")), 1);
        QCOMPARE(filas(emp12(), QStringLiteral("Comercial")), 0);
        // The source keeps its sale: the zone is copied, not moved.
        QCOMPARE(filas(home() + QStringLiteral("Emp7"), QStringLiteral("Venta")), 1);
        // Server mode has no files to list, so the file-name check runs only in folders.
        if (prueba::enModoServidor())
            return;
        // Exactly one file matches the sales mask, in the case of the copied table, so the
        // template was replaced rather than kept beside it.
        const QStringList ventas = QDir(emp12()).entryList({QStringLiteral("venta.*")}, QDir::Files);
        QCOMPARE(ventas, QStringList{QStringLiteral("Venta.db")});
    }

    // Collections imported keep their numbers, and the next one written in
    // the new company follows them instead of repeating one.
    void cobrosSiguenNumerando()
    {
        const QString emp7 = home() + QStringLiteral("Emp7");
        // Three collections in company 7, with amounts 100, 101 and 102 and no code given.
        for (int i = 0; i < 3; ++i)
            anadirFila(emp7, QStringLiteral("Cobro"), {{"CodigoComercial", "C1"}, {"Importe", 100 + i}});
        empresaNueva();
        GrabadorMensajes g;
        auto w = ventana();
        elegir(w.get(), 7);
        w->OpCobro->setChecked(true);
        w->BImportar->click();
        QVERIFY(g.mensajes.isEmpty());
        QCOMPARE(filas(emp12(), QStringLiteral("Cobro")), 3);
        anadirFila(emp12(), QStringLiteral("Cobro"), {{"CodigoComercial", "C1"}, {"Importe", 200}});
        motor::Table t;
        t.setFolder(emp12());
        t.setTableName(esquema::tabla(QStringLiteral("Cobro")).fichero);
        t.open();
        QVERIFY(t.locate(QStringLiteral("Importe"), 200));
        // With three imported, the collection written next in company 12 gets code 4 instead of
        // restarting.
        QCOMPARE(t.fieldByName(QStringLiteral("Codigo"))->asInteger(), 4);
    }

    void sinZonas()
    {
        empresaNueva();
        GrabadorMensajes g;
        auto w = ventana();
        elegir(w.get(), 7);
        // Nothing ticked: the information message is shown, the window stays open and the focus
        // goes back to the first zone.
        w->BImportar->click();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Información..."),
                                                  QStringLiteral("Debe seleccionar alguna zona a importar."))});
        QVERIFY(w->isVisible());
        QCOMPARE(w->focusWidget(), w->OpComerciales);
    }

    // A source whose folder is gone: the message, and nothing copied.
    void origenSinCarpeta()
    {
        empresaNueva();
        GrabadorMensajes g;
        auto w = ventana();
        // Company 8 has a master row but no folder, so with two zones ticked there is nothing to
        // copy.
        elegir(w.get(), 8);
        w->OpVentas->setChecked(true);
        w->OpComerciales->setChecked(true);
        w->BImportar->click();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Información..."),
                                                  QStringLiteral("No se han encontrado datos para importar."))});
        // Unlike the no-zone case, this message closes the window.
        QVERIFY(!w->isVisible());
        QCOMPARE(filas(emp12(), QStringLiteral("Venta")), 0);
    }

    // From the company edit window: "Importar datos de otra empresa" ticked.
    void desdeNuevaEmpresa()
    {
        GrabadorMensajes g;
        Estado().Modo = modo::Nuevo;
        auto* e = new TFormEmpresaG;
        // WA_DeleteOnClose lets the window free itself once Aceptar closes it.
        e->setAttribute(Qt::WA_DeleteOnClose);
        e->show();
        e->activateWindow();
        if (!QTest::qWaitForWindowActive(e))
            qWarning("window not active");
        QVERIFY(e->OpImportar->isVisible());
        e->TxtCodigo->setFocus();
        QTest::keyClicks(e->TxtCodigo, QStringLiteral("12"));
        e->TxtNombre->setFocus();
        QTest::keyClicks(e->TxtNombre, QStringLiteral("Nueva"));
        e->TxtCambio->setFocus();
        // A rate is typed as well, so Aceptar has every field it needs and reaches the import
        // step.
        QTest::keyClicks(e->TxtCambio, QStringLiteral("166,386"));
        e->OpImportar->setChecked(true);
        int tag = 0;
        // The callback runs when the import window opens modally; it picks company 7 and
        // Comerciales, and rejects the window if it is still open so the modal call returns
        // instead of blocking the test.
        alAbrirModal([&](QWidget* d) {
            auto* w = qobject_cast<TFormSeleccionImportarEmpresa*>(d);
            QVERIFY(w);
            tag = w->Tag;
            w->TE->locate(QStringLiteral("Codigo"), 7);
            w->OpComerciales->setChecked(true);
            w->BImportar->click();
            if (w->isVisible())
                w->reject();
        });
        e->BAceptar->click();
        // The edit window passed the typed code 12 as the destination.
        QCOMPARE(tag, 12);
        QVERIFY(g.mensajes.isEmpty());
        QCOMPARE(filas(emp12(), QStringLiteral("Comercial")), 1);
        QCOMPARE(filas(emp12(), QStringLiteral("Venta")), 0);
        // The wait cursor set during the work must be restored when it ends.
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TestImportar)
#include "tst_importar.moc"
