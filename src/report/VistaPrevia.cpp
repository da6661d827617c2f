/*
 * Shows prepared report pages in a dialog, from an in-memory InformePreparado or from
 * PaginasGuardadas, which keeps streamed pages in a temporary file. PaginasGuardadas::agrega
 * compacts each page into one record appended to the file, and pagina() reads a record back into a
 * single cached one-page InformePreparado. TFormVistaPrevia renders the current page as an image
 * at the dots per inch of the chosen zoom, and offers page navigation, printing and PDF saving.
 * While m_preparando is set, pages may still be arriving: printing and saving are refused, closing
 * sets m_abandonada, and ponPreparando(false) emits preparada.
 */
#include "report/VistaPrevia.h"

#include "core/Errores.h"
#include "core/Mensajes.h"
#include "platform/Plataforma.h"
#include "report/Pintor.h"

#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace informe {

// Title of the save dialog when guardarPdf is given none; TituloSinImpresora replaces it when
// imprimir finds no printer installed.
const QString TFormVistaPrevia::TituloGuardar = QStringLiteral("Guardar como PDF...");
const QString TFormVistaPrevia::TituloSinImpresora =
    QStringLiteral("No hay ninguna impresora instalada: imprimir en un fichero PDF...");

namespace {

// Window title of every error message raised by printing or saving.
const QString TituloError = QStringLiteral("Vista previa...");

// A zoom choice: its label and what dpiActual reads from it, 0 for the whole page, -1 for the page
// width, or a fixed percentage.
struct OpcionZoom {
    const char* texto;
    int porcentaje;
};
// construye selects index 1 of this list, so reordering it changes the zoom offered at first.
const OpcionZoom Zooms[] = {{"Página completa", 0}, {"Ancho de página", -1}, {"50 %", 50}, {"75 %", 75},
                            {"100 %", 100},          {"150 %", 150},          {"200 %", 200}};

// Auto-raised tool button with its text beside an icon taken from the parent's style; the parent
// owns it.
QToolButton* boton(QWidget* padre, const QString& texto, const QString& pista, QStyle::StandardPixmap icono)
{
    auto* b = new QToolButton(padre);
    b->setText(texto);
    b->setToolTip(pista);
    b->setIcon(padre->style()->standardIcon(icono));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// The file is only opened when the first page is added, so a preview that never gets a page
// creates none.
PaginasGuardadas::PaginasGuardadas() : m_fichero(QDir::tempPath() + QStringLiteral("/provenda-vista-XXXXXX")) {}

PaginasGuardadas::~PaginasGuardadas() = default;

// Appends the page indice of r as the next record; stored page numbers follow the order of calls,
// not indice. Styles, band and element names are copied from the first page only, so later pages'
// items index into those.
void PaginasGuardadas::agrega(const InformePreparado& r, int indice)
{
    // The same exception is thrown when opening, seeking or writing fails, naming the temporary
    // folder.
    auto fallo = [] {
        return EInOutError(QStringLiteral("No se pueden guardar las páginas de la vista previa en la carpeta temporal "
                                          "%1: compruebe que queda espacio en el disco.")
                               .arg(QDir::toNativeSeparators(QDir::tempPath())));
    };
    if (m_paginas.empty()) {
        m_comun.pagina = r.pagina;
        m_comun.titulo = r.titulo;
        m_comun.copias = r.copias;
        m_comun.momento = r.momento;
        m_comun.estilos = r.estilos;
        m_comun.bandas = r.bandas;
        m_comun.elementos = r.elementos;
        if (!m_fichero.isOpen() && !m_fichero.open())
            throw fallo();
    }
    // The page's own items, texts and pictures, compactly: the boxes the
    // items share (a column is the same box on every row but for its top)
    // once, each item as its box, top and text length; the texts in one
    // byte a character when they allow it.
    Cabecera c;
    // formas holds the distinct boxes found on this page; guardados holds one entry per item,
    // pointing at its box.
    std::vector<Forma> formas;
    std::vector<Guardado> guardados;
    QString textos;
    QList<QImage> imagenes;
    const std::span<const Item> items = r.itemsDePagina(indice);
    guardados.reserve(items.size());
    // Index of the box matched last; the search for the next item starts just after it.
    size_t ultima = 0;
    for (const Item& it : items) {
        Forma f{};
        f.x = it.x;
        f.ancho = it.ancho;
        f.alto = it.alto;
        f.banda = it.banda;
        f.elemento = it.elemento;
        f.estilo = it.estilo;
        f.tipo = quint8(it.tipo);
        // Items come row after row in the same order: the next box is
        // usually the one after the last found.
        size_t k = 0;
        // Circular probe starting after the last match: with 3 boxes and ultima 1, j takes 2, 0,
        // then 1. The whole Forma is compared with memcmp; y is kept outside it, so rows differing
        // only in their top share a box.
        for (; k < formas.size(); ++k) {
            const size_t j = (ultima + 1 + k) % formas.size();
            if (std::memcmp(&formas[j], &f, sizeof(Forma)) == 0) {
                ultima = j;
                break;
            }
        }
        // No box matched: it is appended and becomes the starting point of the next search.
        if (k == formas.size()) {
            formas.push_back(f);
            ultima = formas.size() - 1;
        }
        // dato is the text's length, the picture's position in this page's list, or 0 for lines
        // and rectangles.
        Guardado g{quint32(ultima), it.y, 0};
        if (it.tipo == TipoItem::Texto) {
            // Texts are concatenated in item order; pagina() recovers each start by adding up the
            // lengths, so both loops must walk the items in the same order.
            textos += QStringView(r.textos).mid(it.inicio, it.largo);
            g.dato = it.largo;
        } else if (it.tipo == TipoItem::Imagen) {
            // Each picture item appends its own entry, so a picture used twice on a page is
            // serialized twice.
            imagenes << r.imagenes.at(it.inicio);
            g.dato = qint32(imagenes.size() - 1);
        }
        guardados.push_back(g);
    }
    // One byte a character when every UTF-16 unit is below 256, otherwise the raw UTF-16 units at
    // two bytes each; a page without text counts as latin1.
    c.latin1 = std::all_of(textos.cbegin(), textos.cend(), [](QChar ch) { return ch.unicode() < 256; });
    const QByteArray bytesTextos = c.latin1 ? textos.toLatin1()
                                            : QByteArray(reinterpret_cast<const char*>(textos.utf16()), textos.size() * 2);
    QByteArray bytesImagenes;
    if (!imagenes.isEmpty()) {
        QDataStream s(&bytesImagenes, QIODevice::WriteOnly);
        s << imagenes;
    }
    c.formas = quint32(formas.size());
    c.items = quint32(guardados.size());
    c.caracteres = quint32(textos.size());
    c.bytesImagenes = quint32(bytesImagenes.size());
    // Record layout: header, boxes, items, text bytes, picture bytes. pagina() checks the record's
    // size against the counts in the header.
    QByteArray b;
    b.reserve(qsizetype(sizeof c + formas.size() * sizeof(Forma) + guardados.size() * sizeof(Guardado))
              + bytesTextos.size() + bytesImagenes.size());
    b.append(reinterpret_cast<const char*>(&c), sizeof c);
    b.append(reinterpret_cast<const char*>(formas.data()), qsizetype(formas.size() * sizeof(Forma)));
    b.append(reinterpret_cast<const char*>(guardados.data()), qsizetype(guardados.size() * sizeof(Guardado)));
    b.append(bytesTextos);
    b.append(bytesImagenes);
    // Each record starts where the previous one ended, the first at 0. The explicit seek is needed
    // because pagina() may have moved the file position by reading.
    const qint64 desde = m_paginas.empty() ? 0 : m_paginas.back().desde + m_paginas.back().largo;
    if (!m_fichero.seek(desde) || m_fichero.write(b) != b.size())
        throw fallo();
    m_paginas.push_back({desde, qint32(b.size())});
}

// Returns the cached m_actual and reloads it only when another valid index is asked for. An index
// out of range returns whatever page is cached. The returned reference is overwritten by the next
// load, so callers must not keep it across calls for another page.
const InformePreparado& PaginasGuardadas::pagina(int indice) const
{
    if (indice == m_indiceActual || indice < 0 || indice >= numeroPaginas())
        return m_actual;
    const Guardada& g = m_paginas[size_t(indice)];
    // Flushes so that bytes still buffered by agrega are on the file before they are read back.
    m_fichero.flush();
    QByteArray b;
    if (m_fichero.seek(g.desde))
        b = m_fichero.read(g.largo);
    // m_indiceActual is set before any check, so a damaged record is cached as an empty page and
    // is not read again on every request.
    m_actual = m_comun;
    m_actual.paginas = {{0, 0}};
    m_indiceActual = indice;
    Cabecera c;
    if (b.size() < qsizetype(sizeof c))
        return m_actual;   // not what was written: an empty page rather than stray items
    std::memcpy(&c, b.constData(), sizeof c);
    const qsizetype bytesFormas = qsizetype(c.formas) * qsizetype(sizeof(Forma));
    const qsizetype bytesItems = qsizetype(c.items) * qsizetype(sizeof(Guardado));
    const qsizetype bytesTextos = qsizetype(c.caracteres) * (c.latin1 ? 1 : 2);
    // The size must equal exactly the sum the header announces, or the page is left empty.
    if (b.size() != qsizetype(sizeof c) + bytesFormas + bytesItems + bytesTextos + qsizetype(c.bytesImagenes))
        return m_actual;
    const char* p = b.constData() + sizeof c;
    std::vector<Forma> formas(c.formas);
    std::memcpy(formas.data(), p, size_t(bytesFormas));
    p += bytesFormas;
    std::vector<Guardado> guardados(c.items);
    std::memcpy(guardados.data(), p, size_t(bytesItems));
    p += bytesItems;
    // In the two-byte form, caracteres counts QChars, read straight from the record's bytes.
    m_actual.textos = c.latin1 ? QString::fromLatin1(p, bytesTextos)
                               : QString(reinterpret_cast<const QChar*>(p), qsizetype(c.caracteres));
    p += bytesTextos;
    if (c.bytesImagenes > 0) {
        QDataStream s(QByteArray::fromRawData(p, qsizetype(c.bytesImagenes)));
        s >> m_actual.imagenes;
    }
    m_actual.items.reserve(guardados.size());
    qint32 inicio = 0;
    // Rebuilds the items; each text's start is the running sum of the lengths before it.
    for (const Guardado& gi : guardados) {
        // A box index beyond the stored boxes ends the rebuild, dropping that item and every item
        // after it.
        if (gi.forma >= c.formas)
            break;
        const Forma& f = formas[gi.forma];
        Item it;
        it.x = f.x;
        it.y = gi.y;
        it.ancho = f.ancho;
        it.alto = f.alto;
        it.banda = f.banda;
        it.elemento = f.elemento;
        it.estilo = f.estilo;
        it.tipo = TipoItem(f.tipo);
        if (it.tipo == TipoItem::Texto) {
            it.inicio = inicio;
            // The length is clamped to the characters left: with 10 characters, inicio 8 and dato
            // 5, largo becomes 2.
            it.largo = std::clamp<qint32>(gi.dato, 0, qint32(m_actual.textos.size()) - inicio);
            inicio += it.largo;
        } else if (it.tipo == TipoItem::Imagen) {
            // A picture index outside the loaded pictures skips only that item.
            if (gi.dato < 0 || gi.dato >= m_actual.imagenes.size())
                continue;
            it.inicio = gi.dato;
        }
        m_actual.items.push_back(it);
    }
    // The loaded page is page 0 of m_actual, covering all of its items.
    m_actual.paginas = {{0, qint32(m_actual.items.size())}};
    return m_actual;
}

// Each page is loaded in turn through pagina(), so afterwards the cache holds the last page. The
// index passed is 0 because each loaded InformePreparado has a single page.
bool PaginasGuardadas::escribePdf(const QString& fichero, QString* error) const
{
    EscritorPdf pdf(fichero);
    pdf.abre(m_comun);
    for (int i = 0; i < numeroPaginas(); ++i)
        pdf.pagina(pagina(i), 0);
    return pdf.cierra(error);
}

// The callback receives an inclusive page range; a new sheet is started before each page except
// the first.
bool PaginasGuardadas::imprime(QPrinter& impresora, QString* error) const
{
    return imprimePaginas(impresora, m_comun.pagina, m_comun.titulo, numeroPaginas(),
                          [&](QPainter& p, int desde, int hasta) {
                              for (int i = desde; i <= hasta; ++i) {
                                  if (i > desde)
                                      impresora.newPage();
                                  pintaPagina(p, pagina(i), 0);
                              }
                          },
                          error);
}

// Counts only the cached page and the record index; the bytes in the temporary file are not
// included.
qint64 PaginasGuardadas::bytes() const
{
    return m_actual.bytes() + qint64(m_paginas.capacity() * sizeof(Guardada));
}

// Exactly one of informe and guardadas is set, by the constructor used. The dialog keeps a
// pointer, so the source must outlive it.
TFormVistaPrevia::TFormVistaPrevia(const InformePreparado& inf, QWidget* parent) : QDialog(parent), informe(&inf)
{
    construye(inf.titulo);
}

TFormVistaPrevia::TFormVistaPrevia(const PaginasGuardadas& paginas, const QString& titulo, QWidget* parent)
    : QDialog(parent), guardadas(&paginas)
{
    construye(titulo);
}

int TFormVistaPrevia::numeroPaginas() const
{
    return guardadas ? guardadas->numeroPaginas() : informe->numeroPaginas();
}

// Gives the report holding the page and the page's index within it: for stored pages, the freshly
// loaded cache at index 0.
std::pair<const InformePreparado*, int> TFormVistaPrevia::hoja(int indice) const
{
    if (guardadas)
        return {&guardadas->pagina(indice), 0};
    return {informe, indice};
}

// Builds the toolbar, the scrolling sheet and the status line, connects the controls, sizes the
// dialog and shows the first page.
void TFormVistaPrevia::construye(const QString& titulo)
{
    setWindowTitle(titulo.isEmpty() ? QStringLiteral("Vista previa") : QStringLiteral("Vista previa - %1").arg(titulo));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* barra = new QWidget(this);
    auto* hb = new QHBoxLayout(barra);
    hb->setContentsMargins(4, 2, 4, 2);
    hb->setSpacing(2);
    BPrimera = boton(barra, QStringLiteral("&Primera"), QStringLiteral("Primera página"), QStyle::SP_MediaSkipBackward);
    BAnterior = boton(barra, QStringLiteral("&Anterior"), QStringLiteral("Página anterior (Re Pág)"), QStyle::SP_MediaSeekBackward);
    TxtPagina = new QSpinBox(barra);
    // The minimum stays at 1 even with no pages, since a spin box range cannot be empty.
    TxtPagina->setRange(1, std::max(1, numeroPaginas()));
    TxtPagina->setToolTip(QStringLiteral("Página que se muestra"));
    // valueChanged fires only when the number is committed, not on every digit typed.
    TxtPagina->setKeyboardTracking(false);
    LPaginas = new QLabel(QStringLiteral("de %1").arg(numeroPaginas()), barra);
    BSiguiente = boton(barra, QStringLiteral("&Siguiente"), QStringLiteral("Página siguiente (Av Pág)"), QStyle::SP_MediaSeekForward);
    BUltima = boton(barra, QStringLiteral("Ú&ltima"), QStringLiteral("Última página"), QStyle::SP_MediaSkipForward);
    CZoom = new QComboBox(barra);
    CZoom->setToolTip(QStringLiteral("Tamaño de la página en pantalla"));
    for (const OpcionZoom& z : Zooms)
        CZoom->addItem(QString::fromUtf8(z.texto), z.porcentaje);
    BImprimir = boton(barra, QStringLiteral("&Imprimir..."), QStringLiteral("Imprime el listado"), QStyle::SP_DialogApplyButton);
    BGuardar = boton(barra, QStringLiteral("&Guardar PDF..."), QStringLiteral("Guarda el listado en un fichero PDF"), QStyle::SP_DialogSaveButton);
    BCerrar = boton(barra, QStringLiteral("&Cerrar"), QStringLiteral("Cierra la vista previa"), QStyle::SP_DialogCloseButton);
    hb->addWidget(BPrimera);
    hb->addWidget(BAnterior);
    hb->addWidget(TxtPagina);
    hb->addWidget(LPaginas);
    hb->addWidget(BSiguiente);
    hb->addWidget(BUltima);
    hb->addSpacing(12);
    hb->addWidget(new QLabel(QStringLiteral("Zoom:"), barra));
    hb->addWidget(CZoom);
    hb->addSpacing(12);
    hb->addWidget(BImprimir);
    hb->addWidget(BGuardar);
    hb->addStretch(1);
    hb->addWidget(BCerrar);

    Area = new QScrollArea(this);
    Area->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Area->setBackgroundRole(QPalette::Dark);
    Hoja = new QLabel;
    Hoja->setFrameShape(QFrame::Box);
    Hoja->setStyleSheet(QStringLiteral("background: white; border: 1px solid #606060; margin: 8px;"));
    Area->setWidget(Hoja);
    Area->setWidgetResizable(false);
    Area->setFocusPolicy(Qt::NoFocus);

    LEstado = new QLabel(this);
    LEstado->setContentsMargins(6, 2, 6, 2);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(barra);
    v->addWidget(Area, 1);
    v->addWidget(LEstado);

    connect(BPrimera, &QToolButton::clicked, this, [this] { irAPagina(0); });
    connect(BAnterior, &QToolButton::clicked, this, [this] { irAPagina(actual - 1); });
    connect(BSiguiente, &QToolButton::clicked, this, [this] { irAPagina(actual + 1); });
    connect(BUltima, &QToolButton::clicked, this, [this] { irAPagina(numeroPaginas() - 1); });
    // The spin box counts from 1 and page indexes from 0.
    connect(TxtPagina, &QSpinBox::valueChanged, this, [this](int v) { irAPagina(v - 1); });
    // activated fires only on a user's choice, so ponZoom's own setCurrentIndex does not come back
    // here.
    connect(CZoom, &QComboBox::activated, this, [this](int i) { ponZoom(CZoom->itemData(i).toInt()); });
    connect(BImprimir, &QToolButton::clicked, this, [this] { imprimir(); });
    connect(BGuardar, &QToolButton::clicked, this, [this] { guardarPdf(); });
    connect(BCerrar, &QToolButton::clicked, this, &QDialog::reject);

    // When there is no screen, a 1024×768 area is assumed; the dialog is capped at 1000×900.
    const QRect pantalla = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(std::min(pantalla.width() - 40, 1000), std::min(pantalla.height() - 60, 900));
    // Only selects the page-width entry in the combo; porcentaje itself is set only by ponZoom.
    CZoom->setCurrentIndex(1);
    irAPagina(0);
}

void TFormVistaPrevia::irAPagina(int indice)
{
    // Clamps into the existing pages; with no pages the index is 0.
    actual = std::clamp(indice, 0, std::max(0, numeroPaginas() - 1));
    ponBotones();
    pinta();
    Area->verticalScrollBar()->setValue(0);
}

void TFormVistaPrevia::ponBotones()
{
    const int n = numeroPaginas();
    // Blocks the spin box's signals so that setValue does not call irAPagina again.
    const QSignalBlocker b(TxtPagina);
    TxtPagina->setRange(1, std::max(1, n));
    TxtPagina->setValue(actual + 1);
    LPaginas->setText(QStringLiteral("de %1").arg(n));
    BPrimera->setEnabled(actual > 0);
    BAnterior->setEnabled(actual > 0);
    // With no pages, or on the last one, moving forward is disabled.
    BSiguiente->setEnabled(actual < n - 1);
    BUltima->setEnabled(actual < n - 1);
    BImprimir->setEnabled(!m_preparando);
    BGuardar->setEnabled(!m_preparando);
    LEstado->setText(m_preparando ? QStringLiteral("Página %1 de %2 (preparando el listado...)").arg(actual + 1).arg(n)
                                  : QStringLiteral("Página %1 de %2").arg(actual + 1).arg(n));
}

// Emits preparada only on the change from preparing to done, after the controls and status line
// reflect it.
void TFormVistaPrevia::ponPreparando(bool si)
{
    const bool termina = m_preparando && !si;
    m_preparando = si;
    paginasNuevas();
    if (termina)
        emit preparada();
}

// Called as pages arrive: the counts are refreshed and a page is painted only if none has been
// painted yet (pintada < 0).
void TFormVistaPrevia::paginasNuevas()
{
    // The page shown stays; the first one is drawn when it comes.
    ponBotones();
    if (pintada < 0 && numeroPaginas() > 0)
        pinta();
}

// Closing while pages are still being prepared records the abandonment in m_abandonada; the dialog
// closes anyway.
void TFormVistaPrevia::done(int r)
{
    if (m_preparando)
        m_abandonada = true;
    QDialog::done(r);
}

// Selects the combo entry holding p; if no entry matches, the combo is left as it was.
void TFormVistaPrevia::ponZoom(int p)
{
    porcentaje = p;
    for (int i = 0; i < CZoom->count(); ++i)
        if (CZoom->itemData(i).toInt() == p)
            CZoom->setCurrentIndex(i);
    pinta();
}

// A percentage scales the screen dpi: 96 dpi at 150 % gives 144. To fit a 780-pixel width to a 210
// mm page, 780 / 8.27 in is about 94 dpi; the whole page takes the smaller of the width and height
// fits, never below 10.
double TFormVistaPrevia::dpiActual() const
{
    const double dpiPantalla = logicalDpiX() > 0 ? logicalDpiX() : 96.0;
    if (porcentaje > 0)
        return dpiPantalla * porcentaje / 100.0;
    // Fit the viewport, less the sheet's margin and border.
    const QSize hueco = Area->viewport()->size() - QSize(20, 20);
    const double porAncho = hueco.width() / (comun().pagina.ancho / 25.4);
    if (porcentaje == -1)
        return std::max(10.0, porAncho);
    return std::max(10.0, std::min(porAncho, hueco.height() / (comun().pagina.alto / 25.4)));
}

// Renders at the device pixel ratio times the zoom dpi, then tags the image with that ratio, so it
// keeps its logical size and stays sharp on high-density screens.
void TFormVistaPrevia::pinta()
{
    if (numeroPaginas() == 0) {
        Hoja->clear();
        pintada = -1;
        return;
    }
    const double ratio = devicePixelRatioF();
    const auto [r, i] = hoja(actual);
    QImage img = imagenPagina(*r, i, dpiActual() * ratio);
    pintada = actual;
    img.setDevicePixelRatio(ratio);
    Hoja->setPixmap(QPixmap::fromImage(img));
    Hoja->adjustSize();
}

// Only the fitting zooms (0 and -1) depend on the viewport's size.
void TFormVistaPrevia::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    if (porcentaje <= 0)
        pinta();
}

// Repaints once shown, when the viewport has its real size for the fitting zooms.
void TFormVistaPrevia::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    pinta();
}

