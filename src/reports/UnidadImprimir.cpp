/*
 * A print window for the program's listings. On its first show it sizes itself and shows only the
 * filter boxes and order options the mode in Tag calls for. A destination button then reads the
 * boxes into Rangos and builds a parameterised query, opened forward-only as TC. Over that query
 * it prepares the listing's layout page by page for the preview, the printer or a PDF file, or
 * writes the rows to CSV or XLSX. Tag must be set before the window is first shown, as
 * imprimirListado does. Avance and CursorOcupado keep the program answering during a pass, and
 * PasoDetenido unwinds a pass the user stopped.
 */
#include "reports/UnidadImprimir.h"

#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "core/Regional.h"
#include "engine/Motor.h"
#include "picking/Comun.h"
#include "picking/UnidadCalendario.h"
#include "picking/UnidadSeleccion.h"
#include "platform/Plataforma.h"
#include "report/Pintor.h"
#include "report/VistaPrevia.h"
#include "reports/ConsultasListado.h"
#include "reports/Exportar.h"
#include "ui/ControlesDatos.h"
#include "ui/ManejoErrores.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

// Caption of the progress box and of the messages the print passes show.
const QString TFormImprimir::TituloImpresion = QStringLiteral("Impresión...");

namespace {

// Bits ORed into ModoVentana::filtros. Each bit selects one from/to pair of filter boxes, and
// FPago selects the "Cobradas"/"No cobradas" checks.
enum Filtro : unsigned { FComerciales = 1, FClientes = 2, FFechas = 4, FAparatos = 8, FPago = 16 };

// What each listing's window shows and starts with.
struct ModoVentana {
    // The mode code, compared with the window's Tag.
    int tag;
    // Window caption for the mode, in UTF-8.
    const char* titulo;
    // Filter groups shown, as an OR of Filtro bits; 0 shows the code range only.
    unsigned filtros;
    bool codigosEnteros;   // the code range must hold integers (checked on leaving the boxes)
    const char* hasta;     // initial upper code bound (nullptr: "ZZZZ")
    bool fechasTrabajo;    // both dates start at the working date
};

// One row per listing. For example, sales (80) shows all five filter groups, checks its code range
// as integers from 0 to 99999, starts the upper code at "99999" and starts both dates at the
// working date.
const ModoVentana Modos[] = {
    {10, "Impresión de comerciales...", 0, false, nullptr, false},
    {20, "Impresión de usuarios...", 0, false, nullptr, false},
    {30, "Impresión de aparatos...", 0, false, nullptr, false},
    {40, "Imprimir...", 0, true, "99999", false},
    {50, "Impresión de clientes...", 0, false, nullptr, false},
    {60, "Impresión de cobros...", FComerciales | FClientes | FFechas, true, "99999", true},
    {70, "Impresión de plus...", 0, false, nullptr, false},
    {80, "Impresión de ventas...", FComerciales | FClientes | FFechas | FAparatos | FPago, true, "99999", true},
    {90, "Impresión de gastos...", FComerciales | FFechas, true, "99999", true},
    {100, "Impresión de extras...", FComerciales | FFechas, true, "99999", true},
    {110, "Impresión de facturas...", FComerciales | FFechas, false, nullptr, true},
};

// Linear search by tag. It returns nullptr for a mode missing from the table, which callers treat
// as no filters and no mode-specific setup.
const ModoVentana* modoVentana(int tag)
{
    for (const ModoVentana& m : Modos)
        if (m.tag == tag)
            return &m;
    return nullptr;
}

// Rows of the filter group (tops, relative to the group).
constexpr int Fila[4] = {18, 42, 68, 92};
// Height of every filter box and of the picker buttons beside them.
constexpr int AltoCaja = 21;

// The user stopped a run (Cancel, or the preview closed while it filled).
struct PasoDetenido {};

// Keeps the program answering during a long pass: events handled every tenth
// of a second, and after a second a box with the count so far and Cancel.
// Until the box is up, user input waits (nothing else of the program may be
// clicked meanwhile).
class Avance {
public:
    // The clock starts at construction, so the one-second delay and the tenth-of-a-second throttle
    // count from the start of the pass.
    Avance(QWidget* padre, QString texto) : m_padre(padre), m_texto(std::move(texto)) { m_reloj.start(); }
    // The box is parented to m_padre but deleted here, so it leaves the screen when the pass ends,
    // even when a throw unwinds it.
    ~Avance() { delete m_caja; }
    Avance(const Avance&) = delete;
    Avance& operator=(const Avance&) = delete;

