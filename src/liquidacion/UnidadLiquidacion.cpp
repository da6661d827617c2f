/*
 * A window that settles representatives' commissions for a period, for one representative or for
 * all, and keeps the confirmed settlements. Calcular stores a result in m_resultado.
 * mostrarResultado turns that result into the summary table, and elegirFila turns the chosen row
 * into the lines table. Any edit to the dates or to the representative box drops the result
 * through olvidarCalculo, so what is shown always matches the boxes. Confirmar stores the shown
 * result and sets m_confirmado, which stops the same result from being stored twice. Anular and
 * printing work on the confirmed tab or on the current calculation. ModeloLiquidacion shows each
 * in-memory table and switches its money columns between the pesetas field and the euros field.
 */
#include "liquidacion/UnidadLiquidacion.h"

#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "core/Regional.h"
#include "data/Formatos.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "picking/Comun.h"
#include "platform/Plataforma.h"
#include "report/Pintor.h"
#include "report/VistaPrevia.h"
#include "reports/Exportar.h"
#include "ui/BarraPeriodo.h"
#include "ui/EscalaRejilla.h"
#include "ui/ControlesDatos.h"
#include "ui/ManejoErrores.h"
#include "ui/Permisos.h"
#include "ui/Selectores.h"
#include "ui/Contraste.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace liquidacion;

// Titulo is the window title given to prepararVentana; the other titles caption the message boxes
// of each command.
const QString TFormLiquidacion::Titulo = QStringLiteral("Comisiones por comercial");
const QString TFormLiquidacion::TituloCalcular = QStringLiteral("Calcular liquidación...");
const QString TFormLiquidacion::TituloConfirmar = QStringLiteral("Confirmar liquidación...");
const QString TFormLiquidacion::TituloAnular = QStringLiteral("Anular liquidación...");
const QString TFormLiquidacion::TituloImpresion = QStringLiteral("Liquidación de comisiones...");

namespace {

// Shown by puedeConfirmar when the user type may not confirm or cancel settlements.
const QString SinPermiso = QStringLiteral("No tiene permiso para ejecutar esta opción.");
const QString SinPermisoTitulo = QStringLiteral("Permiso restringido...");

// Busy cursor for one piece of long work, undone however it ends.
class CursorOcupado {
public:
    // Override cursors stack, so each object pushes one and pops one. The destructor also runs
    // when calcular, confirmar or anular throws, because the catch blocks sit outside the object's
    // scope.
    CursorOcupado() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorOcupado() { QApplication::restoreOverrideCursor(); }
};

// Four-digit years for the confirmation question, where the short grid format could be ambiguous.
QString fechaLarga(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// The last day up to `limite` on which the open company has something to
// settle: a sale earned by the policy's accrual, an extra or an expense.
// Invalid when there is none (or no company is open).
QDate ultimoDiaConDatos(Devengo devengo, const QDate& limite)
{
    // With no open database the result is invalid, and showEvent keeps the period that holds the
    // working date.
    if (!Datos() || !Datos()->DB || !Datos()->DB->isOpen())
        return {};
    // The accrual decides which date makes a sale settleable: its installation date, its sale date
    // only when collected, or its sale date.
    const QString venta = devengo == Devengo::FechaInstalacion
        ? QStringLiteral("SELECT max(FechaInstalacion) F FROM Venta WHERE FechaInstalacion <= :limiteVenta")
        : devengo == Devengo::Cobrada
        ? QStringLiteral("SELECT max(Fecha) F FROM Venta WHERE Cobrada <> FALSE AND Fecha <= :limiteVenta")
        : QStringLiteral("SELECT max(Fecha) F FROM Venta WHERE Fecha <= :limiteVenta");
    motor::Query q;
    q.setDatabase(Datos()->DB);
    // The outer max ignores the NULL that an empty subquery gives, so the result is NULL only when
    // none of the three tables has a row up to the limit.
    q.setSql({QStringLiteral("SELECT max(F) F FROM (") + venta,
              QStringLiteral("UNION ALL SELECT max(Fecha) F FROM Extra WHERE Fecha <= :limiteExtra"),
              QStringLiteral("UNION ALL SELECT max(Fecha) F FROM Gasto WHERE Fecha <= :limiteGasto) t")});
    // Each subquery has its own named parameter, and all three are bound to the same limit.
    for (const char* p : {"limiteVenta", "limiteExtra", "limiteGasto"})
        q.setParam(QString::fromLatin1(p), limite);
    q.open();
    // A query with no rows reads as a null value, which ends as an invalid date below.
    const QVariant v = q.isEmpty() ? QVariant() : q.field(0)->value();
    q.close();
    // The engine may return the column as a date or as text. Text keeps its first ten characters
    // (year-month-day) so that a timestamp parses as ISO. A null value gives an empty text and so
    // an invalid date.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

} // namespace

// ---------------------------------------------------------------- grid model

ModeloLiquidacion::ModeloLiquidacion(QList<Columna> columnas, QObject* parent)
    : ModeloRejilla(parent), m_columnas(std::move(columnas))
{
    // A money column shows its euros field when the model is in euros and the column has one.
    // Every other column always shows campo.
    QList<ColumnaRejilla> l;
    for (const Columna& c : std::as_const(m_columnas))
        l << ColumnaRejilla{m_euros && !c.campoEuros.isEmpty() ? c.campoEuros : c.campo, c.titulo, c.ancho};
    ponerColumnas(l);
}

void ModeloLiquidacion::ponerTabla(TablaMemoria* tabla)
{
    // Passing nullptr detaches the table, which callers do before destroying it.
    ponerDataset(tabla);
}

void ModeloLiquidacion::ponerEuros(bool euros)
{
    // Setting the same currency again does nothing, so repeated calls do not reset the column
    // fields.
    if (euros == m_euros)
        return;
    m_euros = euros;
    // Only money columns, the ones with campoEuros, get their field rewritten. Titles stay the
    // same in both currencies.
    for (int i = 0; i < m_columnas.size(); ++i)
        if (const Columna& c = m_columnas[i]; !c.campoEuros.isEmpty())
            ponerCampoColumna(i, euros ? c.campoEuros : c.campo, c.titulo);
}

QString ModeloLiquidacion::texto(int fila, int col) const
{
    motor::Dataset* t = dataset();
    if (!t || col < 0 || col >= m_columnas.size() || fila < 0 || fila >= t->recordCount())
        return {};
    // The field comes from the grid's current column, which ponerEuros switched, not from
    // m_columnas[col].campo. A field the table lacks gives an empty cell.
    const int i = t->fieldIndex(columna(col).campo);
    if (i < 0)
        return {};
    const QVariant v = t->valueAt(fila, i);
    if (v.isNull())
        return {};
    switch (t->field(i)->type()) {
    case motor::FieldType::Date:
        return formatos::fechaCorta(v.toDate());
    // Money columns use the euro format or the whole-unit format depending on the shown currency.
    // A float without a euros field, such as a percentage, uses the regional number format.
    case motor::FieldType::Float:
        return m_columnas[col].campoEuros.isEmpty() ? regional::real(v.toDouble())
               : m_euros                           ? formatos::euros(v.toDouble())
                                                   : formatos::unidades(v.toDouble());
    case motor::FieldType::Integer:
        return QString::number(v.toLongLong());
    case motor::FieldType::Boolean:
        return formatos::booleano(v.toBool());
    default:
        return v.toString();
    }
}

QVariant ModeloLiquidacion::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::ToolTipRole: {
        // Long texts (explanations) are cut by the column: the whole on hovering.
        const QString t = texto(index.row(), index.column());
        // Texts of up to 30 characters get no tooltip, since the column usually shows them whole.
        return t.size() > 30 ? QVariant(t) : QVariant();
    }
    case Qt::FontRole:
        // Only a model with ponerFilaTotales(true) (the summary) makes its last row bold, as that
        // row holds the totals.
        if (m_totales && index.row() == rowCount() - 1) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default:
        return ModeloRejilla::data(index, role);
    }
}

