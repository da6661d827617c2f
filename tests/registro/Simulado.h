#pragma once
// Test support of the register's submission: the stand-in service
// (servicio_simulado.py) on 127.0.0.1 with certificates made by openssl, and
// a company folder with records appended the way invoices append them.
#include "engine/Motor.h"
#include "registro/Registro.h"
#include "../support/FixturaMaestra.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifndef DIR_REGISTRO
#define DIR_REGISTRO "."
#endif

namespace simulado {

inline QString script() { return QStringLiteral(DIR_REGISTRO "/servicio_simulado.py"); }
inline QString xsd() { return QStringLiteral(DIR_REGISTRO "/xsd"); }
inline const QString ClaveCertificado = QStringLiteral("clave de pruebas");

// CA, server and client certificates, made once per test process.
inline QString certificados()
{
    static QTemporaryDir dir;
    static bool hechos = false;
    if (!hechos) {
        QProcess p;
        p.start(QStringLiteral("python3"), {script(), QStringLiteral("certificados"), dir.path(), ClaveCertificado});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            qFatal("openssl: %s", p.readAllStandardError().constData());
        hechos = true;
    }
    return dir.path() + QLatin1Char('/');
}

// The service, answering by `guion` (a JSON list, see the script); logs one
// JSON object per request.
class Servicio {
public:
    explicit Servicio(const QJsonArray& guion = {})
    {
        ponGuion(guion);
        m_diario = m_dir.filePath(QStringLiteral("diario.jsonl"));
        m_p.start(QStringLiteral("python3"), {script(), QStringLiteral("servir"), certificados(), xsd(),
                                              m_dir.filePath(QStringLiteral("guion.json")), m_diario});
        m_p.waitForStarted();
        for (int i = 0; i < 100 && !m_p.canReadLine(); ++i)
            m_p.waitForReadyRead(200);
        const QByteArray l = m_p.readLine().trimmed();
        if (!l.startsWith("PUERTO "))
            qFatal("servicio simulado: %s %s", l.constData(), m_p.readAllStandardError().constData());
        m_puerto = l.mid(7).toInt();
    }
    ~Servicio()
    {
        m_p.kill();
        m_p.waitForFinished(5000);
    }
    // Replaces the script; request n then takes its entry n (or its last).
    void ponGuion(const QJsonArray& guion)
    {
        QFile g(m_dir.filePath(QStringLiteral("guion.json")));
        g.open(QIODevice::WriteOnly | QIODevice::Truncate);
        g.write(QJsonDocument(guion).toJson());
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP").arg(m_puerto); }
    QList<QJsonObject> diario() const
    {
        QList<QJsonObject> r;
        QFile f(m_diario);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& l : f.readAll().split('\n'))
                if (!l.trimmed().isEmpty())
                    r << QJsonDocument::fromJson(l).object();
        return r;
    }
    // Every schema, hash or chain complaint of every request.
    QStringList quejas() const
    {
        QStringList r;
        for (const QJsonObject& o : diario()) {
            if (o.value(QStringLiteral("esquema")).toString() != QLatin1String("ok"))
                r << o.value(QStringLiteral("esquema")).toString();
            for (const QJsonValue& e : o.value(QStringLiteral("errores")).toArray())
                r << e.toString();
        }
        return r;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_p;
    QString m_diario;
    int m_puerto = 0;
};

inline QJsonObject paso(const char* accion, std::initializer_list<QPair<QString, QJsonValue>> mas = {})
{
    QJsonObject o{{QStringLiteral("accion"), QString::fromLatin1(accion)}};
    for (const auto& m : mas)
        o.insert(m.first, m.second);
    return o;
}

// The data of a test invoice: `n` its number, `nif` its representative's.
inline registro::DatosFactura factura(const QString& numero, const QString& nif, qint64 base = 100000)
{
    registro::DatosFactura f;
    f.numero = numero;
    f.fecha = QDate(2027, 1, 15);
    f.codigoComercial = QStringLiteral("1");
    f.nifComercial = nif;
    f.nombreComercial = QStringLiteral("Comercial %1").arg(nif.left(3));
    f.nifEmpresa = QStringLiteral("B00000034");
    f.nombreEmpresa = QStringLiteral("Ventas Norte SL");
    f.concepto = QStringLiteral("Comisiones de enero");
    f.porcentajeIVA = 21;
    f.base = base;
    f.iva = base * 21 / 100;
    f.retencion = base * 15 / 100;
    return f;
}

inline registro::SistemaInformatico sistemaPruebas()
{
    registro::Ajustes a;
    a.numeroInstalacion = QStringLiteral("PRUEBAS-1");
    registro::SistemaInformatico s = registro::sistema(a, QStringLiteral("B00000034"), QStringLiteral("Ventas Norte SL"));
    s.Version = QStringLiteral("1.0.4");
    return s;
}

// Appends the altas of `numeros` (one issuer each, by `nifs` in turn) in one transaction.
inline void anotaAltas(motor::Database& db, const QStringList& numeros, const QStringList& nifs)
{
    motor::Transaction t(db, {registro::Tabla});
    for (int i = 0; i < numeros.size(); ++i)
        registro::anota(db, registro::alta(factura(numeros[i], nifs[i % nifs.size()]), sistemaPruebas()),
                        QStringLiteral("1"), QStringLiteral("ADM"));
    t.commit();
}

// A master folder with company 7 (tables from the templates) in `home`.
inline void empresa(const QString& home)
{
    const auto s = abrirSesionFixtura(home);
    crearTablasMaestras(home);
    anadirFila(home, QStringLiteral("Empresa"), {{"Codigo", 7}, {"Nombre", QStringLiteral("Ventas Norte")}});
    llenarCarpetaEmpresa(home, 7);
    s->close();
}

} // namespace simulado
