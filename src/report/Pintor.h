#pragma once
// Painting prepared pages on any QPainter: the preview, a printer, a PDF file,
// an image. Positions and font sizes follow the millimetres of the page, so
// every device shows the same page at its own resolution.
#include "report/Preparacion.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class QPageLayout;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QPrinter;

namespace informe {

// Page `indice` (from 0) with its top-left corner at the painter's origin,
// at pxPorMm painter units per millimetre. The white page itself is not filled.
void pintaPagina(QPainter& p, const InformePreparado& r, int indice, double pxPorMm);
// The same at the resolution of the painter's device.
void pintaPagina(QPainter& p, const InformePreparado& r, int indice);

// The face a text of that font is drawn with on a device at pxPorMm device
// units per millimetre: stretched so it is as wide as it was measured.
QFont fuenteEnDispositivo(const Fuente& fuente, double pxPorMm, const QPaintDevice* dispositivo);

// The page as an image on white, at dpi dots per inch.
QImage imagenPagina(const InformePreparado& r, int indice, double dpi = 150.0);

// Every page into a PDF file of the layout's paper size, written aside and
// renamed into place. False, with a Spanish message in *error, when the file
// cannot be written (a file already there is then left as it was).
bool escribePdf(const InformePreparado& r, const QString& fichero, QString* error = nullptr);

// A PDF file written page by page while a listing is prepared (see
// OpcionesPreparacion::porPagina): nothing but the page being drawn is held.
// Written aside and renamed into place by cierra(); destroyed without it,
// nothing is left and a file already there stays as it was.
class EscritorPdf {
public:
    explicit EscritorPdf(const QString& fichero);
    ~EscritorPdf();
    EscritorPdf(const EscritorPdf&) = delete;
    EscritorPdf& operator=(const EscritorPdf&) = delete;
    // The paper and the title of r; the first page opens the file itself.
    void abre(const InformePreparado& r);
    void pagina(const InformePreparado& r, int indice);
    int paginas() const;
    // False, with a Spanish message in *error, when the file cannot be written.
    bool cierra(QString* error = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The layout's paper, whole page and no margins, for a paged device.
QPageLayout distribucionPagina(const Pagina& pagina);
// Pages desde..hasta (from 0) on a painter begun on a paged device, a new page
// between each, at the device's resolution.
void pintaPaginas(QPainter& p, QPagedPaintDevice& dispositivo, const InformePreparado& r, int desde, int hasta);

// The pages on a printer set up by the caller (printer, copies, a page range
// chosen in the print dialog); the paper is the layout's. False with a Spanish message when printing cannot start.
// Defined with the preview (provenda_report_vista): printers need Qt's print
// support, which the widget-free tools do not link.
bool imprime(const InformePreparado& r, QPrinter& impresora, QString* error = nullptr);
// The same for pages painted by the caller: `pinta` paints pages desde..hasta
// (from 0, a new page between each) of the `paginas` there are.
bool imprimePaginas(QPrinter& impresora, const Pagina& hoja, const QString& titulo, int paginas,
                    const std::function<void(QPainter&, int desde, int hasta)>& pinta, QString* error = nullptr);

} // namespace informe
