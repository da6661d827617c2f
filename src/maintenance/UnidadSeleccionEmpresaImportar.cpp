/*
 * Picks a source company and a set of zones, then copies that company's tables for those zones
 * into the company whose code is in Tag. The constructor builds the grid and the check boxes. The
 * first showing runs FormShow, which opens TE on every other company. Aceptar runs BImportarClick
 * through ejecutarProtegido, and it copies either between server schemas or through a staging
 * folder of files. done runs FormClose once, which closes TE and clears busy cursors.
 * enlazarRejilla keeps the grid's current row and TE's current record in step.
 */
#include "maintenance/UnidadSeleccionEmpresaImportar.h"

#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "maintenance/CopiarFichero.h"
#include "maintenance/EmpresaServidor.h"
#include "tools/CopiaSeguridad.h"
#include "ui/EscalaRejilla.h"
#include "ui/ManejoErrores.h"
#include "ui/ModeloRejilla.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Each direction checks for a difference before it moves. When the grid moves the dataset,
// currentChanged comes back to seguir, finds the grid row already equal and stops there, so the
// two sides never ping-pong.
void enlazarRejilla(QTableView* v, motor::Dataset* ds, QObject* contexto, std::function<void()> alCambiar)
{
    QObject::connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, contexto,
                     [ds](const QModelIndex& actual, const QModelIndex&) {
                         if (actual.isValid() && ds->isOpen() && ds->recNo() != actual.row())
                             ds->setRecNo(actual.row());
                     });
    auto seguir = [v, ds, alCambiar]() {
        // A closed dataset or one with no current record leaves the grid selection as it is, but
        // alCambiar still runs.
        if (ds->isOpen() && ds->recNo() >= 0) {
            const QModelIndex i = v->model()->index(ds->recNo(), 0);
            if (v->selectionModel()->currentIndex().row() != i.row())
                v->selectionModel()->setCurrentIndex(
                    i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        if (alCambiar)
            alCambiar();
    };
    QObject::connect(ds, &motor::Dataset::currentChanged, contexto, seguir);
    // dataReset is followed as well, so after TE is reopened the grid selects the record the
    // dataset stands on rather than keeping a stale row.
    QObject::connect(ds, &motor::Dataset::dataReset, contexto, seguir);
}

namespace {
// Caption of the information boxes shown by BImportarClick.
const QString TituloInformacion = QStringLiteral("Información...");
}

TFormSeleccionImportarEmpresa::TFormSeleccionImportarEmpresa(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSeleccionImportarEmpresa"));
    setWindowTitle(QStringLiteral("Importar datos de otra empresa..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(502, 272);

    TE = new motor::Query(this);
    m_modelo = new ModeloRejilla(this);
    m_modelo->ponerColumnas({{QStringLiteral("codigo"), QStringLiteral("Código"), 50},
                             {QStringLiteral("Nombre"), QStringLiteral("Nombre"), 200},
                             {QStringLiteral("fechaalta"), QStringLiteral("Inicio"), 64},
                             {QStringLiteral("fechabaja"), QStringLiteral("Fin"), 64}});
    // The columns are read from TE by field name; the third value of each column is a design
    // width, scaled further down.
    m_modelo->ponerDataset(TE, QStringLiteral("TCEmpresa"));

    TablaListaEmpresas = new QTableView(this);
    TablaListaEmpresas->setObjectName(QStringLiteral("TablaListaEmpresas"));
    TablaListaEmpresas->setModel(m_modelo);
    TablaListaEmpresas->setSelectionBehavior(QAbstractItemView::SelectRows);
    TablaListaEmpresas->setSelectionMode(QAbstractItemView::SingleSelection);
    TablaListaEmpresas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TablaListaEmpresas->setTabKeyNavigation(false);
    TablaListaEmpresas->verticalHeader()->setDefaultSectionSize(TablaListaEmpresas->fontMetrics().height() + 4);
    TablaListaEmpresas->verticalHeader()->setFixedWidth(14);
    TablaListaEmpresas->horizontalHeader()->setStretchLastSection(true);
    TablaListaEmpresas->horizontalHeader()->setHighlightSections(false);
    // The widths are design units scaled by the grid font's factor, so larger fonts get wider
    // columns.
    const double f = escala::factor(TablaListaEmpresas->font());
    for (int i = 0; i < m_modelo->columnCount(); ++i)
        TablaListaEmpresas->setColumnWidth(i, escala::aPantalla(m_modelo->columna(i).ancho, f));
    // Filtered for Enter, which moves focus to the zones instead of reaching the dialog.
    TablaListaEmpresas->installEventFilter(this);
    // A double click only moves on to the zone boxes; it does not start the import.
    connect(TablaListaEmpresas, &QTableView::doubleClicked, this, [this] { OpComerciales->setFocus(); });
    enlazarRejilla(TablaListaEmpresas, TE, this);

    auto* etiqueta = new QLabel(QStringLiteral("S&eleccione la empresa desde la que importar:"), this);
    etiqueta->setBuddy(TablaListaEmpresas);

    auto* grupo = new QGroupBox(QStringLiteral("Zonas a importar  "), this);
    auto* rejillaZonas = new QGridLayout(grupo);
    rejillaZonas->setVerticalSpacing(4);
    OpComerciales = new QCheckBox(QStringLiteral("C&omerciales"), grupo);
    OpMaquinas = new QCheckBox(QStringLiteral("Aparatos"), grupo);
    OpClientes = new QCheckBox(QStringLiteral("Clientes"), grupo);
    OpPlus = new QCheckBox(QStringLiteral("Plus"), grupo);
    OpVentas = new QCheckBox(QStringLiteral("Ventas"), grupo);
    OpExtras = new QCheckBox(QStringLiteral("Extras"), grupo);
    OpGasto = new QCheckBox(QStringLiteral("Gastos"), grupo);
    OpCobro = new QCheckBox(QStringLiteral("Cobros"), grupo);
    OpFacturas = new QCheckBox(QStringLiteral("Facturas"), grupo);
    const QList<QCheckBox*> enOrden = {OpComerciales, OpMaquinas, OpClientes, OpPlus, OpVentas,
                                       OpExtras,      OpGasto,    OpCobro,    OpFacturas};
    // Three boxes per row in enOrden's order: index i goes to row i/3 and column i%3, so OpVentas
    // (index 4) lands at row 1, column 1.
    for (int i = 0; i < enOrden.size(); ++i)
        rejillaZonas->addWidget(enOrden[i], i / 3, i % 3);

    BImportar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BImportar->setToolTip(QStringLiteral("Importa los datos seleccionados de la empresa seleccionada"));
    BitBtn2 = new QPushButton(QStringLiteral("&Cancelar"), this);
    BitBtn2->setToolTip(QStringLiteral("Cancela la modificación"));
    // With neither button auto-default, Enter pressed in the dialog does not fall through to
    // Aceptar.
    BImportar->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);
    // Errors thrown by the import go to the program's error handling instead of escaping the slot.
    connect(BImportar, &QPushButton::clicked, this, [this] { ejecutarProtegido([this] { BImportarClick(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(BImportar);
    botones->addWidget(BitBtn2);

    auto* todo = new QVBoxLayout(this);
    todo->setContentsMargins(8, 8, 8, 8);
    todo->setSpacing(4);
    todo->addWidget(etiqueta);
    todo->addWidget(TablaListaEmpresas, 1);
    todo->addSpacing(4);
    todo->addWidget(grupo);
    todo->addSpacing(4);
    todo->addLayout(botones);

    // The tab order follows the on-screen reading order: grid, the nine boxes row by row, then
    // Aceptar and Cancelar.
    setTabOrder(TablaListaEmpresas, OpComerciales);
    QWidget* previo = OpComerciales;
    for (int i = 1; i < enOrden.size(); ++i) {
        setTabOrder(previo, enOrden[i]);
        previo = enOrden[i];
    }
    setTabOrder(previo, BImportar);
    setTabOrder(BImportar, BitBtn2);
}

TFormSeleccionImportarEmpresa::~TFormSeleccionImportarEmpresa() = default;

// Each mask names a zone's table files; in server mode the ".*" is stripped to get the table name,
// so "Cliente.*" becomes table "Cliente".
QList<TFormSeleccionImportarEmpresa::Zona> TFormSeleccionImportarEmpresa::zonas() const
{
    return {{OpComerciales, QStringLiteral("comercial.*")}, {OpClientes, QStringLiteral("Cliente.*")},
            {OpMaquinas, QStringLiteral("aparato.*")},      {OpVentas, QStringLiteral("Venta.*")},
            {OpGasto, QStringLiteral("Gasto.*")},           {OpCobro, QStringLiteral("cobro.*")},
            {OpExtras, QStringLiteral("extra.*")},          {OpFacturas, QStringLiteral("factura.*")},
            {OpPlus, QStringLiteral("plus.*")}};
}

void TFormSeleccionImportarEmpresa::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only the first showing loads the list; showing the dialog again keeps TE and its position as
    // they were.
    if (!m_mostrada) {
        m_mostrada = true;
        ejecutarProtegido([this] { FormShow(); });
    }
}

// Tag must be set before the dialog is first shown, because it is the bound value that keeps the
// new company out of the list.
void TFormSeleccionImportarEmpresa::FormShow()
{
    TE->close();
    TE->setFolder(carpetaBase());
    // Every company but this one, in the table's own order (its key).
    motor::ListQuery lista;
    lista.table = QStringLiteral("empresa");
    lista.filters = {{{}, QStringLiteral("Codigo"), motor::ListQuery::Op::NotEqual, QStringLiteral("codigo"), {}}};
    lista.sort = {QStringLiteral("Codigo")};
    TE->setList(lista);
    // The parameter named in the filter is bound after setList and before open, so open sees it.
    TE->setParam(QStringLiteral("codigo"), Tag);
    TE->open();
    TablaListaEmpresas->setFocus();
}

bool TFormSeleccionImportarEmpresa::eventFilter(QObject* o, QEvent* e)
{
    if (o == TablaListaEmpresas && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            OpComerciales->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// The order is: work out destination and source, require at least one zone, show progress, copy,
// close progress, accept. Leaving with no zone ticked keeps the dialog open.
void TFormSeleccionImportarEmpresa::BImportarClick()
{
    // Destination: the new company, on which the companies table stands.
    int destinoCodigo = Tag;
    // If the application's companies table is open and has a row, its current Codigo wins over
    // Tag.
    if (TDatos* d = Datos(); d && d->TEmpresa->isOpen() && !d->TEmpresa->isEmpty())
        destinoCodigo = d->TEmpresa->fieldByName(QStringLiteral("Codigo"))->asInteger();
    const QString destino = carpetaEmpresa(destinoCodigo);

    QString origen;
    QString nombre;
    int origenCodigo = app::SinEmpresa;
    // With no company selected, origen stays empty and origenCodigo keeps app::SinEmpresa.
    if (TE->isOpen() && !TE->isEmpty()) {
        origenCodigo = TE->fieldByName(QStringLiteral("Codigo"))->asInteger();
        origen = carpetaEmpresa(origenCodigo);
        nombre = TE->fieldByName(QStringLiteral("Nombre"))->asString();
    }
    const bool enServidor = empresaServidor::activo();
    // In server mode the source must exist as a store in the session; with files it must be an
    // existing folder.
    const bool hayOrigen =
        !origen.isEmpty() && (enServidor ? Datos()->Session1->storeExists(origen) : QFileInfo(origen).isDir());
    // Only informs and goes on: with no source, server mode copies nothing and file mode with an
    // empty origen just creates the destination folder.
    if (!hayOrigen)
        msInfo(QStringLiteral("No se han encontrado datos para importar."), TituloInformacion);

    bool alguna = false;
    for (const Zona& z : zonas())
        alguna = alguna || z.caja->isChecked();
    if (!alguna) {
        msInfo(QStringLiteral("Debe seleccionar alguna zona a importar."), TituloInformacion);
        OpComerciales->setFocus();
        return;
    }

    // The progress window is shown only when the application state asks for it, and every later
    // progress call checks the same flag.
    const bool conProgreso = Estado().MostrarProgreso;
    if (conProgreso)
        progreso::mostrar(QStringLiteral("Importando datos empresa, espere por favor..."));
    QStringList mascaras;
    for (const Zona& z : zonas())
        if (z.caja->isChecked())
            mascaras << z.mascara;
    if (enServidor) {
        // The zones' tables, copied between the two schemas in one transaction.
        if (hayOrigen) {
            QStringList tablas;
            // The masks become table names, for example "factura.*" becomes "factura".
            for (const QString& m : std::as_const(mascaras))
                tablas << QString(m).remove(QStringLiteral(".*"));
            if (conProgreso)
                progreso::texto(QStringLiteral("Importando datos de empresa [") + nombre + QStringLiteral("]"));
            try {
                empresaServidor::importar(origenCodigo, destinoCodigo, tablas);
            } catch (...) {
                if (conProgreso)
                    progreso::cerrar(true);
                throw;
            }
        }
    } else if (!origen.isEmpty())
        importar(origen, destino, mascaras,
                 QStringLiteral("Importando datos de empresa [") + nombre + QStringLiteral("], copiando fichero "));
    else
        QDir().mkpath(destino);
    if (conProgreso)
        progreso::cerrar(true);
    // accept reaches done, which runs FormClose.
    accept();
}

// Each mask is copied into the staging folder, in the order given. The result is confirmar's,
// which is what moves the staged files into destino.
bool TFormSeleccionImportarEmpresa::importar(const QString& origen, const QString& destino,
                                             const QStringList& mascaras, const QString& prefijo)
{
    // The tables of every zone are copied into a staging folder and moved in
    // together: a kill leaves either none of them or all.
    copia::Preparacion preparacion(destino, copia::ExtImportando);
    for (const QString& m : mascaras)
        if (!CopiarFichero(origen, preparacion.carpeta(), m, prefijo, false, destino))
            return false;   // cancelled: nothing is moved in
    return preparacion.confirmar();
}

void TFormSeleccionImportarEmpresa::done(int r)
{
    // done can be reached more than once (accept, reject, closing the window), and the flag keeps
    // FormClose to one run.
    if (!m_cerrada) {
        m_cerrada = true;
        FormClose();
    }
    QDialog::done(r);
}

void TFormSeleccionImportarEmpresa::FormClose()
{
    TE->close();
    // Override cursors stack, so each restore pops one; the loop clears any left set, for example
    // by the progress window after an error.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
