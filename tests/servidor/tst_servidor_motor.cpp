// The engine in server mode: a session's seat and locks, a company folder
// standing for its schema, statements and transactions on the server.
#include "ServidorPrueba.h"

#include "engine/Motor.h"
#include "servidor/EsquemaServidor.h"

#include <QTemporaryDir>
#include <QTest>

using namespace motor;

// Each slot runs one case against a test server whose connection string initTestCase obtains, with
// company folders placed under the temporary root m_raiz.
class TstServidorMotor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sentenciasSobreLaEmpresa();
    void transaccionAtomica();
    void puestosYBloqueos();
    void empresaQueNoEsta();
    void servidorInalcanzable();
    void reconectaAlPedirlo();

private:
    // Connection string from prueba::baseConEmpresa; every case but servidorInalcanzable hands it
    // to setServer together with the root path.
    QString m_cadena;
    QTemporaryDir m_raiz;
    // Path of company n's folder under the temporary root, e.g. n = 1 gives <root>/Emp1; the cases
    // expect Emp1 to stand for schema emp0001 and Emp7 for emp0007.
    QString empresa(int n) const { return m_raiz.filePath(QStringLiteral("Emp%1").arg(n)); }
};

void TstServidorMotor::initTestCase()
{
    // An empty string means no test server could be prepared; the failed verify in initTestCase
    // makes QtTest run none of the cases.
    m_cadena = prueba::baseConEmpresa(QStringLiteral("motor"));
    QVERIFY2(!m_cadena.isEmpty(), "sin servidor de pruebas");
}

void TstServidorMotor::sentenciasSobreLaEmpresa()
{
    Session s(QStringLiteral("s"));
    s.setServer(m_cadena, m_raiz.path());
    s.setUserName(QStringLiteral("ANA"));
    Database db(&s, QStringLiteral("emp"));
    db.setPath(empresa(1));
    db.open();
    QVERIFY(db.tableNames().contains(QStringLiteral("Comercial")));

    // The observacion literal holds colons and a doubled quote; reading it back as "a:b 'x' :no"
    // checks that :b and :no inside quoted text are not taken as placeholders and that '' comes
    // back as one quote.
    Statement ins(db, QStringLiteral("INSERT INTO comercial (codigo, nif, nombre, iva, cp, observacion) "
                                     "VALUES (:c, :n, :nombre, :iva, :cp, 'a:b ''x'' :no')"));
    ins.bind(QStringLiteral("c"), QStringLiteral("0001")).bind(QStringLiteral("n"), QStringLiteral("1X"));
    ins.bind(QStringLiteral("nombre"), QStringLiteral("Íñigo Muñoz")).bind(QStringLiteral("iva"), true);
    // cp is bound as a double and later read with real(), so the value must survive the round trip
    // as 28001.0.
    ins.bind(QStringLiteral("cp"), 28001.0);
    QCOMPARE(ins.exec(), 1);
    // The same statement run again with other values; a duplicate key is the engine's error.
    ins.reset();
    ins.bind(QStringLiteral("c"), QStringLiteral("0001")).bind(QStringLiteral("n"), QStringLiteral("2Y"));
    ins.bind(QStringLiteral("nombre"), QStringLiteral("Otro")).bind(QStringLiteral("iva"), false);
    try {
        ins.exec();
        QFAIL("una clave repetida se aceptó");
    } catch (const EDBEngineError& e) {
        QCOMPARE(e.codigo(), int(EDBEngineError::ClaveDuplicada));
    }

    // codigo::int turns '0001' into 1 and AS n names column 4, so integer(4) and columnName(4)
    // check both the cast and the alias.
    Statement sel(db, QStringLiteral("SELECT nombre, iva, cp, observacion, codigo::int AS n FROM comercial WHERE codigo = :c"));
    sel.bind(QStringLiteral("c"), QStringLiteral("0001"));
    QVERIFY(sel.step());
    QCOMPARE(sel.text(0), QStringLiteral("Íñigo Muñoz"));
    QCOMPARE(sel.value(1), QVariant(true));
    QCOMPARE(sel.real(2), 28001.0);
    QCOMPARE(sel.text(3), QStringLiteral("a:b 'x' :no"));
    QCOMPARE(sel.integer(4), 1);
    QCOMPARE(sel.columnName(4), QStringLiteral("n"));
    // Only one row has codigo '0001', so a second step returns false.
    QVERIFY(!sel.step());
    // Binding a name the statement has no placeholder for throws EDatabaseError instead of being
    // ignored.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, sel.bind(QStringLiteral("falta"), 1));
}

void TstServidorMotor::transaccionAtomica()
{
    Session s(QStringLiteral("s"));
    s.setServer(m_cadena, m_raiz.path());
    Database db(&s, QStringLiteral("emp"));
    db.setPath(empresa(1));
    {
        // The transaction is given the list of tables it covers, here only Cliente.
        Transaction t(db, {QStringLiteral("Cliente")});
        Statement(db, QStringLiteral("INSERT INTO cliente (codigo, nombre) VALUES ('0009', 'Deshecho')")).exec();
        // destroyed uncommitted: rolled back
    }
    {
        Transaction t(db, {QStringLiteral("Cliente")});
        Statement(db, QStringLiteral("INSERT INTO cliente (codigo, nombre) VALUES ('0010', 'Hecho')")).exec();
        t.commit();
    }
    {
        // A part that failed, its error caught: the server rolled the whole
        // transaction back, and the commit says so instead of succeeding.
        Transaction t(db, {QStringLiteral("Cliente")});
        Statement(db, QStringLiteral("INSERT INTO cliente (codigo, nombre) VALUES ('0011', 'Perdido')")).exec();
        QVERIFY_THROWS_EXCEPTION(EDBEngineError,
                                 Statement(db, QStringLiteral("INSERT INTO cliente (codigo) VALUES ('0010')")).exec());
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, t.commit());
    }
    // string_agg joins the codes left in cliente: '0009' was rolled back and '0011' went with the
    // failed transaction, so only '0010' remains.
    Statement n(db, QStringLiteral("SELECT string_agg(codigo, ',' ORDER BY codigo) FROM cliente"));
    QVERIFY(n.step());
    QCOMPARE(n.text(0), QStringLiteral("0010"));
}