// The vertical header returns nothing, so rows show no numbers. Section bounds are checked against
// m_columnas.
QVariant ModeloLiquidacion::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Titles only: no row marks, the style's alignment.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columnas.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columnas[section].titulo;
    return {};
}

// ---------------------------------------------------------------- window

TFormLiquidacion::TFormLiquidacion(QWidget* parent) : TFormPeriodo(parent)
{
    // prepararVentana builds the period bar, and its command button becomes Calcular.
    QVBoxLayout* capa = prepararVentana(QStringLiteral("formliquidacion"), Titulo, QStringLiteral("&Calcular"),
                                        QStringLiteral("BCalcular"),
                                        QStringLiteral("Calcula la liquidación sin guardar nada"));
    setProperty("ayuda", 6020);   // help topic
    BCalcular = m_barra->orden;
    // Changing the period through the bar makes the shown calculation stale, the same as typing in
    // the boxes.
    connect(m_barra, &BarraPeriodo::cambiado, this, [this] { olvidarCalculo(); });
    // The display starts in the company's currency. BCambio toggles it later.
    m_euros = monedaDeTexto(Estado().MonedaEmpresa) == Moneda::Euros;

    // The calculation and the confirmed settlements.
    Paginas = new QTabWidget(this);
    Paginas->setObjectName(QStringLiteral("Paginas"));
    auto* calculo = new QWidget(Paginas);
    auto* capaCalculo = new QVBoxLayout(calculo);
    capaCalculo->setContentsMargins(4, 4, 4, 4);
    capaCalculo->setSpacing(3);
    using C = ModeloLiquidacion::Columna;
    // Each money column names a pesetas field and a euros field with the suffix E. ponerEuros
    // picks between them.
    m_mResumen = new ModeloLiquidacion(
        {C{QStringLiteral("Comercial"), QStringLiteral("Comercial"), 48},
         C{QStringLiteral("Nombre"), QStringLiteral("Nombre"), 115},
         C{QStringLiteral("Ventas"), QStringLiteral("Ventas"), 36},
         C{QStringLiteral("Comision"), QStringLiteral("Comisión"), 62, QStringLiteral("ComisionE")},
         C{QStringLiteral("Plus"), QStringLiteral("Plus"), 50, QStringLiteral("PlusE")},
         C{QStringLiteral("Extras"), QStringLiteral("Extras"), 50, QStringLiteral("ExtrasE")},
         C{QStringLiteral("Correcciones"), QStringLiteral("Correcciones"), 62, QStringLiteral("CorreccionesE")},
         C{QStringLiteral("Base"), QStringLiteral("Base"), 62, QStringLiteral("BaseE")},
         C{QStringLiteral("IVA"), QStringLiteral("I.V.A."), 55, QStringLiteral("IVAE")},
         C{QStringLiteral("Retencion"), QStringLiteral("Retención"), 55, QStringLiteral("RetencionE")},
         C{QStringLiteral("Total"), QStringLiteral("Total"), 62, QStringLiteral("TotalE")},
         C{QStringLiteral("Gastos"), QStringLiteral("Gastos"), 50, QStringLiteral("GastosE")},
         C{QStringLiteral("Neto"), QStringLiteral("A pagar"), 66, QStringLiteral("NetoE")}},
        this);
    // The summary table gets a totals row, which is bold and, when selected, lists every
    // representative's lines.
    m_mResumen->ponerFilaTotales(true);
    RejillaResumen = crearRejilla(m_mResumen, QStringLiteral("RejillaResumen"));
    LLineas = new QLabel(QStringLiteral("Líneas"), calculo);
    LLineas->setObjectName(QStringLiteral("LLineas"));
    QFont negrita = LLineas->font();
    negrita.setBold(true);
    LLineas->setFont(negrita);
    // The lines grid shows the lines of the representative selected in the summary, or of all of
    // them.
    m_mLineas = new ModeloLiquidacion(
        {C{QStringLiteral("Tipo"), QStringLiteral("Tipo"), 52},
         C{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 46},
         C{QStringLiteral("FechaInstalacion"), QStringLiteral("F. instal."), 46},
         C{QStringLiteral("Cliente"), QStringLiteral("Cliente"), 120},
         C{QStringLiteral("Aparato"), QStringLiteral("Aparato"), 110},
         C{QStringLiteral("Importe"), QStringLiteral("Importe"), 62, QStringLiteral("ImporteE")},
         C{QStringLiteral("Explicacion"), QStringLiteral("Explicación"), 330}},
        this);
    RejillaLineas = crearRejilla(m_mLineas, QStringLiteral("RejillaLineas"));
    // Holds the bonus progress text of the selected representative.
    LProgreso = new QLabel(calculo);
    LProgreso->setObjectName(QStringLiteral("LProgreso"));
    contraste::ponerColorTexto(LProgreso, QColor(0x80, 0, 0));
    LProgreso->setWordWrap(true);
    capaCalculo->addWidget(RejillaResumen, 2);
    capaCalculo->addWidget(LLineas);
    capaCalculo->addWidget(RejillaLineas, 3);
    capaCalculo->addWidget(LProgreso);
    Paginas->addTab(calculo, QStringLiteral("&Liquidación"));

    auto* confirmadas = new QWidget(Paginas);
    auto* capaConfirmadas = new QVBoxLayout(confirmadas);
    capaConfirmadas->setContentsMargins(4, 4, 4, 4);
    // The list of settlements stored in the ledger. Ultima marks the one of each representative
    // that may be cancelled.
    m_mConfirmadas = new ModeloLiquidacion(
        {C{QStringLiteral("Numero"), QStringLiteral("Nº"), 34},
         C{QStringLiteral("Comercial"), QStringLiteral("Comercial"), 48},
         C{QStringLiteral("Nombre"), QStringLiteral("Nombre"), 115},
         C{QStringLiteral("Desde"), QStringLiteral("Desde"), 46},
         C{QStringLiteral("Hasta"), QStringLiteral("Hasta"), 46},
         C{QStringLiteral("Factura"), QStringLiteral("Factura"), 62},
         C{QStringLiteral("Base"), QStringLiteral("Base"), 62, QStringLiteral("BaseE")},
         C{QStringLiteral("Total"), QStringLiteral("Total"), 62, QStringLiteral("TotalE")},
         C{QStringLiteral("Neto"), QStringLiteral("A pagar"), 62, QStringLiteral("NetoE")},
         C{QStringLiteral("Usuario"), QStringLiteral("Usuario"), 44},
         C{QStringLiteral("Momento"), QStringLiteral("Confirmada el"), 84},
         C{QStringLiteral("Ultima"), QStringLiteral("Última"), 36}},
        this);
    RejillaConfirmadas = crearRejilla(m_mConfirmadas, QStringLiteral("RejillaConfirmadas"));
    capaConfirmadas->addWidget(RejillaConfirmadas);
    Paginas->addTab(confirmadas, QStringLiteral("Liquidaciones confi&rmadas"));
    capa->addWidget(Paginas, 1);

    // Commands.
    auto* botones = new QHBoxLayout;
    botones->setSpacing(4);
    // Width is at least 80 px, or the caption's width without the '&' mnemonic plus 24 px.
    auto pulsador = [this](QPushButton*& b, const char* nombre, const QString& texto, const QString& pista) {
        b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nombre));
        b->setToolTip(pista);
        // With auto-default off, a focused button does not become the dialog's default, so Enter
        // in a box does not press it.
        b->setAutoDefault(false);
        b->setMinimumWidth(qMax(80, b->fontMetrics().horizontalAdvance(QString(texto).remove(QLatin1Char('&'))) + 24));
    };
    pulsador(BConfirmar, "BConfirmar", QStringLiteral("Con&firmar"),
             QStringLiteral("Guarda la liquidación calculada y crea las facturas de los comerciales"));
    pulsador(BAnular, "BAnular", QStringLiteral("&Anular"),
             QStringLiteral("Anula la última liquidación confirmada de un comercial"));
    pulsador(BPantalla, "BPantalla", QStringLiteral("&Pantalla"), QStringLiteral("Vista previa de la liquidación"));
    pulsador(BImpresora, "BImpresora", QStringLiteral("&Imprimir"), QStringLiteral("Imprime la liquidación"));
    pulsador(BPdf, "BPdf", QStringLiteral("&Guardar PDF..."), QStringLiteral("Guarda la liquidación en un fichero PDF"));
    pulsador(BCsv, "BCsv", QStringLiteral("Exportar CS&V..."), QStringLiteral("Exporta las líneas a una hoja CSV"));
    pulsador(BXlsx, "BXlsx", QStringLiteral("Exportar &XLSX..."), QStringLiteral("Exporta las líneas a una hoja XLSX"));
    pulsador(BCambio, "BCambio", QStringLiteral("P/&E"), QStringLiteral("Cambio de moneda"));
    pulsador(BSalir, "BSalir", QStringLiteral("&Salir"), QStringLiteral("Cierra esta ventana"));
    LMoneda = new QLabel(this);
    LMoneda->setObjectName(QStringLiteral("LMoneda"));
    LMoneda->setFont(negrita);
    contraste::ponerColorTexto(LMoneda, QColor(0x80, 0, 0));
    // Wide enough for the longer currency word, so the buttons do not shift when the currency is
    // toggled.
    LMoneda->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Pesetas")) + 16);
    LMoneda->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    botones->addWidget(BConfirmar);
    botones->addWidget(BAnular);
    botones->addSpacing(14);
    for (QPushButton* b : {BPantalla, BImpresora, BPdf, BCsv, BXlsx})
        botones->addWidget(b);
    botones->addStretch(1);
    botones->addWidget(LMoneda);
    botones->addWidget(BCambio);
    botones->addSpacing(14);
    botones->addWidget(BSalir);
    capa->addLayout(botones);

    // Every command runs through ejecutarProtegido. ELiquidacion is still caught inside the
    // commands to show their own titled messages.
    auto protegido = [this](QAbstractButton* b, std::function<void()> fn) {
        connect(b, &QAbstractButton::clicked, this, [fn] { ejecutarProtegido(fn); });
    };
    protegido(BCalcular, [this] { Calcular(); });
    protegido(BConfirmar, [this] { Confirmar(); });
    protegido(BAnular, [this] { Anular(); });
    protegido(BPantalla, [this] { Imprimir(Destino::Pantalla); });
    protegido(BImpresora, [this] { Imprimir(Destino::Impresora); });
    protegido(BPdf, [this] { Imprimir(Destino::Pdf); });
    protegido(BCsv, [this] { Imprimir(Destino::Csv); });
    protegido(BXlsx, [this] { Imprimir(Destino::Xlsx); });
    protegido(BCambio, [this] { BCambioClick(); });
    // Salir closes the dialog through reject, the same as Escape.
    connect(BSalir, &QPushButton::clicked, this, &QDialog::reject);
    // A calculation belongs to the boxes it was made from.
    for (QLineEdit* c : {TxtDesdeFecha, TxtHastaFecha, TxtComercial})
        connect(c, &QLineEdit::textEdited, this, [this] { olvidarCalculo(); });
    // textChanged fires for text set by code as well as by typing. The name label therefore always
    // follows the code, and the confirmed list is re-read only while its tab is shown.
    connect(TxtComercial, &QLineEdit::textChanged, this, [this] {
        ejecutarProtegido([this] {
            mostrarNombreComercial();
            if (Paginas->currentIndex() == 1)   // the confirmed list follows the representative chosen
                leerConfirmadas();
        });
    });
    // Moving the summary's current row rebuilds the lines grid for that row.
    connect(RejillaResumen->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { elegirFila(i.row()); });
    // The confirmed list is re-read each time its tab is opened, so confirmations made from
    // another seat appear.
    connect(Paginas, &QTabWidget::currentChanged, this, [this](int p) {
        if (p == 1)
            ejecutarProtegido([this] { leerConfirmadas(); });
    });

    resize(980, 580);
}

