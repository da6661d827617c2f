/*
 * Runs a modal picker that lists one mode's records in a grid and returns the chosen record's
 * Codigo through Estado().ValorSeleccionado. ActRefrescarExecute rebuilds the owned query m_tc
 * from the mode's list query, sorted by the checked option, and binds it to the grid model. Typing
 * runs modos::buscar on that option's field. The grid row and the query record follow each other
 * both ways, and m_sincronizando stops each update from echoing back. Nuevo runs a creator
 * registered through ponerAltaSeleccion and then refreshes.
 */
#include "picking/UnidadSeleccion.h"
#include "ui/Acciones.h"
#include "core/EstadoAplicacion.h"
#include "data/UnidadDatos.h"
#include "picking/Comun.h"
#include "data/Modos.h"
#include "picking/UnidadCalendario.h"
#include "ui/Iconos.h"
#include "ui/ManejoErrores.h"
#include "ui/ModeloRejilla.h"
#include "ui/RejillaVentana.h"
#include "ui/Selectores.h"
#include "ui/Permisos.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QHash<int, std::function<void(QWidget*)>>& altas()
{
    // One table for the whole run, keyed by mode code; it is created on first use, so modes can
    // register before any window exists.
    static QHash<int, std::function<void(QWidget*)>> h;
    return h;
}
} // namespace

void ponerAltaSeleccion(int modo, std::function<void(QWidget*)> alta)
{
    // An empty function removes the mode's creator; registering a mode again replaces its creator.
    if (alta)
        altas().insert(modo, std::move(alta));
    else
        altas().remove(modo);
}

