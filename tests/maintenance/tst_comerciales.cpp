// Sales representatives: the list window and the edit window driven as a user
// would, over a small company folder.
#include "../ui/EmpresaPrueba.h"
#include "app/UnidadMenuPrincipal.h"
#include "core/Ini.h"
#include "core/Mensajes.h"
#include "data/Formatos.h"
#include "data/UnidadDatos.h"
#include "maintenance/UnidadComerciales.h"
#include "maintenance/UnidadGComerial.h"
#include "ui/CajasMensaje.h"
#include "ui/EscalaRejilla.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QToolBar>
#include <QMenu>

namespace {
// Expected prefix of an information message as resumen() renders it, kind, title and text joined
// by bars; tests append the text, e.g. Info + "No hay datos.".
const QString Info = QStringLiteral("info|Información...|");
// Builds the expected resumen() line of an error with the "Error..." title, e.g. err("El código
// debe contener un valor.") gives "error|Error...|El código debe contener un valor.".
QString err(const QString& texto) { return QStringLiteral("error|Error...|") + texto; }

// The list's sort terms, comma-separated.
QString ordenSql()
{
    // Reads the sort terms from the list dataset's query itself, so the tests check what reaches
    // the query and not only the window title; with no query set the result is an empty string,
    // and the code sort gives "Codigo,Nombre".
    const motor::ListQuery* l = Datos()->TCComercial->list();
    return l ? l->sort.join(QLatin1Char(',')) : QString();
}
}

// Qt Test object: each private slot is one test, run between init and cleanup, and each _data slot
// feeds rows to the test of the same name through QFETCH.
class TstComerciales : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // List window.
    void ordenarPorTitulo();
    void conservaElLugar();
    void restaurarEstado_data();
    void restaurarEstado();
    void ordenarMaloNoLlegaAlSql();
    void eliminarConReferencias_data();
    void eliminarConReferencias();
    void eliminarPregunta_data();
    void eliminarPregunta();
    void listaVacia();
    void registroYaEliminado_data();
    void registroYaEliminado();
    void accionesYTeclas();
    void atajosDeEscritorio_data();
    void atajosDeEscritorio();
    void hijaDelMenuPrincipal();
    void lugarAlCerrarElPrograma();
    void rejillaNoTomaTexto_data();
    void rejillaNoTomaTexto();
    void escalaDeColumnas();
    void codigoPostalCincoCifras();
    void modificarYGuardar();

    // Edit window.
    void codigoDuplicadoYVacio();
    void cajaDeMensajeReal();
    void nombreDuplicadoSinMayusculas();
    void aceptarConAltA_data();
    void aceptarConAltA();
    void nifSeCompleta();
    void modificarSoloVacios();
    void zoomSoloLectura();
    void introComoTabulador();
    void nifVacioAlGuardar();
    void guardarNuevo();

private:
    // Opens the list window over the test company, shown and made active so that key clicks reach
    // its grid.
    TFormComercial* abrirLista();
    // Opens the edit window in the given mode, as "nuevo", "modificar" or "zoom".
    TFormComercialG* abrirEdicion(const QString& modo);
    // The test company, rebuilt for every test so that no records carry over between tests.
    std::unique_ptr<EmpresaPrueba> m_empresa;
    // Recorder of the messages the code under test shows; tests read them through mensajes and
    // resumen(), empty it with limpiar and pick the answer to questions with responder.
    std::unique_ptr<GrabadorMensajes> m_msg;
};

void TstComerciales::init()
{
    // The three representatives sort differently by code and by name: by code C1, C2, C3; by name
    // Álvarez Ruiz (C2), José Pérez (C3), Zurita Gómez (C1). Many row numbers below rest on this.
    m_empresa = std::make_unique<EmpresaPrueba>();
    m_msg = std::make_unique<GrabadorMensajes>();
    m_empresa->comercial(QStringLiteral("C1"), QStringLiteral("Zurita Gómez"), QStringLiteral("11111111-H"));
    m_empresa->comercial(QStringLiteral("C2"), QStringLiteral("Álvarez Ruiz"), QStringLiteral("22222222-J"));
    m_empresa->comercial(QStringLiteral("C3"), QStringLiteral("José Pérez"), QStringLiteral("33333333-P"));
}

void TstComerciales::cleanup()
{
    // Dialogs left open are closed first, while the recorder and the company they may still touch
    // both exist.
    cerrarDialogos();
    m_msg.reset();
    m_empresa.reset();
}

TFormComercial* TstComerciales::abrirLista()
{
    // The window has no parent; it is shown and activated because the tests send keys to widgets
    // inside it, and a window that does not become active only logs a warning, so the test goes on
    // and fails on its own checks.
    auto* w = new TFormComercial;
    w->show();
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        qWarning("list window not active");
    return w;
}

TFormComercialG* TstComerciales::abrirEdicion(const QString& modo)
{
    // The mode is set before the window is built; the tests then see it take that mode, e.g.
    // "nuevo" gives the title "Nuevo Comercial..." and leaves the table in Insert state.
    Estado().Modo = modo;
    auto* w = new TFormComercialG;
    w->show();
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        qWarning("edit window not active");
    return w;
}

// ---------------------------------------------------------------- list

void TstComerciales::ordenarPorTitulo()
{
    TFormComercial* w = abrirLista();
    // With nothing saved the list opens by code, and the query sorts by Codigo with Nombre as the
    // tie-breaker.
    QCOMPARE(w->windowTitle(), QStringLiteral("Comerciales (ordenado por Código)"));
    QCOMPARE(ordenSql(), QStringLiteral("Codigo,Nombre"));
    // Row 2 in code order is C3, José Pérez.
    w->Tabla()->selectRow(2);
    QCOMPARE(w->codigoActual(), QStringLiteral("C3"));

    // A click on the name title sorts by Nombre twice and keeps the record.
    QHeaderView* h = w->Tabla()->horizontalHeader();
    // A real mouse click 10 pixels into section 1 (the name column), halfway down the header,
    // rather than a direct call.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 10, h->height() / 2));
    QCOMPARE(w->windowTitle(), QStringLiteral("Comerciales (ordenado por Nombre)"));
    // The name is both the sort field and the tie-breaker, hence "Nombre,Nombre".
    QCOMPARE(ordenSql(), QStringLiteral("Nombre,Nombre"));
    QCOMPARE(w->codigoActual(), QStringLiteral("C3"));
    // C3 (José Pérez) moves from row 2 to row 1, between Álvarez and Zurita: the list follows the
    // record, not the row number.
    QCOMPARE(w->Tabla()->currentIndex().row(), 1);
    // Spanish order: Álvarez before José before Zurita.
    QCOMPARE(w->modelo()->texto(0, 1), QStringLiteral("Álvarez Ruiz"));
    QCOMPARE(w->modelo()->texto(2, 1), QStringLiteral("Zurita Gómez"));

    // The same handler called directly for column 2, the NIF.
    w->TablaTitleClick(2);
    QCOMPARE(w->windowTitle(), QStringLiteral("Comerciales (ordenado por N.I.F.)"));
    QCOMPARE(ordenSql(), QStringLiteral("NIF,Nombre"));
    // Re-sorting shows no message of any kind.
    QVERIFY(m_msg->mensajes.isEmpty());
}

