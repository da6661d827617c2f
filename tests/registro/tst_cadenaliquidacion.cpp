// The settlement's invoices in the register: confirming writes each invoice
// with its record in the ledger's transaction; Anular cancels a registered
// invoice through a record, keeps it, and its number is never issued again.
#include "../liquidacion/Fixtura.h"
#include "liquidacion/Liquidacion.h"
#include "registro/Registro.h"

#include <QTest>

using namespace liquidacion;

class TstCadenaLiquidacion : public QObject {
    Q_OBJECT
private slots:
    void confirmarYAnular()
    {
        EmpresaLiquidacion e;
        e.politica(Devengo::Fecha);
        e.comercial("0001");
        e.aparato("A1", 100, true);
        e.venta(1, "0001", "A1", QDate(2026, 10, 10), QDate(2026, 10, 11));
        registro::Ajustes a;
        a.inicio = QDate(2026, 1, 1);   // the invoice is dated at the latest today
        registro::guardaAjustes(e.carpeta(), a);
        const Contexto ctx = e.contexto();
        const QList<Confirmada> h = confirmar(ctx, calcular(ctx, QDate(2026, 10, 1), QDate(2026, 12, 31)), "ADM");
        QCOMPARE(h.size(), 1);
        const QString factura = h[0].factura;
        QVERIFY(!factura.isEmpty());

        motor::Database db(ctx.sesion, QStringLiteral("Registro"));
        db.setPath(e.carpeta());
        db.open();
        QList<registro::RegistroGuardado> r = registro::registros(db);
        QCOMPARE(r.size(), 1);
        const registro::RegistroAlta& alta = r[0].alta;
        QCOMPARE(alta.Factura.IDEmisorFactura, QString("NIF0001"));
        QCOMPARE(alta.Factura.NumSerieFactura, factura);
        QCOMPARE(alta.NombreRazonEmisor, QString("Comercial 0001"));
        QCOMPARE(alta.DestinatarioNIF, QString("B12345678"));
        // 100 € of commission at 21 % VAT: 121,00 € for the agency, 15 % withheld apart.
        QCOMPARE(alta.ImporteTotal, 12100);
        QCOMPARE(alta.CuotaTotal, 2100);
        QCOMPARE(alta.Retencion, 1500);

        // The window's question says the invoice stays, cancelled, instead of "Se eliminará".
        const QList<Confirmacion> antes = liquidaciones(ctx);
        QCOMPARE(antes.size(), 1);
        QVERIFY(antes[0].facturaRegistrada);

        anular(ctx, h[0].numero);
        {
            motor::Statement s(db, QStringLiteral("SELECT count(*) FROM Factura WHERE Codigo = :c"),
                               QStringLiteral("Factura"));
            s.bind(QStringLiteral(":c"), factura);
            QVERIFY(s.step());
            QCOMPARE(s.integer(0), 1);
        }
        QVERIFY(registro::anulada(db, factura));

        const QList<Confirmada> h2 = confirmar(ctx, calcular(ctx, QDate(2026, 10, 1), QDate(2026, 12, 31)), "ADM");
        QCOMPARE(h2.size(), 1);
        QVERIFY(!h2[0].factura.isEmpty());
        QVERIFY(h2[0].factura != factura);
        r = registro::registros(db);
        QCOMPARE(r.size(), 3);
        QCOMPARE(r[1].clase, registro::Clase::Anulacion);
        QVERIFY(registro::comprobar(r).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstCadenaLiquidacion)
#include "tst_cadenaliquidacion.moc"
