/*
 * Tests the main menu window: its actions and captions, menus, button and status bars, keyboard
 * access, settings read on show, how child windows are opened, reused, restored and arranged,
 * permission and close rules, and the help, about and calendar commands. Each test slot gets a
 * fresh program folder, a message recorder, a reset application state, an empty window registry
 * and a new form from init(), and cleanup() tears them down in reverse order. Tests plug child
 * windows in with registrarVentana and a factory before triggering an action. They answer modal
 * windows through alAbrirModal callbacks and check the recorded messages through m_mensajes.
 */
#include "Soporte.h"
#include "../ui/EmpresaPrueba.h"
#include "app/Ayuda.h"
#include "app/CErrores.h"
#include "app/UnidadMenuPrincipal.h"
#include "core/Errores.h"
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "data/UnidadDatos.h"
#include "maintenance/UnidadComerciales.h"
#include "maintenance/UnidadGComerial.h"
#include "tools/CopiaSeguridad.h"
#include "tools/UnidadCopiaSeguridad.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>

namespace {
// A caption as shown, without its mnemonic marker.
QString sinMnemonico(const QString& texto)
{
    // Every "&" is dropped, not only the mnemonic marker, so "&Salir" compares as "Salir".
    return QString(texto).remove(QLatin1Char('&'));
}

// Flattens a menu into comparable strings: "-" for a separator, the object name when the action
// has one, else its caption without "&". Named actions show as "ActSalir", while the window menu's
// unnamed items show as "Cerrar todas".
QStringList textos(const QList<QAction*>& acciones)
{
    QStringList r;
    for (QAction* a : acciones)
        r << (a->isSeparator()              ? QStringLiteral("-")
              : a->objectName().isEmpty() ? sinMnemonico(a->text())
                                          : a->objectName());
    return r;
}

// The mnemonic letter of a caption: one "&" and a letter after it, else null.
QChar mnemonico(const QString& texto)
{
    // Only the first "&" is located; any later "&" makes the caption ambiguous and rejects it.
    const int i = texto.indexOf(QLatin1Char('&'));
    // Rejected cases: no marker, a marker as the last character, a second "&" (so "&&x" fails), or
    // a non-letter after it. For example, "Acerca &de..." yields 'd'.
    if (i < 0 || i + 1 >= texto.size() || texto.indexOf(QLatin1Char('&'), i + 1) >= 0
        || !texto.at(i + 1).isLetter())
        return {};
    // Lowercased so that "&S" and "&s" count as the same key in the duplicate check.
    return texto.at(i + 1).toLower();
}

// Every item of a menu has a mnemonic of its own; returns what is wrong.
QStringList faltasMnemonicos(const QString& menu, const QList<QAction*>& acciones)
{
    // Each message is prefixed with the menu name given, so one joined list can report problems
    // from several menus.
    QStringList faltas;
    QSet<QChar> usadas;
    // Separators carry no key and are skipped; every other item must have one letter that no
    // earlier item in the same menu used.
    for (QAction* a : acciones) {
        if (a->isSeparator())
            continue;
        const QChar c = mnemonico(a->text());
        if (c.isNull())
            faltas << menu + QStringLiteral(": sin tecla: ") + a->text();
        else if (usadas.contains(c))
            faltas << menu + QStringLiteral(": tecla repetida: ") + a->text();
        // Inserted even when null; a later item with no key is still reported as "sin tecla",
        // because the null test comes first.
        usadas.insert(c);
    }
    return faltas;
}

// The override cursor is a stack, so this pops until none is left. It clears the wait cursor the
// form sets when shown, and any cursor a failed test leaves behind.
void restaurarCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// A stand-in list window: its size hint is its client size, as a list's is.
class Ventana : public QWidget {
public:
    // Size is fixed at construction; sizeHint and the initial resize both use it.
    explicit Ventana(QSize tamano) : m_tamano(tamano) {}
    // The child's frame sizes and centres it from this hint, so ventanaNormalCentrada can compare
    // the client size exactly.
    QSize sizeHint() const override { return m_tamano; }
private:
    QSize m_tamano;
};

// A stand-in list window that counts how many were made.
struct Fabrica {
    // Incremented on every call of the returned factory; tests use it to tell a reused child from
    // a newly made one.
    int creadas = 0;
    // Used as both object name and window title, so the window menu list and the lookup by name
    // see the same text.
    QString nombre;
    // The default 632x266 is the size ventanaNormalCentrada expects for the child's client area.
    QSize tamano{632, 266};   // client size the window asks for
    // The lambda captures this, so the Fabrica must outlive every use of the registered factory.
    // Each test keeps it as a local for the test's whole body.
    FabricaVentana fabrica()
    {
        // Each call builds a new window; the caller takes ownership.
        return [this] {
            ++creadas;
            auto* w = new Ventana(tamano);
            w->setObjectName(nombre);
            w->setWindowTitle(nombre);
            w->resize(tamano);
            return w;
        };
    }
};

// A stand-in modal window: closes itself as soon as it is shown.
FabricaVentana dialogoQueSeCierra(int* abiertos)
{
    // Each call makes a new dialog and arms the modal callback for it. The counter rises only when
    // the dialog is actually shown modally, not when it is made. So a command that refuses to open
    // leaves it at zero.
    return [abiertos] {
        auto* d = new QDialog;
        // The reject in the callback then destroys the dialog, so nothing is left behind between
        // triggers.
        d->setAttribute(Qt::WA_DeleteOnClose);
        alAbrirModal([abiertos](QWidget* w) {
            ++*abiertos;
            static_cast<QDialog*>(w)->reject();
        });
        return d;
    };
}
} // namespace

