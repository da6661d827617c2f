#include "report/Preparacion.h"

#include "core/Errores.h"
#include "core/Regional.h"
#include "data/Formatos.h"
#include "engine/Motor.h"
#include "report/Expresion.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <cmath>
#include <memory>

namespace informe {

namespace {

// Texts are measured on a 720 dpi image with unhinted outlines: widths then
// scale to any device, and a listing prepares the same on every machine
// that has the fonts.
constexpr double DpiMedida = 720.0;
constexpr double MmPorPx = 25.4 / DpiMedida;
// Room a caption in a fixed box leaves free at its end, in mm: about the
// width of a space of a 9-point face.
constexpr double HolguraRotulo = 0.8;

class Medidor {
public:
    Medidor() : dispositivo(1, 1, QImage::Format_RGB32)
    {
        const int dpm = qRound(DpiMedida / 0.0254);
        dispositivo.setDotsPerMeterX(dpm);
        dispositivo.setDotsPerMeterY(dpm);
    }

    void agregaEstilo(const Fuente& f)
    {
        // The characters' advances are measured as texts use them: a style
        // seldom shows more than a few dozen of them.
        // Styles of the same font share its measures.
        for (size_t i = 0; i < fuentes.size(); ++i)
            if (fuentes[i] == f) {
                metricas.push_back(metricas[i]);
                fuentes.push_back(f);
                return;
            }
        auto m = std::make_shared<Metricas>(QFontMetricsF(qfont(f), &dispositivo));
        std::fill(std::begin(m->latin1), std::end(m->latin1), -1.0f);
        m->linea = m->fm.height() * MmPorPx;
        metricas.push_back(std::move(m));
        fuentes.push_back(f);
    }
    double linea(int estilo) const { return metricas[size_t(estilo)]->linea; }
    double ancho(int estilo, const QString& t)
    {
        Metricas& m = *metricas[size_t(estilo)];
        auto it = m.anchos.constFind(t);
        if (it != m.anchos.cend())
            return *it;
        if (m.anchos.size() > 100000) // a cache that stops paying is dropped
            m.anchos.clear();
        const double w = m.fm.horizontalAdvance(t) * MmPorPx;
        m.anchos.insert(t, float(w));
        return w;
    }
    // Whether a one-line text fits a width. Most do by far: the sum of the
    // characters' own advances (kerning only narrows pairs) answers without
    // shaping the text.
    bool cabe(int estilo, const QString& t, double anchoMm)
    {
        if (cabeSeguro(*metricas[size_t(estilo)], t, anchoMm))
            return true;
        if (t.contains(QLatin1Char('\n')))
            return false;
        return ancho(estilo, t) <= anchoMm;
    }
    // How tall a stretched text of one style grows in a box of that width:
    // 0 when it fits on one line (cabe), its wrapped height otherwise. The
    // answer for a text that does not surely fit is kept by box width and
    // text, so a name that recurs row after row is looked up once a row.
    double altoSiNoCabe(int estilo, const QString& t, double anchoMm)
    {
        Metricas& m = *metricas[size_t(estilo)];
        if (cabeSeguro(m, t, anchoMm))
            return 0;
        QHash<QString, float>& vistos = porAncho(m.estirados, anchoMm);
        auto it = vistos.constFind(t);
        if (it != vistos.cend())
            return *it;
        if (vistos.size() > 20000)
            vistos.clear();
        const double h = cabe(estilo, t, anchoMm) ? 0.0 : altoAjustado(estilo, t, anchoMm);
        vistos.insert(t, float(h));
        return h;
    }
    // The text cut with "…" to a width.
    QString recortado(int estilo, const QString& t, double anchoMm)
    {
        return metricas[size_t(estilo)]->fm.elidedText(t, Qt::ElideRight, anchoMm / MmPorPx);
    }
    double altoAjustado(int estilo, const QString& t, double anchoMm)
    {
        Metricas& m = *metricas[size_t(estilo)];
        QHash<QString, float>& altos = porAncho(m.altos, anchoMm);
        auto it = altos.constFind(t);
        if (it != altos.cend())
            return *it;
        if (altos.size() > 100000)
            altos.clear();
        const QRectF r = m.fm.boundingRect(QRectF(0, 0, anchoMm / MmPorPx, 1e7),
                                           Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, t);
        const double h = r.height() * MmPorPx;
        altos.insert(t, float(h));
        return h;
    }

private:
    using PorAncho = std::vector<std::pair<qint64, QHash<QString, float>>>;   // by box width in 1/100 mm
    struct Metricas {
        explicit Metricas(const QFontMetricsF& f) : fm(f) {}
        QFontMetricsF fm;
        double linea = 0;
        float latin1[256] = {};
        QHash<QString, float> anchos;
        PorAncho altos;
        PorAncho estirados;   // altoSiNoCabe's answers
    };

