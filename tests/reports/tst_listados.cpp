// The eleven listings and the printed invoice prepared over demo-like rows:
// each checked against a reference a person reviewed (referencias/), plus
// the points a reference alone would not make plain. Each prepared report is
// also left as PDF and PNG pages in the build folder, to be looked at.
#include "DatosMemoria.h"
#include "core/Errores.h"
#include "core/Regional.h"
#include "report/Pintor.h"
#include "reports/ImpresionFactura.h"
#include "reports/Listados.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <QFile>
#include <QtTest>

using namespace informe;
using namespace informes;
using motor::FieldType;

namespace {

// Fixed moment given to every preparation, so the date and time printed in footers come out the
// same on each run and match the reference dumps.
const QDateTime Momento(QDate(2026, 12, 12), QTime(9, 30, 5));
const QString Empresa = QStringLiteral("1 - Electrodomésticos Ñandú, S.L. [01/01/26 - 31/12/26]");

// Prepares a report at the fixed moment, with the field formatting of the named table. Listings
// pass their own table name and the invoice passes "Factura".
InformePreparado prepara(const Informe& inf, motor::Dataset* d, const QString& tabla)
{
    OpcionesPreparacion op;
    op.momento = Momento;
    op.formatoCampo = formatoCampo(tabla);
    return preparar(inf, d, op);
}

// Demo-like rows of what each listing's query returns.
DatosMemoria* datos(int modo)
{
    switch (modo) {
    case Comerciales:
        return new DatosMemoria(
            {{"Codigo", FieldType::String}, {"Nombre", FieldType::String}, {"NIF", FieldType::String},
             {"Direccion", FieldType::String}, {"Poblacion", FieldType::String}, {"CP", FieldType::Integer},
             {"Provincia", FieldType::String}, {"Telefono", FieldType::String}, {"Tipo", FieldType::String},
             {"IVA", FieldType::Boolean}},
            {{"C1", "Ana Ruiz Peña", "12345678-Z", "Avda. de la Constitución, 14, 3º", "Alcalá de Henares", 28801,
              "Madrid", "918 123 456", "Comercial", true},
             {"C2", "Bruno Sanz Ibáñez", "87654321-X", "C/ Mayor, 3", "Elche", 3203, "Alicante", "965 432 100",
              "Jefe de zona", false}});
    case Clientes:
        return new DatosMemoria(
            {{"Codigo", FieldType::String}, {"Nombre", FieldType::String}, {"NIF", FieldType::String},
             {"Direccion", FieldType::String}, {"Poblacion", FieldType::String}, {"CP", FieldType::Integer},
             {"Provincia", FieldType::String}, {"Telefono1", FieldType::String}, {"Telefono2", FieldType::String},
             {"EMail", FieldType::String}},
            {{"K1", "Muñoz Ibáñez, Encarnación", "11111111-H", "Plaza de España, 1", "Móstoles", 28931, "Madrid",
              "916 000 001", "600 000 001", "encarna@correo.es"},
             {"K2", "Hostal Peñíscola", "B12345678", "Paseo Marítimo, 22", "Peñíscola", 12598, "Castellón",
              "964 480 000", QVariant(), "reservas@hostalpeniscola.es"}});
    case Aparatos:
        return new DatosMemoria(
            {{"Codigo", FieldType::String}, {"Nombre", FieldType::String}, {"ImporteComision", FieldType::Currency},
             {"ImporteCompra", FieldType::Currency}, {"ImporteVenta", FieldType::Currency}, {"Plus", FieldType::Boolean}},
            {{"A1", "Purificador de agua por ósmosis", 15000, 60000, 125000, true},
             {"A2", "Descalcificador", 8000, 30000, 75500, false}});
    case Plus:
        return new DatosMemoria(
            {{"Codigo", FieldType::String}, {"Nombre", FieldType::String}, {"NVentasD", FieldType::Integer},
             {"NVentasH", FieldType::Integer}, {"Importe", FieldType::Currency}},
            {{"P1", "Plus básico", 10, 19, 1250000}, {"P2", "Plus de campaña", 20, 49, 2500.75}});
    // Each user row carries a password. The huecos test checks that no prepared dump ever contains
    // the first row's password.
    case Usuarios:
        return new DatosMemoria(
            {{"Codigo", FieldType::String}, {"Nombre", FieldType::String}, {"Tipo", FieldType::String},
             {"Clave", FieldType::String}},
            {{"ADM", "Administrador", "Administrador", "s3cr3t0"}, {"CON", "Consulta", "Consulta", "consulta"}});
    case Empresas:
        return new DatosMemoria({{"Codigo", FieldType::Integer}, {"Nombre", FieldType::String}},
                                {{1, "Electrodomésticos Ñandú, S.L."}, {2, "Aguas del Júcar, S.A."}});
    case Cobros:
        return new DatosMemoria(
            {{"Codigo", FieldType::AutoInc}, {"Fecha", FieldType::Date}, {"TipoCobro", FieldType::String},
             {"Comercial", FieldType::String}, {"Cliente", FieldType::String}, {"Importe", FieldType::Currency}},
            {{1, QDate(2026, 3, 16), "Talón", "Ana Ruiz Peña", "Muñoz Ibáñez, Encarnación", 50000},
             {2, QDate(2026, 3, 16), "Transferencia", "Bruno Sanz Ibáñez", "Hostal Peñíscola", 1234.5}});
    // There are 45 rows, numbered 1 to 45 in Codigo. Odd rows go to the first commercial and even
    // rows to the second. Cobrada is true when i is a multiple of 3, so rows 1, 2 and 3 read No,
    // No, Sí. Importe is 100000 + 250.5·i, so the sum is 45·100000 + 250.5·1035 = 4,759,267.5.
    case Ventas: {
        // Enough sales for two pages; one client long enough to wrap.
        QList<QVariantList> filas;
        for (int i = 1; i <= 45; ++i)
            filas << QVariantList{i, QDate(2026, 3, 1).addDays(i % 28),
                                  i % 2 ? "Ana Ruiz Peña" : "Bruno Sanz Ibáñez",
                                  i == 7 ? "Comunidad de Propietarios Edificio Alameda de Peñíscola"
                                         : QStringLiteral("Cliente nº %1").arg(i),
                                  "Purificador de agua", i % 3 == 0, 100000 + 250.5 * i};
        return new DatosMemoria({{"Codigo", FieldType::Integer}, {"Fecha", FieldType::Date},
                                 {"Comercial", FieldType::String}, {"Cliente", FieldType::String},
                                 {"Aparato", FieldType::String}, {"Cobrada", FieldType::Boolean},
                                 {"Importe", FieldType::Currency}},
                                filas);
    }
    // Gastos and Extras share columns and differ only in the Nombre text. Their amounts sum to
    // 12500 + 4300.25 = 16,800.25.
    case Gastos:
    case Extras:
        return new DatosMemoria(
            {{"Codigo", FieldType::AutoInc}, {"Fecha", FieldType::Date}, {"Nombre", FieldType::String},
             {"Comercial", FieldType::String}, {"Importe", FieldType::Currency}},
            {{1, QDate(2026, 3, 17), modo == Gastos ? "Dietas y desplazamiento a Cáceres" : "Premio de campaña",
              "Ana Ruiz Peña", 12500},
             {2, QDate(2026, 3, 18), modo == Gastos ? "Gasóleo" : "Incentivo", "Bruno Sanz Ibáñez", 4300.25}});
    case Facturas:
        // Nombre holds the company's name on an invoice: the listing must
        // print the concept instead, and sum TotalFactura.
        return new DatosMemoria(
            {{"Codigo", FieldType::String}, {"Fecha", FieldType::Date}, {"Nombre", FieldType::String},
             {"Concepto", FieldType::Memo}, {"Comercial", FieldType::String}, {"ImporteBase", FieldType::Currency},
             {"TotalFactura", FieldType::Currency}},
            {{"F-001", QDate(2026, 3, 20), "Electrodomésticos Ñandú, S.L.", "Comisiones de marzo", "Ana Ruiz Peña",
              100000, 111500},
             {"F-002", QDate(2026, 3, 31), "Electrodomésticos Ñandú, S.L.", "Comisiones de marzo, zona de Cádiz",
              "Bruno Sanz Ibáñez", 50000, 48750.5}});
    }
    // Modes not listed fall through to here. listadoPreparado would then prepare over a null
    // dataset.
    return nullptr;
}

// Builds the parameters a user would give for each listing. The first order that ordenes offers is
// used, so ordenes must never be empty for a valid mode, as otros checks. The code ranges cover
// every code of the demo rows.
ParametrosListado parametros(int modo)
{
    ParametrosListado p;
    p.etiquetaOrden = ordenes(modo).first().etiqueta;
    p.empresa = Empresa;
    p.rangos.desde = QStringLiteral("0");
    // Integer codes open with "99999", text codes with "ZZZZ".
    const bool enteros = modo == Empresas || modo == Cobros || modo == Ventas || modo == Gastos || modo == Extras;
    p.rangos.hasta = enteros ? QStringLiteral("99999") : QStringLiteral("ZZZZ");
    // Listings from Cobros on, except Plus, also filter by commercial, client, appliance and date.
    // Here they get open ranges and the month the demo rows fall in.
    if (modo >= Cobros && modo != Plus) {
        p.rangos.desdeComercial = p.rangos.desdeCliente = p.rangos.desdeAparato = QStringLiteral("0");
        p.rangos.hastaComercial = p.rangos.hastaCliente = p.rangos.hastaAparato = QStringLiteral("ZZZZ");
        p.rangos.desdeFecha = QStringLiteral("01/03/26");
        p.rangos.hastaFecha = QStringLiteral("31/03/26");
    }
    return p;
}

// The dataset lives in the unique_ptr until prepara returns, and is freed when this function
// returns.
InformePreparado listadoPreparado(int modo)
{
    std::unique_ptr<DatosMemoria> d(datos(modo));
    return prepara(listado(modo, parametros(modo)), d.get(), tablaListado(modo));
}

// Sample invoice of a company with logo and registration line; the
// representative's data come as the table's lookups would give them.
InformePreparado facturaPreparada()
{
    Informe inf = LImpresion();
    inf.titulo = QStringLiteral("Factura nº: F-001");
    QImage logo(300, 120, QImage::Format_RGB32);
    logo.fill(QColor(0, 90, 160));
    ponEmpresa(inf, logo, true,
               QStringLiteral("Inscrita en el Registro Mercantil de Valencia, tomo 1234, folio 56, hoja V-7890."));
    DatosMemoria d({{"Codigo", FieldType::String}, {"Fecha", FieldType::Date}, {"Nombre", FieldType::String},
                    {"Calle", FieldType::String}, {"Poblacion", FieldType::String}, {"CP", FieldType::Integer},
                    {"Provincia", FieldType::String}, {"CIF", FieldType::String}, {"Telefono", FieldType::String},
                    {"Concepto", FieldType::Memo}, {"ImporteBase", FieldType::Currency},
                    {"PorcentajeRetencion", FieldType::Float}, {"ImporteRetencion", FieldType::Currency},
                    {"PorcentajeIVA", FieldType::Float}, {"ImporteIVA", FieldType::Currency},
                    {"TotalFactura", FieldType::Currency}, {"TotalFacturaE", FieldType::Float},
                    {"DNIComercial", FieldType::String}, {"NombreComercial", FieldType::String},
                    {"PoblacionComercial", FieldType::String}, {"CalleComercial", FieldType::String},
                    {"CPComercial", FieldType::Integer}, {"ProvinciaComercial", FieldType::String}},
                   {{"F-001", QDate(2026, 3, 20), "Electrodomésticos Ñandú, S.L.", "C/ Mayor, 3", "Alcalá de Henares",
                     28801, "Madrid", "B03123456", "918 000 000",
                     "Comisiones por las ventas de marzo en la zona de Alcalá, según el detalle adjunto.\n"
                     "Pago por transferencia.",
                     100000, 2.5, 2500, 16.0, 16000, 113500, 682.15, "12345678-Z", "Ana Ruiz Peña",
                     "Alcalá de Henares", "Avda. de la Constitución, 14, 3º", 28801, "Madrid"}});
    return prepara(inf, &d, QStringLiteral("Factura"));
}

// Writes the text dump, a PDF and one PNG per page under OBTENIDOS_DIR. PNG pages are numbered
// from 1. mkpath runs first so that the writes do not fail on a clean build folder.
void dejaParaMirar(const InformePreparado& r, const QString& nombre)
{
    QDir().mkpath(QStringLiteral(OBTENIDOS_DIR));
    const QString base = QStringLiteral(OBTENIDOS_DIR "/") + nombre;
    QFile salida(base + QStringLiteral(".txt"));
    // If the text file cannot be opened, the dump is skipped without failing the test. The PDF and
    // images are still attempted.
    if (salida.open(QIODevice::WriteOnly | QIODevice::Truncate))
        salida.write(r.volcado().toUtf8());
    escribePdf(r, base + QStringLiteral(".pdf"));
    for (int i = 0; i < r.numeroPaginas(); ++i)
        imagenPagina(r, i, 100).save(base + QStringLiteral("-%1.png").arg(i + 1));
}

// The outputs are left to look at before anything is compared, so a failing run still leaves the
// obtained files next to the missing or differing reference.
void compara(const InformePreparado& r, const QString& nombre)
{
    dejaParaMirar(r, nombre);
    QFile f(QStringLiteral(REFERENCIAS_DIR "/") + nombre + QStringLiteral(".txt"));
    // A missing reference fails the test and names the folder where the obtained dump was written,
    // so a reviewed copy can be taken from there.
    if (!f.open(QIODevice::ReadOnly))
        QFAIL(qPrintable(QStringLiteral("Falta la referencia %1 (obtenido en %2)").arg(f.fileName(), OBTENIDOS_DIR)));
    const QStringList esperado = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    const QStringList lineas = r.volcado().split(QLatin1Char('\n'));
    // Only the lines both texts share are compared, and the first mismatch is reported with a
    // 1-based line number. A dump that is a prefix of the reference, or the reverse, passes this
    // loop and is caught by the count check after it.
    for (int i = 0; i < std::min(esperado.size(), lineas.size()); ++i)
        if (lineas[i] != esperado[i])
            QFAIL(qPrintable(QStringLiteral("%1, línea %2:\n  obtenido: %3\n  esperado: %4")
                                 .arg(nombre).arg(i + 1).arg(lineas[i], esperado[i])));
    QCOMPARE(lineas.size(), esperado.size());
}

// Texts of an element ("Banda.elemento") on a page, in order.
QStringList textos(const InformePreparado& r, int pagina, const QString& banda, const QString& elemento)
{
    QStringList l;
    for (const Item& it : r.itemsDePagina(pagina))
        if (it.tipo == TipoItem::Texto && it.elemento != SinElemento && r.bandas[it.banda] == banda
            && r.elementos[it.banda][it.elemento] == elemento)
            l << r.texto(it);
    return l;
}

// Returns the first item on the page whose element name and text both match, or nullptr if none
// does. Unlike textos, it matches an item of any band and any type.
const Item* item(const InformePreparado& r, int pagina, const QString& elemento, const QString& texto)
{
    for (const Item& it : r.itemsDePagina(pagina))
        if (it.elemento != SinElemento && r.elementos[it.banda][it.elemento] == elemento && r.texto(it) == texto)
            return &it;
    return nullptr;
}

} // namespace

