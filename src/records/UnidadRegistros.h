#pragma once
// Sales, collections, representative expenses, extras and representative
// invoices: members of the list and edit families. Each list is its
// descriptor (UnidadFamiliaRegistros) with its edit window; the four simple
// edit windows are laid out from their tables of rows, and only the sale
// keeps a departure (its numbering). The invoice window is UnidadGFactura.
#include "records/UnidadRegistroBase.h"

#include <memory>

namespace registro {
class Anuladas;
}

class TFormVenta : public TFormListaRegistro {
    Q_OBJECT
public:
    explicit TFormVenta(QWidget* parent = nullptr);
};

class TFormCobro : public TFormListaRegistro {
    Q_OBJECT
public:
    explicit TFormCobro(QWidget* parent = nullptr);
};

class tformcomercialgasto : public TFormListaRegistro {
    Q_OBJECT
public:
    explicit tformcomercialgasto(QWidget* parent = nullptr);
};

class tFormExtra : public TFormListaRegistro {
    Q_OBJECT
public:
    explicit tFormExtra(QWidget* parent = nullptr);
};

// "Imprimir actual" (key P, before Pesetas) shows the current invoice on its
// own page in the modal print preview.
class tFormFactura : public TFormListaRegistro {
    Q_OBJECT
public:
    explicit tFormFactura(QWidget* parent = nullptr);
    // Nothing happens on an empty list or when the invoice is gone.
    void ActImprimirActualExecute();
    // An invoice in the register is never changed or deleted: Modificar
    // offers a corrective invoice by difference, Eliminar its cancellation.
    void ActModificarExecute() override;
    void ActEliminarExecute() override;

private:
    // The column "Situación" marks the cancelled invoices ("Anulada"), read
    // again each time the list is.
    tFormFactura(std::shared_ptr<registro::Anuladas> anuladas, QWidget* parent);
    std::shared_ptr<registro::Anuladas> m_anuladas;
};

// A new sale is numbered when it is posted: one more than the highest code,
// taken again if another seat posted that code first (the table's unique
// key refuses the second), so two seats adding at once never share a code.
class TFormVentaG : public TFormRegistroG {
    Q_OBJECT
public:
    explicit TFormVentaG(QWidget* parent = nullptr);
protected:
    void alMostrarNuevo() override;
    bool antesDeGuardar() override;
};

class TFormCobroG : public TFormRegistroG {
    Q_OBJECT
public:
    explicit TFormCobroG(QWidget* parent = nullptr);
};

class TFormComercialGastoG : public TFormRegistroG {
    Q_OBJECT
public:
    explicit TFormComercialGastoG(QWidget* parent = nullptr);
};

class TFormExtraG : public TFormRegistroG {
    Q_OBJECT
public:
    explicit TFormExtraG(QWidget* parent = nullptr);
};