// m_tc is owned by the window and lives exactly as long as it does.
TFormSeleccion::TFormSeleccion(QWidget* parent) : DialogoPicking(parent), m_tc(std::make_unique<motor::Query>())
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Selección de clave..."));
    setProperty("ayuda", 112211);   // help topic

    struct Def {
        QAction** destino;
        const char* nombre;
        QString texto, pista;
        QKeySequence atajo;
        QStyle::StandardPixmap icono;
    };
    const Def defs[] = {
        {&ActSeleccionar, "ActSeleccionar", QStringLiteral("Seleccionar"), QStringLiteral("Selecciona el elemento actual"),
         QKeySequence(Qt::CTRL | Qt::Key_P), QStyle::SP_DialogApplyButton},
        {&ActNuevo, "ActNuevo", QStringLiteral("Nuevo"), QStringLiteral("Nuevo"), QKeySequence(Qt::CTRL | Qt::Key_A),
         QStyle::SP_FileIcon},
        {&ActRefrescar, "ActRefrescar", QStringLiteral("Refrescar"), QStringLiteral("Refrescar datos"),
         QKeySequence(Qt::CTRL | Qt::Key_R), QStyle::SP_BrowserReload},
        {&ActCerrar, "ActCerrar", QStringLiteral("Salir"), QStringLiteral("Salir"), QKeySequence(Qt::CTRL | Qt::Key_S),
         QStyle::SP_DialogCloseButton},
    };
    for (const Def& d : defs) {
        const QString nombre = QString::fromLatin1(d.nombre);
        *d.destino = acciones::crear(this, nombre, d.texto, d.pista, d.atajo, acciones::icono(this, nombre, d.icono));
    }
    connect(ActSeleccionar, &QAction::triggered, this, [this] { ejecutarProtegido([this] { seleccionar(); }); });
    connect(ActNuevo, &QAction::triggered, this, [this] { ejecutarProtegido([this] { ActNuevoExecute(); }); });
    connect(ActRefrescar, &QAction::triggered, this, [this] { ejecutarProtegido([this] { ActRefrescarExecute(); }); });
    // Salir is not wrapped in ejecutarProtegido; it only rejects.
    connect(ActCerrar, &QAction::triggered, this, [this] { ActCerrarExecute(); });

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    BB = acciones::crearBarra(this, CB, 2);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The toolbar and the context menu share the same action objects, so disabling one (as
    // seleccionarCodigo does with Nuevo) shows in both.
    acciones::poner(BB, PopupMenu1, {ActSeleccionar, ActNuevo, ActRefrescar, nullptr, ActCerrar});
    // The bar starts hidden; FormShow passes it to aplicarBarra.
    CB->hide();
    lay->addWidget(CB);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* layPanel = new QHBoxLayout(Panel1);
    layPanel->setContentsMargins(8, 4, 8, 4);
    auto* izq = new QVBoxLayout;
    LB = new QLabel(QStringLiteral("&Buscar por nombre"), Panel1);
    LB->setObjectName(QStringLiteral("LB"));
    TxtBuscar = new QLineEdit(Panel1);
    TxtBuscar->setObjectName(QStringLiteral("TxtBuscar"));
    LB->setBuddy(TxtBuscar);
    TxtBuscar->installEventFilter(this);
    izq->addWidget(LB);
    izq->addWidget(TxtBuscar);
    izq->addStretch();
    layPanel->addLayout(izq, 1);
    GOpciones = new QGroupBox(Panel1);
    GOpciones->setObjectName(QStringLiteral("GOpciones"));
    auto* rej = new QGridLayout(GOpciones);
    rej->setContentsMargins(8, 4, 8, 4);
    rej->setVerticalSpacing(2);
    Op1 = new QRadioButton(GOpciones);
    Op2 = new QRadioButton(GOpciones);
    Op3 = new QRadioButton(GOpciones);
    Op4 = new QRadioButton(GOpciones);
    const QList<QRadioButton*> ops{Op1, Op2, Op3, Op4};
    for (int i = 0; i < 4; ++i) {
        ops[i]->setObjectName(QStringLiteral("Op%1").arg(i + 1));
        ops[i]->hide();
        // Clicking an option reruns the whole refresh, so the list is re-sorted by that option and
        // the label follows it.
        connect(ops[i], &QRadioButton::clicked, this, [this] { ejecutarProtegido([this] { ActRefrescarExecute(); }); });
    }
    Op1->setChecked(true);
    rej->addWidget(Op1, 0, 0);
    rej->addWidget(Op2, 1, 0);
    rej->addWidget(Op3, 0, 1);
    rej->addWidget(Op4, 1, 1);
    layPanel->addWidget(GOpciones, 1);
    lay->addWidget(Panel1);

    Tabla = new QTableView(this);
    Tabla->setObjectName(QStringLiteral("Tabla"));
    m_modelo = new ModeloRejilla(this);
    Tabla->setModel(m_modelo);
    Tabla->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tabla->setSelectionMode(QAbstractItemView::SingleSelection);
    Tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tabla->setTabKeyNavigation(false);
    Tabla->setShowGrid(true);
    Tabla->setWordWrap(false);
    QFont letra = Tabla->font();
    letra.setFamilies({QStringLiteral("Liberation Sans"), letra.family()});
    letra.setPointSizeF(8);
    Tabla->setFont(letra);
    Tabla->horizontalHeader()->setFont(letra);
    Tabla->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Tabla->horizontalHeader()->setHighlightSections(false);
    // Rows are the text height plus 4 pixels, and fixed so they cannot be resized.
    Tabla->verticalHeader()->setDefaultSectionSize(Tabla->fontMetrics().height() + 4);
    Tabla->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Tabla->verticalHeader()->setFixedWidth(12);
    Tabla->installEventFilter(this);
    m_rejilla = new RejillaVentana(Tabla, m_modelo, this);
    lay->addWidget(m_rejilla, 1);
    connect(m_rejilla, &RejillaVentana::registroElegido, this, [this](int registro) {
        // Both the grid's record choice and a change of current row set the query's record.
        // m_sincronizando drops the change when sincronizarRejilla moved the grid, which would
        // otherwise loop through the dataset's currentChanged.
        if (m_sincronizando || !m_tc->isOpen())
            return;
        m_sincronizando = true;
        m_tc->setRecNo(registro);
        m_sincronizando = false;
    });
    connect(Tabla, &QAbstractItemView::doubleClicked, this, [this] { ejecutarProtegido([this] { seleccionar(); }); });
    connect(Tabla->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& actual) {
                const int registro = m_modelo->registroDeFila(actual.row());
                // A negative record number for the row is ignored.
                if (m_sincronizando || !m_tc->isOpen() || registro < 0)
                    return;
                m_sincronizando = true;
                m_tc->setRecNo(registro);
                m_sincronizando = false;
            });
    // A move in the query or a reset of its data brings the grid to the current record.
    connect(m_tc.get(), &motor::Dataset::currentChanged, this, &TFormSeleccion::sincronizarRejilla);
    connect(m_tc.get(), &motor::Dataset::dataReset, this, &TFormSeleccion::sincronizarRejilla);
    Tabla->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Tabla, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(Tabla->viewport()->mapToGlobal(p)); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });

    connect(TxtBuscar, &QLineEdit::textChanged, this, [this] { ejecutarProtegido([this] { TxtBuscarChange(); }); });
    setTabOrder(TxtBuscar, Op1);
    resize(542, 376);
}

