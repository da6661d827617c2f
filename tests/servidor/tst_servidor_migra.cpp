// provenda-datos migra and crear --servidor, run as the user runs them: a
// master folder with two demo companies (one in euros, one in pesetas) to a
// server and back, the folder that came back giving the same listings; a
// non-empty target refused; a kill in the middle leaving the target as it
// was (empty, or its previous data).
#include "ServidorPrueba.h"

#include "servidor/EsquemaServidor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace servidor;

namespace {

struct Salida {
    int codigo = -1;
    QString out, err;
};

QProcess* lanza(const QStringList& args, const QByteArray& espera = {})
{
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!espera.isEmpty())
        env.insert(QStringLiteral("PROVENDA_MIGRA_ESPERA"), QString::fromLatin1(espera));
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(PROVENDA_DATOS), args);
    return p;
}

Salida corre(const QStringList& args)
{
    std::unique_ptr<QProcess> p(lanza(args));
    p->waitForFinished(120000);
    return {p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1, QString::fromUtf8(p->readAllStandardOutput()),
            QString::fromUtf8(p->readAllStandardError())};
}

#define CORRE_BIEN(var, ...)                                                          \
    const Salida var = corre(__VA_ARGS__);                                            \
    QVERIFY2(var.codigo == 0, qPrintable(var.out + var.err))

qint64 numero(const QString& cadena, const QString& sql)
{
    Conexion c(cadena);
    return c.ejecuta(sql).entero(0, 0);
}

QByteArray leeFichero(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstServidorMigra : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void idaYVuelta();
    void destinoConDatosRechazado_data();
    void destinoConDatosRechazado();
    void matarDuranteLaMigracion_data();
    void matarDuranteLaMigracion();

private:
    QTemporaryDir m_dir;
    QString m_maestra;
};

void TstServidorMigra::initTestCase()
{
    m_maestra = m_dir.filePath(QStringLiteral("maestra"));
    CORRE_BIEN(a, {QStringLiteral("crear"), m_maestra});
    CORRE_BIEN(b, {QStringLiteral("demo"), m_maestra, QStringLiteral("--escala"), QStringLiteral("2"),
                   QStringLiteral("--hasta"), QStringLiteral("2026-06-30")});
    CORRE_BIEN(c, {QStringLiteral("demo"), m_maestra, QStringLiteral("--pesetas")});
}