TFormLiquidacion::~TFormLiquidacion()
{
    // The grids outlive the tables they show until QDialog's destructor.
    for (ModeloLiquidacion* m : {m_mResumen, m_mLineas, m_mConfirmadas})
        m->ponerTabla(nullptr);
}

// Every grid gets the same fixed 8 pt font (Liberation Sans when installed, else the default
// family). The model's column widths are scaled from that font to the screen, and the last column
// stretches to fill.
QTableView* TFormLiquidacion::crearRejilla(ModeloLiquidacion* modelo, const QString& nombre)
{
    auto* t = new QTableView(this);
    t->setObjectName(nombre);
    t->setModel(modelo);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setWordWrap(false);
    t->setTabKeyNavigation(false);
    QFont letra = t->font();
    letra.setFamilies({QStringLiteral("Liberation Sans"), letra.family()});
    letra.setPointSizeF(8);
    t->setFont(letra);
    t->horizontalHeader()->setFont(letra);
    t->horizontalHeader()->setHighlightSections(false);
    // Rows get a fixed height of the font's line height plus 4 px. The vertical header is 12 px
    // wide and shows nothing but the row selection.
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 4);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->verticalHeader()->setFixedWidth(12);
    const double f = escala::factor(letra);
    for (int i = 0; i < modelo->columnas().size(); ++i)
        t->setColumnWidth(i, escala::aPantalla(modelo->columnas()[i].ancho, f));
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

