#pragma once
// The one way layouts put elements on a band. A layout names each element,
// places it in its own unit (millimetres, or pixels at 96 dpi for a layout
// measured on screen) and sets only what differs from the defaults:
//
//   Trazo t(banda);
//   t.texto(QStringLiteral("LFecha"), 0, 1, QStringLiteral("Fecha")).ancho(15).fuente(fuente(8, true));
//   t.campo(QStringLiteral("DImporte"), 168, 0.3, QStringLiteral("Importe")).ancho(22).derecha();
//
// Texts of every kind (captions, fields, expressions, system data) follow
// their text until given a width; pictures, boxes and rules are given theirs
// when added. No widgets here.
#include "report/Informe.h"

namespace informe {

Fuente fuente(double puntos, bool negrita = false, const QColor& color = Qt::black);

enum class Unidad : quint8 { Milimetros, Pixeles };

// One element just added, to be set further. Valid until the band gets its
// next element.
class Pieza {
public:
    Pieza(Elemento& elemento, Unidad unidad) : m_e(elemento), m_unidad(unidad) {}

    Pieza& ancho(double v);   // a text's box: it no longer follows the text
    Pieza& alto(double v);
    Pieza& grosor(double v);  // the pen of a box or a rule
    Pieza& fuente(const Fuente& f);
    Pieza& alinea(Alineacion a);
    Pieza& derecha() { return alinea(Alineacion::Derecha); }
    Pieza& centro() { return alinea(Alineacion::Centro); }
    Pieza& estira(bool estirar = true);
    Pieza& texto(const QString& t);
    Pieza& mascara(const QString& m);
    Pieza& relleno(const QColor& c);
    Pieza& imagen(const QImage& imagen, bool ajustar);

    Elemento& elemento() { return m_e; }

private:
    Elemento& m_e;
    Unidad m_unidad;
};

// Adds elements to one band, its numbers in one unit.
class Trazo {
public:
    explicit Trazo(Banda& banda, Unidad unidad = Unidad::Milimetros) : m_banda(&banda), m_unidad(unidad) {}
    // Appends the band to the layout and draws on it there: held by its place,
    // so the layout may take more bands meanwhile.
    Trazo(Informe& informe, Banda banda, Unidad unidad = Unidad::Milimetros);

    Pieza texto(const QString& nombre, double x, double y, const QString& texto = {});
    Pieza campo(const QString& nombre, double x, double y, const QString& campo);
    Pieza expresion(const QString& nombre, double x, double y, const QString& expresion, const QString& mascara = {});
    Pieza sistema(const QString& nombre, double x, double y, DatoSistema dato);
    Pieza imagen(const QString& nombre, double x, double y, double ancho, double alto);
    Pieza caja(const QString& nombre, double x, double y, double ancho, double alto);
    // A horizontal rule.
    Pieza linea(const QString& nombre, double x, double y, double ancho);

    Banda& banda() { return m_informe ? m_informe->bandas[m_indice] : *m_banda; }
    double mm(double v) const;

private:
    Pieza agrega(const QString& nombre, TipoElemento tipo, double x, double y);

    Banda* m_banda = nullptr;
    Informe* m_informe = nullptr;
    qsizetype m_indice = 0;
    Unidad m_unidad;
};

// A unit's number in millimetres.
double enMm(double v, Unidad unidad);

} // namespace informe
