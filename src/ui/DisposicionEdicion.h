#pragma once
// Places an edit window's labelled boxes on fixed coordinates. The boxes are
// created in tab order; each label gets its box as buddy (its accelerator
// focuses the box) and sits 3 pixels lower, so that the texts line up.
#include "ui/ControlesDatos.h"

#include <QList>
#include <QPair>
#include <QRect>
#include <QString>

class GrupoMoneda;
class QLabel;
class QPushButton;
class TFormEdicion;
namespace motor {
class Table;
}

class DisposicionEdicion {
public:
    DisposicionEdicion(TFormEdicion* w, const QString& tablaEsquema, int xEtiqueta, int xCaja, int anchoEtiqueta);
    static constexpr int Alto = 21;

    // A label for a box whose top is at y.
    static QLabel* etiqueta(QWidget* padre, const QString& texto, int x, int y, int ancho);
    // The named edit box of a schema field (a plain box when the field is
    // shown otherwise); the caller places it and binds it.
    static TDBEdit* cajaDeCampo(QWidget* padre, const QString& tablaEsquema, const QString& campo,
                                const QString& nombre);

    QLabel* etiqueta(const QString& texto, int x, int y, int ancho) { return etiqueta(padre(), texto, x, y, ancho); }
    // A box for a schema field with its label at the left margin, or at
    // xEtiqueta when given (a second box on the same row).
    TDBEdit* caja(const QString& nombre, const QString& campo, const QString& texto, int y, int ancho,
                  bool mayusculas = false, int x = -1, int xEtiqueta = -1, int anchoEtiqueta = -1);
    // The Observacion memo with its label.
    TDBMemo* memo(const QString& texto, int y, int ancho, int alto);
    // Aceptar and Cancelar at the bottom right of a window ancho wide.
    void botones(int ancho, int y, const QString& pistaAceptar = QStringLiteral("Valida las modificaciones"));
    // The small button beside the code box that opens the selection window.
    void seleccion(int y, const QString& pista);
    // A pesetas/euros group for one box: its signs and label right of the
    // box, its P/E button after them. sufijo names the widgets ("", "2", "3").
    GrupoMoneda* moneda(TDBEdit* caja, const QString& pesetas, const QString& euros, const QString& sufijo,
                        const QString& textoBoton);
    // The P/E buttons come after Aceptar and Cancelar in the tab order.
    void colocarBotonesMoneda();

private:
    QWidget* padre() const;
    TFormEdicion* m_w;
    motor::Table* m_t;
    QString m_tabla;
    int m_xl, m_xc, m_al;
    QList<QPair<QPushButton*, QRect>> m_botonesMoneda;
};