TFormSeleccion::~TFormSeleccion()
{
    // m_tc is destroyed after this body but before the child model. Cutting its signals and
    // detaching the model keeps neither from reaching a half-destroyed window or a query that is
    // gone.
    m_tc->disconnect(this);
    m_modelo->ponerDataset(nullptr);
}

QRadioButton* TFormSeleccion::opcion(int i) const
{
    const QList<QRadioButton*> ops{Op1, Op2, Op3, Op4};
    return ops.value(i);
}

int TFormSeleccion::opcionMarcada() const
{
    for (int i = 0; i < 4; ++i)
        if (opcion(i)->isChecked())
            return i;
    // Index 0 when no option is checked.
    return 0;
}

void TFormSeleccion::FormShow()
{
    aplicarBarra(CB, BB);
    // Cleared before loading, so a close without a choice returns empty text from
    // seleccionarCodigo.
    Estado().ValorSeleccionado.clear();
    ActRefrescarExecute();
    TxtBuscar->setFocus();
}

void TFormSeleccion::ActRefrescarExecute()
{
    // The query is closed and its SQL cleared first; with an unknown mode it stays closed, and the
    // title and options stay as they were.
    m_tc->close();
    m_tc->clearSql();
    const modos::Modo* m = modos::modo(Tag);
    if (!m)
        return;
    if (Datos())
        m_tc->setSession(Datos()->Session1);
    // Modes marked maestra read from the base folder; the rest use the data module's database when
    // there is one.
    if (m->maestra)
        m_tc->setFolder(carpetaBase());
    else if (Datos())
        m_tc->setDatabase(Datos()->DB);

    const int marcada = opcionMarcada();
    setWindowTitle(m->tituloSeleccion);
    for (int i = 0; i < 4; ++i) {
        const QString rotulo = m->seleccion.value(i).rotulo;
        opcion(i)->setText(rotulo);
        opcion(i)->setVisible(!rotulo.isEmpty());
    }
    // The group's layout is activated at once, so it reflects the options just shown or hidden.
    GOpciones->layout()->activate();
    // An index past the mode's list gives an empty OpcionSeleccion: an empty label and no sort.
    const modos::OpcionSeleccion op = m->seleccion.value(marcada);
    LB->setText(op.etiqueta);
    motor::ListQuery lista = m->consulta;
    lista.sort = op.orden;
    m_tc->setWindowed();
    m_tc->setList(lista);

    m_modelo->ponerDataset(m_tc.get(), m->tablaEsquema);
    m_tc->open();   // a failure goes on to the error handling; the grid stays empty

    QList<ColumnaRejilla> cols;
    for (const modos::ColumnaSeleccion& c : m->columnas)
        cols << ColumnaRejilla{c.campo, c.titulo.isEmpty() ? c.campo : c.titulo, c.caracteres};
    m_modelo->ponerColumnas(cols);
    // Widths are in characters of the grid's face; a title never gets cut.
    const int ancho = Tabla->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const QFontMetrics titulo(Tabla->horizontalHeader()->font());
    for (int i = 0; i < cols.size(); ++i)
        Tabla->setColumnWidth(i, qMax(cols[i].ancho * ancho, titulo.horizontalAdvance(cols[i].titulo)) + 8);
    sincronizarRejilla();
    TxtBuscar->setFocus();
}

void TFormSeleccion::sincronizarRejilla()
{
    // A call made while the grid and query are already being synchronised does nothing.
    if (m_sincronizando)
        return;
    m_sincronizando = true;
    const int fila = m_tc->isOpen() ? m_tc->recNo() : -1;
    // Only a record number inside the model's range is shown; a closed query gives -1 and the grid
    // stays where it is.
    if (fila >= 0 && fila < m_modelo->registros())
        m_rejilla->mostrarRegistro(fila);
    m_sincronizando = false;
}

