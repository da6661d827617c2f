/*
 * Builds and drives the company edit window. The constructor lays the field boxes out in a grid
 * inside a sunken panel beside the logo column and binds them to the company table. It also
 * registers per-box checks for the code, end date, rate and tax identifier, and antesDeGuardar
 * runs the code, date and rate checks again before posting. showEvent counts the existing
 * companies once, before the base showEvent runs, and alMostrarNuevo uses that count to show or
 * hide the import box. After the post, accept creates a new company's files and may open the
 * import window, or reopens the company being used when it was the one modified.
 */
#include "maintenance/UnidadGEmpresa.h"

#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "maintenance/CopiarFichero.h"
#include "maintenance/EmpresaServidor.h"
#include "maintenance/UnidadSeleccionEmpresaImportar.h"
#include "tools/CopiaSeguridad.h"
#include "ui/DisposicionEdicion.h"
#include "ui/ManejoErrores.h"
#include "ui/Permisos.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Title shared by the date and rate error messages.
const QString TituloError = QStringLiteral("Error...");

DescripcionEdicion descripcionEmpresa()
{
    DescripcionEdicion d;
    d.titulo = QStringLiteral("Alta/Modificación empresa");
    d.tamano = QSize(570, 346);
    d.tabla = [] { return Datos() ? Datos()->TEmpresa : nullptr; };
    d.tablaEsquema = QStringLiteral("Empresa");
    d.tituloNuevo = QStringLiteral("Nueva Empresa...");
    d.tituloModificar = QStringLiteral("Modificar Empresa...");
    d.tituloZoom = QStringLiteral("Visualizar Empresa...");
    // The company checks are its own (code -33333, dates, rate).
    d.codigoVacio.clear();
    return d;
}

void cursorNormal()
{
    // Each override cursor pushed on Qt's stack needs its own restore, so this pops until none is
    // left. That clears any busy cursor left by the work in accept.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// Gives a label to a box. When a control is passed, the label is also registered with it through
// ponerEtiqueta; with null it is a plain label.
QLabel* etiqueta(const QString& texto, QWidget* padre, ControlDatos* c)
{
    auto* l = new QLabel(texto, padre);
    if (c)
        c->ponerEtiqueta(l);
    return l;
}

} // namespace