void TstComerciales::conservaElLugar()
{
    TFormComercial* w = abrirLista();
    w->Tabla()->selectRow(1);
    QCOMPARE(w->codigoActual(), QStringLiteral("C2"));

    // The letter A opens the edit window in "nuevo"; after it the list is
    // back on the record it was on, not on the new one.
    QString titulo, modo;
    // The hook is registered before the key that opens the dialog, because that key press returns
    // only once the dialog has closed; it records the title and mode, then types the new record
    // and presses Aceptar.
    alAbrirModal([&](QWidget* d) {
        auto* g = qobject_cast<TFormComercialG*>(d);
        titulo = d->windowTitle();
        modo = Estado().Modo;
        // Anything but an edit window has its title and mode recorded only, so the checks below
        // fail with a clear value.
        if (!g)
            return;
        g->TxtCodigo->setFocus();
        // Lower-case "c0" is typed; the code box turns it into "C0". Tab after each box runs that
        // box's leave check as a user would.
        QTest::keyClicks(g->TxtCodigo, QStringLiteral("c0"));
        QTest::keyClick(g->TxtCodigo, Qt::Key_Tab);
        QTest::keyClicks(g->TxtNIF, QStringLiteral("44444444-A"));
        QTest::keyClick(g->TxtNIF, Qt::Key_Tab);
        QTest::keyClicks(g->TxtNombre, QStringLiteral("Aaron Nuevo"));
        QTest::keyClick(g->TxtNombre, Qt::Key_Tab);
        g->BAceptar->click();
    });
    // A is the shortcut of Añadir.
    QTest::keyClick(w->Tabla(), Qt::Key_A);
    QCOMPARE(titulo, QStringLiteral("Nuevo Comercial..."));
    QCOMPARE(modo, QStringLiteral("nuevo"));
    QVERIFY2(m_msg->mensajes.isEmpty(), qPrintable(m_msg->resumen().join(QLatin1Char('\n'))));
    // The new C0 makes four records.
    QCOMPARE(Datos()->TCComercial->recordCount(), 4);
    QCOMPARE(w->codigoActual(), QStringLiteral("C2"));
    // C0 sorts before C1 by code, so C2 has moved from row 1 to row 2 while remaining the current
    // record.
    QCOMPARE(w->Tabla()->currentIndex().row(), 2);

    // Refrescar keeps it too, through a change made elsewhere.
    m_empresa->comercial(QStringLiteral("A1"), QStringLiteral("Antes"));
    QTest::keyClick(w->Tabla(), Qt::Key_R);
    // After R (Refrescar) the list shows the fifth record; A1 sorts first, yet the list stays on
    // C2.
    QCOMPARE(Datos()->TCComercial->recordCount(), 5);
    QCOMPARE(w->codigoActual(), QStringLiteral("C2"));
}

void TstComerciales::restaurarEstado_data()
{
    // Whether the program saves window state; with false the saved sort is ignored.
    QTest::addColumn<bool>("guardar");
    // The code saved as the list's place; expected current code, title and sort follow.
    QTest::addColumn<QString>("lugar");
    QTest::addColumn<QString>("codigo");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QString>("orden");
    QTest::newRow("guardado") << true << "C1" << "C1" << "Comerciales (ordenado por Nombre)" << "Nombre,Nombre";
    // An unknown saved code leaves the list on its first row: in name order that is C2, Álvarez
    // Ruiz.
    QTest::newRow("lugar que ya no existe") << true << "XX" << "C2" << "Comerciales (ordenado por Nombre)" << "Nombre,Nombre";
    // With saving off the list opens by code on its first row, C1, whatever place is saved.
    QTest::newRow("sin guardar estado") << false << "C3" << "C1" << "Comerciales (ordenado por Código)" << "Codigo,Nombre";
}

void TstComerciales::restaurarEstado()
{
    QFETCH(bool, guardar);
    QFETCH(QString, lugar);
    QFETCH(QString, codigo);
    QFETCH(QString, titulo);
    QFETCH(QString, orden);
    {
        // The block ends the writer before the window reads the same file.
        ArchivoIni f(rutaIniPrograma());
        f.escribeBooleano(ini::Aplicacion, ini::GuardarEstadoVentanas, guardar);
        f.escribeCadena(QStringLiteral("Tabla Comerciales"), ini::Lugar, lugar);
        f.escribeCadena(QStringLiteral("Tabla Comerciales"), ini::Ordenar, QStringLiteral("Nombre"));
        f.escribeCadena(QStringLiteral("Tabla Comerciales"), ini::LabelOrdenar, QStringLiteral("Nombre"));
        // A width of 200 design pixels saved for the Nombre column.
        f.escribeEntero(QStringLiteral("Tabla Comerciales"), QStringLiteral("Nombre"), 200);
        f.guardar();
    }
    TFormComercial* w = abrirLista();
    QCOMPARE(w->windowTitle(), titulo);
    QCOMPARE(ordenSql(), orden);
    QCOMPARE(w->codigoActual(), codigo);
    // Saved widths apply whatever the switch says; others keep their design
    // width (both in design pixels, scaled on the screen).
    const double e = w->escalaColumnas();
    // On screen column 1 is 200 scaled, while anchoColumna reports it back in design pixels.
    QCOMPARE(w->Tabla()->columnWidth(1), escala::aPantalla(200, e));
    QCOMPARE(w->anchoColumna(1), 200);
    // Columns with no saved width keep their design widths: 41 for the code, 75 for column 7.
    QCOMPARE(w->anchoColumna(0), 41);
    QCOMPARE(w->anchoColumna(7), 75);

    // Closing writes every key.
    w->Tabla()->selectRow(2);
    // 90 design pixels set as screen pixels; on closing it must be saved back as 90.
    w->Tabla()->setColumnWidth(2, escala::aPantalla(90, e));
    const QString actual = w->codigoActual();
    // The guard becomes null once the window is deleted; the wait allows for a deferred deletion
    // after Esc.
    QPointer<TFormComercial> p(w);
    QTest::keyClick(w->Tabla(), Qt::Key_Escape);
    QTRY_VERIFY(p.isNull());
    const ArchivoIni f(rutaIniPrograma());
    QCOMPARE(f.leeCadena(QStringLiteral("Tabla Comerciales"), ini::Lugar, QString()), actual);
    // With saving off the keys are still written, from the state the window actually had: code
    // sort and the label "Código".
    QCOMPARE(f.leeCadena(QStringLiteral("Tabla Comerciales"), ini::Ordenar, QString()), guardar ? QStringLiteral("Nombre") : QStringLiteral("Codigo"));
    QCOMPARE(f.leeCadena(QStringLiteral("Tabla Comerciales"), ini::LabelOrdenar, QString()), guardar ? QStringLiteral("Nombre") : QStringLiteral("Código"));
    QCOMPARE(f.leeEntero(QStringLiteral("Tabla Comerciales"), QStringLiteral("NIF"), 0), 90);
    // Provincia was never touched, yet its design width 75 is written too.
    QCOMPARE(f.leeEntero(QStringLiteral("Tabla Comerciales"), QStringLiteral("Provincia"), 0), 75);
    // The list's query is closed once its window is gone.
    QVERIFY(!Datos()->TCComercial->isOpen());
}

