#include "reports/ImpresionFactura.h"

#include "core/EstadoAplicacion.h"
#include "data/UnidadDatos.h"
#include "registro/Qr.h"
#include "registro/Registro.h"
#include "reports/Listados.h"

using namespace informe;

namespace informes {

namespace {

// The layout is measured in pixels at 96 per inch.
double px(double v) { return mmDePixeles(v); }

Fuente fuente(double puntos, bool negrita = false)
{
    Fuente f;
    f.puntos = puntos;
    f.negrita = negrita;
    return f;
}

Elemento texto(const QString& nombre, double x, double y, const QString& t, const Fuente& f)
{
    Elemento e;
    e.nombre = nombre;
    e.tipo = TipoElemento::Texto;
    e.izquierda = px(x);
    e.arriba = px(y);
    e.texto = t;
    e.autoTamano = true;
    e.fuente = f;
    return e;
}

Elemento campo(const QString& nombre, double x, double y, double ancho, const QString& c, const Fuente& f = {})
{
    Elemento e;
    e.nombre = nombre;
    e.tipo = TipoElemento::Campo;
    e.izquierda = px(x);
    e.arriba = px(y);
    e.ancho = px(ancho);
    e.campo = c;
    e.fuente = f;
    return e;
}

Elemento caja(const QString& nombre, double x, double y, double ancho, double alto, double pluma = 1)
{
    Elemento e;
    e.nombre = nombre;
    e.tipo = TipoElemento::Rectangulo;
    e.izquierda = px(x);
    e.arriba = px(y);
    e.ancho = px(ancho);
    e.alto = px(alto);
    e.grosor = px(pluma);
    return e;
}

} // namespace

Informe LImpresion()
{
    Informe inf;
    inf.nombre = QStringLiteral("LImpresion");
    inf.pagina.margenIzquierdo = inf.pagina.margenDerecho = mmDePulgadas(0.5);
    inf.pagina.margenSuperior = inf.pagina.margenInferior = mmDePulgadas(0.5);
    Banda& b = inf.agrega(nuevaBanda(TipoBanda::Titulo, px(1017), QStringLiteral("Factura")));
    b.marco = true;
    b.grosorLinea = px(2);

    // The company, as copied into the invoice.
    b.agrega(campo(QStringLiteral("DNombre"), 8, 5, 590, QStringLiteral("Nombre"), fuente(18, true)));
    Elemento logo;
    logo.nombre = QStringLiteral("ILogo");
    logo.tipo = TipoElemento::Imagen;
    logo.izquierda = px(9);
    logo.arriba = px(40);
    logo.ancho = px(178);
    logo.alto = px(124);
    b.agrega(logo);
    b.agrega(campo(QStringLiteral("DCalle"), 193, 39, 347, QStringLiteral("Calle")));
    b.agrega(campo(QStringLiteral("DPoblacion"), 193, 65, 274, QStringLiteral("Poblacion")));
    b.agrega(campo(QStringLiteral("DCP"), 471, 65, 68, QStringLiteral("CP")));
    b.agrega(campo(QStringLiteral("DProvincia"), 193, 89, 347, QStringLiteral("Provincia")));
    b.agrega(campo(QStringLiteral("DCIF"), 193, 114, 179, QStringLiteral("CIF")));
    b.agrega(texto(QStringLiteral("LTelefono"), 391, 115, QStringLiteral("Tfno.:"), fuente(8)));
    b.agrega(campo(QStringLiteral("DTelefono"), 424, 114, 115, QStringLiteral("Telefono"), fuente(8)));

    Elemento titulo = texto(QStringLiteral("LFactura"), 610, 3, QStringLiteral("FACTURA"), fuente(12, true));
    titulo.fuente.color = Qt::blue;
    b.agrega(titulo);
    b.agrega(caja(QStringLiteral("RFecha"), 543, 43, 147, 57, 2));
    b.agrega(texto(QStringLiteral("LFecha"), 546, 51, QStringLiteral("FECHA:"), fuente(8, true)));
    b.agrega(campo(QStringLiteral("DFecha"), 591, 49, 95, QStringLiteral("Fecha")));
    b.agrega(texto(QStringLiteral("LNumero"), 570, 76, QStringLiteral("Nº:"), fuente(8, true)));
    b.agrega(campo(QStringLiteral("DCodigo"), 591, 75, 95, QStringLiteral("Codigo")));

    // The representative.
    b.agrega(caja(QStringLiteral("RComercial"), 6, 170, 684, 114, 3));
    b.agrega(texto(QStringLiteral("LDatosComercial"), 11, 176, QStringLiteral("DATOS DEL COMERCIAL:"), fuente(11, true)));
    b.agrega(caja(QStringLiteral("RNIF"), 375, 175, 311, 24));
    b.agrega(texto(QStringLiteral("LNIF"), 379, 181, QStringLiteral("C.I.F./N.I.F.:"), fuente(8, true)));
    b.agrega(campo(QStringLiteral("DNIF"), 452, 179, 230, QStringLiteral("DNIComercial")));
    struct Recuadro { const char* nombre; double x, y, ancho; const char* titulo; const char* campo; };
    const Recuadro recuadros[] = {
        {"Nombre", 10, 201, 361, "NOMBRE", "NombreComercial"},
        {"Poblacion", 375, 200, 311, "POBLACIÓN", "PoblacionComercial"},
        {"Direccion", 10, 241, 361, "DIRECCIÓN", "CalleComercial"},
        {"CP", 375, 241, 87, "COD. POSTAL", "CPComercial"},
        {"Provincia", 464, 241, 222, "PROVINCIA", "ProvinciaComercial"},
    };
    for (const Recuadro& r : recuadros) {
        const QString n = QString::fromLatin1(r.nombre);
        b.agrega(caja(QStringLiteral("RComercial") + n, r.x, r.y, r.ancho, 38));
        b.agrega(texto(QStringLiteral("LComercial") + n, r.x + 3, r.y + 2, QString::fromUtf8(r.titulo), fuente(8, true)));
        b.agrega(campo(QStringLiteral("DComercial") + n, r.x + 3, r.y + 18, r.ancho - 6, QString::fromLatin1(r.campo)));
    }

    // Concept and amount.
    Elemento barra = caja(QStringLiteral("RConcepto"), 6, 321, 684, 26, 0);
    barra.relleno = QColor(192, 192, 192);
    b.agrega(barra);
    b.agrega(texto(QStringLiteral("LConcepto"), 10, 326, QStringLiteral("CONCEPTO"), fuente(10, true)));
    Elemento importe = texto(QStringLiteral("LImporte"), 686, 326, QStringLiteral("IMPORTE"), fuente(10, true));
    importe.alineacion = Alineacion::Derecha;
    b.agrega(importe);
    Elemento concepto = campo(QStringLiteral("DConcepto"), 10, 366, 583, QStringLiteral("Concepto"));
    concepto.alto = px(416);
    concepto.estirar = true;
    b.agrega(concepto);
    Elemento base = campo(QStringLiteral("DImporte"), 598, 365, 88, QStringLiteral("ImporteBase"));
    base.alineacion = Alineacion::Derecha;
    b.agrega(base);

    // The totals row: a heading over each box, the value right-aligned inside.
    struct Total { const char* nombre; double x, ancho; const char* titulo; const char* campo; bool grande; };
    const Total totales[] = {
        {"Base", 6, 100, "Base imponible", "ImporteBase", false},
        {"PorcentajeRetencion", 111, 43, "% Ret.", "PorcentajeRetencion", false},
        {"Retencion", 156, 91, "Importe Ret.", "ImporteRetencion", false},
        {"PorcentajeIVA", 254, 41, "% I.V.A.", "PorcentajeIVA", false},
        {"IVA", 297, 91, "Importe I.V.A.", "ImporteIVA", false},
        {"Total", 400, 154, "Importe total (pta)", "TotalFactura", true},
        {"TotalE", 558, 134, "Importe total (euros)", "TotalFacturaE", true},
    };
    for (const Total& t : totales) {
        const QString n = QString::fromLatin1(t.nombre);
        Elemento cabecera = texto(QStringLiteral("LT") + n, t.x, 909, QString::fromUtf8(t.titulo), fuente(t.grande ? 9 : 8, true));
        cabecera.autoTamano = false;
        cabecera.ancho = px(t.ancho);
        cabecera.alineacion = Alineacion::Centro;
        b.agrega(cabecera);
        b.agrega(caja(QStringLiteral("RT") + n, t.x, 927, t.ancho, 33));
        const bool euros = n == QLatin1String("TotalE");
        // The euro total leaves room for its sign.
        Elemento valor = campo(QStringLiteral("DT") + n, t.x + 4, t.grande ? 934 : 936, t.ancho - (euros ? 26 : 10),
                               QString::fromLatin1(t.campo), t.grande ? fuente(11, true) : fuente(9));
        valor.alineacion = Alineacion::Derecha;
        if (euros)
            valor.mascara = QStringLiteral("###,###,###,##0.00;-###,###,###,##0.00;0");
        b.agrega(valor);
    }
    b.agrega(texto(QStringLiteral("LEuro"), 673, 934, QStringLiteral("€"), fuente(11, true)));

    Elemento inscripcion = texto(QStringLiteral("LInscripcion"), 688, 996, QString(), fuente(8));
    inscripcion.fuente.familia = QStringLiteral("Arial Narrow");
    inscripcion.alineacion = Alineacion::Derecha;
    b.agrega(inscripcion);
    return inf;
}

void ponEmpresa(Informe& inf, const QImage& logo, bool ajustar, const QString& inscripcion)
{
    Elemento& l = inf.elemento(QStringLiteral("ILogo"));
    l.imagen = logo;
    l.ajustarImagen = ajustar;
    inf.ponTexto(QStringLiteral("LInscripcion"), inscripcion);
}

namespace {
constexpr double LadoQrMm = 38;
constexpr double ArribaQr = 52;     // px
constexpr double Desplazamiento = 44; // px the boxes below move down
} // namespace

QRectF rectanguloQr()
{
    return {px(9), px(ArribaQr), LadoQrMm, LadoQrMm};
}

void ponQr(Informe& inf, const QImage& qr, bool veriFactu, bool anulada)
{
    Banda& b = inf.banda(QStringLiteral("Factura"));
    for (Elemento& e : b.elementos) {
        if (e.arriba >= px(168) - 1e-6 && e.arriba < px(900))
            e.arriba += px(Desplazamiento);
    }
    Elemento& concepto = inf.elemento(QStringLiteral("DConcepto"));
    concepto.alto -= px(Desplazamiento);
    // The logo gives its place to the QR: the agency wants it first, top left.
    Elemento& logo = inf.elemento(QStringLiteral("ILogo"));
    logo.imagen = QImage();
    logo.ancho = logo.alto = 0;
    b.agrega(texto(QStringLiteral("LQr"), 9, 38, QStringLiteral("QR tributario:"), fuente(8, true)));
    Elemento imagen;
    imagen.nombre = QStringLiteral("IQr");
    imagen.tipo = TipoElemento::Imagen;
    const QRectF r = rectanguloQr();
    imagen.izquierda = r.left();
    imagen.arriba = r.top();
    imagen.ancho = r.width();
    imagen.alto = r.height();
    imagen.imagen = qr;
    imagen.ajustarImagen = true;
    b.agrega(imagen);
    if (veriFactu)
        b.agrega(texto(QStringLiteral("LVeriFactu"), 9, ArribaQr + LadoQrMm * 96 / 25.4 + 1, QStringLiteral("VERI*FACTU"),
                       fuente(8, true)));
    if (anulada) {
        Elemento a = texto(QStringLiteral("LAnulada"), 610, 22, QStringLiteral("ANULADA"), fuente(10, true));
        a.fuente.color = Qt::red;
        b.agrega(a);
    }
}

std::optional<InformePreparado> prepararFactura(const QString& numero, const OpcionesPreparacion& opciones)
{
    TDatos* datos = Datos();
    if (!datos || numero.isEmpty())
        return std::nullopt;
    motor::Table* factura = datos->TFactura;
    // The representative's data are lookups into the representatives table;
    // it and the companies table are left as they were found.
    motor::Table* comercial = datos->TComercial;
    motor::Table* empresa = datos->TEmpresa;
    const bool comercialAbierta = comercial->isOpen();
    const bool empresaAbierta = empresa->isOpen();
    struct Cierre {
        motor::Table* t;
        bool dejar;
        ~Cierre() { if (!dejar) t->close(); }
    } cierreComercial{comercial, comercialAbierta}, cierreEmpresa{empresa, empresaAbierta};
    if (!comercialAbierta)
        comercial->open();
    if (!factura->isOpen())
        factura->open();
    else if (factura->state() == motor::Dataset::State::Browse)
        factura->refresh();
    if (!factura->locate(QStringLiteral("Codigo"), numero))
        return std::nullopt;

    Informe inf = LImpresion();
    inf.titulo = QStringLiteral("Factura nº: ") + numero;
    // Without the company record the invoice prints no logo and no
    // registration line rather than a stale or placeholder one.
    if (!empresaAbierta)
        empresa->open();
    if (empresa->locate(QStringLiteral("Codigo"), Estado().CodigoEmpresa)) {
        QImage logo;
        if (motor::Field* f = empresa->findField(QStringLiteral("Logotipo")))
            logo.loadFromData(f->asBlob());
        motor::Field* ajustar = empresa->findField(QStringLiteral("AjustarTamano"));
        motor::Field* ins = empresa->findField(QStringLiteral("Inscripcion"));
        ponEmpresa(inf, logo, ajustar && ajustar->asBoolean(), ins ? ins->asString() : QString());
    }
    // A registered invoice carries the agency's check address as a QR.
    if (datos->DB && datos->DB->isOpen()) {
        const QList<registro::RegistroGuardado> r = registro::cadenaDeFactura(*datos->DB, numero);
        const registro::RegistroGuardado* alta = nullptr;
        bool anulada = false;
        for (const registro::RegistroGuardado& g : r) {
            if (g.clase == registro::Clase::Alta)
                alta = &g;
            else
                anulada = true;
        }
        if (alta) {
            const registro::Ajustes a = registro::leeAjustes(carpetaEmpresa(Estado().CodigoEmpresa));
            ponQr(inf, registro::imagenQr(registro::urlQr(alta->alta.Factura, alta->alta.ImporteTotal, a.envio, a.pruebas)),
                  a.envio, anulada);
        }
    }
    OpcionesPreparacion op = opciones;
    if (!op.formatoCampo)
        op.formatoCampo = formatoCampo(QStringLiteral("Factura"));
    return preparar(inf, factura, op);
}

} // namespace informes