// Qt Test driver for the main menu form. Each private slot is a test, and a slot with a _data twin
// runs once per row of that table.
class TstMenuPrincipal : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void acciones_data();
    void acciones();
    void menusYBarras();
    void teclado();
    void comandosSinVentanaDesactivados();
    void configuracionPorDefecto();
    void configuracionLeida();
    void unaVentanaHijaPorClase();
    void restauraMinimizada_data();
    void restauraMinimizada();
    void cursorDeshechoSiFallaLaCreacion();
    void cierreDeTodasAntesDeEmpresas_data();
    void cierreDeTodasAntesDeEmpresas();
    void permisos_data();
    void permisos();
    void cerrarNo();
    void cerrarSi();
    void cerrarConEdicionAbierta_data();
    void cerrarConEdicionAbierta();
    void listasReleidasTrasRestaurar();
    void calculadoraYEditorAusentes();
    void pistasEnLaBarraDeEstado();
    void ayuda();
    void menuVentana();
    void ventanaNormalCentrada_data();
    void ventanaNormalCentrada();
    void tituloTrasCerrarHija();
    void acercaDeEInformacion();
    void calendarioSinSeleccionar();

private:
    // Program folder the form reads and writes its INI file in; created first and destroyed last.
    std::unique_ptr<CarpetaPrograma> m_carpeta;
    // Records every message box instead of showing it, and supplies the scripted answers set with
    // responder.
    std::unique_ptr<GrabadorMensajes> m_mensajes;
    // The form under test, rebuilt for every test slot.
    std::unique_ptr<TFormMenuPrincipal> m_f;
};

void TstMenuPrincipal::init()
{
    // Folder and recorder exist before the state reset and the form, so the form reads settings
    // and reports messages through them from the start.
    m_carpeta = std::make_unique<CarpetaPrograma>();
    m_mensajes = std::make_unique<GrabadorMensajes>();
    reiniciarEstado();
    borrarRegistroVentanas();
    // The registry is emptied before the form is built, so its actions start disabled until a test
    // registers a factory.
    m_f = std::make_unique<TFormMenuPrincipal>();
    // Launchers report failure, so no external program starts. The calculator and editor commands
    // then take their "not found" message path, which calculadoraYEditorAusentes relies on.
    m_f->lanzarCalculadora = [] { return false; };
    m_f->lanzarEditorTexto = [] { return false; };
}

void TstMenuPrincipal::cleanup()
{
    // Delete-on-close is cleared before the reset, so ownership stays with m_f and the reset is
    // the one deletion, even after a test closed the form.
    if (m_f)
        m_f->setAttribute(Qt::WA_DeleteOnClose, false);
    // The form goes first, while the message recorder and program folder it may still use on
    // destruction exist.
    m_f.reset();
    TExceptionLog::destruir();
    borrarRegistroVentanas();
    // Leaves no wait cursor for the next slot, which would break its cursor checks.
    restaurarCursor();
    m_mensajes.reset();
    m_carpeta.reset();
}

void TstMenuPrincipal::acciones_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    // Twenty-two rows, matching the action count menusYBarras checks; each row is the object name,
    // the caption without "&" and the hint.
    const char* filas[][3] = {
        {"ActEmpresas", "Empresas", "Empresas"},
        {"ActConfiguracion", "Configuración", "Configuración"},
        {"ActUsuarios", "Usuarios", "Gestión de usuarios"},
        {"ActSalir", "Salir", "Cierra esta aplicación"},
        {"ActComerciales", "Comerciales", "Comerciales (altas, bajas, modificaciones, búsquedas, ...)"},
        {"ActAparatos", "Aparatos", "Aparatos (altas, bajas, modificaciones, búsquedas, ...)"},
        {"ActCliente", "Cliente", "Cliente (altas, bajas, modificaciones, búsquedas, ...)"},
        {"ActCobro", "Cobros de clientes", "Cobros (altas, bajas, modificaciones, búsquedas, ...)"},
        {"ActFechaTrabajo", "Fecha de trabajo", "Fecha de trabajo"},
        {"ActInformacion", "Información", "Información del equipo"},
        {"ActAcercaDe", "Acerca de...", "Información de la aplicación"},
        {"ActPlus", "Plus", "Tipos de plus"},
        {"ActVenta", "Ventas", "Ventas de aparatos a clientes por comerciales"},
        {"ActGastosComerciales", "Gastos comerciales", "Gastos de comerciales"},
        {"ActExtras", "Extras", "Extras de comerciales"},
        {"ActCopiaSeguridad", "Copia de seguridad", "Copia de seguridad"},
        {"ActFacturas", "Facturas de comerciales", "Facturas realizadas a comerciales"},
        {"ActCalendario", "Calendario", "Muestra un calendario"},
        {"ActReorganizar", "Reorganizar ficheros", "Actualiza los índices y los datos de los ficheros"},
        {"ActRegistroFacturacion", "Registro de facturación",
         "Registros de facturación: estado, comprobación de la cadena, envío a la Agencia Tributaria y exportación"},
        {"ActCalculadora", "Calculadora", "Muestra la calculadora del escritorio"},
        {"ActBlocNotas", "Bloc de notas", "Muestra el editor de textos del escritorio"},
    };
    // Rows are named after the action. The texts pass through fromUtf8 so accented captions
    // compare correctly.
    for (const auto& f : filas)
        QTest::newRow(f[0]) << QString::fromUtf8(f[0]) << QString::fromUtf8(f[1]) << QString::fromUtf8(f[2]);
}

void TstMenuPrincipal::acciones()
{
    QFETCH(QString, nombre);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QAction* a = m_f->accion(nombre);
    QVERIFY(a);
    // The mnemonic is ignored here; teclado checks the keys separately.
    QCOMPARE(sinMnemonico(a->text()), caption);
    // One hint serves as both the status-bar text and the tooltip.
    QCOMPARE(a->statusTip(), hint);
    QCOMPARE(a->toolTip(), hint);
    QVERIFY(!a->icon().isNull());
}

