// Seats and locks on the server, with the other seat in a separate process
// (this program run with --hijo): a second lock refused, a killed seat's
// locks free at once, a seat frozen by SIGSTOP blocking no other record.
#include "ServidorPrueba.h"

#include "servidor/Cerrojos.h"
#include "servidor/EsquemaServidor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

using namespace servidor;

namespace {

// The other seat: takes what its arguments say ("puesto:USUARIO:EQUIPO",
// "registro:ESQUEMA:TABLA:CLAVE", "tabla:ESQUEMA:TABLA:exclusiva|compartida"),
// answers "listo" (or "rechazado:..."), and holds them until stdin closes.
int hijo(const QStringList& args)
{
    Conexion c(args.at(0));
    Puesto p(c);
    QStringList rechazados;
    for (const QString& a : args.mid(1)) {
        const QStringList t = a.split(QLatin1Char(':'));
        if (t[0] == QLatin1String("puesto"))
            p.abre(t[1], t[2]);
        else if (t[0] == QLatin1String("registro") && !p.tomaRegistro(t[1], t[2], t[3]))
            rechazados << a;
        else if (t[0] == QLatin1String("tabla") && !p.abreTabla(t[1], t[2], t[3] == QLatin1String("exclusiva")))
            rechazados << a;
    }
    std::cout << (rechazados.isEmpty() ? std::string("listo") : ("rechazado:" + rechazados.join(QLatin1Char(',')).toStdString()))
              << std::endl;
    std::string linea;
    while (std::getline(std::cin, linea)) {
    }
    return 0;
}

} // namespace

class TstServidorCerrojos : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void claveEstable();
    void segundoCerrojoRechazado();
    void puestoMatadoLiberaAlInstante();
    void puestoCongeladoNoBloqueaOtros();
    void usoExclusivoDeTabla();

private:
    QString m_cadena;
};

void TstServidorCerrojos::initTestCase()
{
    m_cadena = prueba::baseNueva(QStringLiteral("cerrojos"));
    QVERIFY2(!m_cadena.isEmpty(), "sin servidor de pruebas");
}

void TstServidorCerrojos::claveEstable()
{
    // Every seat and every version must compute the same key: FNV-1a 64 of
    // "emp0001.venta\x1f7". A change here splits seats of two versions.
    QCOMPARE(Puesto::clave64(QStringLiteral("emp0001"), QStringLiteral("Venta"), QStringLiteral("7")),
             huella64(QByteArray("emp0001.venta\x1f" "7")));
    QCOMPARE(huella64(QByteArray("")), qint64(0xcbf29ce484222325ull));
    QCOMPARE(huella64(QByteArray("a")), qint64(0xaf63dc4c8601ec8cull));
    QVERIFY(Puesto::clave64(QStringLiteral("emp0001"), QStringLiteral("Venta"), QStringLiteral("7"))
            != Puesto::clave64(QStringLiteral("emp0002"), QStringLiteral("Venta"), QStringLiteral("7")));
}