    // Throws PasoDetenido when the user cancelled.
    void paso(const QString& cuenta)
    {
        // Throttle: a call less than 100 ms after the last handled one returns at once. For calls
        // at 30, 80 and 120 ms, only the one at 120 is handled, and m_ultimo becomes 120.
        const qint64 t = m_reloj.elapsed();
        if (t - m_ultimo < 100)
            return;
        m_ultimo = t;
        // The box is created once, on the first handled call at or after 1000 ms.
        if (!m_caja && t >= 1000) {
            m_caja = new QProgressDialog(m_padre);
            m_caja->setWindowTitle(TFormImprimir::TituloImpresion);
            m_caja->setCancelButtonText(QStringLiteral("Cancelar"));
            // A 0..0 range turns the bar into a busy indicator, because the total is not known.
            m_caja->setRange(0, 0);
            m_caja->setMinimumDuration(0);
            // With no auto-close or auto-reset, wasCanceled stays set and the box stays up until
            // the destructor.
            m_caja->setAutoClose(false);
            m_caja->setAutoReset(false);
            // Application-modal, so while events run only the box and its Cancel button take
            // input.
            m_caja->setWindowModality(Qt::ApplicationModal);
            m_caja->setLabelText(m_texto);
            m_caja->show();
        }
        if (m_caja)
            m_caja->setLabelText(m_texto + QStringLiteral("\n\n") + cuenta);
        // Before the box exists, user input is left queued and only other events run. Afterwards
        // every event runs, so Cancel can be clicked.
        QCoreApplication::processEvents(m_caja ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        // The throw leaves the export loop or the engine's page callback; ejecutar catches it.
        if (m_caja && m_caja->wasCanceled())
            throw PasoDetenido{};
    }

private:
    QWidget* m_padre;
    QString m_texto;
    QElapsedTimer m_reloj;
    // Elapsed time of the last handled call.
    qint64 m_ultimo = 0;
    // Null until the first second has passed.
    QProgressDialog* m_caja = nullptr;
};

// A busy cursor for the life of a pass.
struct CursorOcupado {
    // Override cursors stack, so each instance pushes one cursor and its destructor pops exactly
    // that one.
    CursorOcupado() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~CursorOcupado() { QApplication::restoreOverrideCursor(); }
    CursorOcupado(const CursorOcupado&) = delete;
    CursorOcupado& operator=(const CursorOcupado&) = delete;
};

// Progress text for the page passes.
QString paginasPreparadas(int n) { return QStringLiteral("Páginas preparadas: %1").arg(n); }

} // namespace

// Returns a reference to a static std::function, so assigning through it changes the code picker
// for every print window. By default it calls seleccionarCodigo.
std::function<QString(int, QWidget*)>& TFormImprimir::elegirCodigo()
{
    static std::function<QString(int, QWidget*)> f = [](int modo, QWidget* padre) {
        return seleccionarCodigo(modo, false, padre);
    };
    return f;
}

// Same pattern for the date picker.
std::function<QString(QWidget*)>& TFormImprimir::elegirFecha()
{
    static std::function<QString(QWidget*)> f = [](QWidget* padre) { return seleccionarFecha(padre); };
    return f;
}

TFormImprimir::TFormImprimir(QWidget* parent) : QDialog(parent)
{
    // The window deletes itself when closed; imprimirListado never deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Fixed-size dialog with a title and a close button, and no resize or minimise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Imprimir..."));
    setProperty("ayuda", 5020);   // help topic
    // The fixed sizes below were designed around an 8-point sans serif of
    // Arial's widths (DejaVu Sans, the usual default, is much wider).
    QFont letra(QStringLiteral("Liberation Sans"));
    letra.setPointSizeF(8);
    setFont(letra);

    // Group of every filter box. FormShow positions its children again.
    G1 = new QGroupBox(QStringLiteral("Selección de datos "), this);
    G1->setObjectName(QStringLiteral("G1"));
    // Places a caption at the left, 3 px below the row top, so its text lines up with the box
    // beside it.
    auto etiqueta = [this](QLabel*& l, const char* nombre, const char* texto, int fila) {
        l = new QLabel(QString::fromUtf8(texto), G1);
        l->setObjectName(QString::fromLatin1(nombre));
        l->move(6, Fila[fila] + 3);
    };
    // Each box gets this window as its event filter, so "+" and the focus-out checks in
    // eventFilter reach it.
    auto caja = [this](QLineEdit*& c, const char* nombre, const char* inicial) {
        c = new QLineEdit(QString::fromLatin1(inicial), G1);
        c->setObjectName(QString::fromLatin1(nombre));
        c->installEventFilter(this);
    };
    // Picker buttons take no focus, so Tab and Enter pass over them. They are 15 px wide and as
    // tall as a box.
    auto boton = [this](QToolButton*& b, const char* nombre, bool calendario) {
        b = new QToolButton(G1);
        b->setObjectName(QString::fromLatin1(nombre));
        b->setAutoRaise(true);
        b->setText(calendario ? QStringLiteral("…") : QStringLiteral("▾"));
        b->setToolTip(calendario ? QStringLiteral("Muestra un calendario")
                                 : QStringLiteral("Muestra la lista para seleccionar"));
        b->setFocusPolicy(Qt::NoFocus);
        b->resize(15, AltoCaja);
    };
    // Several pairs share rows 0 and 1. These positions are provisional: FormShow lays the shown
    // pairs out side by side.
    etiqueta(L1, "L1", "D. código:", 0);
    etiqueta(L2, "L2", "H. código:", 1);
    etiqueta(L7, "L7", "D. Comercial:", 0);
    etiqueta(L8, "L8", "H. Comercial:", 1);
    etiqueta(L5, "L5", "D. Cliente:", 0);
    etiqueta(L6, "L6", "H. Cliente:", 1);
    etiqueta(L3, "L3", "D. Fecha:", 0);
    etiqueta(L4, "L4", "H. Fecha:", 1);
    etiqueta(L9, "L9", "D. Aparato:", 2);
    etiqueta(L10, "L10", "H. Aparato:", 3);
    // Lower bounds start at "0" and upper bounds at "ZZZZ". FormShow may replace TxtHasta with the
    // mode's own bound.
    caja(TxtDesde, "TxtDesde", "0");
    caja(TxtHasta, "TxtHasta", "ZZZZ");
    caja(TxtDesdeComercial, "TxtDesdeComercial", "0");
    caja(TxtHastaComercial, "TxtHastaComercial", "ZZZZ");
    caja(TxtDesdeCliente, "TxtDesdeCliente", "0");
    caja(TxtHastaCliente, "TxtHastaCliente", "ZZZZ");
    caja(TxtDesdeFecha, "TxtDesdeFecha", "");
    caja(TxtHastaFecha, "TxtHastaFecha", "");
    caja(TxtDesdeAparato, "TxtDesdeAparato", "0");
    caja(TxtHastaAparato, "TxtHastaAparato", "ZZZZ");
    for (QLineEdit* f : {TxtDesdeFecha, TxtHastaFecha}) {
        // Day and month may be left short; the year is required, two or four digits.
        prepararCajaFecha(f);
    }
    boton(BSeleccionar, "BSeleccionar", false);
    boton(BSeleccionar2, "BSeleccionar2", false);
    boton(BDComercial, "BDComercial", false);
    boton(BHComercial, "BHComercial", false);
    boton(BDCliente, "BDCliente", false);
    boton(BHCliente, "BHCliente", false);
    boton(BDFecha, "BDFecha", true);
    boton(BHFecha, "BHFecha", true);
    boton(BDAparato, "BDAparato", false);
    boton(BHAparato, "BHAparato", false);
    // Both checks start checked, so sales include paid and unpaid invoices until the user unticks
    // one.
    OpSi = new QCheckBox(QStringLiteral("Cobradas"), G1);
    OpSi->setObjectName(QStringLiteral("OpSi"));
    OpNo = new QCheckBox(QStringLiteral("No cobradas"), G1);
    OpNo->setObjectName(QStringLiteral("OpNo"));
    OpSi->setChecked(true);
    OpNo->setChecked(true);

    // Pairs each picker button with the box it fills.
    const QList<std::pair<QToolButton*, QLineEdit*>> selectores{
        {BSeleccionar, TxtDesde}, {BSeleccionar2, TxtHasta}, {BDComercial, TxtDesdeComercial},
        {BHComercial, TxtHastaComercial}, {BDCliente, TxtDesdeCliente}, {BHCliente, TxtHastaCliente},
        {BDFecha, TxtDesdeFecha}, {BHFecha, TxtHastaFecha}, {BDAparato, TxtDesdeAparato},
        {BHAparato, TxtHastaAparato}};
    // The init-capture c = c is needed because C++17 lambdas cannot capture structured bindings
    // directly.
    for (const auto& [b, c] : selectores)
        connect(b, &QToolButton::clicked, this, [this, c = c] { ejecutarProtegido([&] { abrirSelector(c); }); });

    G2 = new QGroupBox(QStringLiteral("Orden del listado "), this);
    G2->setObjectName(QStringLiteral("G2"));
    Op1 = new QRadioButton(G2);
    Op2 = new QRadioButton(G2);
    Op3 = new QRadioButton(G2);
    Op4 = new QRadioButton(G2);
    Op5 = new QRadioButton(G2);
    // The five order radios stay hidden until FormShow gives them captions from ordenes(Tag). Op1
    // is checked, so a listing starts on its first order.
    for (int i = 0; i < 5; ++i) {
        opcion(i)->setObjectName(QStringLiteral("Op%1").arg(i + 1));
        opcion(i)->hide();
    }
    Op1->setChecked(true);

    G3 = new QGroupBox(QStringLiteral("Impresora "), this);
    G3->setObjectName(QStringLiteral("G3"));
    LImpresora = new QLabel(G3);
    LImpresora->setObjectName(QStringLiteral("LImpresora"));
    LImpresora->setStyleSheet(QStringLiteral("color: #800000;"));
    auto pulsador = [this](QPushButton*& b, const char* nombre, const char* texto, const char* ayuda,
                           QWidget* padre) {
        b = new QPushButton(QString::fromUtf8(texto), padre);
        b->setObjectName(QString::fromLatin1(nombre));
        b->setToolTip(QString::fromUtf8(ayuda));
        // No auto-default, so Enter never presses a button; keyPressEvent turns Enter into a move
        // to the next box.
        b->setAutoDefault(false);
    };
    pulsador(BP, "BP", "&Pantalla", "Vista previa de la impresión en pantalla", G3);
    pulsador(BI, "BI", "&Impresora", "Imprime el listado en la impresora", G3);
    pulsador(BConfigurar, "BConfigurar", "C&onfigurar", "Configurar impresora actual", G3);
    pulsador(BPdf, "BPdf", "Guardar PD&F...", "Guarda el listado en un fichero PDF", G3);
    pulsador(BCsv, "BCsv", "Exportar &CSV...", "Exporta las filas del listado a una hoja CSV", G3);
    pulsador(BXlsx, "BXlsx", "Exportar &XLSX...", "Exporta las filas del listado a una hoja XLSX", G3);
    LCopias = new QLabel(QStringLiteral("Nº &de copias:"), G3);
    TxtNCopias = new QLineEdit(QStringLiteral("1"), G3);
    TxtNCopias->setObjectName(QStringLiteral("TxtNCopias"));
    TxtNCopias->installEventFilter(this);
    // The buddy lets the label's mnemonic (Alt+D) move the focus to the copies box.
    LCopias->setBuddy(TxtNCopias);
    // Parented to the window rather than G3, so FormShow places it at the bottom of the window.
    pulsador(BCancelar, "BCancelar", "&Salir", "Cierra esta ventana", this);

    // Each output button runs ejecutar with its own destination.
    auto destino = [this](QPushButton* b, Destino d) {
        connect(b, &QPushButton::clicked, this, [this, d] { ejecutarProtegido([&] { ejecutar(d); }); });
    };
    destino(BP, Destino::Pantalla);
    destino(BI, Destino::Impresora);
    destino(BPdf, Destino::Pdf);
    destino(BCsv, Destino::Csv);
    destino(BXlsx, Destino::Xlsx);
    connect(BConfigurar, &QPushButton::clicked, this, [this] { ejecutarProtegido([this] { BConfigurarClick(); }); });
    connect(BCancelar, &QPushButton::clicked, this, &QDialog::reject);

    // Everything but the code range waits for the mode.
    for (QWidget* w : std::initializer_list<QWidget*>{
             L3, L4, L5, L6, L7, L8, L9, L10, TxtDesdeComercial, TxtHastaComercial, TxtDesdeCliente,
             TxtHastaCliente, TxtDesdeFecha, TxtHastaFecha, TxtDesdeAparato, TxtHastaAparato, BDComercial,
             BHComercial, BDCliente, BHCliente, BDFecha, BHFecha, BDAparato, BHAparato, OpSi, OpNo})
        w->hide();

    // Filled at construction and refreshed after BConfigurarClick.
    ponerImpresora();
}

TFormImprimir::~TFormImprimir() = default;

QRadioButton* TFormImprimir::opcion(int i) const
{
    const QList<QRadioButton*> ops{Op1, Op2, Op3, Op4, Op5};
    // QList::value returns nullptr for an index outside 0..4.
    return ops.value(i);
}

void TFormImprimir::ponerImpresora()
{
    // The printer the platform layer remembers, or else the system default. With no printer
    // installed at all, the label instead says the output goes to PDF, which is what imprimir then
    // does.
    QString nombre = plataforma::impresoraActual();
    if (nombre.isEmpty())
        nombre = QPrinterInfo::defaultPrinterName();
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        nombre = QStringLiteral("Ninguna impresora instalada: se imprime en PDF");
    LImpresora->setText(nombre);
}

void TFormImprimir::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // FormShow runs on the first show only, because Tag is set between construction and exec and a
    // later show must not lay the window out again.
    if (m_mostrada)
        return;
    m_mostrada = true;
    ejecutarProtegido([this] { FormShow(); });
}