void TstMenuPrincipal::menusYBarras()
{
    // Counts every action the form owns, the same set acciones_data lists.
    QCOMPARE(m_f->acciones().size(), 22);
    QCOMPARE(m_f->windowTitle(), QStringLiteral("Menú Principal - Gestión de productos"));
    QStringList menus;
    for (QAction* a : m_f->menuBar()->actions())
        menus << sinMnemonico(a->text());
    // Top-level captions keep two spaces on each side; only "&" is removed before comparing.
    QCOMPARE(menus, (QStringList{"  Global  ", "  Datos  ", "  Informes  ", "  Herramientas  ", "  Ventana  ",
                                 "  Ayuda  "}));
    QCOMPARE(textos(m_f->MnuGlobal->actions()),
             (QStringList{"ActFechaTrabajo", "-", "ActEmpresas", "-", "ActInformacion", "-", "ActSalir"}));
    QCOMPARE(textos(m_f->MnuDatos->actions()),
             (QStringList{"ActComerciales", "ActGastosComerciales", "ActExtras", "ActFacturas", "-", "ActAparatos",
                          "ActCliente", "ActPlus", "-", "ActCobro", "ActVenta"}));
    // Only the count and second caption of the reports menu are pinned; its first item is checked
    // through MnuComisiones.
    QCOMPARE(m_f->MnuInformes->actions().size(), 2);
    QCOMPARE(sinMnemonico(m_f->MnuComisiones->text()), QStringLiteral("Comisiones por comercial"));
    QCOMPARE(sinMnemonico(m_f->MnuInformes->actions().at(1)->text()), QStringLiteral("Gráficos"));
    QCOMPARE(textos(m_f->MnuHerramientas->actions()),
             (QStringList{"ActConfiguracion", "ActUsuarios", "ActCopiaSeguridad", "-", "ActReorganizar",
                          "ActRegistroFacturacion", "-", "ActCalendario", "ActCalculadora", "ActBlocNotas"}));
    QCOMPARE(textos(m_f->MnuVentana->actions()),
             (QStringList{"Cerrar todas", "Minimizar todas", "Abrir todas", "-", "Cascada", "Mosaico",
                          "Ordenar iconos"}));
    QCOMPARE(textos(m_f->MnuAyuda->actions()), (QStringList{"General", "Índice", "-", "ActAcercaDe"}));
    QCOMPARE(m_f->MnuGeneral->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(m_f->MnuIndice->statusTip(), QStringLiteral("Muestra el índice de la ayuda"));
    QCOMPARE(textos(m_f->PopupMenu1->actions()),
             (QStringList{"ActComerciales", "ActGastosComerciales", "ActExtras", "-", "ActAparatos", "ActCliente",
                          "ActPlus", "-", "ActCobro", "ActVenta", "-", "ActEmpresas", "-", "ActSalir"}));

    // Button bar: buttons 26 wide, separators 8 wide, in the given order.
    QStringList bb;
    // Children are walked in creation order, which is the bar's visual order. Non-widget children
    // are skipped, and any widget that is not a tool button counts as a separator.
    for (QObject* o : m_f->BB->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w)
            continue;
        if (auto* b = qobject_cast<QToolButton*>(w)) {
            QCOMPARE(b->width(), 26);
            bb << b->defaultAction()->objectName();
        } else {
            QCOMPARE(w->width(), 8);
            bb << QStringLiteral("|");
        }
    }
    QCOMPARE(bb, (QStringList{"ActEmpresas", "|", "ActComerciales", "ActGastosComerciales", "ActExtras",
                              "ActFacturas", "|", "ActAparatos", "ActCliente", "ActPlus", "|", "ActCobro",
                              "ActVenta", "|", "ActCopiaSeguridad", "|", "ActSalir"}));
    QCOMPARE(m_f->BC->windowTitle(), QStringLiteral("Orvento  -  Menú principal"));
    // Panel 0 holds the hints (see pistasEnLaBarraDeEstado); both panel widths are fixed.
    QCOMPARE(m_f->BEPanel0->width(), 600);
    QCOMPARE(m_f->BEPanel1->width(), 10);
}

// Every menu and item opens with Alt and its letter (one letter per menu, the
// frame's context menu and the open windows' list included), and F10 enters
// the menu bar.
void TstMenuPrincipal::teclado()
{
    // The bar itself, then each top menu's items and the context menu, are checked for their own
    // keys. Keys may repeat across different menus but not within one.
    QStringList faltas = faltasMnemonicos(QStringLiteral("barra"), m_f->menuBar()->actions());
    for (QAction* m : m_f->menuBar()->actions())
        faltas << faltasMnemonicos(sinMnemonico(m->text()).trimmed(), m->menu()->actions());
    faltas << faltasMnemonicos(QStringLiteral("contextual"), m_f->PopupMenu1->actions());
    QVERIFY2(faltas.isEmpty(), qPrintable(faltas.join(QLatin1Char('\n'))));

    // The form must be shown and active for key events to reach its menu bar.
    m_f->show();
    QApplication::setActiveWindow(m_f.get());
    QVERIFY(QTest::qWaitForWindowActive(m_f.get()));
    // Showing leaves a wait cursor (see configuracionPorDefecto); it is cleared before the key is
    // sent.
    restaurarCursor();
    QVERIFY(!m_f->menuBar()->activeAction());
    QTest::keyClick(m_f.get(), Qt::Key_F10);
    QCOMPARE(m_f->menuBar()->activeAction(), m_f->MnuGlobal->menuAction());
    // Closed so that a popped-up menu does not stay open into the next test.
    if (QMenu* abierto = m_f->MnuGlobal; abierto->isVisible())
        abierto->close();
}

void TstMenuPrincipal::comandosSinVentanaDesactivados()
{
    // Nothing plugged in: only the main window's own commands work.
    QStringList activas;
    // Walks the actions in the form's own order, which fixes the order of the expected list.
    for (QAction* a : m_f->acciones())
        if (a->isEnabled())
            activas << a->objectName();
    QCOMPARE(activas, (QStringList{"ActSalir", "ActCalculadora", "ActBlocNotas"}));
    Fabrica comerciales;
    // Registering a factory enables the matching action of the already built form straight away,
    // without rebuilding it.
    registrarVentana(QStringLiteral("ActComerciales"), comerciales.fabrica());
    QVERIFY(m_f->ActComerciales->isEnabled());
    QVERIFY(m_f->ActComerciales->isVisible());
    // Only the registered command is enabled; the others stay off.
    QVERIFY(!m_f->ActVenta->isEnabled());
}

