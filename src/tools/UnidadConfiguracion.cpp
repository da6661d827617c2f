/*
 * Builds the seat's options dialog and saves it, and holds the server-mode helpers that other
 * windows also use. The constructor lays out five tab pages and then fills every control from
 * Estado() and the program's settings file. Nothing is written until
 * ActGuardarConfiguracionExecute runs, reached from the save action, its menu or the Aceptar
 * button. The percentage boxes are checked when focus leaves them and again on save, both through
 * porcentajeValido. In modoServidor, probar checks a connection string, connects through conectar
 * (which may ask for a password and retry) and compares the server's schema version with the
 * program's.
 */
#include "tools/UnidadConfiguracion.h"

#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "core/Mensajes.h"
#include "core/Regional.h"
#include "engine/Motor.h"
#include "platform/Plataforma.h"
#include "servidor/Conexion.h"
#include "servidor/EsquemaServidor.h"
#include "tools/UnidadHerramientas.h"
#include "ui/ManejoErrores.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Shown when regional::leeReal cannot read a percentage box's text.
const QString NumeroNoValido = QStringLiteral("Debe introducir un número válido.");
const QString TituloError = QStringLiteral("Error...");

// Makes an unparented check box with an object name, so it can be found by name; an empty hint
// sets an empty tooltip, which shows nothing.
QCheckBox* casilla(const char* nombre, const QString& texto, const QString& hint = {})
{
    auto* c = new QCheckBox(texto);
    c->setObjectName(QString::fromLatin1(nombre));
    c->setToolTip(hint);
    return c;
}

QRadioButton* opcion(const char* nombre, const QString& texto)
{
    auto* o = new QRadioButton(texto);
    o->setObjectName(QString::fromLatin1(nombre));
    return o;
}

// A narrow, right-aligned box for a percentage; it has no validator, so its text is only judged on
// focus loss and on save.
QLineEdit* porcentaje(const char* nombre)
{
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(nombre));
    e->setMaximumWidth(80);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// Adds a new page to the tab widget, which takes ownership of it, and returns the page so the
// caller can install a layout on it.
QWidget* pagina(QTabWidget* tab, const QString& titulo)
{
    auto* w = new QWidget;
    tab->addTab(w, titulo);
    return w;
}

} // namespace