void TFormSeleccion::TxtBuscarChange()
{
    const modos::Modo* m = modos::modo(Tag);
    // Needs a known mode and an open query; an option without a field searches nothing.
    if (!m || !m_tc->isOpen())
        return;
    const modos::OpcionSeleccion op = m->seleccion.value(opcionMarcada());
    if (op.campo.isEmpty())
        return;
    // Only a guarded option swallows the exception; otherwise it reaches ejecutarProtegido in the
    // textChanged connection.
    if (op.protegida) {
        try {
            modos::buscar(m_tc.get(), op.campo, TxtBuscar->text());
        } catch (const std::exception&) {
            // A guarded search finds nothing, silently.
        }
    } else {
        modos::buscar(m_tc.get(), op.campo, TxtBuscar->text());
    }
}

void TFormSeleccion::seleccionar()
{
    // The code is read only with a known mode and an open, non-empty query on a valid record; a
    // missing or null Codigo field leaves the value empty.
    if (modos::modo(Tag) && m_tc->isOpen() && !m_tc->isEmpty() && m_tc->recNo() >= 0) {
        const motor::Field* f = m_tc->findField(QStringLiteral("Codigo"));
        if (f && !f->isNull())
            Estado().ValorSeleccionado = f->asString();
    }
    // The window closes as accepted even when no code was read; callers tell the two cases apart
    // by the empty value.
    accept();
}

void TFormSeleccion::ActNuevoExecute()
{
    const auto it = altas().constFind(Tag);
    // A creator runs only for Comerciales, Aparatos and Clientes, only when one is registered, and
    // only if ComprobarUsuario allows "altas/bajas". Estado().Modo is set to Nuevo first, and the
    // creator runs as a copy with this window as its parent.
    const bool conAlta = (Tag == modos::Comerciales || Tag == modos::Aparatos || Tag == modos::Clientes)
                         && it != altas().constEnd();
    if (conAlta && ComprobarUsuario(QStringLiteral("altas/bajas"), false)) {
        Estado().Modo = modo::Nuevo;
        ejecutarProtegido([this, alta = it.value()] { alta(this); });
    }
    // The list is refreshed whatever happened, so a record just created appears on return.
    ActRefrescarExecute();
}

void TFormSeleccion::ActCerrarExecute()
{
    reject();
}

void TFormSeleccion::FormClose()
{
    // m_cerrada makes the close work run once, however many times done is reached.
    if (m_cerrada)
        return;
    m_cerrada = true;
    m_tc->close();
    restablecerCursor();
}

void TFormSeleccion::done(int r)
{
    FormClose();
    QDialog::done(r);
}

bool TFormSeleccion::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride && o == TxtBuscar) {
        // The window's commands come before the box's own keys (Ctrl+A is
        // Nuevo here, not "select all").
        auto* k = static_cast<QKeyEvent*>(e);
        const QKeySequence tecla(k->keyCombination());
        for (QAction* a : {ActSeleccionar, ActNuevo, ActRefrescar, ActCerrar})
            if (a->shortcut() == tecla) {
                // Ignoring the override and filtering it out keeps the line edit from claiming the
                // key, so the matching window action fires instead.
                e->ignore();
                return true;
            }
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool intro = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (o == TxtBuscar && intro) {
            // The user typed to find a row: Enter takes the highlighted one.
            ejecutarProtegido([this] { seleccionar(); });
            return true;
        }
        // Down leaves the box for the grid, where the arrow keys move through the rows.
        if (o == TxtBuscar && k->key() == Qt::Key_Down) {
            Tabla->setFocus();
            return true;
        }
        // In the grid, Enter or a typed c or C takes the current row.
        if (o == Tabla && (intro || k->text() == QLatin1String("c") || k->text() == QLatin1String("C"))) {
            ejecutarProtegido([this] { seleccionar(); });
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

QString seleccionarCodigo(int modo, bool conNuevo, QWidget* padre)
{
    auto* w = new TFormSeleccion(padre);
    w->Tag = modo;
    // Nuevo works only when the caller allows it. After exec the window has deleted itself, so the
    // code comes from Estado().ValorSeleccionado, empty when nothing was chosen.
    w->ActNuevo->setEnabled(conNuevo);
    w->exec();
    return Estado().ValorSeleccionado;
}

void registrarSelectores()
{
    // Assigns this picker and the calendar's picker to the shared code and date selector slots.
    selectorCodigo() = [](int modo, bool conNuevo, QWidget* padre) { return seleccionarCodigo(modo, conNuevo, padre); };
    selectorFecha() = [](QWidget* padre) { return seleccionarFecha(padre); };
}
