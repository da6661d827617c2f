/*
 * A dialog with a period bar that draws all four charts in a 2×2 grid for the chosen period,
 * representative and currency. One chart can be saved as PNG or PDF, and a click on a
 * representative's sales bar opens that month's sales listing. The data source is created on first
 * use and kept. The first show fills in a default range and draws. Dibujar checks the boxes,
 * stores them in m_filtro and calls dibujar, which rebuilds every chart. The currency toggle, the
 * bar clicks and saving after a drawing all reuse m_filtro, so they follow the last drawn period
 * rather than the boxes as currently edited.
 */
#include "graficos/UnidadGraficos.h"

#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "data/UnidadDatos.h"
#include "graficos/Graficos.h"
#include "picking/UnidadCalendario.h"
#include "picking/UnidadSeleccion.h"
#include "reports/ConsultasListado.h"
#include "ui/BarraPeriodo.h"
#include "ui/ControlesDatos.h"
#include "ui/ManejoErrores.h"
#include "ui/ModeloRejilla.h"
#include "ui/Permisos.h"

#include <QBarSet>
#include <QAbstractBarSeries>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {


// The busy cursor while the charts are read.
struct Ocupado {
    // The destructor restores the cursor even when an exception leaves the scope.
    Ocupado() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Ocupado() { QApplication::restoreOverrideCursor(); }
};

// A window colour with lightness below 128 (of 0–255) counts as a dark palette.
bool paletaOscura(const QWidget* w) { return w->palette().color(QPalette::Window).lightness() < 128; }

} // namespace

const QString TFormGraficos::Titulo = QStringLiteral("Gráficos");

TFormGraficos::TFormGraficos(QWidget* parent) : TFormPeriodo(parent)
{
    QVBoxLayout* capa = prepararVentana(QStringLiteral("formgraficos"), Titulo, QStringLiteral("&Dibujar"),
                                        QStringLiteral("BDibujar"),
                                        QStringLiteral("Dibuja los gráficos del periodo y del comercial elegidos"));
    // The period bar's action button is this window's draw button.
    BDibujar = m_barra->orden;
    // Starts in the company's currency as held in the application state.
    m_moneda = monedaDeTexto(Estado().MonedaEmpresa);

    auto* rejilla = new QGridLayout;
    rejilla->setSpacing(4);
    // i/2 and i%2 place Vista1 and Vista2 on the top row and Vista3 and Vista4 below; dibujar
    // fills the views in this same index order.
    for (int i = 0; i < 4; ++i) {
        auto* v = new QChartView(this);
        v->setObjectName(QStringLiteral("Vista%1").arg(i + 1));
        v->setRenderHint(QPainter::Antialiasing);
        v->setMinimumSize(320, 220);
        Vistas << v;
        rejilla->addWidget(v, i / 2, i % 2);
    }
    capa->addLayout(rejilla, 1);

    auto* botones = new QHBoxLayout;
    CGrafico = new QComboBox(this);
    CGrafico->setObjectName(QStringLiteral("CGrafico"));
    // guardar casts the combo's current index straight to a Tipo, so these items have to stay in
    // the enumeration's order.
    for (graficos::Tipo t : {graficos::Tipo::Ventas, graficos::Tipo::Cobros, graficos::Tipo::Comisiones,
                             graficos::Tipo::Aparatos})
        CGrafico->addItem(graficos::tituloTipo(t));
    auto* lGrafico = new QLabel(QStringLiteral("&Guardar el gráfico:"), this);
    lGrafico->setBuddy(CGrafico);
    // setAutoDefault(false) keeps these buttons from becoming the dialog's default button when
    // they take focus.
    auto pulsador = [this](QPushButton*& b, const char* nombre, const QString& texto, const QString& pista) {
        b = new QPushButton(texto, this);
        b->setObjectName(QString::fromLatin1(nombre));
        b->setToolTip(pista);
        b->setAutoDefault(false);
    };
    pulsador(BPng, "BPng", QStringLiteral("&PNG..."), QStringLiteral("Guarda el gráfico elegido como imagen PNG"));
    pulsador(BPdf, "BPdf", QStringLiteral("P&DF..."), QStringLiteral("Guarda el gráfico elegido como una página PDF"));
    pulsador(BCambio, "BCambio", QStringLiteral("P/&E"), QStringLiteral("Cambio de moneda"));
    pulsador(BSalir, "BSalir", QStringLiteral("&Salir"), QStringLiteral("Cierra la ventana"));
    LMoneda = new QLabel(this);
    LMoneda->setObjectName(QStringLiteral("LMoneda"));
    QFont negrita = font();
    negrita.setBold(true);
    LMoneda->setFont(negrita);
    // Wide enough for "Pesetas" plus a margin, so the row does not shift when the label switches
    // to "Euros".
    LMoneda->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Pesetas")) + 16);
    LMoneda->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LMoneda->setText(enEuros() ? QStringLiteral("Euros") : QStringLiteral("Pesetas"));
    botones->addWidget(lGrafico);
    botones->addWidget(CGrafico);
    botones->addWidget(BPng);
    botones->addWidget(BPdf);
    botones->addStretch(1);
    botones->addWidget(LMoneda);
    botones->addWidget(BCambio);
    botones->addSpacing(10);
    botones->addWidget(BSalir);
    capa->addLayout(botones);

    // Each click handler runs through ejecutarProtegido, as the code box's text-change handler
    // below does.
    auto protegido = [this](QAbstractButton* b, std::function<void()> fn) {
        connect(b, &QAbstractButton::clicked, this, [fn] { ejecutarProtegido(fn); });
    };
    protegido(BDibujar, [this] { Dibujar(); });
    protegido(BCambio, [this] { BCambioClick(); });
    protegido(BPng, [this] { guardar(false); });
    protegido(BPdf, [this] { guardar(true); });
    connect(BSalir, &QPushButton::clicked, this, &QDialog::reject);
    // The representative's name beside the code is refreshed on every keystroke.
    connect(TxtComercial, &QLineEdit::textChanged, this, [this] { ejecutarProtegido([this] { mostrarNombreComercial(); }); });

    resize(1100, 720);
}

