// The records' XML against the agency's published schema (xmllint), and the
// reading of the service's answers.
#include "registro/Xml.h"
#include "Simulado.h"

#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

using namespace registro;

namespace {

// xmllint's verdict on a document: empty when it validates.
QString valida(const QByteArray& xml)
{
    QTemporaryFile f;
    f.open();
    f.write(xml);
    f.flush();
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                        simulado::xsd() + QStringLiteral("/SuministroLR.xsd"), f.fileName()});
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

RegistroGuardado guardado(const RegistroAlta& a)
{
    RegistroGuardado g;
    g.alta = a;
    return g;
}

RegistroGuardado guardado(const RegistroAnulacion& a)
{
    RegistroGuardado g;
    g.clase = Clase::Anulacion;
    g.anulacion = a;
    return g;
}

RegistroAlta primera()
{
    RegistroAlta a = alta(simulado::factura(QStringLiteral("F-2027/0001"), QStringLiteral("12345678Z")), simulado::sistemaPruebas());
    // The timestamp is fixed so the hash is reproducible, and it is set before huella() because
    // the hash covers it; setting it afterwards would leave Huella describing a different record.
    a.FechaHoraHusoGenRegistro = leeMomento(QStringLiteral("2027-01-15T10:20:30+01:00"));
    a.Huella = huella(a);
    return a;
}

// Each call links to the record before it through PrimerRegistro false, the previous invoice's id
// and its Huella, and a timestamp five seconds later. For a1 at 10:20:30 the next record is at
// 10:20:35, which camposDeLaHuella expects in the XML.
RegistroAlta siguiente(const RegistroAlta& anterior, const QString& numero)
{
    RegistroAlta a = alta(simulado::factura(numero, QStringLiteral("12345678Z"), 2550), simulado::sistemaPruebas());
    a.Encadenamiento.PrimerRegistro = false;
    a.Encadenamiento.RegistroAnterior = anterior.Factura;
    a.Encadenamiento.Huella = anterior.Huella;
    a.FechaHoraHusoGenRegistro = anterior.FechaHoraHusoGenRegistro.addSecs(5);
    // The hash is taken last, once the chain fields and time are in place, since it is computed
    // from them.
    a.Huella = huella(a);
    return a;
}

} // namespace