TFormEmpresaG::TFormEmpresaG(QWidget* parent) : TFormEdicion(descripcionEmpresa(), parent)
{
    setObjectName(QStringLiteral("FormEmpresaG"));
    // Fixed single border with the system menu: this one has a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    Panel = new QFrame(this);
    Panel->setFrameShape(QFrame::StyledPanel);
    Panel->setFrameShadow(QFrame::Sunken);

    // Each box is created inside Panel from its Empresa schema field and bound only when the table
    // exists.
    TxtCodigo = caja(QStringLiteral("Codigo"), QStringLiteral("TxtCodigo"));
    TxtNombre = caja(QStringLiteral("Nombre"), QStringLiteral("TxtNombre"));
    DBEdit7 = caja(QStringLiteral("CIF"), QStringLiteral("DBEdit7"));
    TxtFechaInicio = caja(QStringLiteral("FechaAlta"), QStringLiteral("TxtFechaInicio"));
    TxtFechaFin = caja(QStringLiteral("FechaBaja"), QStringLiteral("TxtFechaFin"));
    DBEdit8 = caja(QStringLiteral("Domicilio"), QStringLiteral("DBEdit8"));
    DBEdit9 = caja(QStringLiteral("Poblacion"), QStringLiteral("DBEdit9"));
    DBEdit11 = caja(QStringLiteral("CP"), QStringLiteral("DBEdit11"));
    DBEdit11->ponerFormato(esquema::FormatoCodigoPostal);
    DBEdit10 = caja(QStringLiteral("Provincia"), QStringLiteral("DBEdit10"));
    DBEdit12 = caja(QStringLiteral("Telefono"), QStringLiteral("DBEdit12"));
    DBEdit13 = caja(QStringLiteral("Fax"), QStringLiteral("DBEdit13"));
    DBEdit14 = caja(QStringLiteral("Email"), QStringLiteral("DBEdit14"));
    DBEdit4 = caja(QStringLiteral("Moneda"), QStringLiteral("DBEdit4"));
    TxtCambio = caja(QStringLiteral("Cambio"), QStringLiteral("TxtCambio"));
    TxtCambio->setToolTip(QStringLiteral("Cambio respecto a la Peseta"));
    TxtEstrechar = new TDBCheckBox(QStringLiteral("Ajustar tamaño"), Panel);
    TxtEstrechar->setObjectName(QStringLiteral("TxtEstrechar"));
    TxtEstrechar->setToolTip(QStringLiteral("Verifique esta casilla para ajustar el logotipo al espacio de la imagen"));
    DBEdit1 = caja(QStringLiteral("Inscripcion"), QStringLiteral("DBEdit1"));
    DBEdit16 = caja(QStringLiteral("Nota"), QStringLiteral("DBEdit16"));
    // Fixed size, so the logo column keeps its width however the window is resized.
    DBLogo = new TDBImage(Panel);
    DBLogo->setObjectName(QStringLiteral("DBLogo"));
    DBLogo->setFixedSize(150, 118);
    DBLogo->setAlignment(Qt::AlignCenter);
    DBLogo->setAutoFillBackground(true);
    DBLogo->setBackgroundRole(QPalette::Base);

    BRuta = new QToolButton(Panel);
    BRuta->setObjectName(QStringLiteral("BRuta"));
    BRuta->setText(QStringLiteral("Abrir imagen para logotipo"));
    BRuta->setAutoRaise(true);
    // NoFocus keeps both logo buttons out of the keyboard tab chain; they are reached only by
    // mouse.
    BRuta->setFocusPolicy(Qt::NoFocus);
    SpeedButton1 = new QToolButton(Panel);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Eliminar logotipo"));
    SpeedButton1->setToolTip(QStringLiteral("Elimina el logotipo"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);

    OpImportar = new QCheckBox(QStringLiteral("&Importar datos de otra empresa"), this);
    OpImportar->setObjectName(QStringLiteral("OpImportar"));
    // Hidden until alMostrarNuevo shows it, which happens only for a new company when other
    // companies already exist.
    OpImportar->hide();
    BAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);

    // With no table the check box and image stay unbound, matching caja, which also skips binding.
    if (motor::Table* t = tabla()) {
        TxtEstrechar->enlazar(t, QStringLiteral("AjustarTamano"));
        DBLogo->enlazar(t, QStringLiteral("Logotipo"));
    }

    // Boxes with their labels above, in rows that follow the tab order.
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(1);
    // Each field takes two grid rows: its label at fila*2 and its box at fila*2+1. For example,
    // row 2 puts Población's label at grid row 4 and its box at row 5, spanning 2 of the 4
    // columns.
    auto poner = [&](int fila, int col, int ancho, const QString& texto, TDBEdit* e) {
        g->addWidget(etiqueta(texto, Panel, e), fila * 2, col, 1, ancho);
        g->addWidget(e, fila * 2 + 1, col, 1, ancho);
    };
    poner(0, 0, 1, QStringLiteral("&Código"), TxtCodigo);
    poner(0, 1, 2, QStringLiteral("&Nombre"), TxtNombre);
    poner(0, 3, 1, QStringLiteral("CI&F/NIF"), DBEdit7);
    poner(1, 0, 1, QStringLiteral("&Fecha Inicio"), TxtFechaInicio);
    poner(1, 1, 1, QStringLiteral("F&echa Fin"), TxtFechaFin);
    poner(1, 2, 2, QStringLiteral("D&omicilio"), DBEdit8);
    poner(2, 0, 2, QStringLiteral("&Población"), DBEdit9);
    poner(2, 2, 1, QStringLiteral("C.P."), DBEdit11);
    poner(2, 3, 1, QStringLiteral("Pro&vincia"), DBEdit10);
    poner(3, 0, 1, QStringLiteral("Teléfono"), DBEdit12);
    poner(3, 1, 1, QStringLiteral("Fax"), DBEdit13);
    poner(3, 2, 2, QStringLiteral("E-Mail"), DBEdit14);
    poner(4, 0, 1, QStringLiteral("&Moneda"), DBEdit4);
    poner(4, 1, 1, QStringLiteral("C&ambio"), TxtCambio);
    poner(5, 0, 4, QStringLiteral("Inscripción de registro (para facturas)"), DBEdit1);
    poner(6, 0, 4, QStringLiteral("Observación"), DBEdit16);
    // Equal stretch on the four columns, so a box spanning two columns gets twice the width of a
    // one-column box.
    for (int c = 0; c < 4; ++c)
        g->setColumnStretch(c, 1);

    auto* logo = new QVBoxLayout;
    logo->setSpacing(2);
    logo->addWidget(DBLogo, 0, Qt::AlignHCenter);
    logo->addWidget(TxtEstrechar);
    logo->addWidget(BRuta);
    logo->addWidget(SpeedButton1);
    logo->addStretch(1);

    auto* panel = new QHBoxLayout(Panel);
    panel->setContentsMargins(8, 6, 8, 8);
    panel->setSpacing(12);
    // The grid takes stretch 1 and the logo column 0, so any extra width goes to the field boxes.
    panel->addLayout(g, 1);
    panel->addLayout(logo, 0);

    auto* pie = new QHBoxLayout;
    pie->addWidget(OpImportar);
    pie->addStretch(1);
    pie->addWidget(BAceptar);
    pie->addWidget(BCancelar);

    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(6, 6, 6, 8);
    todo->setSpacing(8);
    todo->addWidget(Panel, 1);
    todo->addLayout(pie);

    // Tab order of the window: the panel's boxes, then the import box and the buttons.
    const QList<QWidget*> orden = {TxtCodigo, TxtNombre, DBEdit7,  TxtFechaInicio, TxtFechaFin, DBEdit8,
                                   DBEdit9,   DBEdit11,  DBEdit10, DBEdit12,       DBEdit13,    DBEdit14,
                                   DBEdit4,   TxtCambio, TxtEstrechar, DBEdit1,    DBEdit16,    OpImportar,
                                   BAceptar,  BCancelar};
    // Chains each widget to the next. The 20 entries give 19 setTabOrder calls, ending at
    // Cancelar.
    for (int i = 1; i < orden.size(); ++i)
        setTabOrder(orden[i - 1], orden[i]);

    // The default chooser opens in the home folder. The filters are joined with ";;", the
    // separator Qt's file dialog expects, so the first one, covering every extension, is selected
    // initially.
    elegirImagen = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Imagen para logotipo..."), QDir::homePath(),
                                            filtrosImagen().join(QStringLiteral(";;")));
    };
    // The default import window runs modally and receives the new company's code through Tag.
    abrirImportar = [](QWidget* padre, int codigo) {
        TFormSeleccionImportarEmpresa w(padre);
        w.Tag = codigo;
        w.exec();
    };

    // A new company starts in the code box; a modified one starts in the name, since the code box
    // is disabled only outside new mode.
    focoNuevo = TxtCodigo;
    focoModificar = TxtNombre;
    terminarConstruccion();
    ponerComprobacion(TxtCodigo, [this] { return TxtCodigoEmpresaExit(); });
    ponerComprobacion(TxtFechaFin, [this] { return TxtFechaFinExit(); });
    ponerComprobacion(TxtCambio, [this] { return TxtCambioExit(); });
    // The company's tax identifier: normalised, and one that fails the
    // Spanish rules is kept only after a question.
    ponerCajaIdentificador(DBEdit7, QStringLiteral("CIF"));
    // Registered after ponerCajaIdentificador, so the check runs on the identifier box that call
    // prepared.
    ponerComprobacion(DBEdit7, [this] { return comprobarIdentificador(DBEdit7); });

    // Both logo actions run inside ejecutarProtegido, so a failure while reading or storing the
    // picture is handled there instead of escaping the click handler.
    connect(BRuta, &QToolButton::clicked, this, [this] { ejecutarProtegido([this] { BRutaClick(); }); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { ejecutarProtegido([this] { SpeedButton1Click(); }); });
    // Only changes how the logo is displayed; the field itself follows the check box through its
    // binding.
    connect(TxtEstrechar, &QCheckBox::clicked, this, [this] { TxtEstrecharClick(); });
}

