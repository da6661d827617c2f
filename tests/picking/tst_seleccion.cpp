// The selection window driven offscreen: its query per mode, sorting by
// option, searching while typing, the value handed back, and "Nuevo".
#include "Datos.h"
#include "maintenance/UnidadGComerial.h"
#include "picking/UnidadSeleccion.h"
#include "ui/ModeloRejilla.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>

namespace {
// Drives the selection window offscreen through QTest, with a fresh test company for every test.
// init builds and fills an EmpresaPrueba and a GrabadorMensajes before each test. cleanup clears
// the mode-10 'Nuevo' handler, closes dialogs and releases the recorder and then the company. Some
// tests open the window non-modally with abrir and inspect it directly. Others call
// seleccionarCodigo and drive the modal window from a callback given to alAbrirModal, then check
// the returned code and Estado().ValorSeleccionado. titulos and columna read the grid's model, so
// assertions compare the texts the user sees.
QString codigo(motor::Dataset* ds) { return ds->fieldByName(QStringLiteral("Codigo"))->asString(); }

// Collects each horizontal header title of the window's model, in column order, so the grid's
// columns can be compared with one list.
QStringList titulos(TFormSeleccion* w)
{
    QStringList l;
    for (int i = 0; i < w->modelo()->columnCount(); ++i)
        l << w->modelo()->headerData(i, Qt::Horizontal).toString();
    return l;
}

// Reads one column of every model row as text, top to bottom, so the result follows the current
// sort order that the order checks rely on.
QStringList columna(TFormSeleccion* w, int col)
{
    QStringList l;
    for (int i = 0; i < w->modelo()->rowCount(); ++i)
        l << w->modelo()->texto(i, col);
    return l;
}
} // namespace

// Each private slot is one test case; a slot ending in _data feeds rows to the slot of the same
// name without the suffix, which QTest runs once per row.
class TstSeleccion : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void consultaPorModo_data();
    void consultaPorModo();
    void clientesOrdenYBusqueda();
    void codigoConLetrasNoMueve();
    void seleccionarDevuelveElCodigo_data();
    void seleccionarDevuelveElCodigo();
    void escapeSinValor();
    void nuevoComercialApareceEnLaLista();
    void nuevoSinPermiso();
    void usuariosDeLaCarpetaMaestra();
    void barraYMenu();
    void consultaQueNoAbre();

private:
    TFormSeleccion* abrir(int modo);
    // Recreated by init for each test and released by cleanup, recorder before company.
    std::unique_ptr<EmpresaPrueba> m_empresa;
    std::unique_ptr<GrabadorMensajes> m_msg;
};

void TstSeleccion::init()
{
    m_empresa = std::make_unique<EmpresaPrueba>();
    llenarEmpresa(*m_empresa);
    m_msg = std::make_unique<GrabadorMensajes>();
    // barraYMenu turns MostrarBotonesVentanas off, so init must set it back before every test.
    Estado().MostrarBotonesVentanas = true;
    Estado().BotonesPlanos = true;
}

void TstSeleccion::cleanup()
{
    // Clears the mode-10 'Nuevo' handler that two tests install; their lambdas capture a local
    // counter by reference, which is gone once the test returns.
    ponerAltaSeleccion(10, nullptr);
    cerrarDialogos();
    m_msg.reset();
    m_empresa.reset();
}

// Opens the selection window non-modally in the given mode, passed through Tag, and waits until it
// is active. A window that never activates only logs a warning, so the later focus checks are what
// fail. The caller does not delete the window.
TFormSeleccion* TstSeleccion::abrir(int modo)
{
    auto* w = new TFormSeleccion;
    // The mode is set before show because the checks right after abrir expect that mode's query
    // already loaded.
    w->Tag = modo;
    w->show();
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        qWarning("selection window not active");
    return w;
}