void TFormLiquidacion::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only the first show fills the boxes. Later shows keep what the user typed.
    if (m_mostrada)
        return;
    m_mostrada = true;
    ejecutarProtegido([this] {
        // The last period of the policy that has ended before the working
        // date and has something to settle (what is usually settled next);
        // with none, the one that holds the working date.
        Politica politica;
        // Without an open company the default policy decides the period.
        if (!Estado().NombreEmpresa.isEmpty())
            politica = leePolitica(contextoActual());
        const QDate trabajo = Estado().FechaTrabajo.isValid() ? Estado().FechaTrabajo : QDate::currentDate();
        // The search for data stops the day before the current period begins. With quarters and
        // data up to some day of the previous quarter, the boxes show that previous quarter. With
        // no data at all before, the current quarter stays.
        Intervalo i = periodoDe(politica.periodo, trabajo);
        const QDate ultimo = ultimoDiaConDatos(politica.devengo, i.desde.addDays(-1));
        if (ultimo.isValid())
            i = periodoDe(politica.periodo, ultimo);
        ponerFechaCaja(TxtDesdeFecha, i.desde);
        ponerFechaCaja(TxtHastaFecha, i.hasta);
        LNombreComercial->setText(QStringLiteral("(todos los comerciales)"));
        // The currency label and the three models are set together. BCambioClick keeps them in
        // step afterwards.
        LMoneda->setText(m_euros ? QStringLiteral("Euros") : QStringLiteral("Pesetas"));
        m_mResumen->ponerEuros(m_euros);
        m_mLineas->ponerEuros(m_euros);
        m_mConfirmadas->ponerEuros(m_euros);
        TxtDesdeFecha->setFocus();
        TxtDesdeFecha->selectAll();
    });
}