void TstMenuPrincipal::configuracionPorDefecto()
{
    // Checked against the form, since the form itself is not yet shown.
    QVERIFY(!m_f->BC->isVisibleTo(m_f.get())); // hidden until the settings are loaded
    m_f->show();
    // With no INI file, the working date is today and every display option is on.
    QCOMPARE(Estado().FechaTrabajo, QDate::currentDate());
    QVERIFY(Estado().MostrarProgreso && Estado().VentanasMaximizadas && Estado().MostrarBotonesVentanas
            && Estado().MostrarBarraBotones && Estado().MostrarBarraEstado && Estado().BotonesPlanos);
    QVERIFY(m_f->BC->isVisible());
    QVERIFY(m_f->BE->isVisible());
    for (QToolButton* b : m_f->BB->findChildren<QToolButton*>())
        QVERIFY(b->autoRaise());
    // The hourglass is left for the login to take away.
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Showing alone writes no settings file; only a confirmed close does (see cerrarSi).
    QVERIFY(!QFile::exists(rutaIniPrograma()));
}

void TstMenuPrincipal::configuracionLeida()
{
    // Written before show, since the settings are read when the form is shown.
    QFile f(rutaIniPrograma());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The flat-button, status-bar, window-load and progress keys are 0 and the button-bar key is
    // 1. The window-buttons key is absent, so it keeps its default.
    f.write("[APLICACION]\nflat=0\nMostrar barra de estado=0\nMostrar barras de botones=1\n"
            "Estado Carga ventanas=0\nProgreso=0\n");
    f.close();
    m_f->show();
    QVERIFY(!Estado().BotonesPlanos && !Estado().MostrarBarraEstado && !Estado().VentanasMaximizadas
            && !Estado().MostrarProgreso);
    QVERIFY(Estado().MostrarBarraBotones && Estado().MostrarBotonesVentanas);
    QVERIFY(!m_f->BE->isVisible());
    QVERIFY(m_f->BC->isVisible());
    // With flat buttons off, no toolbar button raises on hover.
    for (QToolButton* b : m_f->BB->findChildren<QToolButton*>())
        QVERIFY(!b->autoRaise());
}

void TstMenuPrincipal::unaVentanaHijaPorClase()
{
    // Names in mixed and lower case show that children are matched by name regardless of case.
    Fabrica comerciales{0, QStringLiteral("FormComercial")};
    Fabrica clientes{0, QStringLiteral("formcliente")};
    registrarVentana(QStringLiteral("ActComerciales"), comerciales.fabrica());
    registrarVentana(QStringLiteral("ActCliente"), clientes.fabrica());
    m_f->show();
    m_f->ActComerciales->trigger();
    m_f->ActCliente->trigger();
    m_f->ActComerciales->trigger(); // found by name whatever its case
    // Three triggers make only two windows: the second trigger of comerciales brings the existing
    // one forward.
    QCOMPARE(comerciales.creadas, 1);
    QCOMPARE(clientes.creadas, 1);
    // After the second trigger of comerciales, that window is the active one again.
    QCOMPARE(m_f->ventanasHijas().size(), 2);
    QCOMPARE(m_f->Mdi->activeSubWindow()->widget()->objectName(), QStringLiteral("FormComercial"));
    QVERIFY(m_f->Mdi->activeSubWindow()->isMaximized()); // VentanasMaximizadas by default
    // Opening children leaves the cursor stack as it was: each open restores its own wait cursor.
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor); // only FormShow's one is left
    QApplication::restoreOverrideCursor();
    QVERIFY(!QApplication::overrideCursor());
    // Updates are on again after opening, so any freeze during creation was undone.
    QVERIFY(m_f->updatesEnabled());

    // A closed child is made anew next time.
    m_f->CerrarTodas();
    QTRY_VERIFY(m_f->ventanasHijas().isEmpty());
    m_f->ActComerciales->trigger();
    QCOMPARE(comerciales.creadas, 2);
}

void TstMenuPrincipal::restauraMinimizada_data()
{
    QTest::addColumn<bool>("maximizadas");
    QTest::newRow("VentanasMaximizadas on") << true;
    QTest::newRow("VentanasMaximizadas off") << false;
}

void TstMenuPrincipal::restauraMinimizada()
{
    QFETCH(bool, maximizadas);
    Fabrica comerciales{0, QStringLiteral("formcomercial")};
    registrarVentana(QStringLiteral("ActComerciales"), comerciales.fabrica());
    m_f->show();
    restaurarCursor();
    // Set after show, so the row's value is the one in force when the child opens.
    Estado().VentanasMaximizadas = maximizadas;
    m_f->ActComerciales->trigger();
    QMdiSubWindow* sub = m_f->ventanasHijas().value(0);
    QVERIFY(sub);
    QCOMPARE(sub->isMaximized(), maximizadas);
    // The child is minimised by hand before the second trigger.
    sub->showMinimized();
    QVERIFY(sub->isMinimized());
    // Triggering again reuses the minimised child and brings it back to the state
    // VentanasMaximizadas asks for: maximised, or normal.
    m_f->ActComerciales->trigger();
    QCOMPARE(comerciales.creadas, 1);
    QVERIFY(!sub->isMinimized());
    QCOMPARE(sub->isMaximized(), maximizadas);
    // The reuse path also leaves no cursor on the stack.
    QVERIFY(!QApplication::overrideCursor());
}

void TstMenuPrincipal::cursorDeshechoSiFallaLaCreacion()
{
    // The factory throws instead of returning, as a child whose table cannot be opened would.
    registrarVentana(QStringLiteral("ActVenta"), []() -> QWidget* {
        throw EDatabaseError(QStringLiteral("Tabla no encontrada."));
    });
    m_f->show();
    restaurarCursor();
    // The error reaches the caller, yet the checks below show the cursor popped, updates
    // re-enabled and no half-built child left in the frame.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, m_f->AbrirVentanaHija(fabricaVentana("ActVenta"), "formventa"));
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(m_f->updatesEnabled());
    QVERIFY(m_f->ventanasHijas().isEmpty());
}

