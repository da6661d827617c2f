#include "report/Pintor.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <optional>
#include <vector>

namespace informe {

namespace {

QPageLayout distribucion(const Pagina& pagina)
{
    const bool apaisada = pagina.ancho > pagina.alto;
    const QSizeF tam = apaisada ? QSizeF(pagina.alto, pagina.ancho) : QSizeF(pagina.ancho, pagina.alto);
    return QPageLayout(QPageSize(tam, QPageSize::Millimeter), apaisada ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

double pxPorMmDe(const QPainter& p)
{
    return p.device() ? p.device()->logicalDpiX() / 25.4 : 96.0 / 25.4;
}

// Pages one after another on a painter already begun on a paged device.
// Devices round a font's pixel size (9.33 px becomes 9 at 96 dpi), so a text
// would come out up to 4 % wider or narrower than it was measured. The face is
// stretched back to the width measured on the 720 dpi reference.
QFont fuenteParaDispositivo(const Fuente& fuente, double k, const QPaintDevice* dispositivo)
{
    static const QString Muestra = QStringLiteral("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789");
    const double dpi = dispositivo ? dispositivo->logicalDpiY() : 96.0;
    QFont f = qfont(fuente);
    f.setPointSizeF(fuente.puntos * 25.4 * k / dpi);
    static QImage referencia = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        const int dpm = qRound(720.0 / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    const double deseado = QFontMetricsF(qfont(fuente), &referencia).horizontalAdvance(Muestra) * 25.4 / 720.0 * k;
    const double obtenido = QFontMetricsF(f, dispositivo).horizontalAdvance(Muestra);
    if (obtenido > 0) {
        const int estirado = qRound(100.0 * deseado / obtenido);
        if (estirado != 100)
            f.setStretch(std::clamp(estirado, 50, 200));
    }
    return f;
}

template <class NuevaPagina>
void pintaTodas(QPainter& p, const InformePreparado& r, NuevaPagina&& nueva)
{
    for (int i = 0; i < r.numeroPaginas(); ++i) {
        if (i > 0)
            nueva();
        pintaPagina(p, r, i);
    }
}

} // namespace

void pintaPagina(QPainter& p, const InformePreparado& r, int indice, double k)
{
    p.save();
    std::vector<std::optional<QFont>> fuentes(size_t(r.estilos.size()));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    int estiloActual = -1;
    auto caja = [k](const Item& it) { return QRectF(it.x * k, it.y * k, it.ancho * k, it.alto * k); };
    for (const Item& it : r.itemsDePagina(indice)) {
        const Estilo& e = r.estilos[it.estilo];
        switch (it.tipo) {
        case TipoItem::Texto: {
            if (estiloActual != it.estilo) {
                std::optional<QFont>& f = fuentes[it.estilo];
                if (!f)
                    f = fuenteParaDispositivo(e.fuente, k, p.device());
                p.setFont(*f);
                p.setPen(e.fuente.color);
                estiloActual = it.estilo;
            }
            int flags = Qt::AlignTop | Qt::TextDontClip;
            flags |= e.alineacion == Alineacion::Derecha ? Qt::AlignRight
                   : e.alineacion == Alineacion::Centro  ? Qt::AlignHCenter
                                                         : Qt::AlignLeft;
            flags |= e.ajuste ? Qt::TextWordWrap : Qt::TextSingleLine;
            QRectF c = caja(it);
            if (e.ajuste) {
                // The stretched face may still be a few tenths of a percent
                // wider than measured: a little room keeps the lines breaking
                // where they were measured, so the text never outgrows its band.
                const double holgura = c.width() * 0.01;
                if (e.alineacion == Alineacion::Derecha)
                    c.setLeft(c.left() - holgura);
                else if (e.alineacion == Alineacion::Centro)
                    c.adjust(-holgura / 2, 0, holgura / 2, 0);
                else
                    c.setRight(c.right() + holgura);
            }
            p.drawText(c, flags, r.texto(it));
            break;
        }
        case TipoItem::Imagen: {
            const QImage& img = r.imagenes.at(it.inicio);
            const QRectF c = caja(it);
            if (e.ajustarImagen) {
                p.drawImage(c, img);
            } else {
                // Natural size at 96 dpi, cut to the box.
                const QRectF natural(c.topLeft(), QSizeF(img.width() * 25.4 / 96.0 * k, img.height() * 25.4 / 96.0 * k));
                p.save();
                p.setClipRect(c, Qt::IntersectClip);
                p.drawImage(natural, img);
                p.restore();
            }
            break;
        }
        case TipoItem::Linea:
        case TipoItem::Rectangulo: {
            if (e.grosor > 0) {
                QPen pen(e.colorLinea, std::max(e.grosor * k, 1.0));
                pen.setCapStyle(Qt::SquareCap);
                pen.setJoinStyle(Qt::MiterJoin);
                p.setPen(pen);
            } else {
                p.setPen(Qt::NoPen);
            }
            if (it.tipo == TipoItem::Linea) {
                p.drawLine(QPointF(it.x * k, it.y * k), QPointF((it.x + it.ancho) * k, (it.y + it.alto) * k));
            } else {
                p.setBrush(e.relleno.isValid() ? QBrush(e.relleno) : QBrush(Qt::NoBrush));
                p.drawRect(caja(it));
                p.setBrush(Qt::NoBrush);
            }
            estiloActual = -1; // the pen changed
            break;
        }
        }
    }
    p.restore();
}

void pintaPagina(QPainter& p, const InformePreparado& r, int indice)
{
    pintaPagina(p, r, indice, pxPorMmDe(p));
}

QImage imagenPagina(const InformePreparado& r, int indice, double dpi)
{
    const double k = dpi / 25.4;
    QImage img(qRound(r.pagina.ancho * k), qRound(r.pagina.alto * k), QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter p(&img);
    pintaPagina(p, r, indice, k);
    p.end();
    return img;
}

bool escribePdf(const InformePreparado& r, const QString& fichero, QString* error)
{
    // Written aside and renamed into place: a failure never leaves half a file
    // over one the user had.
    QSaveFile salida(fichero);
    bool bien = salida.open(QIODevice::WriteOnly);
    if (bien) {
        QPdfWriter pdf(&salida);
        pdf.setResolution(600);
        pdf.setPageLayout(distribucion(r.pagina));
        pdf.setTitle(r.titulo);
        pdf.setCreator(QStringLiteral("Provenda"));
        QPainter p;
        bien = p.begin(&pdf);
        if (bien) {
            pintaTodas(p, r, [&] { pdf.newPage(); });
            bien = p.end();
        }
    }
    bien = bien && salida.commit();
    if (!bien && error)
        *error = QStringLiteral("No se puede escribir el fichero '%1'.")
                     .arg(QDir::toNativeSeparators(QFileInfo(fichero).absoluteFilePath()));
    return bien;
}

bool imprime(const InformePreparado& r, QPrinter& impresora, QString* error)
{
    impresora.setFullPage(true);
    impresora.setPageLayout(distribucion(r.pagina));
    impresora.setDocName(r.titulo);
    QPainter p;
    if (!p.begin(&impresora)) {
        if (error)
            *error = QStringLiteral("No se puede imprimir en %1.").arg(impresora.printerName().isEmpty()
                                                                           ? impresora.outputFileName()
                                                                           : impresora.printerName());
        return false;
    }
    int desde = 0, hasta = r.numeroPaginas() - 1;
    if (impresora.printRange() == QPrinter::PageRange && impresora.fromPage() > 0) {
        desde = impresora.fromPage() - 1;
        hasta = std::min(hasta, impresora.toPage() - 1);
    }
    for (int i = desde; i <= hasta; ++i) {
        if (i > desde)
            impresora.newPage();
        pintaPagina(p, r, i);
    }
    p.end();
    return true;
}

} // namespace informe