// Builds every page and wires its buttons first, and only then loads the current values, because
// the loading section writes straight into the controls created above.
TFormConfiguracion::TFormConfiguracion(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formconfiguracion"));
    setWindowTitle(QStringLiteral("Configuración de la aplicación..."));
    // The dialog is deleted when it closes, so a caller must not use its pointer after it has been
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    ActGuardarConfiguracion = herramientas::accion(
        this, "ActGuardarConfiguracion", QStringLiteral("Guardar Configuración"),
        QStringLiteral("Guarda las modificaciones en la configuración y cierra esta ventana"), QKeySequence(Qt::Key_G));
    ActCerrar = herramientas::accion(this, "ActCerrar", QStringLiteral("Cerrar"),
                                     QStringLiteral("Cierra esta ventana (y NO guarda las modificaciones)"),
                                     QKeySequence(Qt::Key_S));
    ActGuardarConfiguracion->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ActCerrar->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // Saving always goes through this action, so the toolbar, the context menu and Aceptar share
    // one path; closing only rejects, which drops every edit.
    herramientas::alEjecutar(ActGuardarConfiguracion, [this] { ActGuardarConfiguracionExecute(); });
    connect(ActCerrar, &QAction::triggered, this, &QDialog::reject);
    Menu = new QMenu(this);
    Menu->addActions({ActGuardarConfiguracion, ActCerrar});
    setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click anywhere on the dialog pops up the save/close menu at the cursor, after
    // mapping the point from widget to screen coordinates.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { Menu->popup(mapToGlobal(p)); });

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 8);
    raiz->addWidget(herramientas::barraBotones(this, {ActGuardarConfiguracion, nullptr, ActCerrar}));
    Tab = new QTabWidget;
    Tab->setObjectName(QStringLiteral("Tab"));
    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(8, 0, 8, 0);
    cuerpo->addWidget(Tab);
    raiz->addLayout(cuerpo);

    // "Datos"
    TabDatos = pagina(Tab, QStringLiteral("   Datos   "));
    {
        auto* g = new QGridLayout(TabDatos);
        auto* mi = new QGroupBox(QStringLiteral("Moneda (introducción de datos) "));
        auto* lmi = new QVBoxLayout(mi);
        OpIPts = opcion("OpIPts", QStringLiteral("Introducir datos en Pesetas"));
        OpIEuros = opcion("OpIEuros", QStringLiteral("Introducir datos en Euros"));
        lmi->addWidget(OpIPts);
        lmi->addWidget(OpIEuros);
        auto* mm = new QGroupBox(QStringLiteral("Moneda (mostrar importes) "));
        auto* lmm = new QVBoxLayout(mm);
        OpMIPts = opcion("OpMIPts", QStringLiteral("Mostrar Importes en Pesetas"));
        OpMIE = opcion("OpMIE", QStringLiteral("Mostrar Importes en Euros"));
        lmm->addWidget(OpMIPts);
        lmm->addWidget(OpMIE);
        auto* fac = new QGroupBox(QStringLiteral("Valores para facturas "));
        auto* lf = new QGridLayout(fac);
        TxtPIVA = porcentaje("TxtPIVA");
        TxtPRetencion = porcentaje("TxtPRetencion");
        auto* liva = new QLabel(QStringLiteral("% I.V.A.:"));
        liva->setBuddy(TxtPIVA);
        auto* lret = new QLabel(QStringLiteral("% Retención:"));
        lret->setBuddy(TxtPRetencion);
        lf->addWidget(liva, 0, 0);
        lf->addWidget(TxtPIVA, 0, 1);
        lf->addWidget(lret, 1, 0);
        lf->addWidget(TxtPRetencion, 1, 1);
        lf->setColumnStretch(2, 1);
        auto* ven = new QGroupBox(QStringLiteral("Ventanas "));
        auto* lv = new QVBoxLayout(ven);
        OpGuardarVentanas = casilla("OpGuardarVentanas", QStringLiteral("Guardar estado de ventanas al cerrar"));
        lv->addWidget(OpGuardarVentanas);
        g->addWidget(mi, 0, 0);
        g->addWidget(mm, 0, 1);
        g->addWidget(fac, 1, 0);
        g->addWidget(ven, 1, 1);
        // Row 2 takes all the spare height, which keeps the four group boxes at the top.
        g->setRowStretch(2, 1);
    }
    // "Mostrar/Ocultar"
    {
        auto* w = pagina(Tab, QStringLiteral("   Mostrar/Ocultar   "));
        auto* l = new QVBoxLayout(w);
        OpMostrarProgreso = casilla("OpMostrarProgreso", QStringLiteral("Mostrar progresos en procesos"));
        OpFlat = casilla("OpFlat", QStringLiteral("Mostrar botones planos en las barras de botones"));
        OpMostrarBB = casilla("OpMostrarBB", QStringLiteral("Mostrar barra de botones en el menú principal"));
        OpMostrarBE = casilla("OpMostrarBE", QStringLiteral("Mostrar barra de estado del menú principal"));
        OpMostrarBBVentanas = casilla("OpMostrarBBVentanas", QStringLiteral("Mostrar barras de botones en las demás ventanas"));
        for (QCheckBox* c : {OpMostrarProgreso, OpFlat, OpMostrarBB, OpMostrarBE, OpMostrarBBVentanas})
            l->addWidget(c);
        l->addStretch();
    }
    // "Opciones de carga"
    {
        auto* w = pagina(Tab, QStringLiteral("   Opciones de carga   "));
        auto* l = new QVBoxLayout(w);
        auto* ven = new QGroupBox(QStringLiteral("Ventanas  "));
        auto* lv = new QVBoxLayout(ven);
        OpVentanasTamano = casilla("OpVentanasTamano", QStringLiteral("Cargar ventanas maximizadas"));
        lv->addWidget(OpVentanasTamano);
        auto* aut = new QGroupBox(QStringLiteral("Opciones de ejecución automática  "));
        auto* la = new QVBoxLayout(aut);
        OpEjecucionUnaVez = casilla("OpEjecucionUnaVez",
                                    QStringLiteral("Ejecutar la aplicación la próxima vez que se inicie la sesión"),
                                    QStringLiteral("Ejecutará la aplicación al iniciar la sesión de escritorio (sólo una vez)"));
        OpEjecucionSiempre = casilla("OpEjecucionSiempre",
                                     QStringLiteral("Ejecutar la aplicación siempre que se inicie la sesión"),
                                     QStringLiteral("Ejecutará la aplicación al iniciar la sesión de escritorio (siempre)"));
        OPPrimero = casilla("OPPrimero", QStringLiteral("Ejecutar el primero"));
        for (QCheckBox* c : {OpEjecucionUnaVez, OpEjecucionSiempre, OPPrimero})
            la->addWidget(c);
        // Where this seat's data lives: changed through the first-start assistant.
        auto* dat = new QGroupBox(QStringLiteral("Carpeta de datos  "));
        auto* ld = new QHBoxLayout(dat);
        // Shows the base folder as it stands when the dialog opens, using native separators; the
        // label is not updated after the assistant runs.
        LCarpetaDatos = new QLabel(QDir::toNativeSeparators(carpetaBase()));
        LCarpetaDatos->setObjectName(QStringLiteral("LCarpetaDatos"));
        LCarpetaDatos->setTextInteractionFlags(Qt::TextSelectableByMouse);
        BCarpetaDatos = new QPushButton(QStringLiteral("Cambiar carpeta de &datos..."));
        BCarpetaDatos->setObjectName(QStringLiteral("BCarpetaDatos"));
        BCarpetaDatos->setToolTip(QStringLiteral("Crea una carpeta de datos nueva o elige la carpeta compartida de los demás puestos"));
        BCarpetaDatos->setAutoDefault(false);
        // The hook is read once, at construction: with no assistant installed, the button stays
        // disabled.
        BCarpetaDatos->setEnabled(bool(asistenteCarpetaDatos()));
        ld->addWidget(LCarpetaDatos, 1);
        ld->addWidget(BCarpetaDatos);
        connect(BCarpetaDatos, &QPushButton::clicked, this, [this] {
            // No message appears when no assistant is set, or when it returns false because
            // nothing new was written.
            if (!asistenteCarpetaDatos() || !asistenteCarpetaDatos()(this))
                return;
            // This seat keeps the folder it opened until the program starts again.
            msInfo(QStringLiteral("La nueva carpeta de datos se usará la próxima vez que inicie la aplicación."),
                   QStringLiteral("Atención..."));
        });
        l->addWidget(ven);
        l->addWidget(aut);
        l->addWidget(dat);
        l->addStretch();
    }
    // "Servidor": where the data lives when it is not in a folder.
    TabServidor = pagina(Tab, QStringLiteral("   Servidor   "));
    {
        auto* l = new QVBoxLayout(TabServidor);
        auto* g = new QGroupBox(QStringLiteral("Servidor de datos (PostgreSQL)  "));
        auto* lg = new QGridLayout(g);
        auto* etiqueta = new QLabel(QStringLiteral("Cadena de co&nexión:"));
        TxtConexion = new QLineEdit;
        TxtConexion->setObjectName(QStringLiteral("TxtConexion"));
        // The placeholder is modoServidor::Ejemplo, the same example that the note below quotes.
        TxtConexion->setPlaceholderText(modoServidor::Ejemplo);
        etiqueta->setBuddy(TxtConexion);
        BProbarConexion = new QPushButton(QStringLiteral("&Probar conexión"));
        BProbarConexion->setObjectName(QStringLiteral("BProbarConexion"));
        BProbarConexion->setToolTip(QStringLiteral("Se conecta con el servidor y dice si responde y si tiene los datos del programa"));
        BProbarConexion->setAutoDefault(false);
        auto* nota = new QLabel(QStringLiteral(
            "Con una cadena de conexión este puesto trabaja con los datos del servidor; vacía, con los de la "
            "carpeta de datos. Por ejemplo:\n\n    %1\n    service=provenda   (un servicio de ~/.pg_service.conf)"
            "\n\nLa contraseña no se escribe aquí: va en el fichero de contraseñas de PostgreSQL (~/.pgpass) o en el "
            "de servicios, o se pide al entrar.")
                                    .arg(modoServidor::Ejemplo));
        nota->setWordWrap(true);
        lg->addWidget(etiqueta, 0, 0);
        lg->addWidget(TxtConexion, 0, 1);
        lg->addWidget(BProbarConexion, 0, 2);
        lg->addWidget(nota, 1, 0, 1, 3);
        l->addWidget(g);
        l->addStretch();
        // The test uses the text as typed, whether or not it has been saved; probar trims it and
        // shows every outcome itself.
        connect(BProbarConexion, &QPushButton::clicked, this,
                [this] { modoServidor::probar(TxtConexion->text(), this); });
    }
    // "Impresora"
    {
        auto* w = pagina(Tab, QStringLiteral("   Impresora   "));
        auto* g = new QGridLayout(w);
        g->addWidget(new QLabel(QStringLiteral("Impresoras instaladas")), 0, 0);
        ListaImpresoras = new QListWidget;
        ListaImpresoras->setObjectName(QStringLiteral("ListaImpresoras"));
        ListaImpresoras->setToolTip(QStringLiteral("Seleccione una impresora como actual"));
        g->addWidget(ListaImpresoras, 1, 0, 3, 1);
        LSinImpresoras = new QLabel(QStringLiteral("No hay ninguna impresora instalada: los informes se guardarán "
                                                   "como PDF en el fichero que indique."));
        LSinImpresoras->setObjectName(QStringLiteral("LSinImpresoras"));
        LSinImpresoras->setWordWrap(true);
        g->addWidget(LSinImpresoras, 4, 0, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Impresora actual")), 0, 1);
        CImpresoraActual = new QLabel;
        CImpresoraActual->setObjectName(QStringLiteral("CImpresoraActual"));
        CImpresoraActual->setFrameShape(QFrame::StyledPanel);
        g->addWidget(CImpresoraActual, 1, 1);
        BConfigurarImpresora = new QPushButton(QStringLiteral("Configurar impresora"));
        BConfigurarImpresora->setObjectName(QStringLiteral("BConfigurarImpresora"));
        BitBtn2 = new QPushButton(QStringLiteral("&Impresora por Defecto"));
        BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
        BitBtn2->setToolTip(QStringLiteral("Pone la impresora seleccionada por defecto"));
        g->addWidget(BConfigurarImpresora, 2, 1, Qt::AlignTop);
        g->addWidget(BitBtn2, 3, 1, Qt::AlignTop);
        g->setColumnStretch(0, 1);
        g->setColumnStretch(1, 1);
        // A double-click makes that printer the current one through the platform layer, and then
        // the label is redrawn.
        connect(ListaImpresoras, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) {
            plataforma::ponerImpresoraActual(i->text());
            mostrarImpresoraActual();
        });
        // Goes back to the system's default printer; this button is disabled further down when no
        // printer is installed.
        connect(BitBtn2, &QPushButton::clicked, this, [this] {
            plataforma::ponerImpresoraActual(QPrinterInfo::defaultPrinterName());
            mostrarImpresoraActual();
        });
        connect(BConfigurarImpresora, &QPushButton::clicked, this, [this] {
            // The dialog opens on the current printer when one is set. An accepted dialog with a
            // printer name makes that printer current, and the label is refreshed in every case.
            QPrinter impresora;
            if (!plataforma::impresoraActual().isEmpty())
                impresora.setPrinterName(plataforma::impresoraActual());
            QPrintDialog d(&impresora, this);
            d.setWindowTitle(QStringLiteral("Configurar impresora..."));
            if (d.exec() == QDialog::Accepted && !impresora.printerName().isEmpty())
                plataforma::ponerImpresoraActual(impresora.printerName());
            mostrarImpresoraActual();
        });
    }

    BAceptar = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&Aceptar"));
    BAceptar->setObjectName(QStringLiteral("BAceptar"));
    BAceptar->setToolTip(QStringLiteral("Valida las modiciaciones"));
    BCancelar = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("&Cancelar"));
    BCancelar->setObjectName(QStringLiteral("BCancelar"));
    BCancelar->setToolTip(QStringLiteral("Cancela las modificaciones"));
    BAceptar->setAutoDefault(false);
    BCancelar->setAutoDefault(false);
    // Aceptar triggers the save action instead of accept(), so the dialog only closes when the
    // save gets all the way through.
    connect(BAceptar, &QPushButton::clicked, ActGuardarConfiguracion, &QAction::trigger);
    connect(BCancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto* botones = new QHBoxLayout;
    botones->setContentsMargins(8, 0, 8, 0);
    botones->addStretch();
    botones->addWidget(BAceptar);
    botones->addWidget(BCancelar);
    raiz->addLayout(botones);

    // Showing the window.
    const QStringList impresoras = QPrinterInfo::availablePrinterNames();
    ListaImpresoras->addItems(impresoras);
    LSinImpresoras->setVisible(impresoras.isEmpty());
    BitBtn2->setEnabled(!impresoras.isEmpty());
    mostrarImpresoraActual();
    const EstadoAplicacion& e = Estado();
    OpMostrarBE->setChecked(e.MostrarBarraEstado);
    OpMostrarBBVentanas->setChecked(e.MostrarBotonesVentanas);
    OpMostrarProgreso->setChecked(e.MostrarProgreso);
    OpVentanasTamano->setChecked(e.VentanasMaximizadas);
    OpMostrarBB->setChecked(e.MostrarBarraBotones);
    OpFlat->setChecked(e.BotonesPlanos);
    // The settings file is only read here; each key falls back to its ini::Def value when it is
    // missing.
    const ArchivoIni ini(rutaIniPrograma());
    const QString& A = ini::Aplicacion;
    OpEjecucionSiempre->setChecked(ini.leeBooleano(A, ini::IniciarSiempre, ini::DefIniciar));
    OPPrimero->setChecked(ini.leeBooleano(A, ini::IniciarElPrimero, ini::DefIniciar));
    OpEjecucionUnaVez->setChecked(ini.leeBooleano(A, ini::IniciarUnaVez, ini::DefIniciar));
    OpGuardarVentanas->setChecked(ini.leeBooleano(A, ini::GuardarEstadoVentanas, ini::DefGuardarEstadoVentanas));
    (ini.leeBooleano(A, ini::IntroducirImportesEuros, ini::DefIntroducirImportesEuros) ? OpIEuros : OpIPts)->setChecked(true);
    (ini.leeBooleano(A, ini::MostrarImportesEuros, ini::DefMostrarImportesEuros) ? OpMIE : OpMIPts)->setChecked(true);
    // The invoice window's defaults: a new invoice proposes what this window shows.
    TxtPIVA->setText(regional::real(ini.leeReal(A, ini::PIva, ini::DefPIva)));
    // The percentages are shown in the regional number format, which is the same format leeReal
    // parses on save.
    TxtPRetencion->setText(regional::real(ini.leeReal(A, ini::PRetencion, ini::DefPRetencion)));
    // Keeps the trimmed stored string so that the save can tell whether the user changed the
    // connection.
    m_conexion = ini.leeCadena(ini::Red, ini::Conexion, ini::DefConexion).trimmed();
    TxtConexion->setText(m_conexion);
    TxtConexion->setCursorPosition(0);   // the string from its start: the server's name

    // Each percentage box is checked when its editing ends.
    for (QLineEdit* caja : {TxtPIVA, TxtPRetencion})
        connect(caja, &QLineEdit::editingFinished, this, [this, caja] {
            // Queued, so the box-exit check runs once the focus has settled.
            QMetaObject::invokeMethod(this, [this, caja] {
                // Skipped when the dialog is already hidden or focus has returned to this box.
                // Closing the window, or the focus shift caused by an error box, therefore does
                // not raise a second error.
                if (isVisible() && !caja->hasFocus())
                    porcentajeValido(caja);
            }, Qt::QueuedConnection);
        });
    resize(640, 380);   // every page's tab in sight
}