// One row per mode: the window title, the visible sort options with their & accelerators in order,
// the grid's column titles, and the first column's codes in the initial order, joined by commas.
void TstSeleccion::consultaPorModo_data()
{
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QStringList>("opciones");
    QTest::addColumn<QStringList>("columnas");
    QTest::addColumn<QString>("primero");   // codes in the first order
    // The first option sorts comerciales by name, so the codes come out as C2,C4,C5,C3,C1 rather
    // than in code order.
    QTest::newRow("comerciales") << 10 << "Selección de comercial..." << QStringList{"&Nombre", "Códig&o"}
                                 << QStringList{"Código", "Nombre"} << "C2,C4,C5,C3,C1";
    QTest::newRow("aparatos") << 30 << "Selección de aparato..." << QStringList{"&Descripción", "Códig&o"}
                              << QStringList{"Código", "Nombre"} << "A2,A1";
    QTest::newRow("empresas") << 40 << "Selección de empresa..." << QStringList{"&Nombre", "Códig&o"}
                              << QStringList{"Código", "Nombre"} << "12,3,1,2";
    // Up to four options can show; the test reads buttons 0 to 3, so a mode listing fewer must
    // keep the rest hidden.
    QTest::newRow("cobros") << 60 << "Selección de cobros..."
                            << QStringList{"Códig&o", "Comerci&al", "Cli&ente", "Tipo &de cobro"}
                            << QStringList{"Código", "Fecha", "Tipo de cobro", "Comercial", "Cliente"} << "1,2,3,4";
    QTest::newRow("ventas") << 80 << "Selección de ventas..."
                            << QStringList{"Códig&o", "Comerci&al", "Cli&ente", "&Aparato"}
                            << QStringList{"Código", "Fecha", "Comercial", "Cliente", "Aparato"} << "1,2,3,4";
    QTest::newRow("gastos") << 90 << "Selección de gastos..."
                            << QStringList{"Códig&o", "Comerci&al", "&Descripción"}
                            << QStringList{"Código", "Descripción", "Fecha", "Comercial"} << "1";
    QTest::newRow("extras") << 100 << "Selección de extras..."
                            << QStringList{"Códig&o", "Comerci&al", "&Descripción"}
                            << QStringList{"Código", "Descripción", "Fecha", "Comercial"} << "1";
    QTest::newRow("facturas") << 110 << "Selección de facturas..."
                              << QStringList{"Númer&o", "Comerci&al", "Conc&epto"}
                              << QStringList{"Código", "Concepto", "Fecha", "Comercial"} << "2026/001";
}

void TstSeleccion::consultaPorModo()
{
    QFETCH(int, modo);
    QFETCH(QString, titulo);
    QFETCH(QStringList, opciones);
    QFETCH(QStringList, columnas);
    QFETCH(QString, primero);
    TFormSeleccion* w = abrir(modo);
    // Any message recorded while opening, such as a query error, fails the test with the recorded
    // texts as its reason.
    QVERIFY2(m_msg->mensajes.isEmpty(), qPrintable(m_msg->resumen().join('\n')));
    QCOMPARE(w->windowTitle(), titulo);
    QStringList vistas;
    for (int i = 0; i < 4; ++i)
        if (w->opcion(i)->isVisible())
            vistas << w->opcion(i)->text();
    QCOMPARE(vistas, opciones);
    QCOMPARE(titulos(w), columnas);
    QCOMPARE(columna(w, 0).join(','), primero);
    // The first record of the first order is current.
    QCOMPARE(w->TC()->recNo(), 0);
    QCOMPARE(QApplication::focusWidget(), w->TxtBuscar);
    // Every other option re-queries without an error.
    for (int i = 1; i < opciones.size(); ++i) {
        pulsar(w->opcion(i));
        QVERIFY(w->opcion(i)->isChecked());
        QVERIFY2(m_msg->mensajes.isEmpty(), qPrintable(m_msg->resumen().join('\n')));
        // Every order must keep the same rows: for empresas, '12,3,1,2' has three commas, so four
        // rows are expected.
        QCOMPARE(w->modelo()->rowCount(), primero.count(',') + 1);
    }
}