void TFormImprimir::FormShow()
{
    // For an unknown Tag the layout is still built with the code range alone, and the function
    // returns before the caption and the options are set.
    const ModoVentana* m = modoVentana(Tag);
    const unsigned f = m ? m->filtros : 0;
    // Sales need the taller filter group for the device rows and the checks, and modes with dates
    // need the wider window. Sales give 490×309 with a 116-high group; code-only listings give
    // 382×257 with a 65-high group.
    const bool ventas = f & FPago;
    const bool ancha = f & FFechas;
    const int ancho = ancha ? 490 : 382;
    const int altoFiltros = ventas ? 116 : 65;
    const int alto = ventas ? 309 : 257;
    // The groups are inset 6 px from each side of the window.
    const int dentro = ancho - 12;

    // Filters: code range, then representatives, clients and dates side by
    // side, each pair as wide as its captions; devices and the paid checks
    // below them (sales).
    if (Tag == informes::Facturas) {
        L1->setText(QStringLiteral("D. nº:"));
        L2->setText(QStringLiteral("H. nº:"));
    }
    int x = 6;
    // Lays a from/to pair on rows fila and fila+1 starting at x. Boxes start 2 px past the wider
    // caption, buttons sit right of the boxes, and x moves past the button plus 5 px. For captions
    // 50 and 54 px wide at x = 6, a 40-px box and a 15-px button, the boxes sit at 62 and the next
    // x is 122.
    auto par = [&x](QLabel* ld, QLabel* lh, QLineEdit* cd, QLineEdit* ch, int wc, QToolButton* bd,
                    QToolButton* bh, int fila) {
        ld->adjustSize();
        lh->adjustSize();
        const int xc = x + std::max(ld->width(), lh->width()) + 2;
        ld->move(x, Fila[fila] + 3);
        lh->move(x, Fila[fila + 1] + 3);
        cd->setGeometry(xc, Fila[fila], wc, AltoCaja);
        ch->setGeometry(xc, Fila[fila + 1], wc, AltoCaja);
        bd->move(xc + wc, Fila[fila]);
        bh->move(xc + wc, Fila[fila + 1]);
        x = xc + wc + bd->width() + 5;
    };
    // Box widths come from the window's font: wide enough for "99999", "ZZZZ" or "99/99/99", plus
    // 8 px of padding.
    const int anchoCodigo = fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 8;
    const int anchoTexto = fontMetrics().horizontalAdvance(QStringLiteral("ZZZZ")) + 8;
    const int anchoFecha = fontMetrics().horizontalAdvance(QStringLiteral("99/99/99")) + 8;
    par(L1, L2, TxtDesde, TxtHasta, Tag == informes::Facturas ? anchoCodigo + 20 : anchoCodigo, BSeleccionar,
        BSeleccionar2, 0);
    if (f & FComerciales)
        par(L7, L8, TxtDesdeComercial, TxtHastaComercial, anchoTexto, BDComercial, BHComercial, 0);
    if (f & FClientes)
        par(L5, L6, TxtDesdeCliente, TxtHastaCliente, anchoTexto, BDCliente, BHCliente, 0);
    if (f & FFechas)
        par(L3, L4, TxtDesdeFecha, TxtHastaFecha, anchoFecha, BDFecha, BHFecha, 0);
    // The device pair starts again at the left, on rows 2 and 3. It is always positioned but shown
    // only with FAparatos. The paid checks then go at the x that par leaves behind.
    x = 6;
    par(L9, L10, TxtDesdeAparato, TxtHastaAparato, anchoTexto, BDAparato, BHAparato, 2);
    OpSi->move(x + 8, Fila[2] + 2);
    OpNo->move(x + 8, Fila[3] + 2);

    G1->setGeometry(6, 4, dentro, altoFiltros);
    // G2 and G3 stack 5 px below the group above, so their tops follow altoFiltros.
    G2->setGeometry(6, G1->geometry().bottom() + 5, dentro, 58);
    G3->setGeometry(6, G2->geometry().bottom() + 5, dentro, 90);
    for (int i = 0; i < 5; ++i)
        opcion(i)->move(10 + (i / 2) * (dentro - 20) / 3, 18 + (i % 2) * 18);
    LImpresora->setGeometry(10, 18, dentro - 20, 16);
    BP->setGeometry(8, 38, 80, 25);
    BI->setGeometry(92, 38, 80, 25);
    BConfigurar->setGeometry(176, 38, 80, 25);
    LCopias->adjustSize();
    // The copies box sits at the right of G3, with its label placed just to its left.
    TxtNCopias->setGeometry(dentro - 40, 40, 32, AltoCaja);
    LCopias->move(TxtNCopias->x() - LCopias->width() - 3, 43);
    BPdf->setGeometry(8, 64, 112, 23);
    BCsv->setGeometry(124, 64, 112, 23);
    BXlsx->setGeometry(240, 64, 112, 23);
    BCancelar->setGeometry(ancha ? 349 : 241, alto - 30, 82, 25);
    setFixedSize(ancho, alto);
    // Centring happens once the fixed size is known.
    centrarEnPantalla(this);

    if (!m)
        return;
    setWindowTitle(QString::fromUtf8(m->titulo));
    const auto muestra = [](std::initializer_list<QWidget*> ws) {
        for (QWidget* w : ws)
            w->show();
    };
    if (f & FComerciales)
        muestra({L7, L8, TxtDesdeComercial, TxtHastaComercial, BDComercial, BHComercial});
    if (f & FClientes)
        muestra({L5, L6, TxtDesdeCliente, TxtHastaCliente, BDCliente, BHCliente});
    if (f & FFechas)
        muestra({L3, L4, TxtDesdeFecha, TxtHastaFecha, BDFecha, BHFecha});
    if (f & FAparatos)
        muestra({L9, L10, TxtDesdeAparato, TxtHastaAparato, BDAparato, BHAparato});
    if (f & FPago)
        muestra({OpSi, OpNo});
    // The mode's upper code bound replaces the "ZZZZ" set in the constructor.
    if (m->hasta)
        TxtHasta->setText(QString::fromLatin1(m->hasta));
    if (m->fechasTrabajo) {
        ponerFechaCaja(TxtDesdeFecha, Estado().FechaTrabajo);
        ponerFechaCaja(TxtHastaFecha, Estado().FechaTrabajo);
    }
    // A listing may have fewer than five orders. value(i) then gives an empty OpcionOrden, whose
    // empty caption hides the radio.
    const QList<informes::OpcionOrden> ops = informes::ordenes(Tag);
    for (int i = 0; i < 5; ++i) {
        const QString rotulo = ops.value(i).opcion;
        opcion(i)->setText(rotulo);
        opcion(i)->setVisible(!rotulo.isEmpty());
    }
    TxtDesde->setFocus();
    // Selected, so the first keystroke replaces the "0".
    TxtDesde->selectAll();
}

