// The submission queue against the stand-in service on 127.0.0.1 (HTTPS,
// client certificate): acceptance, rejection with codes and the resend as a
// correction, "already registered" after a lost answer, the service's wait,
// a refused submission, batches of at most 1000, the certificate password;
// every run through the HTTPS module as the program loads it, and without it.
#include "registro/CanalEnvio.h"
#include "registro/Envio.h"
#include "Simulado.h"
#include "../support/Soporte.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace registro;

namespace {

QString nifA() { return QStringLiteral("12345678Z"); }
QString nifB() { return QStringLiteral("87654321X"); }

QMap<QString, RegistroGuardado> porNumero(motor::Database& db)
{
    QMap<QString, RegistroGuardado> r;
    for (const RegistroGuardado& g : registros(db))
        r.insert(g.factura().NumSerieFactura + (g.clase == Clase::Anulacion ? QStringLiteral("/B") : QString()), g);
    return r;
}

} // namespace

class TestRegistroEnvio : public QObject {
    Q_OBJECT
    std::unique_ptr<CarpetaPrograma> m_home;
    std::unique_ptr<motor::Session> m_sesion;
    std::unique_ptr<motor::Database> m_db;
    int m_pedidas = 0;

    QString carpeta() const { return m_home->ruta() + QStringLiteral("Emp7/"); }

    Envio envio(const simulado::Servicio& s)
    {
        AjustesEnvio a;
        a.servicio = s.url();
        a.certificado = simulado::certificados() + QStringLiteral("cliente.p12");
        a.ca = simulado::certificados() + QStringLiteral("ca.pem");
        a.segundos = 10;
        Envio e(*m_db, carpeta(), a);
        e.setPideClave([this](const QString&, bool) -> std::optional<QString> {
            ++m_pedidas;
            return simulado::ClaveCertificado;
        });
        return e;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<CarpetaPrograma>();
        simulado::empresa(m_home->ruta());
        m_sesion = abrirSesionFixtura(m_home->ruta());
        m_db = std::make_unique<motor::Database>(m_sesion.get(), QStringLiteral("Registro"));
        m_db->setPath(carpeta());
        m_db->open();
        olvidaClaves();
        m_pedidas = 0;
    }
    void cleanup()
    {
        m_db.reset();
        m_sesion.reset();
        m_home.reset();
    }

