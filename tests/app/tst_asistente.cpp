// The data-folder assistant driven offscreen: each road to a folder, the
// refusals on the way, and what it leaves in the settings file.
#include "app/AsistenteInicio.h"
#include "cli/HerramientaDatos.h"
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "data/Claves.h"
#include "engine/Motor.h"
#include "tools/UnidadConfiguracion.h"
#include "../support/Soporte.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString TituloError = QStringLiteral("Error...");

// The stored password of a user of a master folder.
QVariant claveDe(const QString& carpeta, const QString& codigo)
{
    // Opens the folder's Usuario.DB through the engine and moves to the row whose Codigo matches;
    // the folder must end in a slash, as every caller passes it.
    motor::Table t;
    t.setFolder(carpeta);
    t.setTableName(QStringLiteral("Usuario.DB"));
    t.open();
    // With no such row a marker text is returned instead of reading Clave from no row, so a failed
    // check prints something readable.
    if (!t.locate(QStringLiteral("Codigo"), codigo))
        return QStringLiteral("<sin usuario>");
    return t.fieldByName(QStringLiteral("Clave"))->value();
}

// The lock test answers what a test wants while the object lives.
struct Bloqueos {
    // A fixed answer is wrapped into a function that ignores the folder it is asked about.
    explicit Bloqueos(plataforma::PruebaBloqueos r) : Bloqueos([r](const QString&) { return r; }) {}
    // The hook in place is copied into anterior before the body replaces it, so the destructor can
    // put it back.
    explicit Bloqueos(std::function<plataforma::PruebaBloqueos(const QString&)> f)
        : anterior(AsistenteInicio::probarBloqueos())
    {
        AsistenteInicio::probarBloqueos() = std::move(f);
    }
    // Restoring here keeps a test's answer from leaking into later tests, even when a failed
    // QVERIFY leaves the test early; objects made later in a test are restored first.
    ~Bloqueos() { AsistenteInicio::probarBloqueos() = anterior; }
    std::function<plataforma::PruebaBloqueos(const QString&)> anterior;
};

// Locks that work on a local ext4 disk with no mount option, for tests that are not about locks
// and only need the assistant to go past its lock check.
plataforma::PruebaBloqueos bloqueosQueFuncionan()
{
    return {plataforma::Bloqueos::Funcionan, QStringLiteral("ext4"), {}};
}

// A master folder made by the data tool, as a seat that set up the share would.
void crearMaestra(const QString& carpeta)
{
    // Only the folder is set; every other option of the tool keeps its default, giving the same
    // master folder the command line would.
    herramienta::OpcionesCrear o;
    o.carpeta = carpeta;
    herramienta::crear(o);
}

void pulsarSiguiente(AsistenteInicio& a)
{
    // On a commit page QWizard shows the commit button in place of Next, so the one that is on
    // screen is the one clicked.
    QAbstractButton* b = a.button(a.currentPage()->isCommitPage() ? QWizard::CommitButton : QWizard::NextButton);
    // A hidden or disabled button fails the check here instead of being clicked with no effect.
    QVERIFY(b->isVisible() && b->isEnabled());
    b->click();
}

} // namespace

