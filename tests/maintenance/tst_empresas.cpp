// The companies list and edit windows driven offscreen: creating a company's
// folder from the templates, keeping an existing folder's tables, deleting
// with its three questions, refusing the open company, the edit checks.
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "core/Nif.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "maintenance/CopiarFichero.h"
#include "maintenance/UnidadEmpresas.h"
#include "maintenance/UnidadGEmpresa.h"
#include "ui/Permisos.h"
#include "ui/UnidadI.h"
#include "../support/FixturaMaestra.h"
#include "../support/ServidorDePrueba.h"
#include "../support/Soporte.h"

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// Title shared by the three delete questions in eliminarConPreguntas and by the refusal in
// eliminarEnUsoPorOtroPuesto.
const QString TituloEliminar = QStringLiteral("Eliminar empresa...");
// Appended to the first two delete questions. The two leading spaces are part of the expected
// text, so the comparison needs them.
const QString Precaucion = QStringLiteral("  PROCEDA CON PRECAUCIÓN YA QUE LA EMPRESA Y TODOS SUS DATOS SERÁN "
                                          "ELIMINADOS Y NO SE PODRÁN RECUPERAR.");

// Adds only a row to the master's Empresa table, with currency Euro and rate 166.386. No folder or
// schema is made here, which is how company 8 ends up with a row but no tables.
void insertarEmpresa(const QString& maestra, int codigo, const QString& nombre)
{
    anadirFila(maestra, QStringLiteral("Empresa"),
               {{"Codigo", codigo}, {"Nombre", nombre}, {"Moneda", QStringLiteral("Euro")}, {"Cambio", 166.386}});
}

// Master folder in the program folder: templates (with an auxiliary file and
// the two old lock files), company 7 (open), 8 (no folder), 9 (with folder).
// In the server-mode run the companies' rows on a fresh database, 7 and 9
// with their schemas; the connection string is returned (empty in folders).
QString crearMaestra(const QString& carpeta)
{
    // An empty connection string means the folder mode. The test keeps that meaning by storing it
    // in Estado().ConexionServidor in init.
    const QString conexion = prueba::servidorNuevo();
    if (!conexion.isEmpty()) {
        // Only 7 and 9 get schemas; 8 is left without, matching its lack of a folder in the folder
        // mode.
        prueba::empresaEnServidor(conexion, 7);
        prueba::empresaEnServidor(conexion, 9);
    }
    // The session is held while the master tables and rows are written. It is closed at the end,
    // before init builds the data module.
    const auto sesion = conexion.isEmpty() ? abrirSesionFixtura(carpeta) : prueba::sesionEnServidor(conexion, carpeta);
    crearTablasMaestras(carpeta);
    // The two .LCK files are there so crearEmpresa12 can prove they are not copied. Comercial.VAL
    // is the auxiliary file that must be copied, and it is the +1 in that test's file count.
    for (const char* extra : {"PARADOX.LCK", "PDOXUSRS.LCK", "Comercial.VAL"}) {
        QFile f(carpeta + QStringLiteral("tablas/") + QLatin1String(extra));
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    // Three rows, so the list in ventanaLista shows exactly three companies.
    insertarEmpresa(carpeta, 7, QStringLiteral("Ventas Norte"));
    insertarEmpresa(carpeta, 8, QStringLiteral("Sin carpeta"));
    insertarEmpresa(carpeta, 9, QStringLiteral("Borrable"));
    // The folder mode fills the folders of 7 and 9. In the server mode, the schemas made above
    // take that role.
    if (conexion.isEmpty()) {
        llenarCarpetaEmpresa(carpeta, 7);
        llenarCarpetaEmpresa(carpeta, 9);
    }
    sesion->close();
    return conexion;
}

// Whether company codigo has its tables: its folder, or its schema on the server.
bool hayTablasEmpresa(const QString& maestra, int codigo)
{
    // The same path is asked of the session in both modes. For example, codigo 12 asks for
    // "<home>Emp12".
    return Datos()->Session1->storeExists(maestra + QStringLiteral("Emp") + QString::number(codigo));
}

// Tests of the folders' own files, or the same in both modes: skipped in
// the server-mode run.
const QStringList SoloCarpetas = {"cifDeEmpresa",   "primeraEmpresa", "carpetaExistente",
                                  "copiaFallida",   "carpetaFueraDeLaBase", "sinEmpresaAbierta",
                                  "comprobaciones", "aceptarSinVisitar",    "logotipo"};

// Returns file names only, without subfolders, sorted ignoring case. This lets two folders holding
// .DB and .db names be compared in the same order.
QStringList ficheros(const QString& carpeta)
{
    QStringList l = QDir(carpeta).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    return l;
}

// Opens TEmpresa if needed and refreshes it, so rows written by the windows are seen. locate also
// moves the current record, which is why callers read fieldByName right after it for the located
// company.
bool hayEmpresa(int codigo)
{
    motor::Table* t = Datos()->TEmpresa;
    if (!t->isOpen())
        t->open();
    t->refresh();
    return t->locate(QStringLiteral("Codigo"), codigo);
}

// Opens a stand-alone table on the folder's Comercial.DB and counts its rows. carpetaExistente
// expects this to read the COMERCIAL.DB copied there under upper case.
int filasComercial(const QString& carpeta)
{
    motor::Table t;
    t.setFolder(carpeta);
    t.setTableName(QStringLiteral("Comercial.DB"));
    t.open();
    return t.recordCount();
}

// Answers the next modal dialog with fn once it is active; a dialog left open
// by a failed check is closed so the test does not hang.
void enModal(std::function<void(QWidget*)> fn)
{
    // The handler runs once the dialog is open, inside its modal loop. The triggering call in the
    // test returns only after the dialog closes.
    alAbrirModal([fn](QWidget* d) {
        d->activateWindow();
        if (!QTest::qWaitForWindowActive(d))
            qWarning("window not active");
        fn(d);
        // Reached when fn returned early, for example after a failed QVERIFY, with the dialog
        // still up. Rejecting it ends the modal loop.
        if (d->isVisible())
            if (auto* dlg = qobject_cast<QDialog*>(d))
                dlg->reject();
    });
}

} // namespace

