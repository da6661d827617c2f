// The login window driven offscreen, and the permission table.
#include "app/UnidadClaves.h"
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "data/AjustesEmpresa.h"
#include "data/Claves.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "ui/Permisos.h"
#include "../support/FixturaMaestra.h"
#include "../support/ServidorDePrueba.h"
#include "../support/Soporte.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Caption of the wrong-password error that conClave expects.
const QString TituloClave = QStringLiteral("Comprobación de clave de acceso...");

// The server of the server-mode run's last master (empty in folder mode).
QString g_conexion;

// The fixture's seat on the master: its folder, or the server standing for it.
std::unique_ptr<motor::Session> sesionFixtura(const QString& carpeta)
{
    // In folder mode the session opens on the folder itself; in server mode it opens on the server
    // named by g_conexion for that folder.
    return g_conexion.isEmpty() ? abrirSesionFixtura(carpeta) : prueba::sesionEnServidor(g_conexion, carpeta);
}

// A master folder: the two master tables, the template folder, two users
// (ADM with a password, CON without), company 7 with its folder and company 8
// without one (added first). In the server-mode run the same rows on a fresh
// database, company 7 with its schema, and the program set to that server.
void crearMaestra(const QString& carpeta)
{
    // The result decides the run's mode: empty means folder mode. It is stored so that later
    // sesionFixtura calls and abrirEmpresaTitulo reach the same server.
    g_conexion = prueba::servidorNuevo();
    // The session stays open while rows are written and is closed at the end of the function.
    const auto sesion = sesionFixtura(carpeta);
    if (g_conexion.isEmpty()) {
        // Folder mode creates the master tables on disk. Server mode creates company 7's schema
        // and writes the connection into the program's ini, so the login connects there.
        crearTablasMaestras(carpeta);
    } else {
        prueba::empresaEnServidor(g_conexion, 7);
        esCadINI(ini::Red, ini::Conexion, g_conexion);
    }
    {
        motor::Table u;
        u.setFolder(carpeta);
        u.setTableName(QStringLiteral("Usuario.DB"));
        u.open();
        const struct { const char* codigo; const char* nombre; const char* tipo; const char* clave; } usuarios[] = {
            {"ADM", "Administradora", "Administrador", "secreto"},
            {"CON", "Consultas", "Consulta", ""},
        };
        for (const auto& x : usuarios) {
            u.insert();
            u.fieldByName(QStringLiteral("Codigo"))->setValue(QString::fromUtf8(x.codigo));
            u.fieldByName(QStringLiteral("Nombre"))->setValue(QString::fromUtf8(x.nombre));
            u.fieldByName(QStringLiteral("Tipo"))->setValue(QString::fromUtf8(x.tipo));
            // The Clave column holds claves::hash of the text, never the text itself.
            u.fieldByName(QStringLiteral("Clave"))->setValue(claves::hash(QString::fromUtf8(x.clave)));
            u.post();
        }
    }
    {
        motor::Table e;
        e.setFolder(carpeta);
        e.setTableName(QStringLiteral("Empresa.db"));
        e.open();
        // Company 8 goes in first so that primeraEjecucion can show the grid sorts by code and not
        // by insertion.
        const struct { int codigo; const char* nombre; } empresas[] = {{8, "Sin carpeta"}, {7, "Ventas Norte"}}; // not in code order
        for (const auto& x : empresas) {
            e.insert();
            e.fieldByName(QStringLiteral("Codigo"))->setValue(x.codigo);
            e.fieldByName(QStringLiteral("Nombre"))->setValue(QString::fromUtf8(x.nombre));
            e.fieldByName(QStringLiteral("Moneda"))->setValue(QStringLiteral("Euro"));
            // The exchange rate and FechaBaja come back in sinClave as CambioEmpresa and
            // FechaFinEjercicio.
            e.fieldByName(QStringLiteral("Cambio"))->setValue(166.386);
            e.fieldByName(QStringLiteral("FechaAlta"))->setValue(QDate(2024, 1, 1));
            e.fieldByName(QStringLiteral("FechaBaja"))->setValue(QDate(2024, 12, 31));
            e.post();
        }
    }
    // Only company 7 gets a folder; empresaSinCarpeta relies on company 8 having none.
    QDir().mkpath(carpeta + QStringLiteral("Emp7"));
    // In folder mode the company-level tables are copied from the template folder into Emp7. In
    // server mode Emp7 stays empty and only holds files such as CS.ini.
    if (g_conexion.isEmpty())
        for (const esquema::Tabla& t : esquema::tablas())
            if (t.carpeta == esquema::Carpeta::Empresa)
                motor::Database::copyFile(esquema::rutaFichero(carpeta + QStringLiteral("tablas/"), t),
                                          carpeta + QStringLiteral("Emp7/") + t.fichero);
    sesion->close();
}

