// Tables (records with a current row) on the server, through the same
// interface as in the folder mode; the other seats run as separate processes
// (this program with --hijo), as two programs would.
#include "ServidorPrueba.h"

#include "data/Esquema.h"
#include "engine/Motor.h"
#include "servidor/EsquemaServidor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <csignal>
#include <iostream>
#include <string>

using namespace motor;

namespace {

// The program's name of company 1's folder, which stands for schema emp0001.
QString carpetaEmpresa(const QString& raiz) { return raiz + QStringLiteral("/Emp1"); }

// A seat's table of the company on the server.
void prepara(Table& t, Session& s, const QString& raiz, const QString& tabla)
{
    t.setSession(&s);
    t.setFolder(carpetaEmpresa(raiz));
    t.setTableName(tabla);
}

// The other seat: opens Comercial, edits the record of key args[2] and
// answers "listo" (or "error:CODE"); then holds it until stdin closes.
int hijo(const QStringList& args)
{
    esquema::tablas();   // the field definitions, as the program registers them
    Session s(QStringLiteral("hijo"));
    s.setServer(args.at(0), args.at(1));
    s.setUserName(QStringLiteral("OTRO"));
    Table t;
    prepara(t, s, args.at(1), QStringLiteral("Comercial.DB"));
    t.open();
    try {
        if (!t.locate(QStringLiteral("Codigo"), args.at(2)))
            throw EDBEngineError(EDBEngineError::RegistroEliminado, QStringLiteral("falta"));
        t.edit();
        std::cout << "listo" << std::endl;
    } catch (const EDBEngineError& e) {
        std::cout << "error:" << e.codigo() << std::endl;
    }
    std::string linea;
    while (std::getline(std::cin, linea)) {
    }
    return 0;
}

// The engine error an operation throws: "code: message", or "" when none.
template <class F>
QString errorDe(F&& f)
{
    try {
        f();
    } catch (const EDBEngineError& e) {
        return QString::number(e.codigo()) + QStringLiteral(": ") + e.mensaje();
    }
    return {};
}

} // namespace

class TstServidorTabla : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void tiposComoEnCarpeta_data();
    void tiposComoEnCarpeta();
    void vidaDeUnaTabla();
    void autonumerico();
    void segundaEdicionRechazada();
    void puestoMatadoLiberaAlInstante();
    void puestoCongeladoNoBloqueaOtros();
    void cambioDeOtroPuestoEntretanto_data();
    void cambioDeOtroPuestoEntretanto();
    void conexionPerdidaAlGrabar_data();
    void conexionPerdidaAlGrabar();
    void otraTablaTrasReconectar_data();
    void otraTablaTrasReconectar();

private:
    QString m_cadena;
    QTemporaryDir m_raiz;
    std::unique_ptr<Session> m_sesion;
    void ejecuta(const QString& sql) const { servidor::Conexion(m_cadena).ejecutaTexto(sql); }
    // Ends this seat's connections to the server whose application name is
    // like `cuales`, as a restart would, and waits until they are gone (the
    // server ends them a moment after it is asked); how many there were.
    qint64 cortaConexiones(const QString& cuales) const
    {
        servidor::Conexion c(m_cadena);
        const QString donde = QStringLiteral("FROM pg_stat_activity WHERE datname = current_database() "
                                             "AND pid <> pg_backend_pid() AND application_name LIKE $1");
        const qint64 n = c.ejecuta(QStringLiteral("SELECT count(pg_terminate_backend(pid)) ") + donde, {cuales}).entero(0, 0);
        for (int i = 0; i < 500 && c.ejecuta(QStringLiteral("SELECT count(*) ") + donde, {cuales}).entero(0, 0) > 0; ++i)
            QThread::msleep(10);
        return n;
    }
    // Comercial with records 0001..0004, named "Nombre N".
    void cuatroComerciales() const
    {
        ejecuta(QStringLiteral("DELETE FROM emp0001.comercial"));
        ejecuta(QStringLiteral("INSERT INTO emp0001.comercial (codigo, nif, nombre) SELECT lpad(n::text, 4, '0'), "
                               "'X' || n, 'Nombre ' || n FROM generate_series(1, 4) n"));
    }
};

void TstServidorTabla::initTestCase()
{
    m_cadena = prueba::baseConEmpresa(QStringLiteral("tabla"));
    QVERIFY2(!m_cadena.isEmpty(), "sin servidor de pruebas");
}