// Returns empty when no database is open or no representative has the code. Calcular takes an
// empty name as an unknown code.
QString TFormLiquidacion::nombreDeComercial(const QString& codigo)
{
    QString nombre;
    if (Datos() && Datos()->DB && Datos()->DB->isOpen()) {
        motor::Query q;
        q.setDatabase(Datos()->DB);
        q.setSql({QStringLiteral("SELECT Nombre FROM Comercial WHERE Codigo = :codigo")});
        q.setParam(QStringLiteral("codigo"), codigo);
        q.open();
        if (q.recordCount() > 0)
            nombre = q.fieldByName(QStringLiteral("Nombre"))->asString();
        q.close();
    }
    return nombre;
}

void TFormLiquidacion::olvidarCalculo()
{
    // With nothing shown there is nothing to clear, so typing in the boxes does not rebuild the
    // grids on every key.
    if (!m_resultado)
        return;
    m_resultado.reset();
    m_confirmado = false;
    mostrarResultado();
}

void TFormLiquidacion::mostrarResultado()
{
    // Models are detached before their tables are freed, so a grid never reads a destroyed table.
    m_mResumen->ponerTabla(nullptr);
    m_mLineas->ponerTabla(nullptr);
    m_tResumen.reset();
    m_tLineas.reset();
    LLineas->setText(QStringLiteral("Líneas"));
    LProgreso->clear();
    if (!m_resultado)
        return;
    m_tResumen = tablaResumen(*m_resultado);
    m_mResumen->ponerTabla(m_tResumen.get());
    // Selecting row 0 fires currentRowChanged, which calls elegirFila. With no representatives
    // elegirFila is called directly, which lists all lines, none in that case.
    if (!m_resultado->comerciales.isEmpty())
        RejillaResumen->selectRow(0);
    else
        elegirFila(0);
}

void TFormLiquidacion::elegirFila(int fila)
{
    m_mLineas->ponerTabla(nullptr);
    m_tLineas.reset();
    LProgreso->clear();
    if (!m_resultado)
        return;
    const QList<Resumen>& l = m_resultado->comerciales;
    // A row past the representatives, such as the totals row, or a negative row lists the lines of
    // every representative and shows no progress.
    if (fila >= 0 && fila < l.size()) {
        const Resumen& s = l[fila];
        m_tLineas = tablaLineas(*m_resultado, s.comercial);
        LLineas->setText(QStringLiteral("Líneas de %1 - %2").arg(s.comercial, s.nombre));
        LProgreso->setText(s.progreso.texto);
    } else {
        m_tLineas = tablaLineas(*m_resultado);
        LLineas->setText(QStringLiteral("Líneas de todos los comerciales"));
    }
    m_mLineas->ponerTabla(m_tLineas.get());
}