TFormGraficos::~TFormGraficos() = default;

// Created on the first call from the base folder, the company in the application state and
// Datos()'s session when Datos() exists, then kept until the window is destroyed.
graficos::Fuente& TFormGraficos::fuente()
{
    if (!m_fuente)
        m_fuente = std::make_unique<graficos::Fuente>(
            graficos::Origen{carpetaBase(), Estado().CodigoEmpresa, Datos() ? Datos()->Session1 : nullptr});
    return *m_fuente;
}

void TFormGraficos::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only the first show sets the dates and draws; showing the window again keeps what the user
    // has entered.
    if (m_mostrada)
        return;
    m_mostrada = true;
    ejecutarProtegido([this] {
        // The range is built around the work date, or around today when no valid work date is set.
        const QDate trabajo = Estado().FechaTrabajo.isValid() ? Estado().FechaTrabajo : QDate::currentDate();
        const auto [desde, hasta] = fuente().rangoPorOmision(trabajo);
        ponerFechaCaja(TxtDesdeFecha, desde);
        ponerFechaCaja(TxtHastaFecha, hasta);
        mostrarNombreComercial();
        Dibujar();
        TxtDesdeFecha->setFocus();
        TxtDesdeFecha->selectAll();
    });
}

QString TFormGraficos::nombreDeComercial(const QString& codigo)
{
    return fuente().nombreComercial(codigo.toUpper()).value_or(QString());
}

// Checks permission, then each box in turn; a failure shows its message, puts focus on the
// offending box and returns false. On success it stores the filter and redraws. guardar relies on
// the return value.
bool TFormGraficos::Dibujar()
{
    if (!ComprobarUsuario(QStringLiteral("consulta"), false))
        return false;
    auto fallo = [this](QLineEdit* caja, const QString& mensaje) {
        msError(mensaje, Titulo);
        caja->setFocus();
        caja->selectAll();
        return false;
    };
    const std::optional<QDate> desde = fechaCaja(TxtDesdeFecha);
    if (!desde)
        return fallo(TxtDesdeFecha, QStringLiteral("La fecha inicial \"%1\" no es correcta.").arg(TxtDesdeFecha->displayText()));
    const std::optional<QDate> hasta = fechaCaja(TxtHastaFecha);
    if (!hasta)
        return fallo(TxtHastaFecha, QStringLiteral("La fecha final \"%1\" no es correcta.").arg(TxtHastaFecha->displayText()));
    if (*desde > *hasta)
        return fallo(TxtDesdeFecha, QStringLiteral("La fecha inicial es posterior a la final."));
    if (const QString motivo = graficos::compruebaRango(*desde, *hasta); !motivo.isEmpty())
        return fallo(TxtDesdeFecha, motivo);
    const QString comercial = TxtComercial->text().trimmed().toUpper();
    // The label is refreshed first, because an empty name after it is taken to mean the typed code
    // does not exist.
    mostrarNombreComercial();
    if (!comercial.isEmpty() && LNombreComercial->text().isEmpty())
        return fallo(TxtComercial, QStringLiteral("No existe ningún comercial con el código %1.").arg(comercial));
    // The currency is the current toggle, not a box.
    m_filtro = {*desde, *hasta, comercial, m_moneda};
    dibujar();
    return true;
}