void TstMenuPrincipal::cierreDeTodasAntesDeEmpresas_data()
{
    QTest::addColumn<QString>("accion");
    QTest::addColumn<QString>("texto");
    // Both commands share one rule: refuse while any child is open, and name the command in the
    // message.
    QTest::newRow("ActEmpresas") << "ActEmpresas" << "Antes de abrir EMPRESAS debe cerrar todas las ventanas.";
    QTest::newRow("ActReorganizar") << "ActReorganizar"
                                    << "Antes de organizar los ficheros debe cerrar todas las ventanas.";
}

void TstMenuPrincipal::cierreDeTodasAntesDeEmpresas()
{
    QFETCH(QString, accion);
    QFETCH(QString, texto);
    Fabrica comerciales{0, QStringLiteral("formcomercial")};
    registrarVentana(QStringLiteral("ActComerciales"), comerciales.fabrica());
    int abiertos = 0;
    // The guarded command's window is a dialog that counts its showings, so a refusal is seen as
    // zero.
    registrarVentana(accion, dialogoQueSeCierra(&abiertos));
    m_f->show();
    restaurarCursor();
    m_f->ActComerciales->trigger();
    // With one child open, the command only shows the info message; its dialog is never shown.
    m_f->accion(accion)->trigger();
    QCOMPARE(abiertos, 0);
    QCOMPARE(m_mensajes->resumen(), QStringList{mensaje(TipoMensaje::Info, "Cierre todas las ventanas...", texto)});

    // The recorder is cleared so the second attempt can be checked for no message at all.
    m_mensajes->limpiar();
    m_f->CerrarTodas();
    QTRY_VERIFY(m_f->ventanasHijas().isEmpty());
    // With no children left, the same command opens its dialog once and says nothing.
    m_f->accion(accion)->trigger();
    QCOMPARE(abiertos, 1);
    QVERIFY(m_mensajes->mensajes.isEmpty());
}

void TstMenuPrincipal::permisos_data()
{
    QTest::addColumn<QString>("accion");
    QTest::addColumn<QString>("tipoUsuario");
    QTest::addColumn<bool>("abre");
    // Allowed per row: users, backup and configuration only for Administrador; working date only
    // for "Consulta/Modific." and "Totales". The configuration row runs with no company open.
    const QString admin = QStringLiteral("Administrador");
    QTest::newRow("users: Administrador") << "ActUsuarios" << admin << true;
    QTest::newRow("users: Totales") << "ActUsuarios" << "Totales" << false;
    QTest::newRow("backup: Administrador") << "ActCopiaSeguridad" << admin << true;
    QTest::newRow("backup: Consulta/Modific.") << "ActCopiaSeguridad" << "Consulta/Modific." << false;
    QTest::newRow("working date: Listados") << "ActFechaTrabajo" << "Listados" << false;
    QTest::newRow("working date: Consulta") << "ActFechaTrabajo" << "Consulta" << false;
    QTest::newRow("working date: Restringido") << "ActFechaTrabajo" << "Restringido" << false;
    QTest::newRow("working date: Consulta/Modific.") << "ActFechaTrabajo" << "Consulta/Modific." << true;
    QTest::newRow("working date: Totales") << "ActFechaTrabajo" << "Totales" << true;
    QTest::newRow("configuration: Administrador, no company") << "ActConfiguracion" << admin << true;
    QTest::newRow("configuration: Totales") << "ActConfiguracion" << "Totales" << false;
}

void TstMenuPrincipal::permisos()
{
    QFETCH(QString, accion);
    QFETCH(QString, tipoUsuario);
    QFETCH(bool, abre);
    int abiertos = 0;
    // The users window is not modal, so it is counted when made. The others are dialogs counted
    // when shown.
    if (accion == QLatin1String("ActUsuarios"))
        registrarVentana(accion, [&abiertos] { ++abiertos; return new QWidget; });
    else
        registrarVentana(accion, dialogoQueSeCierra(&abiertos));
    m_f->show();
    restaurarCursor();
    // Set after show, so the user type in force when the action runs is this row's.
    Estado().TipoUsuario = tipoUsuario;
    m_f->accion(accion)->trigger();
    QCOMPARE(abiertos, abre ? 1 : 0);
    // An allowed command shows no message; a refused one shows exactly one error and opens
    // nothing.
    if (abre)
        QCOMPARE(m_mensajes->resumen(), QStringList());
    else
        QCOMPARE(m_mensajes->resumen(), QStringList{mensaje(TipoMensaje::Error, "Permiso restringido...",
                                                            "No tiene permiso para ejecutar esta opción.")});
}

void TstMenuPrincipal::cerrarNo()
{
    Fabrica comerciales{0, QStringLiteral("formcomercial")};
    registrarVentana(QStringLiteral("ActComerciales"), comerciales.fabrica());
    m_f->show();
    restaurarCursor();
    m_f->ActComerciales->trigger();
    // The scripted answer is No to the close question that ActSalir raises.
    m_mensajes->responder(false);
    m_f->ActSalir->trigger();
    QCOMPARE(m_mensajes->resumen(), QStringList{mensaje(TipoMensaje::Si, "Cerrar aplicación...",
                                                        "¿Está seguro que desea cerrar la aplicación?")});
    // A refused close keeps the frame and its child open.
    QVERIFY(m_f->isVisible());
    QCOMPARE(m_f->ventanasHijas().size(), 1);
    // Nothing is written to the settings file when the close is refused.
    QVERIFY(!QFile::exists(rutaIniPrograma()));
}

void TstMenuPrincipal::cerrarSi()
{
    Fabrica comerciales{0, QStringLiteral("formcomercial")};
    registrarVentana(QStringLiteral("ActComerciales"), comerciales.fabrica());
    // Ejecuciones is preset to 3 before show, to check the close keeps the count unchanged.
    esEntINI(ini::Aplicacion, ini::Ejecuciones, 3);
    m_f->show();
    restaurarCursor();
    m_f->ActComerciales->trigger();
    // Yes to the close question, so close() below returns true.
    m_mensajes->responder(true);
    QVERIFY(m_f->close());
    QVERIFY(!m_f->isVisible());
    // Children close asynchronously after the frame does, hence the polled check.
    QTRY_VERIFY(m_f->ventanasHijas().isEmpty());
    const ArchivoIni a(rutaIniPrograma());
    QCOMPARE(a.leeFecha(ini::Aplicacion, ini::UltimoAcceso, {}), QDate::currentDate());
    // With the time of the close, which the login shows.
    const QDateTime acceso = a.leeFechaHora(ini::Aplicacion, ini::UltimoAcceso, {});
    QVERIFY(qAbs(acceso.secsTo(QDateTime::currentDateTime())) < 60);
    // CerradaBien is written as "1" on a confirmed close.
    QCOMPARE(a.leeCadena(ini::Aplicacion, ini::CerradaBien, {}), QStringLiteral("1"));
    QCOMPARE(a.leeEntero(ini::Aplicacion, ini::Ejecuciones, 0), 3);
}