// PageDown and PageUp turn pages, Ctrl+Home and Ctrl+End jump to the ends; every other key goes to
// QDialog.
void TFormVistaPrevia::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_PageDown: irAPagina(actual + 1); return;
    case Qt::Key_PageUp: irAPagina(actual - 1); return;
    case Qt::Key_Home:
        if (e->modifiers() & Qt::ControlModifier) { irAPagina(0); return; }
        break;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ControlModifier) { irAPagina(numeroPaginas() - 1); return; }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(e);
}

// Proposes the report's title as the file name, with characters not allowed in file names
// replaced: "Ventas 1/2" becomes "Ventas 1_2.pdf", in the home folder.
void TFormVistaPrevia::guardarPdf(const QString& titulo)
{
    if (m_preparando)
        return;
    QString nombre = comun().titulo.isEmpty() ? QStringLiteral("Listado") : comun().titulo;
    nombre.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString f = QFileDialog::getSaveFileName(this, titulo.isEmpty() ? TituloGuardar : titulo,
                                                   QDir::homePath() + QLatin1Char('/') + nombre + QStringLiteral(".pdf"),
                                                   QStringLiteral("Documentos PDF (*.pdf);;Todos los ficheros (*)"));
    if (f.isEmpty())
        return;
    QString error;
    // Writes from the temporary file or from the in-memory report, whichever the dialog was built
    // with; a failure shows the returned error.
    if (!(guardadas ? guardadas->escribePdf(f, &error) : escribePdf(*informe, f, &error)))
        msError(error, TituloError);
}

// With no printer installed, it offers to save a PDF instead. Otherwise the platform's current
// printer is preselected if any, with the report's copy count and every page as the range.
void TFormVistaPrevia::imprimir()
{
    if (m_preparando)
        return;
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        guardarPdf(TituloSinImpresora);
        return;
    }
    QPrinter impresora(QPrinter::HighResolution);
    const QString nombre = plataforma::impresoraActual();
    if (!nombre.isEmpty())
        impresora.setPrinterName(nombre);
    impresora.setCopyCount(comun().copias);
    impresora.setFromTo(1, numeroPaginas());
    QPrintDialog d(&impresora, this);
    d.setWindowTitle(QStringLiteral("Imprimir"));
    d.setMinMax(1, numeroPaginas());
    if (d.exec() != QDialog::Accepted)
        return;
    QString error;
    if (!(guardadas ? guardadas->imprime(impresora, &error) : informe::imprime(*informe, impresora, &error)))
        msError(error, TituloError);
}

} // namespace informe
