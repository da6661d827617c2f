/*
 * Runs the startup assistant, a wizard that chooses where this seat keeps its data: a new folder
 * (empty with an ADM password, or holding demo companies), an existing shared folder, or a
 * PostgreSQL server. The start page's radio buttons drive nextId; each later page's "next" runs a
 * check that stores its result in members (m_carpeta, m_conexion, m_demo, m_creada, m_sinClave,
 * m_empresaDemo), and crearCarpeta builds the folder while the wizard's buttons are locked and
 * m_trabajando is set. accept then writes the choice to the program's ini file. The asistente
 * functions decide at startup whether the wizard is needed at all.
 */
#include "app/AsistenteInicio.h"

#include "cli/HerramientaDatos.h"
#include "core/Errores.h"
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "core/Mensajes.h"
#include "data/Esquema.h"
#include "engine/Motor.h"
#include "platform/Plataforma.h"
#include "servidor/Conexion.h"
#include "tools/UnidadConfiguracion.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWizardPage>

namespace {

const QString TituloError = QStringLiteral("Error...");
const QString TituloAtencion = QStringLiteral("Atención...");
// Code of the administrator user created in each new folder; accept also writes it as this seat's
// user once a folder has been created.
const QString UsuarioAdministrador = QStringLiteral("ADM");

// Adds a trailing '/' only when it is missing, so file names can be appended directly: "C:/datos"
// becomes "C:/datos/", and "C:/datos/" stays as it is.
QString conBarra(QString ruta)
{
    if (!ruta.endsWith(QLatin1Char('/')))
        ruta += QLatin1Char('/');
    return ruta;
}

// For display only: messages and line edits show the platform's separators, while the members keep
// '/'.
QString nativa(const QString& ruta)
{
    return QDir::toNativeSeparators(ruta);
}

// What the user typed, as an absolute folder ending in '/' ("~/" is the home folder).
QString carpetaEscrita(const QLineEdit* caja)
{
    // Surrounding spaces are dropped; an empty result means nothing was typed, and every caller
    // reports that.
    QString t = caja->text().trimmed();
    if (t.isEmpty())
        return {};
    // Only "~" alone or "~/..." is expanded: "~/datos" becomes the home folder plus "/datos",
    // while "~datos" is left alone.
    if (t == QLatin1String("~") || t.startsWith(QLatin1String("~/")))
        t = QDir::homePath() + t.mid(1);
    // A relative entry is resolved against the current working folder and ".." parts are folded,
    // so "datos/../emp" becomes the working folder plus "/emp/".
    return conBarra(QDir::cleanPath(QFileInfo(t).absoluteFilePath()));
}

// A page whose "next" runs a check of the assistant.
class PaginaAsistente : public QWizardPage {
public:
    std::function<bool()> validar;
    // A page with no check always lets the user go on; the start and summary pages set none.
    bool validatePage() override { return !validar || validar(); }
};

QPushButton* botonExaminar(QWidget* padre)
{
    return new QPushButton(QStringLiteral("&Examinar..."), padre);
}

} // namespace

// A function-local static, set once to the platform's lock test; the reference lets callers put
// another test in its place, and carpetaSegura always calls through it.
std::function<plataforma::PruebaBloqueos(const QString&)>& AsistenteInicio::probarBloqueos()
{
    static std::function<plataforma::PruebaBloqueos(const QString&)> f = plataforma::probarBloqueos;
    return f;
}

// Replaceable like probarBloqueos; the dialog returns an empty string on cancel, which the
// Examinar handlers ignore.
std::function<QString(QWidget*, const QString&)>& AsistenteInicio::elegirCarpeta()
{
    static std::function<QString(QWidget*, const QString&)> f = [](QWidget* padre, const QString& desde) {
        return QFileDialog::getExistingDirectory(padre, QStringLiteral("Seleccione la carpeta de datos"), desde);
    };
    return f;
}