// The frame's close while an edit window waits over a list: one question
// (the changes' when there are any), then the edit is cancelled and the
// frame closes after it; No leaves both open.
void TstMenuPrincipal::cerrarConEdicionAbierta_data()
{
    // teclea decides whether the edit has pending changes; respuesta is the answer to the frame's
    // close question.
    QTest::addColumn<bool>("teclea");
    QTest::addColumn<bool>("respuesta");
    QTest::newRow("cambios, No") << true << false;
    QTest::newRow("cambios, Sí") << true << true;
    QTest::newRow("sin cambios, Sí") << false << true;
}

void TstMenuPrincipal::cerrarConEdicionAbierta()
{
    QFETCH(bool, teclea);
    QFETCH(bool, respuesta);
    // An open test company provides the data sets the edit window works on.
    EmpresaPrueba empresa;
    m_f->show();
    restaurarCursor();
    // Set before the edit window is built, so it opens in its new-record mode.
    Estado().Modo = QStringLiteral("nuevo");
    // Held by QPointer, since the edit window may destroy itself when cancelled.
    QPointer<TFormComercialG> g = new TFormComercialG;
    bool visibleTrasCerrar = false;
    // Runs while g->exec() is showing the edit modally; everything the frame does during the close
    // happens inside this callback.
    alAbrirModal([&](QWidget* d) {
        auto* ed = qobject_cast<TFormComercialG*>(d);
        QVERIFY(ed);
        if (teclea) {
            ed->TxtNombre->setFocus();
            teclear(ed->TxtNombre, QStringLiteral("Ruiz"));
        }
        // The one scripted answer for the frame's question, whichever wording it takes.
        m_mensajes->responder(respuesta);
        // close() returns false even when the answer is Yes: the frame first cancels the edit and
        // closes after it.
        QVERIFY(!m_f->close());   // the frame waits for the edit window to go
        visibleTrasCerrar = ed->isVisible();
        // A No leaves the edit open, so it is cancelled by hand with a Yes ready for any question
        // it asks.
        if (ed->isVisible()) {
            m_mensajes->responder(true);
            ed->BCancelar->click();
        }
    });
    g->exec();
    const QString titulo = QStringLiteral("Cerrar aplicación...");
    // With changes, the question warns about unsaved data and is of type No; without changes, it
    // is the plain close question of type Si.
    const QString pregunta = teclea
        ? mensaje(TipoMensaje::No, titulo,
                  QStringLiteral("Hay un registro con cambios sin guardar.\n\n"
                                 "¿Desea descartar los cambios y cerrar la aplicación?"))
        : mensaje(TipoMensaje::Si, titulo, QStringLiteral("¿Está seguro que desea cerrar la aplicación?"));
    QCOMPARE(m_mensajes->resumen().value(0), pregunta);
    // Yes closes the edit; No leaves it visible.
    QCOMPARE(visibleTrasCerrar, !respuesta);
    if (respuesta) {
        // The frame closes once the edit has gone, asynchronously, so this polls.
        QTRY_VERIFY(!m_f->isVisible());
        // Cancelling the edit for the frame asks no second question.
        QCOMPARE(m_mensajes->resumen().size(), 1);   // asked once
        QCOMPARE(ArchivoIni(rutaIniPrograma()).leeCadena(ini::Aplicacion, ini::CerradaBien, {}), QStringLiteral("1"));
    } else {
        // Events are processed so that a pending close, if any, would have taken effect before the
        // frame is checked.
        QCoreApplication::processEvents();
        QVERIFY(m_f->isVisible());
    }
    // Whatever was typed never reached the table.
    motor::Table* t = Datos()->TComercial;
    t->open();
    QCOMPARE(t->recordCount(), 0);
    // Deleting through a QPointer that is already null deletes nothing, which covers an edit
    // window that destroyed itself.
    delete g.data();
}