class TstAsistente : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function: a program folder of its own, a fresh place for the folders a
    // test chooses, and the application state reset, so no test sees another's settings file.
    void init()
    {
        m_programa = std::make_unique<CarpetaPrograma>();
        m_carpetas = std::make_unique<QTemporaryDir>();
        reiniciarEstado();
        // Checked after everything is made so that a failed temporary folder stops the test before
        // any folder path is built from it.
        QVERIFY(m_carpetas->isValid());
    }
    void cleanup()
    {
        // Dialogs a failed test left open are closed before the folders they may point to are
        // removed.
        cerrarDialogos();
        m_programa.reset();
        m_carpetas.reset();
    }

    // Qt's buttons speak Spanish whatever catalogue is loaded.
    void botonesEnEspanol()
    {
        // The texts are read straight from the wizard; it need not be shown for them.
        AsistenteInicio a;
        QCOMPARE(a.windowTitle(), QStringLiteral("Asistente de la carpeta de datos"));
        QCOMPARE(a.buttonText(QWizard::NextButton), QStringLiteral("&Siguiente >"));
        QCOMPARE(a.buttonText(QWizard::BackButton), QStringLiteral("< &Atrás"));
        QCOMPARE(a.buttonText(QWizard::CommitButton), QStringLiteral("&Crear"));
        QCOMPARE(a.buttonText(QWizard::FinishButton), QStringLiteral("&Finalizar"));
        QCOMPARE(a.buttonText(QWizard::CancelButton), QStringLiteral("Cancelar"));
    }

    // A new empty folder: the password twice, then the login's settings.
    void nuevaVaciaConClave()
    {
        // Every message box is recorded instead of shown, so an empty summary later proves no box
        // came up.
        GrabadorMensajes mensajes;
        Bloqueos bloqueos(bloqueosQueFuncionan());
        // The space in the name checks that paths with spaces get through.
        const QString carpeta = trabajo() + QStringLiteral("/datos nuevos");
        AsistenteInicio a;
        a.show();
        a.OpNueva->setChecked(true);
        pulsarSiguiente(a);
        // currentId is compared as int because the page ids are an enum.
        QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaNueva));
        a.TxtCarpetaNueva->setText(carpeta);
        // An empty folder leads on to the password page instead of creating the folder at once.
        a.OpVacia->setChecked(true);
        pulsarSiguiente(a);
        QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaClave));
        QVERIFY(!QFile::exists(carpeta + QStringLiteral("/Empresa.db")));   // nothing made before the password
        // A password with a non-ASCII letter and a space, to check it is stored and verified as
        // written.
        a.TxtClave->setText(QStringLiteral("peña 2004"));
        a.TxtClave2->setText(QStringLiteral("peña 2004"));
        pulsarSiguiente(a);
        QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaFin));
        QVERIFY(mensajes.resumen().isEmpty());
        // Both password fields are cleared once the folder is made, so the text does not stay in
        // the wizard.
        QVERIFY(a.TxtClave->text().isEmpty() && a.TxtClave2->text().isEmpty());
        // The folder was typed without a final slash; the summary shows it with one, the same form
        // the settings file gets.
        QCOMPARE(a.LResumen->text(),
                 QStringLiteral("Se ha creado la carpeta de datos:\n\n%1/\n\nEntre como usuario ADM (Administrador) con la "
                                "clave que ha escrito.\n\nPulse Finalizar para guardar la configuración.")
                     .arg(carpeta));
        // After creation there is no going back to the pages that would make the folder again.
        QVERIFY(!a.button(QWizard::BackButton)->isEnabled() || !a.button(QWizard::BackButton)->isVisible());
        QVERIFY(!QFile::exists(rutaIniPrograma()));   // nothing written before Finalizar
        a.button(QWizard::FinishButton)->click();
        QCOMPARE(a.result(), int(QDialog::Accepted));

        QVERIFY(asistente::esCarpetaMaestra(carpeta));
        // An empty folder gets no company subfolder, unlike the demo one.
        QVERIFY(!QFileInfo::exists(carpeta + QStringLiteral("/Emp1")));
        // The slash is added because claveDe builds the table path from a folder that ends in one.
        const QVariant clave = claveDe(carpeta + QLatin1Char('/'), QStringLiteral("ADM"));
        QVERIFY(claves::verifica(clave, QStringLiteral("peña 2004")));
        QVERIFY(!clave.toString().contains(QStringLiteral("peña")));   // stored hashed
        const ArchivoIni f(rutaIniPrograma());
        // Servidor=0 with a path means this seat works with the shared folder named in Ruta
        // Servidor.
        QCOMPARE(f.leeEntero(ini::Red, ini::Servidor, -1), 0);
        QCOMPARE(f.leeCadena(ini::Red, ini::RutaServidor, {}), carpeta + QLatin1Char('/'));
        QCOMPARE(f.leeCadena(ini::Usuario, ini::Codigo, {}), QStringLiteral("ADM"));
        // No company is stored for an empty folder, so the login has none to open.
        QVERIFY(!f.existe(ini::Empresa, ini::Codigo));
        // With the settings written, start-up no longer needs to ask for a folder.
        QVERIFY(!asistente::faltaCarpetaMaestra());
    }

    // The password page refuses two different texts, and an empty one unless
    // the user says Yes to the question (No is its default).
    void claveDelAdministrador_data()
    {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("repetida");
        // Answers queued for the questions the page may ask, in the order they are asked.
        QTest::addColumn<QList<bool>>("respuestas");
        QTest::addColumn<QStringList>("esperados");
        QTest::addColumn<bool>("creada");
        const QString distintas = mensaje(TipoMensaje::Error, TituloError,
                                          "Las dos claves no coinciden. Escriba la misma clave en los dos campos.");
        const QString vacia = mensaje(TipoMensaje::No, QStringLiteral("Atención..."),
                                      "No ha escrito ninguna clave: cualquiera podrá entrar como administrador (ADM) "
                                      "sin clave.\n\n¿Desea dejar el administrador sin clave?");
        // Each refused row expects exactly one box and no folder; creada is true only for the last
        // row.
        QTest::newRow("distintas") << "clave1" << "clave2" << QList<bool>{} << QStringList{distintas} << false;
        QTest::newRow("solo la primera") << "clave1" << "" << QList<bool>{} << QStringList{distintas} << false;
        QTest::newRow("solo la segunda") << "" << "clave1" << QList<bool>{} << QStringList{distintas} << false;
        // Differing only in case is still different: the two texts are compared exactly.
        QTest::newRow("mayúsculas") << "Clave" << "clave" << QList<bool>{} << QStringList{distintas} << false;
        // No answer queued: the recorded box takes its default, No, so the page stays put as with
        // an explicit No.
        QTest::newRow("vacía, por defecto No") << "" << "" << QList<bool>{} << QStringList{vacia} << false;
        QTest::newRow("vacía, No") << "" << "" << QList<bool>{false} << QStringList{vacia} << false;
        QTest::newRow("vacía, Sí") << "" << "" << QList<bool>{true} << QStringList{vacia} << true;
    }
    void claveDelAdministrador()
    {
        QFETCH(QString, clave);
        QFETCH(QString, repetida);
        QFETCH(QList<bool>, respuestas);
        QFETCH(QStringList, esperados);
        QFETCH(bool, creada);
        GrabadorMensajes mensajes;
        // Answers are queued before the wizard opens so they are there when the question comes.
        for (bool r : respuestas)
            mensajes.responder(r);
        Bloqueos bloqueos(bloqueosQueFuncionan());
        const QString carpeta = trabajo() + QStringLiteral("/vacia");
        AsistenteInicio a;
        a.show();
        // No option is set: the start page's default is a new folder, and the new-folder page's
        // default is an empty one, which is why the password page follows.
        pulsarSiguiente(a);
        a.TxtCarpetaNueva->setText(carpeta);
        pulsarSiguiente(a);
        QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaClave));
        a.TxtClave->setText(clave);
        a.TxtClave2->setText(repetida);
        pulsarSiguiente(a);
        QCOMPARE(mensajes.resumen(), esperados);
        // A refusal keeps the wizard on the password page; only an accepted password moves it to
        // the end.
        QCOMPARE(a.currentId(), int(creada ? AsistenteInicio::PaginaFin : AsistenteInicio::PaginaClave));
        // The folder is made only when the password is accepted, never on a refusal.
        QCOMPARE(asistente::esCarpetaMaestra(carpeta), creada);
        if (creada) {
            // With Yes to the empty password, ADM is stored with no password and the summary says
            // so.
            QVERIFY(!claves::tieneClave(claveDe(carpeta + QLatin1Char('/'), QStringLiteral("ADM"))));
            QVERIFY(a.LResumen->text().contains(QStringLiteral("Entre como usuario ADM (Administrador), sin clave.")));
        } else {
            // Focus returns to the first password field; offscreen the window may not be active,
            // so focus is only required when it is.
            QVERIFY(a.TxtClave->hasFocus() || !a.isActiveWindow());
        }
        // Finish is never clicked here, so no settings file is written in any row.
        QVERIFY(!QFile::exists(rutaIniPrograma()));
    }

    // A new folder with the demo company: the same tool as the command line.
    void nuevaConDemostracion()
    {
        GrabadorMensajes mensajes;
        Bloqueos bloqueos(bloqueosQueFuncionan());
        const QString carpeta = trabajo() + QStringLiteral("/demo");
        AsistenteInicio a;
        a.show();
        pulsarSiguiente(a);
        a.TxtCarpetaNueva->setText(carpeta);
        // Choosing the demo makes the new-folder page the commit page: there is no password page,
        // and ADM is left without one.
        a.OpDemo->setChecked(true);
        QVERIFY(a.currentPage()->isCommitPage());
        pulsarSiguiente(a);
        QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaFin));
        QVERIFY(mensajes.resumen().isEmpty());
        // The present company in euros first (the one the login opens), then the 2004 one.
        QVERIFY(QFileInfo(carpeta + QStringLiteral("/Emp1")).isDir());
        QVERIFY(QFileInfo(carpeta + QStringLiteral("/Emp2")).isDir());
        QVERIFY(!claves::tieneClave(claveDe(carpeta + QLatin1Char('/'), QStringLiteral("ADM"))));
        // The busy cursor set while the demo is built must be gone afterwards.
        QVERIFY(!QApplication::overrideCursor());
        a.button(QWizard::FinishButton)->click();
        const ArchivoIni f(rutaIniPrograma());
        QCOMPARE(f.leeCadena(ini::Red, ini::RutaServidor, {}), carpeta + QLatin1Char('/'));
        // The demo's first company is stored so the login opens it, along with both euro settings
        // for amounts.
        QCOMPARE(f.leeEntero(ini::Empresa, ini::Codigo, 0), 1);
        QCOMPARE(f.leeCadena(ini::Usuario, ini::Codigo, {}), QStringLiteral("ADM"));
        QVERIFY(f.leeBooleano(ini::Aplicacion, ini::MostrarImportesEuros, false));
        QVERIFY(f.leeBooleano(ini::Aplicacion, ini::IntroducirImportesEuros, false));
    }

    // A new folder is refused where data already is, and where locks fail.
    void nuevaRechazada()
    {
        GrabadorMensajes mensajes;
        // The trailing slash is kept as typed, and the message shows the folder exactly this way.
        const QString ocupada = trabajo() + QStringLiteral("/ocupada/");
        // No lock hook is installed for this first half; the folder is refused because it already
        // holds data.
        crearMaestra(ocupada);
        AsistenteInicio a;
        a.show();
        pulsarSiguiente(a);
        a.TxtCarpetaNueva->setText(ocupada);
        a.OpDemo->setChecked(true);
        pulsarSiguiente(a);
        QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaNueva));
        QCOMPARE(mensajes.resumen(),
                 QStringList{mensaje(TipoMensaje::Error, TituloError,
                                     "La carpeta '" + ocupada + "' ya contiene una carpeta de datos.\n\nElija otra carpeta, "
                                     "o vuelva atrás y elija «Usar una carpeta compartida existente» para trabajar con ella.")});
        // The refused demo adds no company to the folder that was there.
        QVERIFY(!QFileInfo::exists(ocupada + QStringLiteral("Emp1")));

        // The recorded boxes are cleared so the second refusal is counted on its own.
        mensajes.limpiar();
        // This hook stays installed until the test ends and is then restored.
        Bloqueos bloqueos({plataforma::Bloqueos::NoFuncionan, QStringLiteral("nfs4"), QStringLiteral("nolock")});
        // Typed without a slash; the message quotes it with one, so the assistant adds it before
        // testing locks.
        const QString red = trabajo() + QStringLiteral("/red");
        a.TxtCarpetaNueva->setText(red);
        pulsarSiguiente(a);
        QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaNueva));
        QCOMPARE(mensajes.resumen().size(), 1);
        // Only the opening of the text is fixed here; the advice that follows is checked in
        // carpetaExistente.
        QVERIFY2(mensajes.resumen().first().startsWith(
                     "error|Error...|En la carpeta '" + red + "/' no funcionan los bloqueos de ficheros (la carpeta está "
                     "montada con la opción «nolock»)."),
                 qPrintable(mensajes.resumen().first()));
        // The refused folder is not left behind, and nothing is written to the settings.
        QVERIFY(!QFileInfo::exists(red));
        QVERIFY(!QFile::exists(rutaIniPrograma()));
    }

    // An existing shared folder: accepted only when it is a master folder
    // that this seat can write and where file locks work.
    void carpetaExistente_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("bloqueos");
        QTest::addColumn<QString>("sistema");
        QTest::addColumn<QString>("opcion");
        QTest::addColumn<QString>("esperado");   // "" = accepted; %1 = the folder
        // The enum values go into an int column and are turned back into plataforma::Bloqueos in
        // the test.
        const int bien = int(plataforma::Bloqueos::Funcionan), mal = int(plataforma::Bloqueos::NoFuncionan);
        const QString sinBloqueos =
            "error|Error...|En la carpeta '%1' no funcionan los bloqueos de ficheros%2. Si varios puestos trabajaran en "
            "ella a la vez, unos podrían borrar lo que graban otros.\n\nPida a quien configuró la carpeta compartida que "
            "la monte con bloqueos de ficheros compartidos: en SMB/CIFS sin la opción «nobrl»; en NFS sin «nolock» ni "
            "«local_lock», con el servicio de bloqueos (lockd) activo en el servidor. Después vuelva a intentarlo.";
        QTest::newRow("maestra") << "maestra" << bien << "cifs" << "" << "";
        QTest::newRow("sin bloqueos, nobrl") << "maestra" << mal << "cifs" << "nobrl"
                                             << sinBloqueos.arg("%1", " (la carpeta está montada con la opción «nobrl»)");
        QTest::newRow("sin bloqueos, sshfs") << "maestra" << mal << "fuse.sshfs" << "fuse.sshfs"
                                             << sinBloqueos.arg("%1", " (la carpeta está montada con fuse.sshfs, que no "
                                                                      "comparte los bloqueos)");
        // Locks that fail with no known cause: %2 becomes empty, so the sentence reads "…no
        // funcionan los bloqueos de ficheros. Si varios…".
        QTest::newRow("bloqueos que no se ven") << "maestra" << mal << "ext4" << "" << sinBloqueos.arg("%1", "");
        // A folder this seat cannot write gets its own message instead of the lock advice.
        QTest::newRow("sin escritura") << "maestra" << int(plataforma::Bloqueos::SinEscritura) << "nfs4" << ""
                                       << "error|Error...|No se puede escribir en la carpeta '%1'.\n\nPida permiso de "
                                          "escritura en ella a quien la configuró y vuelva a intentarlo, o elija otra carpeta.";
        QTest::newRow("no es maestra")
            << "vacia" << bien << "cifs" << ""
            << "error|Error...|La carpeta '%1' no es una carpeta de datos: no tiene las tablas de empresas y usuarios "
               "(Empresa.db, Usuario.DB) ni la carpeta de plantillas «tablas».\n\nElija la carpeta compartida que las "
               "contiene, o vuelva atrás y cree una carpeta nueva.";
        // A company subfolder of a real master folder is refused with the same text as an empty
        // folder.
        QTest::newRow("una empresa, no la maestra")
            << "empresa" << bien << "cifs" << ""
            << "error|Error...|La carpeta '%1' no es una carpeta de datos: no tiene las tablas de empresas y usuarios "
               "(Empresa.db, Usuario.DB) ni la carpeta de plantillas «tablas».\n\nElija la carpeta compartida que las "
               "contiene, o vuelva atrás y cree una carpeta nueva.";
        QTest::newRow("no existe") << "falta" << bien << "cifs" << ""
                                   << "error|Error...|No se encuentra la carpeta '%1'.\n\nCompruebe que la carpeta "
                                      "compartida está montada en este equipo y que el servidor está activo y en red.";
        // No folder typed: the message asks for one, with no folder to quote.
        QTest::newRow("vacío") << "" << bien << "cifs" << ""
                               << "error|Error...|Escriba la carpeta compartida o elíjala con «Examinar...».";
    }
    void carpetaExistente()
    {
        QFETCH(QString, caso);
        QFETCH(int, bloqueos);
        QFETCH(QString, sistema);
        QFETCH(QString, opcion);
        QFETCH(QString, esperado);
        // The master folder is made in every row, even where a different folder is chosen.
        const QString maestra = trabajo() + QStringLiteral("/compartida/");
        crearMaestra(maestra);
        // Adds the demo company so that Emp1/ exists for the row that chooses it.
        if (caso == QLatin1String("empresa"))
            herramienta::demo(maestra, 1);
        // The empty folder exists in every row; only "vacia" chooses it.
        QDir().mkpath(trabajo() + QStringLiteral("/vacia"));
        // "falta" is never made, so its folder is missing; an empty caso leaves the field blank.
        const QString carpeta = caso == QLatin1String("maestra") ? maestra
                                : caso == QLatin1String("empresa") ? maestra + QStringLiteral("Emp1/")
                                : caso.isEmpty()                   ? QString()
                                                                   : trabajo() + QLatin1Char('/') + caso + QLatin1Char('/');
        GrabadorMensajes mensajes;
        QStringList probadas;
        // Every folder the assistant tests is recorded, and each gets the row's answer.
        Bloqueos prueba([&](const QString& c) {
            probadas << c;
            return plataforma::PruebaBloqueos{plataforma::Bloqueos(bloqueos), sistema, opcion};
        });
        AsistenteInicio a;
        a.show();
        a.OpExistente->setChecked(true);
        pulsarSiguiente(a);
        QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaExistente));
        a.TxtCarpetaExistente->setText(carpeta);
        pulsarSiguiente(a);
        if (esperado.isEmpty()) {
            QVERIFY(mensajes.resumen().isEmpty());
            // On success the lock test ran exactly once, on the master folder as typed.
            QCOMPARE(probadas, QStringList{maestra});
            QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaFin));
            QCOMPARE(a.LResumen->text(), QStringLiteral("Este puesto trabajará con la carpeta de datos:\n\n%1\n\nPulse "
                                                        "Finalizar para guardar la configuración.")
                                             .arg(maestra));
            a.button(QWizard::FinishButton)->click();
            const ArchivoIni f(rutaIniPrograma());
            QCOMPARE(f.leeEntero(ini::Red, ini::Servidor, -1), 0);
            QCOMPARE(f.leeCadena(ini::Red, ini::RutaServidor, {}), maestra);
            QVERIFY(!f.existe(ini::Usuario, ini::Codigo));   // the folder's users are its own
        } else {
            // Rows whose text quotes the folder get it filled in; the empty-folder row has no %1
            // to fill.
            QCOMPARE(mensajes.resumen(), QStringList{esperado.contains(QLatin1String("%1")) ? esperado.arg(carpeta) : esperado});
            QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaExistente));
            // A refused folder keeps the wizard on its page and writes no settings.
            QVERIFY(!QFile::exists(rutaIniPrograma()));
        }
    }

    // Cancelling at any page writes nothing and makes no folder.
    void cancelar_data()
    {
        QTest::addColumn<int>("pagina");
        QTest::newRow("inicio") << int(AsistenteInicio::PaginaInicio);
        QTest::newRow("nueva") << int(AsistenteInicio::PaginaNueva);
        QTest::newRow("clave") << int(AsistenteInicio::PaginaClave);
        QTest::newRow("existente") << int(AsistenteInicio::PaginaExistente);
    }
    void cancelar()
    {
        QFETCH(int, pagina);
        GrabadorMensajes mensajes;
        Bloqueos bloqueos(bloqueosQueFuncionan());
        const QString carpeta = trabajo() + QStringLiteral("/nunca/datos");
        AsistenteInicio a;
        a.show();
        // Both fields get the same path under "nunca", so whichever page is reached has a folder
        // that must not appear.
        a.TxtCarpetaNueva->setText(carpeta);
        a.TxtCarpetaExistente->setText(carpeta);
        if (pagina == AsistenteInicio::PaginaExistente)
            a.OpExistente->setChecked(true);
        // One Next reaches the new-folder page by default, or the existing-folder page when that
        // option is checked.
        if (pagina != AsistenteInicio::PaginaInicio)
            pulsarSiguiente(a);
        // A second Next reaches the password page, where passwords are typed so that cancelling is
        // checked with a filled page too.
        if (pagina == AsistenteInicio::PaginaClave) {
            pulsarSiguiente(a);
            a.TxtClave->setText(QStringLiteral("x"));
            a.TxtClave2->setText(QStringLiteral("x"));
        }
        QCOMPARE(a.currentId(), pagina);
        a.button(QWizard::CancelButton)->click();
        QCOMPARE(a.result(), int(QDialog::Rejected));
        QVERIFY(mensajes.resumen().isEmpty());
        QVERIFY(!QFile::exists(rutaIniPrograma()));
        // Not even the parent "nunca" is made, so the folder is only created after the password
        // step.
        QVERIFY(!QFileInfo::exists(trabajo() + QStringLiteral("/nunca")));
    }

    // Whether start-up must ask: only when the settings name no folder and
    // the program folder holds none.
    void faltaCarpetaMaestra_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("maestraEnPrograma");
        QTest::addColumn<bool>("falta");
        QTest::newRow("sin configuración") << "" << false << true;
        QTest::newRow("sin configuración, datos en el programa") << "" << true << false;
        // A shared path counts as configured even when it is not mounted here; only its presence
        // in the settings is looked at.
        QTest::newRow("carpeta compartida") << "[Red]\nServidor=0\nRuta Servidor=/srv/no-montada/\n" << false << false;
        // A shared mode with an empty path names no folder, so the question is asked.
        QTest::newRow("compartida sin ruta") << "[Red]\nServidor=0\nRuta Servidor=\n" << false << true;
        QTest::newRow("servidor sin datos") << "[Red]\nServidor=1\n" << false << true;
        QTest::newRow("servidor con datos") << "[Red]\nServidor=1\n" << true << false;
        // An unknown Servidor value is treated as unset, even with a path.
        QTest::newRow("modo sin decidir") << "[Red]\nServidor=5\nRuta Servidor=/srv/x/\n" << false << true;
    }
    void faltaCarpetaMaestra()
    {
        QFETCH(QString, ini);
        QFETCH(bool, maestraEnPrograma);
        QFETCH(bool, falta);
        // An empty row leaves no settings file at all.
        if (!ini.isEmpty()) {
            QFile f(rutaIniPrograma());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini.toUtf8());
        }
        if (maestraEnPrograma)
            crearMaestra(m_programa->ruta());
        QCOMPARE(asistente::faltaCarpetaMaestra(), falta);
    }

    // The configuration window's button opens the assistant; the new folder
    // is for the next start, and the window's own settings stay as they were.
    void desdeLaConfiguracion()
    {
        const QString maestra = trabajo() + QStringLiteral("/otra/");
        crearMaestra(maestra);
        {
            QFile f(rutaIniPrograma());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // An unrelated setting is written first so the test can see it kept; Servidor=1 puts
            // this seat's data in the program folder.
            f.write("[Aplicacion]\n% IVA=16\n\n[Red]\nServidor=1\n");
        }
        GrabadorMensajes mensajes;
        Bloqueos bloqueos(bloqueosQueFuncionan());
        // The configuration window's hook is saved so it can be put back once the button has run.
        const auto anterior = TFormConfiguracion::asistenteCarpetaDatos();
        asistente::instalarEnConfiguracion();
        Estado().Servidor = 1;   // this seat holds its data in the program folder
        auto* c = new TFormConfiguracion;
        c->show();
        QVERIFY(c->BCarpetaDatos->isEnabled());
        // With Servidor=1 the window names the program folder as the data folder.
        QCOMPARE(c->LCarpetaDatos->text(), m_programa->ruta());
        bool visto = false;
        // The callback drives the assistant when it opens as a modal window, while the button's
        // click is still waiting for it to close.
        alAbrirModal([&](QWidget* w) {
            auto* a = qobject_cast<AsistenteInicio*>(w);
            QVERIFY(a);
            visto = true;
            a->OpExistente->setChecked(true);
            pulsarSiguiente(*a);
            a->TxtCarpetaExistente->setText(maestra);
            pulsarSiguiente(*a);
            QCOMPARE(a->currentId(), int(AsistenteInicio::PaginaFin));
            a->button(QWizard::FinishButton)->click();
        });
        c->BCarpetaDatos->click();
        TFormConfiguracion::asistenteCarpetaDatos() = anterior;
        QVERIFY(visto);
        QCOMPARE(mensajes.resumen(),
                 QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Atención..."),
                                     "La nueva carpeta de datos se usará la próxima vez que inicie la aplicación.")});
        // Saving the window's settings afterwards must keep the folder the assistant wrote, not
        // its own earlier choice.
        c->ActGuardarConfiguracionExecute();
        const ArchivoIni f(rutaIniPrograma());
        // The new shared folder and Servidor=0 are what the next start will read.
        QCOMPARE(f.leeEntero(ini::Red, ini::Servidor, -1), 0);
        QCOMPARE(f.leeCadena(ini::Red, ini::RutaServidor, {}), maestra);
        // The running program keeps the folder it opened; the change waits for the next start.
        QCOMPARE(Estado().Servidor, 1);   // this run keeps the folder it opened
        QCOMPARE(carpetaBase(), m_programa->ruta());
    }

private:
    // Folders the tests choose go under this temporary folder, apart from the program folder.
    QString trabajo() const { return m_carpetas->path(); }
    // Held by pointer so init and cleanup can make and drop a fresh one for each test.
    std::unique_ptr<CarpetaPrograma> m_programa;
    std::unique_ptr<QTemporaryDir> m_carpetas;   // the folders a test chooses
};

// Creates the application object the widgets need before running the tests.
QTEST_MAIN(TstAsistente)
#include "tst_asistente.moc"