// Boxes of hidden filters are included too, still holding their initial texts.
informes::Rangos TFormImprimir::rangos() const
{
    // The date boxes as shown, blanks included: what the title band prints.
    return {TxtDesde->text(), TxtHasta->text(), TxtDesdeComercial->text(), TxtHastaComercial->text(),
            TxtDesdeCliente->text(), TxtHastaCliente->text(), TxtDesdeFecha->displayText(),
            TxtHastaFecha->displayText(), TxtDesdeAparato->text(), TxtHastaAparato->text()};
}

void TFormImprimir::abrirSelector(QLineEdit* caja)
{
    // Date boxes open a calendar. The representative, client and device boxes open the list of
    // their own table, and the code range opens the list of the listing's own mode.
    QString valor;
    if (caja == TxtDesdeFecha || caja == TxtHastaFecha)
        valor = elegirFecha()(this);
    else if (caja == TxtDesdeComercial || caja == TxtHastaComercial)
        valor = elegirCodigo()(informes::Comerciales, this);
    else if (caja == TxtDesdeCliente || caja == TxtHastaCliente)
        valor = elegirCodigo()(informes::Clientes, this);
    else if (caja == TxtDesdeAparato || caja == TxtHastaAparato)
        valor = elegirCodigo()(informes::Aparatos, this);
    else
        valor = elegirCodigo()(Tag, this);
    // An empty answer, as from a cancelled picker, leaves the box as it was. The focus goes back
    // to the box either way.
    if (!valor.isEmpty()) {
        if (caja == TxtDesdeFecha || caja == TxtHastaFecha)
            ponerTextoFecha(caja, valor);
        else
            caja->setText(valor);
    }
    caja->setFocus();
}