    // A box's width is one of a few: the texts are kept by width, to the
    // hundredth of a millimetre.
    static QHash<QString, float>& porAncho(PorAncho& v, double anchoMm)
    {
        const qint64 centesimas = qRound64(anchoMm * 100);
        for (auto& x : v)
            if (x.first == centesimas)
                return x.second;
        v.push_back({centesimas, {}});
        return v.back().second;
    }

    // Whether a one-line text fits a width by the sum of its characters'
    // own advances (kerning only narrows pairs), without shaping it; false
    // as soon as the sum is past the width, or for what it cannot tell.
    bool cabeSeguro(Metricas& m, const QString& t, double anchoMm) const
    {
        const double tope = (anchoMm - 0.05) / 1.02;
        double suma = 0;
        for (QChar c : t) {
            if (c.unicode() > 255 || c == QLatin1Char('\n'))
                return false;
            float& a = m.latin1[c.unicode()];
            if (a < 0)
                a = float(m.fm.horizontalAdvance(c) * MmPorPx);
            suma += a;
            if (suma > tope)
                return false;
        }
        return suma * 1.02 + 0.05 <= anchoMm;
    }
    QImage dispositivo;
    std::vector<std::shared_ptr<Metricas>> metricas;   // by style
    std::vector<Fuente> fuentes;                       // each style's
};

struct ElementoC {
    const Elemento* e = nullptr;
    quint16 indice = 0;
    quint16 estilo = 0;
    const motor::Field* campo = nullptr;
    Expresion expresion;
    int imagen = -1;        // fixed picture index
    bool influye = true;    // a text that may change its band's height
};

struct BandaC {
    const Banda* b = nullptr;
    quint16 indice = 0;
    quint16 estiloLinea = 0;
    std::vector<ElementoC> els;
};

struct Pendiente {
    Item item;
    QString texto;
};

bool esNumerico(const motor::Field& f)
{
    switch (f.type()) {
    case motor::FieldType::Integer:
    case motor::FieldType::AutoInc:
    case motor::FieldType::Float:
    case motor::FieldType::Currency: return true;
    default: return false;
    }
}

QString textoValor(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    case QMetaType::QDate: return formatos::fechaCorta(v.toDate());
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong: return formatos::numero(v.toDouble(), QString());
    default: return v.toString();
    }
}

class Preparador {
public:
    Preparador(const Informe& informe, motor::Dataset* datos, const OpcionesPreparacion& op)
        : inf(informe), datos(datos)
    {
        r.pagina = inf.pagina;
        r.titulo = inf.titulo;
        r.copias = inf.copias;
        r.momento = op.momento.isValid() ? op.momento : QDateTime::currentDateTime();
        formato = op.formatoCampo ? op.formatoCampo : FormatoCampo(textoCampo);
        porPagina = op.porPagina;
        porRegistro = op.porRegistro;
        soloPaginas = op.soloPaginas;
        flujo = soloPaginas || porPagina;
        textoMomento = regional::fechaHora(r.momento);
        compila();
        for (BandaC& b : bandas)
            for (ElementoC& e : b.els)
                if (e.expresion.usaAgregados())
                    conAgregados.push_back(&e.expresion);
    }

