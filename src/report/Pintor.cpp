#include "report/Pintor.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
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

// The faces of a report's styles on one device, made once for all its pages.
struct Fuentes {
    struct Cara {
        QFont fuente;
        QFontMetricsF metricas;
        double base = 0;   // from the top of a line's box to its baseline
        // Each character's advance, measured when a text first uses it (-1 before).
        mutable float latin1[256];
        // Texts measured whole, by text: a listing's names and amounts recur
        // row after row, and shaping one costs thousands of times a lookup.
        mutable QHash<QString, double> anchos;
        double ancho(const QString& t) const
        {
            auto it = anchos.constFind(t);
            if (it != anchos.cend())
                return *it;
            if (anchos.size() >= 20000)   // a cache that stops paying is dropped
                anchos.clear();
            const double w = metricas.horizontalAdvance(t);
            anchos.insert(t, w);
            return w;
        }
        // Whether a text surely fits a width without shaping it: the sum of
        // its characters' own advances is never narrower than the text
        // (kerning narrows pairs), and most texts are far from the edge.
        bool cabeSeguro(QStringView t, double ancho) const
        {
            double suma = 0;
            for (const QChar ch : t) {
                if (ch.unicode() > 255)
                    return false;
                float& a = latin1[ch.unicode()];
                if (a < 0)
                    a = float(metricas.horizontalAdvance(ch));
                suma += a;
            }
            return suma * 1.02 + 1 < ancho;
        }
    };
    std::vector<std::optional<Cara>> caras;
    const QPaintDevice* dispositivo = nullptr;
    double k = 0;

    const Cara& de(const InformePreparado& r, int estilo, double pxPorMm, const QPaintDevice* d)
    {
        if (d != dispositivo || pxPorMm != k) {
            caras.clear();
            dispositivo = d;
            k = pxPorMm;
        }
        if (caras.size() < size_t(r.estilos.size()))
            caras.resize(size_t(r.estilos.size()));
        std::optional<Cara>& c = caras[size_t(estilo)];
        if (!c) {
            const QFont f = fuenteParaDispositivo(r.estilos[estilo].fuente, pxPorMm, d);
            const QFontMetricsF fm(f, d);
            // A top-aligned single line has its baseline an ascent below the top.
            c.emplace(Cara{f, fm, fm.ascent()});
            std::fill(std::begin(c->latin1), std::end(c->latin1), -1.0f);
        }
        return *c;
    }
};

void pintaPaginaCon(QPainter& p, const InformePreparado& r, int indice, double k, Fuentes& fuentes);

} // namespace

QFont fuenteEnDispositivo(const Fuente& fuente, double pxPorMm, const QPaintDevice* dispositivo)
{
    return fuenteParaDispositivo(fuente, pxPorMm, dispositivo);
}

void pintaPagina(QPainter& p, const InformePreparado& r, int indice, double k)
{
    Fuentes fuentes;
    pintaPaginaCon(p, r, indice, k, fuentes);
}

