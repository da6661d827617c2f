#pragma once
// Clients, devices, bonus types and users: members of the list and edit
// families. Each list is its descriptor (UnidadFamiliaMaestros) with its edit
// window; each edit window lays out its boxes and keeps its departures.
#include "ui/UnidadEdicionBase.h"
#include "ui/UnidadListaBase.h"

class GrupoMoneda;
class QCheckBox;
class QLineEdit;

class TFormCliente : public TFormLista {
    Q_OBJECT
public:
    explicit TFormCliente(QWidget* parent = nullptr);
};

class TFormAparato : public TFormLista {
    Q_OBJECT
public:
    explicit TFormAparato(QWidget* parent = nullptr);
};

class TFormPlus : public TFormLista {
    Q_OBJECT
public:
    explicit TFormPlus(QWidget* parent = nullptr);
};

// Users live in the master folder; no Zoom; deleted by their own rules.
class TFormUsuarios : public TFormLista {
    Q_OBJECT
public:
    explicit TFormUsuarios(QWidget* parent = nullptr);
    void ActEliminarExecute() override;
protected:
    void antesDeMostrar() override;
    void antesDeOrdenar() override;
};

class TFormClienteG : public TFormEdicion {
    Q_OBJECT
public:
    explicit TFormClienteG(QWidget* parent = nullptr);
    TDBEdit* DBEdit4 = nullptr;     // Direccion
    TDBEdit* DBEdit5 = nullptr;     // Poblacion
    TDBEdit* DBEdit6 = nullptr;     // Provincia
    TDBEdit* TxtCP = nullptr;
    TDBEdit* TxtTelefono = nullptr; // Telefono1
    TDBEdit* DBEdit2 = nullptr;     // Telefono2
    TDBEdit* DBEdit1 = nullptr;     // EMail
    TDBMemo* DBMemo1 = nullptr;
};

class TFormAparatoG : public TFormEdicion {
    Q_OBJECT
public:
    explicit TFormAparatoG(QWidget* parent = nullptr);
    TDBEdit* TxtImporteComision = nullptr;
    TDBEdit* TxtImporteVenta = nullptr;
    TDBEdit* TxtImporteCompra = nullptr;
    TDBCheckBox* DBCheckBox1 = nullptr;   // Plus
    TDBMemo* DBMemo1 = nullptr;
    GrupoMoneda* Grupo = nullptr;         // commission
    GrupoMoneda* Grupo2 = nullptr;        // sale
    GrupoMoneda* Grupo3 = nullptr;        // purchase
protected:
    void alMostrarNuevo() override;
};

class TFormPlusG : public TFormEdicion {
    Q_OBJECT
public:
    explicit TFormPlusG(QWidget* parent = nullptr);
    TDBEdit* DBEdit1 = nullptr;   // NVentasD
    TDBEdit* DBEdit3 = nullptr;   // NVentasH
    TDBEdit* TxtImporte = nullptr;
    GrupoMoneda* Grupo = nullptr;
};

// The password box is bound to nothing: the stored value is a hash and is
// never shown. Typed, it replaces the password (stored hashed); left empty,
// the password stays; "Sin contraseña" ticked clears it.
class TFormUsuarioG : public TFormEdicion {
    Q_OBJECT
public:
    explicit TFormUsuarioG(QWidget* parent = nullptr);
    TDBComboBox* TxtTipo = nullptr;
    QLineEdit* DBEdit5 = nullptr;         // password
    QCheckBox* OpSinClave = nullptr;
    static QStringList tipos();
protected:
    void alMostrarNuevo() override;
    void alMostrarModificar() override;
    bool antesDeGuardar() override;
};