    InformePreparado ejecuta()
    {
        BandaC* det = deTipo(TipoBanda::Detalle);
        const bool recorre = det && datos;
        int guardado = -1;
        if (recorre && flujo) {
            datos->first();
        } else if (recorre) {
            guardado = datos->recNo();
            datos->first();
            r.items.reserve(size_t(std::max(datos->recordCount(), 1)) * (det->els.size() + 1) + 64);
            r.textos.reserve(qsizetype(std::max(datos->recordCount(), 1)) * qsizetype(det->els.size()) * 10);
        }
        if (BandaC* pie = deTipo(TipoBanda::PiePagina))
            altoPie = mide(*pie, 1);
        abrePagina();
        if (recorre) {
            while (!datos->eof()) {
                for (Expresion* e : conAgregados)
                    e->acumula();
                if (porRegistro)
                    porRegistro();
                emite(*det);
                datos->next();
            }
            if (datos->recordCount() > 0)
                datos->last(); // the summary reads the last record, not past it
        } else if (det) {
            emite(*det); // no data: one detail of fixed texts
        }
        if (BandaC* res = deTipo(TipoBanda::Resumen))
            emite(*res);
        cierraPagina();
        if (recorre && guardado >= 0 && !flujo)
            datos->setRecNo(guardado);
        r.items.shrink_to_fit();
        r.textos.squeeze();
        return std::move(r);
    }

private:
    const Informe& inf;
    motor::Dataset* datos;
    FormatoCampo formato;
    std::function<void(const InformePreparado&, int)> porPagina;
    std::function<void()> porRegistro;
    bool soloPaginas = false;
    bool flujo = false;
    int imagenesFijas = 0;
    QString textoMomento;
    InformePreparado r;
    Medidor medidor;
    std::vector<BandaC> bandas;
    std::vector<Expresion*> conAgregados;   // the elements' expressions that sum or count rows
    std::vector<Pendiente> pendientes;
    int pagina = 0;
    double y = 0;
    double altoPie = 0;
    int cuerposEnPagina = 0;

    quint16 estilo(const Estilo& e)
    {
        const qsizetype i = r.estilos.indexOf(e);
        if (i >= 0)
            return quint16(i);
        r.estilos << e;
        medidor.agregaEstilo(e.fuente);
        return quint16(r.estilos.size() - 1);
    }

    void compila()
    {
        bandas.reserve(size_t(inf.bandas.size()));
        for (qsizetype bi = 0; bi < inf.bandas.size(); ++bi) {
            const Banda& b = inf.bandas[bi];
            BandaC bc;
            bc.b = &b;
            bc.indice = quint16(bi);
            Estilo linea;
            linea.grosor = b.grosorLinea;
            bc.estiloLinea = estilo(linea);
            QStringList nombres;
            for (qsizetype ei = 0; ei < b.elementos.size(); ++ei) {
                const Elemento& e = b.elementos[ei];
                nombres << (e.nombre.isEmpty() ? QStringLiteral("#%1").arg(ei) : e.nombre);
                ElementoC c;
                c.e = &e;
                c.indice = quint16(ei);
                Estilo s;
                s.fuente = e.fuente;
                s.alineacion = e.alineacion;
                s.ajuste = e.estirar;
                s.ajustarImagen = e.ajustarImagen;
                s.grosor = e.grosor;
                s.colorLinea = e.colorLinea;
                s.relleno = e.relleno;
                c.estilo = estilo(s);
                if (datos && !e.campo.isEmpty() && (e.tipo == TipoElemento::Campo || e.tipo == TipoElemento::Imagen))
                    c.campo = datos->findField(e.campo);
                if (e.tipo == TipoElemento::Expresion) {
                    c.expresion = Expresion(e.expresion);
                    c.expresion.enlaza(datos);
                }
                if (e.tipo == TipoElemento::Imagen && !e.imagen.isNull()) {
                    c.imagen = int(r.imagenes.size());
                    r.imagenes << e.imagen;
                }
                // What mide() makes of a text that neither wraps nor reaches
                // past the band: it leaves the band's height as it is.
                if (e.esTexto() && !e.estirar)
                    c.influye = e.arriba + (e.alto > 0 ? e.alto : medidor.linea(c.estilo)) > b.alto;
                bc.els.push_back(std::move(c));
            }
            r.bandas << (b.nombre.isEmpty() ? nombreTipo(b.tipo) : b.nombre);
            r.elementos << nombres;
            bandas.push_back(std::move(bc));
        }
        imagenesFijas = int(r.imagenes.size());
    }