void TstServidorTabla::init()
{
    m_sesion = std::make_unique<Session>(QStringLiteral("prueba"));
    m_sesion->setServer(m_cadena, m_raiz.path());
    m_sesion->setUserName(QStringLiteral("ANA"));
}

void TstServidorTabla::tiposComoEnCarpeta_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QVariant>("valor");
    QTest::addColumn<QVariant>("leido");
    QTest::newRow("pesetas") << "Importe" << QVariant(150000) << QVariant(150000.0);
    QTest::newRow("euros exactos") << "ImporteE" << QVariant(901.52) << QVariant(901.52);
    QTest::newRow("fecha") << "Fecha" << QVariant(QDate(2024, 2, 29)) << QVariant(QDate(2024, 2, 29));
    QTest::newRow("lógico") << "Cobrada" << QVariant(true) << QVariant(true);
    QTest::newRow("lógico falso") << "Cobrada" << QVariant(false) << QVariant(false);
    QTest::newRow("memo") << "Observacion" << QVariant(QStringLiteral("Año 'ñ' \"x\" :y\nz")) << QVariant(QStringLiteral("Año 'ñ' \"x\" :y\nz"));
    QTest::newRow("vacío es nulo") << "FormaPago" << QVariant(QString()) << QVariant();
}

// Each type stored and read back as the folder mode gives it (the value
// and its type), through a table opened again.
void TstServidorTabla::tiposComoEnCarpeta()
{
    QFETCH(QString, campo);
    QFETCH(QVariant, valor);
    QFETCH(QVariant, leido);
    ejecuta(QStringLiteral("DELETE FROM emp0001.venta"));
    {
        Table t;
        prepara(t, *m_sesion, m_raiz.path(), QStringLiteral("Venta.db"));
        t.open();
        t.insert();
        t.fieldByName(QStringLiteral("Codigo"))->setValue(1);
        t.fieldByName(campo)->setValue(valor);
        t.post();
        QCOMPARE(t.fieldByName(campo)->value(), leido);
    }
    Table t;
    prepara(t, *m_sesion, m_raiz.path(), QStringLiteral("Venta.db"));
    t.open();
    QCOMPARE(t.recordCount(), 1);
    const QVariant v = t.fieldByName(campo)->value();
    QCOMPARE(v, leido);
    QCOMPARE(v.typeId(), leido.typeId());
}