// A restore closes the company's data sets; the list open behind the window
// shows the restored data afterwards, on the record it was on.
void TstMenuPrincipal::listasReleidasTrasRestaurar()
{
    EmpresaPrueba empresa;
    // Three records, so after the restore the list can be checked for count, position and content.
    empresa.comercial(QStringLiteral("C1"), QStringLiteral("Ana"));
    empresa.comercial(QStringLiteral("C2"), QStringLiteral("Bruno"));
    empresa.comercial(QStringLiteral("C3"), QStringLiteral("Carla"));
    QTemporaryDir copias;
    // The backup is taken with all three original names.
    copia::hacerCopia(empresa.carpeta(), copias.path(),
                      copia::DatosCopia{carpetaBase(), 1, QStringLiteral("Prueba"), QStringLiteral("Administrador")},
                      {}, {}, Datos()->Session1);
    // Changed after the backup: the restore brings the old name back.
    motor::Table* t = Datos()->TComercial;
    // C2 is renamed after the backup; reading "Bruno" back later proves the list shows restored
    // data, not cached rows.
    QVERIFY(t->locate(QStringLiteral("Codigo"), QStringLiteral("C2")));
    t->edit();
    t->fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Bruno Cambiado"));
    t->post();

    // Real list and backup windows are registered, so the restore acts on a list that is really
    // open.
    registrarVentana(QStringLiteral("ActComerciales"), [] { return new TFormComercial; });
    registrarVentana(QStringLiteral("ActCopiaSeguridad"), [] { return new TFormCopiaSeguridad; });
    m_f->show();
    restaurarCursor();
    m_f->ActComerciales->trigger();
    QCOMPARE(m_f->ventanasHijas().size(), 1);
    auto* lista = qobject_cast<TFormComercial*>(m_f->ventanasHijas().first()->widget());
    QVERIFY(lista);
    // Places the list on C2, the record the restore must keep it on.
    QVERIFY(lista->consulta()->locate(QStringLiteral("Codigo"), QStringLiteral("C2")));
    alAbrirModal([&](QWidget* d) {
        auto* w = qobject_cast<TFormCopiaSeguridad*>(d);
        QVERIFY(w);
        w->elegirOrigen(copias.path());
        // Three Yes answers for the questions the restore asks, given in order.
        m_mensajes->responder({true, true, true});
        w->BRestaurar->click();
    });
    // The backup window is modal; the callback above runs the restore while it is shown.
    m_f->ActCopiaSeguridad->trigger();
    // Only the last message is pinned, since the restore's questions come before it.
    QCOMPARE(m_mensajes->resumen().last(),
             mensaje(TipoMensaje::Info, QStringLiteral("Copia de seguridad..."),
                     QStringLiteral("La copia de seguridad se ha restaurado con éxito.")));
    motor::Query* q = lista->consulta();
    QVERIFY(q->isOpen());
    QCOMPARE(q->recordCount(), 3);
    // The restore reopens the list's query and keeps it on the record it was on, C2.
    QCOMPARE(lista->codigoActual(), QStringLiteral("C2"));
    QCOMPARE(q->fieldByName(QStringLiteral("Nombre"))->asString(), QStringLiteral("Bruno"));
    // Grid row and query position agree, so the visible selection matches the current record.
    QCOMPARE(lista->registroRejilla(), q->recNo());
    m_f->CerrarTodas();
}

void TstMenuPrincipal::calculadoraYEditorAusentes()
{
    // init's launchers return false, so each command reports that nothing was found, in trigger
    // order.
    m_f->ActCalculadora->trigger();
    m_f->ActBlocNotas->trigger();
    QCOMPARE(m_mensajes->resumen(),
             (QStringList{mensaje(TipoMensaje::Info, "Calculadora...",
                                  "No se ha encontrado ninguna calculadora en este equipo."),
                          mensaje(TipoMensaje::Info, "Bloc de notas...",
                                  "No se ha encontrado ningún editor de textos en este equipo.")}));
    m_mensajes->limpiar();
    int lanzadas = 0;
    // A launcher that succeeds is called once and shows no message.
    m_f->lanzarCalculadora = [&lanzadas] { ++lanzadas; return true; };
    m_f->ActCalculadora->trigger();
    QCOMPARE(lanzadas, 1);
    QVERIFY(m_mensajes->mensajes.isEmpty());
}

void TstMenuPrincipal::pistasEnLaBarraDeEstado()
{
    m_f->show();
    restaurarCursor();
    // Toolbar buttons are named "BB_" plus the action name.
    QToolButton* b = m_f->BB->findChild<QToolButton*>(QStringLiteral("BB_ActVenta"));
    QVERIFY(b);
    // The event carries the button's status tip, which equals the action's hint (see acciones).
    QStatusTipEvent pista(b->statusTip());
    QApplication::sendEvent(b, &pista); // propagates to the frame, as hovering does
    QCOMPARE(m_f->BEPanel0->text(), QStringLiteral("Ventas de aparatos a clientes por comerciales"));
}

void TstMenuPrincipal::ayuda()
{
    m_f->show();
    restaurarCursor();
    // General help opens a help window as a child of the form.
    m_f->MnuGeneral->trigger();
    auto* ventana = m_f->findChild<TFormAyuda*>();
    QVERIFY(ventana);
    QVERIFY(ventana->isVisible());
    QCOMPARE(ventana->Visor->documentTitle(), QStringLiteral("Ayuda de Torbelin Provenda"));
    m_f->MnuIndice->trigger();
    // The index reuses the same help window rather than opening a second one.
    QCOMPARE(m_f->findChildren<TFormAyuda*>().size(), 1);
    QCOMPARE(ventana->Visor->documentTitle(), QStringLiteral("Índice de la ayuda"));
    // Topics are picked by a text key; a known key loads its page.
    ventana->mostrarTema(QStringLiteral("1010"));
    QCOMPARE(ventana->Visor->documentTitle(), QStringLiteral("Ventanas de lista"));
    // A key with no page falls back to the general page rather than an empty view.
    ventana->mostrarTema(QStringLiteral("99999")); // unknown topic: the general page
    QCOMPARE(ventana->Visor->documentTitle(), QStringLiteral("Ayuda de Torbelin Provenda"));
    ventana->close();
}

void TstMenuPrincipal::menuVentana()
{
    Fabrica a{0, QStringLiteral("formcomercial")}, b{0, QStringLiteral("formcliente")};
    registrarVentana(QStringLiteral("ActComerciales"), a.fabrica());
    registrarVentana(QStringLiteral("ActCliente"), b.fabrica());
    m_f->show();
    restaurarCursor();
    m_f->ActComerciales->trigger();
    m_f->ActCliente->trigger();
    // Minimise all, then open all, which returns every child to normal size, not maximised.
    m_f->MnuMinimizarTodas->trigger();
    for (QMdiSubWindow* s : m_f->ventanasHijas())
        QVERIFY(s->isMinimized());
    m_f->MnuAbrirTodas->trigger();
    for (QMdiSubWindow* s : m_f->ventanasHijas())
        QVERIFY(!s->isMinimized() && !s->isMaximized());
    // The window menu lists the open children after its own items.
    emit m_f->MnuVentana->aboutToShow();
    QStringList lista;
    // Skips the seven fixed items: three commands, a separator and three arrangements.
    for (QAction* a : m_f->MnuVentana->actions().mid(7))
        lista << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // After a separator, each child is numbered with its number as key, in the order opened.
    QCOMPARE(lista, (QStringList{"-", "&1 formcomercial", "&2 formcliente"}));
    m_f->MnuCerrarTodas->trigger();
    QTRY_VERIFY(m_f->ventanasHijas().isEmpty());
}

