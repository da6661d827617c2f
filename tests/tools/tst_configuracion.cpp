// The configuration window driven offscreen: its defaults, the number check
// of the percentages, Cancel, saving, and the automatic-start entries.
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "core/Regional.h"
#include "platform/Plataforma.h"
#include "tools/UnidadConfiguracion.h"
#include "../support/Soporte.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

namespace {

// A missing or unreadable file gives an empty array. Comparing before and after therefore also
// covers a settings file that never existed.
QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestConfiguracion : public QObject {
    Q_OBJECT
    std::unique_ptr<CarpetaPrograma> m_home;

    // The automatic-start entry of one kind, such as "run" or "runonce". It lives under ruta() +
    // "xdg" because CarpetaPrograma points XDG_CONFIG_HOME there.
    QString entrada(const char* tipo) const
    {
        return m_home->ruta() + QStringLiteral("xdg/autostart/provenda-") + QLatin1String(tipo) + QStringLiteral(".desktop");
    }
    // The caller owns the window and wraps it in a unique_ptr. Delete-on-close is off so Cancel or
    // Aceptar can close it safely. The wait for activation matters for the focus and key checks;
    // failing it only warns.
    TFormConfiguracion* ventana()
    {
        auto* w = new TFormConfiguracion;
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w))
            qWarning("configuration window not active");
        return w;
    }