void TstServidorCerrojos::segundoCerrojoRechazado()
{
    prueba::Otro otro({m_cadena, QStringLiteral("puesto:ANA:caja1"), QStringLiteral("registro:emp0001:Comercial:0007")});
    QCOMPARE(otro.respuesta, QStringLiteral("listo"));
    Conexion c(m_cadena);
    Puesto p(c);
    p.abre(QStringLiteral("LUIS"), QStringLiteral("caja2"));
    QVERIFY(!p.tomaRegistro(QStringLiteral("emp0001"), QStringLiteral("Comercial"), QStringLiteral("0007")));
    // Another record, or the same key of another company or table, is free.
    QVERIFY(p.tomaRegistro(QStringLiteral("emp0001"), QStringLiteral("Comercial"), QStringLiteral("0008")));
    QVERIFY(p.tomaRegistro(QStringLiteral("emp0002"), QStringLiteral("Comercial"), QStringLiteral("0007")));
    QVERIFY(p.tomaRegistro(QStringLiteral("emp0001"), QStringLiteral("Cliente"), QStringLiteral("0007")));
    // Both seats are listed, oldest first, with user and machine.
    const QList<Puesto::Info> lista = p.conectados();
    QCOMPARE(lista.size(), 2);
    QCOMPARE(lista[0].usuario + QLatin1Char('@') + lista[0].equipo, QStringLiteral("ANA@caja1"));
    QCOMPARE(lista[1].usuario + QLatin1Char('@') + lista[1].equipo, QStringLiteral("LUIS@caja2"));
    // A lock taken twice by one seat is released by one unlock (no nesting on the server).
    QVERIFY(p.tomaRegistro(QStringLiteral("emp0001"), QStringLiteral("Comercial"), QStringLiteral("0008")));
    p.sueltaRegistro(QStringLiteral("emp0001"), QStringLiteral("Comercial"), QStringLiteral("0008"));
    prueba::Otro tercero({m_cadena, QStringLiteral("registro:emp0001:Comercial:0008")});
    QCOMPARE(tercero.respuesta, QStringLiteral("listo"));
    // The first seat ends normally: its record is free.
    otro.p.closeWriteChannel();
    QVERIFY(otro.p.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(p.tomaRegistro(QStringLiteral("emp0001"), QStringLiteral("Comercial"), QStringLiteral("0007")), 5000);
}

void TstServidorCerrojos::puestoMatadoLiberaAlInstante()
{
    prueba::Otro otro({m_cadena, QStringLiteral("puesto:ANA:caja1"), QStringLiteral("registro:emp0001:Venta:41"),
               QStringLiteral("tabla:emp0001:Venta:exclusiva")});
    QCOMPARE(otro.respuesta, QStringLiteral("listo"));
    Conexion c(m_cadena);
    Puesto p(c);
    p.abre(QStringLiteral("LUIS"), QStringLiteral("caja2"));
    QVERIFY(!p.tomaRegistro(QStringLiteral("emp0001"), QStringLiteral("Venta"), QStringLiteral("41")));
    QVERIFY(!p.abreTabla(QStringLiteral("emp0001"), QStringLiteral("Venta"), false));
    otro.senal(SIGKILL);
    QVERIFY(otro.p.waitForFinished(10000));
    // The server ends the dead seat's session as its socket closes: no clock,
    // nothing left behind. The wait only covers the server's own cleanup.
    QTRY_VERIFY_WITH_TIMEOUT(p.tomaRegistro(QStringLiteral("emp0001"), QStringLiteral("Venta"), QStringLiteral("41")), 5000);
    QVERIFY(p.abreTabla(QStringLiteral("emp0001"), QStringLiteral("Venta"), true));
    QCOMPARE(p.conectados().size(), 1);
}

void TstServidorCerrojos::puestoCongeladoNoBloqueaOtros()
{
    prueba::Otro otro({m_cadena, QStringLiteral("puesto:ANA:caja1"), QStringLiteral("registro:emp0001:Cliente:0100"),
               QStringLiteral("tabla:emp0001:Cliente:compartida")});
    QCOMPARE(otro.respuesta, QStringLiteral("listo"));
    otro.senal(SIGSTOP);
    Conexion c(m_cadena);
    Puesto p(c);
    p.abre(QStringLiteral("LUIS"), QStringLiteral("caja2"));
    // Every answer comes at once: the frozen seat holds its record, nothing else.
    QVERIFY(p.tomaRegistro(QStringLiteral("emp0001"), QStringLiteral("Cliente"), QStringLiteral("0101")));
    QVERIFY(p.abreTabla(QStringLiteral("emp0001"), QStringLiteral("Cliente"), false));
    QVERIFY(!p.tomaRegistro(QStringLiteral("emp0001"), QStringLiteral("Cliente"), QStringLiteral("0100")));
    QVERIFY(!p.abreTabla(QStringLiteral("emp0001"), QStringLiteral("Cliente"), true));
    QCOMPARE(p.conectados().size(), 2);
}

void TstServidorCerrojos::usoExclusivoDeTabla()
{
    Conexion c(m_cadena);
    Puesto p(c);
    QVERIFY(p.abreTabla(QStringLiteral("emp0001"), QStringLiteral("Plus"), false));
    QVERIFY(p.abreTabla(QStringLiteral("emp0001"), QStringLiteral("Plus"), false));   // a second window
    {
        // Ordinary opens share; exclusive use is refused while any is open.
        prueba::Otro compartida({m_cadena, QStringLiteral("tabla:emp0001:Plus:compartida")});
        QCOMPARE(compartida.respuesta, QStringLiteral("listo"));
        prueba::Otro exclusiva({m_cadena, QStringLiteral("tabla:emp0001:Plus:exclusiva")});
        QCOMPARE(exclusiva.respuesta, QStringLiteral("rechazado:tabla:emp0001:Plus:exclusiva"));
    }
    // Both windows must close before another seat may have it for itself.
    p.cierraTabla(QStringLiteral("emp0001"), QStringLiteral("Plus"), false);
    prueba::Otro todavia({m_cadena, QStringLiteral("tabla:emp0001:Plus:exclusiva")});
    QCOMPARE(todavia.respuesta, QStringLiteral("rechazado:tabla:emp0001:Plus:exclusiva"));
    p.cierraTabla(QStringLiteral("emp0001"), QStringLiteral("Plus"), false);
    prueba::Otro ahora({m_cadena, QStringLiteral("tabla:emp0001:Plus:exclusiva")});
    QCOMPARE(ahora.respuesta, QStringLiteral("listo"));
    QVERIFY(!p.abreTabla(QStringLiteral("emp0001"), QStringLiteral("Plus"), false));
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
    TstServidorCerrojos t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_servidor_cerrojos.moc"
