#pragma once
// The records' sub-family of the list and edit windows (sales, collections,
// expenses, extras, invoices).
//
// A record list names its record in the delete question by one field (a date,
// a description or the invoice number). A record edit window is laid out from
// a table of rows: date boxes with a calendar, code boxes with a picker and
// the looked-up name beside them, plain boxes, the amount box with its
// pesetas/euros group, a check box and a memo. Aceptar runs the ordered
// checks (the date, then each code through its lookup) with their messages.
#include "ui/UnidadEdicionBase.h"
#include "ui/Selectores.h"
#include "ui/UnidadListaBase.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <functional>

class GrupoMoneda;
class QAbstractButton;
class QLabel;
class QToolButton;

// ------------------------------------------------------------------ lists

// The descriptor with its edit window factory set.
inline DescripcionLista familiaConEdicion(DescripcionLista d, std::function<QDialog*(QWidget*)> fabrica)
{
    d.ventanaEdicion = std::move(fabrica);
    return d;
}

class TFormListaRegistro : public TFormLista {
    Q_OBJECT
public:
    // campoEliminar: the field of the edit table named in the delete question
    // (dates as short dates).
    TFormListaRegistro(DescripcionLista descripcion, QString campoEliminar, QWidget* parent = nullptr);
    // After an accepted Añadir the list stands on the new record.
    void ActNuevoExecute() override;

protected:
    QString nombreAEliminar(motor::Table* t) const override;

private:
    // Re-sorts (fn: the family's sort) without the family's re-read of the
    // list in its old order first, which doubles the time of a big list, and
    // stands again on the record given.
    void ordenarSinRelectura(const std::function<void()>& fn, const QString& codigo);
    QString m_campoEliminar;
};

// --------------------------------------------------------------- edit rows

struct FilaRegistro {
    enum class Tipo { Fecha, Texto, Codigo, Importe, Casilla, Memo };
    Tipo tipo = Tipo::Texto;
    QString control;        // "TxtCodigoCliente"
    QString campo;          // "CodigoCliente"; Importe: the pesetas field
    QString etiqueta;       // "Código Cli&ente:" (Casilla: the box's own text)
    int ancho = 0;          // box width
    // Fecha and Codigo: the picker button ("BSeleccionarCliente").
    QString boton;
    // Codigo: selection mode, the lookup field shown beside the box and
    // checked on accept, the read-only text's name and the accept message.
    int modo = 0;
    QString campoNombre;    // "NombreCliente"
    QString nombreEtiqueta; // "LBCliente"
    QString noExiste;       // "No existe ningún cliente con el código: "
    // Importe: the euro field.
    QString campoEuros;
    int alto = 0;           // Memo
};

struct DescripcionRegistro {
    DescripcionEdicion edicion;
    QList<FilaRegistro> filas;
    // Tables the lookups read, opened on showing ("Comercial", "Cliente", ...).
    QStringList tablasBusqueda;
    // The currency toggle puts the focus in the amount box (collections: no).
    bool cambioEnfoca = true;
    int xEtiqueta = 8, xCaja = 124, anchoEtiqueta = 114;
};

class TFormRegistroG : public TFormEdicion {
    Q_OBJECT
public:
    explicit TFormRegistroG(DescripcionRegistro descripcion, QWidget* parent = nullptr);

    // The box of a row by its control name ("TxtFecha"), and the other widgets.
    TDBEdit* caja(const QString& nombre) const;
    QLabel* nombreBuscado(const QString& nombreEtiqueta) const;
    QAbstractButton* boton(const QString& nombre) const;
    GrupoMoneda* Grupo = nullptr;
    TDBEdit* TxtFecha = nullptr;
    TDBEdit* TxtImporte = nullptr;

    // The pickers: a code (focus the box, choose, write the code and move on)
    // and a date (write the chosen date; the focus stays).
    void seleccionarCodigo(TDBEdit* caja, int modo, bool conNuevo = true);
    void seleccionarFecha(TDBEdit* caja);

protected:
    // Layout helpers, also for members that place their boxes themselves.
    QLabel* ponerEtiqueta(const QString& texto, int x, int y, int ancho);
    TDBEdit* crearCaja(const QString& nombre, const QString& campo, const QRect& r, bool mayusculas = false);
    // A date box with its calendar button at the box's right.
    TDBEdit* crearFecha(const QString& nombre, const QString& campo, const QString& boton, const QRect& r);
    // A code box with its picker button and, when nombreEtiqueta is given, the
    // looked-up name in a read-only text up to xFinNombre. Its accept check
    // (in the order added) is the lookup of campoNombre.
    TDBEdit* crearCodigo(const FilaRegistro& f, const QRect& r, int xFinNombre);
    // Aceptar's checks in order: the date first, then the codes.
    bool comprobarAlAceptar();
    bool antesDeGuardar() override;
    QWidget* focoAlFallar() const override { return TxtFecha; }
    void alMostrarNuevo() override;
    // An amount an older file keeps as a REAL with a fraction of its unit is
    // shown, and stored on accept, as the whole pesetas or cents it rounds to.
    void alMostrarModificar() override;
    void showEvent(QShowEvent* e) override;
    void alMostrarZoom() override;
    // A read-only text showing a lookup field of the record.
    void ponerTextoBuscado(QLabel* texto, const QString& campo) { m_textos.append({texto, campo}); }
    // Refreshes the looked-up texts.
    void mostrarNombres();

    struct Codigo {
        TDBEdit* caja;
        QString campoNombre;
        QString noExiste;
    };
    QList<Codigo> m_codigos;

private:
    void construir();
    void abrirTablasBusqueda();
    DescripcionRegistro m_r;
    QList<QAbstractButton*> m_botonesPicker;
    QList<QPair<QLabel*, QString>> m_textos;
    bool m_releida = false;
    QList<QPair<QPushButton*, QRect>> m_botonesMoneda;
};

// The pesetas/euros group of an amount box: signs and label at its right,
// the "&P/E" button after them. Named LMoneda, IPeseta, IEuro, BCambio.
GrupoMoneda* crearGrupoMoneda(TFormEdicion* w, const QRect& caja, QPushButton*& bCambio);
