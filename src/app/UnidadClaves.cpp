/*
 * The login window and the checks around it. ejecutarClaves loops over comprobarServidor, which
 * connects to a configured database server or asks to retry, configure or cancel, and then builds
 * TFormClaves and runs it modally. The constructor calls construir for the widgets and FormCreate,
 * which reads the settings, opens the user and company queries on the master folder and restores
 * the last choices; the first show centres the window and lists the connected seats or, with no
 * data, disables the controls and blinks the indicator. Changing rows recolours the password field
 * and reports the company's last backup; BAceptarClick checks the password, saves the user and
 * opens the company. The run counter is written once, by contarEjecucion.
 */
#include "app/UnidadClaves.h"

#include "app/CErrores.h"
#include "app/UnidadMenuPrincipal.h"
#include "core/Errores.h"
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "core/Mensajes.h"
#include "core/Regional.h"
#include "data/AjustesEmpresa.h"
#include "data/Claves.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "maintenance/CopiarFichero.h"
#include "maintenance/UnidadSeleccionEmpresaImportar.h"
#include "platform/Plataforma.h"
#include "servidor/Conexion.h"
#include "tools/UnidadConfiguracion.h"
#include "ui/CajasMensaje.h"
#include "ui/EscalaRejilla.h"
#include "ui/ModeloRejilla.h"
#include "ui/Permisos.h"
#include "ui/Contraste.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