class TstListados : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every test function. The expected texts depend on the formatting it sets
    // up, such as "160.250,50 Pts" with dot thousands and comma decimals.
    void initTestCase() { regional::inicializar(); }

    // Each row gives a listing mode and the reference file name. Mode 0 stands for the printed
    // invoice rather than a listing.
    void referencias_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("nombre");
        QTest::newRow("comerciales") << 10 << "comerciales";
        QTest::newRow("usuarios") << 20 << "usuarios";
        QTest::newRow("aparatos") << 30 << "aparatos";
        QTest::newRow("empresas") << 40 << "empresas";
        QTest::newRow("clientes") << 50 << "clientes";
        QTest::newRow("cobros") << 60 << "cobros";
        QTest::newRow("plus") << 70 << "plus";
        QTest::newRow("ventas") << 80 << "ventas";
        QTest::newRow("gastos") << 90 << "gastos";
        QTest::newRow("extras") << 100 << "extras";
        QTest::newRow("facturas") << 110 << "facturas";
        QTest::newRow("factura impresa") << 0 << "factura";
    }
    void referencias()
    {
        QFETCH(int, modo);
        QFETCH(QString, nombre);
        // A nonzero mode prepares that listing, and zero prepares the sample invoice.
        compara(modo ? listadoPreparado(modo) : facturaPreparada(), nombre);
    }

    // What each master listing puts in its slots: the client listing has no
    // postal code and its e-mail in the right block's fourth row, the bonus
    // amount prints in whole units, the users listing never prints a password.
    void huecos_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("elemento");
        QTest::addColumn<QStringList>("esperado");
        QTest::newRow("clientes sin código postal") << 50 << "ll10" << QStringList();
        QTest::newRow("clientes sin código postal, detalle") << 50 << "ld10" << QStringList();
        QTest::newRow("clientes, correo en la cuarta fila") << 50 << "ld9"
            << QStringList{"encarna@correo.es", "reservas@hostalpeniscola.es"};
        QTest::newRow("clientes, teléfono 2") << 50 << "ld5" << QStringList{"600 000 001"};
        QTest::newRow("comerciales, IVA") << 10 << "ld5" << QStringList{"Sí", "No"};
        // Plus amounts print in whole units: 2500.75 rounds to 2.501 and 1250000 prints as
        // 1.250.000.
        QTest::newRow("plus en unidades") << 70 << "ld5" << QStringList{"1.250.000 Pts", "2.501 Pts"};
        QTest::newRow("usuarios sin clave") << 20 << "ll4" << QStringList();
        QTest::newRow("usuarios sin clave, detalle") << 20 << "ld4" << QStringList();
        QTest::newRow("empresas") << 40 << "ld2" << QStringList{"Electrodomésticos Ñandú, S.L.", "Aguas del Júcar, S.A."};
    }
    void huecos()
    {
        QFETCH(int, modo);
        QFETCH(QString, elemento);
        QFETCH(QStringList, esperado);
        const InformePreparado r = listadoPreparado(modo);
        const QString banda = elemento.startsWith(QLatin1String("ll")) ? QStringLiteral("BandaTitulos")
                                                                        : QStringLiteral("BandaDatos");
        QCOMPARE(textos(r, 0, banda, elemento), esperado);
        // This runs for every row, not only the users listing. No listing may leak the user
        // password anywhere in the dump.
        QVERIFY(!r.volcado().contains(QLatin1String("s3cr3t0")));
    }

    // The e-mail sits in the fourth row of the right block: at 15.9 mm in its
    // detail band, the band 21.7 mm high.
    void correoEnCuartaFila()
    {
        // The address of the first client (a) anchors the check. The e-mail must sit 14.6 mm below
        // it, which puts the address at 1.3 mm in the band and the e-mail at 15.9 mm. The second
        // client's address must sit one band height, 21.7 mm, below the first.
        const InformePreparado r = listadoPreparado(Clientes);
        const Item* a = item(r, 0, QStringLiteral("ld6"), QStringLiteral("Plaza de España, 1"));
        const Item* b = item(r, 0, QStringLiteral("ld9"), QStringLiteral("encarna@correo.es"));
        const Item* c = item(r, 0, QStringLiteral("ld6"), QStringLiteral("Paseo Marítimo, 22"));
        QVERIFY(a && b && c);
        // Both sides are rounded to tenths of a millimetre, so small floating error in the layout
        // does not fail the check.
        QCOMPARE(qRound((b->y - a->y) * 10), qRound((15.9 - 1.3) * 10));
        QCOMPARE(qRound((c->y - a->y) * 10), 217);
    }

    // The invoice listing: "Número" over the first column, the third keeps
    // "Descripción" and prints the concept, the total sums TotalFactura and
    // carries the pesetas mark its rows carry.
    void facturas()
    {
        // The sum is 111500 + 48750.5 = 160,250.5, which shows TotalFactura is summed. Summing
        // ImporteBase would give 150,000.
        const InformePreparado r = listadoPreparado(Facturas);
        QCOMPARE(textos(r, 0, "Columnas", "LCodigo"), QStringList{"Número"});
        QCOMPARE(textos(r, 0, "Columnas", "LC3"), QStringList{"Descripción"});
        QCOMPARE(textos(r, 0, "Titulo", "LCD") + textos(r, 0, "Titulo", "LCH"), (QStringList{"Desde Nº:", "Hasta Nº:"}));
        QCOMPARE(textos(r, 0, "Detalle", "LDBNombre"),
                 (QStringList{"Comisiones de marzo", "Comisiones de marzo, zona de Cádiz"}));
        QCOMPARE(textos(r, 0, "Resumen", "LDBSuma"), QStringList{"160.250,50 Pts"});
        QCOMPARE(textos(r, 0, "Resumen", "LCuenta"), QStringList{"Nº Total: 2"});
        // Expenses keep the layout as designed.
        const InformePreparado g = listadoPreparado(Gastos);
        QCOMPARE(textos(g, 0, "Columnas", "LCodigo"), QStringList{"Código"});
        QCOMPARE(textos(g, 0, "Resumen", "LDBSuma"), QStringList{"16.800,25 Pts"});
    }

    // Sales over two pages: "Sí" in "Cobr.", the footer with date, company
    // and page number on every page, the title on every page, the summary
    // only on the last.
    void ventasEnDosPaginas()
    {
        const InformePreparado r = listadoPreparado(Ventas);
        QCOMPARE(r.numeroPaginas(), 2);
        // Rows come ordered by code, so the first three are rows 1 to 3. Only row 3 is a multiple
        // of 3, which gives No, No, Sí.
        QCOMPARE(textos(r, 0, "Detalle", "LDB6").mid(0, 3), (QStringList{"No", "No", "Sí"}));
        for (int p = 0; p < 2; ++p) {
            QCOMPARE(textos(r, p, "Pie", "LPagina"), QStringList{QStringLiteral("Página: %1").arg(p + 1)});
            QCOMPARE(textos(r, p, "Pie", "LFechaHora").size(), 1);
            QCOMPARE(textos(r, p, "Pie", "LVentaEmpresa"), QStringList{Empresa});
            QCOMPARE(textos(r, p, "Cabecera", "LVentasTitulo"),
                     QStringList{"LISTADO DE VENTAS (Ordenado por Código)"});
            QCOMPARE(textos(r, p, "Columnas", "LC7"), QStringList{"Importe"});
        }
        // The title band with the date range prints on the first page only, and the count and sum
        // print on the last page only.
        QCOMPARE(textos(r, 0, "Titulo", "LVentasDesdeFecha"), QStringList{"01/03/26"});
        QVERIFY(textos(r, 1, "Titulo", "LVentasDesdeFecha").isEmpty());
        QVERIFY(textos(r, 0, "Resumen", "LCuenta").isEmpty());
        QCOMPARE(textos(r, 1, "Resumen", "LCuenta"), QStringList{"Nº Total: 45"});
        // This is the 4,759,267.5 total traced in datos. The check finds it by text on page 2,
        // then requires its right edge at 10 + 188.9 = 198.9 mm, compared in tenths.
        const Item* suma = item(r, 1, QStringLiteral("LDBSuma"), QStringLiteral("4.759.267,50 Pts"));
        QVERIFY(suma);
        QCOMPARE(qRound((suma->x + suma->ancho) * 10), qRound((10 + 188.9) * 10));
    }

    // The column headings of the record listings each keep to their box:
    // measured in the face they print with, every one ends before the next
    // begins, with room between ("Código" never runs into "Fecha").
    void cabecerasSeparadas_data()
    {
        QTest::addColumn<int>("modo");
        for (int modo : {Cobros, Ventas, Gastos, Extras, Facturas})
            QTest::newRow(qPrintable(tablaListado(modo))) << modo;
    }
    // Each heading is measured in its own font on a 720 dpi image: dots per metre = 720 / 0.0254 ≈
    // 28346. The pixel advance × 25.4 / 720 gives millimetres. A right-aligned heading starts at x
    // + width − text length, and any other at x.
    void cabecerasSeparadas()
    {
        QFETCH(int, modo);
        const InformePreparado r = listadoPreparado(modo);
        QImage dispositivo(1, 1, QImage::Format_RGB32);
        dispositivo.setDotsPerMeterX(qRound(720 / 0.0254));
        dispositivo.setDotsPerMeterY(qRound(720 / 0.0254));
        struct Rotulo { QString texto; double desde, hasta; };
        QList<Rotulo> rotulos;
        for (const Item& it : r.itemsDePagina(0)) {
            if (it.tipo != TipoItem::Texto || r.bandas[it.banda] != QLatin1String("Columnas"))
                continue;
            const Estilo& e = r.estilos[it.estilo];
            const double mm = QFontMetricsF(qfont(e.fuente), &dispositivo).horizontalAdvance(r.texto(it)) * 25.4 / 720;
            const double desde = e.alineacion == Alineacion::Derecha ? it.x + it.ancho - mm : it.x;
            rotulos << Rotulo{r.texto(it), desde, desde + mm};
            // Each heading must fit its own box: measured length ≤ width.
            QVERIFY2(mm <= it.ancho, qPrintable(r.texto(it)));
        }
        // At least five headings are expected, so a band that lost its headings cannot pass the
        // gap check with too few pairs.
        QVERIFY(rotulos.size() >= 5);
        std::sort(rotulos.begin(), rotulos.end(), [](const Rotulo& a, const Rotulo& b) { return a.desde < b.desde; });
        // After sorting by left edge, each heading must end at least 0.5 mm before the next
        // begins.
        for (qsizetype i = 0; i + 1 < rotulos.size(); ++i)
            QVERIFY2(rotulos[i].hasta + 0.5 <= rotulos[i + 1].desde,
                     qPrintable(QStringLiteral("%1 (hasta %2) / %3 (desde %4)")
                                    .arg(rotulos[i].texto).arg(rotulos[i].hasta).arg(rotulos[i + 1].texto).arg(rotulos[i + 1].desde)));
    }

    // The "cobradas" and "pendientes de cobro" suffixes appear only when exactly one of the two
    // boxes is set. Both set or neither set leave the plain title, and listings other than sales
    // ignore the boxes.
    void titulos_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<bool>("si");
        QTest::addColumn<bool>("no");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("ventas cobradas") << 80 << true << false
                                         << "LISTADO DE VENTAS (Ordenado por Fecha, comercial, cliente) cobradas";
        QTest::newRow("ventas pendientes") << 80 << false << true
            << "LISTADO DE VENTAS (Ordenado por Fecha, comercial, cliente) pendientes de cobro";
        QTest::newRow("ventas todas") << 80 << true << true << "LISTADO DE VENTAS (Ordenado por Fecha, comercial, cliente)";
        QTest::newRow("ventas ninguna") << 80 << false << false
                                        << "LISTADO DE VENTAS (Ordenado por Fecha, comercial, cliente)";
        QTest::newRow("cobros no miran las casillas") << 60 << true << false
            << "LISTADO DE COBROS (Ordenado por Fecha, comercial, cliente)";
        QTest::newRow("empresas") << 40 << true << true << "LISTADO DE EMPRESAS (Ordenado por Fecha, comercial, cliente)";
    }
    void titulos()
    {
        QFETCH(int, modo);
        QFETCH(bool, si);
        QFETCH(bool, no);
        QFETCH(QString, titulo);
        ParametrosListado p = parametros(modo);
        p.etiquetaOrden = QStringLiteral("Fecha, comercial, cliente");
        p.cobradas = si;
        p.noCobradas = no;
        // The copy count has no effect on the title. It must reach the built report unchanged, as
        // the next check shows.
        p.copias = 3;
        const Informe inf = listado(modo, p);
        QCOMPARE(inf.titulo, titulo);
        QCOMPARE(inf.copias, 3);
    }

    void otros()
    {
        // The company label is "code - name [from - to]", with two-digit years.
        QCOMPARE(etiquetaEmpresa(1, QStringLiteral("Ñandú"), QDate(2026, 1, 1), QDate(2026, 12, 31)),
                 QStringLiteral("1 - Ñandú [01/01/26 - 31/12/26]"));
        // A mode outside the known listings makes listado throw Excepcion instead of building a
        // report.
        QVERIFY_THROWS_EXCEPTION(Excepcion, listado(55, {}));
        QCOMPARE(ordenes(Plus).last().orden, QStringList({"NVentasD", "NVentasH", "Nombre"}));
        // Every mode from 10 to 110 in steps of ten must be valid and offer at least one order.
        // parametros takes ordenes(modo).first() for each of them.
        for (int m = 10; m <= 110; m += 10)
            QVERIFY(modoValido(m) && !ordenes(m).isEmpty());
    }
};

QTEST_MAIN(TstListados)
#include "tst_listados.moc"
