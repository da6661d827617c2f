// The register's chains under real conditions: two seats in separate
// processes issuing invoices for the same representatives at once, records
// tampered with afterwards, and seats killed while issuing.
#include "data/Esquema.h"
#include "engine/Motor.h"
#include "registro/Registro.h"
#include "../support/HijoMatable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace registro;

namespace {

const QStringList Nifs = {QStringLiteral("12345678Z"), QStringLiteral("X1234567L"), QStringLiteral("B12345674")};

Ajustes ajustes()
{
    Ajustes a;
    a.numeroInstalacion = QStringLiteral("PRUEBAS");
    return a;
}

// Invoice n of a seat: its Factura row and what the register needs of it.
std::pair<QVariantMap, DatosFactura> factura(const QString& prefijo, int n)
{
    DatosFactura f;
    f.numero = QStringLiteral("%1%2").arg(prefijo).arg(n, 6, 10, QLatin1Char('0'));
    f.fecha = QDate(2027, 1, 1).addDays(n % 300);
    f.codigoComercial = QString::number(n % Nifs.size() + 1);
    f.nifComercial = Nifs[n % Nifs.size()];
    f.nombreComercial = QStringLiteral("Comercial %1").arg(f.codigoComercial);
    f.nifEmpresa = QStringLiteral("A58818501");
    f.nombreEmpresa = QStringLiteral("Empresa de pruebas S.A.");
    f.concepto = QStringLiteral("Comisiones");
    f.porcentajeIVA = 21;
    f.base = 1000 + n;
    f.iva = (f.base * 21 + 50) / 100;
    f.retencion = (f.base * 15 + 50) / 100;
    QVariantMap fila{{QStringLiteral("Codigo"), f.numero},
                     {QStringLiteral("Fecha"), f.fecha},
                     {QStringLiteral("CodigoComercial"), f.codigoComercial},
                     {QStringLiteral("Concepto"), f.concepto},
                     {QStringLiteral("PorcentajeIVA"), f.porcentajeIVA},
                     {QStringLiteral("ImporteBaseE"), f.base / 100.0},
                     {QStringLiteral("ImporteIVAE"), f.iva / 100.0},
                     {QStringLiteral("TotalFacturaE"), (f.base + f.iva - f.retencion) / 100.0}};
    return {fila, f};
}

// A seat: issues invoices prefijo1, prefijo2, ... up to n (0: until killed),
// waiting its turn when the other seat holds the files.
int hijo(const QStringList& a)
{
    motor::Session s(a[2]);
    s.setNetDir(a[0]);
    s.setUserName(a[2]);
    s.open();
    motor::Database db(&s, QStringLiteral("Provenda"));
    db.setPath(a[1]);
    db.open();
    const QString prefijo = a[3];
    const int total = a[4].toInt();
    QTextStream out(stdout);
    out << "empieza" << Qt::endl;
    for (int n = 1; total == 0 || n <= total; ++n) {
        const auto [fila, f] = factura(prefijo, n);
        for (;;) {
            try {
                grabaFactura(db, fila, f, ajustes(), Moneda::Euros, a[2]);
                break;
            } catch (const EDBEngineError& e) {
                if (e.codigo() != motor::TablaOcupada)
                    throw;
            }
        }
        if (total == 0) {
            out << "hecha " << n << Qt::endl;
        }
    }
    return 0;
}

// The folder lives in memory where the system has one: every commit still
// goes through the engine's journals and locks, without the disk's flush
// time (a process kill, which the tests use, loses no flushed data anyway).
QString plantillaCarpeta()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/provenda-cadena-XXXXXX")
                                                             : QDir::tempPath() + QStringLiteral("/provenda-cadena-XXXXXX");
}

struct Empresa {
    QTemporaryDir dir{plantillaCarpeta()};
    QString net() const { return dir.filePath(QStringLiteral("net")); }
    QString carpeta() const { return dir.filePath(QStringLiteral("emp")); }
    Empresa()
    {
        QDir().mkpath(net());
        QDir().mkpath(carpeta());
        motor::Database::createTable(carpeta(), esquema::tabla(QStringLiteral("Factura")).definicion());
        esquema::crearTablasLiquidacion(carpeta());
    }
};