// Writes the last backup date into the company folder's CS.ini, the file whose date the backup
// indicator reads.
void escribirCopia(const QString& carpetaEmpresa, const QDate& fecha)
{
    ArchivoIni cs(carpetaEmpresa + QStringLiteral("/CS.ini"));
    cs.escribeFecha(ini::CopiaSeguridad, ini::Fecha, fecha);
    cs.guardar();
}

QModelIndex fila(QTableView* v, int f) { return v->model()->index(f, 0); }

// Selects the first row whose first column equals codigo, with focus on the grid so the change
// reaches the form as a user's would, and fails the test when no row matches.
void elegirFila(QTableView* v, const QString& codigo)
{
    for (int r = 0; r < v->model()->rowCount(); ++r)
        if (v->model()->index(r, 0).data().toString() == codigo) {
            v->setFocus();
            v->selectionModel()->setCurrentIndex(fila(v, r), QItemSelectionModel::ClearAndSelect
                                                                 | QItemSelectionModel::Rows);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no row ") + codigo));
}

void dobleClic(QTableView* v, int f)
{
    // The click point is the centre of the row's first cell.
    const QPoint p = v->visualRect(fila(v, f)).center();
    // A double click is a press on the row followed by the second click.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, p);
}

} // namespace

class TestClaves : public QObject {
    Q_OBJECT
private:
    // A fresh program folder for each test, created in init and released in cleanup.
    std::unique_ptr<CarpetaPrograma> m_home;
    std::unique_ptr<TFormClaves> abrir()
    {
        auto f = std::make_unique<TFormClaves>();
        f->show();
        f->activateWindow();
        // A window that never becomes active only logs a warning, so the test goes on to its own
        // checks.
        if (!QTest::qWaitForWindowActive(f.get()))
            qWarning("login window not active");
        return f;
    }
    QString home() const { return m_home->ruta(); }

private slots:
    void init()
    {
        // Any data module left by an earlier test is destroyed and the shared state reset before
        // the new program folder is made.
        destruirDatos();
        reiniciarEstado();
        m_home = std::make_unique<CarpetaPrograma>();
    }
    void cleanup()
    {
        // Destroys the data before the program folder goes, so nothing stays open on its files.
        destruirDatos();
        m_home.reset();
    }

    // A later start tells how the last session ended.
    void sesionAnterior_data()
    {
        QTest::addColumn<QString>("cerrada"); // empty: no key (the program did not close)
        QTest::addColumn<QString>("texto");
        // A stored "0" and a missing key both read as No.
        QTest::newRow("cerrada bien") << "1" << "Se cerró correctamente: Sí";
        QTest::newRow("cerrada mal") << "0" << "Se cerró correctamente: No";
        QTest::newRow("sin cerrar") << "" << "Se cerró correctamente: No";
    }
    void sesionAnterior()
    {
        if (prueba::enModoServidor())
            QSKIP("the same in both modes");
        QFETCH(QString, cerrada);
        QFETCH(QString, texto);
        crearMaestra(home());
        {
            ArchivoIni a(rutaIniPrograma());
            // The run count is written before the window opens; the label shows it as read from
            // disk, not the incremented value.
            a.escribeEntero(ini::Aplicacion, ini::Ejecuciones, 1);
            if (!cerrada.isEmpty())
                a.escribeCadena(ini::Aplicacion, ini::CerradaBien, cerrada);
            a.guardar();
        }
        GrabadorMensajes g;
        auto f = abrir();
        QCOMPARE(f->LApagado->text(), texto);
        QVERIFY(f->LAcceso->text().startsWith(QStringLiteral("Último acceso: ")));
        QCOMPARE(f->LEjecuciones->text(), QStringLiteral("Nº Ejecuciones: 1"));
    }