// Mode 50 lists clients, first sorted by Nombre and then, after Op2, by Codigo; each order checks
// the search label, the sort list and the typed search.
void TstSeleccion::clientesOrdenYBusqueda()
{
    TFormSeleccion* w = abrir(50);
    QCOMPARE(w->LB->text(), QStringLiteral("&Buscar por nombre"));
    QCOMPARE(w->TC()->list()->sort, QStringList{QStringLiteral("Nombre")});
    // Ñúñez comes before Peña here, while in plain code-point order 'P' precedes 'Ñ'; the names
    // are therefore sorted with letters folded, not by raw character value.
    QCOMPARE(columna(w, 1), (QStringList{"Abad Torres", "Benítez Gil", "Ñúñez Olmo", "Peña Núñez"}));
    // Widths in characters (70 for the name), never narrower than the title.
    const QFontMetrics fm(w->Tabla->font());
    QVERIFY(w->Tabla->columnWidth(1) >= 70 * fm.horizontalAdvance(QLatin1Char('0')));
    // The code column must stay under 10 digit widths yet still fit 'Código' measured in the
    // header's own font.
    QVERIFY(w->Tabla->columnWidth(0) < 10 * fm.horizontalAdvance(QLatin1Char('0')));
    QVERIFY(w->Tabla->columnWidth(0) > QFontMetrics(w->Tabla->horizontalHeader()->font()).horizontalAdvance("Código"));

    // Search while typing: a name prefix in any case.
    teclear(w->TxtBuscar, QStringLiteral("pE"));
    // 'pE' matches 'Peña Núñez' ignoring case. That name is fourth in name order, so the current
    // row is 3 and the code is L1.
    QCOMPARE(codigo(w->TC()), QStringLiteral("L1"));
    QCOMPARE(w->Tabla->currentIndex().row(), 3);
    teclear(w->TxtBuscar, QStringLiteral("x"));   // nothing continues: stays
    QCOMPARE(codigo(w->TC()), QStringLiteral("L1"));

    pulsar(w->Op2);
    QCOMPARE(w->TC()->list()->sort, QStringList{QStringLiteral("Codigo")});
    QCOMPARE(w->LB->text(), QStringLiteral("&Buscar por Código"));
    QCOMPARE(columna(w, 0), (QStringList{"L1", "L2", "L3", "L4"}));
    QCOMPARE(w->TC()->recNo(), 0);                   // the first of the new order
    QCOMPARE(QApplication::focusWidget(), w->TxtBuscar);
    // Without clearing, the typed text would follow the earlier 'pEx' and match nothing.
    w->TxtBuscar->clear();
    // Lower-case 'l3' still finds L3, so the code search ignores case too.
    teclear(w->TxtBuscar, QStringLiteral("l3"));
    QCOMPARE(codigo(w->TC()), QStringLiteral("L3"));
}

// Mode 80, sales, starts sorted by code. Letters typed there raise no message and leave the
// current record alone, while the text '2' moves to code 2.
void TstSeleccion::codigoConLetrasNoMueve()
{
    TFormSeleccion* w = abrir(80);
    QVERIFY(w->Op1->isChecked());
    w->Tabla->selectRow(2);
    QCOMPARE(codigo(w->TC()), QStringLiteral("3"));
    teclear(w->TxtBuscar, QStringLiteral("ab"));
    QCOMPARE(codigo(w->TC()), QStringLiteral("3"));
    QVERIFY(m_msg->mensajes.isEmpty());
    w->TxtBuscar->setText(QStringLiteral("2"));
    QCOMPARE(codigo(w->TC()), QStringLiteral("2"));
    // Sorted by representative, the search goes by the joined name.
    pulsar(w->Op2);
    // 'jos' is a lower-case prefix of the representative 'José Pérez', which the search in this
    // order accepts.
    w->TxtBuscar->setText(QStringLiteral("jos"));
    QCOMPARE(w->TC()->fieldByName(QStringLiteral("Comercial"))->asString(), QStringLiteral("José Pérez"));
}