void TstServidorTabla::vidaDeUnaTabla()
{
    cuatroComerciales();
    ejecuta(QStringLiteral("DELETE FROM emp0001.venta"));
    Table com;
    prepara(com, *m_sesion, m_raiz.path(), QStringLiteral("Comercial.DB"));
    Table t;
    prepara(t, *m_sesion, m_raiz.path(), QStringLiteral("Venta.db"));
    LookupDef l;
    l.name = QStringLiteral("NombreComercial");
    l.keyField = QStringLiteral("CodigoComercial");
    l.source = &com;
    l.resultField = QStringLiteral("Nombre");
    t.addLookup(l);
    t.open();
    QCOMPARE(t.tableId(), QStringLiteral("emp0001.venta"));
    QCOMPARE(t.keyField(), QStringLiteral("Codigo"));
    // The field names and types the files have.
    QCOMPARE(t.fieldByName(QStringLiteral("importe"))->name(), QStringLiteral("Importe"));
    QCOMPARE(t.fieldByName(QStringLiteral("Importe"))->type(), FieldType::Currency);
    QCOMPARE(t.fieldByName(QStringLiteral("ImporteE"))->type(), FieldType::Float);
    QCOMPARE(t.fieldByName(QStringLiteral("CodigoComercial"))->size(), 4);

    // Inserted out of order: the table keeps the key's order.
    for (const int k : {30, 10, 20}) {
        t.insert();
        t.fieldByName(QStringLiteral("Codigo"))->setValue(k);
        t.fieldByName(QStringLiteral("CodigoComercial"))->setValue(QStringLiteral("000%1").arg(k / 10));
        t.post();
    }
    QCOMPARE(t.fieldByName(QStringLiteral("NombreComercial"))->value(), QVariant(QStringLiteral("Nombre 2")));
    QCOMPARE(t.valueAt(0, 0), QVariant(10));
    QCOMPARE(t.valueAt(2, 0), QVariant(30));
    // A duplicate key, and a required field left blank, are refused as in the folder mode.
    t.insert();
    t.fieldByName(QStringLiteral("Codigo"))->setValue(20);
    QVERIFY(errorDe([&] { t.post(); }).startsWith(QStringLiteral("9729: ")));
    t.cancel();
    com.open();
    com.insert();
    com.fieldByName(QStringLiteral("Codigo"))->setValue(QStringLiteral("0009"));
    com.fieldByName(QStringLiteral("NIF"))->setValue(QStringLiteral("9Z"));
    try {
        com.post();
        QFAIL("se grabó sin nombre");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.mensaje(), QStringLiteral("El campo 'Nombre' debe tener un valor."));
    }
    com.cancel();
    com.close();

    // Edit, post; the lookup follows the new key.
    QVERIFY(t.locate(QStringLiteral("Codigo"), 20));
    t.edit();
    t.fieldByName(QStringLiteral("CodigoComercial"))->setValue(QStringLiteral("0004"));
    t.fieldByName(QStringLiteral("Importe"))->setValue(99);
    t.post();
    QCOMPARE(t.fieldByName(QStringLiteral("NombreComercial"))->value(), QVariant(QStringLiteral("Nombre 4")));
    // Another seat's insert appears with a refresh, which keeps the current record.
    ejecuta(QStringLiteral("INSERT INTO emp0001.venta (codigo, importe) VALUES (15, 7)"));
    t.refresh();
    QCOMPARE(t.recordCount(), 4);
    QCOMPARE(t.fieldByName(QStringLiteral("Codigo"))->value(), QVariant(20));
    QCOMPARE(t.fieldByName(QStringLiteral("Importe"))->value(), QVariant(99.0));
    // Remove in browse and in edit.
    t.remove();
    QVERIFY(t.locate(QStringLiteral("Codigo"), 15));
    t.edit();
    t.remove();
    QCOMPARE(t.recordCount(), 2);
    QVERIFY(!t.locate(QStringLiteral("Codigo"), 20));

    // One record alone, edited as on the whole table.
    t.close();
    t.loadOnlyKey(30);
    t.open();
    QCOMPARE(t.recordCount(), 1);
    t.edit();
    t.fieldByName(QStringLiteral("Importe"))->setValue(5);
    t.post();
    t.pack();
    t.reindex();
    QCOMPARE(t.recordCount(), 2);   // the load after reads every row again
    Statement s(*t.database(), QStringLiteral("SELECT string_agg(codigo || '=' || coalesce(importe::text, '-'), ',' ORDER BY codigo) FROM venta"));
    QVERIFY(s.step());
    QCOMPARE(s.text(0), QStringLiteral("10=-,30=5"));

    // The definitions of a closed table.
    t.close();
    QStringList nombres, esperados;
    for (const FieldDef& f : t.fieldDefs())
        nombres << f.name + QLatin1Char(':') + QString::number(int(f.type));
    for (const FieldDef& f : esquema::tabla(QStringLiteral("Venta")).definicion().fields)
        esperados << f.name + QLatin1Char(':') + QString::number(int(f.type));
    QCOMPARE(nombres, esperados);
}

// An AutoInc key left blank takes the next number; one given by hand moves
// the numbering past it.
void TstServidorTabla::autonumerico()
{
    Table t;
    prepara(t, *m_sesion, m_raiz.path(), QStringLiteral("Gasto.DB"));
    t.open();
    QCOMPARE(t.fieldByName(QStringLiteral("Codigo"))->type(), FieldType::AutoInc);
    QList<QVariant> claves;
    for (const QVariant& dada : {QVariant(), QVariant(), QVariant(40), QVariant()}) {
        t.insert();
        t.fieldByName(QStringLiteral("Codigo"))->setValue(dada);
        t.fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("gasto"));
        t.post();
        claves << t.fieldByName(QStringLiteral("Codigo"))->value();
    }
    QCOMPARE(claves, (QList<QVariant>{1, 2, 40, 41}));
}

