// The QR on a printed registered invoice: the page rendered to PNG is read
// back by zbarimg to the agency's exact check address, at 30-40 mm, top left,
// after "QR tributario:", with "VERI*FACTU" only when records are sent.
#include "../records/Registros.h"
#include "registro/Registro.h"
#include "report/Pintor.h"
#include "reports/ImpresionFactura.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

class TstQr : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_f = std::make_unique<FixturaRegistros>();
        Estado().MonedaEmpresa = QStringLiteral("Euros");
        m_f->empresa.comercial("C4", "Lucía Peña", "12345678Z");
        registro::DatosFactura f;
        // The number holds a slash and an ampersand, so the QR address has to percent-encode them:
        // "/" becomes %2F and "&" becomes %26, which gives numserie=LQ2027%2F0001%26B in both
        // expected URLs.
        f.numero = QStringLiteral("LQ2027/0001&B");
        f.fecha = QDate(2027, 3, 31);
        f.codigoComercial = QStringLiteral("C4");
        f.nifComercial = QStringLiteral("12345678Z");
        f.nombreComercial = QStringLiteral("Lucía Peña");
        f.nifEmpresa = QStringLiteral("B03123456");
        f.nombreEmpresa = QStringLiteral("Ventas Norte, S.L.");
        f.porcentajeIVA = 21;
        // Amounts are in cents: base 1234.56, IVA 259.26 at 21 %, retention 185.18. The expected
        // QR importe 1493.82 is base plus IVA, while the row's TotalFacturaE 1308.64 also takes
        // off the retention.
        f.base = 123456;
        f.iva = 25926;
        f.retencion = 18518;
        const QVariantMap fila{{"Codigo", f.numero}, {"Fecha", f.fecha}, {"CodigoComercial", "C4"},
                               {"Nombre", f.nombreEmpresa}, {"CIF", f.nifEmpresa}, {"ImporteBaseE", 1234.56},
                               {"PorcentajeIVA", 21.0}, {"ImporteIVAE", 259.26}, {"TotalFacturaE", 1308.64}};
        // Registers the invoice with default settings and user "ADM". The cents in f and the euro
        // amounts in fila describe the same invoice.
        QVERIFY(registro::grabaFactura(*Datos()->DB, fila, f, registro::Ajustes{}, Moneda::Euros, "ADM"));
        // Outside the register: no QR.
        m_f->empresa.fila("Factura", {{"Codigo", "F-2026"}, {"Fecha", QDate(2026, 12, 31)}, {"CodigoComercial", "C4"}});
    }
    // Dropping the fixture after every test function and data row means init rebuilds it, so the
    // cancellation in anulada does not reach the other tests.
    void cleanup() { m_f.reset(); }

    // Production with sending expects ValidarQR on www2.agenciatributaria.gob.es. Test mode
    // without sending expects ValidarQRNoVerifactu on prewww2.aeat.es. The query string is the
    // same in both rows.
    void qr_data()
    {
        QTest::addColumn<bool>("envio");
        QTest::addColumn<bool>("pruebas");
        QTest::addColumn<QString>("url");
        QTest::newRow("producción, con envío")
            << true << false
            << "https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQR?nif=12345678Z&"
               "numserie=LQ2027%2F0001%26B&fecha=31-03-2027&importe=1493.82";
        QTest::newRow("pruebas, sin envío")
            << false << true
            << "https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQRNoVerifactu?nif=12345678Z&"
               "numserie=LQ2027%2F0001%26B&fecha=31-03-2027&importe=1493.82";
    }
    void qr()
    {
        QFETCH(bool, envio);
        QFETCH(bool, pruebas);
        QFETCH(QString, url);
        // The settings are saved before prepararFactura, so the report is built with this row's
        // envio and pruebas values.
        registro::Ajustes a = registro::leeAjustes(carpetaEmpresa(1));
        a.envio = envio;
        a.pruebas = pruebas;
        registro::guardaAjustes(carpetaEmpresa(1), a);
        const auto r = informes::prepararFactura(QStringLiteral("LQ2027/0001&B"));
        QVERIFY(r);
        const QString v = r->volcado();
        // The quoted forms match a whole text item as it appears in the dump, not a fragment of a
        // longer string.
        QVERIFY(v.contains(QStringLiteral("\"QR tributario:\"")));
        QCOMPARE(v.contains(QStringLiteral("\"VERI*FACTU\"")), envio);

        const double dpi = 300;
        // The page is rendered and saved so that the external zbarimg can decode it. A QR that
        // does not scan fails here even when the dump looks right.
        const QImage pagina = informe::imagenPagina(*r, 0, dpi);
        QDir().mkpath(OBTENIDOS_DIR);
        const QString png = QStringLiteral(OBTENIDOS_DIR "/factura_qr_%1.png").arg(envio ? "envio" : "sin_envio");
        QVERIFY(pagina.save(png));
        QProcess z;
        // --raw prints only the decoded text, without the symbol-type prefix, and -q drops the
        // scan summary. trimmed() then removes the trailing newline.
        z.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
        QVERIFY(z.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(z.readAllStandardOutput()).trimmed(), url);

        // The symbol's dark modules span 30 to 40 mm, in the top left of the page.
        const double pxPorMm = dpi / 25.4;
        const QRectF caja = informes::rectanguloQr();
        // At 300 dpi one millimetre is 300 / 25.4 ≈ 11.81 px, so 12.7 mm rounds to 150 px.
        const int margen = int(std::lround(12.7 * pxPorMm));   // the layout's half-inch margin
        // The box starts empty, and each dark pixel shrinks x0/y0 or grows x1/y1. If no pixel is
        // dark, x1 - x0 + 1 stays negative and the size check fails.
        int x0 = pagina.width(), y0 = pagina.height(), x1 = -1, y1 = -1;
        // Only pixels inside rectanguloQr are scanned, converted from mm and shifted by the
        // margin. A grey level below 100 counts as a dark module.
        for (int y = int(caja.top() * pxPorMm) + margen; y < int(caja.bottom() * pxPorMm) + margen; ++y)
            for (int x = int(caja.left() * pxPorMm) + margen; x < int(caja.right() * pxPorMm) + margen; ++x)
                if (qGray(pagina.pixel(x, y)) < 100) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        // The extents are inclusive, hence the +1. For example, a symbol 413 px wide measures 413
        // / 11.81 ≈ 35 mm.
        const double ancho = (x1 - x0 + 1) / pxPorMm, alto = (y1 - y0 + 1) / pxPorMm;
        QVERIFY2(ancho >= 30 && ancho <= 40 && alto >= 30 && alto <= 40, qPrintable(QString::number(ancho)));
        // 75 mm is about 886 px, counted from the page edge because y0 already includes the
        // margin.
        QVERIFY(y0 < 75 * pxPorMm);
    }

    void fueraDelRegistro()
    {
        const auto r = informes::prepararFactura(QStringLiteral("F-2026"));
        QVERIFY(r);
        // This check is unquoted, so the label must be absent from the dump entirely, not just as
        // a whole item.
        QVERIFY(!r->volcado().contains(QStringLiteral("QR tributario:")));
    }

    // A cancelled invoice still prints its QR, marked ANULADA.
    void anulada()
    {
        // Cancels with default settings. prepararFactura still finds the invoice afterwards and
        // prints both the mark and the QR.
        registro::anulaFactura(*Datos()->DB, QStringLiteral("LQ2027/0001&B"), "B03123456", "Ventas Norte, S.L.",
                               registro::Ajustes{}, "ADM");
        const auto r = informes::prepararFactura(QStringLiteral("LQ2027/0001&B"));
        QVERIFY(r);
        QVERIFY(r->volcado().contains(QStringLiteral("\"ANULADA\"")));
        QVERIFY(r->volcado().contains(QStringLiteral("\"QR tributario:\"")));
    }

private:
    std::unique_ptr<FixturaRegistros> m_f;
};

QTEST_MAIN(TstQr)
#include "tst_qr.moc"
