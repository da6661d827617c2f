/*
 * Prints a prepared report through a QPrinter. imprime hands imprimePaginas a callback that paints
 * a page range; imprimePaginas sets up the page, opens the painter and decides which pages to
 * paint.
 */
#include "report/Pintor.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace informe {

bool imprime(const InformePreparado& r, QPrinter& impresora, QString* error)
{
    return imprimePaginas(impresora, r.pagina, r.titulo, r.numeroPaginas(),
                          [&](QPainter& p, int desde, int hasta) { pintaPaginas(p, impresora, r, desde, hasta); },
                          error);
}

bool imprimePaginas(QPrinter& impresora, const Pagina& hoja, const QString& titulo, int paginas,
                    const std::function<void(QPainter&, int, int)>& pinta, QString* error)
{
    impresora.setFullPage(true);
    impresora.setPageLayout(distribucionPagina(hoja));
    impresora.setDocName(titulo);
    QPainter p;
    if (!p.begin(&impresora)) {
        if (error)
            *error = QStringLiteral("No se puede imprimir en %1.").arg(impresora.printerName().isEmpty()
                                                                           ? impresora.outputFileName()
                                                                           : impresora.printerName());
        return false;
    }
    int desde = 0, hasta = paginas - 1;
    // The dialog numbers pages from 1; the range becomes 0-based and stops at the last page, so
    // pages 3 to 99 of 5 paint indices 2 to 4.
    if (impresora.printRange() == QPrinter::PageRange && impresora.fromPage() > 0) {
        desde = impresora.fromPage() - 1;
        hasta = std::min(hasta, impresora.toPage() - 1);
    }
    pinta(p, desde, hasta);
    p.end();
    return true;
}

} // namespace informe