    // A caption wider than its box of its own (a column heading) is brought
    // inside it, a little room kept towards its neighbour, so two captions
    // never run together: a smaller face of the same family down to three
    // quarters of its size, and below that cut with "…". A value of one line
    // in a box of its own (an address on an invoice) is brought inside the
    // same way down to half its size, never cut: a value shown is the value
    // stored. One that fits its box is left as designed.
    void ajustaAlAncho(const ElementoC& c, QString& texto, quint16& estiloItem, double ancho)
    {
        if (medidor.cabe(c.estilo, texto, ancho))
            return;
        const bool rotulo = c.e->tipo == TipoElemento::Texto;
        const double sitio = rotulo ? std::max(ancho - HolguraRotulo, ancho / 2) : ancho;
        const double minimo = rotulo ? 0.75 : 0.5;
        Estilo s = r.estilos[c.estilo];
        const double puntos = s.fuente.puntos;
        const double natural = medidor.ancho(c.estilo, texto);
        double p = std::floor(puntos * sitio / natural * 4) / 4;   // quarter points
        p = std::max(p, puntos * minimo);
        for (;; p -= 0.25) {
            s.fuente.puntos = p;
            estiloItem = estilo(s);
            if (medidor.cabe(estiloItem, texto, sitio) || p - 0.25 < puntos * minimo)
                break;
        }
        if (rotulo && !medidor.cabe(estiloItem, texto, sitio))
            texto = medidor.recortado(estiloItem, texto, sitio);
    }

    BandaC* deTipo(TipoBanda t)
    {
        for (BandaC& b : bandas)
            if (b.b->tipo == t)
                return &b;
        return nullptr;
    }

    QString textoDe(const ElementoC& c)
    {
        const Elemento& e = *c.e;
        switch (e.tipo) {
        case TipoElemento::Texto:
            return e.texto;
        case TipoElemento::Campo:
            if (!c.campo || c.campo->isNull())
                return {};
            if (!e.mascara.isEmpty() && esNumerico(*c.campo))
                return formatos::numero(c.campo->asFloat(), e.mascara);
            return formato(*c.campo);
        case TipoElemento::Expresion: {
            const QVariant v = c.expresion.evalua();
            if (v.isNull())
                return {};
            const motor::Field* solo = c.expresion.soloCampo();
            if (!e.mascara.isEmpty() && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int))
                return formatos::numero(v.toDouble(), e.mascara);
            if (solo)
                return formato(*solo);
            return textoValor(v);
        }
        case TipoElemento::Sistema:
            switch (e.dato) {
            case DatoSistema::Titulo: return inf.titulo;
            case DatoSistema::FechaHora: return textoMomento;
            case DatoSistema::Pagina: return e.texto + QString::number(pagina);
            }
            break;
        default:
            break;
        }
        return {};
    }

    int imagenDe(const ElementoC& c)
    {
        if (c.campo && !c.campo->isNull()) {
            const QImage img = QImage::fromData(c.campo->asBlob());
            if (!img.isNull()) {
                r.imagenes << img;
                return int(r.imagenes.size() - 1);
            }
        }
        return c.imagen;
    }

    // Only the band's height, when only pages are counted: the same as
    // mide() gives, with nothing placed. A text that may stretch the band is
    // formatted; where an auto-sized one goes is not measured.
    double soloAlto(const BandaC& bc)
    {
        const Banda& b = *bc.b;
        double alto = b.alto;
        for (const ElementoC& c : bc.els) {
            const Elemento& e = *c.e;
            double h = e.alto;
            if (e.esTexto()) {
                if (!c.influye)
                    continue;
                const QString texto = textoDe(c);
                if (texto.isEmpty())
                    continue;
                if (h <= 0)
                    h = medidor.linea(c.estilo);
                if (!e.autoTamano && e.estirar) {
                    const double w = e.ancho > 0 ? e.ancho : inf.pagina.anchoUtil() - e.izquierda;
                    if (const double a = medidor.altoSiNoCabe(c.estilo, texto, w); a > 0)
                        h = std::max(h, a);
                }
            } else if (e.tipo == TipoElemento::Imagen) {
                if (imagenDe(c) < 0)
                    continue;
                if (h <= 0)
                    h = b.alto - e.arriba;
            } else if (e.tipo == TipoElemento::Rectangulo) {
                if (h <= 0)
                    h = b.alto - e.arriba;
            } else {
                continue;   // a line never stretches its band
            }
            alto = std::max(alto, e.arriba + h);
        }
        return alto;
    }