namespace {

// Title of every message box about a user or a password.
const QString TituloClave = QStringLiteral("Comprobación de clave de acceso...");
// A folder counts as holding the master data when this relative file is found in it through
// existeSinMayusculas.
const QString FicheroMaestro = QStringLiteral("tablas/comercial.db");

// Shows the password as large '*' whatever the platform's mask character is.
class EstiloClave : public QProxyStyle {
public:
    // Every other hint is left to the wrapped style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// Pops every stacked override cursor: nested setOverrideCursor calls made while a company opens
// would leave a wait cursor after a single restore.
void cursorNormal()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// A label with a contrast-adjusted text colour and, on request, a bold font.
QLabel* etiqueta(const QString& texto, QWidget* padre, const QColor& color, bool negrita)
{
    auto* l = new QLabel(texto, padre);
    contraste::ponerColorTexto(l, color);
    if (negrita) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// A read-only grid of whole rows, one selectable at a time; Tab key navigation is off so Tab
// leaves the grid instead of moving between cells.
QTableView* rejilla(QWidget* padre, ModeloRejilla* modelo)
{
    auto* v = new QTableView(padre);
    v->setModel(modelo);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setTabKeyNavigation(false);
    v->verticalHeader()->setVisible(false);
    v->horizontalHeader()->setHighlightSections(false);
    v->horizontalHeader()->setStretchLastSection(true);
    v->setAlternatingRowColors(false);
    // The lists' face, whose design widths are scaled (EscalaRejilla.h).
    QFont letra = v->font();
    letra.setFamilies({QStringLiteral("Liberation Sans"), letra.family()});
    letra.setPointSizeF(8);
    v->setFont(letra);
    v->horizontalHeader()->setFont(letra);
    // Row height follows the small font: its line height plus 4 pixels.
    v->verticalHeader()->setDefaultSectionSize(QFontMetrics(letra).height() + 4);
    return v;
}

// Design widths are turned into pixels by the scale factor of the grid's font, so this must run
// after rejilla has set that font.
void anchos(QTableView* v, const ModeloRejilla* m)
{
    const double f = escala::factor(v->font());
    for (int i = 0; i < m->columnCount(); ++i)
        v->setColumnWidth(i, escala::aPantalla(m->columna(i).ancho, f));
}

} // namespace

// ---------------------------------------------------------------------------

IndicadorRedondo::IndicadorRedondo(QWidget* parent) : QWidget(parent)
{
    // Starts in the window colour, so it looks blank until ponerColor is called.
    m_color = palette().color(QPalette::Window);
    setFixedSize(16, 16);
}

void IndicadorRedondo::ponerColor(const QColor& c)
{
    // Skips the repaint when nothing changes; the blink timer calls this twice a second.
    if (c == m_color)
        return;
    m_color = c;
    update();
}

void IndicadorRedondo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    p.setBrush(m_color);
    // Inset by 1.5 pixels so the one-pixel outline is not clipped at the 16x16 edge.
    p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

// Traced: 0 to 2 days give green, 3 and 4 yellow, 5 to 9 purple, 10 or more red; a negative count,
// from a date in the future, also gives green.
QColor colorCopiaSeguridad(int dias)
{
    // Exactly 5 days counts with the 5..9 band, exactly 10 with the oldest.
    if (dias <= 2)
        return colores::Verde;
    if (dias < 5)
        return colores::Amarillo;
    if (dias < 10)
        return colores::Purpura;
    return colores::Rojo;
}

QString textoPuesto(const QString& usuario, const QString& equipo)
{
    // Only the first 14 characters of the user are kept; user "ana" on seat "PC1" reads "ana
    // (PC1)", with no brackets when the seat name is empty.
    const QString u = usuario.left(14);
    return equipo.isEmpty() ? u : u + QStringLiteral(" (") + equipo + QLatin1Char(')');
}

QString TFormClaves::direccionWeb()
{
    // A placeholder address of the business (reserved ".example" domain).
    return QStringLiteral("https://www.provenda.example/");
}

// ---------------------------------------------------------------------------

TFormClaves::TFormClaves(QWidget* parent) : QDialog(parent)
{
    // Both are members holding functions, set here to the platform ones and replaceable;
    // BRutaClick checks each before calling it.
    esRutaDeRed = [](const QString& ruta) { return plataforma::esRutaDeRed(ruta); };
    elegirCarpeta = [this]() {
        QFileDialog d(this,
                      QStringLiteral("Seleccione la ruta del servidor (una carpeta de red montada en este equipo). "
                                     "El servidor debe estar activo y en red..."),
                      QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
        d.setFileMode(QFileDialog::Directory);   // files are shown too
        // Wide enough for its long caption.
        d.resize(qMax(d.sizeHint().width(), CajasMensaje::anchoParaTitulo(d.windowTitle())), d.sizeHint().height());
        // An empty text means cancelled, and BRutaClick then does nothing.
        return d.exec() == QDialog::Accepted ? d.selectedFiles().value(0) : QString();
    };
    // construir must come first: FormCreate fills and binds the widgets it creates.
    construir();
    FormCreate();
}

TFormClaves::~TFormClaves()
{
    // A window that was neither painted nor closed still counts its run.
    try {
        // Nothing may escape a destructor, so the failure is reported and swallowed here.
        contarEjecucion();
    } catch (...) {
        informarExcepcionActual();
    }
}

void TFormClaves::contarEjecucion()
{
    // A negative count means already written, so only the first of the destructor, done and the
    // queued call after a paint writes.
    if (m_ejecuciones < 0)
        return;
    const int ejecuciones = m_ejecuciones;
    m_ejecuciones = -1;   // once, even when the write fails (its error is shown)
    // Read again: the login may have written other keys since.
    ArchivoIni f(rutaIniPrograma());
    // The file is reopened at this moment, so a count of 7 read at start is written as 8 without
    // undoing keys saved meanwhile.
    f.escribeEntero(ini::Aplicacion, ini::Ejecuciones, ejecuciones + 1);
    f.guardar();
}

void TFormClaves::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    // After the paint has reached the screen.
    if (m_ejecuciones >= 0)
        QTimer::singleShot(0, this, [this] { contarEjecucion(); });
}

void TFormClaves::done(int r)
{
    try {
        // done is reached by both accept and reject, so every way of closing through them counts
        // the run first.
        contarEjecucion();
    } catch (...) {
        informarExcepcionActual();   // the window closes all the same
    }
    QDialog::done(r);
}

void TFormClaves::construir()
{
    setObjectName(QStringLiteral("FormClaves"));
    setWindowTitle(QStringLiteral("Selección de usuario..."));
    // Close is Cancelar; without it X11 window managers offer minimise and maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);
    setProperty("ayuda", 2010); // help topic

    // An empty name or version in the application state falls back to the built-in ones.
    const QString nombreApp = Estado().NombreAplicacion.isEmpty() ? app::Titulo : Estado().NombreAplicacion;
    const QString version = Estado().VersionAplicacion.isEmpty() ? app::Version : Estado().VersionAplicacion;

    // Left column: the application and this seat.
    auto* izquierda = new QVBoxLayout;
    izquierda->setSpacing(3);
    LNombre = etiqueta(nombreApp, this, colores::Azul, true);
    QFont grande = LNombre->font();
    grande.setPointSizeF(grande.pointSizeF() * 1.35);
    LNombre->setFont(grande);
    LVersion = etiqueta(version, this, colores::Azul, true);
    LAcceso = etiqueta(QString(), this, colores::Verde, false);
    LEjecuciones = etiqueta(QString(), this, colores::Verde, false);
    LApagado = etiqueta(QString(), this, colores::Verde, false);
    izquierda->addWidget(LNombre);
    izquierda->addWidget(LVersion);
    izquierda->addSpacing(8);
    izquierda->addWidget(LAcceso);
    izquierda->addWidget(LEjecuciones);
    izquierda->addWidget(LApagado);
    izquierda->addSpacing(8);
    izquierda->addWidget(new QLabel(QStringLiteral("Usuarios conectados:"), this));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setFocusPolicy(Qt::NoFocus);
    ListBox1->setFixedWidth(210);   // the left column's width
    izquierda->addWidget(ListBox1, 1);
    OpServidor = new QCheckBox(QStringLiteral("Servidor"), this);
    OpServidor->setEnabled(false);
    izquierda->addWidget(OpServidor);
    BRuta = new QPushButton(QStringLiteral("C&ambiar ruta servidor"), this);
    BRuta->setFlat(true);
    BRuta->setAutoDefault(false);
    BRuta->setFocusPolicy(Qt::NoFocus);
    BRuta->setToolTip(QStringLiteral("Cambia la ruta actual de los datos de la aplicación"));
    BRuta->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 0px;"));
    izquierda->addWidget(BRuta);
    auto* web = new QHBoxLayout;
    web->addWidget(new QLabel(QStringLiteral("Web:"), this));
    LWEB = new QLabel(this);
    LWEB->setTextFormat(Qt::RichText);
    const QString dir = direccionWeb();
    QString visible = dir;
    // The visible text drops the https scheme and every '/', while the link keeps the full
    // address.
    visible.remove(QStringLiteral("https://")).remove(QLatin1Char('/'));
    LWEB->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(dir, visible));
    // Qt does not open the link itself; the click goes to plataforma::abrirUrl through
    // linkActivated.
    LWEB->setOpenExternalLinks(false);
    LWEB->setCursor(Qt::PointingHandCursor);
    connect(LWEB, &QLabel::linkActivated, this, [](const QString& url) { plataforma::abrirUrl(url); });
    web->addWidget(LWEB, 1);
    izquierda->addLayout(web);