bool TFormImprimir::comprobarNumero(QLineEdit* caja, int minimo, int maximo, const QString& mensaje)
{
    bool ok = false;
    // Surrounding spaces are ignored: " 12 " passes for 1..999, while "0" or "abc" fails.
    const int n = caja->text().trimmed().toInt(&ok);
    if (ok && n >= minimo && n <= maximo)
        return true;
    // The flag is raised while the message is up, because the message box takes the focus, and the
    // focus-out it causes would otherwise run this check again.
    m_comprobando = true;
    msInfo(mensaje, QStringLiteral("Número incorrecto..."));
    m_comprobando = false;
    // After the box has finished losing the focus (which clears its selection).
    QTimer::singleShot(0, caja, [caja] {
        caja->setFocus();
        caja->selectAll();
    });
    return false;
}

bool TFormImprimir::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // "+" in a range box opens its picker instead of being typed.
        auto* caja = qobject_cast<QLineEdit*>(o);
        // In the copies box "+" is typed as usual. Returning true swallows the key elsewhere.
        if (caja && caja != TxtNCopias && k->text() == QLatin1String("+")) {
            ejecutarProtegido([&] { abrirSelector(caja); });
            return true;
        }
    } else if (e->type() == QEvent::FocusOut && !m_comprobando && isVisible()) {
        const Qt::FocusReason razon = static_cast<QFocusEvent*>(e)->reason();
        // Only a move inside the window checks (not another window taking the focus).
        if (razon != Qt::ActiveWindowFocusReason && razon != Qt::PopupFocusReason) {
            const ModoVentana* m = modoVentana(Tag);
            if (o == TxtNCopias)
                comprobarNumero(TxtNCopias, 1, 999, QStringLiteral("Debe introducir un número entre 1 y 999."));
            else if ((o == TxtDesde || o == TxtHasta) && m && m->codigosEnteros)
                comprobarNumero(static_cast<QLineEdit*>(o), 0, 99999,
                                QStringLiteral("Debe introducir un número entre 0 y 99999."));
        }
    }
    // The event always continues on, so the box still handles its own focus-out.
    return QDialog::eventFilter(o, e);
}