// Shows the platform's current printer; if there is none, the system default; if neither exists,
// the PDF fallback text.
void TFormConfiguracion::mostrarImpresoraActual()
{
    QString nombre = plataforma::impresoraActual();
    if (nombre.isEmpty())
        nombre = QPrinterInfo::defaultPrinterName();
    CImpresoraActual->setText(nombre.isEmpty() ? QStringLiteral("PDF (sin impresora)") : nombre);
}

// Returns true when the box holds a number. Otherwise it shows the error, switches to the Datos
// page and selects the box's text. While that runs, m_comprobando is set, so a reentrant call
// caused by the focus changes just returns false and shows no second box.
bool TFormConfiguracion::porcentajeValido(QLineEdit* caja)
{
    // leeReal yields an empty optional for unreadable text, and that counts as invalid.
    if (regional::leeReal(caja->text()))
        return true;
    if (m_comprobando)
        return false;
    m_comprobando = true;
    msError(NumeroNoValido, QStringLiteral("Error..."));
    Tab->setCurrentWidget(TabDatos);
    caja->setFocus();
    caja->selectAll();
    m_comprobando = false;
    return false;
}

// Called when the connection string is rejected, and usable by callers that want to send the user
// straight to the server page.
void TFormConfiguracion::mostrarServidor()
{
    Tab->setCurrentWidget(TabServidor);
    TxtConexion->setFocus();
}

