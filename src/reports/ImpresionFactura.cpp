/*
 * Builds the printed invoice and fills it for one invoice. LImpresion lays out a single framed
 * title band named "Factura", with every coordinate given in pixels. prepararFactura finds the
 * invoice by its code and copies the company's logo and registration line into the layout through
 * ponEmpresa. When the register holds an Alta record for the invoice, it calls ponQr, which moves
 * the middle boxes down and puts a QR code where the logo was. The layout and the invoice table
 * then go to preparar. ponEmpresa and ponQr find elements by the names LImpresion gives them, and
 * each call to ponQr shifts the boxes again, so it belongs once per layout.
 */
#include "reports/ImpresionFactura.h"

#include "core/EstadoAplicacion.h"
#include "data/UnidadDatos.h"
#include "registro/Qr.h"
#include "registro/Registro.h"
#include "report/Elementos.h"
#include "reports/Listados.h"

using namespace informe;

namespace informes {

namespace {
// The layout is measured in pixels at 96 per inch.
double px(double v) { return mmDePixeles(v); }
} // namespace

Informe LImpresion()
{
    Informe inf;
    inf.nombre = QStringLiteral("LImpresion");
    inf.pagina.margenIzquierdo = inf.pagina.margenDerecho = mmDePulgadas(0.5);
    inf.pagina.margenSuperior = inf.pagina.margenInferior = mmDePulgadas(0.5);
    Trazo b(inf, nuevaBanda(TipoBanda::Titulo, px(1017), QStringLiteral("Factura")), Unidad::Pixeles);
    b.banda().marco = true;
    b.banda().grosorLinea = px(2);

    // The company, as copied into the invoice.
    b.campo(QStringLiteral("DNombre"), 8, 5, QStringLiteral("Nombre")).ancho(590).fuente(fuente(18, true));
    // The logo box starts empty: ponEmpresa sets its picture, and ponQr blanks it.
    b.imagen(QStringLiteral("ILogo"), 9, 40, 178, 124);
    b.campo(QStringLiteral("DCalle"), 193, 39, QStringLiteral("Calle")).ancho(347);
    b.campo(QStringLiteral("DPoblacion"), 193, 65, QStringLiteral("Poblacion")).ancho(274);
    b.campo(QStringLiteral("DCP"), 471, 65, QStringLiteral("CP")).ancho(68);
    b.campo(QStringLiteral("DProvincia"), 193, 89, QStringLiteral("Provincia")).ancho(347);
    b.campo(QStringLiteral("DCIF"), 193, 114, QStringLiteral("CIF")).ancho(179);
    b.texto(QStringLiteral("LTelefono"), 391, 115, QStringLiteral("Tfno.:")).fuente(fuente(8));
    b.campo(QStringLiteral("DTelefono"), 424, 114, QStringLiteral("Telefono")).ancho(115).fuente(fuente(8));

    b.texto(QStringLiteral("LFactura"), 610, 3, QStringLiteral("FACTURA")).fuente(fuente(12, true, Qt::blue));
    b.caja(QStringLiteral("RFecha"), 543, 43, 147, 57).grosor(2);
    b.texto(QStringLiteral("LFecha"), 546, 51, QStringLiteral("FECHA:")).fuente(fuente(8, true));
    b.campo(QStringLiteral("DFecha"), 591, 49, QStringLiteral("Fecha")).ancho(95);
    b.texto(QStringLiteral("LNumero"), 570, 76, QStringLiteral("Nº:")).fuente(fuente(8, true));
    b.campo(QStringLiteral("DCodigo"), 591, 75, QStringLiteral("Codigo")).ancho(95);

    // The representative.
    b.caja(QStringLiteral("RComercial"), 6, 170, 684, 114).grosor(3);
    b.texto(QStringLiteral("LDatosComercial"), 11, 176, QStringLiteral("DATOS DEL COMERCIAL:")).fuente(fuente(11, true));
    b.caja(QStringLiteral("RNIF"), 375, 175, 311, 24).grosor(1);
    b.texto(QStringLiteral("LNIF"), 379, 181, QStringLiteral("C.I.F./N.I.F.:")).fuente(fuente(8, true));
    b.campo(QStringLiteral("DNIF"), 452, 179, QStringLiteral("DNIComercial")).ancho(230);
    // Each entry becomes a box 38 px high, a caption 3 px in and 2 px down, and a field 18 px down
    // and 6 px narrower. For example, "Nombre" at x 10, width 361, puts its field at 13, 219 with
    // width 355.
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
        b.caja(QStringLiteral("RComercial") + n, r.x, r.y, r.ancho, 38).grosor(1);
        b.texto(QStringLiteral("LComercial") + n, r.x + 3, r.y + 2, QString::fromUtf8(r.titulo)).fuente(fuente(8, true));
        b.campo(QStringLiteral("DComercial") + n, r.x + 3, r.y + 18, QString::fromLatin1(r.campo)).ancho(r.ancho - 6);
    }