void TstServidorMotor::puestosYBloqueos()
{
    Session a(QStringLiteral("a")), b(QStringLiteral("b"));
    a.setServer(m_cadena, m_raiz.path());
    b.setServer(m_cadena, m_raiz.path());
    a.setUserName(QStringLiteral("ANA"));
    b.setUserName(QStringLiteral("LUIS"));
    a.open();
    b.open();
    QStringList nombres;
    for (const Session::SeatInfo& p : a.connectedSeats())
        nombres << p.usuario;
    QVERIFY2(nombres.contains(QStringLiteral("ANA")) && nombres.contains(QStringLiteral("LUIS")), qPrintable(nombres.join(',')));

    // Locks are held per table id and key: a holds 0001, so b is refused that key but gets 0002,
    // and gets 0001 once a unlocks it.
    QVERIFY(a.tryLock(QStringLiteral("emp0001.comercial"), QStringLiteral("0001")));
    QVERIFY(!b.tryLock(QStringLiteral("emp0001.comercial"), QStringLiteral("0001")));
    QVERIFY(b.tryLock(QStringLiteral("emp0001.comercial"), QStringLiteral("0002")));
    a.unlock(QStringLiteral("emp0001.comercial"), QStringLiteral("0001"));
    QVERIFY(b.tryLock(QStringLiteral("emp0001.comercial"), QStringLiteral("0001")));

    // A seat with the company open is named to the other (a restore waits for it).
    QVERIFY(b.otrosPuestosConEmpresa(empresa(1)).isEmpty());
    {
        Database db(&a, QStringLiteral("emp"));
        db.setPath(empresa(1));
        db.open();
        const QStringList otros = b.otrosPuestosConEmpresa(empresa(1));
        QCOMPARE(otros.size(), 1);
        // The entry begins with the user name and " (", as ANA's seat is shown to b.
        QVERIFY2(otros[0].startsWith(QStringLiteral("ANA (")), qPrintable(otros[0]));
    }
    // Leaving the block destroys db, and the list is empty again, so the seat no longer counts as
    // having the company open.
    QVERIFY(b.otrosPuestosConEmpresa(empresa(1)).isEmpty());
    // A closed seat frees its locks at once.
    b.close();
    // b's lock on 0001 was released by close, so a can take it without waiting.
    QVERIFY(a.tryLock(QStringLiteral("emp0001.comercial"), QStringLiteral("0001")));
}

void TstServidorMotor::empresaQueNoEsta()
{
    Session s(QStringLiteral("s"));
    s.setServer(m_cadena, m_raiz.path());
    Database db(&s, QStringLiteral("emp"));
    db.setPath(empresa(7));
    try {
        db.open();
        QFAIL("se abrió una empresa que no existe");
    } catch (const EDBEngineError& e) {
        // The message names the schema derived from folder Emp7, emp0007.
        QVERIFY2(e.mensaje().contains(QStringLiteral("esquema emp0007")), qPrintable(e.mensaje()));
    }
    // A failed open leaves the database closed.
    QVERIFY(!db.isOpen());
}

void TstServidorMotor::servidorInalcanzable()
{
    Session s(QStringLiteral("s"));
    // Port 1 is expected to refuse the connection, and connect_timeout=2 bounds the wait; the
    // message must name the host.
    s.setServer(QStringLiteral("host=127.0.0.1 port=1 dbname=x connect_timeout=2"), m_raiz.path());
    try {
        s.open();
        QFAIL("se conectó a un puerto cerrado");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.mensaje().startsWith(QStringLiteral("No se puede conectar con el servidor «127.0.0.1»")),
                 qPrintable(e.mensaje()));
    }
    // The failed open leaves the session inactive.
    QVERIFY(!s.isActive());
}

// The server drops the seat's connections (a restart): the next open
// connects again, with the seat's lock taken anew.
void TstServidorMotor::reconectaAlPedirlo()
{
    Session s(QStringLiteral("s"));
    s.setServer(m_cadena, m_raiz.path());
    s.setUserName(QStringLiteral("ANA"));
    Database db(&s, QStringLiteral("emp"));
    db.setPath(empresa(1));
    db.open();
    servidor::Conexion admin(m_cadena);
    // pg_terminate_backend with a 5000 ms timeout ends every other backend on this database except
    // admin's own, the seat's among them.
    admin.ejecuta(QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                                 "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    // The first statement after the drop throws and leaves the session inactive; the next open of
    // db is what reconnects it.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, Statement(db, QStringLiteral("SELECT 1")).step());
    QVERIFY(!s.isActive());
    db.open();
    Statement uno(db, QStringLiteral("SELECT count(*) FROM comercial"));
    QVERIFY(uno.step());
    QVERIFY(s.isActive());
    // After reconnecting, ANA is listed exactly once, so no registration of the dropped connection
    // remains beside the new one.
    QCOMPARE(s.connectedUsers(), QStringList{QStringLiteral("ANA")});
}

// QTEST_GUILESS_MAIN builds main with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TstServidorMotor)
#include "tst_servidor_motor.moc"
