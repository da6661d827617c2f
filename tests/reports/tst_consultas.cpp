// The listings over the queries the report window runs on a real company:
// the layouts' field names match the columns those queries return (aliases
// of the joins, the e-mail column's case, logicals, schema display forms).
#include "../records/Registros.h"
#include "reports/Listados.h"

class TstConsultas : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_f = std::make_unique<FixturaRegistros>();
        m_f->empresa.fila("Cliente", {{"Codigo", "K3"}, {"Nombre", "Óptica Zúñiga"}, {"NIF", "B1"},
                                      {"EMail", "optica@zuniga.es"}, {"Telefono2", "600 111 222"}, {"CP", 3203.0}});
        m_f->empresa.fila("Venta", {{"Codigo", 1}, {"Fecha", QDate(2026, 3, 15)}, {"CodigoCliente", "K3"},
                                    {"CodigoComercial", "C1"}, {"CodigoAparato", "A1"}, {"Importe", 125000.0},
                                    {"Cobrada", true}});
        m_f->empresa.fila("Factura", {{"Codigo", "F-001"}, {"Fecha", QDate(2026, 3, 20)}, {"CodigoComercial", "C2"},
                                      {"Nombre", "Ventas Norte, S.L."}, {"Concepto", "Comisiones de marzo"},
                                      {"TotalFactura", 1115.0}});
    }
    void cleanup() { m_f.reset(); }

    void listados_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QStringList>("sql");
        QTest::addColumn<QString>("elemento");
        QTest::addColumn<QStringList>("esperado");
        QTest::newRow("clientes, correo") << 50 << QStringList{"SELECT *", "FROM Cliente", "WHERE Codigo = 'K3'"}
                                          << "ld9" << QStringList{"optica@zuniga.es"};
        QTest::newRow("clientes, teléfono 2") << 50 << QStringList{"SELECT *", "FROM Cliente", "WHERE Codigo = 'K3'"}
                                              << "ld5" << QStringList{"600 111 222"};
        QTest::newRow("ventas, cobrada")
            << 80
            << QStringList{"SELECT c.*, co.Nombre Comercial, cl.Nombre Cliente, a.Nombre Aparato",
                           "FROM venta c, comercial co, cliente cl, Aparato a",
                           "WHERE co.Codigo = c.CodigoComercial AND cl.Codigo = c.CodigoCliente "
                           "AND a.Codigo = c.CodigoAparato", "ORDER BY Codigo"}
            << "LDB6" << QStringList{"Sí"};
        QTest::newRow("ventas, nombres")
            << 80
            << QStringList{"SELECT c.*, co.Nombre Comercial, cl.Nombre Cliente, a.Nombre Aparato",
                           "FROM venta c, comercial co, cliente cl, Aparato a",
                           "WHERE co.Codigo = c.CodigoComercial AND cl.Codigo = c.CodigoCliente "
                           "AND a.Codigo = c.CodigoAparato", "ORDER BY Codigo"}
            << "*" << QStringList{"1", "15/03/26", "Ana Ruiz", "Óptica Zúñiga", "Purificador de agua", "Sí", "125.000 Pts"};
        QTest::newRow("facturas")
            << 110
            << QStringList{"SELECT c.*, co.Nombre Comercial", "FROM factura c, comercial co",
                           "WHERE co.Codigo = c.CodigoComercial", "ORDER BY Codigo"}
            << "*" << QStringList{"F-001", "20/03/26", "Comisiones de marzo", "Bruno Sanz", "1.115 Pts"};
    }
    void listados()
    {
        QFETCH(int, modo);
        QFETCH(QStringList, sql);
        QFETCH(QString, elemento);
        QFETCH(QStringList, esperado);
        motor::Query* tc = Datos()->TC;
        tc->close();
        tc->setSql(sql);
        tc->open();
        informes::ParametrosListado p;
        p.etiquetaOrden = informes::ordenes(modo).first().etiqueta;
        informe::OpcionesPreparacion op;
        op.formatoCampo = informes::formatoCampo(informes::tablaListado(modo));
        const informe::InformePreparado r = informe::preparar(informes::listado(modo, p), tc, op);
        QStringList obtenido;
        const int detalle = int(r.bandas.indexOf(modo == 50 ? QStringLiteral("BandaDatos") : QStringLiteral("Detalle")));
        for (const informe::Item& it : r.itemsDePagina(0))
            if (it.tipo == informe::TipoItem::Texto && it.banda == detalle
                && (elemento == "*" || r.elementos[it.banda][it.elemento] == elemento))
                obtenido << r.texto(it);
        QCOMPARE(obtenido, esperado);
    }

private:
    std::unique_ptr<FixturaRegistros> m_f;
};

QTEST_MAIN(TstConsultas)
#include "tst_consultas.moc"