// The order matters. The connection check runs first, so a bad string leaves Estado(), the start
// entries and the settings file untouched.
void TFormConfiguracion::ActGuardarConfiguracionExecute()
{
    // 0. A connection string that cannot be used stops everything before a write.
    const QString conexion = TxtConexion->text().trimmed();
    // Empty text passes because it means folder mode; only a non-empty string that the server
    // layer rejects stops the save.
    if (const QString problema = modoServidor::problema(conexion); !problema.isEmpty()) {
        msError(problema, TituloError);
        mostrarServidor();
        TxtConexion->selectAll();
        return;
    }
    // 1. The display flags.
    EstadoAplicacion& e = Estado();
    e.MostrarBarraEstado = OpMostrarBE->isChecked();
    e.MostrarBotonesVentanas = OpMostrarBBVentanas->isChecked();
    e.MostrarProgreso = OpMostrarProgreso->isChecked();
    e.VentanasMaximizadas = OpVentanasTamano->isChecked();
    e.MostrarBarraBotones = OpMostrarBB->isChecked();
    e.BotonesPlanos = OpFlat->isChecked();
    // 2. Automatic start (an entry that cannot be written is passed over).
    plataforma::ponerInicioAutomatico(QStringLiteral("RunOnce"), OpEjecucionUnaVez->isChecked());
    plataforma::ponerInicioAutomatico(QStringLiteral("Run"), OpEjecucionSiempre->isChecked());
    plataforma::ponerInicioAutomatico(QStringLiteral("RunServices"), OPPrimero->isChecked());
    // 3. to 5. The settings file, in its order; a bad percentage stops there.
    ArchivoIni ini(rutaIniPrograma());
    const QString& A = ini::Aplicacion;
    ini.escribeBooleano(A, ini::MostrarBarraEstado, e.MostrarBarraEstado);
    ini.escribeBooleano(A, ini::MostrarBBVentanas, e.MostrarBotonesVentanas);
    ini.escribeBooleano(A, ini::Progreso, e.MostrarProgreso);
    ini.escribeBooleano(A, ini::EstadoCargaVentanas, e.VentanasMaximizadas);
    ini.escribeBooleano(A, ini::MostrarBarrasBotones, e.MostrarBarraBotones);
    ini.escribeBooleano(A, ini::Flat, e.BotonesPlanos);
    ini.escribeBooleano(A, ini::IniciarSiempre, OpEjecucionSiempre->isChecked());
    ini.escribeBooleano(A, ini::IntroducirImportesEuros, OpIEuros->isChecked());
    // For each box in turn, unreadable text causes a save of everything written so far, shows the
    // error and returns without accepting, so the dialog stays open. For example, a good IVA with
    // a bad retention saves the flags and the IVA, but not the retention or any later key.
    for (const auto& [caja, clave] : {std::pair{TxtPIVA, ini::PIva}, std::pair{TxtPRetencion, ini::PRetencion}}) {
        const auto valor = regional::leeReal(caja->text());
        if (!valor) {
            ini.guardar();
            porcentajeValido(caja);
            return;
        }
        ini.escribeReal(A, clave, *valor);
    }
    // These keys are reached only when both percentages have parsed.
    ini.escribeBooleano(A, ini::IniciarUnaVez, OpEjecucionUnaVez->isChecked());
    ini.escribeBooleano(A, ini::IniciarElPrimero, OPPrimero->isChecked());
    ini.escribeBooleano(A, ini::GuardarEstadoVentanas, OpGuardarVentanas->isChecked());
    ini.escribeBooleano(A, ini::MostrarImportesEuros, OpMIE->isChecked());
    // The key is written only when the trimmed text differs from what the window loaded, so an
    // untouched connection is left as it is stored.
    if (conexion != m_conexion)
        ini.escribeCadena(ini::Red, ini::Conexion, conexion);
    ini.guardar();
    // A seat already in keeps the data it opened (the login reads the key).
    if (conexion != m_conexion && motor::Session::defaultSession())
        msInfo(QStringLiteral("La nueva conexión con el servidor se usará la próxima vez que inicie la aplicación."),
               QStringLiteral("Atención..."));
    accept();
}