// Each row is one way to take the highlighted row: Enter in the search box, or Enter, 'c', 'C', a
// double click or Ctrl+P in the grid.
void TstSeleccion::seleccionarDevuelveElCodigo_data()
{
    QTest::addColumn<QString>("como");
    QTest::newRow("intro en la búsqueda") << "intro en la búsqueda";
    QTest::newRow("intro") << "intro";
    QTest::newRow("c") << "c";
    QTest::newRow("C") << "C";
    QTest::newRow("doble clic") << "doble";
    QTest::newRow("Ctrl+P") << "ctrl";
}

// Calls seleccionarCodigo for clients with false as its second argument and drives the modal
// window from the callback. Every way must return L3 and store it in Estado().ValorSeleccionado,
// replacing 'viejo'.
void TstSeleccion::seleccionarDevuelveElCodigo()
{
    QFETCH(QString, como);
    Estado().ValorSeleccionado = QStringLiteral("viejo");
    alAbrirModal([como](QWidget* d) {
        auto* w = qobject_cast<TFormSeleccion*>(d);
        QVERIFY(w);
        // With false as the second argument Nuevo is disabled; the tests that pass true find it
        // enabled.
        QVERIFY(!w->ActNuevo->isEnabled());
        // 'ñ' goes to 'Ñúñez Olmo', the client whose code L3 the final checks expect.
        teclear(w->TxtBuscar, QStringLiteral("ñ"));
        if (como == "intro en la búsqueda") {
            // One Enter in the search box takes the highlighted row.
            QTest::keyClick(w->TxtBuscar, Qt::Key_Return);
            QVERIFY(!w->isVisible());
            return;
        }
        // Down arrow goes from the search box to the grid.
        QTest::keyClick(w->TxtBuscar, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), w->Tabla);
        QVERIFY(w->isVisible());
        if (como == "intro")
            QTest::keyClick(w->Tabla, Qt::Key_Return);
        else if (como == "ctrl")
            QTest::keyClick(w->Tabla, Qt::Key_P, Qt::ControlModifier);
        else if (como == "doble") {
            // Both clicks land on the centre of the highlighted row, so the double click hits the
            // row the search chose.
            const QRect r = w->Tabla->visualRect(w->Tabla->currentIndex());
            QTest::mouseClick(w->Tabla->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(w->Tabla->viewport(), Qt::LeftButton, {}, r.center());
        } else
            QTest::keyClick(w->Tabla, como.at(0).toLatin1());
        // If this way left the window open, rejecting it lets seleccionarCodigo return, so the
        // comparison below reports the failure.
        if (w->isVisible()) {
            QWARN("still open");
            w->reject();
        }
    });
    QCOMPARE(seleccionarCodigo(50, false, nullptr), QStringLiteral("L3"));
    QCOMPARE(Estado().ValorSeleccionado, QStringLiteral("L3"));
}

// Escape after moving in the grid returns an empty string, even though 'viejo' was stored before.
void TstSeleccion::escapeSinValor()
{
    Estado().ValorSeleccionado = QStringLiteral("viejo");
    alAbrirModal([](QWidget* d) {
        auto* w = qobject_cast<TFormSeleccion*>(d);
        teclear(w->TxtBuscar, QStringLiteral("b"));
        QTest::keyClick(w->TxtBuscar, Qt::Key_Down);
        // The first Down moves focus from the search box to the grid; this second one moves to
        // another row before Escape discards it.
        QTest::keyClick(w->Tabla, Qt::Key_Down);
        QTest::keyClick(w->Tabla, Qt::Key_Escape);
    });
    QCOMPARE(seleccionarCodigo(50, true, nullptr), QString());

    // An empty list closes with no value either.
    m_empresa.reset();
    m_empresa = std::make_unique<EmpresaPrueba>();
    alAbrirModal([](QWidget* d) {
        auto* w = qobject_cast<TFormSeleccion*>(d);
        QCOMPARE(w->modelo()->rowCount(), 0);
        // Selecting with no row must still close without a value.
        w->ActSeleccionar->trigger();
    });
    QCOMPARE(seleccionarCodigo(10, true, nullptr), QString());
}