    // Fills pendientes with the band's items (band-relative) and gives its height.
    double mide(const BandaC& bc, int numeroPagina)
    {
        pagina = numeroPagina;
        if (soloPaginas)
            return soloAlto(bc);
        pendientes.clear();
        const Banda& b = *bc.b;
        const double anchoBanda = inf.pagina.anchoUtil();
        double alto = b.alto;
        for (const ElementoC& c : bc.els) {
            const Elemento& e = *c.e;
            Pendiente p;
            Item& it = p.item;
            it.banda = bc.indice;
            it.elemento = c.indice;
            it.estilo = c.estilo;
            double w = e.ancho > 0 ? e.ancho : anchoBanda - e.izquierda;
            double x = e.izquierda;
            double h = e.alto;
            if (e.esTexto()) {
                if (soloPaginas && !c.influye)
                    continue;
                p.texto = textoDe(c);
                if (p.texto.isEmpty())
                    continue;
                const double linea = medidor.linea(c.estilo);
                if (h <= 0)
                    h = linea;
                if (e.autoTamano) {
                    const double tw = medidor.ancho(c.estilo, p.texto);
                    if (e.alineacion == Alineacion::Derecha)
                        x = e.izquierda + e.ancho - tw;
                    else if (e.alineacion == Alineacion::Centro)
                        x = (anchoBanda - tw) / 2;
                    w = tw;
                } else if (e.estirar && !medidor.cabe(c.estilo, p.texto, w)) {
                    h = std::max(h, medidor.altoAjustado(c.estilo, p.texto, w));
                } else if (!e.estirar && e.ancho > 0
                           && (e.tipo == TipoElemento::Texto || !p.texto.contains(QLatin1Char('\n')))) {
                    ajustaAlAncho(c, p.texto, it.estilo, w);
                }
                it.tipo = TipoItem::Texto;
            } else if (e.tipo == TipoElemento::Imagen) {
                const int img = imagenDe(c);
                if (img < 0)
                    continue;
                it.tipo = TipoItem::Imagen;
                it.inicio = img;
                if (h <= 0)
                    h = b.alto - e.arriba;
            } else if (e.tipo == TipoElemento::Rectangulo) {
                it.tipo = TipoItem::Rectangulo;
                if (h <= 0)
                    h = b.alto - e.arriba;
            } else {
                it.tipo = TipoItem::Linea;
                w = e.ancho; // a vertical line has no width
            }
            it.x = float(x);
            it.y = float(e.arriba);
            it.ancho = float(w);
            it.alto = float(h);
            if (it.tipo != TipoItem::Linea)
                alto = std::max(alto, e.arriba + h);
            pendientes.push_back(std::move(p));
        }
        auto linea = [&](TipoItem tipo, double ly, double lh) {
            Pendiente p;
            p.item.tipo = tipo;
            p.item.banda = bc.indice;
            p.item.elemento = SinElemento;
            p.item.estilo = bc.estiloLinea;
            p.item.y = float(ly);
            p.item.ancho = float(anchoBanda);
            p.item.alto = float(lh);
            pendientes.push_back(std::move(p));
        };
        if (b.marco)
            linea(TipoItem::Rectangulo, 0, alto);
        if (b.lineaArriba)
            linea(TipoItem::Linea, 0, 0);
        if (b.lineaAbajo)
            linea(TipoItem::Linea, alto, 0);
        return alto;
    }

    void coloca(double yBanda)
    {
        if (soloPaginas)
            return;
        const float dx = float(inf.pagina.margenIzquierdo);
        for (Pendiente& p : pendientes) {
            Item it = p.item;
            it.x += dx;
            it.y += float(yBanda);
            if (it.tipo == TipoItem::Texto) {
                it.inicio = qint32(r.textos.size());
                it.largo = qint32(p.texto.size());
                r.textos += p.texto;
            }
            r.items.push_back(it);
        }
    }

    void banda(TipoBanda t)
    {
        if (BandaC* b = deTipo(t)) {
            const double h = mide(*b, pagina);
            coloca(y);
            y += h;
        }
    }

    void abrePagina()
    {
        r.paginas.push_back({qint32(r.items.size()), 0});
        pagina = int(r.paginas.size());
        y = inf.pagina.margenSuperior;
        banda(TipoBanda::CabeceraPagina);
        if (pagina == 1)
            banda(TipoBanda::Titulo);
        banda(TipoBanda::CabeceraColumnas);
        cuerposEnPagina = 0;
    }

