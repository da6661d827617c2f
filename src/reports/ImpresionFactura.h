#pragma once
// The printed invoice: one framed page per invoice, with the company's data
// and logo, the representative's boxes, the concept and the totals row.
#include "report/Preparacion.h"

#include <QImage>
#include <optional>

namespace informes {

// The layout as designed, without logo or registration line.
informe::Informe LImpresion();
// The company's part that is not on the invoice record: its logo (stretched
// to the box when ajustar) and its registration line.
void ponEmpresa(informe::Informe& inf, const QImage& logo, bool ajustar, const QString& inscripcion);

// The invoice numbered `numero` of the open company, prepared from the data
// module's invoice table (located on it) and its company record; nothing when
// there is no such invoice.
std::optional<informe::InformePreparado> prepararFactura(const QString& numero,
                                                         const informe::OpcionesPreparacion& opciones = {});

} // namespace informes
