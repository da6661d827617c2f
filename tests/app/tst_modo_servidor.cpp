// Choosing the server mode offscreen: the connection string in the assistant
// and the configuration window (refused with a password in it, saved when
// good), the login's box when the server does not answer, and "Probar
// conexión" against the throwaway cluster when the tests started one.
#include "app/AsistenteInicio.h"
#include "app/UnidadClaves.h"
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "core/Regional.h"
#include "data/UnidadDatos.h"
#include "servidor/Conexion.h"
#include "servidor/EsquemaServidor.h"
#include "tools/UnidadConfiguracion.h"
#include "../servidor/ServidorPrueba.h"
#include "../support/Soporte.h"

#include <QAbstractButton>
#include <QMutex>
#include <QtEndian>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

const QString TituloError = QStringLiteral("Error...");
// Nothing listens on port 1: refused at once, no server needed.
const QString Cerrado = QStringLiteral("host=127.0.0.1 port=1 dbname=provenda");
const QString MensajeContrasena = QStringLiteral(
    "La cadena de conexión con el servidor «%1» lleva la contraseña. Quítela de la cadena y póngala en el fichero "
    "de contraseñas de PostgreSQL (~/.pgpass) o en el de servicios.");

QString conexionIni()
{
    return ArchivoIni(rutaIniPrograma()).leeCadena(ini::Red, ini::Conexion, QStringLiteral("<ninguna>"));
}

TFormConfiguracion* ventanaConfiguracion()
{
    auto* w = new TFormConfiguracion;
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    return w;
}

// The assistant on its server page.
void alServidor(AsistenteInicio& a)
{
    a.show();
    a.OpServidor->setChecked(true);
    a.button(QWizard::NextButton)->click();
    QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaServidor));
}

QStringList textosBotones(QMessageBox* caja)
{
    QStringList r;
    for (const char* n : {"Reintentar", "Configuración", "Cancelar"})
        for (QAbstractButton* b : caja->buttons())
            if (b->text() == QString::fromUtf8(n))
                r << b->text();
    return r;
}

QAbstractButton* boton(QMessageBox* caja, const QString& texto)
{
    for (QAbstractButton* b : caja->buttons())
        if (b->text() == texto)
            return b;
    return nullptr;
}

// A server on a local port that asks every client for its password in
// clear and refuses it: enough of the protocol to see what libpq sends.
class ServidorConClave {
public:
    ServidorConClave()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(m_fd, 4) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            qFatal("no local port");
        puerto = ntohs(a.sin_port);
        m_hilo = std::thread([this] {
            for (int c; (c = ::accept(m_fd, nullptr, nullptr)) >= 0; ::close(c))
                atender(c);
        });
    }
    ~ServidorConClave()
    {
        ::shutdown(m_fd, SHUT_RDWR);   // wakes the accept
        m_hilo.join();
        ::close(m_fd);
    }
    QStringList recibidas()
    {
        QMutexLocker l(&m_mutex);
        return m_recibidas;
    }
    int puerto = 0;

private:
    static QByteArray leer(int c, int n)
    {
        QByteArray r;
        char buf[512];
        while (r.size() < n) {
            const ssize_t k = ::recv(c, buf, std::min<size_t>(sizeof buf, size_t(n - r.size())), 0);
            if (k <= 0)
                break;
            r.append(buf, k);
        }
        return r;
    }
    static int entero(const QByteArray& b) { return int(qFromBigEndian<quint32>(b.constData())); }
    static QByteArray mensaje(char tipo, const QByteArray& cuerpo)
    {
        QByteArray r(1, tipo);
        char n[4];
        qToBigEndian<quint32>(quint32(cuerpo.size() + 4), n);
        return r + QByteArray(n, 4) + cuerpo;
    }
    void atender(int c)
    {
        const QByteArray n = leer(c, 4);   // the startup message
        if (n.size() < 4 || leer(c, entero(n) - 4).isEmpty())
            return;
        char tres[4];
        qToBigEndian<quint32>(3, tres);   // AuthenticationCleartextPassword
        const QByteArray pide = mensaje('R', QByteArray(tres, 4));
        ::send(c, pide.constData(), size_t(pide.size()), MSG_NOSIGNAL);
        const QByteArray cabecera = leer(c, 5);
        if (cabecera.size() < 5 || cabecera[0] != 'p')
            return;
        const QByteArray clave = leer(c, entero(cabecera.mid(1)) - 4);
        {
            QMutexLocker l(&m_mutex);
            m_recibidas << QString::fromUtf8(clave.left(clave.indexOf('\0')));
        }
        const QByteArray error = mensaje('E', QByteArrayLiteral("SFATAL") + '\0' + QByteArrayLiteral("VFATAL") + '\0'
                                                  + QByteArrayLiteral("C28P01") + '\0'
                                                  + QByteArrayLiteral("Mla clave no vale") + '\0' + '\0');
        ::send(c, error.constData(), size_t(error.size()), MSG_NOSIGNAL);
    }
    int m_fd = -1;
    std::thread m_hilo;
    QMutex m_mutex;
    QStringList m_recibidas;
};