// An open connection on the company folder.
struct Lectura {
    motor::Session s{QStringLiteral("test")};
    std::unique_ptr<motor::Database> db;
    explicit Lectura(const Empresa& e)
    {
        s.setNetDir(e.net());
        s.setUserName(QStringLiteral("test"));
        s.open();
        db = std::make_unique<motor::Database>(&s, QStringLiteral("Lectura"));
        db->setPath(e.carpeta());
        db->open();
    }
    QStringList facturas()
    {
        motor::Statement st(*db, QStringLiteral("SELECT Codigo FROM Factura ORDER BY Codigo"), QStringLiteral("Factura"));
        QStringList r;
        while (st.step())
            r << st.text(0);
        return r;
    }
    void ejecuta(const QString& sql)
    {
        motor::Statement st(*db, sql, Tabla);
        st.exec();
    }
};

// Every invoice has exactly one alta and every alta its invoice; every chain verifies.
void compruebaPareja(Lectura& l)
{
    const QList<RegistroGuardado> todos = registros(*l.db);
    QStringList numeros;
    for (const RegistroGuardado& g : todos)
        numeros << g.factura().NumSerieFactura;
    const QStringList facturas = l.facturas();
    numeros.sort();
    QCOMPARE(numeros, facturas);
    const QList<Fallo> fallos = comprobar(todos);
    QVERIFY2(fallos.isEmpty(), qPrintable(fallos.value(0).motivo));
    QSet<QString> primeros;
    for (const RegistroGuardado& g : todos)
        if (g.encadenamiento().PrimerRegistro)
            primeros << g.factura().IDEmisorFactura;
    QCOMPARE(primeros.size(), todos.isEmpty() ? 0 : Nifs.size());
}

} // namespace