TDBEdit* TFormEmpresaG::caja(const QString& campo, const QString& nombre)
{
    TDBEdit* e = DisposicionEdicion::cajaDeCampo(Panel, QStringLiteral("Empresa"), campo, nombre);
    if (motor::Table* t = tabla())
        e->enlazar(t, campo);
    return e;
}

// The first filter lists every extension the others cover, so the dialog opens showing all
// supported pictures.
QStringList TFormEmpresaG::filtrosImagen()
{
    // The readers Qt has for pictures: JPEG (libjpeg), BMP, PNG and icons.
    return {QStringLiteral("Todos  (*.jpg *.jpeg *.bmp *.png *.ico)"), QStringLiteral("Bitmaps (*.bmp)"),
            QStringLiteral("Iconos (*.ico)"), QStringLiteral("Imágenes PNG (*.png)"),
            QStringLiteral("Imágenes  JPEG (*.jpg *.jpeg)")};
}

void TFormEmpresaG::showEvent(QShowEvent* e)
{
    // m_contado makes the count run only on the first show of this window, not on later shows.
    if (!m_contado) {
        m_contado = true;
        // Whether another company exists decides the import box; counted
        // before the new row is inserted.
        if (Estado().Modo == modo::Nuevo) {
            if (motor::Table* t = tabla()) {
                // An error while opening or counting is handled by ejecutarProtegido and leaves
                // m_hayEmpresas false, so the import box stays hidden.
                ejecutarProtegido([&] {
                    if (!t->isOpen())
                        t->open();
                    // Counted before the base showEvent, so a count above zero means at least one
                    // other company exists besides the one being added.
                    m_hayEmpresas = t->recordCount() > 0;
                });
            }
        }
    }
    TFormEdicion::showEvent(e);
    // Long texts are shown from their beginning, not scrolled to the cursor.
    for (TDBEdit* caja : Panel->findChildren<TDBEdit*>())
        if (!caja->hasFocus())
            caja->setCursorPosition(0);
}

