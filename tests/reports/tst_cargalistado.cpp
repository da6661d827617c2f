// The joined listings loaded whole with the masters joined in memory give
// what their SQL statement gives: the same rows (those without a master left
// out), columns, values and order, with names that differ only in accents or
// case, equal names under different codes, and rows tied on every key.
#include "FixturaMaestra.h"
#include "reports/CargaListado.h"
#include "reports/ConsultasListado.h"
#include "reports/Listados.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Fila = QList<QPair<QString, QVariant>>;

QStringList volcado(const motor::Dataset& d)
{
    QStringList r;
    QStringList cabecera;
    for (int i = 0; i < d.fieldCount(); ++i)
        cabecera << QStringLiteral("%1:%2").arg(d.field(i)->name()).arg(int(d.field(i)->type()));
    r << cabecera.join(QLatin1Char('|'));
    for (int f = 0; f < d.recordCount(); ++f) {
        QStringList fila;
        for (int i = 0; i < d.fieldCount(); ++i) {
            const QVariant v = d.valueAt(f, i);
            fila << (v.isNull() ? QStringLiteral("<null>") : v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate)
                                                                                            : v.toString());
        }
        r << fila.join(QLatin1Char('|'));
    }
    return r;
}

// Every record of 2026; integer codes up to the box's highest value, text codes to "ZZZZ".
informes::Rangos todo(int modo)
{
    const bool codigoEntero = modo >= 60 && modo <= 100 && modo != 70;
    return {"0", codigoEntero ? "99999" : "ZZZZ", "0", "ZZZZ", "0", "ZZZZ", "01/01/26", "31/12/26", "0", "ZZZZ"};
}

} // namespace

class TstCargaListado : public QObject {
    Q_OBJECT
    QTemporaryDir m_tmp;
    QString m_empresa;

private slots:
    void initTestCase()
    {
        const QString maestra = m_tmp.path() + QLatin1Char('/');
        crearTablasMaestras(maestra);
        llenarCarpetaEmpresa(maestra, 1);
        m_empresa = maestra + QStringLiteral("Emp1");
        auto fila = [this](const char* tabla, const Fila& valores) { anadirFila(m_empresa, tabla, valores); };
        // Names equal but for accents and case, a name shared by two codes, ñ after n.
        const QList<QPair<const char*, const char*>> comerciales = {
            {"C1", "Álvaro Pérez"}, {"C2", "alvaro perez"}, {"C3", "Zoe"}, {"C4", "Ñoño"}, {"C5", "nono"},
            {"C6", "Álvaro Pérez"}};
        for (const auto& [codigo, nombre] : comerciales)
            fila("Comercial", {{"Codigo", codigo}, {"Nombre", nombre}, {"NIF", "X"}});
        fila("Cliente", {{"Codigo", "K1"}, {"Nombre", "émile"}});
        fila("Cliente", {{"Codigo", "K2"}, {"Nombre", "Emile"}});
        fila("Cliente", {{"Codigo", "K3"}, {"Nombre", "Óptica Zúñiga"}});
        fila("Cliente", {{"Codigo", "K4"}});   // no name
        fila("Aparato", {{"Codigo", "A1"}, {"Nombre", "purificador"}});
        fila("Aparato", {{"Codigo", "A2"}, {"Nombre", "Ósmosis"}});
        fila("Aparato", {{"Codigo", "A3"}, {"Nombre", "Purificador"}});

        // Sales: ties on every key (same names, same date), codes without a
        // master (left out by the join), and a sale outside the dates.
        struct V { int codigo; const char* comercial; const char* cliente; const char* aparato; int dia; bool cobrada; };
        const QList<V> ventas = {
            {1, "C1", "K1", "A1", 5, true},   {2, "C6", "K1", "A1", 5, false}, {3, "C2", "K2", "A3", 5, true},
            {4, "C4", "K3", "A2", 1, false},  {5, "C5", "K4", "A1", 9, true},  {6, "C3", "K2", "A2", 2, false},
            {7, "C1", "K1", "A1", 5, false},  {8, "C9", "K1", "A1", 3, true},  {9, "C1", "K7", "A1", 3, true},
            {10, "C1", "K1", "A9", 3, true},  {11, "C6", "K3", "A3", 7, true}, {12, "C2", "K1", "A2", 40, true},
            {13, "C5", "K2", "A1", 1, false}, {14, "C4", "K4", "A3", 5, true}};
        for (const V& v : ventas) {
            Fila f{{"Codigo", v.codigo}, {"CodigoComercial", v.comercial}, {"CodigoCliente", v.cliente},
                   {"CodigoAparato", v.aparato}, {"Cobrada", v.cobrada}, {"Importe", 1000.0 * (v.codigo % 4)},
                   {"ImporteE", 6.01 * (v.codigo % 4)}};
            f << QPair<QString, QVariant>("Fecha", v.dia > 31 ? QDate(2027, 1, 1) : QDate(2026, 3, v.dia));
            fila("Venta", f);
        }
        const QList<const char*> tipos = {"Talón", "talon", "efectivo", "Efectivo", nullptr, "Talón"};
        for (int i = 0; i < 12; ++i) {
            Fila f{{"CodigoComercial", comerciales[i % 6].first}, {"CodigoCliente", QStringLiteral("K%1").arg(i % 5 + 1)},
                   {"Fecha", QDate(2026, 4, 1 + i % 3)}, {"Importe", 500.0}};
            if (tipos[i % 6])
                f << QPair<QString, QVariant>("TipoCobro", tipos[i % 6]);
            fila("Cobro", f);
        }
        const QList<const char*> conceptos = {"Gasolina", "gasolina", "Álbum", "album", "Comida", "Gasolina"};
        for (const char* t : {"Gasto", "Extra"})
            for (int i = 0; i < 9; ++i)
                fila(t, {{"CodigoComercial", comerciales[(i * 5) % 6].first}, {"Nombre", conceptos[i % 6]},
                         {"Fecha", QDate(2026, 5, 1 + i % 2)}, {"Importe", 10.0 * i}});
        for (int i = 0; i < 8; ++i)
            fila("Factura", {{"Codigo", QStringLiteral("F-%1").arg(8 - i, 3, 10, QLatin1Char('0'))},
                             {"CodigoComercial", comerciales[(i * 7) % 6].first}, {"Concepto", conceptos[i % 6]},
                             {"Fecha", QDate(2026, 6, 1 + i % 3)}, {"TotalFactura", 100.0 * i}});
    }