// Builds four new charts from m_filtro, puts each into its view and deletes the chart it replaces.
void TFormGraficos::dibujar()
{
    Ocupado ocupado;
    const bool oscura = paletaOscura(this);
    const graficos::Tipo tipos[] = {graficos::Tipo::Ventas, graficos::Tipo::Cobros, graficos::Tipo::Comisiones,
                                    graficos::Tipo::Aparatos};
    for (int i = 0; i < 4; ++i) {
        QChart* g = graficos::crearGrafico(fuente(), tipos[i], m_filtro);
        graficos::mostrarTextosAlPasar(g);
        // Only sales bar sets carrying a representative's code get a click; the bar's index is
        // passed as the month's index.
        if (tipos[i] == graficos::Tipo::Ventas) {
            for (QAbstractSeries* s : g->series())
                if (auto* barras = qobject_cast<QAbstractBarSeries*>(s))
                    for (QBarSet* b : barras->barSets()) {
                        const QString codigo = b->property("comercial").toString();
                        if (codigo.isEmpty())
                            continue;   // "Otros" has no single representative
                        connect(b, &QBarSet::clicked, this, [this, codigo](int mes) {
                            ejecutarProtegido([&] { abrirVentas(codigo, mes); });
                        });
                    }
        }
        // QChartView::setChart releases the previous chart without deleting it, so it is deleted
        // here once replaced.
        QChart* antes = Vistas[i]->chart();
        Vistas[i]->setChart(g);
        graficos::aplicarTema(g, oscura);   // once in the view: a theme set before does not hold
        delete antes;
    }
    // From now on the currency toggle redraws, and guardar skips validation and uses m_filtro.
    m_dibujado = true;
}

void TFormGraficos::BCambioClick()
{
    m_moneda = enEuros() ? Moneda::Pesetas : Moneda::Euros;
    LMoneda->setText(enEuros() ? QStringLiteral("Euros") : QStringLiteral("Pesetas"));
    // Before the first drawing only m_moneda and the label change; the next Dibujar picks up the
    // new currency.
    if (m_dibujado) {
        m_filtro.moneda = m_moneda;
        dibujar();
    }
}

