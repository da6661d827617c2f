// The working date window: today on every opening, the refusal of a date that
// does not read, Enter as Tab, and the calendar behind "+".
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "picking/UnidadCalendario.h"
#include "picking/UnidadFechaTrabajo.h"
#include "support/Soporte.h"

#include "ui/CajasMensaje.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

class TstFechaTrabajo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void abreConHoy();
    void fechaMala_data();
    void fechaMala();
    void aceptarGuardaLaFecha_data();
    void aceptarGuardaLaFecha();
    void introComoTabulador();
    void calendarioConMas_data();
    void calendarioConMas();

private:
    TFormFechaTrabajo* abrir();
    void escribir(TFormFechaTrabajo* w, const QString& texto);
    std::unique_ptr<GrabadorMensajes> m_msg;
};

void TstFechaTrabajo::initTestCase()
{
    regional::inicializar();
}

void TstFechaTrabajo::init()
{
    reiniciarEstado();
    // The working date is preset to 12 Dec 2026, away from today. Tests can then see whether the
    // form changed it, and that the box shows today instead of it.
    Estado().FechaTrabajo = QDate(2026, 12, 12);
    m_msg = std::make_unique<GrabadorMensajes>();
}

void TstFechaTrabajo::cleanup()
{
    cerrarDialogos();
    m_msg.reset();
}

TFormFechaTrabajo* TstFechaTrabajo::abrir()
{
    auto* w = new TFormFechaTrabajo;
    w->show();
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        qWarning("working date window not active");
    return w;
}

// Types into the masked box as a user does, from its start.
void TstFechaTrabajo::escribir(TFormFechaTrabajo* w, const QString& texto)
{
    // Selecting all and deleting returns the masked box to its blanks, and Home puts the cursor at
    // the first slot. keyClicks then fills the mask left to right as a user would. The displayed
    // forms in fechaMala_data come from this.
    w->TxtFecha->setFocus();
    w->TxtFecha->selectAll();
    QTest::keyClick(w->TxtFecha, Qt::Key_Delete);
    QTest::keyClick(w->TxtFecha, Qt::Key_Home);
    QTest::keyClicks(w->TxtFecha, texto);
}

void TstFechaTrabajo::abreConHoy()
{
    TFormFechaTrabajo* w = abrir();
    QCOMPARE(w->windowTitle(), QStringLiteral("Fecha de trabajo..."));
    // The design size, widened only as far as the whole caption needs.
    QCOMPARE(w->size(), QSize(qMax(196, CajasMensaje::anchoParaTitulo(w->windowTitle())), 134));
    QVERIFY(w->width() > 196);
    // Today, not the working date in force.
    QCOMPARE(w->TxtFecha->text(), regional::fechaCorta(QDate::currentDate()));
    QCOMPARE(QApplication::focusWidget(), w->TxtFecha);
    QCOMPARE(w->LNota->text(),
             QStringLiteral("Esta fecha será la que aparecerá por defecto al añadir nuevos registros con fechas."));
    QCOMPARE(w->BSeleccionarFecha->toolTip(), QStringLiteral("Muestra un calendario"));
    QCOMPARE(w->BAceptar->text(), QStringLiteral("&Aceptar"));
    QCOMPARE(w->BCancelar->text(), QStringLiteral("&Cancelar"));
    // "010204" fills day, month and two-digit year as 01/02/04, which is accepted as 1 Feb 2004.
    escribir(w, QStringLiteral("010204"));
    QTest::mouseClick(w->BAceptar, Qt::LeftButton);
    QCOMPARE(Estado().FechaTrabajo, QDate(2004, 2, 1));
    // The next opening shows today again.
    QCOMPARE(abrir()->TxtFecha->text(), regional::fechaCorta(QDate::currentDate()));
}

// The year shows two slots until a third digit is typed, then four. So "12022" shows 12/02/2_ and
// "0101200" shows 01/01/200_.
void TstFechaTrabajo::fechaMala_data()
{
    QTest::addColumn<QString>("tecleado");
    QTest::addColumn<QString>("mostrado");   // named in the message
    QTest::newRow("solo el día") << "12" << "12/__/__";
    QTest::newRow("sin año") << "1202" << "12/02/__";
    QTest::newRow("año de una cifra") << "12022" << "12/02/2_";
    QTest::newRow("30 de febrero") << "300226" << "30/02/26";
    QTest::newRow("31 de febrero de 2004") << "31022004" << "31/02/2004";
    QTest::newRow("año de tres cifras") << "0101200" << "01/01/200_";
    QTest::newRow("mes 13") << "011326" << "01/13/26";
    QTest::newRow("vacía") << "" << "__/__/__";
}