void TFormLiquidacion::Calcular()
{
    // The user must pass the query-permission check even to calculate, because a calculation reads
    // every representative's records.
    if (!ComprobarUsuario(QStringLiteral("consulta"), false))
        return;
    auto fallo = [this](QLineEdit* caja, const QString& mensaje) {
        msError(mensaje, TituloCalcular);
        caja->setFocus();
        caja->selectAll();
    };
    // The dates the boxes show, or nothing: never one read from part of a box.
    const std::optional<QDate> desde = fechaCaja(TxtDesdeFecha);
    if (!desde)
        return fallo(TxtDesdeFecha, QStringLiteral("La fecha inicial \"%1\" no es correcta.").arg(TxtDesdeFecha->displayText()));
    const std::optional<QDate> hasta = fechaCaja(TxtHastaFecha);
    if (!hasta)
        return fallo(TxtHastaFecha, QStringLiteral("La fecha final \"%1\" no es correcta.").arg(TxtHastaFecha->displayText()));
    if (*desde > *hasta)
        return fallo(TxtDesdeFecha, QStringLiteral("La fecha inicial es posterior a la final."));
    // mostrarNombreComercial fills the name label. An empty name with a non-empty code means no
    // representative has that code.
    const QString comercial = TxtComercial->text().trimmed();
    mostrarNombreComercial();
    if (!comercial.isEmpty() && LNombreComercial->text().isEmpty())
        return fallo(TxtComercial, QStringLiteral("No existe ningún comercial con el código %1.").arg(comercial));

    // The old result is cleared before calculating, so a failed calculation leaves nothing shown
    // instead of a result for other boxes.
    m_resultado.reset();
    m_confirmado = false;
    mostrarResultado();
    try {
        CursorOcupado ocupado;
        // A calculation that throws ELiquidacion shows the message and leaves m_resultado empty.
        m_resultado = calcular(contextoActual(), *desde, *hasta, comercial);
    } catch (const ELiquidacion& e) {
        msError(e.mensaje(), TituloCalcular);
        return;
    }
    mostrarResultado();
    // The results tab is brought forward, since the confirmed tab may have been open.
    Paginas->setCurrentIndex(0);
    if (m_resultado->comerciales.isEmpty())
        msInfo(QStringLiteral("No hay nada que liquidar en el periodo elegido."), TituloCalcular);
}

bool TFormLiquidacion::puedeConfirmar()
{
    // Only these two user types may confirm or cancel. Every other type gets the
    // restricted-permission message.
    const QString& t = Estado().TipoUsuario;
    if (t == QLatin1String("Administrador") || t == QLatin1String("Totales"))
        return true;
    msError(SinPermiso, SinPermisoTitulo);
    return false;
}

void TFormLiquidacion::Confirmar()
{
    if (!puedeConfirmar())
        return;
    if (!m_resultado) {
        msInfo(QStringLiteral("Pulse \"Calcular\" antes de confirmar la liquidación."), TituloConfirmar);
        return;
    }
    // m_confirmado is set once the shown result is stored, and is cleared by any new or forgotten
    // calculation. It keeps the same result from being stored twice.
    if (m_confirmado) {
        msInfo(QStringLiteral("La liquidación mostrada ya está confirmada."), TituloConfirmar);
        return;
    }
    const Resultado& r = *m_resultado;
    if (r.comerciales.isEmpty()) {
        msInfo(QStringLiteral("No hay nada que liquidar en el periodo elegido."), TituloConfirmar);
        return;
    }
    // One representative is named by code and name. Several are counted.
    const QString quienes = r.comerciales.size() == 1
                                ? QStringLiteral("de %1 - %2").arg(r.comerciales[0].comercial, r.comerciales[0].nombre)
                                : QStringLiteral("de %1 comerciales").arg(r.comerciales.size());
    if (!msSi(QStringLiteral("¿Está seguro que desea confirmar la liquidación %1 del %2 al %3?\n\n"
                             "Se crearán sus facturas y la liquidación ya no se podrá modificar.")
                  .arg(quienes, fechaLarga(r.desde), fechaLarga(r.hasta)),
              TituloConfirmar))
        return;
    QList<Confirmada> hechas;
    try {
        CursorOcupado ocupado;
        // confirmar returns one Confirmada for each settlement it stored, with its number and
        // invoice code, or an empty code when no invoice was made.
        hechas = confirmar(contextoActual(), r, Estado().CodigoUsuario);
    } catch (const ELiquidacion& e) {
        // Another seat got there first: what is shown is no longer what can be stored.
        msError(e.mensaje(), TituloConfirmar);
        return;
    }
    m_confirmado = true;
    // The confirmed list is refreshed only when visible. Otherwise opening its tab reads it.
    if (Paginas->currentIndex() == 1)
        leerConfirmadas();
    QStringList lineas;
    for (const Confirmada& c : hechas) {
        // The numbers and invoices are copied into the shown result, so printing it afterwards
        // carries them.
        for (Resumen& s : m_resultado->comerciales)
            if (s.comercial == c.comercial) {
                s.numero = c.numero;
                s.factura = c.factura;
            }
        lineas << (c.factura.isEmpty() ? QStringLiteral("Nº %1 - %2: sin factura").arg(c.numero).arg(c.comercial)
                                       : QStringLiteral("Nº %1 - %2: factura %3").arg(c.numero).arg(c.comercial, c.factura));
    }
    msInfo(QStringLiteral("La liquidación ha sido confirmada.\n\n") + lineas.join(QLatin1Char('\n')), TituloConfirmar);
}