void TFormImprimir::keyPressEvent(QKeyEvent* e)
{
    // Enter moves on as Tab does; Esc closes (QDialog).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFormImprimir::done(int r)
{
    // Whatever closes the window (Salir, Esc or accept after a run) also closes any query left
    // open.
    if (TC)
        TC->close();
    restablecerCursor();
    QDialog::done(r);
}

QString TFormImprimir::pedirFichero(const QString& titulo, QString nombre, const QString& extension,
                                   const QString& filtro)
{
    // Characters not allowed in file names, and dots, become "_", so the title cannot add its own
    // extension. "LISTADO A/B" is proposed as "LISTADO A_B" plus the extension, in the home
    // folder.
    nombre.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|.]")), QStringLiteral("_"));
    return QFileDialog::getSaveFileName(this, titulo,
                                        QDir::homePath() + QLatin1Char('/') + nombre.trimmed() + extension,
                                        filtro + QStringLiteral(";;Todos los ficheros (*)"));
}

// A run always reads the boxes again and builds a new query, so one window can produce several
// outputs in turn.
void TFormImprimir::ejecutar(Destino destino)
{
    // 1. Copies, before any query.
    bool ok = false;
    // Only the lower limit is enforced here; the limit of 999 belongs to the focus-out check.
    const int copias = TxtNCopias->text().trimmed().toInt(&ok);
    if (!ok || copias < 1) {
        msError(QStringLiteral("Hay datos incorrectos."), TituloImpresion);
        TxtDesde->selectAll();
        TxtDesde->setFocus();
        return;
    }

    // 2. The query, every bound a parameter.
    int orden = 0;
    // The loop stops at the first checked radio among the first four, otherwise orden ends at 4,
    // the fifth. If that radio is hidden, the listing has no such order and the first is used.
    while (orden < 4 && !opcion(orden)->isChecked())
        ++orden;
    if (!opcion(orden)->isVisible())
        orden = 0;
    const informes::Rangos r = rangos();
    informes::ConsultaListado c;
    try {
        // EFiltroListado names the box holding the faulty bound. Any value other than Desde, Hasta
        // or DesdeFecha selects TxtHastaFecha.
        c = informes::consultaListado(Tag, orden, r, OpSi->isChecked(), OpNo->isChecked());
    } catch (const informes::EFiltroListado& e) {
        msError(e.mensaje(), TituloImpresion);
        QLineEdit* caja = e.caja() == informes::EFiltroListado::Desde    ? TxtDesde
                        : e.caja() == informes::EFiltroListado::Hasta    ? TxtHasta
                        : e.caja() == informes::EFiltroListado::DesdeFecha ? TxtDesdeFecha
                                                                           : TxtHastaFecha;
        caja->selectAll();
        caja->setFocus();
        return;
    }
    // Read once, forward, by row id, as the data tool's listing reads it: no
    // read lock lasts longer than a batch, so other seats' commits never wait
    // for the listing, and memory holds a batch of rows, never the listing.
    delete TC;
    TC = nullptr;
    m_bytesFilas = 0;
    TC = new motor::Query(this);
    informes::prepararConsulta(TC, c);
    // Forward-only means each row can be read once. That is why export asks about column types
    // separately and why printing keeps its pages.
    TC->setForwardOnly();
    {
        // The busy cursor covers only the opening of the query.
        const CursorOcupado ocupado;
        TC->open();
    }
    // An empty result closes the query and returns before any layout is built.
    if (TC->isEmpty()) {
        TC->close();
        msInfo(QStringLiteral("El listado actual no tiene datos."), TituloImpresion);
        return;
    }
    // Amounts as the full load gives them, so each total is the sum of the rows shown.
    informes::ListadoRedondeado fuente(TC, informes::tablaListado(Tag));
    motor::Dataset& q = fuente;
    // Keeps the largest memoryBytes seen in m_bytesFilas. It is sampled once per page, or on
    // export at rows 1, 513, 1025 and so on.
    auto filasEnMemoria = [this, &q] { m_bytesFilas = std::max(m_bytesFilas, q.memoryBytes()); };

    // 3. The layout, filled in for this run.
    informes::ParametrosListado p;
    p.etiquetaOrden = c.etiquetaOrden;
    p.cobradas = OpSi->isChecked();
    p.noCobradas = OpNo->isChecked();
    p.empresa = informes::etiquetaEmpresa(Estado().CodigoEmpresa, Estado().NombreEmpresa,
                                          Estado().FechaInicioEjercicio, Estado().FechaFinEjercicio);
    p.rangos = r;
    p.copias = copias;
    // For an unknown mode listado throws Excepcion, which leaves this function.
    informe::Informe inf = informes::listado(Tag, p);
    inf.copias = copias;
    informe::OpcionesPreparacion op;
    // The time stamp printed on the listing: Momento when valid, otherwise the current time.
    op.momento = Momento.isValid() ? Momento : QDateTime::currentDateTime();
    op.formatoCampo = informes::formatoCampo(informes::tablaListado(Tag));

    try {
        switch (destino) {
        case Destino::Csv:
        case Destino::Xlsx: {
            const bool csv = destino == Destino::Csv;
            const QString f = pedirFichero(csv ? QStringLiteral("Exportar el listado a CSV...")
                                               : QStringLiteral("Exportar el listado a XLSX..."),
                                           inf.titulo, csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx"),
                                           csv ? QStringLiteral("Hojas CSV (*.csv)")
                                               : QStringLiteral("Libros de Excel (*.xlsx)"));
            // A cancelled file dialog writes nothing.
            if (f.isEmpty())
                break;
            // The rows cannot be read twice: whether a real-number column is
            // all whole numbers is asked of the tables by ranges.
            auto apunta = [&c](motor::Query& h) {
                informes::prepararConsulta(&h, c);
                h.clearSql();
                h.clearParams();
            };
            const CursorOcupado ocupado;
            // The export's column description comes from the layout and the dataset. For each
            // real-number field it asks columnaEntera whether the field holds whole numbers only.
            const exportar::Exportacion e = informes::exportacionListado(inf, q, [&](const QString& campo) {
                return informes::columnaEntera(c.sql(), c.parametros, apunta, campo);
            });
            // Only the writer matching the destination is created.
            std::unique_ptr<exportar::EscritorCsv> escritorCsv;
            std::unique_ptr<exportar::EscritorXlsx> escritorXlsx;
            if (csv)
                escritorCsv = std::make_unique<exportar::EscritorCsv>(q, e, f);
            else
                escritorXlsx = std::make_unique<exportar::EscritorXlsx>(q, e, f);
            Avance avance(this, QStringLiteral("Exportando el listado..."));
            // Writes the current row, then advances. n counts the rows written, so the progress
            // text shows how many rows are done.
            for (int n = 1; !q.eof(); ++n) {
                csv ? escritorCsv->fila() : escritorXlsx->fila();
                if (n % 512 == 1)
                    filasEnMemoria();
                avance.paso(QStringLiteral("Filas exportadas: %1").arg(n));
                q.next();
            }
            // Reached only when the loop ends; a cancel leaves through PasoDetenido first.
            csv ? escritorCsv->termina() : escritorXlsx->termina();
            break;
        }
        case Destino::Pdf: {
            const QString f = pedirFichero(informe::TFormVistaPrevia::TituloGuardar, inf.titulo,
                                           QStringLiteral(".pdf"), QStringLiteral("Documentos PDF (*.pdf)"));
            if (f.isEmpty())
                break;
            // Each page drawn into the file as it is laid out, then dropped.
            const CursorOcupado ocupado;
            informe::EscritorPdf pdf(f);
            Avance avance(this, QStringLiteral("Guardando el listado en PDF..."));
            // The engine calls this once per laid-out page; the page is written to the file and
            // the progress text shows the pages written so far.
            op.porPagina = [&](const informe::InformePreparado& pr, int i) {
                filasEnMemoria();
                pdf.pagina(pr, i);
                avance.paso(paginasPreparadas(pdf.paginas()));
            };
            informe::preparar(inf, &q, op);
            QString error;
            // cierra reports a failure through its error text.
            if (!pdf.cierra(&error))
                msError(error, TituloImpresion);
            break;
        }
        case Destino::Impresora: {
            // The pages are kept so that the count told is the count printed.
            informe::PaginasGuardadas paginas;
            {
                const CursorOcupado ocupado;
                Avance avance(this, QStringLiteral("Preparando el listado..."));
                op.porPagina = [&](const informe::InformePreparado& pr, int i) {
                    filasEnMemoria();
                    paginas.agrega(pr, i);
                    avance.paso(paginasPreparadas(paginas.numeroPaginas()));
                };
                // Preparation runs inside the block, so the cursor and progress box are gone
                // before the confirmation appears.
                informe::preparar(inf, &q, op);
            }
            // Once the pages are kept, the rows are no longer needed, so the query is closed
            // before the user answers.
            q.close();
            const QString texto =
                QStringLiteral("Se va a imprimir el listado en la impresora.\n\n  Número de páginas: %1\n\n"
                               " · Pulse \"Aceptar\" para imprimir.\n · Pulse \"Cancelar\" para anular el proceso.")
                    .arg(paginas.numeroPaginas());
            // Cancelling here prints nothing and leaves the window open.
            if (!msOK(texto, TituloImpresion))
                break;
            imprimir(paginas);
            break;
        }
        case Destino::Pantalla: {
            // The preview shows the first page as soon as it is laid out and
            // takes the others as they come; closing it stops the pass.
            informe::PaginasGuardadas paginas;
            // paginas is declared before the preview, so it outlives the preview, which holds it
            // by reference.
            informe::TFormVistaPrevia v(paginas, inf.titulo, this);
            v.setWindowModality(Qt::ApplicationModal);
            v.ponPreparando(true);
            QElapsedTimer reloj;
            reloj.start();
            qint64 ultimo = 0;
            try {
                const CursorOcupado ocupado;
                // Every page is stored first. The first page shows the preview; after that the
                // preview is told about new pages and events run at most every 100 ms, so the user
                // can page through it or close it while preparation continues.
                op.porPagina = [&](const informe::InformePreparado& pr, int i) {
                    filasEnMemoria();
                    paginas.agrega(pr, i);
                    if (v.abandonada())
                        throw PasoDetenido{};
                    const bool primera = !v.isVisible();
                    if (primera)
                        v.show();
                    if (primera || reloj.elapsed() - ultimo >= 100) {
                        ultimo = reloj.elapsed();
                        v.paginasNuevas();
                        QCoreApplication::processEvents();
                        if (v.abandonada())
                            throw PasoDetenido{};
                    }
                };
                // A stopped pass is caught here, so the rows are still closed and the window
                // accepted.
                informe::preparar(inf, &q, op);
            } catch (const PasoDetenido&) {
            }
            q.close();
            // When abandoned, the preview is already closed and is not shown again. Otherwise it
            // leaves its preparing state and runs modally if still on screen.
            if (!v.abandonada()) {
                v.ponPreparando(false);
                if (v.isVisible())   // not closed as its last page came
                    v.exec();
            }
            // The print window closes after the preview, however the preview ended.
            accept();
            break;
        }
        }
    } catch (const PasoDetenido&) {
        // Nothing written: a file being written is left as it was.
    } catch (const EInOutError& x) {
        msError(x.mensaje(), TituloImpresion);
    }
    // The query is closed at the end of every run; the object remains until the next run or until
    // the window is deleted.
    if (TC)
        TC->close();
}