void TstComerciales::ordenarMaloNoLlegaAlSql()
{
    {
        // A sort value carrying SQL text after the field name.
        ArchivoIni f(rutaIniPrograma());
        f.escribeBooleano(ini::Aplicacion, ini::GuardarEstadoVentanas, true);
        f.escribeCadena(QStringLiteral("Tabla Comerciales"), ini::Ordenar,
                        QStringLiteral("Nombre; DROP TABLE Comercial; --"));
        f.escribeCadena(QStringLiteral("Tabla Comerciales"), ini::LabelOrdenar, QStringLiteral("Nombre"));
        f.guardar();
    }
    TFormComercial* w = abrirLista();
    // The bad value is dropped: code sort, the table still has its three rows and no message is
    // shown.
    QCOMPARE(ordenSql(), QStringLiteral("Codigo,Nombre"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Comerciales (ordenado por Código)"));
    QCOMPARE(Datos()->TCComercial->recordCount(), 3);
    QVERIFY(m_msg->mensajes.isEmpty());

    // A sort field named in another case is a column all the same.
    w->close();
    {
        // The field name in lower case.
        ArchivoIni f(rutaIniPrograma());
        f.escribeCadena(QStringLiteral("Tabla Comerciales"), ini::Ordenar, QStringLiteral("poblacion"));
        f.guardar();
    }
    // The new window stays open until cleanup closes what is left.
    abrirLista();
    // The query uses the column as the schema spells it, "Poblacion".
    QCOMPARE(ordenSql(), QStringLiteral("Poblacion,Nombre"));
}

void TstComerciales::eliminarConReferencias_data()
{
    // One row per table that can refer to a representative.
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("mensaje");
    for (const QString& t : {QStringLiteral("Venta"), QStringLiteral("Cobro"), QStringLiteral("Gasto"),
                             QStringLiteral("Extra"), QStringLiteral("Factura")}) {
        // The message names the table in plural by adding an s, e.g. "Venta" gives "...existen
        // Ventas a su nombre.".
        const QString plural = t + QLatin1Char('s');
        QTest::newRow(qPrintable(t)) << t
            << QStringLiteral("No se puede eliminar el Comercial ya que existen %1 a su nombre.").arg(plural);
    }
}

void TstComerciales::eliminarConReferencias()
{
    QFETCH(QString, tabla);
    QFETCH(QString, mensaje);
    // Every row refers to C2 only.
    QVariantMap fila{{QStringLiteral("CodigoComercial"), QStringLiteral("C2")}};
    // Venta and Factura rows also need a Codigo: a number for Venta, the text "F1" for Factura.
    if (tabla == QLatin1String("Venta") || tabla == QLatin1String("Factura"))
        fila.insert(QStringLiteral("Codigo"), tabla == QLatin1String("Venta") ? QVariant(1) : QVariant(QStringLiteral("F1")));
    // The reference is in place before the list opens.
    m_empresa->fila(tabla, fila);
    // A reference to another representative does not count.
    TFormComercial* w = abrirLista();
    // Row 0 in code order is C1 (Zurita Gómez), which nothing refers to; with the answer yes it is
    // deleted.
    w->Tabla()->selectRow(0);
    m_msg->responder(true);
    // Minus deletes, asking first.
    QTest::keyClick(w->Tabla(), Qt::Key_Minus);
    QVERIFY2(m_msg->resumen() == QStringList{QStringLiteral("no|Eliminar Comercial...|¿Está seguro que desea eliminar el Comercial : Zurita Gómez?")},
             qPrintable(m_msg->resumen().join(QLatin1Char('\n'))));
    m_msg->limpiar();
    QCOMPARE(Datos()->TCComercial->recordCount(), 2);

    // With C1 gone, row 0 is C2.
    w->Tabla()->selectRow(0);
    QCOMPARE(w->codigoActual(), QStringLiteral("C2"));
    QTest::keyClick(w->Tabla(), Qt::Key_Minus);
    // Only the information message: the reference check comes before the question, which is never
    // asked, and nothing is deleted.
    QCOMPARE(m_msg->resumen(), QStringList{Info + mensaje});
    QCOMPARE(Datos()->TCComercial->recordCount(), 2);
}

void TstComerciales::eliminarPregunta_data()
{
    QTest::addColumn<bool>("respuesta");
    // Records left after the answer: yes deletes C3, no keeps all three.
    QTest::addColumn<int>("quedan");
    QTest::newRow("sí") << true << 2;
    QTest::newRow("no") << false << 3;
}

void TstComerciales::eliminarPregunta()
{
    QFETCH(bool, respuesta);
    QFETCH(int, quedan);
    TFormComercial* w = abrirLista();
    // Row 2 is C3, José Pérez.
    w->Tabla()->selectRow(2);
    m_msg->responder(respuesta);
    QTest::keyClick(w->Tabla(), Qt::Key_E);
    QCOMPARE(m_msg->resumen(),
             QStringList{QStringLiteral("no|Eliminar Comercial...|¿Está seguro que desea eliminar el Comercial : José Pérez?")});
    QCOMPARE(Datos()->TCComercial->recordCount(), quedan);
    // TComercial is a second dataset beside the list's TCComercial; it is refreshed so that locate
    // sees the deletion.
    motor::Table* t = Datos()->TComercial;
    t->refresh();
    QCOMPARE(t->locate(QStringLiteral("Codigo"), QStringLiteral("C3")), !respuesta);
}

void TstComerciales::listaVacia()
{
    // Every record is removed through the table before the list opens.
    for (const QString& c : {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")}) {
        Datos()->TComercial->locate(QStringLiteral("Codigo"), c);
        Datos()->TComercial->remove();
    }
    TFormComercial* w = abrirLista();
    // Every action but Añadir, Refrescar and Cerrar says there is nothing.
    for (Qt::Key k : {Qt::Key_M, Qt::Key_E, Qt::Key_Z, Qt::Key_L, Qt::Key_I, Qt::Key_Asterisk, Qt::Key_Minus})
        QTest::keyClick(w->Tabla(), k);
    QTest::keyClick(w->Tabla(), Qt::Key_Return);
    QCOMPARE(m_msg->resumen(), QStringList(8, Info + QStringLiteral("No hay datos.")));
    m_msg->limpiar();
    // Refrescar on an empty list says nothing.
    QTest::keyClick(w->Tabla(), Qt::Key_R);
    QVERIFY(m_msg->mensajes.isEmpty());
    // S closes the list; the place key is written with an empty value, so the default "x" never
    // comes back.
    QTest::keyClick(w->Tabla(), Qt::Key_S);
    const ArchivoIni f(rutaIniPrograma());
    QVERIFY(f.existe(QStringLiteral("Tabla Comerciales"), ini::Lugar));
    QCOMPARE(f.leeCadena(QStringLiteral("Tabla Comerciales"), ini::Lugar, QStringLiteral("x")), QString());
}

void TstComerciales::registroYaEliminado_data()
{
    QTest::addColumn<int>("tecla");
    QTest::newRow("Modificar") << int(Qt::Key_M);
    QTest::newRow("Eliminar") << int(Qt::Key_E);
}

void TstComerciales::registroYaEliminado()
{
    // The list still shows a record that another seat has deleted: neither
    // Modificar nor Eliminar may act on whatever record the table is on.
    QFETCH(int, tecla);
    // Row 1 is C2, the record deleted beneath the list.
    TFormComercial* w = abrirLista();
    w->Tabla()->selectRow(1);
    motor::Table* t = Datos()->TComercial;
    t->refresh();
    QVERIFY(t->locate(QStringLiteral("Codigo"), QStringLiteral("C2")));
    t->remove();
    bool abierta = false;
    // The hook closes any dialog that does open and records it; its second argument bounds its
    // life, and the 350 ms wait below lets it run out within this test.
    alAbrirModal([&](QWidget* d) { abierta = true; d->close(); }, 300);
    QTest::keyClick(w->Tabla(), Qt::Key(tecla));
    QTest::qWait(350);
    QVERIFY(!abierta);
    QCOMPARE(m_msg->resumen(), QStringList{QStringLiteral(
        "error|Registro eliminado...|El registro actual ha sido ELIMINADO por otro usuario. Pulse refrescar para actualizar los cambios.")});
    // Nothing else was removed: both datasets show two records, and the table is back in Browse,
    // not left in Edit.
    QCOMPARE(Datos()->TCComercial->recordCount(), 2);
    t->refresh();
    QCOMPARE(t->recordCount(), 2);
    QCOMPARE(t->state(), motor::Dataset::State::Browse);
}

void TstComerciales::atajosDeEscritorio_data()
{
    // Key and modifiers pressed, what the hooks record, and the records expected afterwards.
    QTest::addColumn<int>("tecla");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("hecho");
    QTest::addColumn<int>("filas"); // records after the key; -1: not looked at
    // Ctrl+N opens the edit window, whose hook records the mode "nuevo".
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier) << "nuevo" << -1;
    // Ctrl+F and Ctrl+P reach the replaced hooks with mode 10.
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier) << "localizar 10" << -1;
    QTest::newRow("Ctrl+P") << int(Qt::Key_P) << int(Qt::ControlModifier) << "imprimir 10" << -1;
    // F5 refreshes: the A1 added below after the window opened makes four records.
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << "" << 4;
    // A letter with Ctrl is no letter key, and no desktop key either.
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << "" << 3;
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier) << "" << 3;
}