    // First run with the tables next to the program: this seat holds the data.
    void primeraEjecucion()
    {
        if (prueba::enModoServidor())
            QSKIP("folders only");
        crearMaestra(home());
        GrabadorMensajes g;
        auto f = abrir();
        // With the tables next to the program this seat is the server: Servidor is 1, and the box
        // is checked and locked.
        QCOMPARE(Estado().Servidor, 1);
        QVERIFY(f->OpServidor->isChecked());
        QVERIFY(!f->OpServidor->isEnabled());
        QCOMPARE(f->LEjecuciones->text(), QStringLiteral("Nº Ejecuciones: 0"));
        // Nothing earlier to report on.
        QCOMPARE(f->LAcceso->text(), QStringLiteral("Primera sesión en este equipo"));
        QCOMPARE(f->LApagado->text(), QString());
        ArchivoIni ini(rutaIniPrograma());
        QCOMPARE(ini.leeEntero(ini::Red, ini::Servidor, 0), 1);
        // Retried because the count is written only after the login has been painted, so it may
        // not be on disk yet.
        QTRY_COMPARE(ArchivoIni(rutaIniPrograma()).leeEntero(ini::Aplicacion, ini::Ejecuciones, 0), 1);
        QCOMPARE(f->TListaUsuarios->model()->rowCount(), 2);
        QCOMPARE(f->TListaUsuarios->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
        QCOMPARE(f->TListaEmpresas->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Inicio"));
        QCOMPARE(f->TListaEmpresas->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Fin"));
        QCOMPARE(f->windowTitle(), QStringLiteral("Selección de usuario..."));
        QCOMPARE(f->LNombre->text(), QStringLiteral("Torbelin Provenda"));
        QCOMPARE(f->LVersion->text(), QStringLiteral("1.0.4.1230 (07-03-2004)"));
        // Companies in code order, whatever order they were added in.
        QAbstractItemModel* m = f->TListaEmpresas->model();
        QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("7"));
        QCOMPARE(m->data(m->index(1, 0)).toString(), QStringLiteral("8"));
        // The blink timer stays off when the master folder is found, unlike in sinCarpetaMaestra.
        QVERIFY(!f->TTemporizador->isActive());
        QVERIFY(g.mensajes.isEmpty());
    }

    // The run is counted once, on disk as soon as the login has been painted
    // (a seat killed while the login is open keeps it), also by a login
    // closed before it was ever painted.
    void ejecucionContada_data()
    {
        QTest::addColumn<bool>("mostrar");
        QTest::addColumn<bool>("cancelar");
        QTest::newRow("pintado, sigue abierto") << true << false;
        QTest::newRow("pintado y cancelado") << true << true;
        QTest::newRow("cancelado sin pintar") << false << true;
        QTest::newRow("destruido sin pintar") << false << false;
    }
    void ejecucionContada()
    {
        if (prueba::enModoServidor())
            QSKIP("the same in both modes");
        QFETCH(bool, mostrar);
        QFETCH(bool, cancelar);
        crearMaestra(home());
        {
            ArchivoIni a(rutaIniPrograma());
            a.escribeEntero(ini::Aplicacion, ini::Ejecuciones, 41);
            a.guardar();
        }
        // Opens the ini anew on each call so it reads what is on disk, not a cached copy.
        auto ejecuciones = [] { return ArchivoIni(rutaIniPrograma()).leeEntero(ini::Aplicacion, ini::Ejecuciones, 0); };
        GrabadorMensajes g;
        {
            // Without mostrar the form is built but never shown, so it is never painted.
            auto f = mostrar ? abrir() : std::make_unique<TFormClaves>();
            QCOMPARE(f->LEjecuciones->text(), QStringLiteral("Nº Ejecuciones: 41"));
            if (mostrar)
                QTRY_COMPARE(ejecuciones(), 42);
            if (cancelar)
                f->BCancelar->click();
            // Lets queued work run before the form is destroyed at the end of the block.
            QCoreApplication::processEvents();
        }
        // 41 becomes 42 in all four rows: once, and also when the form is cancelled or destroyed
        // before it was painted.
        QCOMPARE(ejecuciones(), 42);
        QVERIFY(g.mensajes.isEmpty());
    }

    // The data on a server folder: read from there, OpServidor cleared.
    void datosEnServidor()
    {
        if (prueba::enModoServidor())
            QSKIP("folders only");
        // The temporary folder stands for the server's shared folder and is removed when the test
        // ends.
        QTemporaryDir servidor;
        // A trailing slash is added because the path is joined with file and folder names further
        // on.
        const QString ruta = servidor.path() + QLatin1Char('/');
        crearMaestra(ruta);
        // Servidor 0 plus RutaServidor make this seat read the master tables from that folder.
        esEntINI(ini::Red, ini::Servidor, 0);
        esCadINI(ini::Red, ini::RutaServidor, ruta);
        GrabadorMensajes g;
        auto f = abrir();
        QVERIFY(!f->OpServidor->isChecked());
        QCOMPARE(f->TListaUsuarios->model()->rowCount(), 2);
        elegirFila(f->TListaUsuarios, QStringLiteral("CON"));
        elegirFila(f->TListaEmpresas, QStringLiteral("7"));
        f->BAceptar->click();
        QVERIFY(g.mensajes.isEmpty());
        QCOMPARE(Estado().CodigoEmpresa, 7);
        // Canonical paths are compared so symbolic links or a trailing slash do not make equal
        // folders differ.
        QCOMPARE(QDir(Datos()->DB->path()).canonicalPath(), QDir(ruta + QStringLiteral("Emp7")).canonicalPath());
        // Closes the data before the temporary folder is deleted at the end of the scope.
        destruirDatos();
    }

    // A user without a password logs in by double-clicking the company.
    void sinClave()
    {
        crearMaestra(home());
        GrabadorMensajes g;
        auto f = abrir();
        elegirFila(f->TListaUsuarios, QStringLiteral("CON"));
        // The Plata base marks a user without a password; conClave sees ClaveConClave for one with
        // a password.
        QCOMPARE(f->TxtClave->palette().color(QPalette::Base), colores::Plata);
        elegirFila(f->TListaEmpresas, QStringLiteral("7"));
        dobleClic(f->TListaEmpresas, f->TListaEmpresas->currentIndex().row());
        QVERIFY(g.mensajes.isEmpty());
        QVERIFY(f->ClaveCorrecta);
        // false means the program goes on after an accepted login.
        QVERIFY(!f->terminarAplicacion());
        QCOMPARE(f->result(), int(QDialog::Accepted));
        QVERIFY(!f->isVisible());
        QCOMPARE(Estado().TipoUsuario, QStringLiteral("Consulta"));
        QCOMPARE(Estado().CodigoUsuario, QStringLiteral("CON"));
        // Other seats see this one by its program user from now on.
        QCOMPARE(Datos()->Session1->userName(), QStringLiteral("Consultas"));
        QStringList puestos;
        // Collects each connected seat's user; only this seat is expected, under the program
        // user's name.
        for (const motor::Session::SeatInfo& p : Datos()->Session1->connectedSeats())
            puestos << p.usuario;
        QCOMPARE(puestos, QStringList{QStringLiteral("Consultas")});
        QCOMPARE(Estado().CodigoEmpresa, 7);
        QCOMPARE(Estado().NombreEmpresa, QStringLiteral("Ventas Norte"));
        QCOMPARE(Estado().CambioEmpresa, 166.386);
        QCOMPARE(Estado().FechaFinEjercicio, QDate(2024, 12, 31));
        // The choices are saved to the ini, where recordados shows they are read back to preselect
        // the rows.
        ArchivoIni ini(rutaIniPrograma());
        QCOMPARE(ini.leeCadena(ini::Usuario, ini::Codigo, QString()), QStringLiteral("CON"));
        QCOMPARE(ini.leeCadena(ini::Usuario, ini::Tipo, QString()), QStringLiteral("Consulta"));
        QCOMPARE(ini.leeEntero(ini::Empresa, ini::Codigo, 0), 7);
        QVERIFY(Datos()->DB->isOpen());
    }

    // With a password: Enter in the companies grid goes to the password box,
    // a wrong password is refused and kept selected, the right one logs in.
    void conClave()
    {
        crearMaestra(home());
        GrabadorMensajes g;
        auto f = abrir();
        elegirFila(f->TListaUsuarios, QStringLiteral("ADM"));
        QCOMPARE(f->TxtClave->palette().color(QPalette::Base), colores::ClaveConClave);
        // Return in the users grid moves focus to the companies grid.
        QTest::keyClick(f->TListaUsuarios, Qt::Key_Return);
        QVERIFY(f->TListaEmpresas->hasFocus());
        elegirFila(f->TListaEmpresas, QStringLiteral("7"));
        // With a password set, Return in the companies grid goes to the password box instead of
        // logging in.
        QTest::keyClick(f->TListaEmpresas, Qt::Key_Return);
        QVERIFY(f->TxtClave->hasFocus());
        QVERIFY(g.mensajes.isEmpty());

        // Differs from the stored password only in the case of its first letter, so the check is
        // case-sensitive.
        QTest::keyClicks(f->TxtClave, QStringLiteral("Secreto"));
        bool focoDuranteMensaje = false;
        // The hook runs when the message is shown and only sets the flag.
        g.alMostrar = [&](const MensajeGrabado&) { focoDuranteMensaje = true; };
        QTest::keyClick(f->TxtClave, Qt::Key_Return);
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Error, TituloClave,
                                                  QStringLiteral("Clave incorrecta para el usuario actual."))});
        QVERIFY(focoDuranteMensaje);
        QVERIFY(f->isVisible());
        QVERIFY(!f->ClaveCorrecta);
        QVERIFY(f->TxtClave->hasFocus());
        QCOMPARE(f->TxtClave->text(), QStringLiteral("Secreto"));
        // The whole text is left selected, so the next typing replaces it.
        QCOMPARE(f->TxtClave->selectedText(), QStringLiteral("Secreto"));
        QCOMPARE(Estado().TipoUsuario, QString());