std::optional<Confirmacion> TFormLiquidacion::confirmadaElegida() const
{
    const QModelIndex i = RejillaConfirmadas->selectionModel()->currentIndex();
    // A current index past the loaded list, such as one left from an earlier table, counts as no
    // choice.
    if (!i.isValid() || i.row() >= m_confirmadas.size())
        return std::nullopt;
    return m_confirmadas[i.row()];
}

void TFormLiquidacion::leerConfirmadas()
{
    // The chosen settlement is remembered by number before the list is cleared, so the same one is
    // selected again after re-reading.
    const std::optional<Confirmacion> antes = confirmadaElegida();
    m_mConfirmadas->ponerTabla(nullptr);
    m_confirmadas.clear();
    m_tConfirmadas.reset();
    // Without an open company the list stays empty.
    if (Estado().NombreEmpresa.isEmpty())
        return;
    {
        CursorOcupado ocupado;
        // An empty representative box lists the settlements of all representatives.
        m_confirmadas = liquidaciones(contextoActual(), TxtComercial->text().trimmed());
    }
    m_tConfirmadas = tablaConfirmadas(m_confirmadas);
    m_mConfirmadas->ponerTabla(m_tConfirmadas.get());
    // The first row is selected unless the remembered number is still listed. A number no longer
    // listed, for example a cancelled one, falls back to row 0.
    int fila = 0;
    for (int i = 0; antes && i < m_confirmadas.size(); ++i)
        if (m_confirmadas[i].numero == antes->numero)
            fila = i;
    if (!m_confirmadas.isEmpty())
        RejillaConfirmadas->selectRow(fila);
}

void TFormLiquidacion::Anular()
{
    if (!puedeConfirmar())
        return;
    // The first press only opens the confirmed tab. The user then chooses a row and presses again.
    if (Paginas->currentIndex() != 1) {
        Paginas->setCurrentIndex(1);   // lists the confirmed settlements
        msInfo(QStringLiteral("Elija en la lista la liquidación confirmada que desea anular y pulse \"Anular\"."),
               TituloAnular);
        return;
    }
    const std::optional<Confirmacion> c = confirmadaElegida();
    if (!c) {
        msInfo(QStringLiteral("No hay ninguna liquidación confirmada que anular."), TituloAnular);
        return;
    }
    // Only a representative's last settlement may be cancelled. Its number is looked up in the
    // list to name it, and it stays 0 when that representative has no row marked last.
    if (!c->ultima) {
        int ultima = 0;
        for (const Confirmacion& x : m_confirmadas)
            if (x.comercial == c->comercial && x.ultima)
                ultima = x.numero;
        msError(QStringLiteral("Sólo se puede anular la última liquidación de cada comercial.\n"
                               "La última de %1 - %2 es la nº %3.")
                    .arg(c->comercial, c->nombre)
                    .arg(ultima),
                TituloAnular);
        return;
    }
    // A registered invoice is never deleted: a cancellation record is added and the invoice stays.
    const QString factura = c->factura.isEmpty() ? QString()
                            : c->facturaRegistrada
                                ? QStringLiteral("Su factura %1 quedará anulada con un registro de anulación y ").arg(c->factura)
                                : QStringLiteral("Se eliminará su factura %1 y ").arg(c->factura);
    if (!msNo(QStringLiteral("¿Está seguro que desea anular la liquidación nº %1 de %2 - %3?\n\n%4%5 "
                             "volverán a liquidarse en el próximo cálculo.")
                  .arg(c->numero)
                  .arg(c->comercial, c->nombre, factura,
                       factura.isEmpty() ? QStringLiteral("Sus líneas") : QStringLiteral("sus líneas")),
              TituloAnular))
        return;
    try {
        CursorOcupado ocupado;
        anular(contextoActual(), c->numero);
    } catch (const ELiquidacion& e) {
        msError(e.mensaje(), TituloAnular);
        // After a failure the list is re-read, since another seat may have changed the ledger.
        leerConfirmadas();
        return;
    }
    // A calculation shown may have been confirmed as this very settlement.
    olvidarCalculo();
    leerConfirmadas();
    msInfo(QStringLiteral("La liquidación nº %1 ha sido anulada.").arg(c->numero), TituloAnular);
}

void TFormLiquidacion::BCambioClick()
{
    // Only the display changes. The models switch fields, and nothing is recalculated or re-read.
    m_euros = !m_euros;
    LMoneda->setText(m_euros ? QStringLiteral("Euros") : QStringLiteral("Pesetas"));
    m_mResumen->ponerEuros(m_euros);
    m_mLineas->ponerEuros(m_euros);
    m_mConfirmadas->ponerEuros(m_euros);
}