void TstComerciales::atajosDeEscritorio()
{
    QFETCH(int, tecla);
    QFETCH(int, mods);
    QFETCH(QString, hecho);
    QFETCH(int, filas);
    QStringList visto;
    // The static hooks are replaced so the test sees the locate and print requests without those
    // windows; the guard empties them on every exit, a failed QCOMPARE included.
    TFormLista::abrirLocalizar() = [&](TFormLista*, int modo) { visto << QStringLiteral("localizar %1").arg(modo); };
    TFormLista::abrirImprimir() = [&](TFormLista*, int modo) { visto << QStringLiteral("imprimir %1").arg(modo); };
    const auto quitar = qScopeGuard([] {
        TFormLista::abrirLocalizar() = {};
        TFormLista::abrirImprimir() = {};
    });
    TFormComercial* w = abrirLista();
    // Records the mode of any dialog that opens, then closes it with Esc.
    alAbrirModal(
        [&](QWidget* d) {
            visto << Estado().Modo;
            QTest::keyClick(d, Qt::Key_Escape);
        },
        300);
    // Added after the list opened, so only a refresh shows it.
    m_empresa->comercial(QStringLiteral("A1"), QStringLiteral("Otro puesto"));
    QTest::keyClick(w->Tabla(), Qt::Key(tecla), Qt::KeyboardModifiers(mods));
    // Where no edit window is due, the hook runs out here and not in a later test.
    if (hecho != QLatin1String("nuevo"))
        QTest::qWait(400);
    QCOMPARE(visto.join(QLatin1Char(',')), hecho);
    QVERIFY2(m_msg->mensajes.isEmpty(), qPrintable(m_msg->resumen().join(QLatin1Char('\n'))));
    if (filas >= 0)
        QCOMPARE(Datos()->TCComercial->recordCount(), filas);
}