void TFormImprimir::imprimir(const informe::PaginasGuardadas& paginas)
{
    // The pages' shared data supplies the title and the copy count.
    const informe::InformePreparado& r = paginas.comun();
    QString error;
    // With no printer installed, the pages go to a PDF file the user names, and the window closes
    // only once the file is written.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        // No printer installed: the listing goes to a PDF file the user names.
        const QString f = pedirFichero(informe::TFormVistaPrevia::TituloSinImpresora, r.titulo, QStringLiteral(".pdf"),
                                       QStringLiteral("Documentos PDF (*.pdf)"));
        if (f.isEmpty())
            return;
        if (!paginas.escribePdf(f, &error)) {
            msError(error, TituloImpresion);
            return;
        }
        accept();
        return;
    }
    // Prints to the printer the platform layer remembers, or to Qt's default when none is
    // remembered.
    QPrinter impresora(QPrinter::HighResolution);
    const QString nombre = plataforma::impresoraActual();
    if (!nombre.isEmpty())
        impresora.setPrinterName(nombre);
    // The copy count is the value taken from the copies box for this run.
    impresora.setCopyCount(r.copias);
    impresora.setDocName(r.titulo);
    // On failure the message is shown and the window stays open for another try.
    if (!paginas.imprime(impresora, &error)) {
        msError(error, TituloImpresion);
        return;
    }
    accept();
}