    // One document per issuer; the service's receipt and state on each row;
    // the password asked once in the session.
    void aceptacion()
    {
        simulado::anotaAltas(*m_db, {QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3")}, {nifA(), nifB()});
        simulado::Servicio s;
        const ResultadoEnvio r = envio(s).enviar();
        QCOMPARE(r.error, QString());
        QCOMPARE(r.aSumar, 3);
        QCOMPARE(r.aceptados, 3);
        QCOMPARE(r.envios, 2);
        QCOMPARE(r.sinRespuesta, 0);
        QCOMPARE(s.quejas(), QStringList());
        const QList<QJsonObject> d = s.diario();
        QCOMPARE(d.size(), 2);
        QCOMPARE(d[0].value(QStringLiteral("registros")).toArray().size(), 2);   // F1, F3 of the first issuer
        QVERIFY(QJsonDocument(d[0].value(QStringLiteral("certificado")).toArray()).toJson().contains("EMPRESA DE PRUEBAS"));
        for (const RegistroGuardado& g : registros(*m_db)) {
            QCOMPARE(g.estado, Estado::Aceptado);
            QVERIFY(g.CSV.startsWith(QLatin1String("A-SIMULADO")));
        }
        QVERIFY(comprobar(registros(*m_db)).isEmpty());
        // Nothing left to send; a second run in the session does not ask again.
        simulado::anotaAltas(*m_db, {QStringLiteral("F4")}, {nifA()});
        QCOMPARE(envio(s).enviar().aceptados, 1);
        QCOMPARE(m_pedidas, 1);
        QCOMPARE(envio(s).enviar().aSumar, 0);
    }

    // Rejected with the service's code; the next run resends it as a
    // correction (Subsanacion=S, RechazoPrevio=X) and the chain is unchanged.
    void rechazoYSubsanacion()
    {
        simulado::anotaAltas(*m_db, {QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3")}, {nifA()});
        const QList<RegistroGuardado> antes = registros(*m_db);
        simulado::Servicio s({simulado::paso("rechazar", {{QStringLiteral("num"), QJsonArray{QStringLiteral("F2")}},
                                                          {QStringLiteral("codigo"), 1100},
                                                          {QStringLiteral("texto"), QStringLiteral("Valor o tipo incorrecto del campo: NIF.")}}),
                              simulado::paso("aceptar")});
        ResultadoEnvio r = envio(s).enviar();
        QCOMPARE(r.aceptados, 2);
        QCOMPARE(r.rechazados, 1);
        QCOMPARE(r.rechazos, QStringList{QStringLiteral("F2: 1100 Valor o tipo incorrecto del campo: NIF.")});
        RegistroGuardado f2 = porNumero(*m_db).value(QStringLiteral("F2"));
        QCOMPARE(f2.estado, Estado::Rechazado);
        QCOMPARE(f2.CodigoError, QStringLiteral("1100"));
        QCOMPARE(f2.DescripcionError, QStringLiteral("Valor o tipo incorrecto del campo: NIF."));

        r = envio(s).enviar();
        QCOMPARE(r.aSumar, 1);
        QCOMPARE(r.aceptados, 1);
        const QJsonObject reenvio = s.diario().last().value(QStringLiteral("registros")).toArray().first().toObject();
        QCOMPARE(reenvio.value(QStringLiteral("num")).toString(), QStringLiteral("F2"));
        QCOMPARE(reenvio.value(QStringLiteral("subsanacion")).toString(), QStringLiteral("S"));
        QCOMPARE(reenvio.value(QStringLiteral("rechazoPrevio")).toString(), QStringLiteral("X"));
        QCOMPARE(s.quejas(), QStringList());
        QCOMPARE(porNumero(*m_db).value(QStringLiteral("F2")).estado, Estado::Aceptado);
        // Only the state columns changed.
        const QList<RegistroGuardado> despues = registros(*m_db);
        QCOMPARE(despues.size(), antes.size());
        for (int i = 0; i < antes.size(); ++i)
            QCOMPARE(despues[i].huella(), antes[i].huella());
        QVERIFY(comprobar(despues).isEmpty());
    }

    // The answer is lost after the service stored the records: they stay
    // pending, and the resend's "already registered" takes the stored state.
    void respuestaPerdida_data()
    {
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<Estado>("estado");
        QTest::newRow("correcta") << QStringLiteral("Correcta") << Estado::Aceptado;
        QTest::newRow("aceptada con errores") << QStringLiteral("AceptadaConErrores") << Estado::AceptadoConErrores;
    }
    void respuestaPerdida()
    {
        QFETCH(QString, guardado);
        QFETCH(Estado, estado);
        simulado::anotaAltas(*m_db, {QStringLiteral("F1"), QStringLiteral("F2")}, {nifA()});
        // Every attempt loses its answer (Qt's network access itself sends a
        // request again when the connection drops before any answer).
        simulado::Servicio s({simulado::paso("cortar", {{QStringLiteral("guardar"), guardado}})});
        ResultadoEnvio r = envio(s).enviar();
        QVERIFY2(r.error.startsWith(QLatin1String("No se ha recibido la respuesta del servicio (")), qPrintable(r.error));
        QVERIFY(r.error.endsWith(QStringLiteral("). Los registros enviados siguen pendientes: vuelva a enviarlos; "
                                               "los que ya hubieran llegado se darán por aceptados.")));
        QCOMPARE(r.sinRespuesta, 2);
        for (const RegistroGuardado& g : registros(*m_db))
            QCOMPARE(g.estado, Estado::Pendiente);

        s.ponGuion({simulado::paso("aceptar")});
        r = envio(s).enviar();
        QCOMPARE(r.error, QString());
        QCOMPARE(r.duplicados, 2);
        for (const RegistroGuardado& g : registros(*m_db)) {
            QCOMPARE(g.estado, estado);
            QVERIFY(g.CodigoError.startsWith(QLatin1String("3000")));
        }
        // Later records chain on as before.
        simulado::anotaAltas(*m_db, {QStringLiteral("F3")}, {nifA()});
        QCOMPARE(envio(s).enviar().aceptados, 1);
        QCOMPARE(s.quejas(), QStringList());
        QVERIFY(comprobar(registros(*m_db)).isEmpty());
    }

    // TiempoEsperaEnvio: the next submission waits for it (kept in the
    // company folder); a run that may not wait that long stops with the time.
    void espera()
    {
        simulado::anotaAltas(*m_db, {QStringLiteral("F1"), QStringLiteral("F2")}, {nifA(), nifB()});
        simulado::Servicio s({simulado::paso("aceptar", {{QStringLiteral("espera"), 2}})});
        Envio e = envio(s);
        e.setEsperaMaxima(0);
        ResultadoEnvio r = e.enviar();
        QCOMPARE(r.aceptados, 1);
        QCOMPARE(r.sinRespuesta, 1);
        QVERIFY(r.noAntesDe.isValid());
        QCOMPARE(r.error, QStringLiteral("El servicio pide esperar hasta las %1 antes del siguiente envío. Los registros "
                                         "no enviados siguen pendientes: vuelva a enviarlos entonces.")
                              .arg(r.noAntesDe.toLocalTime().toString(QStringLiteral("HH:mm:ss"))));
        QVERIFY(noAntesDe(carpeta()).isValid());

        QStringList avisos;
        Envio otro = envio(s);
        otro.setProgreso([&](int, int, const QString& t) { avisos << t; return true; });
        r = otro.enviar();
        QCOMPARE(r.aceptados, 1);
        const QList<QJsonObject> d = s.diario();
        QCOMPARE(d.size(), 2);
        QVERIFY(d[1].value(QStringLiteral("hora")).toDouble() - d[0].value(QStringLiteral("hora")).toDouble() >= 1.9);
        QVERIFY(avisos.first().startsWith(QStringLiteral("El servicio pide esperar: siguiente envío dentro de ")));
    }

    // A SOAP fault refuses the whole submission: nothing changes.
    void envioRechazado()
    {
        simulado::anotaAltas(*m_db, {QStringLiteral("F1")}, {nifA()});
        simulado::Servicio s({simulado::paso("fallo")});
        const ResultadoEnvio r = envio(s).enviar();
        QCOMPARE(r.error, QStringLiteral("El servicio ha rechazado el envío completo: Codigo[4104].Error en la cabecera: "
                                         "el valor del campo NIF del bloque ObligadoEmision no está identificado. "
                                         "Los registros siguen pendientes."));
        QCOMPARE(registros(*m_db).first().estado, Estado::Pendiente);
    }

    void lotesDeMil()
    {
        QStringList numeros;
        for (int i = 1; i <= 1001; ++i)
            numeros << QStringLiteral("F%1").arg(i, 4, 10, QLatin1Char('0'));
        simulado::anotaAltas(*m_db, numeros, {nifA()});
        simulado::Servicio s;
        const ResultadoEnvio r = envio(s).enviar();
        QCOMPARE(r.aceptados, 1001);
        const QList<QJsonObject> d = s.diario();
        QCOMPARE(d.size(), 2);
        QCOMPARE(d[0].value(QStringLiteral("registros")).toArray().size(), 1000);
        QCOMPARE(d[1].value(QStringLiteral("registros")).toArray().first().toObject().value(QStringLiteral("num")).toString(),
                 QStringLiteral("F1001"));
        QCOMPARE(s.quejas(), QStringList());
    }

    // The password: asked again after a wrong one, never kept on disk;
    // cancelling sends nothing.
    void claveDelCertificado()
    {
        simulado::anotaAltas(*m_db, {QStringLiteral("F1")}, {nifA()});
        simulado::Servicio s;
        Envio e = envio(s);
        QList<bool> otraVez;
        e.setPideClave([&](const QString&, bool otra) -> std::optional<QString> {
            otraVez << otra;
            if (otraVez.size() == 1)
                return QStringLiteral("mala");
            return std::nullopt;
        });
        ResultadoEnvio r = e.enviar();
        QCOMPARE(otraVez, (QList<bool>{false, true}));
        QCOMPARE(r.error, QStringLiteral("Envío cancelado: no se ha dado la contraseña del certificado."));
        QVERIFY(s.diario().isEmpty());

        AjustesEnvio sinCert;
        sinCert.servicio = s.url();
        r = Envio(*m_db, carpeta(), sinCert).enviar();
        QCOMPARE(r.error, QStringLiteral("No se ha indicado el certificado de la empresa: escriba la ruta del fichero "
                                         "PKCS#12 (.p12 o .pfx) en la clave «Certificado» de la sección [Registro] de provenda.INI."));
        sinCert.servicio = QStringLiteral("http://127.0.0.1/");
        r = Envio(*m_db, carpeta(), sinCert).enviar();
        QCOMPARE(r.error, QStringLiteral("La dirección del servicio «http://127.0.0.1/» no es válida: debe empezar por "
                                         "https://. Revise la clave «Servicio» de la sección [Registro] de provenda.INI."));
    }

    // A missing or unloadable HTTPS module: the run says what is wrong and
    // what to do, asks no password and sends nothing; once the module is
    // back, the same records go.
    void sinModulo_data()
    {
        QTest::addColumn<QByteArray>("contenido");   // empty: no file at all
        QTest::newRow("falta") << QByteArray();
        QTest::newRow("dañado") << QByteArray("no es una biblioteca");
    }
    void sinModulo()
    {
        QFETCH(QByteArray, contenido);
        QTemporaryDir vacia;
        const QString ruta = vacia.filePath(nombreModuloEnvio());
        if (!contenido.isEmpty()) {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenido);
        }
        simulado::anotaAltas(*m_db, {QStringLiteral("F1")}, {nifA()});
        simulado::Servicio s;
        const QStringList carpetas = carpetasModuloEnvio();
        carpetasModuloEnvio() = {vacia.path()};
        const ResultadoEnvio r = envio(s).enviar();
        carpetasModuloEnvio() = carpetas;
        QVERIFY2(r.error.startsWith(QStringLiteral("No se puede enviar: falta el módulo de envío de Provenda o una "
                                                   "biblioteca que necesita (Qt Network).\n\n")),
                 qPrintable(r.error));
        QVERIFY(r.error.endsWith(QStringLiteral("\n\nReinstale Provenda y vuelva a intentarlo.")));
        // The detail names the file looked for, or why the one found did not load.
        QVERIFY2(r.error.contains(contenido.isEmpty() ? "no se encuentra provenda-envio.so en " + vacia.path() : ruta),
                 qPrintable(r.error));
        QCOMPARE(r.envios, 0);
        QCOMPARE(r.sinRespuesta, 1);
        QCOMPARE(m_pedidas, 0);
        QVERIFY(s.diario().isEmpty());
        QCOMPARE(registros(*m_db).first().estado, Estado::Pendiente);

        QCOMPARE(envio(s).enviar().aceptados, 1);
    }
};

QTEST_GUILESS_MAIN(TestRegistroEnvio)
#include "tst_registroenvio.moc"