    // Concept and amount.
    b.caja(QStringLiteral("RConcepto"), 6, 321, 684, 26).grosor(0).relleno(QColor(192, 192, 192));
    b.texto(QStringLiteral("LConcepto"), 10, 326, QStringLiteral("CONCEPTO")).fuente(fuente(10, true));
    b.texto(QStringLiteral("LImporte"), 686, 326, QStringLiteral("IMPORTE")).derecha().fuente(fuente(10, true));
    // The concept field stretches with its text from a base height of 416 px, so it ends at 782
    // px, above the totals row at 909; ponQr keeps that bottom edge where it is.
    b.campo(QStringLiteral("DConcepto"), 10, 366, QStringLiteral("Concepto")).ancho(583).alto(416).estira();
    b.campo(QStringLiteral("DImporte"), 598, 365, QStringLiteral("ImporteBase")).ancho(88).derecha();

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
    // Headings sit at 909 px and boxes at 927, each 33 px high. Large values start at 934 and
    // small ones at 936, all 4 px in from the box edge.
    for (const Total& t : totales) {
        const QString n = QString::fromLatin1(t.nombre);
        b.texto(QStringLiteral("LT") + n, t.x, 909, QString::fromUtf8(t.titulo))
            .ancho(t.ancho)
            .centro()
            .fuente(fuente(t.grande ? 9 : 8, true));
        b.caja(QStringLiteral("RT") + n, t.x, 927, t.ancho, 33).grosor(1);
        const bool euros = n == QLatin1String("TotalE");
        // The euro total leaves room for its sign.
        Pieza valor = b.campo(QStringLiteral("DT") + n, t.x + 4, t.grande ? 934 : 936, QString::fromLatin1(t.campo))
                          .ancho(t.ancho - (euros ? 26 : 10))
                          .derecha()
                          .fuente(t.grande ? fuente(11, true) : fuente(9));
        // Only the euro total gets a mask here, with thousands grouping and two decimals.
        if (euros)
            valor.mascara(QStringLiteral("###,###,###,##0.00;-###,###,###,##0.00;0"));
    }
    b.texto(QStringLiteral("LEuro"), 673, 934, QStringLiteral("€")).fuente(fuente(11, true));

    Fuente estrecha = fuente(8);
    estrecha.familia = QStringLiteral("Arial Narrow");
    // The registration line starts empty, right-aligned at the band's edge; ponEmpresa supplies
    // its text.
    b.texto(QStringLiteral("LInscripcion"), 688, 996).derecha().fuente(estrecha);
    return inf;
}

// Requires a layout from LImpresion, since "ILogo" and "LInscripcion" are looked up by name; an
// empty image or text leaves that part blank.
void ponEmpresa(Informe& inf, const QImage& logo, bool ajustar, const QString& inscripcion)
{
    Elemento& l = inf.elemento(QStringLiteral("ILogo"));
    l.imagen = logo;
    l.ajustarImagen = ajustar;
    inf.ponTexto(QStringLiteral("LInscripcion"), inscripcion);
}

namespace {
// The QR side is in millimetres, unlike the pixel offsets below it.
constexpr double LadoQrMm = 38;
constexpr double ArribaQr = 52;     // px
constexpr double Desplazamiento = 44; // px the boxes below move down
} // namespace

QRectF rectanguloQr()
{
    // Left and top are converted from pixels, while width and height are already in millimetres.
    return {px(9), px(ArribaQr), LadoQrMm, LadoQrMm};
}