// A process-wide hook that stays empty until the program installs it; it is returned by reference
// so that setting it and reading it use the same object.
std::function<bool(QWidget*)>& TFormConfiguracion::asistenteCarpetaDatos()
{
    static std::function<bool(QWidget*)> f;
    return f;
}

namespace modoServidor {

// Reads and trims [Red] Conexion, caches it in Estado().ConexionServidor and returns it; an empty
// result means folder mode.
QString leer()
{
    Estado().ConexionServidor = leCadINI(ini::Red, ini::Conexion, ini::DefConexion).trimmed();
    return Estado().ConexionServidor;
}

// Trims first, so text made only of spaces counts as empty and passes. Any other text is judged by
// servidor::Conexion::problemaCadena, and an empty reply means the text is usable.
QString problema(const QString& cadena)
{
    const QString c = cadena.trimmed();
    return c.isEmpty() ? QString() : servidor::Conexion::problemaCadena(c);
}

// The default prompt is built on first use; tests can replace it through the returned reference.
std::function<std::optional<QString>(QWidget*, const QString&)>& pedirContrasena()
{
    static std::function<std::optional<QString>(QWidget*, const QString&)> f =
        [](QWidget* padre, const QString& servidor) -> std::optional<QString> {
        // Puts an arrow cursor over any wait cursor (probar sets one) while the user types, and
        // takes it off again after the dialog closes.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        bool ok = false;
        const QString clave = QInputDialog::getText(
            padre, TituloContrasena,
            QStringLiteral("El servidor «%1» pide la contraseña de su usuario.\nEscríbala (no se guarda en ningún "
                           "fichero):")
                .arg(servidor),
            QLineEdit::Password, QString(), &ok);
        QApplication::restoreOverrideCursor();
        // Cancel gives no value, which conectar turns into an error. An accepted empty text is
        // still returned as a password.
        if (!ok)
            return std::nullopt;
        return clave;
    };
    return f;
}

// Loops until it connects or fails for some reason other than a missing password. Each
// missing-password failure asks once, keeps the answer in memory for this string through
// recordarContrasena, and tries again. For example, a first attempt that lacks a password, a typed
// password and a second attempt that succeeds returns the second connection.
std::unique_ptr<servidor::Conexion> conectar(const QString& cadena, QWidget* padre)
{
    const QString c = cadena.trimmed();
    bool pedida = false;
    for (;;) {
        try {
            return std::make_unique<servidor::Conexion>(c);
        } catch (const servidor::ErrorServidor& e) {
            // If a typed password was followed by a different failure, that password is forgotten,
            // so the next attempt asks again.
            if (e.sqlState() != servidor::FaltaContrasena) {
                // A password typed here that did not do is asked again next time.
                if (pedida)
                    servidor::Conexion::recordarContrasena(c, {});
                // Rethrows the original error unchanged.
                throw;
            }
            const QString nombre = servidor::Conexion::servidorDe(c);
            const std::optional<QString> clave = pedirContrasena()(padre, nombre);
            // A cancelled prompt ends the loop with an error that names the server and mentions
            // the password file.
            if (!clave)
                throw servidor::ErrorServidor(
                    QStringLiteral("El servidor «%1» pide una contraseña y no se ha escrito ninguna.\nEscríbala "
                                   "cuando se le pida, o póngala en el fichero de contraseñas de PostgreSQL "
                                   "(~/.pgpass).")
                        .arg(nombre));
            servidor::Conexion::recordarContrasena(c, *clave);
            pedida = true;
        }
    }
}

// Returns true whenever the connection opens, even when the schema is missing or from another
// version; those cases only show a warning.
bool probar(const QString& cadena, QWidget* padre)
{
    const QString c = cadena.trimmed();
    if (c.isEmpty()) {
        msError(QStringLiteral("Escriba la cadena de conexión con el servidor, por ejemplo %1 o service=provenda.")
                    .arg(Ejemplo),
                TituloError);
        return false;
    }
    if (const QString p = problema(c); !p.isEmpty()) {
        msError(p, TituloError);
        return false;
    }
    QString nombre;
    int version = 0;
    // The wait cursor has to be taken off on both the error path and the success path, because
    // nothing removes it automatically.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const std::unique_ptr<servidor::Conexion> conexion = conectar(c, padre);
        nombre = conexion->servidor();
        version = servidor::versionEsquema(*conexion);
    } catch (const Excepcion& e) {
        QApplication::restoreOverrideCursor();
        msError(e.mensaje(), TituloError);
        return false;
    }
    QApplication::restoreOverrideCursor();
    // The suggested command quotes the connection string exactly as it was typed.
    const QString crear = QStringLiteral("provenda-datos crear --servidor \"%1\"").arg(c);
    // A version of 0 means the program's data is missing; below VersionEsquema means older data,
    // and above means a newer program's data. For example, if this program works with schema N and
    // the server reports N-1, the update command is suggested.
    if (version == 0)
        msAtencion(QStringLiteral("Conexión correcta con el servidor «%1», pero todavía no tiene los datos del "
                                  "programa.\n\nCréelos en el servidor con:\n\n%2\n\no copie a él una carpeta de datos "
                                  "con «provenda-datos migra».")
                       .arg(nombre, crear),
                   TituloPrueba);
    else if (version < servidor::VersionEsquema)
        msAtencion(QStringLiteral("Conexión correcta con el servidor «%1», pero sus datos son de una versión anterior "
                                  "del programa (%2).\n\nPóngalos al día con:\n\n%3")
                       .arg(nombre, QString::number(version), crear),
                   TituloPrueba);
    else if (version > servidor::VersionEsquema)
        msAtencion(QStringLiteral("Conexión correcta con el servidor «%1», pero sus datos son de una versión más nueva "
                                  "del programa (%2; este programa trabaja con la %3).\n\nActualice el programa en "
                                  "este puesto.")
                       .arg(nombre, QString::number(version), QString::number(servidor::VersionEsquema)),
                   TituloPrueba);
    else
        msInfo(QStringLiteral("Conexión correcta con el servidor «%1».\n\nLos datos del programa están en el "
                              "servidor.")
                   .arg(nombre),
               TituloPrueba);
    return true;
}

} // namespace modoServidor