AsistenteInicio::AsistenteInicio(QWidget* parent) : QWizard(parent)
{
    setObjectName(QStringLiteral("AsistenteInicio"));
    setWindowTitle(asistente::Titulo);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    // Qt's own captions, in Spanish whatever catalogue is loaded.
    setButtonText(QWizard::BackButton, QStringLiteral("< &Atrás"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Siguiente >"));
    setButtonText(QWizard::CommitButton, QStringLiteral("&Crear"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Finalizar"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Cancelar"));
    setButtonText(QWizard::HelpButton, QStringLiteral("Ayuda"));

    // Supplies the proposed data folder, used below both to look for existing data and to prefill
    // the new-folder page.
    const plataforma::Ubicaciones u = plataforma::ubicaciones();
    // A folder that already holds data (an older layout's, or the one in use)
    // is offered as the existing one.
    QString existente;
    // The configured base folder is tried before the proposed one; the first that holds a complete
    // data folder is kept, normalised to an absolute path ending in '/'.
    for (const QString& c : {carpetaBase(), u.datosPropuestos})
        if (!c.isEmpty() && asistente::esCarpetaMaestra(c)) {
            existente = conBarra(QDir::cleanPath(QFileInfo(c).absoluteFilePath()));
            break;
        }

    // A non-empty connection string means a server was set up before; it preselects the server
    // option and prefills its page.
    const QString conexion = ArchivoIni(rutaIniPrograma()).leeCadena(ini::Red, ini::Conexion, ini::DefConexion).trimmed();

    // Start: what to do.
    auto* inicio = new PaginaAsistente;
    inicio->setTitle(QStringLiteral("Carpeta de datos"));
    inicio->setSubTitle(QStringLiteral("Elija dónde guardará este puesto las empresas y los usuarios."));
    {
        auto* l = new QVBoxLayout(inicio);
        auto* texto = new QLabel(QStringLiteral(
            "El programa guarda las empresas, los usuarios y sus tablas en una carpeta de datos. Puede crear "
            "una carpeta nueva en este equipo, usar la carpeta compartida en la que ya trabajan otros puestos o "
            "conectar con el servidor de datos (PostgreSQL) de la oficina."));
        texto->setWordWrap(true);
        l->addWidget(texto);
        l->addSpacing(12);
        // Preselection below: the server when a connection is configured, otherwise the existing
        // folder when one was found, otherwise a new folder.
        OpNueva = new QRadioButton(QStringLiteral("&Crear una carpeta de datos nueva"));
        OpExistente = new QRadioButton(QStringLiteral("&Usar una carpeta compartida existente"));
        OpServidor = new QRadioButton(QStringLiteral("Conectar a un &servidor"));
        l->addWidget(OpNueva);
        l->addWidget(OpExistente);
        l->addWidget(OpServidor);
        l->addStretch(1);
        (!conexion.isEmpty() ? OpServidor : existente.isEmpty() ? OpNueva : OpExistente)->setChecked(true);
    }
    setPage(PaginaInicio, inicio);

    // Gives a page its own hidden label and busy bar; crearCarpeta shows whichever pair LProgreso
    // and Progreso hold when the work starts.
    auto progreso = [this](QVBoxLayout* l) {
        auto* etiqueta = new QLabel;
        auto* barra = new QProgressBar;
        barra->setRange(0, 0);   // busy: the work gives no steps
        barra->setTextVisible(false);
        // Hidden until crearCarpeta has work to show.
        etiqueta->hide();
        barra->hide();
        l->addWidget(etiqueta);
        l->addWidget(barra);
        return std::pair{etiqueta, barra};
    };

    // A new folder.
    auto* nueva = new PaginaAsistente;
    nueva->setTitle(QStringLiteral("Carpeta de datos nueva"));
    nueva->setSubTitle(QStringLiteral("La carpeta se crea si no existe; no debe contener ya una carpeta de datos."));
    {
        auto* l = new QVBoxLayout(nueva);
        auto* fila = new QGridLayout;
        auto* etiqueta = new QLabel(QStringLiteral("Ca&rpeta:"));
        TxtCarpetaNueva = new QLineEdit(nativa(u.datosPropuestos));
        etiqueta->setBuddy(TxtCarpetaNueva);
        BExaminarNueva = botonExaminar(nueva);
        fila->addWidget(etiqueta, 0, 0);
        fila->addWidget(TxtCarpetaNueva, 0, 1);
        fila->addWidget(BExaminarNueva, 0, 2);
        l->addLayout(fila);
        l->addSpacing(12);
        OpVacia = new QRadioButton(QStringLiteral("&Vacía: solo el usuario administrador (ADM), con la clave que elija"));
        OpDemo = new QRadioButton(QStringLiteral("Con empresas de &demostración (usuario ADM, sin clave)"));
        // Empty is the default, so nextId leads from this page to the password page; the demo
        // leads straight to the summary.
        OpVacia->setChecked(true);
        l->addWidget(OpVacia);
        l->addWidget(OpDemo);
        l->addStretch(1);
        // The new-folder page's pair is the current one until the password page is entered.
        auto [e, b] = progreso(l);
        LProgreso = e;
        Progreso = b;
        // With the demo this page creates the folder: no way back past it.
        connect(OpDemo, &QRadioButton::toggled, nueva, [nueva](bool demo) { nueva->setCommitPage(demo); });
        // The dialog opens at whatever is typed; on cancel the text is kept.
        connect(BExaminarNueva, &QPushButton::clicked, this, [this] {
            const QString c = elegirCarpeta()(this, TxtCarpetaNueva->text());
            if (!c.isEmpty())
                TxtCarpetaNueva->setText(nativa(c));
        });
    }
    nueva->validar = [this] { return validarNueva(); };
    setPage(PaginaNueva, nueva);

    // The administrator's password of an empty folder.
    auto* clave = new PaginaAsistente;
    clave->setTitle(QStringLiteral("Clave del administrador"));
    clave->setSubTitle(QStringLiteral("El usuario ADM (Administrador) entra con esta clave y da de alta a los demás usuarios."));
    // Always a commit page: once its check has created the folder, the wizard offers no way back.
    clave->setCommitPage(true);
    {
        auto* l = new QVBoxLayout(clave);
        auto* fila = new QGridLayout;
        auto* e1 = new QLabel(QStringLiteral("Cla&ve:"));
        auto* e2 = new QLabel(QStringLiteral("&Repita la clave:"));
        TxtClave = new QLineEdit;
        TxtClave2 = new QLineEdit;
        // Both fields hide what is typed and take at most 100 characters.
        for (QLineEdit* c : {TxtClave, TxtClave2}) {
            c->setEchoMode(QLineEdit::Password);
            c->setMaxLength(100);
        }
        e1->setBuddy(TxtClave);
        e2->setBuddy(TxtClave2);
        fila->addWidget(e1, 0, 0);
        fila->addWidget(TxtClave, 0, 1);
        fila->addWidget(e2, 1, 0);
        fila->addWidget(TxtClave2, 1, 1);
        l->addLayout(fila);
        l->addStretch(1);
        auto [e, b] = progreso(l);
        // The page that does the work shows its progress (see crearCarpeta).
        connect(this, &QWizard::currentIdChanged, this, [this, e, b, pe = LProgreso, pb = Progreso](int id) {
            // Points the shared progress members at the password page's widgets while it is shown
            // and back at the new-folder page's pair (captured as pe and pb when this was
            // connected) otherwise, so the work shows its progress on the visible page.
            LProgreso = id == PaginaClave ? e : pe;
            Progreso = id == PaginaClave ? b : pb;
        });
    }
    clave->validar = [this] { return validarClave(); };
    setPage(PaginaClave, clave);

    // An existing shared folder.
    auto* compartida = new PaginaAsistente;
    compartida->setTitle(QStringLiteral("Carpeta compartida existente"));
    compartida->setSubTitle(QStringLiteral(
        "Elija la carpeta de datos en la que ya trabajan los demás puestos, tal como está montada en este equipo."));
    {
        auto* l = new QVBoxLayout(compartida);
        auto* fila = new QGridLayout;
        auto* etiqueta = new QLabel(QStringLiteral("Ca&rpeta:"));
        // Prefilled with the data folder found above, or left empty when none was found.
        TxtCarpetaExistente = new QLineEdit(nativa(existente));
        etiqueta->setBuddy(TxtCarpetaExistente);
        BExaminarExistente = botonExaminar(compartida);
        fila->addWidget(etiqueta, 0, 0);
        fila->addWidget(TxtCarpetaExistente, 0, 1);
        fila->addWidget(BExaminarExistente, 0, 2);
        l->addLayout(fila);
        l->addStretch(1);
        connect(BExaminarExistente, &QPushButton::clicked, this, [this] {
            const QString c = elegirCarpeta()(this, TxtCarpetaExistente->text());
            if (!c.isEmpty())
                TxtCarpetaExistente->setText(nativa(c));
        });
    }
    compartida->validar = [this] { return validarExistente(); };
    setPage(PaginaExistente, compartida);

    // A database server.
    auto* servidorPg = new PaginaAsistente;
    servidorPg->setTitle(QStringLiteral("Servidor de datos"));
    servidorPg->setSubTitle(QStringLiteral("Escriba la cadena de conexión con el servidor PostgreSQL en el que "
                                           "trabajan los demás puestos."));
    {
        auto* l = new QVBoxLayout(servidorPg);
        auto* fila = new QGridLayout;
        auto* etiqueta = new QLabel(QStringLiteral("Cadena de co&nexión:"));
        TxtConexion = new QLineEdit(conexion);
        // The start of a long connection string stays visible.
        TxtConexion->setCursorPosition(0);
        TxtConexion->setPlaceholderText(modoServidor::Ejemplo);
        etiqueta->setBuddy(TxtConexion);
        BProbarConexion = new QPushButton(QStringLiteral("&Probar conexión"), servidorPg);
        fila->addWidget(etiqueta, 0, 0);
        fila->addWidget(TxtConexion, 0, 1);
        fila->addWidget(BProbarConexion, 0, 2);
        l->addLayout(fila);
        l->addSpacing(12);
        auto* nota = new QLabel(QStringLiteral(
            "Por ejemplo:\n\n    %1\n    service=provenda   (un servicio de ~/.pg_service.conf)\n\n"
            "La contraseña no se escribe aquí: va en el fichero de contraseñas de PostgreSQL (~/.pgpass) o en el de "
            "servicios, o el programa la pide al entrar. Los datos del programa se crean en el servidor con "
            "«provenda-datos crear --servidor».")
                                    .arg(modoServidor::Ejemplo));
        nota->setWordWrap(true);
        // Selectable so the example string can be copied into the field.
        nota->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->addWidget(nota);
        l->addStretch(1);
        connect(BProbarConexion, &QPushButton::clicked, this,
                [this] { modoServidor::probar(TxtConexion->text(), this); });
    }
    servidorPg->validar = [this] { return validarServidor(); };
    setPage(PaginaServidor, servidorPg);

    // The summary.
    auto* fin = new PaginaAsistente;
    fin->setTitle(QStringLiteral("Carpeta de datos lista"));
    {
        auto* l = new QVBoxLayout(fin);
        LResumen = new QLabel;
        LResumen->setWordWrap(true);
        LResumen->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->addWidget(LResumen);
        l->addStretch(1);
    }
    setPage(PaginaFin, fin);
    // The summary is written each time the last page is entered. Order: a server first; then a
    // folder not created here (m_creada false); then a demo folder; otherwise an empty folder,
    // whose last sentence depends on whether a password was typed.
    connect(this, &QWizard::currentIdChanged, this, [this](int id) {
        if (id != PaginaFin)
            return;
        QString texto;
        if (OpServidor->isChecked())
            texto = QStringLiteral("Este puesto trabajará con los datos del servidor «%1»:\n\n%2")
                        .arg(servidor::Conexion::servidorDe(m_conexion), m_conexion);
        else if (!m_creada)
            texto = QStringLiteral("Este puesto trabajará con la carpeta de datos:\n\n%1").arg(nativa(m_carpeta));
        else if (m_demo)
            texto = QStringLiteral("Se ha creado la carpeta de datos con dos empresas de demostración, una en euros con datos hasta hoy y otra en pesetas de 2004:\n\n%1\n\n"
                                   "Entre como usuario ADM (Administrador), sin clave.")
                        .arg(nativa(m_carpeta));
        else
            texto = QStringLiteral("Se ha creado la carpeta de datos:\n\n%1\n\nEntre como usuario ADM (Administrador)%2.")
                        .arg(nativa(m_carpeta),
                             m_sinClave ? QStringLiteral(", sin clave") : QStringLiteral(" con la clave que ha escrito"));
        // Nothing has been saved up to this page; accept writes the ini file.
        LResumen->setText(texto + QStringLiteral("\n\nPulse Finalizar para guardar la configuración."));
    });

    // The window size is fixed here; the wizard always starts on the choice page.
    setStartId(PaginaInicio);
    resize(600, 420);
}

AsistenteInicio::~AsistenteInicio() = default;

// Routes by the choices: New and Empty goes start → new folder → password → summary; New and Demo
// skips the password page; Existing and Server go straight to the summary after their own page. -1
// after the summary makes Finish the last button.
int AsistenteInicio::nextId() const
{
    switch (currentId()) {
    case PaginaInicio:
        return OpNueva->isChecked() ? PaginaNueva : OpServidor->isChecked() ? PaginaServidor : PaginaExistente;
    case PaginaNueva:
        return OpVacia->isChecked() ? PaginaClave : PaginaFin;
    case PaginaClave:
    case PaginaExistente:
    case PaginaServidor:
        return PaginaFin;
    default:
        return -1;
    }
}

// True only when the lock test reports working locks; any other result is shown to the user and
// refuses the folder.
bool AsistenteInicio::carpetaSegura(const QString& carpeta)
{
    const plataforma::PruebaBloqueos p = probarBloqueos()(carpeta);
    if (p.resultado == plataforma::Bloqueos::Funcionan)
        return true;
    // A folder that cannot be written gets its own message, without the lock advice.
    if (p.resultado == plataforma::Bloqueos::SinEscritura) {
        msError(QStringLiteral("No se puede escribir en la carpeta '%1'.\n\nPida permiso de escritura en ella a quien "
                               "la configuró y vuelva a intentarlo, o elija otra carpeta.")
                    .arg(nativa(carpeta)),
                TituloError);
        return false;
    }
    QString causa;
    // When the reported option is the file system's own name, the mount type itself is blamed;
    // another option is named as a mount option; an empty option adds no cause. For example,
    // option "nobrl" adds " (la carpeta está montada con la opción «nobrl»)".
    if (!p.opcion.isEmpty() && p.opcion == p.sistema)
        causa = QStringLiteral(" (la carpeta está montada con %1, que no comparte los bloqueos)").arg(p.sistema);
    else if (!p.opcion.isEmpty())
        causa = QStringLiteral(" (la carpeta está montada con la opción «%1»)").arg(p.opcion);
    msError(QStringLiteral("En la carpeta '%1' no funcionan los bloqueos de ficheros%2. Si varios puestos trabajaran "
                           "en ella a la vez, unos podrían borrar lo que graban otros.\n\n"
                           "Pida a quien configuró la carpeta compartida que la monte con bloqueos de ficheros "
                           "compartidos: en SMB/CIFS sin la opción «nobrl»; en NFS sin «nolock» ni «local_lock», "
                           "con el servicio de bloqueos (lockd) activo en el servidor. Después vuelva a intentarlo.")
                .arg(nativa(carpeta), causa),
            TituloError);
    return false;
}

bool AsistenteInicio::validarNueva()
{
    // Refuses while crearCarpeta is still working, so one click cannot start the work twice.
    if (m_trabajando)
        return false;
    const QString carpeta = carpetaEscrita(TxtCarpetaNueva);
    if (carpeta.isEmpty()) {
        msError(QStringLiteral("Escriba la carpeta de datos nueva o elíjala con «Examinar...»."), TituloError);
        TxtCarpetaNueva->setFocus();
        return false;
    }
    // An existing data folder is not overwritten; the message points to the existing-folder route.
    if (asistente::esCarpetaMaestra(carpeta)) {
        msError(QStringLiteral("La carpeta '%1' ya contiene una carpeta de datos.\n\nElija otra carpeta, o vuelva atrás "
                               "y elija «Usar una carpeta compartida existente» para trabajar con ella.")
                    .arg(nativa(carpeta)),
                TituloError);
        TxtCarpetaNueva->setFocus();
        return false;
    }
    // The folders made here for the lock test go again unless the folder is
    // created now: leaving the assistant leaves nothing behind.
    const QString limpia = QDir::cleanPath(carpeta);
    // Walks up to the topmost missing folder. If /a exists and /a/b/c is typed, the start is
    // "/a/b/c", its parent "/a/b" is missing so it becomes "/a/b", and the parent "/a" exists, so
    // the walk stops at "/a/b". A folder that already exists stays as it is.
    QString primeraNueva = limpia;
    while (!QFileInfo::exists(QFileInfo(primeraNueva).absolutePath()))
        primeraNueva = QFileInfo(primeraNueva).absolutePath();
    const bool existia = QFileInfo::exists(limpia);
    // Removes bottom-up while the path is no shorter than the first new folder and rmdir succeeds;
    // rmdir takes only empty folders. In the example above, /a/b/c goes, then /a/b, then "/a" is
    // too short and stops the loop.
    auto quitarNuevas = [&] {
        if (existia)
            return;
        // Only empty folders, from the deepest up to the first one made here.
        for (QString c = limpia; c.size() >= primeraNueva.size() && QDir().rmdir(c); c = QFileInfo(c).absolutePath()) {
        }
    };
    // The lock test needs a real folder inside which to try its locks.
    if (!QDir().mkpath(carpeta)) {
        msError(QStringLiteral("No se puede crear la carpeta '%1'.\n\nCompruebe la ruta y que tiene permiso de "
                               "escritura en la carpeta que la contiene, o elija otra.")
                    .arg(nativa(carpeta)),
                TituloError);
        TxtCarpetaNueva->setFocus();
        return false;
    }
    if (!carpetaSegura(carpeta)) {
        quitarNuevas();
        TxtCarpetaNueva->setFocus();
        return false;
    }
    // Kept for crearCarpeta, the summary and accept.
    m_carpeta = carpeta;
    m_demo = OpDemo->isChecked();
    if (!m_demo) {
        quitarNuevas();   // made again with the tables, after the password
        return true;
    }
    // The demo folder is created now with an empty password, matching the option's "sin clave"
    // text.
    if (crearCarpeta(QString()))
        return true;
    // A failed creation also takes away the folders made for it.
    quitarNuevas();
    return false;
}

bool AsistenteInicio::validarClave()
{
    if (m_trabajando)
        return false;
    // On a mismatch the repeat field is cleared and the first is selected, so both are typed
    // again.
    if (TxtClave->text() != TxtClave2->text()) {
        msError(QStringLiteral("Las dos claves no coinciden. Escriba la misma clave en los dos campos."), TituloError);
        TxtClave2->clear();
        TxtClave->selectAll();
        TxtClave->setFocus();
        return false;
    }
    // With no password typed, the question decides whether to go on; otherwise focus returns to
    // the field.
    if (TxtClave->text().isEmpty()
        && !msNo(QStringLiteral("No ha escrito ninguna clave: cualquiera podrá entrar como administrador (ADM) sin "
                                "clave.\n\n¿Desea dejar el administrador sin clave?"),
                 TituloAtencion)) {
        TxtClave->setFocus();
        return false;
    }
    // Used only by the summary text.
    m_sinClave = TxtClave->text().isEmpty();
    // On failure both fields keep their text and the page stays open for another try.
    if (!crearCarpeta(TxtClave->text()))
        return false;
    // Nothing typed stays in memory longer than needed.
    TxtClave->clear();
    TxtClave2->clear();
    return true;
}

// Checks run in this order: something typed, the folder exists, it holds data, its locks work.
bool AsistenteInicio::validarExistente()
{
    const QString carpeta = carpetaEscrita(TxtCarpetaExistente);
    if (carpeta.isEmpty()) {
        msError(QStringLiteral("Escriba la carpeta compartida o elíjala con «Examinar...»."), TituloError);
        TxtCarpetaExistente->setFocus();
        return false;
    }
    if (!QFileInfo(carpeta).isDir()) {
        msError(QStringLiteral("No se encuentra la carpeta '%1'.\n\nCompruebe que la carpeta compartida está montada "
                               "en este equipo y que el servidor está activo y en red.")
                    .arg(nativa(carpeta)),
                TituloError);
        TxtCarpetaExistente->setFocus();
        return false;
    }
    if (!asistente::esCarpetaMaestra(carpeta)) {
        msError(QStringLiteral("La carpeta '%1' no es una carpeta de datos: no tiene las tablas de empresas y usuarios "
                               "(Empresa.db, Usuario.DB) ni la carpeta de plantillas «tablas».\n\nElija la carpeta "
                               "compartida que las contiene, o vuelva atrás y cree una carpeta nueva.")
                    .arg(nativa(carpeta)),
                TituloError);
        TxtCarpetaExistente->setFocus();
        return false;
    }
    if (!carpetaSegura(carpeta)) {
        TxtCarpetaExistente->setFocus();
        return false;
    }
    m_carpeta = carpeta;
    // Nothing is created on this route, so accept writes no user or company and the summary names
    // the folder as chosen.
    m_creada = false;
    return true;
}

bool AsistenteInicio::validarServidor()
{
    const QString conexion = TxtConexion->text().trimmed();
    // The format problem comes first, but an empty string replaces it with a prompt that includes
    // the example.
    QString problema = modoServidor::problema(conexion);
    if (conexion.isEmpty())
        problema = QStringLiteral("Escriba la cadena de conexión con el servidor, por ejemplo %1 o service=provenda.")
                       .arg(modoServidor::Ejemplo);
    if (!problema.isEmpty()) {
        msError(problema, TituloError);
        TxtConexion->setFocus();
        return false;
    }
    // Stored trimmed; accept writes this value.
    m_conexion = conexion;
    return true;
}

bool AsistenteInicio::crearCarpeta(const QString& clave)
{
    QString error;
    int empresa = 0;
    // Folder, password and demo flag are copied so the work never reads the wizard's members;
    // error and empresa are written by reference and read only after the work has ended.
    // Exceptions are caught inside because the work may run on another thread.
    auto trabajo = [carpeta = m_carpeta, clave, demo = m_demo, &error, &empresa] {
        try {
            herramienta::OpcionesCrear o;
            o.carpeta = carpeta;
            o.codigo = UsuarioAdministrador;
            o.clave = clave;
            herramienta::crear(o);
            if (demo) {
                // A company in euros with data up to today, the one the login
                // opens, then the 2004 one in pesetas for the currency switch.
                empresa = herramienta::demo(carpeta, herramienta::OpcionesDemo{}).codigo;
                // The second demo call's result is not kept; the seat's company is the one the
                // first call returned.
                herramienta::demo(carpeta, 1);
            }
        } catch (const Excepcion& e) {
            error = e.mensaje();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
    };

    // With the flag set and every button disabled, the validations, accept and reject all refuse,
    // so the wizard cannot be left or restarted during the work.
    m_trabajando = true;
    for (QWizard::WizardButton b : {QWizard::BackButton, QWizard::NextButton, QWizard::CommitButton,
                                    QWizard::FinishButton, QWizard::CancelButton})
        if (QAbstractButton* boton = button(b))
            boton->setEnabled(false);
    LProgreso->setText(m_demo ? QStringLiteral("Creando la carpeta de datos y la empresa de demostración...")
                              : QStringLiteral("Creando la carpeta de datos..."));
    LProgreso->show();
    Progreso->show();
    // Restored below whatever the work's outcome, since every exception is caught inside the work.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (motor::Session::defaultSession()) {
        // A seat is open (the configuration window): its session belongs to
        // this thread and the tables would use it, so the work stays here.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        trabajo();
    } else {
        // A local event loop that excludes user input keeps the window painting (the busy bar
        // moves) while the thread works; the finished signal ends it, and wait makes sure the
        // thread is over before it is deleted.
        QThread* hilo = QThread::create(trabajo);
        QEventLoop espera;
        connect(hilo, &QThread::finished, &espera, &QEventLoop::quit);
        hilo->start();
        espera.exec(QEventLoop::ExcludeUserInputEvents);
        hilo->wait();
        delete hilo;
    }
    QApplication::restoreOverrideCursor();
    LProgreso->hide();
    Progreso->hide();
    for (QWizard::WizardButton b : {QWizard::BackButton, QWizard::NextButton, QWizard::CommitButton,
                                    QWizard::FinishButton, QWizard::CancelButton})
        if (QAbstractButton* boton = button(b))
            boton->setEnabled(true);
    m_trabajando = false;

    // The message names the folder and the text the work caught.
    if (!error.isEmpty()) {
        msError(QStringLiteral("No se ha podido crear la carpeta de datos '%1':\n\n%2").arg(nativa(m_carpeta), error),
                TituloError);
        return false;
    }
    // m_empresaDemo stays 0 for an empty folder, so accept writes no company for it.
    m_creada = true;
    m_empresaDemo = empresa;
    return true;
}

void AsistenteInicio::accept()
{
    const bool servidor = OpServidor->isChecked();
    // Does nothing while working or before the chosen route has stored its value, so Finish cannot
    // save a half-made choice.
    if (m_trabajando || (servidor ? m_conexion.isEmpty() : m_carpeta.isEmpty()))
        return;
    // A failing ini write is reported and the wizard stays open.
    try {
        ArchivoIni f(rutaIniPrograma());
        if (servidor) {
            // The folder keys stay: they still name this seat's own folders
            // (and the data again, should the server be given up).
            f.escribeCadena(ini::Red, ini::Conexion, m_conexion);
            f.guardar();
            QWizard::accept();
            return;
        }
        // The old connection key goes, so the startup check and the login no longer treat this
        // seat as a server seat.
        if (f.existe(ini::Red, ini::Conexion))
            f.borraClave(ini::Red, ini::Conexion);
        // The data is always named by its folder, also when it is on this
        // machine: the network control folder then lives beside the data,
        // where every seat that shares it finds it.
        f.escribeEntero(ini::Red, ini::Servidor, 0);
        f.escribeCadena(ini::Red, ini::RutaServidor, m_carpeta);
        // Only a folder created here presets the user ADM, plus the demo company and its euro
        // display and input.
        if (m_creada) {
            f.escribeCadena(ini::Usuario, ini::Codigo, UsuarioAdministrador);
            if (m_empresaDemo > 0) {
                f.escribeEntero(ini::Empresa, ini::Codigo, m_empresaDemo);
                // The demo company keeps euros: this seat shows and takes them.
                f.escribeBooleano(ini::Aplicacion, ini::MostrarImportesEuros, true);
                f.escribeBooleano(ini::Aplicacion, ini::IntroducirImportesEuros, true);
            }
        }
        f.guardar();
    } catch (const Excepcion& e) {
        msError(e.mensaje(), TituloError);
        return;
    }
    QWizard::accept();
}

// Cancel or Escape is ignored while the creation runs.
void AsistenteInicio::reject()
{
    if (m_trabajando)
        return;
    QWizard::reject();
}

namespace asistente {

bool esCarpetaMaestra(const QString& carpeta)
{
    // Every master table must exist in the folder and the template folder must hold the Comercial
    // table; the first missing file gives false.
    const QString base = conBarra(carpeta);
    for (const QString& n : esquema::tablasMaestras())
        if (!esquema::existeFichero(base, esquema::tabla(n)))
            return false;
    return esquema::existeFichero(base + esquema::CarpetaPlantillas, esquema::tabla(QStringLiteral("Comercial")));
}

bool faltaCarpetaMaestra()
{
    const ArchivoIni f(rutaIniPrograma());
    // A configured connection counts as configured data even when the server does not answer now.
    if (!f.leeCadena(ini::Red, ini::Conexion, ini::DefConexion).trimmed().isEmpty())
        return false;   // a server, even one that does not answer now (the login says so)
    const int servidor = f.leeEntero(ini::Red, ini::Servidor, ini::DefServidor);
    if (servidor == 0 && !f.leeCadena(ini::Red, ini::RutaServidor, QString()).trimmed().isEmpty())
        return false;   // a shared folder, even one that is not reachable now (the login says so)
    // Otherwise the login looks in the program folder.
    return !esCarpetaMaestra(plataforma::carpetaPrograma());
}

bool alArrancar()
{
    // Copies that are not installed never run the assistant and leave the ini untouched.
    if (plataforma::instalacion() != plataforma::Instalacion::Instalada)
        return true;
    // Moves an older ini into place before anything below reads it.
    trasladarIniAntiguo();
    if (!faltaCarpetaMaestra())
        return true;
    // Data of an older layout beside the executable (its program folder then):
    // used where it is when it can be written; when it cannot, the login says
    // so, naming the folder, as it always did.
    const QString exe = conBarra(QCoreApplication::applicationDirPath());
    if (esCarpetaMaestra(exe)) {
        // A throwaway file proves the folder can be written; it is removed at once, and the ini is
        // changed only when the write succeeds.
        QFile prueba(exe + QStringLiteral(".provenda-escritura"));
        if (prueba.open(QIODevice::WriteOnly)) {
            prueba.close();
            prueba.remove();
            ArchivoIni f(rutaIniPrograma());
            f.escribeEntero(ini::Red, ini::Servidor, 0);
            f.escribeCadena(ini::Red, ini::RutaServidor, exe);
            f.guardar();
        }
        // Unwritable data there is still used as it is, so startup goes on without the assistant.
        return true;
    }
    // False when the user cancels; arranque::ejecutar then ends the program with nothing written.
    return ejecutar(nullptr);
}

bool ejecutar(QWidget* parent)
{
    // Modal; true only when Finish saved the choice.
    AsistenteInicio a(parent);
    return a.exec() == QDialog::Accepted;
}

void instalarEnConfiguracion()
{
    // Lets the configuration window run the same assistant over itself; arranque::ejecutar
    // installs it before alArrancar can run the wizard.
    TFormConfiguracion::asistenteCarpetaDatos() = [](QWidget* padre) { return ejecutar(padre); };
}

} // namespace asistente