void TFormEmpresaG::alMostrarNuevo()
{
    // Import is offered only when another company exists to import from.
    OpImportar->setVisible(m_hayEmpresas);
    TxtCodigo->setEnabled(true);
    // A new row starts with AjustarTamano false, and the logo display is set to match so the two
    // never disagree.
    tabla()->fieldByName(QStringLiteral("AjustarTamano"))->setValue(false);
    DBLogo->ponerAjustar(false);
}

void TFormEmpresaG::alMostrarModificar()
{
    // In modify mode the displayed fit follows the stored flag of the row being edited.
    DBLogo->ponerAjustar(tabla()->fieldByName(QStringLiteral("AjustarTamano"))->asBoolean());
}

QWidget* TFormEmpresaG::focoAlFallar() const
{
    // Returns the code box when it can take focus, otherwise the name box. The casts give both
    // branches of the conditional one type.
    return TxtCodigo->isEnabled() ? static_cast<QWidget*>(TxtCodigo) : static_cast<QWidget*>(TxtNombre);
}

// ---------------------------------------------------------------- checks

bool TFormEmpresaG::TxtCodigoEmpresaExit()
{
    // Commits the typed text to the field, so both the text test and the field test see the same
    // value.
    TxtCodigo->confirmar();
    motor::Field* f = tabla() ? tabla()->findField(QStringLiteral("Codigo")) : nullptr;
    // The code is refused when the typed text is -33333 or when the field holds app::SinEmpresa. A
    // null field skips the second test.
    const bool reservado = TxtCodigo->text().trimmed() == QLatin1String("-33333")
        || (f && !f->isNull() && f->asInteger() == app::SinEmpresa);
    if (reservado) {
        msError(QStringLiteral("El código para la empresa no es correcto."), QStringLiteral("Código incorrecto..."));
        return false;
    }
    return true;
}

