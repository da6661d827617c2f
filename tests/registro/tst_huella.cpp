// The records' hash against the agency's published examples (and a second
// library's), their text forms, and the QR check address.
#include "registro/Registro.h"

#include <QTest>
#include <QTimeZone>

using namespace registro;

// Each test checks registro's free functions against fixed expected strings: huella and
// textoHuella for records, importe for cent amounts, leeMomento and momento for generation times,
// and urlQr for the check address.
class TestHuella : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the record's fields, the previous hash in the chain (empty for a chain's
    // first record), the generation time as text, the expected hash input text and the expected
    // hash.
    void huella_data()
    {
        QTest::addColumn<bool>("esAnulacion");
        QTest::addColumn<QString>("nif");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QDate>("fecha");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<qint64>("cuota");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("anterior");
        QTest::addColumn<QString>("generado");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("huella");

        // h1 and h2 are the expected hashes of the first two rows, and each is fed in as the next
        // row's previous hash, so a wrong hash in one row also breaks the row after it.
        const QString h1 = QStringLiteral("3C464DAF61ACB827C65FDA19F352A4E3BDC2C640E9E9FC4CC058073F38F12F60");
        const QString h2 = QStringLiteral("F7B94CFD8924EDFF273501B01EE5153E4CE8F259766F88CF6ACB8935802A2B97");
        // Amounts are in cents: cuota 1235 must appear as CuotaTotal=12.35 and total 12345 as
        // ImporteTotal=123.45. With no previous record the text still carries an empty Huella=
        // field.
        QTest::newRow("agencia: primer alta")
            << false << "89890001K" << "12345678/G33" << QDate(2024, 1, 1) << "F1" << qint64(1235) << qint64(12345)
            << QString() << "2024-01-01T19:20:30+01:00"
            << "IDEmisorFactura=89890001K&NumSerieFactura=12345678/G33&FechaExpedicionFactura=01-01-2024&"
               "TipoFactura=F1&CuotaTotal=12.35&ImporteTotal=123.45&Huella=&"
               "FechaHoraHusoGenRegistro=2024-01-01T19:20:30+01:00"
            << h1;
        QTest::newRow("agencia: alta encadenada")
            << false << "89890001K" << "12345679/G34" << QDate(2024, 1, 1) << "F1" << qint64(1235) << qint64(12345)
            << h1 << "2024-01-01T19:20:35+01:00"
            << "IDEmisorFactura=89890001K&NumSerieFactura=12345679/G34&FechaExpedicionFactura=01-01-2024&"
               "TipoFactura=F1&CuotaTotal=12.35&ImporteTotal=123.45&Huella=" + h1
                + "&FechaHoraHusoGenRegistro=2024-01-01T19:20:35+01:00"
            << h2;
        // A cancellation's text names the cancelled invoice through the Anulada fields and has no
        // type or amounts, so this row leaves tipo empty and cuota and total at zero.
        QTest::newRow("agencia: anulación")
            << true << "89890001K" << "12345679/G34" << QDate(2024, 1, 1) << QString() << qint64(0) << qint64(0) << h2
            << "2024-01-01T19:20:40+01:00"
            << "IDEmisorFacturaAnulada=89890001K&NumSerieFacturaAnulada=12345679/G34&"
               "FechaExpedicionFacturaAnulada=01-01-2024&Huella=" + h2
                + "&FechaHoraHusoGenRegistro=2024-01-01T19:20:40+01:00"
            << "177547C0D57AC74748561D054A9CEC14B4C4EA23D1BEFD6F2E69E3A388F90C68";
        // Whole euros keep their two decimals ("21.00").
        QTest::newRow("importes enteros")
            << false << "A00000000" << "PRUEBA-0002" << QDate(2025, 6, 2) << "F2" << qint64(2100) << qint64(12100)
            << QString(64, QLatin1Char('A')) << "2025-06-02T20:30:40+02:00" << QString()
            << "4566062C5A5D7DA4E0E876C0994071CD807962629F8D3C1F33B91EDAA65B2BA1";
    }

    // The hash is checked three ways: the record-level hash against the expected one, the text
    // from textoHuella against the expected text, and the hash of that computed text. The
    // record-level hash and the text-level hash must therefore agree.
    void huella()
    {
        QFETCH(bool, esAnulacion);
        QFETCH(QString, nif);
        QFETCH(QString, numero);
        QFETCH(QDate, fecha);
        QFETCH(QString, tipo);
        QFETCH(qint64, cuota);
        QFETCH(qint64, total);
        QFETCH(QString, anterior);
        QFETCH(QString, generado);
        QFETCH(QString, texto);
        QFETCH(QString, huella);
        Encadenamiento e;
        // Only an empty previous hash marks the chain's first record.
        e.PrimerRegistro = anterior.isEmpty();
        e.Huella = anterior;
        // The time is parsed from text, so the offset written in the row is the one the hash text
        // has to reproduce.
        const QDateTime t = leeMomento(generado);
        QVERIFY(t.isValid());
        QString calculado;
        if (esAnulacion) {
            RegistroAnulacion r;
            r.FacturaAnulada = {nif, numero, fecha};
            r.Encadenamiento = e;
            r.FechaHoraHusoGenRegistro = t;
            calculado = textoHuella(r);
            QCOMPARE(registro::huella(r), huella);
        } else {
            RegistroAlta r;
            r.Factura = {nif, numero, fecha};
            r.TipoFactura = tipo;
            r.CuotaTotal = cuota;
            r.ImporteTotal = total;
            r.Encadenamiento = e;
            r.FechaHoraHusoGenRegistro = t;
            calculado = textoHuella(r);
            QCOMPARE(registro::huella(r), huella);
        }
        // The whole-euros row gives no expected text, but its computed text is still hashed and
        // compared on the last line.
        if (!texto.isEmpty())
            QCOMPARE(calculado, texto);
        QCOMPARE(registro::huella(calculado), huella);
    }

    // importe must render cents with exactly two decimals and a sign. For example, -50 must become
    // -0.50, so the sign is kept even when the euro part is zero.
    void formatos_data()
    {
        QTest::addColumn<qint64>("centimos");
        QTest::addColumn<QString>("texto");
        QTest::newRow("cero") << qint64(0) << "0.00";
        QTest::newRow("céntimos") << qint64(5) << "0.05";
        QTest::newRow("negativo bajo un euro") << qint64(-50) << "-0.50";
        QTest::newRow("negativo") << qint64(-12345) << "-123.45";
        // 123456789012345 cents checks that large amounts keep every digit, with no rounding or
        // exponent form.
        QTest::newRow("grande") << qint64(123456789012345) << "1234567890123.45";
    }
    void formatos()
    {
        QFETCH(qint64, centimos);
        QFETCH(QString, texto);
        QCOMPARE(importe(centimos), texto);
    }

    // The generation time keeps its own offset through text and back, west
    // of Greenwich too, and a malformed text is refused.
    void momentos()
    {
        // Each text must come back unchanged after leeMomento and then momento, including two
        // times on one day with different offsets and a negative half-hour offset.
        for (const char* t : {"2027-03-28T01:59:59+01:00", "2027-03-28T03:00:00+02:00", "2027-01-01T00:00:00-03:30",
                              "2027-01-01T12:00:00+00:00"})
            QCOMPARE(momento(leeMomento(QString::fromLatin1(t))), QString::fromLatin1(t));
        // A Z suffix in place of a numeric offset is refused, as is a day that does not exist in
        // its month.
        QVERIFY(!leeMomento(QStringLiteral("2027-01-01T12:00:00Z")).isValid());
        QVERIFY(!leeMomento(QStringLiteral("2027-02-30T12:00:00+01:00")).isValid());
        // The current local time is compared in seconds since the epoch, so only the instant has
        // to survive the round trip, not its representation.
        const QDateTime local = QDateTime::currentDateTime();
        QCOMPARE(leeMomento(momento(local)).toSecsSinceEpoch(), local.toSecsSinceEpoch());
    }

    // Each row gives the invoice number, the total in cents, whether records are sent (envio),
    // whether the test environment is used (pruebas) and the expected address.
    void direccionQr_data()
    {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("envio");
        QTest::addColumn<bool>("pruebas");
        QTest::addColumn<QString>("url");
        QTest::newRow("producción")
            << "FACT001" << qint64(10023) << true << false
            << "https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQR?nif=A86018322&numserie=FACT001&"
               "fecha=01-10-2025&importe=100.23";
        // The number is percent-encoded in the query, with & written as %26 and / as %2F, so it
        // cannot end or split its parameter.
        QTest::newRow("pruebas, número con & y /")
            << "12345678&G33/1" << qint64(24140) << true << true
            << "https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?nif=A86018322&numserie=12345678%26G33%2F1&"
               "fecha=01-10-2025&importe=241.40";
        // With envio false the address uses a different path from the sending case, and -500 cents
        // is written as -5.00.
        QTest::newRow("sin envío, espacio y negativo")
            << "R 7" << qint64(-500) << false << false
            << "https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQRNoVerifactu?nif=A86018322&"
               "numserie=R%207&fecha=01-10-2025&importe=-5.00";
    }
    void direccionQr()
    {
        QFETCH(QString, numero);
        QFETCH(qint64, total);
        QFETCH(bool, envio);
        QFETCH(bool, pruebas);
        QFETCH(QString, url);
        // The NIF and the invoice date are the same for every row; only the number, the total and
        // the two flags vary. The date appears as day-month-year in the address.
        QCOMPARE(urlQr({QStringLiteral("A86018322"), numero, QDate(2025, 10, 1)}, total, envio, pruebas), url);
    }
};

QTEST_GUILESS_MAIN(TestHuella)
#include "tst_huella.moc"