std::optional<Resultado> TFormLiquidacion::aImprimir(const QString& titulo)
{
    if (!ComprobarUsuario(QStringLiteral("consulta"), false))
        return std::nullopt;
    // On the confirmed tab the chosen stored settlement is read back from the ledger. On the other
    // tab the current calculation is used.
    if (Paginas->currentIndex() == 1) {
        const std::optional<Confirmacion> c = confirmadaElegida();
        if (!c) {
            msInfo(QStringLiteral("No hay ninguna liquidación confirmada elegida."), titulo);
            return std::nullopt;
        }
        CursorOcupado ocupado;
        return leeLiquidacion(contextoActual(), c->numero);
    }
    if (!m_resultado) {
        msInfo(QStringLiteral("Pulse \"Calcular\" antes de imprimir la liquidación."), titulo);
        return std::nullopt;
    }
    if (m_resultado->comerciales.isEmpty()) {
        msInfo(QStringLiteral("No hay nada que liquidar en el periodo elegido."), titulo);
        return std::nullopt;
    }
    // Returns a copy of the result, so the printed result does not change if the window's result
    // changes.
    return m_resultado;
}

QString TFormLiquidacion::nombreFichero(const Resultado& r) const
{
    QString n = QStringLiteral("Liquidación de comisiones");
    // A single representative's code is added to the name, and the period is written year first so
    // that files sort by date.
    if (r.comerciales.size() == 1)
        n += QLatin1Char(' ') + r.comerciales[0].comercial;
    n += QStringLiteral(" %1 a %2").arg(r.desde.toString(QStringLiteral("yyyy-MM-dd")),
                                         r.hasta.toString(QStringLiteral("yyyy-MM-dd")));
    // Characters that file systems reject are replaced, and dots are replaced too so the only dot
    // is the extension added later. A code "A/1" becomes "A_1".
    n.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|.]")), QStringLiteral("_"));
    // The proposed file sits in the user's home folder, and the dialog may change it.
    return QDir::homePath() + QLatin1Char('/') + n;
}

void TFormLiquidacion::Imprimir(Destino destino)
{
    const std::optional<Resultado> r = aImprimir(TituloImpresion);
    if (!r)
        return;
    // Spreadsheet exports write the lines directly and skip the report preparation below.
    if (destino == Destino::Csv || destino == Destino::Xlsx) {
        const bool csv = destino == Destino::Csv;
        const QString f = elegirFichero()(this,
                                          csv ? QStringLiteral("Exportar las líneas a CSV...")
                                              : QStringLiteral("Exportar las líneas a XLSX..."),
                                          nombreFichero(*r) + (csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx")),
                                          csv ? QStringLiteral("Hojas CSV (*.csv)")
                                              : QStringLiteral("Libros de Excel (*.xlsx)"));
        // An empty name means the user cancelled the file dialog.
        if (f.isEmpty())
            return;
        try {
            CursorOcupado ocupado;
            csv ? escribirCsvLiquidacion(*r, f) : escribirXlsxLiquidacion(*r, f);
        } catch (const EInOutError& e) {
            msError(e.mensaje(), TituloImpresion);
        }
        return;
    }

    informe::InformePreparado preparado;
    {
        CursorOcupado ocupado;
        // The report is prepared once, in the currency currently shown, with the company details
        // read for the report, and serves preview, PDF and printer alike.
        preparado = prepararLiquidacion(*r, leeEmpresaInforme(contextoActual()), m_euros);
    }
    switch (destino) {
    case Destino::Pantalla: {
        informe::TFormVistaPrevia v(preparado, this);
        v.exec();
        break;
    }
    case Destino::Pdf: {
        const QString f = elegirFichero()(this, informe::TFormVistaPrevia::TituloGuardar,
                                          nombreFichero(*r) + QStringLiteral(".pdf"),
                                          QStringLiteral("Documentos PDF (*.pdf)"));
        if (f.isEmpty())
            return;
        QString error;
        if (!informe::escribePdf(preparado, f, &error))
            msError(error, TituloImpresion);
        break;
    }
    case Destino::Impresora: {
        QString error;
        // With no printer installed the report goes to a PDF file the user names instead of
        // failing.
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            // No printer installed: the statement goes to a PDF file the user names.
            const QString f = elegirFichero()(this, informe::TFormVistaPrevia::TituloSinImpresora,
                                              nombreFichero(*r) + QStringLiteral(".pdf"),
                                              QStringLiteral("Documentos PDF (*.pdf)"));
            if (!f.isEmpty() && !informe::escribePdf(preparado, f, &error))
                msError(error, TituloImpresion);
            return;
        }
        QPrinter impresora(QPrinter::HighResolution);
        // The printer chosen in the platform settings is used when there is one. Otherwise
        // QPrinter's default is used.
        const QString nombre = plataforma::impresoraActual();
        if (!nombre.isEmpty())
            impresora.setPrinterName(nombre);
        impresora.setDocName(preparado.titulo);
        if (!informe::imprime(preparado, impresora, &error))
            msError(error, TituloImpresion);
        break;
    }
    // The CSV and XLSX destinations returned above.
    default:
        break;
    }
}
