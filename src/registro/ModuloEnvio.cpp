// provenda-envio.so: the register's HTTPS side (see CanalEnvio.h). Qt alone,
// so that whoever loads it needs to export nothing.
#include "registro/CanalEnvio.h"

#include <QBuffer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>

#include <algorithm>

namespace {

// Keeps the client identity between calls: envia presents whatever m_certificado, m_clave and
// m_cadena hold, and only abreCertificado sets them.
class CanalRed final : public registro::CanalEnvio {
public:
    // On failure the earlier certificate, key and chain stay as they were; only an import that
    // yields a non-null certificate replaces all three together.
    bool abreCertificado(const QByteArray& pkcs12, const QString& contrasena) override
    {
        // A wrong password is an answer here, not a fault to log.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.tlsbackend.ossl.warning=false"));
        QBuffer b;
        b.setData(pkcs12);
        b.open(QIODevice::ReadOnly);
        QSslCertificate certificado;
        QSslKey clave;
        QList<QSslCertificate> cadena;
        if (!QSslCertificate::importPkcs12(&b, &clave, &certificado, &cadena, contrasena.toUtf8())
            || certificado.isNull())
            return false;
        m_certificado = certificado;
        m_clave = clave;
        m_cadena = cadena;
        return true;
    }

    registro::Contestacion envia(const QString& servicio, const QString& ca, int segundos,
                                 const QByteArray& peticion) override
    {
        QNetworkRequest req{QUrl(servicio)};
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
        req.setRawHeader("SOAPAction", "\"\"");
        // Milliseconds with a floor of one second, so zero or negative segundos become 1000.
        req.setTransferTimeout(std::max(1, segundos) * 1000);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(m_certificado);
        ssl.setPrivateKey(m_clave);
        // The chain sent starts with the leaf certificate, followed by the imported intermediates.
        if (!m_cadena.isEmpty())
            ssl.setLocalCertificateChain(QList<QSslCertificate>{m_certificado} + m_cadena);
        // ca is read as a file path, and its certificates are added to the default set rather than
        // replacing it.
        if (!ca.isEmpty())
            ssl.addCaCertificates(ca);
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        req.setSslConfiguration(ssl);

        QNetworkReply* r = m_red.post(req, peticion);
        QEventLoop bucle;
        QObject::connect(r, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
        // A last guard beside the transfer time-out (a connection that never opens).
        QTimer::singleShot((std::max(1, segundos) + 5) * 1000, &bucle, [r] { r->abort(); });
        // The reply may already be finished, so the loop only runs when needed; it blocks the
        // caller but keeps processing network events.
        if (!r->isFinished())
            bucle.exec(QEventLoop::ExcludeUserInputEvents);
        registro::Contestacion res;
        res.cuerpo = r->readAll();
        const int http = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A body together with any HTTP status, even an error status, comes back without errorRed;
        // only an empty body or status 0 counts as a network failure.
        if (res.cuerpo.isEmpty() || http == 0)
            res.errorRed = r->errorString().isEmpty() ? QStringLiteral("sin respuesta") : r->errorString();
        // The reply belongs to m_red; deleteLater frees it once control returns to an event loop.
        r->deleteLater();
        return res;
    }

private:
    QNetworkAccessManager m_red;    // one per run: its connections are reused between submissions
    QSslCertificate m_certificado;
    QSslKey m_clave;
    QList<QSslCertificate> m_cadena;
};

} // namespace

// Plain C entry point found by name; the caller owns the returned object.
extern "C" Q_DECL_EXPORT registro::CanalEnvio* provenda_crea_canal_envio_1()
{
    return new CanalRed;
}