// Each test starts from init with a fresh program folder, companies 7, 8 and 9, company 7 open and
// an administrator user. cleanup destroys the data module and then the folder.
class TestEmpresas : public QObject {
    Q_OBJECT
private:
    // Owns the temporary program folder. Resetting it in cleanup removes the folder.
    std::unique_ptr<CarpetaPrograma> m_home;
    QString home() const { return m_home->ruta(); }

    // The list window is owned by the test and made active, so key clicks reach it.
    std::unique_ptr<TFormEmpresas> lista()
    {
        auto f = std::make_unique<TFormEmpresas>();
        f->show();
        f->activateWindow();
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("window not active");
        return f;
    }
    // The list's actions work on the current record, so the query is moved to the company first.
    // The grid's current row is then compared with the query's record number.
    void irA(TFormEmpresas* f, int codigo)
    {
        QVERIFY(f->consulta()->locate(QStringLiteral("Codigo"), codigo));
        QCOMPARE(f->Tabla()->currentIndex().row(), f->consulta()->recNo());
    }
    // An edit window of its own (as the list opens it), shown and active.
    TFormEmpresaG* edicion(const QString& modoEdicion)
    {
        // Goes into the shared state before the window is built. Every caller passes modo::Nuevo.
        Estado().Modo = modoEdicion;
        auto* w = new TFormEmpresaG;
        // The window frees itself on close. Tests that check it closed hold a QPointer; others use
        // the raw pointer only while it is open.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            qWarning("window not active");
        return w;
    }
    // Focus moves first, as a user's would, so the box just left gets its exit check before the
    // text arrives.
    static void escribir(QWidget* caja, const QString& texto)
    {
        caja->setFocus();
        QTest::keyClicks(caja, texto);
    }

private slots:
    // Builds the whole fixture anew for each test function and each data row.
    void init()
    {
        // Skipping here skips the whole test function for the server-mode run.
        if (prueba::enModoServidor() && SoloCarpetas.contains(QLatin1String(QTest::currentTestFunction())))
            QSKIP("folders only");
        // Cleared before the new folder is made, so nothing from the previous test's data module
        // remains.
        destruirDatos();
        reiniciarEstado();
        m_home = std::make_unique<CarpetaPrograma>();
        // Empty in the folder mode; the connection string in the server mode.
        Estado().ConexionServidor = crearMaestra(home());
        // The INI entry and the state are both set to 1, so the two agree.
        esEntINI(ini::Red, ini::Servidor, 1);
        Estado().Servidor = 1;
        Estado().TipoUsuario = QStringLiteral("Administrador");
        crearDatos();
        // Company 7 is then the open one. eliminarEmpresaActiva and modificarEmpresaAbierta depend
        // on this.
        QVERIFY(AbrirEmpresa(7));
        // Pops every override cursor left by opening the company. seleccionar checks afterwards
        // that none remains.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    void cleanup()
    {
        // The data module is destroyed before the folder it uses is removed.
        destruirDatos();
        m_home.reset();
    }

    // Checks the title, the missing ActZoom action, the column titles and the three companies'
    // rows. The "-" entries in the layout are separators between groups of actions.
    void ventanaLista()
    {
        auto f = lista();
        QCOMPARE(f->windowTitle(), QStringLiteral("Empresas (ordenado por Código)"));
        QVERIFY(!f->accion(QStringLiteral("ActZoom")));
        QAction* sel = f->accion(QStringLiteral("ActSeleccionar"));
        QVERIFY(sel);
        QCOMPARE(sel->text(), QStringLiteral("&Seleccionar"));
        QCOMPARE(sel->toolTip(), QStringLiteral("Seleccionar"));
        QCOMPARE(f->accion(QStringLiteral("ActCerrar"))->toolTip(), QStringLiteral("Cerrar Empresas"));
        const QStringList titulos = {"Código", "Nombre", "Inicio", "Fin"};
        for (int i = 0; i < titulos.size(); ++i)
            QCOMPARE(f->Tabla()->model()->headerData(i, Qt::Horizontal).toString(), titulos[i]);
        QCOMPARE(f->Tabla()->model()->rowCount(), 3);
        QCOMPARE(f->disposicion(), (QStringList{"ActNuevo", "ActModificar", "ActEliminar", "ActBuscar", "-",
                                                "ActSeleccionar", "-", "ActRefrescar", "ActImprimir", "-",
                                                "ActCerrar"}));
    }

    // Creating company 12 through Añadir: its folder holds every template
    // file but the two lock files.
    void crearEmpresa12()
    {
        // g records each message box instead of showing it. responder queues the answers, given
        // out in order.
        GrabadorMensajes g;
        auto f = lista();
        bool importarVisible = false;
        // Registered before the trigger, because the trigger blocks in the edit window's modal
        // loop.
        enModal([&](QWidget* d) {
            auto* w = qobject_cast<TFormEmpresaG*>(d);
            QVERIFY(w);
            QCOMPARE(w->windowTitle(), QStringLiteral("Nueva Empresa..."));
            QVERIFY(w->TxtCodigo->isEnabled());
            QCOMPARE(w->focusWidget(), w->TxtCodigo);
            // Import is offered because other companies exist; primeraEmpresa checks the opposite
            // case.
            importarVisible = w->OpImportar->isVisible();
            // The code box already has focus, so the text goes straight in without escribir.
            QTest::keyClicks(w->TxtCodigo, QStringLiteral("12"));
            escribir(w->TxtNombre, QStringLiteral("Nueva Doce"));
            // Typed with a decimal comma. modificarEmpresaAbierta shows a typed point turning into
            // a comma.
            escribir(w->TxtCambio, QStringLiteral("166,386"));
            w->BAceptar->click();
        });
        f->accion(QStringLiteral("ActNuevo"))->trigger();
        QVERIFY(importarVisible);
        QVERIFY(g.mensajes.isEmpty());
        QVERIFY(hayEmpresa(12));
        // A new company starts with AjustarTamano false. hayEmpresa has just positioned TEmpresa
        // on company 12.
        QCOMPARE(Datos()->TEmpresa->fieldByName(QStringLiteral("AjustarTamano"))->asBoolean(), false);
        QVERIFY(hayTablasEmpresa(home(), 12));
        // The copied template table arrives empty.
        QCOMPARE(filasComercial(home() + QStringLiteral("Emp12")), 0);
        // The list comes back where it was, not on the new company.
        QCOMPARE(f->codigoActual(), QStringLiteral("7"));
        if (prueba::enModoServidor())
            return;
        // Expected files are the templates minus the two lock files. For example, tables plus two
        // .LCK plus Comercial.VAL leaves the tables plus one.
        QStringList esperados = ficheros(home() + QStringLiteral("tablas"));
        esperados.removeAll(QStringLiteral("PARADOX.LCK"));
        esperados.removeAll(QStringLiteral("PDOXUSRS.LCK"));
        QCOMPARE(ficheros(home() + QStringLiteral("Emp12")), esperados);
        QCOMPARE(esperados.size(), esquema::tablasEmpresa().size() + 1);
        QCOMPARE(filasComercial(home() + QStringLiteral("Emp12")), 0);
        // The list comes back where it was, not on the new company.
        QCOMPARE(f->codigoActual(), QStringLiteral("7"));
    }

    // The company's CIF/NIF box: stored normalised; one that fails the
    // Spanish rules is kept only after a question, whose No stores nothing.
    void cifDeEmpresa_data()
    {
        QTest::addColumn<QString>("tecleado");
        // Answer to the validity question: 0 is No and 1 is Yes.
        QTest::addColumn<int>("respuesta");     // -1: no question
        QTest::addColumn<QString>("guardado");  // empty: not stored
        // Lower case and a leading space are normalised away.
        QTest::newRow("CIF") << " b58818501" << -1 << "B58818501";
        QTest::newRow("NIF of a sole trader") << "12345678z" << -1 << "12345678-Z";
        // Seven digits are padded to eight with a leading zero, and the control letter is added.
        QTest::newRow("whole number completed") << "4727667" << -1 << "04727667-V";
        QTest::newRow("empty") << "" << -1 << "";
        // Differs from the valid CIF row only in its last character, so the control check fails.
        QTest::newRow("bad control, No") << "B58818502" << 0 << "";
        QTest::newRow("bad control, Yes") << "B58818502" << 1 << "B58818502";
        // Text that is no CIF or NIF at all also raises the question.
        QTest::newRow("junk, No") << "  hola" << 0 << "";
    }
    void cifDeEmpresa()
    {
        QFETCH(QString, tecleado);
        QFETCH(int, respuesta);
        QFETCH(QString, guardado);
        GrabadorMensajes g;
        QPointer<TFormEmpresaG> w = edicion(modo::Nuevo);
        QTest::keyClicks(w->TxtCodigo, QStringLiteral("14"));
        escribir(w->TxtNombre, QStringLiteral("Catorce"));
        escribir(w->TxtCambio, QStringLiteral("166,386"));
        // DBEdit7 is the CIF/NIF box; the text arrives after leaving the rate box.
        escribir(w->DBEdit7, tecleado);
        // The answer is queued before Aceptar, since the question appears while Aceptar runs.
        if (respuesta >= 0)
            g.responder(respuesta == 1);
        w->BAceptar->click();
        // The question quotes the normalised form, which is also what the box then shows.
        const QString mostrado = nif::normalizar(tecleado).texto;
        if (respuesta >= 0)
            QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::No, QStringLiteral("Atención..."),
                                                      QStringLiteral("El CIF '%1' no es válido en España. "
                                                                     "¿Desea guardarlo igualmente?").arg(mostrado))});
        else
            QVERIFY2(g.mensajes.isEmpty(), qPrintable(g.resumen().join(QLatin1Char('\n'))));
        // After No, the window stays open with focus back on the CIF box and no row written.
        // Cancelling then asks to discard, answered Yes.
        if (respuesta == 0) {
            QVERIFY(w && w->isVisible());
            QCOMPARE(QApplication::focusWidget(), w->DBEdit7);
            QCOMPARE(w->DBEdit7->text(), mostrado);
            QCOMPARE(Datos()->contar(QStringLiteral("Empresa"), QStringLiteral("Codigo"), 14), 0);
            g.responder(true);   // discard what was typed
            w->BCancelar->click();
            QVERIFY(!hayEmpresa(14));
            return;
        }
        // Waits for the deferred deletion caused by WA_DeleteOnClose.
        QTRY_VERIFY(!w);
        QVERIFY(hayEmpresa(14));
        // hayEmpresa left TEmpresa on company 14, so this reads that row's CIF.
        QCOMPARE(Datos()->TEmpresa->fieldByName(QStringLiteral("CIF"))->asString(), guardado);
    }

    // The only company: there is nobody to import from.
    void primeraEmpresa()
    {
        // Removes every company, so the new one is the first and import is hidden.
        motor::Table* t = Datos()->TEmpresa;
        t->open();
        while (!t->isEmpty())
            t->remove();
        GrabadorMensajes g;
        TFormEmpresaG* w = edicion(modo::Nuevo);
        QVERIFY(!w->OpImportar->isVisible());
        QTest::keyClicks(w->TxtCodigo, QStringLiteral("1"));
        escribir(w->TxtNombre, QStringLiteral("Primera"));
        escribir(w->TxtCambio, QStringLiteral("166,386"));
        w->BAceptar->click();
        QVERIFY(g.mensajes.isEmpty());
        QVERIFY(hayEmpresa(1));
        // A template table, copied into the new company's folder.
        QVERIFY(QFileInfo::exists(home() + QStringLiteral("Emp1/Venta.db")));
    }

    // Mended: a new company whose folder already holds tables keeps them.
    void carpetaExistente()
    {
        const QString carpeta = home() + QStringLiteral("Emp13/");
        QDir().mkpath(carpeta);
        // Copied under an upper-case name. The test later checks that no Comercial.DB was added
        // beside it.
        motor::Database::copyFile(home() + QStringLiteral("tablas/Comercial.DB"), carpeta + QStringLiteral("COMERCIAL.DB"));
        {
            motor::Table t;
            t.setFolder(carpeta);
            t.setTableName(QStringLiteral("Comercial.DB"));
            t.open();
            // One posted row lets filasComercial prove later that the file was kept and not
            // replaced by the empty template.
            t.insert();
            t.fieldByName(QStringLiteral("Codigo"))->setValue(QStringLiteral("C1"));
            t.fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Guardado"));
            t.fieldByName(QStringLiteral("NIF"))->setValue(QStringLiteral("12345678-Z"));
            t.post();
        }
        GrabadorMensajes g;
        TFormEmpresaG* w = edicion(modo::Nuevo);
        QTest::keyClicks(w->TxtCodigo, QStringLiteral("13"));
        escribir(w->TxtNombre, QStringLiteral("Reutiliza"));
        escribir(w->TxtCambio, QStringLiteral("166,386"));
        w->BAceptar->click();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Atencion, QStringLiteral("Carpeta existente..."),
                                                  QStringLiteral("La carpeta de la empresa ya contiene ficheros de datos; "
                                                                 "se conservan y no se copian las tablas vacías."))});
        QCOMPARE(filasComercial(carpeta), 1);
        const QStringList hay = ficheros(carpeta);
        QVERIFY(hay.contains(QStringLiteral("COMERCIAL.DB")));
        QVERIFY(!hay.contains(QStringLiteral("Comercial.DB")));
        QVERIFY(hay.contains(QStringLiteral("Venta.db")));
        QCOMPARE(hay.size(), esquema::tablasEmpresa().size() + 1);   // the templates and the kept COMERCIAL.DB
    }

    // A file that cannot be copied: Aceptar goes on, Cancelar stops and marks the row.
    void copiaFallida_data()
    {
        QTest::addColumn<bool>("seguir");
        QTest::newRow("Aceptar") << true;
        QTest::newRow("Cancelar") << false;
    }
    void copiaFallida()
    {
        QFETCH(bool, seguir);
        const QString carpeta = home() + QStringLiteral("Emp14/");
        // A folder at the path where Cobro.DB should be copied makes that copy impossible.
        QDir().mkpath(carpeta + QStringLiteral("Cobro.DB")); // a folder where a table should go
        GrabadorMensajes g;
        // The only answer queued, for the copy-error box.
        g.responder(seguir);
        // The progress window is shown. alMostrar records its state at the moment the error box
        // appears.
        Estado().MostrarProgreso = true;
        QString textoProgreso;
        bool progresoVisible = false;
        g.alMostrar = [&](const MensajeGrabado&) {
            progresoVisible = FormI() && FormI()->isVisible();
            textoProgreso = FormI() ? FormI()->L->text() : QString();
        };
        TFormEmpresaG* w = edicion(modo::Nuevo);
        QTest::keyClicks(w->TxtCodigo, QStringLiteral("14"));
        escribir(w->TxtNombre, QStringLiteral("Fallida"));
        escribir(w->TxtCambio, QStringLiteral("166,386"));
        w->BAceptar->click();
        // Only the copy-error box appears, with no other message.
        QCOMPARE(g.mensajes.size(), 1);
        const MensajeGrabado& m = g.mensajes.first();
        QCOMPARE(m.tipo, TipoMensaje::OK);
        QCOMPARE(m.titulo, QStringLiteral("Error al copiar fichero..."));
        // Paths in the message use native separators.
        const QString origen = QDir::toNativeSeparators(home() + QStringLiteral("tablas/Cobro.DB"));
        const QString destino = QDir::toNativeSeparators(carpeta + QStringLiteral("Cobro.DB"));
        QCOMPARE(m.texto, QStringLiteral("No se ha podido realizar la copia de ficheros. Inténtelo en otro momento.\n\n"
                                         "Error ->  No se ha podido copiar el fichero: ")
                              + origen + QStringLiteral("\n en la ruta: ") + destino
                              + QStringLiteral("\n\n  · Pulse \"Aceptar\" para continuar con el proceso."
                                               "  · Pulse \"Cancelar\" para anular el proceso."));
        QVERIFY(progresoVisible);
        QCOMPARE(textoProgreso, QStringLiteral("Copiando fichero Cobro.DB"));
        // The progress window is hidden once the process ends.
        QVERIFY(!FormI()->isVisible());
        QVERIFY(hayEmpresa(14));
        motor::Field* ficherosOk = Datos()->TEmpresa->fieldByName(QStringLiteral("Ficheros"));
        // Going on leaves Ficheros null or true and copies the later files. Cancelling stores
        // false in Ficheros.
        if (seguir) {
            QVERIFY(ficherosOk->isNull() || ficherosOk->asBoolean());
            QVERIFY(QFile::exists(carpeta + QStringLiteral("Venta.db"))); // the next files were copied
        } else {
            QVERIFY(!ficherosOk->isNull());
            QCOMPARE(ficherosOk->asBoolean(), false);
        }
    }

    // Each list holds the answers to the questions in order. A row stops at its first No or
    // Cancel.
    void eliminarConPreguntas_data()
    {
        QTest::addColumn<QList<bool>>("respuestas");
        QTest::addColumn<bool>("eliminada");
        QTest::newRow("no a la primera") << QList<bool>{false} << false;
        QTest::newRow("no a la segunda") << QList<bool>{true, false} << false;
        QTest::newRow("cancelar la tercera") << QList<bool>{true, true, false} << false;
        QTest::newRow("tres veces sí") << QList<bool>{true, true, true} << true;
    }
    void eliminarConPreguntas()
    {
        QFETCH(QList<bool>, respuestas);
        QFETCH(bool, eliminada);
        GrabadorMensajes g;
        for (bool r : respuestas)
            g.responder(r);
        auto f = lista();
        irA(f.get(), 9);
        f->accion(QStringLiteral("ActEliminar"))->trigger();

        // On the server, the schema name carries the code padded to four digits: 9 gives emp0009.
        const QString donde = prueba::enModoServidor()
            ? QStringLiteral("\n -> Esquema del servidor: emp0009")
            : QStringLiteral("\n -> Ruta: ") + QDir::toNativeSeparators(home() + QStringLiteral("Emp9"));
        const QStringList preguntas = {
            mensaje(TipoMensaje::No, TituloEliminar,
                    QStringLiteral("¿Está seguro que desea ELIMINAR la empresa \n\n -> 9 - Borrable") + donde
                        + QStringLiteral("\n\n") + Precaucion),
            mensaje(TipoMensaje::No, TituloEliminar,
                    QStringLiteral("SEGUNDO MENSAJE DE CONFIRMACIÓN:  ¿Está seguro que desea ELIMINAR la empresa "
                                   "\n\n9 - Borrable\n\n\n")
                        + Precaucion),
            mensaje(TipoMensaje::Cancelar, TituloEliminar,
                    QStringLiteral("Se va a proceder a la eliminación de la empresa.\n\n9 - Borrable")),
        };
        // As many questions are expected as answers were given. For example, {true, false} gives
        // the first two, and three Yes answers add the final Information message.
        QStringList esperado = preguntas.mid(0, respuestas.size());
        if (eliminada)
            esperado << mensaje(TipoMensaje::Info, QStringLiteral("Información..."),
                                QStringLiteral("La empresa se ha eliminado correctamente."));
        QCOMPARE(g.resumen(), esperado);
        QCOMPARE(hayTablasEmpresa(home(), 9), !eliminada);
        QCOMPARE(hayEmpresa(9), !eliminada);
        // TEmpresa is left browsing, with no edit or delete pending, whether or not the row went.
        QCOMPARE(Datos()->TEmpresa->state(), motor::Dataset::State::Browse);
        // The open company and the templates stay untouched.
        QVERIFY(hayTablasEmpresa(home(), 7));
        QCOMPARE(filasComercial(home() + QStringLiteral("Emp7")), 0);
        QVERIFY(QFileInfo::exists(home() + QStringLiteral("tablas/Venta.db")));
    }

    // Mended: a company another seat has open is not deleted under it (its
    // writes would be lost); once that seat lets go, it can be.
    void eliminarEnUsoPorOtroPuesto()
    {
        // A second session stands for another seat. It shares the program folder's NET directory
        // and has its own private folder.
        motor::Session otro(QStringLiteral("otro"));
        otro.setNetDir(home() + QStringLiteral("NET"));
        otro.setPrivateDir(home() + QStringLiteral("TEMP2"));
        QDir().mkpath(otro.privateDir());
        if (!Estado().ConexionServidor.isEmpty())
            otro.setServer(Estado().ConexionServidor, home());
        otro.setUserName(QStringLiteral("LUIS"));
        otro.open();
        // Opening a database on Emp9 makes that seat hold the company. Its computer name, from
        // connectedSeats, goes into the refusal.
        auto db = std::make_unique<motor::Database>(&otro, QStringLiteral("otro"));
        db->setPath(home() + QStringLiteral("Emp9"));
        db->open();
        const QString puesto = otro.connectedSeats().last().equipo;

        GrabadorMensajes g;
        auto f = lista();
        irA(f.get(), 9);
        f->accion(QStringLiteral("ActEliminar"))->trigger();
        QCOMPARE(g.resumen(),
                 QStringList{mensaje(TipoMensaje::Error, TituloEliminar,
                                     QStringLiteral("No se puede eliminar la empresa mientras otros puestos la tengan "
                                                    "abierta: LUIS (%1).\n\nPida a esos usuarios que cierren la "
                                                    "empresa e inténtelo de nuevo.").arg(puesto))});
        QVERIFY(hayEmpresa(9));
        QVERIFY(hayTablasEmpresa(home(), 9));

        // Closing the database releases the company. The three Yes answers then give three
        // questions plus the Information message.
        db.reset();
        g.limpiar();
        g.responder({true, true, true});
        f->accion(QStringLiteral("ActEliminar"))->trigger();
        QCOMPARE(g.mensajes.size(), 4);
        QVERIFY(!hayEmpresa(9));
        QVERIFY(!hayTablasEmpresa(home(), 9));
    }

    // Company 8 has no folder: no question is asked, only the success message. The list drops to
    // two rows.
    void eliminarSinCarpeta()
    {
        GrabadorMensajes g;
        auto f = lista();
        irA(f.get(), 8);
        f->accion(QStringLiteral("ActEliminar"))->trigger();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Información..."),
                                                  QStringLiteral("La empresa se ha eliminado correctamente."))});
        QVERIFY(!hayEmpresa(8));
        QCOMPARE(f->Tabla()->model()->rowCount(), 2);
    }

    // Company 7, opened in init, is refused at once, with no question.
    void eliminarEmpresaActiva()
    {
        GrabadorMensajes g;
        auto f = lista();
        irA(f.get(), 7);
        f->accion(QStringLiteral("ActEliminar"))->trigger();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Error, QStringLiteral("Empresa activa..."),
                                                  QStringLiteral("No puede eliminar la empresa activa."))});
        QVERIFY(hayEmpresa(7));
        QVERIFY(hayTablasEmpresa(home(), 7));
    }

    // A company folder reached through a link is never emptied.
    void carpetaFueraDeLaBase()
    {
        // Emp8 is made a link to a folder outside the program folder. After three Yes answers, the
        // fourth message is an error, and both the file and the row remain.
        QTemporaryDir fuera;
        QFile valioso(fuera.path() + QStringLiteral("/valioso.db"));
        QVERIFY(valioso.open(QIODevice::WriteOnly));
        valioso.close();
        QVERIFY(QFile::link(fuera.path(), home() + QStringLiteral("Emp8")));
        GrabadorMensajes g;
        auto f = lista();
        irA(f.get(), 8);
        g.responder({true, true, true});
        f->accion(QStringLiteral("ActEliminar"))->trigger();
        QCOMPARE(g.mensajes.size(), 4);
        QCOMPARE(g.mensajes.last().tipo, TipoMensaje::Error);
        QVERIFY(QFile::exists(fuera.path() + QStringLiteral("/valioso.db")));
        QVERIFY(hayEmpresa(8));
    }

    // Seleccionar (and Enter in the grid) opens the company and closes the window.
    void seleccionar_data()
    {
        // How the selection is made: 0 Enter in the grid, 1 the C key, 2 the action.
        QTest::addColumn<int>("como");
        QTest::newRow("Intro en la rejilla") << 0;
        QTest::newRow("tecla C") << 1;
        QTest::newRow("acción") << 2;
    }
    void seleccionar()
    {
        QFETCH(int, como);
        GrabadorMensajes g;
        auto f = lista();
        irA(f.get(), 9);
        if (como == 0)
            QTest::keyClick(f->Tabla(), Qt::Key_Return);
        else if (como == 1)
            QTest::keyClick(f->Tabla(), Qt::Key_C);
        else
            f->accion(QStringLiteral("ActSeleccionar"))->trigger();
        // Selecting opens company 9 with no message, hides the list and leaves no override cursor.
        QVERIFY(g.mensajes.isEmpty());
        QCOMPARE(Estado().CodigoEmpresa, 9);
        QCOMPARE(Estado().NombreEmpresa, QStringLiteral("Borrable"));
        QVERIFY(!f->isVisible());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Without a company open, companies can still be added and changed.
    void sinEmpresaAbierta()
    {
        // Clears the open company. Modificar then still opens the edit window, while Eliminar is
        // refused with a warning.
        Estado().NombreEmpresa.clear();
        Estado().CodigoEmpresa = app::SinEmpresa;
        GrabadorMensajes g;
        auto f = lista();
        bool abierta = false;
        enModal([&](QWidget* d) {
            abierta = true;
            // Cancelling without changes closes the window with no question.
            static_cast<TFormEmpresaG*>(d)->BCancelar->click();
        });
        f->accion(QStringLiteral("ActModificar"))->trigger();
        QVERIFY(abierta);
        QVERIFY(g.mensajes.isEmpty());
        f->accion(QStringLiteral("ActEliminar"))->trigger();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Atencion, QStringLiteral("Abrir empresa..."),
                                                  QStringLiteral("Abra una empresa para introducir datos."))});
    }

    // Changing the open company's rate reopens it at once.
    void modificarEmpresaAbierta()
    {
        GrabadorMensajes g;
        auto f = lista();
        irA(f.get(), 7);
        // Company 7 is edited: its code box is disabled and import is hidden.
        enModal([&](QWidget* d) {
            auto* w = qobject_cast<TFormEmpresaG*>(d);
            QCOMPARE(w->windowTitle(), QStringLiteral("Modificar Empresa..."));
            QVERIFY(!w->TxtCodigo->isEnabled());
            QVERIFY(!w->OpImportar->isVisible());
            w->TxtCambio->setFocus();
            w->TxtCambio->selectAll();
            // The typed point is shown as a decimal comma, and the stored rate becomes 200.5.
            QTest::keyClicks(w->TxtCambio, QStringLiteral("200.5"));
            QCOMPARE(w->TxtCambio->text(), QStringLiteral("200,5"));
            w->BAceptar->click();
        });
        f->accion(QStringLiteral("ActModificar"))->trigger();
        QVERIFY(g.mensajes.isEmpty());
        // The open company's rate in the state already holds the new value.
        QCOMPARE(Estado().CambioEmpresa, 200.5);
    }

    void comprobaciones_data()
    {
        // Object name of the box to edit.
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("mensaje"); // empty: passes
        const QString fechas = QStringLiteral("La fecha de Fin de ejercicio no puede ser menor que la fecha de Inicio.");
        const QString cambio = QStringLiteral("El cambio no puede ser menor ni igual a cero.");
        // -33333 is refused as a company code.
        QTest::newRow("código reservado") << "TxtCodigo" << "-33333" << "Código incorrecto..."
                                          << "El código para la empresa no es correcto.";
        QTest::newRow("código válido") << "TxtCodigo" << "15" << "" << "";
        // The start date is set to 1 January 2024 below. So an equal end passes, while the day
        // before or an empty end is refused.
        QTest::newRow("fin igual al inicio") << "TxtFechaFin" << "01/01/24" << "" << "";
        QTest::newRow("fin un día antes") << "TxtFechaFin" << "31/12/23" << "Error..." << fechas;
        QTest::newRow("fin vacío") << "TxtFechaFin" << "" << "Error..." << fechas;
        QTest::newRow("cambio cero") << "TxtCambio" << "0" << "Error..." << cambio;
        QTest::newRow("cambio negativo") << "TxtCambio" << "-1" << "Error..." << cambio;
        QTest::newRow("cambio vacío") << "TxtCambio" << "" << "Error..." << cambio;
        QTest::newRow("cambio válido") << "TxtCambio" << "166,386" << "" << "";
    }
    void comprobaciones()
    {
        QFETCH(QString, caja);
        QFETCH(QString, texto);
        QFETCH(QString, titulo);
        QFETCH(QString, mensaje);
        GrabadorMensajes g;
        TFormEmpresaG* w = edicion(modo::Nuevo);
        // Set on the table, so the end date is compared with this start.
        Datos()->TEmpresa->fieldByName(QStringLiteral("FechaAlta"))->setValue(QDate(2024, 1, 1));
        auto* box = w->findChild<TDBEdit*>(caja);
        QVERIFY(box);
        box->setFocus();
        box->selectAll();
        // Selecting all and deleting empties the box. Rows with empty text type nothing more.
        QTest::keyClick(box, Qt::Key_Backspace);
        if (!texto.isEmpty())
            QTest::keyClicks(box, texto);
        // Leaving with Tab runs the box's check. A refusal keeps the focus in the box.
        QTest::keyClick(box, Qt::Key_Tab);
        if (mensaje.isEmpty()) {
            QVERIFY2(g.mensajes.isEmpty(), qPrintable(g.resumen().join(QLatin1Char('\n'))));
            QVERIFY(!box->hasFocus());
        } else {
            // The local QString named mensaje hides the helper, hence the global scope.
            QCOMPARE(g.resumen(), QStringList{::mensaje(TipoMensaje::Error, titulo, mensaje)});
            QVERIFY(box->hasFocus());
        }
        // Cancelling asks to discard the typed data; the queued Yes lets the window close.
        g.responder(true);   // discard what was typed
        w->BCancelar->click();
        QVERIFY(!hayEmpresa(15));
    }

    // Aceptar checks the boxes never visited as leaving them would have.
    void aceptarSinVisitar_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QDate>("inicio");
        QTest::addColumn<QVariant>("cambio");
        // Object name of the box that should get the focus.
        QTest::addColumn<QString>("caja");      // where the focus goes; empty: saved
        QTest::addColumn<QString>("esperado");
        // A valid rate for the rows not about the rate.
        const QVariant tasa(166.386);
        QTest::newRow("rate never typed") << "15" << QDate() << QVariant() << "TxtCambio"
                                          << mensaje(TipoMensaje::Error, "Error...",
                                                     "El cambio no puede ser menor ni igual a cero.");
        QTest::newRow("rate zero") << "15" << QDate() << QVariant(0.0) << "TxtCambio"
                                   << mensaje(TipoMensaje::Error, "Error...",
                                              "El cambio no puede ser menor ni igual a cero.");
        QTest::newRow("start without end") << "15" << QDate(2024, 1, 1) << tasa << "TxtFechaFin"
                                           << mensaje(TipoMensaje::Error, "Error...",
                                                      "La fecha de Fin de ejercicio no puede ser menor que la "
                                                      "fecha de Inicio.");
        QTest::newRow("reserved code") << "-33333" << QDate() << tasa << "TxtCodigo"
                                       << mensaje(TipoMensaje::Error, "Código incorrecto...",
                                                  "El código para la empresa no es correcto.");
        QTest::newRow("all right") << "15" << QDate() << tasa << "" << "";
    }
    void aceptarSinVisitar()
    {
        QFETCH(QString, codigo);
        QFETCH(QDate, inicio);
        QFETCH(QVariant, cambio);
        QFETCH(QString, caja);
        QFETCH(QString, esperado);
        GrabadorMensajes g;
        QPointer<TFormEmpresaG> w = edicion(modo::Nuevo);
        QTest::keyClicks(w->TxtCodigo, codigo);
        // These fields are set on the table directly, so their boxes are never entered or left.
        // Only Aceptar can check them.
        motor::Table* t = Datos()->TEmpresa;
        t->fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Sin visitar"));
        t->fieldByName(QStringLiteral("FechaAlta"))->setValue(inicio.isValid() ? QVariant(inicio) : QVariant());
        t->fieldByName(QStringLiteral("Cambio"))->setValue(cambio);
        // Aceptar with the focus still in the code box (here Alt+A is also
        // "C&ambio"'s accelerator, so the button is pressed directly).
        w->BAceptar->click();
        if (caja.isEmpty()) {
            QVERIFY2(g.mensajes.isEmpty(), qPrintable(g.resumen().join(QLatin1Char('\n'))));
            // Saved: the window closes itself and is freed later.
            QTRY_VERIFY(w.isNull());
            QVERIFY(hayEmpresa(15));
            return;
        }
        QCOMPARE(g.resumen(), QStringList{esperado});
        QVERIFY(w && w->isVisible());
        // The record is still being inserted, not posted.
        QCOMPARE(t->state(), motor::Dataset::State::Insert);
        // Focus goes to the box whose check refused.
        QCOMPARE(QApplication::focusWidget()->objectName(), caja);
        g.responder(true);   // discard what was typed
        w->BCancelar->click();
        QVERIFY(!hayEmpresa(15));
    }

    void logotipo_data()
    {
        QTest::addColumn<QString>("formato");
        QTest::addColumn<bool>("valido");
        QTest::newRow("JPEG") << "jpg" << true;
        QTest::newRow("BMP") << "bmp" << true;
        QTest::newRow("PNG") << "png" << true;
        QTest::newRow("ICO") << "ico" << true;
        // A .wmf file whose bytes are no image.
        QTest::newRow("no es una imagen") << "wmf" << false;
    }
    void logotipo()
    {
        QFETCH(QString, formato);
        QFETCH(bool, valido);
        QTemporaryDir dir;
        const QString fichero = dir.path() + QStringLiteral("/logo.") + formato;
        if (valido) {
            // A 32 × 24 image, saved in the format given by the extension.
            QImage img(32, 24, QImage::Format_RGB32);
            img.fill(Qt::darkBlue);
            QVERIFY(img.save(fichero));
        } else {
            QFile f(fichero);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
        GrabadorMensajes g;
        TFormEmpresaG* w = edicion(modo::Nuevo);
        // Replaces the file dialog, so BRuta loads this file directly.
        w->elegirImagen = [&] { return fichero; };
        w->BRuta->click();
        motor::Field* logo = Datos()->TEmpresa->fieldByName(QStringLiteral("Logotipo"));
        if (valido) {
            QVERIFY(g.mensajes.isEmpty());
            QVERIFY(!logo->isNull());
            // The stored blob decodes back to the same size.
            QCOMPARE(QImage::fromData(logo->asBlob()).size(), QSize(32, 24));
            // Sets the logo to fit and stores AjustarTamano as true.
            w->TxtEstrechar->click();
            QVERIFY(w->DBLogo->ajustar());
            QCOMPARE(Datos()->TEmpresa->fieldByName(QStringLiteral("AjustarTamano"))->asBoolean(), true);
            // Clears the stored logo.
            w->SpeedButton1->click();
            QVERIFY(logo->isNull());
        } else {
            QCOMPARE(g.mensajes.size(), 1);
            QCOMPARE(g.mensajes.first().texto, QStringLiteral("No se ha podido abrir la imagen."));
            QVERIFY(logo->isNull());
        }
        g.responder(true);   // discard what was typed
        w->BCancelar->click();
    }
};

// QTEST_MAIN creates the application and runs the test functions. The .moc include is needed
// because the Q_OBJECT class is in this .cpp.
QTEST_MAIN(TestEmpresas)
#include "tst_empresas.moc"