void TstComerciales::accionesYTeclas()
{
    // Set before the window opens so that its button bar is shown with raised, not flat, buttons.
    Estado().MostrarBotonesVentanas = true;
    Estado().BotonesPlanos = false;
    TFormComercial* w = abrirLista();
    QStringList textos;
    // Each action as name=text/tooltip/shortcut, in the window's own order.
    for (QAction* a : w->acciones())
        textos << a->objectName() + QLatin1Char('=') + a->text() + QLatin1Char('/') + a->toolTip() + QLatin1Char('/')
                      + a->shortcut().toString();
    QCOMPARE(textos, (QStringList{
        QStringLiteral("ActNuevo=&Añadir/Añadir/A"), QStringLiteral("ActEliminar=&Eliminar/Eliminar/E"),
        QStringLiteral("ActModificar=&Modificar/Modificar/M"), QStringLiteral("ActRefrescar=&Refrescar/Refrescar/R"),
        QStringLiteral("ActCerrar=&Cerrar/Cerrar Comerciales/S"), QStringLiteral("ActImprimir=&Imprimir/Imprimir/I"),
        QStringLiteral("ActBuscar=&Localizar/Localizar/L"), QStringLiteral("ActZoom=&Zoom/Visualizar el registro/Z")}));
    QVERIFY(w->CB()->isVisible());
    QStringList barra;
    // The toolbar in its own order, which differs from the actions' order, with separators as "-".
    for (QAction* a : w->BB()->actions())
        barra << (a->isSeparator() ? QStringLiteral("-") : w->BB()->widgetForAction(a)->property("text").toString());
    QCOMPARE(barra.join(QLatin1Char(',')), QStringLiteral("Añadir,Modificar,Eliminar,Zoom,Localizar,-,Refrescar,Imprimir,-,Cerrar"));
    auto* b = qobject_cast<QToolButton*>(w->BB()->widgetForAction(w->accion(QStringLiteral("ActNuevo"))));
    QVERIFY(b && !b->autoRaise());
    // A raised button 29 pixels wide.
    QCOMPARE(b->width(), 29);
    QStringList menu;
    for (QAction* a : w->PopupMenu1()->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The same items, each with its letter underlined.
    QCOMPARE(menu.join(QLatin1Char(',')),
             QStringLiteral("&Añadir,&Modificar,&Eliminar,&Zoom,&Localizar,-,&Refrescar,&Imprimir,-,&Cerrar"));
    // The locate and report windows do not exist yet: off on a full list.
    QVERIFY(!w->accion(QStringLiteral("ActBuscar"))->isEnabled());
    // Imprimir is disabled as well, although the list has three records.
    QVERIFY(!w->accion(QStringLiteral("ActImprimir"))->isEnabled());

    // Zoom hands the current code; Enter in the grid is Modificar, with the
    // table put in edit state on the chosen record.
    w->Tabla()->selectRow(1);
    QString codigo, modo, titulo;
    // Filled by the hook while the edit window is open.
    motor::Dataset::State estado{};
    // Zoom hands the code over through Estado().CodigoActual and sets the mode.
    alAbrirModal([&](QWidget* d) {
        codigo = Estado().CodigoActual;
        modo = Estado().Modo;
        titulo = d->windowTitle();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::keyClick(w->Tabla(), Qt::Key_Z);
    QCOMPARE(modo, QStringLiteral("zoom"));
    QCOMPARE(codigo, QStringLiteral("C2"));
    QCOMPARE(titulo, QStringLiteral("Visualizar Comercial..."));
    // The table is looked at from inside the dialog: in Edit on C2 while it is open.
    alAbrirModal([&](QWidget* d) {
        modo = Estado().Modo;
        titulo = d->windowTitle();
        estado = Datos()->TComercial->state();
        codigo = Datos()->TComercial->fieldByName(QStringLiteral("Codigo"))->asString();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::keyClick(w->Tabla(), Qt::Key_Return);
    QCOMPARE(modo, QStringLiteral("modificar"));
    QCOMPARE(titulo, QStringLiteral("Modificar Comercial..."));
    QCOMPARE(estado, motor::Dataset::State::Edit);
    QCOMPARE(codigo, QStringLiteral("C2"));
    // After Esc the table is back in Browse.
    QCOMPARE(Datos()->TComercial->state(), motor::Dataset::State::Browse);
    QVERIFY(m_msg->mensajes.isEmpty());

    // A user who may only look is refused by the permission check.
    Estado().TipoUsuario = QStringLiteral("Consulta");
    // Plus, pressed by a "Consulta" user, opens nothing and brings only the permission error.
    QTest::keyClick(w->Tabla(), Qt::Key_Plus);
    QCOMPARE(m_msg->resumen(), QStringList{QStringLiteral("error|Permiso restringido...|No tiene permiso para ejecutar esta opción.")});
}

void TstComerciales::hijaDelMenuPrincipal()
{
    // Opened by the main window's command as a child window; Esc closes the
    // child, writing its section, and a second command opens a fresh one.
    registrarVentana(QStringLiteral("ActComerciales"), [] { return new TFormComercial; });
    {
        // The main window lives in the block so it is destroyed before the registration is
        // cleared.
        TFormMenuPrincipal f;
        f.show();
        // The command builds the list through the factory registered above and opens it as one
        // sub-window.
        f.ActComerciales->trigger();
        QCOMPARE(f.Mdi->subWindowList().size(), 1);
        QPointer<QMdiSubWindow> sub = f.Mdi->subWindowList().first();
        auto* w = qobject_cast<TFormComercial*>(sub->widget());
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Comerciales (ordenado por Código)"));
        w->Tabla()->selectRow(2);
        // Esc closes the child, which writes its place; the guarded sub-window then becomes null.
        QTest::keyClick(w->Tabla(), Qt::Key_Escape);
        QTRY_VERIFY(sub.isNull());
        const ArchivoIni archivo(rutaIniPrograma());
        // The place is the code on row 2, C3.
        QCOMPARE(archivo.leeCadena(QStringLiteral("Tabla Comerciales"), ini::Lugar, QString()), QStringLiteral("C3"));
        f.ActComerciales->trigger();
        // Once more exactly one sub-window, a new one, as the first is gone.
        QCOMPARE(f.Mdi->subWindowList().size(), 1);
        f.Mdi->closeAllSubWindows();
    }
    // Clears the registration so no later test sees this factory.
    borrarRegistroVentanas();
}

void TstComerciales::lugarAlCerrarElPrograma()
{
    // Closing the program with the list open: the list saves its place while
    // its query is still open.
    registrarVentana(QStringLiteral("ActComerciales"), [] { return new TFormComercial; });
    {
        TFormMenuPrincipal f;
        f.show();
        f.ActComerciales->trigger();
        auto* w = qobject_cast<TFormComercial*>(f.Mdi->subWindowList().value(0)->widget());
        QVERIFY(w);
        w->Tabla()->selectRow(1);
        // Any question asked while the program closes is answered yes.
        m_msg->responder(true);
        QVERIFY(f.close());
        const ArchivoIni archivo(rutaIniPrograma());
        QCOMPARE(archivo.leeCadena(QStringLiteral("Tabla Comerciales"), ini::Lugar, QStringLiteral("?")),
                 QStringLiteral("C2"));
        // The program records that it was closed properly.
        QCOMPARE(archivo.leeCadena(ini::Aplicacion, ini::CerradaBien, QString()), QStringLiteral("1"));
    }
    borrarRegistroVentanas();
}

void TstComerciales::rejillaNoTomaTexto_data()
{
    // Key and modifiers sent, with the text the event carries.
    QTest::addColumn<int>("tecla");
    QTest::addColumn<int>("modificadores");
    QTest::addColumn<QString>("texto");
    QTest::newRow("Shift+Z") << int(Qt::Key_Z) << int(Qt::ShiftModifier) << QStringLiteral("Z");
    QTest::newRow("Shift+A") << int(Qt::Key_A) << int(Qt::ShiftModifier) << QStringLiteral("A");
    QTest::newRow("digit 3") << int(Qt::Key_3) << int(Qt::NoModifier) << QStringLiteral("3");
    QTest::newRow("keypad 1") << int(Qt::Key_1) << int(Qt::KeypadModifier) << QStringLiteral("1");
    // A letter that no action uses.
    QTest::newRow("letter without action") << int(Qt::Key_J) << int(Qt::NoModifier) << QStringLiteral("j");
    QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << QStringLiteral(" ");
}

void TstComerciales::rejillaNoTomaTexto()
{
    QFETCH(int, tecla);
    QFETCH(int, modificadores);
    QFETCH(QString, texto);
    // Names and codes that type-to-search would jump to.
    m_empresa->comercial(QStringLiteral("3"), QStringLiteral("Zacarías"));
    m_empresa->comercial(QStringLiteral("1"), QStringLiteral("Jaime"));
    TFormComercial* w = abrirLista();
    w->Tabla()->selectRow(2);
    const QString antes = w->codigoActual();
    int abiertas = 0;
    alAbrirModal([&](QWidget* d) { ++abiertas; QTest::keyClick(d, Qt::Key_Escape); }, 300);
    // The event carries its text explicitly, as typing would.
    QTest::sendKeyEvent(QTest::Click, w->Tabla(), Qt::Key(tecla), texto, Qt::KeyboardModifiers(modificadores));
    QTest::qWait(350);
    // The grid does not move, no dialog opens and no message appears.
    QCOMPARE(w->codigoActual(), antes);
    QCOMPARE(w->Tabla()->currentIndex().row(), 2);
    QCOMPARE(abiertas, 0);
    QVERIFY(m_msg->mensajes.isEmpty());
}

void TstComerciales::escalaDeColumnas()
{
    // What fitted the design width fits here: a full NIF, the IVA title, a
    // long town name, whatever face the grid is drawn in.
    m_empresa->fila(QStringLiteral("Comercial"),
                    {{QStringLiteral("Codigo"), QStringLiteral("C9")},
                     {QStringLiteral("Nombre"), QStringLiteral("Ñúñez")},
                     {QStringLiteral("NIF"), QStringLiteral("48870393-K")},
                     {QStringLiteral("Poblacion"), QStringLiteral("Vall d'Alba")}});
    TFormComercial* w = abrirLista();
    QTableView* t = w->Tabla();
    // The scale is the grid font's average character width over the design average.
    QCOMPARE(w->escalaColumnas(), QFontMetrics(t->font()).averageCharWidth() / double(escala::AnchoMedioDisenio));
    QVERIFY2(w->escalaColumnas() > 1.0, "Liberation Sans 8 pt is wider than the design face");
    // Room a cell needs beside its text: twice the focus frame margin plus one, plus one; with a
    // margin of 2 that is 2*(2+1)+1 = 7 pixels.
    const int margen = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1) + 1;
    const QFontMetrics m(t->font());
    QVERIFY(m.horizontalAdvance(QStringLiteral("48870393-K")) + margen <= t->columnWidth(2));
    // The IVA title spans columns 4 and 5.
    QVERIFY(QFontMetrics(t->horizontalHeader()->font()).horizontalAdvance(QStringLiteral("I.V.A. Facturas"))
            <= t->columnWidth(4) + t->columnWidth(5));
    // The last row is read from the model to check that the NIF is not cut.
    const int fila = w->modelo()->rowCount() - 1;
    QCOMPARE(w->modelo()->texto(fila, 2), QStringLiteral("48870393-K"));
    // The window's client size grows with its columns.
    QCOMPARE(w->tamanoCliente(), escala::aPantalla(QSize(632, 266), w->escalaColumnas()));
    // Round trip of every design width through the screen.
    for (int d : {8, 36, 41, 68, 154, 276})
        QCOMPARE(escala::aDisenio(escala::aPantalla(d, 1.2), 1.2), d);
}

void TstComerciales::codigoPostalCincoCifras()
{
    // CP stored as the number 3305.
    m_empresa->fila(QStringLiteral("Comercial"),
                    {{QStringLiteral("Codigo"), QStringLiteral("C9")},
                     {QStringLiteral("Nombre"), QStringLiteral("Orihuela")},
                     {QStringLiteral("NIF"), QStringLiteral("1-R")},
                     {QStringLiteral("CP"), 3305}});
    // In the edit window...
    Datos()->TComercial->open();
    QVERIFY(Datos()->TComercial->locate(QStringLiteral("Codigo"), QStringLiteral("C9")));
    Datos()->TComercial->edit();
    TFormComercialG* g = abrirEdicion(QStringLiteral("modificar"));
    // Shown with its leading zero, five digits.
    QCOMPARE(g->TxtCP->text(), QStringLiteral("03305"));
    QTest::keyClick(g, Qt::Key_Escape);
    // ... and wherever the schema formats it.
    QCOMPARE(formatos::textoCampo(QStringLiteral("Comercial"), QStringLiteral("CP"), 3305.0), QStringLiteral("03305"));
    // A CP already five digits long stays as it is.
    QCOMPARE(formatos::textoCampo(QStringLiteral("Empresa"), QStringLiteral("CP"), 46001.0), QStringLiteral("46001"));
    // A CP held as text is padded the same way.
    QCOMPARE(formatos::textoCampo(QStringLiteral("Factura"), QStringLiteral("CPComercial"), QStringLiteral("3305")),
             QStringLiteral("03305"));
}

void TstComerciales::modificarYGuardar()
{
    TFormComercial* w = abrirLista();
    // In name order row 1 is C3, José Pérez.
    w->TablaTitleClick(1);   // by name: Álvarez, José, Zurita
    w->Tabla()->selectRow(1);
    QCOMPARE(w->codigoActual(), QStringLiteral("C3"));
    alAbrirModal([&](QWidget* d) {
        auto* g = qobject_cast<TFormComercialG*>(d);
        if (!g)
            return;
        g->TxtNombre->setFocus();
        // Select all, then typing replaces the whole name.
        g->TxtNombre->selectAll();
        QTest::keyClicks(g->TxtNombre, QStringLiteral("Ana Cambiada"));
        QTest::mouseClick(g->BAceptar, Qt::LeftButton);
    });
    // The asterisk opens the edit window for the current record; the hook runs inside this key
    // press.
    QTest::keyClick(w->Tabla(), Qt::Key_Asterisk);
    QVERIFY2(m_msg->mensajes.isEmpty(), qPrintable(m_msg->resumen().join(QLatin1Char('\n'))));
    // Re-sorted by name, the list is still on the modified record.
    QCOMPARE(w->codigoActual(), QStringLiteral("C3"));
    // "Ana Cambiada" sorts after Álvarez Ruiz and before Zurita Gómez, so the record is still on
    // row 1.
    QCOMPARE(w->Tabla()->currentIndex().row(), 1);
    QCOMPARE(w->modelo()->texto(1, 1), QStringLiteral("Ana Cambiada"));
    QCOMPARE(Datos()->TComercial->state(), motor::Dataset::State::Browse);

    // Cancelar by mouse from an emptied name box: no check's message, only
    // the question before the change is discarded; nothing stored.
    bool enfocada = false;
    alAbrirModal([&](QWidget* d) {
        auto* g = qobject_cast<TFormComercialG*>(d);
        if (!g)
            return;
        // Offscreen, the second dialog in a row is not always active yet.
        QApplication::setActiveWindow(g);
        if (!QTest::qWaitForWindowActive(g))
            qWarning("edit window not active");
        g->TxtNombre->setFocus();
        g->TxtNombre->selectAll();
        QTest::keyClick(g->TxtNombre, Qt::Key_Delete);
        // Delete on the empty name does not move the focus.
        enfocada = QApplication::focusWidget() == g->TxtNombre;
        // Yes to the question about discarding the changes.
        m_msg->responder(true);
        QTest::mouseClick(g->BCancelar, Qt::LeftButton);
    });
    // M opens the edit window for the current record.
    QTest::keyClick(w->Tabla(), Qt::Key_M);
    QVERIFY(enfocada);
    // The discard question is the only message; the empty name's error is not raised by the click
    // on Cancelar.
    QCOMPARE(m_msg->resumen(), QStringList{QStringLiteral("no|Descartar cambios...|Los cambios de este registro no se "
                                                          "han guardado.\n\n¿Desea descartar los cambios?")});
    // The name stored before is unchanged.
    QCOMPARE(w->modelo()->texto(1, 1), QStringLiteral("Ana Cambiada"));
}

// ---------------------------------------------------------------- edit

void TstComerciales::codigoDuplicadoYVacio()
{
    // In "nuevo" the table is in Insert, IVA checked but not marked modified, and the focus starts
    // in the code box.
    TFormComercialG* g = abrirEdicion(QStringLiteral("nuevo"));
    QCOMPARE(g->windowTitle(), QStringLiteral("Nuevo Comercial..."));
    QCOMPARE(Datos()->TComercial->state(), motor::Dataset::State::Insert);
    QVERIFY(g->OpIVA->isChecked());
    QVERIFY(!g->OpIVA->modificado());
    QCOMPARE(QApplication::focusWidget(), g->TxtCodigo);

    // Lower-case typing shows up as upper case.
    QTest::keyClicks(g->TxtCodigo, QStringLiteral("c2"));
    QCOMPARE(g->TxtCodigo->text(), QStringLiteral("C2"));
    QTest::keyClick(g->TxtCodigo, Qt::Key_Tab);
    // Tab runs the duplicate check: the focus stays, with the code selected for retyping.
    QCOMPARE(m_msg->resumen(), QStringList{err(QStringLiteral("Ya existe un Comercial con este código."))});
    QCOMPARE(QApplication::focusWidget(), g->TxtCodigo);
    QCOMPARE(g->TxtCodigo->selectedText(), QStringLiteral("C2"));

    m_msg->limpiar();
    // Backspace removes the selected code.
    QTest::keyClick(g->TxtCodigo, Qt::Key_Backspace);
    QCOMPARE(g->TxtCodigo->text(), QString());
    QTest::keyClick(g->TxtCodigo, Qt::Key_Tab);
    QCOMPARE(m_msg->resumen(), QStringList{err(QStringLiteral("El código debe contener un valor."))});
    QCOMPARE(QApplication::focusWidget(), g->TxtCodigo);

    // "+" in the code box is not typed.
    QTest::keyClicks(g->TxtCodigo, QStringLiteral("c+9"));
    // The "+" is dropped: "c+9" gives "C9".
    QCOMPARE(g->TxtCodigo->text(), QStringLiteral("C9"));

    // Esc still cancels, once the typed code may be discarded.
    m_msg->limpiar();
    QPointer<TFormComercialG> p(g);
    // Yes to discarding the typed code.
    m_msg->responder(true);
    QTest::keyClick(g->TxtCodigo, Qt::Key_Escape);
    // The window is either deleted or hidden; both count.
    QTRY_VERIFY(p.isNull() || !p->isVisible());
    QCOMPARE(m_msg->resumen(), QStringList{QStringLiteral("no|Descartar cambios...|Los cambios de este registro no se "
                                                          "han guardado.\n\n¿Desea descartar los cambios?")});
    QCOMPARE(Datos()->TComercial->state(), motor::Dataset::State::Browse);
}

void TstComerciales::cajaDeMensajeReal()
{
    // The program's own boxes: a modal QMessageBox shown while the focus is
    // moving must not set off the check of the box the focus was going to.
    CajasMensaje cajas;
    // Real message boxes instead of the recorder; the previous sink is kept to be put back below.
    SumideroMensajes* anterior = ponerSumideroMensajes(&cajas);
    TFormComercialG* g = abrirEdicion(QStringLiteral("nuevo"));
    QStringList vistos;
    QTimer respondedor;
    // Every 20 ms, any active modal message box is recorded as title|text and closed with its
    // first button.
    connect(&respondedor, &QTimer::timeout, this, [&] {
        if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            vistos << m->windowTitle() + QLatin1Char('|') + m->text();
            m->buttons().first()->click();
        }
    });
    respondedor.start(20);
    // Tab from the empty code box.
    QTest::keyClick(g->TxtCodigo, Qt::Key_Tab);
    QTRY_VERIFY(!vistos.isEmpty());
    // Time for a second box to show, had one been raised.
    QTest::qWait(200);
    ponerSumideroMensajes(anterior);
    // The offscreen platform has no window manager to give the window back
    // its activation once the box is gone.
    QApplication::setActiveWindow(g);
    QVERIFY(QTest::qWaitForWindowActive(g));
    // Exactly one box, the empty code error, and the focus stayed in the code box.
    QCOMPARE(vistos, QStringList{QStringLiteral("Error...|El código debe contener un valor.")});
    QCOMPARE(QApplication::focusWidget(), g->TxtCodigo);
    QVERIFY(g->isVisible());
}

void TstComerciales::aceptarConAltA_data()
{
    // Box object name, what is typed into it and the expected error.
    QTest::addColumn<QString>("caja");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("name differing in case") << QStringLiteral("TxtNombre") << QStringLiteral("ZURITA GÓMEZ")
                                            << QStringLiteral("Ya existe un Comercial con este nombre.");
    // Eight digits that complete to C1's NIF.
    QTest::newRow("existing NIF without its letter") << QStringLiteral("TxtNIF") << QStringLiteral("11111111")
                                                     << QStringLiteral("Ya existe un Comercial con este NIF.");
}

void TstComerciales::aceptarConAltA()
{
    QFETCH(QString, caja);
    QFETCH(QString, texto);
    QFETCH(QString, mensaje);
    TFormComercialG* g = abrirEdicion(QStringLiteral("nuevo"));
    // The other boxes get unique values first, so only the box under test can fail.
    teclear(g->TxtCodigo, QStringLiteral("C9"));
    for (auto [c, t] : {std::pair{g->TxtNombre, QStringLiteral("Nuevo Nombre")}, std::pair{g->TxtNIF, QStringLiteral("99999999-R")}}) {
        c->setFocus();
        teclear(c, t);
    }
    // The box under test is found by the object name in the data row.
    auto* box = g->findChild<TDBEdit*>(caja);
    QVERIFY(box);
    box->setFocus();
    box->selectAll();
    teclear(box, texto);
    // Alt+A, the accelerator of "&Aceptar", with the focus still in the box.
    QTest::keyClick(g, Qt::Key_A, Qt::AltModifier);
    QTest::qWait(300);   // the button's animated click
    // The check of the box holding the focus runs: the error shows, the window stays in Insert
    // with the focus in that box.
    QCOMPARE(m_msg->resumen(), QStringList{err(mensaje)});
    QVERIFY(g->isVisible());
    QCOMPARE(Datos()->TComercial->state(), motor::Dataset::State::Insert);
    QCOMPARE(QApplication::focusWidget(), box);
    QTest::keyClick(g, Qt::Key_Escape);
}

void TstComerciales::nombreDuplicadoSinMayusculas()
{
    TFormComercialG* g = abrirEdicion(QStringLiteral("nuevo"));
    g->TxtNombre->setFocus();
    // Same as C3's name in a different case.
    teclear(g->TxtNombre, QStringLiteral("JOSÉ PÉREZ"));
    QTest::keyClick(g->TxtNombre, Qt::Key_Tab);
    QCOMPARE(m_msg->resumen(), QStringList{err(QStringLiteral("Ya existe un Comercial con este nombre."))});
    QCOMPARE(QApplication::focusWidget(), g->TxtNombre);
    // The name stays selected for retyping.
    QCOMPARE(g->TxtNombre->selectedText(), QStringLiteral("JOSÉ PÉREZ"));
    m_msg->limpiar();
    g->TxtNombre->selectAll();
    QTest::keyClick(g->TxtNombre, Qt::Key_Delete);
    QTest::keyClick(g->TxtNombre, Qt::Key_Tab);
    QCOMPARE(m_msg->resumen(), QStringList{err(QStringLiteral("El nombre debe contener un valor."))});
    // The message did not set off the check of the box the focus had gone to.
    QCOMPARE(QApplication::focusWidget(), g->TxtNombre);

    // A click on Aceptar that fails the check of the box it leaves does not
    // go on to accept.
    m_msg->limpiar();
    // The click on Aceptar leaves the empty name box first, and its check stops the accept.
    QTest::mouseClick(g->BAceptar, Qt::LeftButton);
    QCOMPARE(m_msg->resumen(), QStringList{err(QStringLiteral("El nombre debe contener un valor."))});
    QVERIFY(g->isVisible());
    QCOMPARE(Datos()->TComercial->state(), motor::Dataset::State::Insert);
    QCOMPARE(QApplication::focusWidget(), g->TxtNombre);
}

void TstComerciales::nifSeCompleta()
{
    TFormComercialG* g = abrirEdicion(QStringLiteral("nuevo"));
    g->TxtNIF->setFocus();
    // Eight digits; leaving the box adds the letter, Z here, in the box and the table field.
    QTest::keyClicks(g->TxtNIF, QStringLiteral("12345678"));
    QTest::keyClick(g->TxtNIF, Qt::Key_Tab);
    QVERIFY(m_msg->mensajes.isEmpty());
    QCOMPARE(Datos()->TComercial->fieldByName(QStringLiteral("NIF"))->asString(), QStringLiteral("12345678-Z"));
    QCOMPARE(g->TxtNIF->text(), QStringLiteral("12345678-Z"));
    // The focus moves on to the name box.
    QCOMPARE(QApplication::focusWidget(), g->TxtNombre);
    // Leaving it again changes nothing.
    g->TxtNIF->setFocus();
    QTest::keyClick(g->TxtNIF, Qt::Key_Tab);
    QCOMPARE(g->TxtNIF->text(), QStringLiteral("12345678-Z"));
    QVERIFY(m_msg->mensajes.isEmpty());
    // An existing NIF (after completion) is a duplicate in "nuevo".
    g->TxtNIF->setFocus();
    g->TxtNIF->selectAll();
    QTest::keyClicks(g->TxtNIF, QStringLiteral("22222222"));
    QTest::keyClick(g->TxtNIF, Qt::Key_Tab);
    QCOMPARE(m_msg->resumen(), QStringList{err(QStringLiteral("Ya existe un Comercial con este NIF."))});
    // 22222222 is completed to 22222222-J, C2's NIF, and then found a duplicate.
    QCOMPARE(g->TxtNIF->text(), QStringLiteral("22222222-J"));
    QCOMPARE(QApplication::focusWidget(), g->TxtNIF);
}

void TstComerciales::modificarSoloVacios()
{
    // C1 is put in Edit with a NIF lacking its letter before the window opens; the code box is
    // disabled, so the focus starts on NIF.
    motor::Table* t = Datos()->TComercial;
    QVERIFY(t->locate(QStringLiteral("Codigo"), QStringLiteral("C1")));
    t->edit();
    t->fieldByName(QStringLiteral("NIF"))->setValue(QStringLiteral("87654321"));
    TFormComercialG* g = abrirEdicion(QStringLiteral("modificar"));
    QCOMPARE(g->windowTitle(), QStringLiteral("Modificar Comercial..."));
    QVERIFY(!g->TxtCodigo->isEnabled());
    QVERIFY(g->BSeleccionar->isHidden());
    QCOMPARE(QApplication::focusWidget(), g->TxtNIF);
    // An existing whole-number NIF gets its letter when the box is left.
    QTest::keyClick(g->TxtNIF, Qt::Key_Tab);
    // The stored digits gain their letter X on leaving.
    QCOMPARE(g->TxtNIF->text(), QStringLiteral("87654321-X"));
    // Another representative's name and NIF are not duplicates here.
    g->TxtNombre->selectAll();
    teclear(g->TxtNombre, QStringLiteral("José Pérez"));
    QTest::keyClick(g->TxtNombre, Qt::Key_Tab);
    g->TxtNIF->setFocus();
    g->TxtNIF->selectAll();
    QTest::keyClicks(g->TxtNIF, QStringLiteral("33333333-P"));
    QTest::keyClick(g->TxtNIF, Qt::Key_Tab);
    QVERIFY2(m_msg->mensajes.isEmpty(), qPrintable(m_msg->resumen().join(QLatin1Char('\n'))));
    g->TxtNIF->setFocus();
    g->TxtNIF->selectAll();
    QTest::keyClick(g->TxtNIF, Qt::Key_Delete);
    QTest::keyClick(g->TxtNIF, Qt::Key_Tab);
    // An emptied NIF is refused in "modificar" too.
    QCOMPARE(m_msg->resumen(), QStringList{err(QStringLiteral("El NIF debe contener un valor."))});
    QCOMPARE(QApplication::focusWidget(), g->TxtNIF);
    // Esc discards every change: the table returns to Browse with C1's original name.
    m_msg->responder(true);   // discard the emptied NIF
    QTest::keyClick(g->TxtNIF, Qt::Key_Escape);
    QCOMPARE(t->state(), motor::Dataset::State::Browse);
    QCOMPARE(t->fieldByName(QStringLiteral("Nombre"))->asString(), QStringLiteral("Zurita Gómez"));
}

void TstComerciales::zoomSoloLectura()
{
    // Zoom shows the record whose code is in CodigoActual.
    Estado().CodigoActual = QStringLiteral("C3");
    TFormComercialG* g = abrirEdicion(QStringLiteral("zoom"));
    QCOMPARE(g->windowTitle(), QStringLiteral("Visualizar Comercial..."));
    QCOMPARE(g->TxtNombre->text(), QStringLiteral("José Pérez"));
    QVERIFY(g->BAceptar->isHidden());
    QVERIFY(g->BSeleccionar->isHidden());
    QVERIFY(!g->TxtTipo->isEnabled());
    QCOMPARE(QApplication::focusWidget(), g->BCancelar);
    g->TxtNombre->setFocus();
    // Typing in a zoomed name box or memo changes nothing, and the table stays in Browse.
    QTest::keyClicks(g->TxtNombre, QStringLiteral("xyz"));
    g->DBMemo1->setFocus();
    QTest::keyClicks(g->DBMemo1, QStringLiteral("abc"));
    QCOMPARE(g->TxtNombre->text(), QStringLiteral("José Pérez"));
    QCOMPARE(g->DBMemo1->toPlainText(), QString());
    QCOMPARE(Datos()->TComercial->state(), motor::Dataset::State::Browse);
    QPointer<TFormComercialG> p(g);
    QTest::keyClick(g->DBMemo1, Qt::Key_Escape);
    QTRY_VERIFY(p.isNull() || !p->isVisible());
    QVERIFY(m_msg->mensajes.isEmpty());
}

void TstComerciales::introComoTabulador()
{
    TFormComercialG* g = abrirEdicion(QStringLiteral("nuevo"));
    QTest::keyClicks(g->TxtCodigo, QStringLiteral("n1"));
    // Return moves on like Tab: from the code to the NIF box.
    QTest::keyClick(g->TxtCodigo, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), g->TxtNIF);
    g->DBMemo1->setFocus();
    QTest::keyClicks(g->DBMemo1, QStringLiteral("linea"));
    // In the memo Return moves to Aceptar and adds no line break.
    QTest::keyClick(g->DBMemo1, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), g->BAceptar);
    QCOMPARE(g->DBMemo1->toPlainText(), QStringLiteral("linea"));
    QVERIFY(m_msg->mensajes.isEmpty());
}

void TstComerciales::nifVacioAlGuardar()
{
    TFormComercialG* g = abrirEdicion(QStringLiteral("nuevo"));
    QTest::keyClicks(g->TxtCodigo, QStringLiteral("n1"));
    g->TxtNombre->setFocus();
    QTest::keyClicks(g->TxtNombre, QStringLiteral("Sin Nif"));
    m_msg->limpiar();
    // Aceptar pressed through its accelerator: the name box is not left.
    QTest::keyClick(g->TxtNombre, Qt::Key_A, Qt::AltModifier);
    // Waited for, as the button's click is animated.
    QTRY_COMPARE(m_msg->mensajes.size(), 1);
    QCOMPARE(m_msg->mensajes[0].tipo, TipoMensaje::Error);
    QCOMPARE(m_msg->mensajes[0].titulo, QStringLiteral("Error..."));
    QVERIFY2(m_msg->mensajes[0].texto.startsWith(QStringLiteral("Se ha producido el siguiente error:")),
             qPrintable(m_msg->mensajes[0].texto));
    QVERIFY(g->isVisible());
    QCOMPARE(Datos()->TComercial->state(), motor::Dataset::State::Insert);
    // The error leaves the window open in Insert and moves the focus to the NIF box.
    QCOMPARE(QApplication::focusWidget(), g->TxtNIF);
    QCOMPARE(g->TxtNombre->text(), QStringLiteral("Sin Nif"));
}

void TstComerciales::guardarNuevo()
{
    TFormComercialG* g = abrirEdicion(QStringLiteral("nuevo"));
    QTest::keyClicks(g->TxtCodigo, QStringLiteral("n1"));
    QTest::keyClick(g->TxtCodigo, Qt::Key_Return);
    QTest::keyClicks(g->TxtNIF, QStringLiteral("12345678"));
    QTest::keyClick(g->TxtNIF, Qt::Key_Return);
    teclear(g->TxtNombre, QStringLiteral("Íñigo Nuevo"));
    QTest::keyClick(g->TxtNombre, Qt::Key_Return);
    // Return leads from code to NIF to name to the type box.
    QCOMPARE(QApplication::focusWidget(), g->TxtTipo);
    // End picks the type's last item, stored as "Técnico".
    QTest::keyClick(g->TxtTipo, Qt::Key_End);
    QPointer<TFormComercialG> p(g);
    g->BAceptar->setFocus();
    // Return on the focused Aceptar saves and closes.
    QTest::keyClick(g->BAceptar, Qt::Key_Return);
    QTRY_VERIFY(p.isNull() || !p->isVisible());
    QVERIFY2(m_msg->mensajes.isEmpty(), qPrintable(m_msg->resumen().join(QLatin1Char('\n'))));
    motor::Table* t = Datos()->TComercial;
    QCOMPARE(t->state(), motor::Dataset::State::Browse);
    t->refresh();
    // "n1" was stored upper case, the NIF completed to 12345678-Z, and IVA kept its default.
    QVERIFY(t->locate(QStringLiteral("Codigo"), QStringLiteral("N1")));
    QCOMPARE(t->fieldByName(QStringLiteral("Nombre"))->asString(), QStringLiteral("Íñigo Nuevo"));
    QCOMPARE(t->fieldByName(QStringLiteral("NIF"))->asString(), QStringLiteral("12345678-Z"));
    QCOMPARE(t->fieldByName(QStringLiteral("Tipo"))->asString(), QStringLiteral("Técnico"));
    QVERIFY(t->fieldByName(QStringLiteral("IVA"))->asBoolean());
}

// Builds the QApplication that the widget tests need and runs the test object.
QTEST_MAIN(TstComerciales)
#include "tst_comerciales.moc"
