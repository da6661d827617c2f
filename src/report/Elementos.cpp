/*
 * Builds layout elements on a band through a small fluent interface. A Trazo creates each Elemento
 * with its position converted to millimetres and returns a Pieza, whose setters change that same
 * element in place and return the Pieza for chaining. Every length goes through enMm with the unit
 * the Trazo was made with, so a whole band is drawn in one unit. A Trazo either points at a band
 * directly or, when it appends the band to an Informe, keeps the band's index and looks the band
 * up on each use.
 */
#include "report/Elementos.h"

namespace informe {

Fuente fuente(double puntos, bool negrita, const QColor& color)
{
    Fuente f;
    f.puntos = puntos;
    f.negrita = negrita;
    f.color = color;
    return f;
}

double enMm(double v, Unidad unidad)
{
    // Pixels go through mmDePixeles at its default 96 dpi, so 96 px becomes 25.4 mm; millimetres
    // pass through unchanged.
    return unidad == Unidad::Pixeles ? mmDePixeles(v) : v;
}

Pieza& Pieza::ancho(double v)
{
    m_e.ancho = enMm(v, m_unidad);
    // Giving a width turns off auto-size, so a text keeps this box instead of following its text.
    m_e.autoTamano = false;
    return *this;
}

Pieza& Pieza::alto(double v)
{
    m_e.alto = enMm(v, m_unidad);
    return *this;
}

Pieza& Pieza::grosor(double v)
{
    m_e.grosor = enMm(v, m_unidad);
    return *this;
}

Pieza& Pieza::fuente(const Fuente& f)
{
    m_e.fuente = f;
    return *this;
}

Pieza& Pieza::alinea(Alineacion a)
{
    m_e.alineacion = a;
    return *this;
}

Pieza& Pieza::estira(bool estirar)
{
    m_e.estirar = estirar;
    return *this;
}

Pieza& Pieza::texto(const QString& t)
{
    m_e.texto = t;
    return *this;
}

Pieza& Pieza::mascara(const QString& m)
{
    m_e.mascara = m;
    return *this;
}

Pieza& Pieza::relleno(const QColor& c)
{
    m_e.relleno = c;
    return *this;
}

Pieza& Pieza::imagen(const QImage& imagen, bool ajustar)
{
    m_e.imagen = imagen;
    m_e.ajustarImagen = ajustar;
    return *this;
}

Trazo::Trazo(Informe& informe, Banda banda, Unidad unidad)
    : m_informe(&informe), m_indice(informe.bandas.size()), m_unidad(unidad)
{
    informe.agrega(std::move(banda));
}

double Trazo::mm(double v) const
{
    return enMm(v, m_unidad);
}

Pieza Trazo::agrega(const QString& nombre, TipoElemento tipo, double x, double y)
{
    Elemento e;
    e.nombre = nombre;
    e.tipo = tipo;
    e.izquierda = mm(x);
    e.arriba = mm(y);
    // Texts follow their text until given a width (Pieza::ancho).
    e.autoTamano = e.esTexto();
    // The Pieza holds a reference into the band's element list, which is good only until that list
    // grows again.
    return Pieza(banda().agrega(std::move(e)), m_unidad);
}

Pieza Trazo::texto(const QString& nombre, double x, double y, const QString& texto)
{
    return agrega(nombre, TipoElemento::Texto, x, y).texto(texto);
}

Pieza Trazo::campo(const QString& nombre, double x, double y, const QString& campo)
{
    Pieza p = agrega(nombre, TipoElemento::Campo, x, y);
    p.elemento().campo = campo;
    return p;
}

Pieza Trazo::expresion(const QString& nombre, double x, double y, const QString& expresion, const QString& mascara)
{
    Pieza p = agrega(nombre, TipoElemento::Expresion, x, y).mascara(mascara);
    p.elemento().expresion = expresion;
    return p;
}

Pieza Trazo::sistema(const QString& nombre, double x, double y, DatoSistema dato)
{
    Pieza p = agrega(nombre, TipoElemento::Sistema, x, y);
    p.elemento().dato = dato;
    return p;
}

Pieza Trazo::imagen(const QString& nombre, double x, double y, double ancho, double alto)
{
    return agrega(nombre, TipoElemento::Imagen, x, y).ancho(ancho).alto(alto);
}

Pieza Trazo::caja(const QString& nombre, double x, double y, double ancho, double alto)
{
    return agrega(nombre, TipoElemento::Rectangulo, x, y).ancho(ancho).alto(alto);
}

Pieza Trazo::linea(const QString& nombre, double x, double y, double ancho)
{
    Pieza p = agrega(nombre, TipoElemento::Linea, x, y).ancho(ancho);
    // A hair, in millimetres whatever the unit: a rule of no height would
    // take the band's height (Informe.h).
    p.elemento().alto = 0.001;
    return p;
}

} // namespace informe