namespace {

// A text with nothing a text layout would treat specially (line breaks,
// tabs, mnemonics, spaces at either end that alignment would drop).
bool sencillo(QStringView t)
{
    if (t.isEmpty() || t.front().isSpace() || t.back().isSpace())
        return false;
    for (const QChar ch : t)
        if (ch == u'\n' || ch == u'\r' || ch == u'\t' || ch == u'&' || ch == QChar::LineSeparator
            || ch == QChar::ParagraphSeparator)
            return false;
    return true;
}

void pintaPaginaCon(QPainter& p, const InformePreparado& r, int indice, double k, Fuentes& fuentes)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    int estiloActual = -1;
    auto caja = [k](const Item& it) { return QRectF(it.x * k, it.y * k, it.ancho * k, it.alto * k); };
    for (const Item& it : r.itemsDePagina(indice)) {
        const Estilo& e = r.estilos[it.estilo];
        switch (it.tipo) {
        case TipoItem::Texto: {
            const Fuentes::Cara& cara = fuentes.de(r, it.estilo, k, p.device());
            if (estiloActual != it.estilo) {
                p.setFont(cara.fuente);
                p.setPen(e.fuente.color);
                estiloActual = it.estilo;
            }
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
            const QString texto = r.texto(it);
            // A text on one line is drawn at its baseline rather than laid
            // out in its box (the layout is most of the cost of a long
            // listing's PDF): the very same place, a wrapped text that fits
            // its box on one line included.
            if (sencillo(texto)) {
                const bool alineado = e.alineacion != Alineacion::Izquierda;
                const bool mide = alineado || (e.ajuste && !cara.cabeSeguro(texto, c.width()));
                const double ancho = mide ? cara.ancho(texto) : 0;
                if (!e.ajuste || !mide || ancho < c.width() - 0.5) {
                    const double x = e.alineacion == Alineacion::Derecha ? c.right() - ancho
                                   : e.alineacion == Alineacion::Centro  ? c.left() + (c.width() - ancho) / 2
                                                                         : c.left();
                    p.drawText(QPointF(x, c.top() + cara.base), texto);
                    break;
                }
            }
            int flags = Qt::AlignTop | Qt::TextDontClip;
            flags |= e.alineacion == Alineacion::Derecha ? Qt::AlignRight
                   : e.alineacion == Alineacion::Centro  ? Qt::AlignHCenter
                                                         : Qt::AlignLeft;
            flags |= e.ajuste ? Qt::TextWordWrap : Qt::TextSingleLine;
            p.drawText(c, flags, texto);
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

} // namespace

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

// Written aside and renamed into place: a failure never leaves half a file
// over one the user had.
struct EscritorPdf::Impl {
    QString fichero;
    QSaveFile salida;
    std::unique_ptr<QPdfWriter> pdf;
    QPainter p;
    Fuentes fuentes;
    bool abierto = false;
    bool bien = true;
    int paginas = 0;

    explicit Impl(const QString& f) : fichero(f), salida(f) {}
};

EscritorPdf::EscritorPdf(const QString& fichero) : d(std::make_unique<Impl>(fichero)) {}

EscritorPdf::~EscritorPdf()
{
    if (d->p.isActive())
        d->p.end();
    d->salida.cancelWriting();
}

void EscritorPdf::abre(const InformePreparado& r)
{
    if (d->abierto)
        return;
    d->abierto = true;
    d->bien = d->salida.open(QIODevice::WriteOnly);
    if (!d->bien)
        return;
    d->pdf = std::make_unique<QPdfWriter>(&d->salida);
    d->pdf->setResolution(600);
    d->pdf->setPageLayout(distribucion(r.pagina));
    d->pdf->setTitle(r.titulo);
    d->pdf->setCreator(QStringLiteral("Provenda"));
    d->bien = d->p.begin(d->pdf.get());
}

void EscritorPdf::pagina(const InformePreparado& r, int indice)
{
    abre(r);
    if (!d->bien)
        return;
    if (d->paginas > 0)
        d->pdf->newPage();
    pintaPaginaCon(d->p, r, indice, pxPorMmDe(d->p), d->fuentes);
    ++d->paginas;
}

int EscritorPdf::paginas() const { return d->paginas; }

bool EscritorPdf::cierra(QString* error)
{
    bool bien = d->abierto && d->bien;
    if (d->p.isActive())
        bien = d->p.end() && bien;
    bien = bien && d->salida.commit();
    if (!bien && error)
        *error = QStringLiteral("No se puede escribir el fichero '%1'.")
                     .arg(QDir::toNativeSeparators(QFileInfo(d->fichero).absoluteFilePath()));
    return bien;
}

bool escribePdf(const InformePreparado& r, const QString& fichero, QString* error)
{
    EscritorPdf pdf(fichero);
    pdf.abre(r);
    for (int i = 0; i < r.numeroPaginas(); ++i)
        pdf.pagina(r, i);
    return pdf.cierra(error);
}

QPageLayout distribucionPagina(const Pagina& pagina)
{
    return distribucion(pagina);
}

void pintaPaginas(QPainter& p, QPagedPaintDevice& dispositivo, const InformePreparado& r, int desde, int hasta)
{
    Fuentes fuentes;
    for (int i = desde; i <= hasta; ++i) {
        if (i > desde)
            dispositivo.newPage();
        pintaPaginaCon(p, r, i, pxPorMmDe(p), fuentes);
    }
}

} // namespace informe