bool TFormEmpresaG::TxtFechaFinExit()
{
    // Both dates are committed so the comparison reads the current values of both fields.
    TxtFechaInicio->confirmar();
    TxtFechaFin->confirmar();
    motor::Table* t = tabla();
    // With no open table there is nothing to compare, so the check passes.
    if (!t || !t->isOpen())
        return true;
    const QDate inicio = t->fieldByName(QStringLiteral("FechaAlta"))->asDate();
    const QDate fin = t->fieldByName(QStringLiteral("FechaBaja"))->asDate();
    // An empty end date counts as the earliest date.
    if (inicio.isValid() && (!fin.isValid() || fin < inicio)) {
        msError(QStringLiteral("La fecha de Fin de ejercicio no puede ser menor que la fecha de Inicio."), TituloError);
        return false;
    }
    return true;
}

bool TFormEmpresaG::TxtCambioExit()
{
    TxtCambio->confirmar();
    motor::Table* t = tabla();
    if (!t || !t->isOpen())
        return true;
    motor::Field* f = t->fieldByName(QStringLiteral("Cambio"));
    // A null rate fails, and so does any rate at or below zero. For example, 0 and -1 are refused,
    // while 0.01 passes.
    if (f->isNull() || f->asFloat() <= 0) {
        msError(QStringLiteral("El cambio no puede ser menor ni igual a cero."), TituloError);
        return false;
    }
    return true;
}