    // Right column: users, companies, password.
    m_usuarios = new ModeloRejilla(this);
    // Each column gives the field name, the header and a design width that anchos scales.
    m_usuarios->ponerColumnas({{QStringLiteral("Codigo"), QStringLiteral("Código"), 52},
                               {QStringLiteral("Nombre"), QStringLiteral("Nombre"), 170},
                               {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 110}});
    m_empresas = new ModeloRejilla(this);
    m_empresas->ponerColumnas({{QStringLiteral("Codigo"), QStringLiteral("Código"), 52},
                               {QStringLiteral("Nombre"), QStringLiteral("Nombre"), 140},
                               {QStringLiteral("FechaAlta"), QStringLiteral("Inicio"), 72},
                               {QStringLiteral("FechaBaja"), QStringLiteral("Fin"), 72}});
    auto* derecha = new QVBoxLayout;
    derecha->setSpacing(3);
    TListaUsuarios = rejilla(this, m_usuarios);
    TListaUsuarios->setObjectName(QStringLiteral("TListaUsuarios"));
    TListaEmpresas = rejilla(this, m_empresas);
    TListaEmpresas->setObjectName(QStringLiteral("TListaEmpresas"));
    auto* lUsuario = new QLabel(QStringLiteral("&Seleccione el usuario:"), this);
    lUsuario->setBuddy(TListaUsuarios);
    auto* lEmpresa = new QLabel(QStringLiteral("S&eleccione la empresa:"), this);
    lEmpresa->setBuddy(TListaEmpresas);
    derecha->addWidget(lUsuario);
    derecha->addWidget(TListaUsuarios, 1);
    derecha->addSpacing(4);
    derecha->addWidget(lEmpresa);
    derecha->addWidget(TListaEmpresas, 1);
    derecha->addSpacing(4);

    TxtClave = new QLineEdit(this);
    TxtClave->setObjectName(QStringLiteral("TxtClave"));
    TxtClave->setEchoMode(QLineEdit::Password);
    auto* estilo = new EstiloClave;
    // The style is parented to the line edit so it is deleted with it; setStyle does not take
    // ownership of a style.
    estilo->setParent(TxtClave);
    TxtClave->setStyle(estilo);
    QFont fc = TxtClave->font();
    fc.setPointSizeF(fc.pointSizeF() * 1.5);
    fc.setBold(true);
    TxtClave->setFont(fc);
    QPalette pc = TxtClave->palette();
    pc.setColor(QPalette::Text, colores::Azul);
    pc.setColor(QPalette::Base, colores::Plata);
    TxtClave->setPalette(pc);
    auto* lClave = new QLabel(QStringLiteral("Cla&ve:"), this);
    lClave->setBuddy(TxtClave);
    BAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BAceptar->setToolTip(QStringLiteral("Comprueba la clave y abre la aplicación"));
    BCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BCancelar->setToolTip(QStringLiteral("Cierra la aplicación"));
    for (QPushButton* b : {BAceptar, BCancelar}) {
        // Without auto-default no button claims Return; the event filter decides what Return does
        // on each widget.
        b->setAutoDefault(false);
        b->setMinimumWidth(86);
    }
    auto* filaClave = new QHBoxLayout;
    filaClave->addWidget(lClave);
    filaClave->addWidget(TxtClave, 1);
    filaClave->addSpacing(10);
    filaClave->addWidget(BAceptar);
    filaClave->addWidget(BCancelar);
    derecha->addLayout(filaClave);