private slots:
    // Runs once, before every test in this file.
    void initTestCase() { regional::inicializar(); }
    void init()
    {
        reiniciarEstado();
        m_home = std::make_unique<CarpetaPrograma>();
        EstadoAplicacion& e = Estado();
        // All six display flags are set true, so valoresPorDefecto can check that the boxes follow
        // the state rather than fixed defaults.
        e.MostrarProgreso = e.BotonesPlanos = e.VentanasMaximizadas = true;
        e.MostrarBarraBotones = e.MostrarBarraEstado = e.MostrarBotonesVentanas = true;
    }
    void cleanup() { m_home.reset(); }

    // No settings file: the invoice window's percentages, pesetas, the
    // display boxes as the state says, no automatic start.
    void valoresPorDefecto()
    {
        std::unique_ptr<TFormConfiguracion> w(ventana());
        QCOMPARE(w->windowTitle(), QStringLiteral("Configuración de la aplicación..."));
        QCOMPARE(w->TxtPIVA->text(), QStringLiteral("14"));
        QCOMPARE(w->TxtPRetencion->text(), QStringLiteral("2,5"));
        QVERIFY(w->OpIPts->isChecked() && w->OpMIPts->isChecked());
        for (QCheckBox* c : {w->OpMostrarProgreso, w->OpFlat, w->OpMostrarBB, w->OpMostrarBE, w->OpMostrarBBVentanas,
                             w->OpVentanasTamano})
            QVERIFY2(c->isChecked(), qPrintable(c->objectName()));
        for (QCheckBox* c : {w->OpEjecucionUnaVez, w->OpEjecucionSiempre, w->OPPrimero, w->OpGuardarVentanas})
            QVERIFY2(!c->isChecked(), qPrintable(c->objectName()));
        QStringList paginas;
        for (int i = 0; i < w->Tab->count(); ++i)
            paginas << w->Tab->tabText(i);
        QCOMPARE(paginas, (QStringList{"   Datos   ", "   Mostrar/Ocultar   ", "   Opciones de carga   ", "   Servidor   ",
                                       "   Impresora   "}));
        QCOMPARE(w->ActGuardarConfiguracion->shortcut(), QKeySequence(Qt::Key_G));
        QCOMPARE(w->ActCerrar->shortcut(), QKeySequence(Qt::Key_S));
        QCOMPARE(w->BAceptar->toolTip(), QStringLiteral("Valida las modiciaciones"));
        QCOMPARE(w->OpEjecucionSiempre->text(), QStringLiteral("Ejecutar la aplicación siempre que se inicie la sesión"));
        // Compared against the machine's own printer list, so the test holds whether or not
        // printers are installed.
        QCOMPARE(!w->LSinImpresoras->isHidden(), QPrinterInfoVacia());
    }

    void porcentajeNoValido_data()
    {
        QTest::addColumn<QString>("caja");
        QTest::addColumn<bool>("ivaEscrito");
        // In the IVA row nothing is written. In the retention row the IVA box, checked first,
        // already holds 16 and is saved before the bad box stops the save.
        QTest::newRow("IVA") << "TxtPIVA" << false;
        QTest::newRow("retención") << "TxtPRetencion" << true;
    }
    // The message, the Datos page, the box focused and selected, the window
    // open; what came before the bad box is written, nothing after it.
    void porcentajeNoValido()
    {
        QFETCH(QString, caja);
        QFETCH(bool, ivaEscrito);
        GrabadorMensajes g;
        std::unique_ptr<TFormConfiguracion> w(ventana());
        auto* c = w->findChild<QLineEdit*>(caja);
        w->TxtPIVA->setText(QStringLiteral("16"));
        c->setText(QStringLiteral("doce"));
        w->OpGuardarVentanas->setChecked(true);
        // Starts on another page to prove that the error brings the Datos page back.
        w->Tab->setCurrentIndex(2);
        w->BAceptar->click();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Error, QStringLiteral("Error..."),
                                                  QStringLiteral("Debe introducir un número válido."))});
        QCOMPARE(w->Tab->currentIndex(), 0);
        QVERIFY(w->isVisible());
        QCOMPARE(QApplication::focusWidget(), c);
        QCOMPARE(c->selectedText(), QStringLiteral("doce"));
        // Flat reads true with a false default, so it was written from the state before the check
        // failed. GuardarEstadoVentanas, handled after the bad box, was not written even though it
        // was checked.
        QVERIFY(leBoolINI(ini::Aplicacion, ini::Flat, false));
        QCOMPARE(leFloatINI(ini::Aplicacion, ini::PIva, -1), ivaEscrito ? 16.0 : -1.0);
        QVERIFY(!leBoolINI(ini::Aplicacion, ini::GuardarEstadoVentanas, false));
    }

    // Leaving the box with letters gives the same message once and keeps the focus.
    void salirDeLaCaja()
    {
        GrabadorMensajes g;
        std::unique_ptr<TFormConfiguracion> w(ventana());
        w->TxtPIVA->setFocus();
        w->TxtPIVA->selectAll();
        QTest::keyClicks(w->TxtPIVA, QStringLiteral("abc"));
        QTest::keyClick(w->TxtPIVA, Qt::Key_Tab);
        // QTRY is used because the message comes from the focus-out event, which is handled after
        // the key click returns.
        QTRY_COMPARE(g.mensajes.size(), 1);
        QCOMPARE(g.mensajes.first().texto, QStringLiteral("Debe introducir un número válido."));
        QTRY_COMPARE(QApplication::focusWidget(), w->TxtPIVA);
        // Waiting a little longer shows that returning the focus to the box does not raise the
        // message a second time.
        QTest::qWait(50);
        QCOMPARE(g.mensajes.size(), 1);
    }

    void cancelarNoCambiaNada()
    {
        esCadINI(ini::Aplicacion, ini::PIva, QStringLiteral("16"));
        // The exact bytes of the settings file, so any rewrite by Cancel, even with the same
        // values, would show.
        const QByteArray antes = leer(rutaIniPrograma());
        std::unique_ptr<TFormConfiguracion> w(ventana());
        w->OpFlat->setChecked(false);
        w->OpIEuros->setChecked(true);
        w->OpEjecucionSiempre->setChecked(true);
        w->TxtPIVA->setText(QStringLiteral("21"));
        w->BCancelar->click();
        QVERIFY(!w->isVisible());
        QCOMPARE(leer(rutaIniPrograma()), antes);
        QVERIFY(Estado().BotonesPlanos);
        QVERIFY(!QFile::exists(entrada("run")));
    }

    // Ticking both options writes both the "run" and "runonce" entries; "runservices" is never
    // made. A second window must read the saved values back. Unticking both and using the save
    // action, instead of Aceptar, removes the two files.
    void guardarYArranqueAutomatico()
    {
        std::unique_ptr<TFormConfiguracion> w(ventana());
        w->OpFlat->setChecked(false);
        w->OpMIE->setChecked(true);
        w->TxtPIVA->setText(QStringLiteral("21"));
        w->TxtPRetencion->setText(QStringLiteral("15,5"));
        w->OpEjecucionSiempre->setChecked(true);
        w->OpEjecucionUnaVez->setChecked(true);
        w->BAceptar->click();
        QVERIFY(!w->isVisible());
        QVERIFY(!Estado().BotonesPlanos);
        QVERIFY(!leBoolINI(ini::Aplicacion, ini::Flat, true));
        QVERIFY(leBoolINI(ini::Aplicacion, ini::MostrarImportesEuros, false));
        QVERIFY(leBoolINI(ini::Aplicacion, ini::IniciarSiempre, false));
        QCOMPARE(leFloatINI(ini::Aplicacion, ini::PIva, 0), 21.0);
        QCOMPARE(leFloatINI(ini::Aplicacion, ini::PRetencion, 0), 15.5);
        QVERIFY(leer(entrada("run")).contains("Exec="));
        QVERIFY(leer(entrada("runonce")).contains("rm -f"));
        QVERIFY(!QFile::exists(entrada("runservices")));

        std::unique_ptr<TFormConfiguracion> w2(ventana());
        QVERIFY(w2->OpEjecucionSiempre->isChecked());
        QCOMPARE(w2->TxtPRetencion->text(), QStringLiteral("15,5"));
        w2->OpEjecucionSiempre->setChecked(false);
        w2->OpEjecucionUnaVez->setChecked(false);
        w2->ActGuardarConfiguracion->trigger();
        QVERIFY(!QFile::exists(entrada("run")));
        QVERIFY(!QFile::exists(entrada("runonce")));
    }

private:
    // Static, and defined after the class together with its QPrinterInfo include.
    static bool QPrinterInfoVacia();
};

#include <QPrinterInfo>
bool TestConfiguracion::QPrinterInfoVacia()
{
    return QPrinterInfo::availablePrinterNames().isEmpty();
}

QTEST_MAIN(TestConfiguracion)
#include "tst_configuracion.moc"