void ponQr(Informe& inf, const QImage& qr, bool veriFactu, bool anulada)
{
    Banda& b = inf.banda(QStringLiteral("Factura"));
    for (Elemento& e : b.elementos) {
        // Moves elements whose top lies from 168 px (with a small tolerance for rounding in
        // conversion) up to but not including 900 px. That covers the representative block and the
        // concept rows, for example RComercial from 170 to 214, but not the company block or the
        // totals.
        if (e.arriba >= px(168) - 1e-6 && e.arriba < px(900))
            e.arriba += px(Desplazamiento);
    }
    Elemento& concepto = inf.elemento(QStringLiteral("DConcepto"));
    // Shortening the concept field by the same 44 px keeps its bottom at 782 px: 410 + 372.
    concepto.alto -= px(Desplazamiento);
    // The logo gives its place to the QR: the agency wants it first, top left.
    Elemento& logo = inf.elemento(QStringLiteral("ILogo"));
    logo.imagen = QImage();
    // The logo is made zero-sized instead of removed, so its name can still be found.
    logo.ancho = logo.alto = 0;
    Trazo t(b, Unidad::Pixeles);
    t.texto(QStringLiteral("LQr"), 9, 38, QStringLiteral("QR tributario:")).fuente(fuente(8, true));
    const QRectF r = rectanguloQr();
    // The rectangle is already in millimetres, so it goes to a Trazo not set to pixels; the
    // picture is given with true, like ajustarImagen for the logo.
    Trazo(b).imagen(QStringLiteral("IQr"), r.left(), r.top(), r.width(), r.height()).imagen(qr, true);
    if (veriFactu)
        t.texto(QStringLiteral("LVeriFactu"), 9, ArribaQr + LadoQrMm * 96 / 25.4 + 1, QStringLiteral("VERI*FACTU"))
            .fuente(fuente(8, true));
    if (anulada)
        t.texto(QStringLiteral("LAnulada"), 610, 22, QStringLiteral("ANULADA")).fuente(fuente(10, true, Qt::red));
}

std::optional<InformePreparado> prepararFactura(const QString& numero, const OpcionesPreparacion& opciones)
{
    // Returns nothing when there is no data module, the number is empty, or no invoice has that
    // code.
    TDatos* datos = Datos();
    if (!datos || numero.isEmpty())
        return std::nullopt;
    motor::Table* factura = datos->TFactura;
    // The representative's data are lookups into the representatives table;
    // it and the companies table are left as they were found.
    motor::Table* comercial = datos->TComercial;
    motor::Table* empresa = datos->TEmpresa;
    // Cierre's destructor closes only the tables this function opened, on every return path,
    // including early returns and exceptions; the invoice table is left open.
    const bool comercialAbierta = comercial->isOpen();
    const bool empresaAbierta = empresa->isOpen();
    struct Cierre {
        motor::Table* t;
        bool dejar;
        ~Cierre() { if (!dejar) t->close(); }
    } cierreComercial{comercial, comercialAbierta}, cierreEmpresa{empresa, empresaAbierta};
    if (!comercialAbierta)
        comercial->open();
    // A closed invoice table is opened; an open one in Browse state is refreshed before the
    // lookup; in any other state it is used as it is.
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
    // With no company record for the current company code, the logo and registration line stay
    // empty.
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
        // Any record that is not an Alta marks the invoice as cancelled; with several Alta
        // records, the last one in the list supplies the QR data.
        for (const registro::RegistroGuardado& g : r) {
            if (g.clase == registro::Clase::Alta)
                alta = &g;
            else
                anulada = true;
        }
        if (alta) {
            // The company's settings decide both the QR address (envio and pruebas) and whether
            // the VERI*FACTU label appears.
            const registro::Ajustes a = registro::leeAjustes(carpetaEmpresa(Estado().CodigoEmpresa));
            ponQr(inf, registro::imagenQr(registro::urlQr(alta->alta.Factura, alta->alta.ImporteTotal, a.envio, a.pruebas)),
                  a.envio, anulada);
        }
    }
    OpcionesPreparacion op = opciones;
    // The "Factura" field formatting is used only when the caller supplied no formatter.
    if (!op.formatoCampo)
        op.formatoCampo = formatoCampo(QStringLiteral("Factura"));
    return preparar(inf, factura, op);
}

} // namespace informes