    auto* cuerpo = new QHBoxLayout;
    cuerpo->setContentsMargins(10, 10, 10, 6);
    cuerpo->setSpacing(14);
    cuerpo->addLayout(izquierda, 0);
    cuerpo->addLayout(derecha, 1);

    BE = new QStatusBar(this);
    BE->setSizeGripEnabled(false);
    PanelBE = new QLabel(this);
    PanelBE->setObjectName(QStringLiteral("PanelBE"));
    contraste::ponerColorTexto(PanelBE, colores::Azul);
    BE->addWidget(PanelBE, 1);
    LI = new IndicadorRedondo(this);
    LI->setObjectName(QStringLiteral("LI"));
    BE->addPermanentWidget(LI);

    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->setSpacing(0);
    todo->addLayout(cuerpo, 1);
    todo->addWidget(BE);

    TTemporizador = new QTimer(this);
    // At 500 ms the indicator alternates between red and the window colour, one full blink a
    // second.
    TTemporizador->setInterval(500);
    connect(TTemporizador, &QTimer::timeout, this, &TFormClaves::TTemporizadorTimer);

    connect(BAceptar, &QPushButton::clicked, this, &TFormClaves::BAceptarClick);
    connect(BCancelar, &QPushButton::clicked, this, &TFormClaves::BCancelarClick);
    connect(BRuta, &QPushButton::clicked, this, &TFormClaves::BRutaClick);
    connect(TxtClave, &QLineEdit::returnPressed, this, &TFormClaves::BAceptarClick);
    // A double-click on a user moves on to the companies, just as Return does.
    connect(TListaUsuarios, &QTableView::doubleClicked, this, [this] { TListaEmpresas->setFocus(); });
    connect(TListaEmpresas, &QTableView::doubleClicked, this, &TFormClaves::TListaEmpresasEnter);
    for (QWidget* w : {static_cast<QWidget*>(TListaUsuarios), static_cast<QWidget*>(TListaEmpresas),
                       static_cast<QWidget*>(BAceptar), static_cast<QWidget*>(BCancelar)})
        w->installEventFilter(this);

