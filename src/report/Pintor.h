#pragma once
// Painting prepared pages on any QPainter: the preview, a printer, a PDF file,
// an image. Positions and font sizes follow the millimetres of the page, so
// every device shows the same page at its own resolution.
#include "report/Preparacion.h"

#include <QImage>
#include <QString>

class QPainter;
class QPrinter;

namespace informe {

// Page `indice` (from 0) with its top-left corner at the painter's origin,
// at pxPorMm painter units per millimetre. The white page itself is not filled.
void pintaPagina(QPainter& p, const InformePreparado& r, int indice, double pxPorMm);
// The same at the resolution of the painter's device.
void pintaPagina(QPainter& p, const InformePreparado& r, int indice);

// The page as an image on white, at dpi dots per inch.
QImage imagenPagina(const InformePreparado& r, int indice, double dpi = 150.0);

// Every page into a PDF file of the layout's paper size, written aside and
// renamed into place. False, with a Spanish message in *error, when the file
// cannot be written (a file already there is then left as it was).
bool escribePdf(const InformePreparado& r, const QString& fichero, QString* error = nullptr);

// The pages on a printer set up by the caller (printer, copies, a page range
// chosen in the print dialog); the paper is the layout's. False with a Spanish message when printing cannot start.
bool imprime(const InformePreparado& r, QPrinter& impresora, QString* error = nullptr);

} // namespace informe