        g.limpiar();
        QTest::keyClicks(f->TxtClave, QStringLiteral("secreto")); // replaces the selection
        QTest::keyClick(f->TxtClave, Qt::Key_Return);
        QVERIFY(g.mensajes.isEmpty());
        QVERIFY(f->ClaveCorrecta);
        QVERIFY(!f->isVisible());
        QCOMPARE(Estado().TipoUsuario, QStringLiteral("Administrador"));
        QCOMPARE(Estado().CodigoEmpresa, 7);
    }

    // The remembered user and company are preselected.
    void recordados()
    {
        crearMaestra(home());
        esCadINI(ini::Usuario, ini::Codigo, QStringLiteral("CON"));
        // Company 8 is preselected even though it has no folder; preselection needs only its row.
        esEntINI(ini::Empresa, ini::Codigo, 8);
        auto f = abrir();
        // The form's user table is also positioned on the remembered user, not only the grid.
        QCOMPARE(f->TTabla->fieldByName(QStringLiteral("Codigo"))->asString(), QStringLiteral("CON"));
        QCOMPARE(f->TListaUsuarios->currentIndex().data().toString(), QStringLiteral("CON"));
        QCOMPARE(f->TListaEmpresas->currentIndex().data().toString(), QStringLiteral("8"));
    }

    // A company whose folder is missing: the message, no company, the login ends.
    void empresaSinCarpeta()
    {
        crearMaestra(home());
        GrabadorMensajes g;
        auto f = abrir();
        elegirFila(f->TListaUsuarios, QStringLiteral("CON"));
        elegirFila(f->TListaEmpresas, QStringLiteral("8"));
        f->BAceptar->click();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Error, QStringLiteral("Abrir empresa..."),
                                                  QStringLiteral("Debe crear los ficheros de la empresa antes de abrirla."))});
        // No company is open, yet ClaveCorrecta stays true and the login closes; the ini still
        // remembers company 8.
        QCOMPARE(Estado().CodigoEmpresa, app::SinEmpresa);
        QCOMPARE(Estado().NombreEmpresa, QString());
        QVERIFY(f->ClaveCorrecta);
        QVERIFY(!f->isVisible());
        QCOMPARE(ArchivoIni(rutaIniPrograma()).leeEntero(ini::Empresa, ini::Codigo, 0), 8);
    }

    // No company at all: the login goes on with its warning.
    void sinEmpresas()
    {
        crearMaestra(home());
        {
            // The session and table live only in this block, so they are closed before the login
            // opens.
            const auto sesion = sesionFixtura(home());
            motor::Table e;
            e.setFolder(home());
            e.setTableName(QStringLiteral("Empresa.db"));
            e.open();
            // Removes every company row until the table is empty.
            while (!e.isEmpty())
                e.remove();
        }
        GrabadorMensajes g;
        auto f = abrir();
        elegirFila(f->TListaUsuarios, QStringLiteral("CON"));
        // No company row exists to select; Aceptar still logs the user in and warns.
        f->BAceptar->click();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Atencion, QStringLiteral("No hay empresas..."),
                                                  QStringLiteral("Debe crear una empresa y abrirla para poder trabajar."))});
        QVERIFY(!f->isVisible());
        QCOMPARE(Estado().TipoUsuario, QStringLiteral("Consulta"));
    }

    // The master folder cannot be found: only BRuta and Cancelar stay useful.
    void sinCarpetaMaestra()
    {
        if (prueba::enModoServidor())
            QSKIP("folders only");
        esEntINI(ini::Red, ini::Servidor, 0);
        // A path under the program folder that is never created.
        esCadINI(ini::Red, ini::RutaServidor, home() + QStringLiteral("noesta/"));
        auto f = abrir();
        // No data module exists when the master folder is missing.
        QVERIFY(!Datos());
        QVERIFY(!f->BAceptar->isEnabled());
        QVERIFY(!f->TxtClave->isEnabled());
        QVERIFY(!f->TListaUsuarios->isEnabled());
        QVERIFY(!f->TListaEmpresas->isEnabled());
        QVERIFY(f->BRuta->isEnabled());
        QVERIFY(f->BCancelar->isEnabled());
        QCOMPARE(f->PanelBE->text(), QStringLiteral("ATENCIÓN: la ruta del servidor [  ") + home()
                                         + QStringLiteral("noesta/  ] no se encuentra."));
        QVERIFY(f->TTemporizador->isActive());
        QCOMPARE(f->TTemporizador->interval(), 500);
        // It blinks: red, then the window colour.
        QTRY_COMPARE_WITH_TIMEOUT(f->LI->color(), colores::Rojo, 1500);
        QTRY_COMPARE_WITH_TIMEOUT(f->LI->color(), f->palette().color(QPalette::Window), 1500);
        f->BCancelar->click();
        QVERIFY(f->terminarAplicacion());
        QVERIFY(!f->isVisible());
    }

    void indicadorCopia_data()
    {
        QTest::addColumn<int>("dias"); // -1: no CS.ini
        QTest::addColumn<QColor>("color");
        // Together the rows give 0 to 2 days green, 3 yellow, 5 to 9 purple, and 10 or more or no
        // file red; the exact 5 and 10 rows pin where the colour changes.
        QTest::newRow("sin CS.ini") << -1 << colores::Rojo;
        QTest::newRow("hoy") << 0 << colores::Verde;
        QTest::newRow("ayer") << 1 << colores::Verde;
        QTest::newRow("2 días") << 2 << colores::Verde;
        QTest::newRow("3 días") << 3 << colores::Amarillo;
        QTest::newRow("exactamente 5") << 5 << colores::Purpura;
        QTest::newRow("9 días") << 9 << colores::Purpura;
        QTest::newRow("exactamente 10") << 10 << colores::Rojo;
        QTest::newRow("40 días") << 40 << colores::Rojo;
    }
    void indicadorCopia()
    {
        if (prueba::enModoServidor())
            QSKIP("the same in both modes");
        QFETCH(int, dias);
        QFETCH(QColor, color);
        crearMaestra(home());
        if (dias >= 0)
            escribirCopia(home() + QStringLiteral("Emp7"), QDate::currentDate().addDays(-dias));
        auto f = abrir();
        // Selecting 8 first makes choosing 7 a real row change, even when 7 was already
        // preselected.
        elegirFila(f->TListaEmpresas, QStringLiteral("8"));
        elegirFila(f->TListaEmpresas, QStringLiteral("7"));
        QCOMPARE(f->LI->color(), color);
        // With no file the panel says so; otherwise 0 reads "hoy", 1 singular, and more uses the
        // count, for example "hace 9 días".
        if (dias < 0)
            QCOMPARE(f->PanelBE->text(), QStringLiteral("No existe información sobre copia de seguridad de esta empresa."));
        else
            QCOMPARE(f->PanelBE->text(),
                     QStringLiteral("La última copia de seguridad de esta empresa la realizó ")
                         + (dias == 0   ? QStringLiteral("hoy")
                            : dias == 1 ? QStringLiteral("hace 1 día")
                                        : QStringLiteral("hace %1 días").arg(dias)));
    }

    // On a server seat the indicator reads the company's record on the
    // server, which every seat's backup writes, never a folder of its own.
    void indicadorCopiaEnServidor_data()
    {
        QTest::addColumn<int>("servidor");   // days since the server's record; -1: none
        QTest::addColumn<QString>("texto");
        QTest::newRow("registro de hoy, carpeta antigua")
            << 0 << "La última copia de seguridad de esta empresa la realizó hoy";
        QTest::newRow("sin registro, carpeta de hoy")
            << -1 << "No existe información sobre copia de seguridad de esta empresa.";
    }
    void indicadorCopiaEnServidor()
    {
        if (!prueba::enModoServidor())
            QSKIP("a server seat's case");
        QFETCH(int, servidor);
        QFETCH(QString, texto);
        crearMaestra(home());
        // A local file of this seat that must not be taken for the company's.
        escribirCopia(home() + QStringLiteral("Emp7"), QDate::currentDate().addDays(servidor < 0 ? 0 : -40));
        if (servidor >= 0) {
            const auto s = sesionFixtura(home());
            // The callback gets a path through the session, and CS.ini is written in that path's
            // folder.
            ajustes::cambia(home() + QStringLiteral("Emp7"), ini::ArchivoCopia, [&](const QString& ruta) {
                escribirCopia(QFileInfo(ruta).path(), QDate::currentDate().addDays(-servidor));
            }, s.get());
            s->close();
        }
        auto f = abrir();
        elegirFila(f->TListaEmpresas, QStringLiteral("8"));
        elegirFila(f->TListaEmpresas, QStringLiteral("7"));
        QCOMPARE(f->PanelBE->text(), texto);
        // Red when the server has no record, green for a record from today.
        QCOMPARE(f->LI->color(), servidor < 0 ? colores::Rojo : colores::Verde);
    }

    // BRuta: a folder without the tables, a local folder, a network folder.
    void cambiarRuta_data()
    {
        QTest::addColumn<bool>("conTablas");
        QTest::addColumn<bool>("deRed");
        QTest::newRow("sin tablas") << false << true;
        QTest::newRow("local") << true << false;
        QTest::newRow("red") << true << true;
    }
    void cambiarRuta()
    {
        if (prueba::enModoServidor())
            QSKIP("folders only");
        QFETCH(bool, conTablas);
        QFETCH(bool, deRed);
        crearMaestra(home());
        QTemporaryDir servidor;
        const QString ruta = servidor.path();
        if (conTablas) {
            QDir().mkpath(ruta + QStringLiteral("/Tablas"));
            // The file is empty and named in capitals under "Tablas"; only its presence is needed.
            QFile db(ruta + QStringLiteral("/Tablas/COMERCIAL.DB")); // names ignore case
            QVERIFY(db.open(QIODevice::WriteOnly));
        }
        GrabadorMensajes g;
        auto f = abrir();
        QString probada;
        // These hooks replace the folder dialog and the network check, so no dialog opens; probada
        // records which path was tested.
        f->elegirCarpeta = [&] { return ruta; };
        f->esRutaDeRed = [&](const QString& r) { probada = r; return deRed; };
        f->BRuta->click();
        // The "nada" default shows whether BRuta wrote RutaServidor at all.
        const QString guardada = leCadINI(ini::Red, ini::RutaServidor, QStringLiteral("nada"));
        // No tables: a warning, the window stays open and nothing is saved.
        if (!conTablas) {
            QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Atencion, QStringLiteral("Ruta no válida..."),
                                                      QStringLiteral("No se ha encontrado la base de datos en la ruta: \n\n")
                                                          + ruta + QStringLiteral("\n\nCompruebe que el servidor está activo y en red."))});
            QVERIFY(f->isVisible());
            QCOMPARE(guardada, QStringLiteral("nada"));
        } else if (!deRed) {
            QCOMPARE(probada, ruta);
            QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Error, QStringLiteral("Error en la ruta..."),
                                                      QStringLiteral("La ruta seleccionada: \n\n") + ruta
                                                          + QStringLiteral("\n\n no es una carpeta de red: elija la carpeta compartida "
                                                                           "del servidor montada en este equipo (NFS, SMB...)."))});
            QVERIFY(f->isVisible());
            QVERIFY(!f->terminarAplicacion());
            QCOMPARE(guardada, QStringLiteral("nada"));
        } else {
            QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Atención..."),
                                                      QStringLiteral("La aplicación se cerrará para que los cambios tengan efecto."))});
            // A network folder with tables is saved with a trailing slash and the program is set
            // to close so the change takes effect.
            QCOMPARE(guardada, ruta + QLatin1Char('/'));
            QCOMPARE(Estado().Servidor, 1); // unchanged
            QVERIFY(f->terminarAplicacion());
            QVERIFY(!f->isVisible());
        }
    }

    void permisos_data()
    {
        // Columns: Administrador, Consulta, Consulta/Modific., Listados, Restringido, Totales.
        QTest::addColumn<QString>("clase");
        QTest::addColumn<QString>("permitidos");
        // Each character of permitidos is one user type, in the order of tipos, with '1' meaning
        // allowed; for example "111101" refuses only Restringido.
        QTest::newRow("usuarios") << "usuarios" << "100000";
        QTest::newRow("consulta") << "consulta" << "111101";
        QTest::newRow("modificacion") << "modificacion" << "101001";
        QTest::newRow("altas/bajas") << "altas/bajas" << "101001";
        QTest::newRow("localizar") << "localizar" << "111111";
        QTest::newRow("zoom") << "zoom" << "111111";
    }
    void permisos()
    {
        if (prueba::enModoServidor())
            QSKIP("the same in both modes");
        QFETCH(QString, clase);
        QFETCH(QString, permitidos);
        const QStringList tipos = {"Administrador", "Consulta", "Consulta/Modific.", "Listados", "Restringido", "Totales"};
        // A company name is set so that a missing company cannot be what refuses the check.
        Estado().NombreEmpresa = QStringLiteral("Ventas Norte");
        for (int i = 0; i < tipos.size(); ++i) {
            Estado().TipoUsuario = tipos[i];
            GrabadorMensajes g;
            const bool esperado = permitidos[i] == QLatin1Char('1');
            // false as the second argument means a company must be open, as permisosSinEmpresa
            // shows.
            QCOMPARE(ComprobarUsuario(clase, false), esperado);
            const QStringList msgs = esperado ? QStringList()
                : QStringList{mensaje(TipoMensaje::Error, QStringLiteral("Permiso restringido..."),
                                      QStringLiteral("No tiene permiso para ejecutar esta opción."))};
            QCOMPARE(g.resumen(), msgs);
        }
    }

    void permisosSinEmpresa()
    {
        if (prueba::enModoServidor())
            QSKIP("the same in both modes");
        Estado().TipoUsuario = QStringLiteral("Administrador");
        GrabadorMensajes g;
        // With no company name, even an administrator gets the open-company warning.
        QVERIFY(!ComprobarUsuario(QStringLiteral("zoom"), false));
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Atencion, QStringLiteral("Abrir empresa..."),
                                                  QStringLiteral("Abra una empresa para introducir datos."))});
        g.limpiar();
        // With true the missing company is not checked; the user type still is, so Listados is
        // refused with the permission error.
        QVERIFY(ComprobarUsuario(QStringLiteral("usuarios"), true));
        Estado().TipoUsuario = QStringLiteral("Listados");
        QVERIFY(!ComprobarUsuario(QStringLiteral("altas/bajas"), true));
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Error, QStringLiteral("Permiso restringido..."),
                                                  QStringLiteral("No tiene permiso para ejecutar esta opción."))});
    }

    // Opening a company sets the main window's caption.
    void abrirEmpresaTitulo()
    {
        crearMaestra(home());
        // Servidor and the fixture's connection let crearDatos reach the same master in both
        // modes.
        Estado().Servidor = 1;
        Estado().ConexionServidor = g_conexion;
        crearDatos();
        QWidget principal;
        principal.setWindowTitle(QStringLiteral("Menú Principal - Gestión de productos"));
        // The window is unset again before it goes out of scope at the end of the test.
        ponerVentanaPrincipal(&principal);
        QVERIFY(AbrirEmpresa(7));
        QCOMPARE(principal.windowTitle(), QStringLiteral("7 - Ventas Norte"));
        // Company 99 has no row, so the call fails and the open company stays 7.
        QVERIFY(!AbrirEmpresa(99)); // no such company: nothing changes
        QCOMPARE(Estado().CodigoEmpresa, 7);
        ponerVentanaPrincipal(nullptr);
        // Pops any override cursors left pushed, so later tests start with none.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
};

QTEST_MAIN(TestClaves)
#include "tst_claves_login.moc"