void TstServidorTabla::segundaEdicionRechazada()
{
    cuatroComerciales();
    prueba::Otro otro({m_cadena, m_raiz.path(), QStringLiteral("0001")});
    QCOMPARE(otro.respuesta, QStringLiteral("listo"));
    Table t;
    prepara(t, *m_sesion, m_raiz.path(), QStringLiteral("Comercial.DB"));
    t.open();
    QVERIFY(t.locate(QStringLiteral("Codigo"), QStringLiteral("0001")));
    bool avisado = false;
    t.onEditError = [&](const EDBEngineError&) { return avisado = true; };
    QVERIFY_THROWS_EXCEPTION(EAbort, t.edit());
    QVERIFY(avisado);
    t.onEditError = nullptr;
    QCOMPARE(errorDe([&] { t.edit(); }),
             QStringLiteral("10241: Registro bloqueado por otro usuario (tabla 'Comercial.DB', clave '0001')."));
    QCOMPARE(t.state(), Dataset::State::Browse);
    // Another record is free; the other seat's ends with it.
    QVERIFY(t.locate(QStringLiteral("Codigo"), QStringLiteral("0002")));
    t.edit();
    t.cancel();
    // While the other seat has the table open, it is nobody's alone.
    const QString enUso = QStringLiteral("10243: La tabla 'Comercial.DB' está en uso por otro usuario.");
    QCOMPARE(errorDe([&] { t.pack(); }), enUso);
    Table sola;
    prepara(sola, *m_sesion, m_raiz.path(), QStringLiteral("Comercial.DB"));
    sola.setExclusive(true);
    QCOMPARE(errorDe([&] { sola.open(); }), enUso);
    otro.p.closeWriteChannel();
    QVERIFY(otro.p.waitForFinished(10000));
    QVERIFY(t.locate(QStringLiteral("Codigo"), QStringLiteral("0001")));
    QTRY_COMPARE_WITH_TIMEOUT(errorDe([&] { t.edit(); }), QString(), 5000);
}

void TstServidorTabla::puestoMatadoLiberaAlInstante()
{
    cuatroComerciales();
    prueba::Otro otro({m_cadena, m_raiz.path(), QStringLiteral("0003")});
    QCOMPARE(otro.respuesta, QStringLiteral("listo"));
    Table t;
    prepara(t, *m_sesion, m_raiz.path(), QStringLiteral("Comercial.DB"));
    t.open();
    QVERIFY(t.locate(QStringLiteral("Codigo"), QStringLiteral("0003")));
    QVERIFY(errorDe([&] { t.edit(); }).startsWith(QStringLiteral("10241: ")));
    otro.senal(SIGKILL);
    QVERIFY(otro.p.waitForFinished(10000));
    // The wait only covers the server's own cleanup of the dead connection.
    QTRY_COMPARE_WITH_TIMEOUT(errorDe([&] { t.edit(); }), QString(), 5000);
    t.fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Tras el muerto"));
    t.post();
}

void TstServidorTabla::puestoCongeladoNoBloqueaOtros()
{
    cuatroComerciales();
    prueba::Otro otro({m_cadena, m_raiz.path(), QStringLiteral("0002")});
    QCOMPARE(otro.respuesta, QStringLiteral("listo"));
    otro.senal(SIGSTOP);
    Table t;
    prepara(t, *m_sesion, m_raiz.path(), QStringLiteral("Comercial.DB"));
    t.open();
    // Every answer comes at once: the frozen seat holds its record, nothing else.
    QVERIFY(t.locate(QStringLiteral("Codigo"), QStringLiteral("0001")));
    t.edit();
    t.fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Mientras duerme"));
    t.post();
    t.insert();
    t.fieldByName(QStringLiteral("Codigo"))->setValue(QStringLiteral("0005"));
    t.fieldByName(QStringLiteral("NIF"))->setValue(QStringLiteral("5E"));
    t.fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Nuevo"));
    t.post();
    QVERIFY(t.locate(QStringLiteral("Codigo"), QStringLiteral("0002")));
    QVERIFY(errorDe([&] { t.edit(); }).startsWith(QStringLiteral("10241: ")));
    QCOMPARE(t.recordCount(), 5);
}