void TstMenuPrincipal::ventanaNormalCentrada_data()
{
    QTest::addColumn<bool>("maximizadas");
    QTest::newRow("opened normal") << false;
    QTest::newRow("opened maximized, then restored") << true;
}

void TstMenuPrincipal::ventanaNormalCentrada()
{
    QFETCH(bool, maximizadas);
    // The second child asks for 400x300, so in the arrangements below the smallest client width is
    // 400 and the smallest height is 266.
    Fabrica a{0, QStringLiteral("formcomercial")}, b{0, QStringLiteral("formcliente"), {400, 300}};
    registrarVentana(QStringLiteral("ActComerciales"), a.fabrica());
    registrarVentana(QStringLiteral("ActCliente"), b.fabrica());
    // A fixed frame size that leaves room to centre the 632x266 child.
    m_f->resize(1200, 900);
    m_f->show();
    restaurarCursor();
    Estado().VentanasMaximizadas = maximizadas;
    m_f->ActComerciales->trigger();
    QMdiSubWindow* sub = m_f->ventanasHijas().value(0);
    QVERIFY(sub);
    // A child opened maximised is restored through Abrir todas before its geometry is checked.
    if (maximizadas)
        m_f->MnuAbrirTodas->trigger();
    QVERIFY(!sub->isMaximized());
    // Its client size, centred in the frame.
    QCOMPARE(sub->widget()->size(), QSize(632, 266));
    // Centring is measured against the MDI viewport, not the whole form.
    const QRect zona = m_f->Mdi->viewport()->rect();
    // A tolerance of one pixel allows for odd differences in halving.
    QVERIFY2(qAbs(sub->geometry().center().x() - zona.center().x()) <= 1, "centred across");
    QVERIFY2(qAbs(sub->geometry().center().y() - zona.center().y()) <= 1, "centred down");

    // The window menu's arrangements keep every child whole and inside the frame.
    m_f->ActCliente->trigger();
    if (maximizadas)
        m_f->MnuAbrirTodas->trigger();
    // Cascade and tile each keep every child inside the viewport and no smaller than its client
    // size asks for.
    for (QAction* orden : {m_f->MnuCascada, m_f->MnuMosaico}) {
        orden->trigger();
        for (QMdiSubWindow* s : m_f->ventanasHijas()) {
            QVERIFY2(zona.contains(s->geometry()), qPrintable(orden->text()));
            QVERIFY2(s->widget()->width() >= 400 && s->widget()->height() >= 266, qPrintable(orden->text()));
        }
    }
}

void TstMenuPrincipal::tituloTrasCerrarHija()
{
    Fabrica a{0, QStringLiteral("formcomercial")};
    registrarVentana(QStringLiteral("ActComerciales"), a.fabrica());
    m_f->show();
    restaurarCursor();
    // Title set by hand as a company would leave it; a maximised child adds its own caption to it
    // while open.
    m_f->setWindowTitle(QStringLiteral("7 - Ventas Norte"));   // as AbrirEmpresa leaves it
    // Runs twice, so the title is restored after each close, not only the first.
    for (int vez = 0; vez < 2; ++vez) {
        m_f->ActComerciales->trigger();   // maximized: the frame shows the child's caption too
        m_f->CerrarTodas();
        QTRY_VERIFY(m_f->ventanasHijas().isEmpty());
        QCOMPARE(m_f->windowTitle(), QStringLiteral("7 - Ventas Norte"));
    }
}

void TstMenuPrincipal::acercaDeEInformacion()
{
    // Counts how often the shared dialog is made; both commands use the one registered for
    // ActAcercaDe.
    int creadas = 0;
    registrarVentana(QStringLiteral("ActAcercaDe"), [&creadas] {
        ++creadas;
        return new QDialog; // kept after closing: found again by its name
    });
    // Registering the about factory is enough to enable the information command too.
    QVERIFY(m_f->ActInformacion->isEnabled());
    QString titulo;
    int tag = -1;
    // Arms a fresh callback before each trigger, so each opening records its own title and the
    // form's Tag.
    auto responder = [&] {
        alAbrirModal([&](QWidget* w) {
            titulo = w->windowTitle();
            tag = m_f->Tag;
            // Both commands open the same dialog, named formacercade.
            QCOMPARE(w->objectName(), QStringLiteral("formacercade"));
            static_cast<QDialog*>(w)->reject();
        });
    };
    responder();
    m_f->ActInformacion->trigger();
    // Information sets the form's Tag to 10 and uses the general information title while the
    // dialog shows.
    QCOMPARE(tag, 10);
    QCOMPARE(titulo, QStringLiteral("Información general..."));
    responder();
    m_f->ActAcercaDe->trigger();
    // About sets Tag to 0; the count stays 1, so the dialog kept from the first opening is shown
    // again.
    QCOMPARE(tag, 0);
    QCOMPARE(creadas, 1);
    // The kept dialog is not deleted on close, so it is removed here to leave no top-level window
    // for later tests.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("formacercade"))
            delete w;
}

void TstMenuPrincipal::calendarioSinSeleccionar()
{
    bool seleccionarActiva = true;
    QPointer<QDialog> calendario;
    // Records the dialog and, when it is shown, whether its ActSeleccionar action is enabled.
    registrarVentana(QStringLiteral("ActCalendario"), [&] {
        auto* d = new QDialog;
        auto* a = new QAction(QStringLiteral("Seleccionar"), d);
        a->setObjectName(QStringLiteral("ActSeleccionar"));
        calendario = d;
        // The action is captured by value, since the factory's own local goes out of scope before
        // the dialog is shown.
        alAbrirModal([&, a](QWidget* w) {
            seleccionarActiva = a->isEnabled();
            static_cast<QDialog*>(w)->reject();
        });
        return d;
    });
    m_f->ActCalendario->trigger();
    // Opened from the menu, the calendar has nothing to select into, so its select action is off.
    QVERIFY(!seleccionarActiva);
    QVERIFY(!calendario); // created anew for each use and gone afterwards
}

// Builds a main() that creates the QApplication and runs every test slot.
QTEST_MAIN(TstMenuPrincipal)
#include "tst_menuprincipal.moc"
