#include "report/Pintor.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace informe {

bool imprime(const InformePreparado& r, QPrinter& impresora, QString* error)
{
    impresora.setFullPage(true);
    impresora.setPageLayout(distribucionPagina(r.pagina));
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
    pintaPaginas(p, impresora, r, desde, hasta);
    p.end();
    return true;
}

} // namespace informe
