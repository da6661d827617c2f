/*
 * Looks up named elements and bands of a layout, applies the changes a listing makes before
 * preparing, and turns a layout font into a QFont.
 */
#include "report/Informe.h"

#include "core/Errores.h"

namespace informe {

QString nombreTipo(TipoBanda tipo)
{
    switch (tipo) {
    case TipoBanda::CabeceraPagina: return QStringLiteral("CabeceraPagina");
    case TipoBanda::Titulo: return QStringLiteral("Titulo");
    case TipoBanda::CabeceraColumnas: return QStringLiteral("CabeceraColumnas");
    case TipoBanda::Detalle: return QStringLiteral("Detalle");
    case TipoBanda::Resumen: return QStringLiteral("Resumen");
    case TipoBanda::PiePagina: return QStringLiteral("PiePagina");
    }
    // Reached only for a value outside the enumeration, which gets an empty name.
    return {};
}

QString familiaReal(const QString& familia)
{
    // Names match after trimming and regardless of case; any other family passes through trimmed.
    const QString f = familia.trimmed();
    if (f.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (f.compare(QLatin1String("Arial Narrow"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans Narrow");
    return f;
}

QFont qfont(const Fuente& fuente)
{
    QFont f(familiaReal(fuente.familia));
    f.setPointSizeF(fuente.puntos);
    f.setBold(fuente.negrita);
    f.setItalic(fuente.cursiva);
    f.setUnderline(fuente.subrayada);
    // Outlines as designed: hinting would make widths depend on the device.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

const Elemento* Informe::buscaElemento(const QString& nombre) const
{
    // The first match in band order wins, compared regardless of case; no match gives null.
    for (const Banda& b : bandas)
        for (const Elemento& e : b.elementos)
            if (e.nombre.compare(nombre, Qt::CaseInsensitive) == 0)
                return &e;
    return nullptr;
}

Elemento& Informe::elemento(const QString& nombre)
{
    // An empty name never matches, not even an element without a name, and ends in the exception.
    if (!nombre.isEmpty())
        for (Banda& b : bandas)
            for (Elemento& e : b.elementos)
                if (e.nombre.compare(nombre, Qt::CaseInsensitive) == 0)
                    return e;
    throw Excepcion(QStringLiteral("El informe %1 no tiene el elemento %2.").arg(this->nombre, nombre));
}

Banda& Informe::banda(const QString& nombre)
{
    if (!nombre.isEmpty())
        for (Banda& b : bandas)
            if (b.nombre.compare(nombre, Qt::CaseInsensitive) == 0)
                return b;
    throw Excepcion(QStringLiteral("El informe %1 no tiene la banda %2.").arg(this->nombre, nombre));
}

Banda* Informe::bandaDeTipo(TipoBanda tipo)
{
    // The first band of that kind is returned; null when the layout has none.
    for (Banda& b : bandas)
        if (b.tipo == tipo)
            return &b;
    return nullptr;
}

const Banda* Informe::bandaDeTipo(TipoBanda tipo) const
{
    // The const form reuses the non-const search and changes nothing through it.
    return const_cast<Informe*>(this)->bandaDeTipo(tipo);
}

void Informe::ponTexto(const QString& nombre, const QString& texto)
{
    elemento(nombre).texto = texto;
}

void Informe::ponCampo(const QString& nombre, const QString& campo)
{
    Elemento& e = elemento(nombre);
    // Rebinding also turns the element into a field, whatever kind it was before.
    e.tipo = TipoElemento::Campo;
    e.campo = campo;
}

void Informe::ponExpresion(const QString& nombre, const QString& expresion, const QString& mascara)
{
    Elemento& e = elemento(nombre);
    e.tipo = TipoElemento::Expresion;
    e.expresion = expresion;
    // The default mask is a null string, which keeps the element's mask; an empty but non-null
    // mask clears it.
    if (!mascara.isNull())
        e.mascara = mascara;
}

void Informe::ponAlto(const QString& nombre, double alto)
{
    banda(nombre).alto = alto;
}

} // namespace informe