class TestRegistroXml : public QObject {
    Q_OBJECT
private slots:
    // Each row is the stored records sent in one submission and whether xmllint must accept the
    // document built from them.
    void esquema_data()
    {
        QTest::addColumn<QList<RegistroGuardado>>("registros");
        QTest::addColumn<bool>("valido");
        const RegistroAlta a1 = primera();
        const RegistroAlta a2 = siguiente(a1, QStringLiteral("F-2027/0002"));
        // A corrective invoice by difference, negative amounts.
        DatosFactura fr = simulado::factura(QStringLiteral("R-2027/0001"), QStringLiteral("12345678Z"), -2550);
        // The corrective record carries a2's id as the invoice it corrects.
        fr.rectificada = a2.Factura;
        RegistroAlta r1 = alta(fr, simulado::sistemaPruebas());
        // r1 is chained after a2, so the generation order is a1, a2, r1 and then b, each five
        // seconds apart.
        r1.Encadenamiento = {false, a2.Factura, a2.Huella};
        r1.FechaHoraHusoGenRegistro = a2.FechaHoraHusoGenRegistro.addSecs(5);
        r1.Huella = huella(r1);
        // b cancels a2 but chains after r1: the chain follows the order the records were generated
        // in, not the invoice being cancelled.
        RegistroAnulacion b = anulacion(a2.Factura, QStringLiteral("B00000034"), QStringLiteral("Ventas Norte SL"),
                                        simulado::sistemaPruebas());
        b.Encadenamiento = {false, r1.Factura, r1.Huella};
        b.FechaHoraHusoGenRegistro = r1.FechaHoraHusoGenRegistro.addSecs(5);
        b.Huella = huella(b);
        // Resending rejected records: corrections.
        RegistroAlta subsanada = a2;
        // The copy keeps a2's Huella, which is not recomputed, so this row checks only that the
        // schema accepts the resend flags.
        subsanada.Subsanacion = true;
        subsanada.RechazoPrevio = QStringLiteral("X");
        RegistroAnulacion reenviada = b;
        reenviada.RechazoPrevio = QStringLiteral("S");

        QTest::newRow("primer alta") << QList<RegistroGuardado>{guardado(a1)} << true;
        // NIFs as people type them ("12345678-z", "b-00.000.034"): written as the schema takes them.
        DatosFactura tecleada = simulado::factura(QStringLiteral("F-2027/0009"), QStringLiteral(" 12345678-z"));
        tecleada.nifEmpresa = QStringLiteral("b-00.000.034");
        // Only the installation number is set; sistema() gets the producer NIF as typed, with a
        // space, and must normalise it too.
        Ajustes aj;
        aj.numeroInstalacion = QStringLiteral("1");
        RegistroAlta conGuion = alta(tecleada, sistema(aj, QStringLiteral("B 00000034"), QStringLiteral("Ventas")));
        conGuion.FechaHoraHusoGenRegistro = a1.FechaHoraHusoGenRegistro;
        conGuion.Huella = huella(conGuion);
        // These checks run before the row is added: ' 12345678-z' must become 12345678Z and both
        // 'b-00.000.034' and 'B 00000034' must become B00000034.
        QCOMPARE(conGuion.SistemaInformatico.NIF, QStringLiteral("B00000034"));
        QCOMPARE(conGuion.Factura.IDEmisorFactura, QStringLiteral("12345678Z"));
        QCOMPARE(conGuion.DestinatarioNIF, QStringLiteral("B00000034"));
        QTest::newRow("NIF tecleado con guion y puntos") << QList<RegistroGuardado>{guardado(conGuion)} << true;
        QTest::newRow("altas encadenadas") << QList<RegistroGuardado>{guardado(a1), guardado(a2)} << true;
        QTest::newRow("rectificativa por diferencias") << QList<RegistroGuardado>{guardado(r1)} << true;
        QTest::newRow("anulacion") << QList<RegistroGuardado>{guardado(b)} << true;
        QTest::newRow("alta y anulacion en un envio") << QList<RegistroGuardado>{guardado(a2), guardado(b)} << true;
        QTest::newRow("subsanacion de un alta rechazada") << QList<RegistroGuardado>{guardado(subsanada)} << true;
        QTest::newRow("anulacion rechazada reenviada") << QList<RegistroGuardado>{guardado(reenviada)} << true;
        // The fixture does catch faults.
        RegistroAlta nifCorto = a1;
        // Seven digits and a letter, one character short, so the schema must reject it.
        nifCorto.Factura.IDEmisorFactura = QStringLiteral("1234567Z");
        QTest::newRow("NIF de 8 caracteres") << QList<RegistroGuardado>{guardado(nifCorto)} << false;
        RegistroAlta sinDesglose = a1;
        // An alta with no tax breakdown lines, which the schema requires.
        sinDesglose.Desglose.clear();
        QTest::newRow("sin desglose") << QList<RegistroGuardado>{guardado(sinDesglose)} << false;
        // The row name matches only while xml::MaxRegistros is 1000; the list itself always has
        // one record more than the constant allows.
        QList<RegistroGuardado> demasiados(xml::MaxRegistros + 1, guardado(a1));
        QTest::newRow("1001 registros") << demasiados << false;
    }
    // Every row is sent under the same issuer. For rows that should pass, xmllint's message
    // becomes the failure text. For rows that should fail, any message is enough, so which rule
    // rejects them is not checked.
    void esquema()
    {
        QFETCH(QList<RegistroGuardado>, registros);
        QFETCH(bool, valido);
        const xml::Obligado o{QStringLiteral("12345678Z"), QStringLiteral("Comercial 123")};
        const QString error = valida(xml::documento(o, registros));
        if (valido)
            QVERIFY2(error.isEmpty(), qPrintable(error));
        else
            QVERIFY(!error.isEmpty());
    }

    // The fields the chain depends on are written exactly as hashed.
    void camposDeLaHuella()
    {
        const RegistroAlta a1 = primera();
        const RegistroAlta a2 = siguiente(a1, QStringLiteral("F-2027/0002"));
        // Only a2 is written, yet a1's hash must appear, because a2 carries it as the chain's
        // previous Huella. The expected date is dd-mm-yyyy while the generation time keeps its ISO
        // form with offset.
        const QString x = QString::fromUtf8(xml::documento({QStringLiteral("12345678Z"), QStringLiteral("C")}, {guardado(a2)}));
        for (const QString& campo : {QStringLiteral("<sum1:FechaExpedicionFactura>15-01-2027</sum1:FechaExpedicionFactura>"),
                                     QStringLiteral("<sum1:CuotaTotal>5.35</sum1:CuotaTotal>"),
                                     QStringLiteral("<sum1:ImporteTotal>30.85</sum1:ImporteTotal>"),
                                     QStringLiteral("<sum1:FechaHoraHusoGenRegistro>2027-01-15T10:20:35+01:00</sum1:FechaHoraHusoGenRegistro>"),
                                     QStringLiteral("<sum1:Huella>%1</sum1:Huella>").arg(a1.Huella),
                                     QStringLiteral("<sum1:Huella>%1</sum1:Huella>").arg(a2.Huella),
                                     QStringLiteral("<sum1:EmitidaPorTerceroODestinatario>D</sum1:EmitidaPorTerceroODestinatario>")})
            QVERIFY2(x.contains(campo), qPrintable(campo));
    }