// Installs a mode-10 'Nuevo' handler that opens the representative form. A nested callback fills
// the code, NIF and name and accepts. Ctrl+A in the search box must run the handler exactly once,
// and the list must then show the new name in sorted order.
void TstSeleccion::nuevoComercialApareceEnLaLista()
{
    int llamadas = 0;
    ponerAltaSeleccion(10, [&llamadas](QWidget* padre) {
        ++llamadas;
        // The handler runs with Estado().Modo set to 'nuevo'.
        QCOMPARE(Estado().Modo, QStringLiteral("nuevo"));
        auto* g = new TFormComercialG(padre);
        g->exec();
    });
    QStringList despues;
    alAbrirModal([&despues](QWidget* d) {
        auto* w = qobject_cast<TFormSeleccion*>(d);
        QVERIFY(w->ActNuevo->isEnabled());
        // Registered before Ctrl+A so it is in place when the handler opens the form modally.
        alAbrirModal([](QWidget* e) {
            auto* g = qobject_cast<TFormComercialG*>(e);
            QVERIFY(g);
            QTest::keyClicks(g->TxtCodigo, QStringLiteral("n1"));
            QTest::keyClick(g->TxtCodigo, Qt::Key_Return);
            QTest::keyClicks(g->TxtNIF, QStringLiteral("12345678"));
            QTest::keyClick(g->TxtNIF, Qt::Key_Return);
            teclear(g->TxtNombre, QStringLiteral("Bermejo Sol"));
            QTest::keyClick(g->TxtNombre, Qt::Key_Return);
            // Focus moves to BAceptar so that Return presses that button.
            g->BAceptar->setFocus();
            QTest::keyClick(g->BAceptar, Qt::Key_Return);
        });
        QTest::keyClick(w->TxtBuscar, Qt::Key_A, Qt::ControlModifier);
        despues = columna(w, 1);
        QCOMPARE(w->TC()->recNo(), 0);   // back at the first record, the new one not chosen
        QTest::keyClick(w->TxtBuscar, Qt::Key_Escape);
    });
    QCOMPARE(seleccionarCodigo(10, true, nullptr), QString());
    QVERIFY2(m_msg->mensajes.isEmpty(), qPrintable(m_msg->resumen().join('\n')));
    QCOMPARE(llamadas, 1);
    // 'garcía López' sits among the G names despite its lower-case g, and 'Álvarez' sorts with A,
    // so the name order ignores case and accents.
    QCOMPARE(despues, (QStringList{"Álvarez Ruiz", "Bermejo Sol", "Gallego Sanz", "garcía López", "José Pérez",
                                   "Zurita Gómez"}));
}

// A Consulta user's Nuevo in mode 10 records one permission error and never calls the handler. In
// mode 80 an administrator's Nuevo calls no handler, records nothing and keeps the four sales
// rows.
void TstSeleccion::nuevoSinPermiso()
{
    int llamadas = 0;
    ponerAltaSeleccion(10, [&llamadas](QWidget*) { ++llamadas; });
    Estado().TipoUsuario = QStringLiteral("Consulta");
    TFormSeleccion* w = abrir(10);
    w->ActNuevo->trigger();
    QCOMPARE(llamadas, 0);
    QCOMPARE(m_msg->resumen(),
             QStringList{mensaje(TipoMensaje::Error, "Permiso restringido...", "No tiene permiso para ejecutar esta opción.")});
    // In the other modes Nuevo only refreshes.
    Estado().TipoUsuario = QStringLiteral("Administrador");
    // Clears the first error so the second half checks only its own messages.
    m_msg->limpiar();
    TFormSeleccion* v = abrir(80);
    v->ActNuevo->trigger();
    QCOMPARE(llamadas, 0);
    QVERIFY(m_msg->mensajes.isEmpty());
    QCOMPARE(v->modelo()->rowCount(), 4);
}