class TestCadena : public QObject {
    Q_OBJECT
private slots:
    // 10,000 invoices by two seats at once, both for the same three
    // representatives: one unbroken chain each, one first record each.
    void dosPuestos()
    {
        Empresa e;
        const int porPuesto = 5000;
        QProcess a, b;
        for (auto [p, prefijo] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
            p->setProgram(QCoreApplication::applicationFilePath());
            p->setArguments({QStringLiteral("--hijo"), e.net(), e.carpeta(), QString::fromLatin1(prefijo),
                             QString::fromLatin1(prefijo), QString::number(porPuesto)});
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start();
        }
        for (QProcess* p : {&a, &b}) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
        }
        Lectura l(e);
        QCOMPARE(registros(*l.db).size(), 2 * porPuesto);
        compruebaPareja(l);
        // The two seats' records are interleaved in each chain.
        const QList<RegistroGuardado> c = cadena(*l.db, Nifs[0]);
        int cambios = 0;
        for (int i = 1; i < c.size(); ++i)
            cambios += c[i].factura().NumSerieFactura[0] != c[i - 1].factura().NumSerieFactura[0];
        QVERIFY(cambios > 0);
    }

    // One changed byte in a stored record is found, and named.
    void alteracion_data()
    {
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<qint64>("registro");
        QTest::newRow("importe total") << "Total = Total + 1" << qint64(4);
        QTest::newRow("cuota") << "Cuota = Cuota - 1" << qint64(5);
        QTest::newRow("número de factura") << "NumSerie = 'A000002'" << qint64(3);
        QTest::newRow("fecha de expedición") << "FechaExpedicion = '2027-01-05'" << qint64(6);
        QTest::newRow("NIF del emisor") << "NIFEmisor = '12345679Z'" << qint64(7);
        QTest::newRow("hora de generación") << "Generado = replace(Generado, ':', ';')" << qint64(2);
        QTest::newRow("huella") << "Huella = lower(Huella)" << qint64(8);
        QTest::newRow("huella anterior") << "HuellaAnterior = substr(HuellaAnterior, 2) || '0'" << qint64(9);
        QTest::newRow("tipo de factura") << "TipoFactura = 'F2'" << qint64(1);
        QTest::newRow("primer registro quitado") << "PrimerRegistro = 0" << qint64(1);
        QTest::newRow("anulación alterada") << "NumSerie = 'A000001'" << qint64(10);
        QTest::newRow("registro borrado") << "DELETE" << qint64(5);
    }
    void alteracion()
    {
        QFETCH(QString, cambio);
        QFETCH(qint64, registro);
        Empresa e;
        Lectura l(e);
        for (int n = 1; n <= 9; ++n) {
            const auto [fila, f] = factura(QStringLiteral("A"), n);
            QVERIFY(grabaFactura(*l.db, fila, f, ajustes(), Moneda::Euros, QStringLiteral("test")).has_value());
        }
        anulaFactura(*l.db, QStringLiteral("A000004"), QStringLiteral("A58818501"), QStringLiteral("Empresa"),
                     ajustes(), QStringLiteral("test"));
        QVERIFY(comprobar(registros(*l.db)).isEmpty());
        l.ejecuta(cambio == QLatin1String("DELETE")
                      ? QStringLiteral("DELETE FROM RegistroFactura WHERE Codigo = %1").arg(registro)
                      : QStringLiteral("UPDATE RegistroFactura SET %1 WHERE Codigo = %2").arg(cambio).arg(registro));
        const QList<Fallo> f = comprobar(registros(*l.db));
        QVERIFY(!f.isEmpty());
        // The first break named is the record changed, or the one after a deleted record.
        QVERIFY2(f.first().Codigo >= registro && f.first().Codigo <= registro + Nifs.size(),
                 qPrintable(f.first().motivo));
    }

    // An invoice outside the register (before the start date, or in
    // pesetas) gets no record; a cancelled invoice cannot be cancelled again;
    // a number already taken writes nothing.
    void limites()
    {
        Empresa e;
        Lectura l(e);
        auto [fila, f] = factura(QStringLiteral("A"), 1);
        Ajustes a = ajustes();
        a.inicio = f.fecha.addDays(1);
        QVERIFY(!grabaFactura(*l.db, fila, f, a, Moneda::Euros, {}).has_value());
        auto [fila2, f2] = factura(QStringLiteral("A"), 2);
        QVERIFY(!grabaFactura(*l.db, fila2, f2, ajustes(), Moneda::Pesetas, {}).has_value());
        QCOMPARE(l.facturas().size(), 2);
        QVERIFY(registros(*l.db).isEmpty());
        auto [fila3, f3] = factura(QStringLiteral("A"), 3);
        QVERIFY(grabaFactura(*l.db, fila3, f3, ajustes(), Moneda::Euros, {}).has_value());
        QVERIFY_THROWS_EXCEPTION(ERegistro, grabaFactura(*l.db, fila3, f3, ajustes(), Moneda::Euros, {}));
        f3.nifComercial.clear();
        fila3[QStringLiteral("Codigo")] = f3.numero = QStringLiteral("A000099");
        QVERIFY_THROWS_EXCEPTION(ERegistro, grabaFactura(*l.db, fila3, f3, ajustes(), Moneda::Euros, {}));
        QCOMPARE(l.facturas().size(), 3);
        QVERIFY_THROWS_EXCEPTION(ERegistro, anulaFactura(*l.db, QStringLiteral("A000001"), QStringLiteral("A58818501"),
                                                         QStringLiteral("Empresa"), ajustes(), {}));
        anulaFactura(*l.db, QStringLiteral("A000003"), QStringLiteral("A58818501"), QStringLiteral("Empresa"), ajustes(), {});
        QVERIFY(anulada(*l.db, QStringLiteral("A000003")));
        QVERIFY_THROWS_EXCEPTION(ERegistro, anulaFactura(*l.db, QStringLiteral("A000003"), QStringLiteral("A58818501"),
                                                         QStringLiteral("Empresa"), ajustes(), {}));
        QCOMPARE(registros(*l.db).size(), 2);
        QVERIFY(comprobar(registros(*l.db)).isEmpty());
    }

    // A seat killed at random moments while issuing never leaves an invoice
    // without its record, nor a record without its invoice; the chain goes on.
    void muertes()
    {
        Empresa e;
        for (int ronda = 0; ronda < 12; ++ronda) {
            int desde = 0;
            {
                Lectura l(e);
                desde = l.facturas().size();
            }
            Hijo h({e.net(), e.carpeta(), QStringLiteral("S"), QStringLiteral("R%1-").arg(ronda, 2, 10, QLatin1Char('0')),
                    QStringLiteral("0")});
            QThread::msleep(20 + QRandomGenerator::global()->bounded(150));
            h.matar();
            Q_UNUSED(desde);
        }
        Lectura l(e);
        QVERIFY(l.facturas().size() > 12);
        compruebaPareja(l);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0) {
        try {
            return hijo(app.arguments().mid(2));
        } catch (const Excepcion& e) {
            QTextStream(stderr) << e.mensaje() << Qt::endl;
            return 3;
        }
    }
    TestCadena t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_cadena.moc"
