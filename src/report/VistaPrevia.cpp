#include "report/VistaPrevia.h"

#include "core/Errores.h"
#include "core/Mensajes.h"
#include "platform/Plataforma.h"
#include "report/Pintor.h"

#include <QComboBox>
#include <QDataStream>
#include <QPageLayout>
#include <QPainter>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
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

namespace informe {

const QString TFormVistaPrevia::TituloGuardar = QStringLiteral("Guardar como PDF...");
const QString TFormVistaPrevia::TituloSinImpresora =
    QStringLiteral("No hay ninguna impresora instalada: imprimir en un fichero PDF...");

namespace {

const QString TituloError = QStringLiteral("Vista previa...");

struct OpcionZoom {
    const char* texto;
    int porcentaje;
};
const OpcionZoom Zooms[] = {{"Página completa", 0}, {"Ancho de página", -1}, {"50 %", 50}, {"75 %", 75},
                            {"100 %", 100},          {"150 %", 150},          {"200 %", 200}};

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

PaginasGuardadas::PaginasGuardadas() : m_fichero(QDir::tempPath() + QStringLiteral("/provenda-vista-XXXXXX")) {}

PaginasGuardadas::~PaginasGuardadas() = default;

void PaginasGuardadas::agrega(const InformePreparado& r, int indice)
{
    auto fallo = [this] {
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
    // The page's own items, texts and pictures, renumbered from 0.
    const std::span<const Item> deLaPagina = r.itemsDePagina(indice);
    std::vector<Item> items(deLaPagina.begin(), deLaPagina.end());
    QString textos;
    QList<QImage> imagenes;
    for (Item& it : items) {
        if (it.tipo == TipoItem::Texto) {
            const qint32 inicio = qint32(textos.size());
            textos += QStringView(r.textos).mid(it.inicio, it.largo);
            it.inicio = inicio;
        } else if (it.tipo == TipoItem::Imagen) {
            imagenes << r.imagenes.at(it.inicio);
            it.inicio = qint32(imagenes.size() - 1);
        }
    }
    QByteArray plano;
    {
        QDataStream s(&plano, QIODevice::WriteOnly);
        s << qint32(items.size());
        s.writeRawData(reinterpret_cast<const char*>(items.data()), int(items.size() * sizeof(Item)));
        s << textos << imagenes;
    }
    const QByteArray z = qCompress(plano, 1);
    const qint64 desde = m_paginas.empty() ? 0 : m_paginas.back().desde + m_paginas.back().largo;
    if (!m_fichero.seek(desde) || m_fichero.write(z) != z.size())
        throw fallo();
    m_paginas.push_back({desde, qint32(z.size())});
}

const InformePreparado& PaginasGuardadas::pagina(int indice) const
{
    if (indice == m_indiceActual || indice < 0 || indice >= numeroPaginas())
        return m_actual;
    const Guardada& g = m_paginas[size_t(indice)];
    m_fichero.flush();
    QByteArray z;
    if (m_fichero.seek(g.desde))
        z = m_fichero.read(g.largo);
    const QByteArray plano = qUncompress(z);
    m_actual = m_comun;
    QDataStream s(plano);
    qint32 n = 0;
    s >> n;
    if (n > 0 && plano.size() >= qsizetype(sizeof(qint32) + size_t(n) * sizeof(Item))) {
        m_actual.items.resize(size_t(n));
        s.readRawData(reinterpret_cast<char*>(m_actual.items.data()), int(size_t(n) * sizeof(Item)));
    }
    s >> m_actual.textos >> m_actual.imagenes;
    if (s.status() != QDataStream::Ok) {
        // Not what was written (the scratch file was touched): an empty page rather than stray items.
        m_actual.items.clear();
        m_actual.textos.clear();
        m_actual.imagenes.clear();
    }
    m_actual.paginas = {{0, qint32(m_actual.items.size())}};
    m_indiceActual = indice;
    return m_actual;
}

bool PaginasGuardadas::escribePdf(const QString& fichero, QString* error) const
{
    EscritorPdf pdf(fichero);
    pdf.abre(m_comun);
    for (int i = 0; i < numeroPaginas(); ++i)
        pdf.pagina(pagina(i), 0);
    return pdf.cierra(error);
}

bool PaginasGuardadas::imprime(QPrinter& impresora, QString* error) const
{
    // The paper of the layout, as imprime() sets it.
    const Pagina& hoja = m_comun.pagina;
    const bool apaisada = hoja.ancho > hoja.alto;
    const QSizeF tam = apaisada ? QSizeF(hoja.alto, hoja.ancho) : QSizeF(hoja.ancho, hoja.alto);
    impresora.setFullPage(true);
    impresora.setPageLayout(QPageLayout(QPageSize(tam, QPageSize::Millimeter),
                                        apaisada ? QPageLayout::Landscape : QPageLayout::Portrait,
                                        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    impresora.setDocName(m_comun.titulo);
    QPainter p;
    if (!p.begin(&impresora)) {
        if (error)
            *error = QStringLiteral("No se puede imprimir en %1.").arg(impresora.printerName().isEmpty()
                                                                           ? impresora.outputFileName()
                                                                           : impresora.printerName());
        return false;
    }
    int desde = 0, hasta = numeroPaginas() - 1;
    if (impresora.printRange() == QPrinter::PageRange && impresora.fromPage() > 0) {
        desde = impresora.fromPage() - 1;
        hasta = std::min(hasta, impresora.toPage() - 1);
    }
    for (int i = desde; i <= hasta; ++i) {
        if (i > desde)
            impresora.newPage();
        pintaPagina(p, pagina(i), 0);
    }
    p.end();
    return true;
}

qint64 PaginasGuardadas::bytes() const
{
    return m_actual.bytes() + qint64(m_paginas.capacity() * sizeof(Guardada));
}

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

std::pair<const InformePreparado*, int> TFormVistaPrevia::hoja(int indice) const
{
    if (guardadas)
        return {&guardadas->pagina(indice), 0};
    return {informe, indice};
}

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
    TxtPagina->setRange(1, std::max(1, numeroPaginas()));
    TxtPagina->setToolTip(QStringLiteral("Página que se muestra"));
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
    connect(TxtPagina, &QSpinBox::valueChanged, this, [this](int v) { irAPagina(v - 1); });
    connect(CZoom, &QComboBox::activated, this, [this](int i) { ponZoom(CZoom->itemData(i).toInt()); });
    connect(BImprimir, &QToolButton::clicked, this, [this] { imprimir(); });
    connect(BGuardar, &QToolButton::clicked, this, [this] { guardarPdf(); });
    connect(BCerrar, &QToolButton::clicked, this, &QDialog::reject);

    const QRect pantalla = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    resize(std::min(pantalla.width() - 40, 1000), std::min(pantalla.height() - 60, 900));
    CZoom->setCurrentIndex(1);
    irAPagina(0);
}

void TFormVistaPrevia::irAPagina(int indice)
{
    actual = std::clamp(indice, 0, std::max(0, numeroPaginas() - 1));
    ponBotones();
    pinta();
    Area->verticalScrollBar()->setValue(0);
}

void TFormVistaPrevia::ponBotones()
{
    const int n = numeroPaginas();
    const QSignalBlocker b(TxtPagina);
    TxtPagina->setRange(1, std::max(1, n));
    TxtPagina->setValue(actual + 1);
    LPaginas->setText(QStringLiteral("de %1").arg(n));
    BPrimera->setEnabled(actual > 0);
    BAnterior->setEnabled(actual > 0);
    BSiguiente->setEnabled(actual < n - 1);
    BUltima->setEnabled(actual < n - 1);
    BImprimir->setEnabled(!m_preparando);
    BGuardar->setEnabled(!m_preparando);
    LEstado->setText(m_preparando ? QStringLiteral("Página %1 de %2 (preparando el listado...)").arg(actual + 1).arg(n)
                                  : QStringLiteral("Página %1 de %2").arg(actual + 1).arg(n));
}

void TFormVistaPrevia::ponPreparando(bool si)
{
    const bool termina = m_preparando && !si;
    m_preparando = si;
    paginasNuevas();
    if (termina)
        emit preparada();
}

void TFormVistaPrevia::paginasNuevas()
{
    // The page shown stays; the first one is drawn when it comes.
    ponBotones();
    if (pintada < 0 && numeroPaginas() > 0)
        pinta();
}

void TFormVistaPrevia::done(int r)
{
    if (m_preparando)
        m_abandonada = true;
    QDialog::done(r);
}

void TFormVistaPrevia::ponZoom(int p)
{
    porcentaje = p;
    for (int i = 0; i < CZoom->count(); ++i)
        if (CZoom->itemData(i).toInt() == p)
            CZoom->setCurrentIndex(i);
    pinta();
}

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

void TFormVistaPrevia::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    if (porcentaje <= 0)
        pinta();
}

void TFormVistaPrevia::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    pinta();
}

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
    if (!(guardadas ? guardadas->escribePdf(f, &error) : escribePdf(*informe, f, &error)))
        msError(error, TituloError);
}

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
