#include "report/VistaPrevia.h"

#include "core/Mensajes.h"
#include "platform/Plataforma.h"
#include "report/Pintor.h"

#include <QComboBox>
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

TFormVistaPrevia::TFormVistaPrevia(const InformePreparado& inf, QWidget* parent)
    : QDialog(parent), informe(inf)
{
    setWindowTitle(inf.titulo.isEmpty() ? QStringLiteral("Vista previa")
                                        : QStringLiteral("Vista previa - %1").arg(inf.titulo));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* barra = new QWidget(this);
    auto* hb = new QHBoxLayout(barra);
    hb->setContentsMargins(4, 2, 4, 2);
    hb->setSpacing(2);
    BPrimera = boton(barra, QStringLiteral("&Primera"), QStringLiteral("Primera página"), QStyle::SP_MediaSkipBackward);
    BAnterior = boton(barra, QStringLiteral("&Anterior"), QStringLiteral("Página anterior (Re Pág)"), QStyle::SP_MediaSeekBackward);
    TxtPagina = new QSpinBox(barra);
    TxtPagina->setRange(1, std::max(1, inf.numeroPaginas()));
    TxtPagina->setToolTip(QStringLiteral("Página que se muestra"));
    TxtPagina->setKeyboardTracking(false);
    LPaginas = new QLabel(QStringLiteral("de %1").arg(inf.numeroPaginas()), barra);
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
    connect(BUltima, &QToolButton::clicked, this, [this] { irAPagina(informe.numeroPaginas() - 1); });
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
    const int n = informe.numeroPaginas();
    actual = std::clamp(indice, 0, std::max(0, n - 1));
    const QSignalBlocker b(TxtPagina);
    TxtPagina->setValue(actual + 1);
    BPrimera->setEnabled(actual > 0);
    BAnterior->setEnabled(actual > 0);
    BSiguiente->setEnabled(actual < n - 1);
    BUltima->setEnabled(actual < n - 1);
    LEstado->setText(QStringLiteral("Página %1 de %2").arg(actual + 1).arg(n));
    pinta();
    Area->verticalScrollBar()->setValue(0);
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
    const double porAncho = hueco.width() / (informe.pagina.ancho / 25.4);
    if (porcentaje == -1)
        return std::max(10.0, porAncho);
    return std::max(10.0, std::min(porAncho, hueco.height() / (informe.pagina.alto / 25.4)));
}

void TFormVistaPrevia::pinta()
{
    if (informe.numeroPaginas() == 0) {
        Hoja->clear();
        return;
    }
    const double ratio = devicePixelRatioF();
    QImage img = imagenPagina(informe, actual, dpiActual() * ratio);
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
        if (e->modifiers() & Qt::ControlModifier) { irAPagina(informe.numeroPaginas() - 1); return; }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(e);
}

void TFormVistaPrevia::guardarPdf(const QString& titulo)
{
    QString nombre = informe.titulo.isEmpty() ? QStringLiteral("Listado") : informe.titulo;
    nombre.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString f = QFileDialog::getSaveFileName(this, titulo.isEmpty() ? TituloGuardar : titulo,
                                                   QDir::homePath() + QLatin1Char('/') + nombre + QStringLiteral(".pdf"),
                                                   QStringLiteral("Documentos PDF (*.pdf);;Todos los ficheros (*)"));
    if (f.isEmpty())
        return;
    QString error;
    if (!escribePdf(informe, f, &error))
        msError(error, TituloError);
}

void TFormVistaPrevia::imprimir()
{
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        guardarPdf(TituloSinImpresora);
        return;
    }
    QPrinter impresora(QPrinter::HighResolution);
    const QString nombre = plataforma::impresoraActual();
    if (!nombre.isEmpty())
        impresora.setPrinterName(nombre);
    impresora.setCopyCount(informe.copias);
    impresora.setFromTo(1, informe.numeroPaginas());
    QPrintDialog d(&impresora, this);
    d.setWindowTitle(QStringLiteral("Imprimir"));
    d.setMinMax(1, informe.numeroPaginas());
    if (d.exec() != QDialog::Accepted)
        return;
    QString error;
    if (!informe::imprime(informe, impresora, &error))
        msError(error, TituloError);
}

} // namespace informe
