#pragma once
// The printed invoice: one framed page per invoice, with the company's data
// and logo, the representative's boxes, the concept and the totals row.
#include "report/Preparacion.h"

#include <QImage>
#include <QRectF>
#include <optional>

namespace informes {

// The layout as designed, without logo or registration line.
informe::Informe LImpresion();
// The company's part that is not on the invoice record: its logo (stretched
// to the box when ajustar) and its registration line.
void ponEmpresa(informe::Informe& inf, const QImage& logo, bool ajustar, const QString& inscripcion);

// A registered invoice's QR block at the top left, where the logo was:
// "QR tributario:", the symbol (38 mm with its quiet zone), "VERI*FACTU"
// under it when the records are sent; the representative's and concept's
// boxes move down to make room. anulada adds "ANULADA" under the title.
void ponQr(informe::Informe& inf, const QImage& qr, bool veriFactu, bool anulada);
// The QR's place on the page, in mm from the band's top left (tests).
QRectF rectanguloQr();

// The invoice numbered `numero` of the open company, prepared from the data
// module's invoice table (located on it) and its company record; nothing when
// there is no such invoice.
std::optional<informe::InformePreparado> prepararFactura(const QString& numero,
                                                         const informe::OpcionesPreparacion& opciones = {});

} // namespace informes