// The password prompt answers what a test wants while the object lives.
struct Contrasenas {
    explicit Contrasenas(std::optional<QString> respuesta) : anterior(modoServidor::pedirContrasena())
    {
        modoServidor::pedirContrasena() = [this, respuesta](QWidget*, const QString& s) {
            pedidas << s;
            return respuesta;
        };
    }
    ~Contrasenas() { modoServidor::pedirContrasena() = anterior; }
    std::function<std::optional<QString>(QWidget*, const QString&)> anterior;
    QStringList pedidas;
};

struct Caja {
    QString titulo;
    QString texto;
    QStringList botones;
    QString porDefecto;
};

// Answers the next login box with the button named, after noting what it showed.
void responderCaja(QList<Caja>* vistas, const QString& respuesta, std::function<void()> despues = {})
{
    alAbrirModal([=](QWidget* w) {
        auto* caja = qobject_cast<QMessageBox*>(w);
        if (!caja) {
            w->close();
            return;
        }
        // The box lays a text holding a path out at spaces: compared as words.
        vistas->append({caja->windowTitle(), caja->text().simplified(), textosBotones(caja),
                        caja->defaultButton() ? caja->defaultButton()->text() : QString()});
        if (despues)
            despues();
        if (QAbstractButton* b = boton(caja, respuesta))
            b->click();
        else
            caja->reject();
    });
}

} // namespace

class TstModoServidor : public QObject {
    Q_OBJECT
    std::unique_ptr<CarpetaPrograma> m_programa;

private slots:
    void initTestCase() { regional::inicializar(); }
    void init()
    {
        m_programa = std::make_unique<CarpetaPrograma>();
        reiniciarEstado();
    }
    void cleanup()
    {
        cerrarDialogos();
        m_programa.reset();
    }

    // libpq and the libraries it brings are mapped only once a server is
    // used: the folder mode's start-up binds none of their symbols.
    void bibliotecaServidorAlPrimerUso()
    {
        auto mapeada = [] {
            QFile f(QStringLiteral("/proc/self/maps"));
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("libpq.so");
        };
        QVERIFY(!mapeada());
        QVERIFY(servidor::Conexion::problemaCadena(QStringLiteral("host=127.0.0.1 port=1 dbname=p")).isEmpty());
        QVERIFY(mapeada());
    }

