#pragma once
// Banded report layouts as data: page set-up in millimetres, bands in their
// kinds and elements with position, width, alignment and font. A listing
// builds its layout, re-captions or re-binds named elements, then prepares
// it over a dataset (Preparacion.h). No widgets here.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>

namespace informe {

// Millimetres from the other units layouts are measured in.
inline double mmDePixeles(double px, double dpi = 96.0) { return px * 25.4 / dpi; }
inline double mmDePulgadas(double pulgadas) { return pulgadas * 25.4; }

// Centro: the text centred in its box; an auto-size element centred on the band.
enum class Alineacion : quint8 { Izquierda, Derecha, Centro };

// In the order bands appear on a page.
enum class TipoBanda : quint8 { CabeceraPagina, Titulo, CabeceraColumnas, Detalle, Resumen, PiePagina };
QString nombreTipo(TipoBanda tipo);

enum class TipoElemento : quint8 { Texto, Campo, Expresion, Sistema, Imagen, Rectangulo, Linea };
enum class DatoSistema : quint8 { Titulo, FechaHora, Pagina };

struct Fuente {
    QString familia = QStringLiteral("Arial");
    double puntos = 10.0;
    bool negrita = false;
    bool cursiva = false;
    bool subrayada = false;
    QColor color = Qt::black;
    bool operator==(const Fuente&) const = default;
};

// The installed face a layout family is drawn with: layouts are measured in
// Arial and Arial Narrow, drawn with their metric twins so texts fit as designed.
QString familiaReal(const QString& familia);
QFont qfont(const Fuente& fuente);

struct Elemento {
    QString nombre;
    TipoElemento tipo = TipoElemento::Texto;
    // Millimetres from the band's top-left corner. alto 0: one line of the font
    // (texts) or the band's height less the top (pictures, rectangles).
    double izquierda = 0, arriba = 0, ancho = 0, alto = 0;
    Alineacion alineacion = Alineacion::Izquierda;
    Fuente fuente;
    QString texto;       // Texto: the caption; Sistema Pagina: the prefix ("Página: ")
    QString campo;       // Campo: field name, matched regardless of case; Imagen: a picture field
    QString expresion;   // Expresion: IF, COUNT, SUM, field references, literals, + - * /
    QString mascara;     // numbers: "#,##0.00;-#,##0.00;0" style display mask
    DatoSistema dato = DatoSistema::Titulo;
    bool estirar = false;     // wraps long text downward; the band grows with it
    bool autoTamano = false;  // the width follows the text; right-aligned keeps its right edge
    QImage imagen;            // Imagen: a fixed picture (a picture field wins when set)
    bool ajustarImagen = false; // stretched to the box; else natural size at 96 dpi, clipped
    double grosor = 0.2;      // Linea, Rectangulo: pen in mm (0: no outline)
    QColor colorLinea = Qt::black;
    QColor relleno;           // Rectangulo: fill (invalid: none)

    bool esTexto() const { return tipo <= TipoElemento::Sistema; }
};

struct Banda {
    QString nombre;
    TipoBanda tipo = TipoBanda::Detalle;
    double alto = 0;             // mm; the band grows to hold its stretched texts
    bool lineaArriba = false;
    bool lineaAbajo = false;
    bool marco = false;          // a line on all four sides
    double grosorLinea = 0.2;    // mm
    QList<Elemento> elementos;

    Elemento& agrega(Elemento e) { elementos << std::move(e); return elementos.last(); }
};

inline Banda nuevaBanda(TipoBanda tipo, double alto, const QString& nombre = {})
{
    Banda b;
    b.nombre = nombre;
    b.tipo = tipo;
    b.alto = alto;
    return b;
}

struct Pagina {
    double ancho = 210.0, alto = 297.0;   // A4 portrait
    double margenIzquierdo = 10.0, margenDerecho = 10.0, margenSuperior = 10.0, margenInferior = 10.0;
    double anchoUtil() const { return ancho - margenIzquierdo - margenDerecho; }
    double altoUtil() const { return alto - margenSuperior - margenInferior; }
};

class Informe {
public:
    QString nombre;
    QString titulo;       // system data "title"
    Pagina pagina;
    int copias = 1;
    QList<Banda> bandas;  // any order; each kind at most once

    Banda& agrega(Banda b) { bandas << std::move(b); return bandas.last(); }

    // Named elements and bands; the unknown name throws Excepcion (a layout
    // and the code that adapts it must agree).
    Elemento& elemento(const QString& nombre);
    const Elemento* buscaElemento(const QString& nombre) const;
    Banda& banda(const QString& nombre);
    Banda* bandaDeTipo(TipoBanda tipo);
    const Banda* bandaDeTipo(TipoBanda tipo) const;

    // What a listing does before preparing: a new caption, a new field, a new
    // expression (with its mask when given).
    void ponTexto(const QString& elemento, const QString& texto);
    void ponCampo(const QString& elemento, const QString& campo);
    void ponExpresion(const QString& elemento, const QString& expresion, const QString& mascara = {});
    void ponAlto(const QString& banda, double alto);
};

} // namespace informe