void TstServidorTabla::cambioDeOtroPuestoEntretanto_data()
{
    QTest::addColumn<QString>("cambio");
    QTest::addColumn<bool>("borrar");
    QTest::addColumn<QString>("error");
    const QString modificado = QStringLiteral("10259: El registro (clave '0004') ha sido modificado por otro usuario.");
    const QString eliminado = QStringLiteral("8708: El registro (clave '0004') ha sido eliminado por otro usuario.");
    const QString cambia = QStringLiteral("UPDATE emp0001.comercial SET telefono = '600' WHERE codigo = '0004'");
    const QString borra = QStringLiteral("DELETE FROM emp0001.comercial WHERE codigo = '0004'");
    QTest::newRow("grabar lo cambiado") << cambia << false << modificado;
    QTest::newRow("grabar lo borrado") << borra << false << eliminado;
    QTest::newRow("borrar lo cambiado") << cambia << true << modificado;
    QTest::newRow("borrar lo borrado") << borra << true << eliminado;
    QTest::newRow("solo la clave igual") << QStringLiteral("UPDATE emp0001.comercial SET observacion = '' WHERE codigo = '0004'")
                                         << false << modificado;
}

// A write by another seat between this seat's edit and its post (one that
// takes no record lock: a statement) is never overwritten.
void TstServidorTabla::cambioDeOtroPuestoEntretanto()
{
    QFETCH(QString, cambio);
    QFETCH(bool, borrar);
    QFETCH(QString, error);
    cuatroComerciales();
    Table t;
    prepara(t, *m_sesion, m_raiz.path(), QStringLiteral("Comercial.DB"));
    t.open();
    QVERIFY(t.locate(QStringLiteral("Codigo"), QStringLiteral("0004")));
    t.edit();
    t.fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Mío"));
    ejecuta(cambio);
    QCOMPARE(errorDe([&] { borrar ? t.remove() : t.post(); }), error);
    servidor::Conexion c(m_cadena);
    const servidor::Resultado r = c.ejecuta(QStringLiteral("SELECT count(*) FROM emp0001.comercial WHERE nombre = 'Mío'"));
    QCOMPARE(r.entero(0, 0), 0);
}

void TstServidorTabla::conexionPerdidaAlGrabar_data()
{
    QTest::addColumn<QString>("conexiones");
    QTest::addColumn<int>("cuantas");
    QTest::newRow("el servidor reinicia") << "provenda%" << 2;   // the seat's and the company's
    // The company's connection still works, but the seat's locks went with its own.
    QTest::newRow("solo la del puesto") << "provenda:%" << 1;
}

// The server's connections of this seat end in the middle of an edit (the
// server restarted): the post is refused with the message, nothing is
// written, and the next open connects again.
void TstServidorTabla::conexionPerdidaAlGrabar()
{
    QFETCH(QString, conexiones);
    QFETCH(int, cuantas);
    cuatroComerciales();
    Table t;
    prepara(t, *m_sesion, m_raiz.path(), QStringLiteral("Comercial.DB"));
    t.open();
    QVERIFY(t.locate(QStringLiteral("Codigo"), QStringLiteral("0002")));
    t.edit();
    t.fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Perdido"));
    QVERIFY(cortaConexiones(conexiones) >= cuantas);
    const QString e = errorDe([&] { t.post(); });
    QVERIFY2(e.startsWith(QStringLiteral("1: Se ha perdido la conexión con el servidor «")), qPrintable(e));
    QVERIFY2(e.contains(QStringLiteral("el registro (clave '0002') no se ha grabado")), qPrintable(e));
    QCOMPARE(t.state(), Dataset::State::Edit);
    t.cancel();
    t.close();
    t.open();
    QCOMPARE(t.recordCount(), 4);
    QVERIFY(t.locate(QStringLiteral("Codigo"), QStringLiteral("0002")));
    QCOMPARE(t.fieldByName(QStringLiteral("Nombre"))->value(), QVariant(QStringLiteral("Nombre 2")));
    // Connected again: the seat is listed, locks and writes work.
    Session otra(QStringLiteral("otra"));
    otra.setServer(m_cadena, m_raiz.path());
    const QStringList otros = otra.otrosPuestosConEmpresa(carpetaEmpresa(m_raiz.path()));
    QVERIFY2(otros.size() == 1 && otros[0].startsWith(QStringLiteral("ANA (")), qPrintable(otros.join(',')));
    t.edit();
    t.fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Otra vez"));
    t.post();
    prueba::Otro otro({m_cadena, m_raiz.path(), QStringLiteral("0002")});
    QCOMPARE(otro.respuesta, QStringLiteral("listo"));
}