    // Wide enough for both grids at their scaled widths beside the left column,
    // and for everything the layout holds in the face in use (a large desktop font).
    setFixedSize(QSize(680, 400).expandedTo(layout() ? layout()->totalMinimumSize() : QSize()));
    anchos(TListaUsuarios, m_usuarios);
    anchos(TListaEmpresas, m_empresas);
}

void TFormClaves::FormCreate()
{
    EstadoAplicacion& e = Estado();
    // Only 0 and 1 are taken as they stand; any other value, such as a default from an empty
    // settings file, leads to the decision below.
    e.Servidor = leEntINI(ini::Red, ini::Servidor, ini::DefServidor);
    e.RutaServidor = leCadINI(ini::Red, ini::RutaServidor, QString());
    // In server mode the master folder only names the server's master schema.
    const bool enServidor = !modoServidor::leer().isEmpty();
    if (e.Servidor != 0 && e.Servidor != 1) {
        if (enServidor) {
            e.Servidor = 1;   // the program folder, not written: the folder mode decides it when it comes
        } else {
            // First run: this seat holds the data when the tables are next to the program.
            e.Servidor = existeSinMayusculas(plataforma::carpetaPrograma(), FicheroMaestro) ? 1 : 0;
            // Saved so later starts skip the check; the server-mode branch above saves nothing.
            esEntINI(ini::Red, ini::Servidor, e.Servidor);
        }
    }
    // The route button only applies to folder mode; in server mode the connection string decides
    // where the data are.
    BRuta->setVisible(!enServidor);

    // Looked for in the folder the tables will be read from (the program
    // folder when this seat holds the data), not relative to the current folder.
    const QString maestra = carpetaBase();
    // The queries exist only when data were found; otherwise TTabla and TE stay null, and FormShow
    // disables the window.
    if (enServidor || existeSinMayusculas(maestra, FicheroMaestro)) {
        OpServidor->setChecked(e.Servidor == 1);
        crearDatos();
        TTabla = new motor::Query(this);
        TTabla->setFolder(maestra);
        TTabla->setSql({QStringLiteral("select * from usuario")});
        TE = new motor::Query(this);
        TE->setFolder(maestra);
        // In the table's own order (its key); the engine gives no order without one.
        TE->setSql({QStringLiteral("select * from empresa"), QStringLiteral("order by Codigo")});
        m_usuarios->ponerDataset(TTabla, QStringLiteral("Usuario"));
        m_empresas->ponerDataset(TE, QStringLiteral("TCEmpresa"));
        // The callbacks keep the password colour and the backup panel in step with the current
        // user and company.
        enlazarRejilla(TListaUsuarios, TTabla, this, [this] { usuarioCambiado(); });
        enlazarRejilla(TListaEmpresas, TE, this, [this] { empresaCambiada(); });
        TTabla->open();
        TE->open();
    }

    ArchivoIni f(rutaIniPrograma());
    const QString usuario = f.leeCadena(ini::Usuario, ini::Codigo, QString());
    const int empresa = f.leeEntero(ini::Empresa, ini::Codigo, ini::DefEmpresaCodigo);
    const int ejecuciones = f.leeEntero(ini::Aplicacion, ini::Ejecuciones, ini::DefEjecuciones);
    // A first session needs a count of zero or less and neither the last-access key nor the
    // closed-well key.
    if (ejecuciones <= 0 && !f.existe(ini::Aplicacion, ini::UltimoAcceso)
        && !f.existe(ini::Aplicacion, ini::CerradaBien)) {
        // No earlier session to report on: saying "not closed well" would be false.
        LAcceso->setText(QStringLiteral("Primera sesión en este equipo"));
        LApagado->clear();
    } else {
        // A missing last-access key reads as the current moment.
        const QDateTime acceso = f.leeFechaHora(ini::Aplicacion, ini::UltimoAcceso, QDateTime::currentDateTime());
        LAcceso->setText(QStringLiteral("Último acceso: ") + regional::fechaHora(acceso));
        // Written as "1"/"0" by the close; shown as a word.
        QString cerrada = f.leeCadena(ini::Aplicacion, ini::CerradaBien, ini::DefCerradaBien);
        // "1" or "true" read as Sí and "0" or "false" as No, in any case; any other text is shown
        // as it stands.
        if (cerrada == QLatin1String("1") || cerrada.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            cerrada = QStringLiteral("Sí");
        else if (cerrada == QLatin1String("0") || cerrada.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            cerrada = QStringLiteral("No");
        LApagado->setText(QStringLiteral("Se cerró correctamente: ") + cerrada);
    }
    LEjecuciones->setText(QStringLiteral("Nº Ejecuciones: ") + QString::number(ejecuciones));
    // From here on contarEjecucion writes this count plus one.
    m_ejecuciones = ejecuciones;

    if (TE && TE->isOpen()) {
        if (!usuario.isEmpty())
            TTabla->locate(QStringLiteral("Codigo"), usuario);
        if (empresa != app::SinEmpresa)
            TE->locate(QStringLiteral("Codigo"), empresa);
    }
    // Run once by hand so the password colour and backup panel match the rows now current; both
    // return safely when no query was opened.
    usuarioCambiado();
    empresaCambiada();
}

void TFormClaves::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The centring and FormShow happen on the first show only, not when the dialog is shown again.
    if (!m_mostrada) {
        m_mostrada = true;
        // Centred on the main window, or on the screen before it exists.
        const QRect zona = parentWidget() ? parentWidget()->window()->geometry()
                                          : (screen() ? screen()->availableGeometry() : QRect());
        // With neither a parent nor a screen the rectangle is invalid and the position is left
        // alone.
        if (zona.isValid())
            move(zona.center() - rect().center());
        FormShow();
    }
}

void TFormClaves::FormShow()
{
    TListaUsuarios->setFocus();
    ListBox1->clear();
    // Both queries open means the data were found: list the connected seats and leave the controls
    // enabled.
    if (TE && TE->isOpen() && TTabla && TTabla->isOpen()) {
        if (TDatos* d = Datos())
            for (const motor::Session::SeatInfo& s : d->Session1->connectedSeats())
                ListBox1->addItem(textoPuesto(s.usuario, s.equipo));
        return;
    }
    // No data: nothing can be chosen or accepted, and the indicator blinks red until the window
    // closes.
    BAceptar->setEnabled(false);
    TxtClave->setEnabled(false);
    TListaUsuarios->setEnabled(false);
    TListaEmpresas->setEnabled(false);
    TTemporizador->start();
    // Data next to the program in a folder that cannot be written: the
    // settings then live elsewhere and the data seem missing. Said as it is.
    const QString soloLectura = carpetaDatosSoloLectura();
    if (!soloLectura.isEmpty()) {
        PanelBE->setText(QStringLiteral("ATENCIÓN: la carpeta de datos [  ") + soloLectura
                         + QStringLiteral("  ] es de solo lectura."));
        const EInOutError e(QStringLiteral("La carpeta de datos '%1' es de solo lectura y el programa no puede "
                                           "trabajar en ella. Pida al administrador permiso de escritura en esa "
                                           "carpeta y vuelva a iniciar el programa.")
                                .arg(QDir::toNativeSeparators(soloLectura)));
        if (informadorIncidencias())
            informadorIncidencias()(e);
        else
            msError(QStringLiteral("Se ha producido el siguiente error:\n\n") + e.mensaje(), QStringLiteral("Error..."));
        return;
    }
    PanelBE->setText(QStringLiteral("ATENCIÓN: la ruta del servidor [  ") + Estado().RutaServidor
                     + QStringLiteral("  ] no se encuentra."));
}

QString TFormClaves::carpetaDatosSoloLectura()
{
    const QString exe = QCoreApplication::applicationDirPath();
    // Both the data folder and the executable's folder are tried; a folder without the master file
    // is skipped, and one that holds it is probed by creating and removing a file.
    for (const QString& c : {carpetaBase(), exe}) {
        if (c.isEmpty() || !existeSinMayusculas(c, FicheroMaestro))
            continue;
        QFile prueba(QDir(c).filePath(QStringLiteral(".provenda-escritura")));
        if (!prueba.open(QIODevice::WriteOnly))
            return QDir(c).absolutePath() + QLatin1Char('/');
        prueba.close();
        prueba.remove();
    }
    return {};
}

void TFormClaves::TTemporizadorTimer()
{
    m_parpadeo = !m_parpadeo;
    LI->ponerColor(m_parpadeo ? colores::Rojo : palette().color(QPalette::Window));
}

void TFormClaves::usuarioCambiado()
{
    bool conClave = false;
    // A password is required only when there is a current user whose Clave field exists and holds
    // one.
    if (TTabla && TTabla->isOpen() && !TTabla->isEmpty())
        if (motor::Field* c = TTabla->findField(QStringLiteral("Clave")))
            conClave = claves::tieneClave(c->value());
    QPalette p = TxtClave->palette();
    // The field's background shows whether the current user has a password.
    p.setColor(QPalette::Base, conClave ? colores::ClaveConClave : colores::Plata);
    TxtClave->setPalette(p);
}

void TFormClaves::empresaCambiada()
{
    if (!TE || !TE->isOpen())
        return;
    // With no companies, or a null code, the code stays SinEmpresa and its folder name is used as
    // is.
    int codigo = app::SinEmpresa;
    if (!TE->isEmpty()) {
        motor::Field* c = TE->fieldByName(QStringLiteral("Codigo"));
        if (!c->isNull())
            codigo = c->asInteger();
    }
    const QString carpeta = nombreCarpetaEmpresa(codigo);
    const QString cs = carpeta + QLatin1Char('/') + ini::ArchivoCopia;
    // On a server the record is the company's settings row, which every
    // seat's backup writes; a server that cannot be read reads as none.
    std::optional<ajustes::Lectura> enServidor;
    const QString carpetaServidor = carpetaEmpresa(codigo);
    // The server record is read only when the company's folder names a connection; when the read
    // throws, enServidor stays empty and the local file check below decides.
    if (!ajustes::conexionDe(carpetaServidor).isEmpty()) {
        try {
            enServidor.emplace(carpetaServidor, ini::ArchivoCopia);
        } catch (const Excepcion&) {
        }
    }
    if (enServidor ? !enServidor->existe() : !existeSinMayusculas(carpetaBase(), cs)) {
        LI->ponerColor(colores::Rojo);
        PanelBE->setText(QStringLiteral("No existe información sobre copia de seguridad de esta empresa."));
        return;
    }
    const QDate hoy = QDate::currentDate();
    ArchivoIni f(enServidor ? enServidor->ruta() : rutaSinMayusculas(carpetaBase(), cs));
    // A missing date reads as today, and an invalid one counts as 0 days, so both show green and
    // "hoy".
    const QDate fecha = f.leeFecha(ini::CopiaSeguridad, ini::Fecha, hoy);
    const qint64 dias = fecha.isValid() ? fecha.daysTo(hoy) : 0;
    LI->ponerColor(colorCopiaSeguridad(int(dias)));
    // Traced: a backup on the 3rd read on the 6th gives 3 days, yellow, and "hace 3 días".
    const QString cuando = dias == 0   ? QStringLiteral("hoy")
                           : dias == 1 ? QStringLiteral("hace 1 día")
                                       : QStringLiteral("hace ") + QString::number(dias) + QStringLiteral(" días");
    PanelBE->setText(QStringLiteral("La última copia de seguridad de esta empresa la realizó ") + cuando);
}

bool TFormClaves::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Return walks the form: from users to companies, then from companies to the password
            // or straight to acceptance.
            if (o == TListaUsuarios) {
                TListaEmpresas->setFocus();
                return true;
            }
            if (o == TListaEmpresas) {
                TListaEmpresasEnter();
                return true;
            }
            if (o == BAceptar || o == BCancelar) {
                // With auto-default off, Return on a focused button is turned into a click here.
                static_cast<QPushButton*>(o)->click();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

// A user without a password is accepted straight from the company grid; otherwise the focus goes
// to the password field with its text selected.
void TFormClaves::TListaEmpresasEnter()
{
    bool conClave = false;
    if (TTabla && TTabla->isOpen() && !TTabla->isEmpty())
        if (motor::Field* c = TTabla->findField(QStringLiteral("Clave")))
            conClave = claves::tieneClave(c->value());
    if (conClave) {
        TxtClave->setFocus();
        TxtClave->selectAll();
    } else {
        BAceptarClick();
    }
}

void TFormClaves::BAceptarClick()
{
    // The button is disabled when no data were found, and this also stops the Return paths that
    // call this method directly.
    if (!BAceptar->isEnabled())
        return;
    // The current user must exist and have a code before anything is checked or saved.
    if (!TTabla || !TTabla->isOpen() || TTabla->isEmpty()
        || TTabla->fieldByName(QStringLiteral("Codigo"))->isNull()) {
        msError(QStringLiteral("El usuario actual no tiene todos los datos (tipo de usuario o identificador), "
                               "elija otro usuario."),
                TituloClave);
        return;
    }
    const QString codigo = TTabla->fieldByName(QStringLiteral("Codigo"))->asString();
    const QString tipo = TTabla->fieldByName(QStringLiteral("Tipo"))->asString();
    const QVariant clave = TTabla->fieldByName(QStringLiteral("Clave"))->value();
    // A user with no password is accepted whatever was typed.
    if (claves::tieneClave(clave) && !claves::verifica(clave, TxtClave->text())) {
        // Read by closeEvent and by ejecutarClaves to decide whether the program goes on.
        ClaveCorrecta = false;
        msError(QStringLiteral("Clave incorrecta para el usuario actual."), TituloClave);
        TxtClave->selectAll();
        TxtClave->setFocus();
        return;
    }
    ClaveCorrecta = true;
    TxtClave->clear(); // nothing typed stays in memory longer than needed

    // The user is saved before the company opens, so the next login selects it even when the
    // opening fails.
    ArchivoIni f(rutaIniPrograma());
    f.escribeCadena(ini::Usuario, ini::Tipo, tipo);
    f.escribeCadena(ini::Usuario, ini::Codigo, codigo);
    f.guardar();
    Estado().TipoUsuario = tipo;
    Estado().CodigoUsuario = codigo;
    // Other seats' logins list this seat by its program user from now on.
    if (TDatos* d = Datos()) {
        const QString nombre = TTabla->fieldByName(QStringLiteral("Nombre"))->asString().trimmed();
        // The name is trimmed, and an empty name falls back to the code.
        d->Session1->setUserName(nombre.isEmpty() ? codigo : nombre);
    }

    if (TE && TE->isOpen() && !TE->isEmpty()) {
        try {
            AbrirEmpresa(TE->fieldByName(QStringLiteral("Codigo"))->asInteger());
        } catch (const EAbort&) {
            Estado().CodigoEmpresa = app::SinEmpresa;
            Estado().NombreEmpresa.clear();
        } catch (const Excepcion& ex) {
            // The application goes on with no company open.
            Estado().CodigoEmpresa = app::SinEmpresa;
            Estado().NombreEmpresa.clear();
            msError(ex.mensaje(), QStringLiteral("Abrir empresa..."));
        }
    } else {
        msAtencion(QStringLiteral("Debe crear una empresa y abrirla para poder trabajar."),
                   QStringLiteral("No hay empresas..."));
    }
    // Opening a company may leave wait cursors set; they are all cleared before the window closes.
    cursorNormal();
    accept();
}

void TFormClaves::BCancelarClick()
{
    reject();
}

void TFormClaves::reject()
{
    // Every reject marks the program to end: Cancelar, Escape, and a changed server route.
    m_terminar = true;
    QDialog::reject();
}

void TFormClaves::closeEvent(QCloseEvent* e)
{
    if (!ClaveCorrecta)
        m_terminar = true;
    QDialog::closeEvent(e);
}

void TFormClaves::BRutaClick()
{
    const QString ruta = elegirCarpeta ? elegirCarpeta() : QString();
    if (ruta.isEmpty())
        return;
    // The chosen folder must already hold the master file.
    if (!existeSinMayusculas(ruta, FicheroMaestro)) {
        msAtencion(QStringLiteral("No se ha encontrado la base de datos en la ruta: \n\n") + ruta
                       + QStringLiteral("\n\nCompruebe que el servidor está activo y en red."),
                   QStringLiteral("Ruta no válida..."));
        return;
    }
    if (esRutaDeRed && esRutaDeRed(ruta)) {
        QString guardada = ruta;
        // Stored with a trailing separator, so the saved route is a folder prefix; the window then
        // closes with reject and the program ends, so the new route is read on the next start.
        if (!guardada.endsWith(QLatin1Char('/')) && !guardada.endsWith(QLatin1Char('\\')))
            guardada += QLatin1Char('/');
        Estado().RutaServidor = guardada;
        esCadINI(ini::Red, ini::RutaServidor, guardada);
        msInfo(QStringLiteral("La aplicación se cerrará para que los cambios tengan efecto."),
               QStringLiteral("Atención..."));
        reject();
        return;
    }
    // Local folders are refused: only a shared folder mounted from the server is taken.
    msError(QStringLiteral("La ruta seleccionada: \n\n") + ruta
                + QStringLiteral("\n\n no es una carpeta de red: elija la carpeta compartida del servidor montada en este equipo (NFS, SMB...)."),
            QStringLiteral("Error en la ruta..."));
}

namespace servidorInaccesible {

// The standard buttons are replaced by three, each tagged with its Respuesta in a property that
// preguntar reads back after the box closes.
QMessageBox* crearCaja(const QString& error)
{
    QMessageBox* caja = CajasMensaje::crearCaja(TipoMensaje::Error, error + QStringLiteral("\n\n") + Pie, Titulo);
    for (QAbstractButton* b : caja->buttons()) {
        caja->removeButton(b);
        // removeButton only detaches a button, so it is deleted here.
        delete b;
    }
    auto boton = [caja](const QString& texto, QMessageBox::ButtonRole papel, Respuesta r) {
        QPushButton* b = caja->addButton(texto, papel);
        b->setProperty("respuesta", int(r));
        return b;
    };
    // Reintentar answers Return and Cancelar answers Escape.
    caja->setDefaultButton(boton(QStringLiteral("Reintentar"), QMessageBox::AcceptRole, Respuesta::Reintentar));
    boton(QStringLiteral("Configuración"), QMessageBox::ActionRole, Respuesta::Configuracion);
    caja->setEscapeButton(boton(QStringLiteral("Cancelar"), QMessageBox::RejectRole, Respuesta::Cancelar));
    return caja;
}

Respuesta preguntar(const QString& error)
{
    // A scripted run has no one to answer: it is told, and the program ends.
    if (mensajesGuionados()) {
        msError(error, Titulo);
        return Respuesta::Cancelar;
    }
    // Clears any wait cursor left by the connection attempt before the user has to click.
    cursorNormal();
    std::unique_ptr<QMessageBox> caja(crearCaja(error));
    caja->exec();
    const QAbstractButton* pulsado = caja->clickedButton();
    // When no button was clicked, the answer is Cancelar.
    return pulsado ? Respuesta(pulsado->property("respuesta").toInt()) : Respuesta::Cancelar;
}

} // namespace servidorInaccesible

namespace {

// The configuration window on its server page. The main window may not have
// read the display settings yet: the window saves what the state holds.
void abrirConfiguracionServidor(QWidget* parent)
{
    leeAparienciaIni();
    auto* f = new TFormConfiguracion(parent);   // deletes itself on close
    f->mostrarServidor();
    f->exec();
}

// The box for a server that cannot be used; false when the user cancelled.
bool seguirTrasError(const QString& error, QWidget* parent)
{
    // Retry and configuration both return true: the caller loops and, on its next pass, reads the
    // settings again, including any saved in the configuration window.
    switch (servidorInaccesible::preguntar(error)) {
    case servidorInaccesible::Respuesta::Reintentar:
        return true;
    case servidorInaccesible::Respuesta::Configuracion:
        abrirConfiguracionServidor(parent);
        return true;
    case servidorInaccesible::Respuesta::Cancelar:
        break;
    }
    return false;
}

} // namespace

bool comprobarServidor(QWidget* parent)
{
    // Ends when no server is configured, when the connection succeeds, or when the user cancels;
    // each pass reads the connection string again.
    for (;;) {
        const QString cadena = modoServidor::leer();
        if (cadena.isEmpty())
            return true;
        // A problem found in the string itself skips the connection attempt and goes straight to
        // the question.
        QString error = modoServidor::problema(cadena);
        if (error.isEmpty()) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                modoServidor::conectar(cadena, parent);
                cursorNormal();
                return true;
            } catch (const Excepcion& e) {
                error = e.mensaje();
            }
            // Reached only after a failed connection; the successful path has already cleared the
            // cursor.
            cursorNormal();
        }
        if (!seguirTrasError(error, parent))
            return false;
    }
}

bool ejecutarClaves(QWidget* parent)
{
    // A retry after a failure while the window is being built starts again from the server check.
    for (;;) {
        if (!comprobarServidor(parent))
            return false;
        std::unique_ptr<TFormClaves> f;
        try {
            f = std::make_unique<TFormClaves>(parent);
        } catch (const servidor::ErrorServidor& e) {
            // The server went away between the check and the seat's open.
            if (!seguirTrasError(e.mensaje(), parent))
                return false;
            continue;
        }
        f->exec();
        // True only when a password was verified and nothing marked the program to end.
        return f->ClaveCorrecta && !f->terminarAplicacion();
    }
}
