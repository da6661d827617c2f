#pragma once
// The invoice edit window: a member of the records' edit sub-family with its
// own areas (top bar, representative, company, concept, amounts). The
// company's data is copied on a new invoice; the VAT percentage follows the
// representative's VAT flag; calcularTotal keeps withholding, VAT and total
// in step with the base in the currency shown, whenever a percentage or an
// amount changes and again on accept.
#include "records/UnidadRegistroBase.h"
#include "registro/Registro.h"

#include <optional>

class QGroupBox;

class TFormFacturaG : public TFormRegistroG {
    Q_OBJECT
public:
    explicit TFormFacturaG(QWidget* parent = nullptr);

    TDBEdit* TxtCodigoComercial = nullptr;
    TDBEdit* TxtBaseImponible = nullptr;
    TDBEdit* DBEdit12 = nullptr;            // PorcentajeRetencion
    TDBEdit* TxtImporteRetencion = nullptr;
    TDBEdit* DBEdit9 = nullptr;             // PorcentajeIVA
    TDBEdit* TxtImporteIVA = nullptr;
    TDBMemo* DBMemo1 = nullptr;             // Concepto
    QGroupBox* GComercial = nullptr;
    QGroupBox* GEmpresa = nullptr;

    void calcularTotal();
    void TxtCodigoComercialExit();
    void BSeleccionarClick() override;

    // A new invoice that corrects a registered one by difference (type R):
    // set before showing; the representative and concept are proposed.
    void ponerRectificada(const registro::IDFactura& original, const QString& codigoComercial);

    // The percentages a new invoice proposes (the settings, else 14 and 2.5).
    static double porcentajeIVA();
    static double porcentajeRetencion();

protected:
    void alMostrarNuevo() override;
    bool antesDeGuardar() override;
    // A new invoice in the register is written with its record in one commit.
    void grabar() override;

private:
    std::optional<registro::IDFactura> m_rectificada;
    QString m_comercialRectificada;
    void copiarEmpresa();
    void derivarMoneda(double cambio);
};