    // A string that cannot be used is refused with its message by the
    // assistant's page and by the configuration window, and nothing is written.
    void cadenaRechazada_data()
    {
        QTest::addColumn<QString>("cadena");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("contraseña en la dirección")
            << QStringLiteral("postgresql://ana:secreta@servidor.oficina/provenda")
            << MensajeContrasena.arg(QStringLiteral("servidor.oficina"));
        QTest::newRow("contraseña como clave")
            << QStringLiteral("host=10.0.0.5 dbname=provenda password=secreta")
            << MensajeContrasena.arg(QStringLiteral("10.0.0.5"));
        QTest::newRow("contraseña en un servicio")
            << QStringLiteral("service=provenda password=secreta")
            << MensajeContrasena.arg(QStringLiteral("servicio provenda"));
        QTest::newRow("ni dirección ni claves")
            << QStringLiteral("servidor.oficina")
            << QStringLiteral("«servidor.oficina» no es una cadena de conexión con el servidor. Escriba una "
                              "dirección como postgresql://servidor/provenda o un servicio como service=provenda.");
    }
    void cadenaRechazada()
    {
        QFETCH(QString, cadena);
        QFETCH(QString, esperado);
        GrabadorMensajes mensajes;
        {
            AsistenteInicio a;
            alServidor(a);
            a.TxtConexion->setText(cadena);
            a.button(QWizard::NextButton)->click();
            QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaServidor));
            QCOMPARE(mensajes.resumen(), QStringList{mensaje(TipoMensaje::Error, TituloError, esperado)});
        }
        mensajes.limpiar();
        {
            std::unique_ptr<TFormConfiguracion> w(ventanaConfiguracion());
            w->Tab->setCurrentIndex(0);
            w->TxtConexion->setText(cadena);
            w->BAceptar->click();
            QCOMPARE(mensajes.resumen(), QStringList{mensaje(TipoMensaje::Error, TituloError, esperado)});
            QCOMPARE(w->Tab->currentWidget(), w->TabServidor);
            QVERIFY(w->isVisible());
        }
        // "Probar conexión" refuses it too, before any connection.
        mensajes.limpiar();
        QVERIFY(!modoServidor::probar(cadena, nullptr));
        QCOMPARE(mensajes.resumen(), QStringList{mensaje(TipoMensaje::Error, TituloError, esperado)});
        QVERIFY(!QFile::exists(rutaIniPrograma()));
    }

    // A good string: the assistant writes it and leaves the folder keys as
    // they were; the configuration window shows it and saves a new one; a
    // folder chosen later takes the server out.
    void cadenaGuardada()
    {
        GrabadorMensajes mensajes;
        esCadINI(ini::Red, ini::RutaServidor, QStringLiteral("/srv/datos/"));
        const QString url = QStringLiteral("postgresql://servidor.oficina/provenda?sslmode=verify-full");
        {
            AsistenteInicio a;
            alServidor(a);
            a.TxtConexion->setText(QStringLiteral("  ") + url);
            a.button(QWizard::NextButton)->click();
            QCOMPARE(a.currentId(), int(AsistenteInicio::PaginaFin));
            QVERIFY2(a.LResumen->text().startsWith(
                         QStringLiteral("Este puesto trabajará con los datos del servidor «servidor.oficina»:\n\n") + url),
                     qPrintable(a.LResumen->text()));
            a.button(QWizard::FinishButton)->click();
            QCOMPARE(a.result(), int(QDialog::Accepted));
        }
        QCOMPARE(conexionIni(), url);
        QCOMPARE(leCadINI(ini::Red, ini::RutaServidor, QString()), QStringLiteral("/srv/datos/"));
        QVERIFY(!asistente::faltaCarpetaMaestra());   // no assistant at the next start
        QCOMPARE(modoServidor::leer(), url);
        QCOMPARE(Estado().ConexionServidor, url);
        {
            AsistenteInicio a;   // opened again: the server is what it proposes
            QVERIFY(a.OpServidor->isChecked());
            QCOMPARE(a.TxtConexion->text(), url);
        }
        {
            std::unique_ptr<TFormConfiguracion> w(ventanaConfiguracion());
            QCOMPARE(w->TxtConexion->text(), url);
            w->TxtConexion->setText(QStringLiteral("service=provenda"));
            w->BAceptar->click();
            QVERIFY(!w->isVisible());
        }
        QCOMPARE(conexionIni(), QStringLiteral("service=provenda"));
        QCOMPARE(mensajes.resumen(), QStringList());
        {
            std::unique_ptr<TFormConfiguracion> w(ventanaConfiguracion());
            w->TxtConexion->clear();   // back to the folders
            w->BAceptar->click();
        }
        QCOMPARE(conexionIni(), QString());
        QCOMPARE(modoServidor::leer(), QString());
    }

    // The login with an unreachable server: the box names the host and offers
    // its three buttons; Reintentar tries again, Cancelar ends the program.
    void loginServidorInaccesible()
    {
        esCadINI(ini::Red, ini::Conexion, Cerrado);
        QList<Caja> vistas;
        responderCaja(&vistas, QStringLiteral("Reintentar"), [&vistas] {
            responderCaja(&vistas, QStringLiteral("Cancelar"));
        });
        QVERIFY(!comprobarServidor());
        QCOMPARE(vistas.size(), 2);
        for (const Caja& c : vistas) {
            QCOMPARE(c.titulo, TituloError);
            QVERIFY2(c.texto.startsWith(QStringLiteral("No se puede conectar con el servidor «127.0.0.1»: ")),
                     qPrintable(c.texto));
            QVERIFY2(c.texto.endsWith(QStringLiteral(" Compruebe que el servidor está en marcha y la cadena de "
                                                     "conexión de la configuración. ")
                                      + servidorInaccesible::Pie),
                     qPrintable(c.texto));
            QCOMPARE(c.botones, (QStringList{"Reintentar", "Configuración", "Cancelar"}));
            QCOMPARE(c.porDefecto, QStringLiteral("Reintentar"));
        }
        QCOMPARE(servidorInaccesible::Pie,
                 QStringLiteral("Pulse Reintentar para volver a intentarlo, Configuración para cambiar la conexión "
                                "con el servidor o Cancelar para salir del programa."));
    }

    // A password in the settings is refused on read: the same box, before any
    // connection; Configuración opens the window on its server page, where the
    // string is put right, and the login goes on.
    void loginConfiguracionCorrige()
    {
        const QString conClave = QStringLiteral("host=127.0.0.1 port=1 password=secreta");
        esCadINI(ini::Red, ini::Conexion, conClave);
        esBoolINI(ini::Aplicacion, ini::Flat, false);
        QList<Caja> vistas;
        bool enPaginaServidor = false;
        QString mostrada;
        responderCaja(&vistas, QStringLiteral("Configuración"), [&] {
            alAbrirModal([&](QWidget* w) {
                auto* f = qobject_cast<TFormConfiguracion*>(w);
                if (!f) {
                    w->close();
                    return;
                }
                enPaginaServidor = f->Tab->currentWidget() == f->TabServidor && f->TxtConexion->hasFocus();
                mostrada = f->TxtConexion->text();
                f->TxtConexion->clear();
                f->BAceptar->click();
            });
        });
        QVERIFY(comprobarServidor());   // the folder mode now: nothing to reach
        QCOMPARE(vistas.size(), 1);
        QCOMPARE(vistas[0].titulo, TituloError);
        QCOMPARE(vistas[0].texto,
                 MensajeContrasena.arg(QStringLiteral("127.0.0.1")) + QLatin1Char(' ') + servidorInaccesible::Pie);
        QVERIFY(enPaginaServidor);
        QCOMPARE(mostrada, conClave);
        QCOMPARE(conexionIni(), QString());
        // The window saved the display settings the file held, not the state's blanks.
        QCOMPARE(leBoolINI(ini::Aplicacion, ini::Flat, true), false);
        QCOMPARE(leBoolINI(ini::Aplicacion, ini::MostrarBarraEstado, false), ini::DefMostrarBarraEstado);
    }

    // A server that wants a password libpq does not have: it is asked for,
    // handed to the server, and forgotten when refused (asked again the next
    // time); a prompt cancelled says so. Nothing is written anywhere.
    void contrasenaPedida()
    {
        qputenv("PGPASSFILE", QFile::encodeName(m_programa->archivo(QStringLiteral("sin.pgpass"))));
        ServidorConClave s;
        const QString cadena =
            QStringLiteral("host=127.0.0.1 port=%1 dbname=provenda user=ana sslmode=disable gssencmode=disable")
                .arg(s.puerto);
        GrabadorMensajes mensajes;
        {
            Contrasenas c(QStringLiteral("clave ñ 1"));
            QVERIFY(!modoServidor::probar(cadena, nullptr));
            QVERIFY(!modoServidor::probar(cadena, nullptr));
            QCOMPARE(c.pedidas, (QStringList{"127.0.0.1", "127.0.0.1"}));
        }
        QCOMPARE(s.recibidas(), (QStringList{"clave ñ 1", "clave ñ 1"}));
        QCOMPARE(mensajes.mensajes.size(), 2);
        for (const MensajeGrabado& m : mensajes.mensajes) {
            QCOMPARE(m.titulo, TituloError);
            QVERIFY2(m.texto.startsWith(QStringLiteral("No se puede conectar con el servidor «127.0.0.1»: "))
                         && m.texto.contains(QStringLiteral("la clave no vale")),
                     qPrintable(m.texto));
            QVERIFY(!m.texto.contains(QStringLiteral("clave ñ 1")));
        }
        mensajes.limpiar();
        {
            Contrasenas c(std::nullopt);
            QVERIFY(!modoServidor::probar(cadena, nullptr));
            QCOMPARE(c.pedidas, QStringList{"127.0.0.1"});
        }
        QCOMPARE(mensajes.resumen(),
                 QStringList{mensaje(TipoMensaje::Error, TituloError,
                                     QStringLiteral("El servidor «127.0.0.1» pide una contraseña y no se ha escrito "
                                                    "ninguna.\nEscríbala cuando se le pida, o póngala en el fichero de "
                                                    "contraseñas de PostgreSQL (~/.pgpass)."))});
        QCOMPARE(s.recibidas().size(), 2);
        QVERIFY(!QFile::exists(rutaIniPrograma()));
        qunsetenv("PGPASSFILE");
    }

    // "Probar conexión" against the cluster: connected, first without the
    // program's data, then with it.
    void probarConexionConServidor()
    {
        if (qEnvironmentVariableIsEmpty("PROVENDA_PG_CONEXION"))
            QSKIP("PROVENDA_PG_CONEXION no está definida: sin servidor de pruebas");
        BASE_NUEVA(cadena, "modo_servidor");
        const QString nombre = servidor::Conexion(cadena).servidor();
        GrabadorMensajes mensajes;
        std::unique_ptr<TFormConfiguracion> w(ventanaConfiguracion());
        w->TxtConexion->setText(cadena);
        w->BProbarConexion->click();
        QCOMPARE(mensajes.resumen(),
                 QStringList{mensaje(TipoMensaje::Atencion, modoServidor::TituloPrueba,
                                     QStringLiteral("Conexión correcta con el servidor «%1», pero todavía no tiene los "
                                                    "datos del programa.\n\nCréelos en el servidor con:\n\n"
                                                    "provenda-datos crear --servidor \"%2\"\n\no copie a él una carpeta "
                                                    "de datos con «provenda-datos migra».")
                                         .arg(nombre, cadena))});
        {
            servidor::Conexion c(cadena);
            servidor::creaEsquema(c);
        }
        mensajes.limpiar();
        AsistenteInicio a;
        alServidor(a);
        a.TxtConexion->setText(cadena);
        a.BProbarConexion->click();
        QCOMPARE(mensajes.resumen(),
                 QStringList{mensaje(TipoMensaje::Info, modoServidor::TituloPrueba,
                                     QStringLiteral("Conexión correcta con el servidor «%1».\n\nLos datos del programa "
                                                    "están en el servidor.")
                                         .arg(nombre))});
        // And the login goes straight on.
        esCadINI(ini::Red, ini::Conexion, cadena);
        QVERIFY(comprobarServidor());
    }

    // The data module in server mode (as the login makes it): its seat's
    // session is on the server, listed there, with no table file anywhere.
    void datosEnServidor()
    {
        if (qEnvironmentVariableIsEmpty("PROVENDA_PG_CONEXION"))
            QSKIP("PROVENDA_PG_CONEXION no está definida: sin servidor de pruebas");
        BASE_NUEVA(cadena, "modo_servidor_datos");
        {
            servidor::Conexion c(cadena);
            servidor::creaEsquema(c);
        }
        esCadINI(ini::Red, ini::Conexion, cadena);
        QCOMPARE(modoServidor::leer(), cadena);
        TDatos* d = crearDatos();
        QCOMPARE(d->Session1->server(), cadena);
        QVERIFY(d->Session1->isActive());
        QCOMPARE(d->Session1->connectedSeats().size(), 1);
        destruirDatos();
        QVERIFY(!QFile::exists(m_programa->archivo(QStringLiteral("Usuario.DB"))));
    }
};

QTEST_MAIN(TstModoServidor)
#include "tst_modo_servidor.moc"