void TstServidorMigra::idaYVuelta()
{
    BASE_NUEVA(cadena, "migra_ida");
    CORRE_BIEN(crea, {QStringLiteral("crear"), QStringLiteral("--servidor"), cadena});
    QCOMPARE(crea.out, QStringLiteral("Esquema creado en el servidor «%1» (versión 2): tablas maestras en «maestra».\n")
                           .arg(Conexion::servidorDe(cadena)));

    // The companies' settings files go with them: UTF-8 ones byte for
    // byte, an old 8-bit one as the same keys in UTF-8.
    struct Ajuste { int empresa; const char* archivo; QByteArray contenido, vuelta; };
    const QByteArray penas = "[Empresa]\nNombre=Pe\xC3\xB1" "as\n[Copia Seguridad]\nFecha=01/12/2026\n";
    const QList<Ajuste> ajustes{
        {1, "RegistroFactura.ini", "[Registro]\nInicio=2026-03-01\nNumeroInstalacion=7A-\xC3\xB1\n", {}},
        {1, "RegistroEnvio.ini", "[General]\nNoAntesDe=2026-12-01T08:00:00.000Z\n", {}},
        {2, "CS.ini", "[Empresa]\nNombre=Pe\xF1" "as\n[Copia Seguridad]\nFecha=01/12/2026\n", penas},
    };
    for (const Ajuste& a : ajustes) {
        QFile f(QStringLiteral("%1/Emp%2/%3").arg(m_maestra).arg(a.empresa).arg(QLatin1String(a.archivo)));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(a.contenido);
    }

    CORRE_BIEN(ida, {QStringLiteral("migra"), m_maestra, cadena});
    QVERIFY2(ida.err.contains(QStringLiteral("  empresa 1, ajustes: RegistroFactura.ini, RegistroEnvio.ini.\n")),
             qPrintable(ida.err));
    QCOMPARE(Conexion(cadena)
                 .ejecuta(QStringLiteral("SELECT contenido FROM emp0002._ajustes WHERE archivo = $1"), {QStringLiteral("CS.ini")})
                 .texto(0, 0),
             QString::fromUtf8(penas));
    QVERIFY2(ida.out.contains(QStringLiteral("Migración terminada: tablas maestras y 2 empresas, 28 tablas, ")), qPrintable(ida.out));
    QVERIFY(ida.out.contains(QStringLiteral("Comprobado: el número de filas y las sumas de todos los importes de cada "
                                            "tabla son iguales en el origen y en el destino.")));
    // Progress and the check, table by table, on stderr.
    QVERIFY2(ida.err.contains(QStringLiteral("  empresa 1, Venta: 1000 filas.\n")), qPrintable(ida.err));
    QVERIFY(ida.err.contains(QStringLiteral("  empresa 1, Venta: 1000 filas; sumas Importe ")));
    // The pesetas company's euro columns were never rounded to the cent in
    // its files: they are kept as shown, and the tool says how many.
    QVERIFY2(ida.out.contains(QStringLiteral("se han guardado redondeados, como se muestran.")), qPrintable(ida.out));

    // Independently of the tool's own check: rows and amounts on the server.
    QCOMPARE(numero(cadena, QStringLiteral("SELECT count(*) FROM emp0001.venta")), 1000);
    QCOMPARE(numero(cadena, QStringLiteral("SELECT count(*) FROM maestra.empresa")), 2);
    QCOMPARE(numero(cadena, QStringLiteral("SELECT count(*) FROM emp0002.factura WHERE importebasee * 100 <> "
                                           "trunc(importebasee * 100)")), 0);
    // An auto-numbered key goes on after the highest copied.
    {
        Conexion c(cadena);
        // The keys and indexes built after the load are those of a company created empty.
        c.ejecutaTexto(QStringLiteral("BEGIN"));
        creaEmpresa(c, 9);
        c.ejecutaTexto(QStringLiteral("COMMIT"));
        QStringList indices[2];
        for (int i = 0; i < 2; ++i) {
            const QString e = i ? QStringLiteral("emp0009") : QStringLiteral("emp0001");
            const Resultado r = c.ejecuta(QStringLiteral("SELECT indexname, replace(indexdef, $1, 'emp') FROM pg_indexes "
                                                         "WHERE schemaname = $1 ORDER BY 1"),
                                          {e});
            for (int k = 0; k < r.filas(); ++k)
                indices[i] << r.texto(k, 0) + QLatin1Char(' ') + r.texto(k, 1);
        }
        QVERIFY(indices[0].size() > 40);
        QCOMPARE(indices[0], indices[1]);
        c.ejecutaTexto(QStringLiteral("DROP SCHEMA emp0009 CASCADE"));
        const qint64 maximo = c.ejecuta(QStringLiteral("SELECT max(codigo) FROM emp0001.cobro")).entero(0, 0);
        QCOMPARE(c.ejecuta(QStringLiteral("INSERT INTO emp0001.cobro (importe) VALUES (1) RETURNING codigo")).entero(0, 0),
                 maximo + 1);
        c.ejecutaTexto(QStringLiteral("DELETE FROM emp0001.cobro WHERE importe = 1 AND fecha IS NULL"));
    }

    const QString vuelta = m_dir.filePath(QStringLiteral("vuelta"));
    CORRE_BIEN(regreso, {QStringLiteral("migra"), cadena, vuelta});
    QVERIFY(regreso.out.contains(QStringLiteral(", 28 tablas, ")));
    for (const Ajuste& a : ajustes)
        QCOMPARE(leeFichero(QStringLiteral("%1/Emp%2/%3").arg(vuelta).arg(a.empresa).arg(QLatin1String(a.archivo))),
                 a.vuelta.isNull() ? a.contenido : a.vuelta);
    // The program opens the folder that came back and lists the same.
    for (const int empresa : {1, 2})
        for (const char* modo : {"10", "20", "50", "60", "80", "110"}) {
            QStringList csv;
            for (const QString& carpeta : {m_maestra, vuelta}) {
                const QString f = m_dir.filePath(QStringLiteral("%1-%2-%3.csv").arg(QDir(carpeta).dirName()).arg(empresa).arg(modo));
                CORRE_BIEN(l, {QStringLiteral("listado"), carpeta, QStringLiteral("--empresa"), QString::number(empresa),
                               QStringLiteral("--modo"), QString::fromLatin1(modo), QStringLiteral("--csv"), f});
                csv << f;
            }
            const QByteArray original = leeFichero(csv[0]);
            QVERIFY(original.count('\n') > 1 || QByteArray(modo) == "20");
            QVERIFY2(original == leeFichero(csv[1]), qPrintable(QStringLiteral("empresa %1, listado %2").arg(empresa).arg(modo)));
        }
}

void TstServidorMigra::destinoConDatosRechazado_data()
{
    QTest::addColumn<QString>("destino");   // "servidor", or the folder's kind
    QTest::addColumn<bool>("reemplazar");
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("servidor con datos") << QStringLiteral("servidor") << false
                                        << QStringLiteral("El servidor «%1» ya tiene datos (2 empresas, %2 filas en las tablas "
                                                          "maestras); no se ha modificado nada. Para reemplazarlos, repita "
                                                          "la orden con --reemplazar.\n");
    QTest::newRow("carpeta con ficheros") << QStringLiteral("otra") << false
                                          << QStringLiteral("La carpeta %1 no está vacía; no se ha modificado nada. Para "
                                                            "reemplazar sus datos, repita la orden con --reemplazar.\n");
    // --reemplazar never deletes a folder that holds anything but a master folder.
    QTest::newRow("reemplazar una carpeta que no es maestra")
        << QStringLiteral("otra") << true
        << QStringLiteral("La carpeta %1 no está vacía ni es una carpeta maestra; no se reemplaza. Indique una carpeta "
                          "vacía o nueva.\n");
}