    void respuesta()
    {
        // Two answer lines: a cancellation rejected as a duplicate, and an alta rejected with a
        // plain error. The prefixes are bound to arbitrary urn values, so the parse is expected to
        // succeed without the service's own namespace URIs.
        const QByteArray r =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body>"
            "<tikR:RespuestaRegFactuSistemaFacturacion xmlns:tikR=\"urn:r\" xmlns:tik=\"urn:i\">"
            "<tikR:CSV>A-ABC</tikR:CSV><tikR:Cabecera><tik:ObligadoEmision><tik:NombreRazon>X</tik:NombreRazon>"
            "<tik:NIF>12345678Z</tik:NIF></tik:ObligadoEmision></tikR:Cabecera>"
            "<tikR:TiempoEsperaEnvio>60</tikR:TiempoEsperaEnvio><tikR:EstadoEnvio>ParcialmenteCorrecto</tikR:EstadoEnvio>"
            "<tikR:RespuestaLinea><tikR:IDFactura><tik:IDEmisorFactura>12345678Z</tik:IDEmisorFactura>"
            "<tik:NumSerieFactura>F1</tik:NumSerieFactura><tik:FechaExpedicionFactura>15-01-2027</tik:FechaExpedicionFactura>"
            "</tikR:IDFactura><tikR:Operacion><tik:TipoOperacion>Anulacion</tik:TipoOperacion></tikR:Operacion>"
            "<tikR:EstadoRegistro>Incorrecto</tikR:EstadoRegistro><tikR:CodigoErrorRegistro>3000</tikR:CodigoErrorRegistro>"
            "<tikR:DescripcionErrorRegistro>Registro de facturación duplicado.</tikR:DescripcionErrorRegistro>"
            "<tikR:RegistroDuplicado><tik:IdPeticionRegistroDuplicado>P1</tik:IdPeticionRegistroDuplicado>"
            "<tik:EstadoRegistroDuplicado>AceptadaConErrores</tik:EstadoRegistroDuplicado>"
            "<tik:CodigoErrorRegistro>2004</tik:CodigoErrorRegistro></tikR:RegistroDuplicado></tikR:RespuestaLinea>"
            "<tikR:RespuestaLinea><tikR:IDFactura><tik:IDEmisorFactura>12345678Z</tik:IDEmisorFactura>"
            "<tik:NumSerieFactura>F2</tik:NumSerieFactura><tik:FechaExpedicionFactura>16-01-2027</tik:FechaExpedicionFactura>"
            "</tikR:IDFactura><tikR:Operacion><tik:TipoOperacion>Alta</tik:TipoOperacion></tikR:Operacion>"
            "<tikR:EstadoRegistro>Incorrecto</tikR:EstadoRegistro><tikR:CodigoErrorRegistro>1100</tikR:CodigoErrorRegistro>"
            "<tikR:DescripcionErrorRegistro>Valor incorrecto.</tikR:DescripcionErrorRegistro></tikR:RespuestaLinea>"
            "</tikR:RespuestaRegFactuSistemaFacturacion></env:Body></env:Envelope>";
        const xml::Respuesta x = xml::leeRespuesta(r);
        QVERIFY(x.leida);
        QCOMPARE(x.csv, QStringLiteral("A-ABC"));
        QCOMPARE(x.tiempoEspera, 60);
        QCOMPARE(x.lineas.size(), 2);
        const xml::LineaRespuesta& d = x.lineas[0];
        // The first line is a cancellation because of TipoOperacion Anulacion and a duplicate
        // because of the RegistroDuplicado block. Inside that block, CodigoErrorRegistro 2004 must
        // go to codigoDuplicado, while the line's own 3000 stays in codigo. The two same-named
        // elements must be kept apart, and 15-01-2027 is read as QDate(2027, 1, 15).
        QVERIFY(d.anulacion && d.duplicado);
        QCOMPARE(d.factura, (IDFactura{QStringLiteral("12345678Z"), QStringLiteral("F1"), QDate(2027, 1, 15)}));
        QCOMPARE(d.estadoDuplicado, QStringLiteral("AceptadaConErrores"));
        QCOMPARE(d.codigoDuplicado, QStringLiteral("2004"));
        QCOMPARE(d.codigo, QStringLiteral("3000"));
        const xml::LineaRespuesta& m = x.lineas[1];
        // An alta line without a RegistroDuplicado block leaves both flags false.
        QVERIFY(!m.anulacion && !m.duplicado);
        QCOMPARE(m.codigo, QStringLiteral("1100"));
        QCOMPARE(m.descripcion, QStringLiteral("Valor incorrecto."));

        // A SOAP Fault is not a readable answer: leida is false and the faultstring is kept
        // verbatim in fallo.
        const xml::Respuesta f = xml::leeRespuesta(
            "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body><env:Fault>"
            "<faultcode>env:Client</faultcode><faultstring>Codigo[4102].El XML no cumple el esquema.</faultstring>"
            "</env:Fault></env:Body></env:Envelope>");
        QVERIFY(!f.leida);
        QCOMPARE(f.fallo, QStringLiteral("Codigo[4102].El XML no cumple el esquema."));
    }
};

QTEST_GUILESS_MAIN(TestRegistroXml)
#include "tst_registroxml.moc"