void TstSeleccion::usuariosDeLaCarpetaMaestra()
{
    // The company database does not hold users: they come from the master folder.
    TFormSeleccion* w = abrir(20);
    QVERIFY2(m_msg->mensajes.isEmpty(), qPrintable(m_msg->resumen().join('\n')));
    // Users come back in code order, ADM before CON, with no error recorded.
    QCOMPARE(columna(w, 0), (QStringList{"ADM", "CON"}));
    QCOMPARE(w->windowTitle(), QStringLiteral("Selección de usuario..."));
}

// Toolbar and context menu must hold the same actions in the same order, with separators written
// as '-'. The test also checks tooltips, Ctrl+S on ActCerrar, the window size and its 'ayuda'
// property.
void TstSeleccion::barraYMenu()
{
    TFormSeleccion* w = abrir(10);
    QVERIFY(w->CB->isVisible());
    QStringList barra, menu;
    for (QAction* a : w->BB->actions())
        barra << (a->isSeparator() ? QStringLiteral("-") : a->text());
    for (QAction* a : w->PopupMenu1->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(barra, (QStringList{"Seleccionar", "Nuevo", "Refrescar", "-", "Salir"}));
    QCOMPARE(menu, barra);
    QCOMPARE(w->ActSeleccionar->toolTip(), QStringLiteral("Selecciona el elemento actual"));
    QCOMPARE(w->ActRefrescar->toolTip(), QStringLiteral("Refrescar datos"));
    QCOMPARE(w->ActCerrar->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(w->size(), QSize(542, 376));
    QCOMPARE(w->property("ayuda").toInt(), 112211);
    cerrarDialogos();
    Estado().MostrarBotonesVentanas = false;
    // A window opened after MostrarBotonesVentanas is false hides CB.
    QVERIFY(!abrir(10)->CB->isVisible());
}

// Removes the cobro table while the database is closed, reopens it, then opens mode 60, whose
// query needs that table.
void TstSeleccion::consultaQueNoAbre()
{
    // A table file missing from the company folder: the error is reported and
    // the window stays open with an empty grid.
    Datos()->DB->close();
    if (prueba::enModoServidor())   // the company's schema stands for its folder
        servidor::Conexion(Estado().ConexionServidor).ejecutaTexto(QStringLiteral("DROP TABLE emp0001.cobro"));
    else
        QVERIFY(QFile::remove(m_empresa->carpeta() + QStringLiteral("/Cobro.DB")));
    Datos()->DB->open();
    Estado().ValorSeleccionado = QStringLiteral("viejo");
    TFormSeleccion* w = abrir(60);
    // The error names the server in server mode and the company folder otherwise, matching where
    // the table was removed.
    const QString donde = prueba::enModoServidor()
                              ? QStringLiteral("en el servidor «%1»").arg(servidor::Conexion(Estado().ConexionServidor).servidor())
                              : QStringLiteral("en '%1'").arg(m_empresa->carpeta());
    QCOMPARE(m_msg->resumen(),
             QStringList{mensaje(TipoMensaje::Error, "Error...",
                                 QStringLiteral("Se ha producido el siguiente error:\n\nNo se encuentra la tabla 'cobro' %1.")
                                     .arg(donde))});
    QVERIFY(w->isVisible());
    QCOMPARE(w->modelo()->rowCount(), 0);
    QCOMPARE(w->windowTitle(), QStringLiteral("Selección de cobros..."));
    // Selecting in the empty grid closes with no value.
    w->ActSeleccionar->trigger();
    QVERIFY(!w->isVisible());
    // The earlier 'viejo' is replaced by an empty value, not left in place.
    QCOMPARE(Estado().ValorSeleccionado, QString());
}

QTEST_MAIN(TstSeleccion)
#include "tst_seleccion.moc"