void TstServidorMigra::destinoConDatosRechazado()
{
    QFETCH(QString, destino);
    QFETCH(bool, reemplazar);
    QFETCH(QString, mensaje);
    QString objetivo;
    if (destino == QLatin1String("servidor")) {
        BASE_NUEVA(cadena, "migra_lleno");
        CORRE_BIEN(ida, {QStringLiteral("migra"), m_maestra, cadena});
        objetivo = cadena;
        mensaje = mensaje.arg(Conexion::servidorDe(cadena))
                      .arg(numero(cadena, QStringLiteral("SELECT (SELECT count(*) FROM maestra.empresa) + "
                                                         "(SELECT count(*) FROM maestra.usuario)")));
    } else {
        objetivo = m_dir.filePath(QStringLiteral("no-vacia"));
        QDir().mkpath(objetivo);
        QFile f(objetivo + QStringLiteral("/notas.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mías");
        f.close();
        mensaje = mensaje.arg(objetivo);
    }
    QStringList args{QStringLiteral("migra"), m_maestra, objetivo};
    if (reemplazar)
        args << QStringLiteral("--reemplazar");
    const Salida s = corre(args);
    QCOMPARE(s.codigo, 1);
    QCOMPARE(s.err.section(QLatin1Char('\n'), -2), mensaje);
    if (destino == QLatin1String("servidor"))
        QCOMPARE(numero(objetivo, QStringLiteral("SELECT count(*) FROM emp0001.venta")), 1000);
    else
        QCOMPARE(leeFichero(objetivo + QStringLiteral("/notas.txt")), QByteArray("mías"));
}

void TstServidorMigra::matarDuranteLaMigracion_data()
{
    QTest::addColumn<bool>("aServidor");
    QTest::addColumn<bool>("conDatos");   // the target holds earlier data, replaced
    QTest::newRow("a un servidor vacío") << true << false;
    QTest::newRow("a un servidor con datos, reemplazándolos") << true << true;
    QTest::newRow("a una carpeta nueva") << false << false;
    QTest::newRow("a una carpeta maestra, reemplazándola") << false << true;
}

void TstServidorMigra::matarDuranteLaMigracion()
{
    QFETCH(bool, aServidor);
    QFETCH(bool, conDatos);
    QString destino;
    if (aServidor) {
        destino = prueba::baseNueva(QStringLiteral("migra_matar"));
        QVERIFY(!destino.isEmpty());
        if (conDatos) {
            CORRE_BIEN(ida, {QStringLiteral("migra"), m_maestra, destino});
            Conexion c(destino);
            c.ejecuta(QStringLiteral("INSERT INTO maestra.usuario (codigo, nombre) VALUES ($1, $2)"),
                      {QStringLiteral("ZZZ"), QStringLiteral("Antes")});
        }
    } else {
        destino = m_dir.filePath(conDatos ? QStringLiteral("destino-maestra") : QStringLiteral("destino-nuevo"));
        if (conDatos) {
            CORRE_BIEN(crea, {QStringLiteral("crear"), destino, QStringLiteral("--codigo"), QStringLiteral("ZZZ")});
        }
    }
    QStringList args{QStringLiteral("migra"), m_maestra, destino};
    if (conDatos)
        args << QStringLiteral("--reemplazar");
    {
        // Stopped after the sales of the first company, then killed.
        std::unique_ptr<QProcess> p(lanza(args, "Venta"));
        p->setReadChannel(QProcess::StandardError);
        QByteArray err;
        while (!err.contains("En espera.") && p->state() != QProcess::NotRunning) {
            p->waitForReadyRead(1000);
            err += p->readAllStandardError();
        }
        QVERIFY2(err.contains("  empresa 1, Venta: 1000 filas."), err.constData());
        p->kill();
        QVERIFY(p->waitForFinished(10000));
    }
    if (aServidor) {
        Conexion c(destino);
        if (!conDatos) {
            QCOMPARE(versionEsquema(c), 0);   // nothing at all
        } else {
            QCOMPARE(c.ejecuta(QStringLiteral("SELECT count(*) FROM maestra.usuario WHERE codigo = 'ZZZ'")).entero(0, 0), 1);
            QCOMPARE(c.ejecuta(QStringLiteral("SELECT count(*) FROM emp0002.venta")).entero(0, 0),
                     numero(destino, QStringLiteral("SELECT count(*) FROM emp0002.venta")));
            QVERIFY(c.ejecuta(QStringLiteral("SELECT count(*) FROM emp0002.venta")).entero(0, 0) > 0);
        }
    } else {
        const QDir d(destino);
        if (!conDatos) {
            QVERIFY(!d.exists());
        } else {
            QCOMPARE(d.entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{QStringLiteral("NET"), QStringLiteral("tablas")}));
        }
        // The next run clears what the killed one left beside it and completes.
        CORRE_BIEN(otra, args);
        QVERIFY(QFileInfo(destino + QStringLiteral("/Emp1/Venta.db")).isFile());
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral(".*.migra-*")}, QDir::Dirs | QDir::Hidden), QStringList());
    }
}

QTEST_GUILESS_MAIN(TstServidorMigra)
#include "tst_servidor_migra.moc"