    void comoLaConsulta_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<int>("orden");
        QTest::addColumn<int>("pago");   // sales: 0 both, 1 paid only, 2 unpaid only
        for (int modo : {60, 80, 90, 100, 110})
            for (int o = 0; o < informes::ordenes(modo).size(); ++o)
                QTest::addRow("%d, %s", modo, qPrintable(informes::ordenes(modo)[o].etiqueta)) << modo << o << 0;
        QTest::newRow("ventas cobradas, cliente") << 80 << 2 << 1;
        QTest::newRow("ventas no cobradas, comercial") << 80 << 1 << 2;
    }
    void comoLaConsulta()
    {
        QFETCH(int, modo);
        QFETCH(int, orden);
        QFETCH(int, pago);
        const informes::ConsultaListado c = informes::consultaListado(modo, orden, todo(modo), pago != 2, pago != 1);
        QVERIFY(!c.carga.sqlDetalle.isEmpty());
        motor::Query oraculo;
        oraculo.setFolder(m_empresa);
        oraculo.setSql(c.sql());
        for (auto it = c.parametros.cbegin(); it != c.parametros.cend(); ++it)
            oraculo.setParam(it.key(), it.value());
        oraculo.open();
        QVERIFY(oraculo.recordCount() > 3);

        QObject dueno;
        motor::Dataset* cargado = informes::cargarListado(c, m_empresa, &dueno);
        QVERIFY(qobject_cast<informes::ListadoCargado*>(cargado));
        QCOMPARE(volcado(*cargado), volcado(oraculo));
        // What the report engine walks: the cursor and the fields by name.
        QStringList recorrido;
        for (cargado->first(); !cargado->eof(); cargado->next())
            recorrido << cargado->fieldByName("Comercial")->asString();
        QCOMPARE(recorrido.size(), oraculo.recordCount());
        QCOMPARE(recorrido.first(), oraculo.valueAt(0, oraculo.fieldIndex("Comercial")).toString());
    }

    // Read forward through the rounding source, as the command line writes
    // a file: each field read again and again on a record (the layout, then
    // the spreadsheet) gives that record's value, never the one before it,
    // whether the cursor moves through the source or through its statement.
    void redondeadoAlAvanzar()
    {
        const informes::ConsultaListado c = informes::consultaListado(80, 0, todo(80), true, true);
        motor::Query oraculo;
        oraculo.setFolder(m_empresa);
        oraculo.setSql(c.sql());
        motor::Query q;
        q.setFolder(m_empresa);
        q.setSql(c.sql());
        for (auto it = c.parametros.cbegin(); it != c.parametros.cend(); ++it) {
            oraculo.setParam(it.key(), it.value());
            q.setParam(it.key(), it.value());
        }
        oraculo.open();
        q.setForwardOnly();
        q.open();
        informes::ListadoRedondeado r(&q, QStringLiteral("Venta"));
        QStringList leido;
        int fila = 0;
        for (r.first(); !r.eof(); ++fila) {
            QStringList valores;
            for (int vuelta = 0; vuelta < 2; ++vuelta)
                for (int i = 0; i < r.fieldCount(); ++i) {
                    const QVariant v = r.field(i)->value();
                    QCOMPARE(r.field(i)->isNull(), v.isNull());
                    if (vuelta == 0)
                        valores << (v.isNull() ? QStringLiteral("<null>") : v.toString());
                    else
                        QCOMPARE(v.isNull() ? QStringLiteral("<null>") : v.toString(), valores[i]);
                }
            leido << valores.join(QLatin1Char('|'));
            // Every other record moved by the statement itself.
            if (fila % 2)
                q.next();
            else
                r.next();
        }
        QStringList esperado = volcado(oraculo);
        esperado.removeFirst();
        QCOMPARE(leido, esperado);
    }

    // A listing without joins runs its statement as it is.
    void sinUniones()
    {
        const informes::ConsultaListado c = informes::consultaListado(50, 0, todo(50), true, true);
        QVERIFY(c.carga.sqlDetalle.isEmpty());
        QObject dueno;
        motor::Dataset* d = informes::cargarListado(c, m_empresa, &dueno);
        QVERIFY(qobject_cast<motor::Query*>(d));
        QCOMPARE(d->recordCount(), 4);
    }
};

QTEST_GUILESS_MAIN(TstCargaListado)
#include "tst_cargalistado.moc"