void TFormImprimir::BConfigurarClick()
{
    // With no printer installed there is nothing to set up, matching the PDF fallback in imprimir.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        msInfo(QStringLiteral("No hay ninguna impresora instalada: el listado se imprimirá en un fichero PDF."),
               QStringLiteral("Configurar impresora..."));
        return;
    }
    QPrinter impresora(QPrinter::HighResolution);
    const QString nombre = plataforma::impresoraActual();
    if (!nombre.isEmpty())
        impresora.setPrinterName(nombre);
    QPrintDialog d(&impresora, this);
    d.setWindowTitle(QStringLiteral("Configurar impresora"));
    if (d.exec() != QDialog::Accepted)
        return;
    // Only a real printer chosen in the dialog becomes the remembered printer; PDF output chosen
    // there is not stored.
    if (impresora.outputFormat() == QPrinter::NativeFormat)
        plataforma::ponerImpresoraActual(impresora.printerName());
    ponerImpresora();
    // The copies box takes the copy count chosen in the dialog.
    TxtNCopias->setText(QString::number(impresora.copyCount()));
}

void imprimirListado(int modo, QWidget* padre)
{
    // Tag is set before exec, so the first show reads it. The window deletes itself on close, so w
    // is not deleted here.
    auto* w = new TFormImprimir(padre);
    w->Tag = modo;
    w->exec();
}