void TstFechaTrabajo::fechaMala()
{
    QFETCH(QString, tecleado);
    QFETCH(QString, mostrado);
    QPointer<TFormFechaTrabajo> w = abrir();
    escribir(w, tecleado);
    QCOMPARE(w->TxtFecha->displayText(), mostrado);
    QWidget* foco = nullptr;
    m_msg->alMostrar = [&foco](const MensajeGrabado&) { foco = QApplication::focusWidget(); };
    QTest::mouseClick(w->BAceptar, Qt::LeftButton);
    QCOMPARE(m_msg->resumen(),
             QStringList{mensaje(TipoMensaje::Error, "Fecha incorrecta...",
                                 "La fecha introducida \"" + mostrado + "\" no es correcta.")});
    // After the error the window stays open, with focus back in the box and its text selected, and
    // the working date untouched.
    QVERIFY(w && w->isVisible());
    QCOMPARE(QApplication::focusWidget(), w->TxtFecha);
    QVERIFY(w->TxtFecha->hasSelectedText());
    QCOMPARE(Estado().FechaTrabajo, QDate(2026, 12, 12));
    // Cancelar closes without a change.
    QTest::mouseClick(w->BCancelar, Qt::LeftButton);
    // QPointer becomes null once the window is deleted. QTRY_VERIFY polls, so the deletion may
    // come after the click returns.
    QTRY_VERIFY(w.isNull());
    QCOMPARE(Estado().FechaTrabajo, QDate(2026, 12, 12));
}

// Two-digit years expand to 1950..2049; four digits are kept as typed.
void TstFechaTrabajo::aceptarGuardaLaFecha_data()
{
    QTest::addColumn<QString>("tecleado");
    QTest::addColumn<QDate>("fecha");
    QTest::newRow("49 es 2049") << "311249" << QDate(2049, 12, 31);
    QTest::newRow("2004") << "01012004" << QDate(2004, 1, 1);
    // 1904 falls outside the two-digit range and is stored as typed, because it was entered with
    // four digits.
    QTest::newRow("1904") << "01011904" << QDate(1904, 1, 1);
}

void TstFechaTrabajo::aceptarGuardaLaFecha()
{
    QFETCH(QString, tecleado);
    QFETCH(QDate, fecha);
    QPointer<TFormFechaTrabajo> w = abrir();
    escribir(w, tecleado);
    QTest::mouseClick(w->BAceptar, Qt::LeftButton);
    QTRY_VERIFY(w.isNull());
    QCOMPARE(Estado().FechaTrabajo, fecha);
    QVERIFY(m_msg->mensajes.isEmpty());
}

// Enter moves focus from the box to Aceptar to Cancelar, like Tab. It does this without validating
// the incomplete "12" and without pressing Aceptar.
void TstFechaTrabajo::introComoTabulador()
{
    QPointer<TFormFechaTrabajo> w = abrir();
    escribir(w, QStringLiteral("12"));   // incomplete: Enter must not accept it
    QTest::keyClick(w->TxtFecha, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->BAceptar);
    QVERIFY(m_msg->mensajes.isEmpty());
    QTest::keyClick(w->BAceptar, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->BCancelar);
    QVERIFY(w->isVisible());
    QVERIFY(m_msg->mensajes.isEmpty());
    // Escape cancels.
    QTest::keyClick(w->BCancelar, Qt::Key_Escape);
    QTRY_VERIFY(w.isNull());
    QCOMPARE(Estado().FechaTrabajo, QDate(2026, 12, 12));
}

void TstFechaTrabajo::calendarioConMas_data()
{
    QTest::addColumn<bool>("elegir");
    QTest::newRow("elegida") << true;
    QTest::newRow("cerrado sin elegir") << false;
}

void TstFechaTrabajo::calendarioConMas()
{
    QFETCH(bool, elegir);
    TFormFechaTrabajo* w = abrir();
    const QString antes = w->TxtFecha->text();
    // The handler sets 1 Feb 2004 in the calendar and then either selects it or rejects it.
    // Selecting writes "01/02/04" into the box; rejecting leaves the earlier text.
    alAbrirModal([elegir](QWidget* d) {
        auto* c = qobject_cast<TFormCalendario*>(d);
        QVERIFY(c);
        c->ponerFecha(QDate(2004, 2, 1));
        if (elegir)
            c->ActSeleccionar->trigger();
        else
            c->reject();
    });
    // "+" typed in the box opens the calendar as a modal window, and the handler above answers it.
    QTest::keyClick(w->TxtFecha, Qt::Key_Plus);
    QCOMPARE(w->TxtFecha->text(), elegir ? QStringLiteral("01/02/04") : antes);
}

QTEST_MAIN(TstFechaTrabajo)
#include "tst_fechatrabajo.moc"