void TstServidorTabla::otraTablaTrasReconectar_data()
{
    QTest::addColumn<bool>("exclusiva");
    QTest::addColumn<bool>("otroEntretanto");   // another seat opens the table before this one writes
    QTest::addColumn<bool>("editando");         // the edit began before the connection was lost
    QTest::addColumn<QString>("error");
    const QString tomada = QStringLiteral(
        "10243: Se perdió la conexión con el servidor «%1» y, mientras tanto, otro usuario ha abierto la tabla "
        "'Comercial.DB': no se ha grabado nada y los datos del servidor están como antes. Cierre la ventana y "
        "vuelva a abrirla cuando la tabla quede libre.");
    QTest::newRow("exclusiva, la vuelve a tomar") << true << false << false << QString();
    QTest::newRow("compartida, la vuelve a tomar") << false << false << false << QString();
    QTest::newRow("exclusiva, otro la abrió") << true << true << false << tomada;
    QTest::newRow("compartida, otro la abrió en exclusiva") << false << true << false << tomada;
    QTest::newRow("edición en curso") << false << false << true
                                      << QStringLiteral("1: Se ha perdido la conexión con el servidor «%1»: el registro "
                                                        "(clave '0002') no se ha grabado");
}

// The seat's connection is lost while a table stays open, and another
// table's open connects the seat again: the first table's registration (and
// any record lock) went with the old connection. Its next write takes the
// registration again, or is refused when another seat took the table
// meanwhile; nothing is ever written without it.
void TstServidorTabla::otraTablaTrasReconectar()
{
    QFETCH(bool, exclusiva);
    QFETCH(bool, otroEntretanto);
    QFETCH(bool, editando);
    QFETCH(QString, error);
    cuatroComerciales();
    Table t, gemela;   // gemela: the same table open twice on this seat
    prepara(t, *m_sesion, m_raiz.path(), QStringLiteral("Comercial.DB"));
    t.setExclusive(exclusiva);
    t.open();
    if (!exclusiva) {
        prepara(gemela, *m_sesion, m_raiz.path(), QStringLiteral("Comercial.DB"));
        gemela.open();
    }
    QVERIFY(t.locate(QStringLiteral("Codigo"), QStringLiteral("0002")));
    if (editando)
        t.edit();
    // The seat's own connection only: the company's stays up, so its tables
    // stay open (a lost company connection closes them at the next open).
    cortaConexiones(QStringLiteral("provenda:%"));
    Table clientes;
    prepara(clientes, *m_sesion, m_raiz.path(), QStringLiteral("Cliente.DB"));
    clientes.open();   // connects the seat again
    Session otra(QStringLiteral("otra"));
    otra.setServer(m_cadena, m_raiz.path());
    otra.setUserName(QStringLiteral("LUIS"));
    // The company is registered again with the seat.
    QCOMPARE(otra.otrosPuestosConEmpresa(carpetaEmpresa(m_raiz.path())).size(), 1);
    Table suya;
    prepara(suya, otra, m_raiz.path(), QStringLiteral("Comercial.DB"));
    suya.setExclusive(!exclusiva);
    if (otroEntretanto)
        suya.open();
    const QString e = errorDe([&] {
        t.edit();
        t.fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Tras reconectar"));
        t.post();
    });
    servidor::Conexion c(m_cadena);
    const qint64 escritas = c.ejecuta(QStringLiteral("SELECT count(*) FROM emp0001.comercial WHERE nombre = 'Tras reconectar'")).entero(0, 0);
    if (!error.isEmpty()) {
        QVERIFY2(e.startsWith(error.arg(c.servidor())), qPrintable(e));
        QCOMPARE(escritas, 0);
        return;
    }
    QCOMPARE(e, QString());
    QCOMPARE(escritas, 1);
    // The registration is held again: another seat's conflicting open is
    // refused, also once the twin that never wrote again has closed.
    gemela.close();
    QCOMPARE(errorDe([&] { suya.open(); }), QStringLiteral("10243: La tabla 'Comercial.DB' está en uso por otro usuario."));
    t.close();
    suya.open();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--hijo") {
        try {
            return hijo(app.arguments().mid(2));
        } catch (const Excepcion& e) {
            std::cout << "error:" << e.mensaje().toStdString() << std::endl;
            return 1;
        }
    }
    esquema::tablas();
    TstServidorTabla t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_servidor_tabla.moc"