// Opens a listing of one representative's sales in month mes of the drawn range, clipped to that
// range.
void TFormGraficos::abrirVentas(const QString& comercial, int mes)
{
    const QList<QDate> meses = graficos::mesesDe(m_filtro.desde, m_filtro.hasta);
    // A month index outside the drawn range is ignored.
    if (mes < 0 || mes >= meses.size())
        return;
    // If the range is 15/03/2004–10/05/2004 and meses[0] is 01/03/2004, month 0 gives 15/03/2004
    // to min(31/03/2004, 10/05/2004) = 31/03/2004.
    const QDate desde = std::max(meses[mes], m_filtro.desde);
    const QDate hasta = std::min(meses[mes].addMonths(1).addDays(-1), m_filtro.hasta);
    // The report window's sales listing with its filters set to the
    // representative and the month (ordered by date).
    informes::Rangos r;
    // Every other range is left wide open, so only the representative and the dates restrict the
    // listing.
    r.desde = QStringLiteral("0");
    r.hasta = QStringLiteral("99999");
    r.desdeComercial = r.hastaComercial = comercial;
    r.desdeCliente = QStringLiteral("0");
    r.hastaCliente = QStringLiteral("ZZZZ");
    r.desdeAparato = QStringLiteral("0");
    r.hastaAparato = QStringLiteral("ZZZZ");
    r.desdeFecha = desde.toString(QStringLiteral("dd/MM/yyyy"));
    r.hastaFecha = hasta.toString(QStringLiteral("dd/MM/yyyy"));
    // Picks the order option whose label starts with "Fecha"; when several match, the last wins,
    // and with none it stays at option 0.
    int orden = 0;
    const QList<informes::OpcionOrden> ops = informes::ordenes(informes::Ventas);
    for (int i = 0; i < ops.size(); ++i)
        if (ops[i].etiqueta.startsWith(QLatin1String("Fecha")))
            orden = i;

    // The dialog is deleted when closed, and the query, model and widgets are parented to it, so
    // they go with it.
    auto* w = new QDialog(this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setObjectName(QStringLiteral("formventasgrafico"));
    const QString nombre = fuente().nombreComercial(comercial).value_or(QString());
    w->setWindowTitle(QStringLiteral("Ventas de %1 - %2, %3").arg(comercial, nombre, graficos::nombreMes(meses[mes])));
    motor::Query* q = informes::abrirConsulta(informes::Ventas, orden, r, true, true, w);
    auto* modelo = new ModeloRejilla(w);
    modelo->ponerDataset(q, QStringLiteral("TCVenta"));
    // The euro amount comes from "ImporteE", otherwise from "Importe"; the heading is "Importe"
    // either way.
    const QString importe = enEuros() ? QStringLiteral("ImporteE") : QStringLiteral("Importe");
    modelo->ponerColumnas({{QStringLiteral("Codigo"), {}, 60}, {QStringLiteral("Fecha"), {}, 70},
                           {QStringLiteral("Cliente"), QStringLiteral("Cliente"), 180},
                           {QStringLiteral("Aparato"), QStringLiteral("Aparato"), 180},
                           {QStringLiteral("Cobrada"), {}, 50}, {importe, QStringLiteral("Importe"), 90}});
    auto* t = new QTableView(w);
    t->setObjectName(QStringLiteral("RejillaVentas"));
    t->setModel(modelo);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    t->setWordWrap(false);
    // Column widths come from the model's column definitions set just above.
    for (int i = 0; i < modelo->columnCount(); ++i)
        t->setColumnWidth(i, modelo->columna(i).ancho);
    t->horizontalHeader()->setStretchLastSection(true);
    auto* pie = new QLabel(QStringLiteral("%1 ventas del %2 al %3")
                               .arg(q->recordCount())
                               .arg(desde.toString(QStringLiteral("dd/MM/yyyy")), hasta.toString(QStringLiteral("dd/MM/yyyy"))),
                           w);
    pie->setObjectName(QStringLiteral("LVentas"));
    auto* capa = new QVBoxLayout(w);
    capa->addWidget(t, 1);
    capa->addWidget(pie);
    w->resize(720, 420);
    w->show();
}

// Saves the chart chosen in the combo for the last drawn filter; if nothing has been drawn yet, it
// draws first and gives up when the boxes fail validation.
void TFormGraficos::guardar(bool pdf)
{
    if (!ComprobarUsuario(QStringLiteral("consulta"), false))
        return;
    if (!m_dibujado && !Dibujar())
        return;
    const auto tipo = static_cast<graficos::Tipo>(CGrafico->currentIndex());
    const QString extension = pdf ? QStringLiteral("pdf") : QStringLiteral("png");
    const QString titulo = pdf ? QStringLiteral("Guardar como PDF...") : QStringLiteral("Guardar como PNG...");
    // The type's name, the year and month of the end date, and the extension; a range ending
    // 31/12/2004 proposes a name ending "-2004-12.png".
    const QString propuesto = QStringLiteral("%1-%2.%3").arg(graficos::nombreTipo(tipo),
                                                             m_filtro.hasta.toString(QStringLiteral("yyyy-MM")), extension);
    const QString ruta = elegirFichero()(this, titulo, propuesto,
                                         pdf ? QStringLiteral("Documentos PDF (*.pdf)") : QStringLiteral("Imágenes PNG (*.png)"));
    // An empty path means the file dialog was cancelled.
    if (ruta.isEmpty())
        return;
    graficos::Encabezado e{Estado().CodigoEmpresa, fuente().nombreEmpresa(), m_filtro.desde, m_filtro.hasta, {},
                           Estado().FechaTrabajo.isValid() ? Estado().FechaTrabajo : QDate::currentDate()};
    if (!m_filtro.comercial.isEmpty())
        e.comercial = m_filtro.comercial + QStringLiteral(" - ") + LNombreComercial->text();
    bool hecho = false;
    {
        Ocupado ocupado;
        std::unique_ptr<QChart> g(graficos::crearGrafico(fuente(), tipo, m_filtro));
        const QString t = graficos::tituloCompleto(tipo, e);
        hecho = pdf ? graficos::guardarPdf(g.get(), t, ruta) : graficos::guardarPng(g.get(), t, ruta);
    }
    if (!hecho)
        msError(QStringLiteral("No se ha podido escribir %1: compruebe que la carpeta existe y que se puede escribir en ella.")
                    .arg(QDir::toNativeSeparators(ruta)),
                titulo);
}