bool TFormEmpresaG::antesDeGuardar()
{
    // A window that can't be edited has nothing to post, so no checks run.
    if (!editable())
        return true;
    // The checks run in order: code, dates, rate. The code check is skipped while its box is
    // disabled. The first failure sends the user back to its box and stops the post.
    const QList<QPair<TDBEdit*, std::function<bool()>>> comprobaciones = {
        {TxtCodigo, [this] { return !TxtCodigo->isEnabled() || TxtCodigoEmpresaExit(); }},
        {TxtFechaFin, [this] { return TxtFechaFinExit(); }},
        {TxtCambio, [this] { return TxtCambioExit(); }},
    };
    for (const auto& [caja, comprobar] : comprobaciones) {
        if (!comprobar()) {
            volverACaja(caja);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- logo

void TFormEmpresaG::BRutaClick()
{
    // With no chooser set, or when the dialog is cancelled, the text is empty and nothing changes.
    const QString fichero = elegirImagen ? elegirImagen() : QString();
    if (fichero.isEmpty())
        return;
    QImageReader lector(fichero);
    // The format is taken from the file's content, so a picture whose extension doesn't match its
    // data is still read.
    lector.setDecideFormatFromContent(true);
    const QImage imagen = lector.read();
    // The picture goes straight into the field: the user's clipboard is left alone.
    if (imagen.isNull() || !editable() || !DBLogo->ponerImagen(imagen)) {
        msInfo(QStringLiteral("No se ha podido abrir la imagen."),
               Estado().NombreAplicacion.isEmpty() ? app::Titulo : Estado().NombreAplicacion);
        return;
    }
    // A freshly loaded logo is displayed fitted or unfitted according to the check box as it
    // stands.
    DBLogo->ponerAjustar(TxtEstrechar->isChecked());
}

void TFormEmpresaG::SpeedButton1Click()
{
    // A null image clears the logo, and only while the window can be edited.
    if (editable())
        DBLogo->ponerImagen(QImage());
}

void TFormEmpresaG::TxtEstrecharClick()
{
    DBLogo->ponerAjustar(TxtEstrechar->isChecked());
}

// ---------------------------------------------------------------- Aceptar

bool TFormEmpresaG::crearFicherosEmpresa(int codigo)
{
    // On a server the company is a schema, made whole in one transaction.
    if (empresaServidor::activo()) {
        // On a server there is no folder to fill: the schema is created and the result is always
        // true.
        empresaServidor::crear(codigo);
        return true;
    }
    const QString carpeta = carpetaEmpresa(codigo);
    const QString plantillas = rutaSinMayusculas(carpetaBase(), esquema::CarpetaPlantillas);
    // Every table goes into a staging folder beside the company's and only a
    // whole set is moved in: a kill never leaves part of the templates.
    copia::Preparacion preparacion(carpeta, copia::ExtCreando);

    // A folder that already holds tables keeps them: only the missing
    // templates are copied.
    bool hayTablas = false;
    // hayTablas becomes true when any template other than a lock file is already in the company
    // folder, compared without case. For example, template CLIENTES.DB against an existing
    // clientes.db.
    const QStringList presentes = ficherosQueCoinciden(carpeta, QStringLiteral("*"));
    for (const QString& p : ficherosQueCoinciden(plantillas, QStringLiteral("*.*")))
        if (!esFicheroDeBloqueo(p) && presentes.contains(p, Qt::CaseInsensitive))
            hayTablas = true;

    // Progress is shown only when the application state asks for it. accept closes it afterwards
    // in every case.
    const bool conProgreso = Estado().MostrarProgreso;
    if (conProgreso)
        progreso::mostrar(QStringLiteral("Importando datos empresa, espere por favor..."));
    if (hayTablas)
        msAtencion(QStringLiteral("La carpeta de la empresa ya contiene ficheros de datos; se conservan y "
                                  "no se copian las tablas vacías."),
                   QStringLiteral("Carpeta existente..."));
    // Copies into the staging folder. A false result, which means the copy was cancelled, skips
    // the move into the real folder.
    bool completa = CopiarFichero(plantillas, preparacion.carpeta(), QStringLiteral("*.*"),
                                  QStringLiteral("Copiando fichero "), hayTablas, carpeta);
    // Cancelled: nothing is moved in.
    if (completa)
        completa = preparacion.confirmar();
    // Lock files are removed from the company folder whether or not the copy completed.
    for (const QString& f : ficherosQueCoinciden(carpeta, QStringLiteral("*.LCK")))
        if (esFicheroDeBloqueo(f))
            QFile::remove(QDir(carpeta).filePath(f));
    return completa;
}

void TFormEmpresaG::accept()
{
    motor::Table* t = tabla();
    // The code is read before the protected block so both branches use the posted value.
    const int codigo = t->fieldByName(QStringLiteral("Codigo"))->asInteger();
    ejecutarProtegido([&] {
        if (modo() == modo::Nuevo) {
            // The cancel of a copy marks this row: make sure the table stands on it.
            t->locate(QStringLiteral("Codigo"), codigo);
            crearFicherosEmpresa(codigo);
            // The import runs only when the box was shown and ticked and an import window is set.
            if (OpImportar->isVisible() && OpImportar->isChecked() && abrirImportar)
                abrirImportar(this, codigo);
        } else if (modo() == modo::Modificar && Estado().CodigoEmpresa == codigo) {
            AbrirEmpresa(codigo);
        }
    });
    // These steps run after the protected block in every mode: close progress, restore the cursor,
    // then run the base accept.
    progreso::cerrar();
    cursorNormal();
    TFormEdicion::accept();
}