    void cierraPagina()
    {
        if (BandaC* pie = deTipo(TipoBanda::PiePagina)) {
            const double h = mide(*pie, pagina);
            coloca(inf.pagina.alto - inf.pagina.margenInferior - h);
        }
        PaginaPreparada& p = r.paginas.back();
        p.cuantos = qint32(r.items.size()) - p.primero;
        if (flujo) {
            if (porPagina)
                porPagina(r, int(r.paginas.size()) - 1);
            r.items.clear();
            r.textos.clear();
            r.imagenes.resize(imagenesFijas);
            p.primero = p.cuantos = 0;
        }
    }

    // A detail or the summary: whole, on this page or at the top of the next.
    void emite(BandaC& b)
    {
        const double limite = inf.pagina.alto - inf.pagina.margenInferior - altoPie;
        double h = mide(b, pagina);
        if (y + h > limite + 1e-6 && cuerposEnPagina > 0) {
            cierraPagina();
            abrePagina();
            h = mide(b, pagina);
        }
        coloca(y);
        y += h;
        ++cuerposEnPagina;
    }
};

QString dec(double v)
{
    QString s = QString::number(v, 'f', 1);
    return s == QLatin1String("-0.0") ? QStringLiteral("0.0") : s;
}

} // namespace

QString textoCampo(const motor::Field& campo)
{
    if (campo.isNull())
        return {};
    switch (campo.type()) {
    case motor::FieldType::Date: return formatos::fechaCorta(campo.asDate());
    case motor::FieldType::Currency: return formatos::pesetas(campo.asFloat());
    case motor::FieldType::Float:
    case motor::FieldType::Integer:
    case motor::FieldType::AutoInc: return formatos::numero(campo.asFloat(), QString());
    case motor::FieldType::Boolean: return campo.asBoolean() ? QStringLiteral("Sí") : QStringLiteral("No");
    case motor::FieldType::Graphic: return {};
    default: return campo.value().toString();
    }
}

std::span<const Item> InformePreparado::itemsDePagina(int indice) const
{
    if (indice < 0 || indice >= numeroPaginas())
        return {};
    const PaginaPreparada& p = paginas[size_t(indice)];
    return std::span<const Item>(items.data() + p.primero, size_t(p.cuantos));
}

QString InformePreparado::volcado() const
{
    QString s;
    for (int i = 0; i < numeroPaginas(); ++i) {
        s += QStringLiteral("Página %1 de %2\n").arg(i + 1).arg(numeroPaginas());
        for (const Item& it : itemsDePagina(i)) {
            const QString banda = bandas.value(it.banda);
            const QString elemento = it.elemento == SinElemento ? QStringLiteral("-")
                                                                : elementos.value(it.banda).value(it.elemento);
            static const char* const tipos[] = {"texto", "imagen", "linea", "rect"};
            s += QStringLiteral("p%1 %2.%3 %4 %5 %6 %7 %8")
                     .arg(i + 1)
                     .arg(banda, elemento, QLatin1String(tipos[int(it.tipo)]), dec(it.x), dec(it.y), dec(it.ancho), dec(it.alto));
            if (it.tipo == TipoItem::Texto)
                s += QStringLiteral(" \"%1\"").arg(texto(it).replace(QLatin1Char('\n'), QLatin1String("\\n")));
            s += QLatin1Char('\n');
        }
    }
    return s;
}

qint64 InformePreparado::bytes() const
{
    qint64 b = qint64(items.capacity() * sizeof(Item)) + qint64(paginas.capacity() * sizeof(PaginaPreparada))
             + qint64(textos.capacity()) * 2;
    for (const QImage& i : imagenes)
        b += i.sizeInBytes();
    return b;
}

InformePreparado preparar(const Informe& informe, motor::Dataset* datos, const OpcionesPreparacion& opciones)
{
    // Without one, Qt aborts the process at the first font measured.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw Excepcion(QStringLiteral("No se puede preparar el informe %1: faltan las fuentes (el programa no tiene "
                                       "aplicación gráfica).").arg(informe.nombre));
    return Preparador(informe, datos, opciones).ejecuta();
}

} // namespace informe
