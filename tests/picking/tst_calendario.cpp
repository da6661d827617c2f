// The calendar window: month and year steps with the day 29-31 rule, adding
// days through the prompt, selecting, and the browse-only use.
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "picking/Comun.h"
#include "picking/UnidadCalendario.h"
#include "support/Soporte.h"

#include "ui/CajasMensaje.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>

namespace {
// The day grid is a QTableView inside the QCalendarWidget. Key and mouse events are sent to this
// inner view, not to the calendar widget itself.
QTableView* rejilla(TFormCalendario* w) { return w->Calendar1->findChild<QTableView*>(); }

// Answers the add-days prompt: a text and OK, or Cancel when texto is null.
void responderDias(const QString& texto)
{
    // The handler is registered for the next modal dialog. On every opening it checks the caption,
    // the label and the default text "15" before answering.
    alAbrirModal([texto](QWidget* d) {
        auto* dlg = qobject_cast<QInputDialog*>(d);
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Sumar/Restar días a la fecha seleccionada..."));
        QCOMPARE(dlg->labelText(), QStringLiteral("Días a sumar/restar (para restar -> número negativo)."));
        QCOMPARE(dlg->textValue(), QStringLiteral("15"));
        // Only a null QString, as built by QString(), means Cancel. An empty but non-null string
        // would be set and accepted.
        if (texto.isNull()) {
            dlg->reject();
            return;
        }
        dlg->setTextValue(texto);
        dlg->accept();
    });
}
} // namespace

class TstCalendario : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pasos_data();
    void pasos();
    void rotulosYBarra();
    void sumarDias_data();
    void sumarDias();
    void sumarDiasNoNumero();
    void irAHoy();
    void seleccionar_data();
    void seleccionar();
    void escapeSinValor();
    void soloConsulta();

private:
    TFormCalendario* abrir();
    // Records message boxes. It is rebuilt in every init, so messages from one test never reach
    // the next.
    std::unique_ptr<GrabadorMensajes> m_msg;
};

void TstCalendario::initTestCase()
{
    regional::inicializar();
}

void TstCalendario::init()
{
    // The clock is fixed to 31 March 2026, so "today" is a 31st, the case where month and year
    // steps must not keep the day. rotulosYBarra and irAHoy compare against this date.
    ponerReloj([] { return QDate(2026, 3, 31); });
    reiniciarEstado();
    // With window buttons shown, CB is visible; rotulosYBarra checks it and then checks the
    // opposite with the flag off.
    Estado().MostrarBotonesVentanas = true;
    Estado().BotonesPlanos = true;
    m_msg = std::make_unique<GrabadorMensajes>();
}

void TstCalendario::cleanup()
{
    // Dialogs are closed before the recorder goes, and passing nullptr returns the clock to the
    // real date.
    cerrarDialogos();
    m_msg.reset();
    ponerReloj(nullptr);
}

TFormCalendario* TstCalendario::abrir()
{
    // The window is shown and made active so keys reach its grid. A failure to activate only
    // warns, and later checks then fail on their own.
    auto* w = new TFormCalendario;
    w->show();
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        qWarning("calendar not active");
    return w;
}

// A start on day 29 to 31 lands on the 15th of the target month; any other day is kept. For
// example, 31 Jan becomes 15 Feb, 28 Jan becomes 28 Feb, and 10 Jan becomes 10 Dec 2025. A year
// step from 29 Feb 2024 also gives 15 Feb 2025.
void TstCalendario::pasos_data()
{
    QTest::addColumn<QDate>("desde");
    QTest::addColumn<QString>("accion");
    QTest::addColumn<QDate>("hasta");
    QTest::newRow("31 enero, mes siguiente") << QDate(2026, 1, 31) << "ActMesSiguiente" << QDate(2026, 2, 15);
    QTest::newRow("28 enero, mes siguiente") << QDate(2026, 1, 28) << "ActMesSiguiente" << QDate(2026, 2, 28);
    QTest::newRow("30 marzo, mes anterior") << QDate(2026, 3, 30) << "ActMesAnterior" << QDate(2026, 2, 15);
    // Across the year: December of the year before, January of the year after.
    QTest::newRow("10 enero, mes anterior") << QDate(2026, 1, 10) << "ActMesAnterior" << QDate(2025, 12, 10);
    QTest::newRow("31 enero, mes anterior") << QDate(2026, 1, 31) << "ActMesAnterior" << QDate(2025, 12, 15);
    QTest::newRow("29 diciembre, mes siguiente") << QDate(2026, 12, 29) << "ActMesSiguiente" << QDate(2027, 1, 15);
    QTest::newRow("3 diciembre, mes siguiente") << QDate(2026, 12, 3) << "ActMesSiguiente" << QDate(2027, 1, 3);
    QTest::newRow("29 febrero, año siguiente") << QDate(2024, 2, 29) << "ActAnoSiguiente" << QDate(2025, 2, 15);
    QTest::newRow("5 mayo, año anterior") << QDate(2026, 5, 5) << "ActAnoAnterior" << QDate(2025, 5, 5);
}

void TstCalendario::pasos()
{
    QFETCH(QDate, desde);
    QFETCH(QString, accion);
    QFETCH(QDate, hasta);
    TFormCalendario* w = abrir();
    w->ponerFecha(desde);
    w->findChild<QAction*>(accion)->trigger();
    QCOMPARE(w->fecha(), hasta);
    // The label spells the month with a capital, picked from the list at index month minus 1; for
    // example, 15 Feb gives "Febrero".
    QCOMPARE(w->LFechaSeleccionada->text(),
             QStringLiteral("Selección: %1 de %2 de %3")
                 .arg(hasta.day())
                 .arg(QStringList{"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto",
                                  "Septiembre", "Octubre", "Noviembre", "Diciembre"}[hasta.month() - 1])
                 .arg(hasta.year()));
}

void TstCalendario::rotulosYBarra()
{
    TFormCalendario* w = abrir();
    const QDate hoy(2026, 3, 31);
    QCOMPARE(w->windowTitle(), QStringLiteral("Selección de fecha..."));
    QCOMPARE(w->fecha(), hoy);
    QCOMPARE(w->LFecha->text(), QStringLiteral("Hoy es: 31 de Marzo de 2026"));
    QCOMPARE(w->LFechaSeleccionada->text(), QStringLiteral("Selección: 31 de Marzo de 2026"));
    QCOMPARE(w->Calendar1->firstDayOfWeek(), Qt::Monday);
    // The design size, widened only as far as the whole caption needs.
    QCOMPARE(w->size(), QSize(qMax(224, CajasMensaje::anchoParaTitulo(w->windowTitle())), 170));
    QVERIFY(w->width() > 224);
    QStringList barra, menu;
    // Each action is written as text/shortcut, and each separator as "-". The toolbar and the
    // popup menu must hold the same actions in the same order.
    for (QAction* a : w->BB->actions())
        barra << (a->isSeparator() ? QStringLiteral("-") : a->text() + "/" + a->shortcut().toString());
    for (QAction* a : w->PopupMenu1->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text() + "/" + a->shortcut().toString());
    QCOMPARE(barra, (QStringList{"Mes anterior/Ctrl+A", "Mes siguiente/Ctrl+S", "-", "Año anterior/Ctrl+N",
                                 "Año siguiente/Ctrl+I", "-", "Seleccionar/C", "Ir a hoy/H",
                                 "Sumar/Restar días/Ctrl+D", "-", "Cerrar calendario/S"}));
    QCOMPARE(menu, barra);
    QVERIFY(w->CB->isVisible());

    // The keys work on the grid.
    w->ponerFecha(QDate(2026, 1, 31));
    // From 31 Jan, Ctrl+S gives 15 Feb. Then Ctrl+N goes back a year and keeps day 15, giving 15
    // Feb 2025. H returns to the fixed today.
    QTest::keyClick(rejilla(w), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(w->fecha(), QDate(2026, 2, 15));
    QTest::keyClick(rejilla(w), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(w->fecha(), QDate(2025, 2, 15));
    QTest::keyClick(rejilla(w), Qt::Key_H);
    QCOMPARE(w->fecha(), hoy);

    // Running cleanup and init mid-test gives a fresh state. The window is then reopened with the
    // buttons turned off, so CB must be hidden.
    cleanup();
    init();
    Estado().MostrarBotonesVentanas = false;
    QVERIFY(!abrir()->CB->isVisible());
}

// 10 Mar 2026 minus 15 goes back 10 days to 28 Feb and then 5 more, giving 23 Feb; in leap 2024
// the same step gives 24 Feb. 10 Feb plus 48 is 18 days to 28 Feb plus 30 more, giving 30 Mar.
void TstCalendario::sumarDias_data()
{
    QTest::addColumn<QDate>("desde");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QDate>("hasta");
    QTest::newRow("-15 desde el 10 de marzo") << QDate(2026, 3, 10) << "-15" << QDate(2026, 2, 23);
    QTest::newRow("-15, año bisiesto") << QDate(2024, 3, 10) << "-15" << QDate(2024, 2, 24);
    QTest::newRow("+48 hasta un 30") << QDate(2026, 2, 10) << "48" << QDate(2026, 3, 30);
    QTest::newRow("cancelar no cambia") << QDate(2026, 3, 10) << QString() << QDate(2026, 3, 10);
}

void TstCalendario::sumarDias()
{
    QFETCH(QDate, desde);
    QFETCH(QString, texto);
    QFETCH(QDate, hasta);
    TFormCalendario* w = abrir();
    w->ponerFecha(desde);
    responderDias(texto);
    // Ctrl+D on the grid opens the prompt that responderDias answers. No message box may appear,
    // whether the prompt is accepted or cancelled.
    QTest::keyClick(rejilla(w), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(w->fecha(), hasta);
    QVERIFY(m_msg->mensajes.isEmpty());
    // The label is checked only on the first row, as a sample.
    if (hasta == QDate(2026, 2, 23))
        QCOMPARE(w->LFechaSeleccionada->text(), QStringLiteral("Selección: 23 de Febrero de 2026"));
}

void TstCalendario::sumarDiasNoNumero()
{
    TFormCalendario* w = abrir();
    w->ponerFecha(QDate(2026, 3, 10));
    // A word, a decimal comma and an eight-digit number must each give exactly one error and leave
    // the date as it was. The recorder is cleared before each attempt.
    for (const QString& malo : {QStringLiteral("diez"), QStringLiteral("1,5"), QStringLiteral("99999999")}) {
        m_msg->limpiar();
        responderDias(malo);
        w->ActSumarDias->trigger();
        QCOMPARE(m_msg->resumen(),
                 QStringList{mensaje(TipoMensaje::Error, "Número no válido...", "No ha introducido un número válido.")});
        QCOMPARE(w->fecha(), QDate(2026, 3, 10));
    }
}

void TstCalendario::irAHoy()
{
    // Straight to today (the 31st), even from a month shorter than that.
    TFormCalendario* w = abrir();
    w->ponerFecha(QDate(2023, 2, 10));
    w->ActIrAHoy->trigger();
    QCOMPARE(w->fecha(), QDate(2026, 3, 31));
}

void TstCalendario::seleccionar_data()
{
    QTest::addColumn<QString>("como");
    QTest::newRow("intro") << "intro";
    QTest::newRow("C") << "C";
    QTest::newRow("doble clic") << "doble";
    QTest::newRow("barra") << "barra";
}

void TstCalendario::seleccionar()
{
    QFETCH(QString, como);
    // ValorSeleccionado is preset to "viejo" so that the check inside the handler proves the
    // window clears it on opening.
    Estado().ValorSeleccionado = QStringLiteral("viejo");
    alAbrirModal([como](QWidget* d) {
        auto* w = qobject_cast<TFormCalendario*>(d);
        QVERIFY(w);
        QVERIFY(Estado().ValorSeleccionado.isEmpty());
        w->ponerFecha(QDate(2004, 2, 1));
        QTableView* t = rejilla(w);
        if (como == "intro")
            QTest::keyClick(t, Qt::Key_Return);
        else if (como == "C")
            QTest::keyClick(t, Qt::Key_C);
        else if (como == "barra")
            QTest::mouseClick(w->BB->widgetForAction(w->ActSeleccionar), Qt::LeftButton);
        else {
            // This clicks the current day's cell at its centre and then double-clicks the same
            // point.
            const QRect r = t->visualRect(t->currentIndex());
            QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, r.center());
        }
        // If the chosen way did not close the window, the test warns and rejects it.
        // seleccionarFecha then returns, and the comparison fails instead of the test waiting.
        if (w->isVisible()) {
            QWARN("still open");
            w->reject();
        }
    });
    // 1 Feb 2004 comes back in the short form "01/02/04".
    QCOMPARE(seleccionarFecha(nullptr), QStringLiteral("01/02/04"));
}

void TstCalendario::escapeSinValor()
{
    // Escape and S (the close shortcut) must both return an empty string, even after a month step.
    // The code left over from an earlier pick must not leak out.
    for (int tecla : {int(Qt::Key_Escape), int(Qt::Key_S)}) {
        Estado().ValorSeleccionado = QStringLiteral("L3");   // a code picked before
        alAbrirModal([tecla](QWidget* d) {
            auto* w = qobject_cast<TFormCalendario*>(d);
            w->ActMesSiguiente->trigger();
            QTest::keyClick(rejilla(w), Qt::Key(tecla));
        });
        QCOMPARE(seleccionarFecha(nullptr), QString());
    }
}

void TstCalendario::soloConsulta()
{
    bool abierta = false;
    // In the browse-only use, Select is disabled on both the action and its toolbar button.
    // Pressing C leaves the window open, and that is recorded before Return closes it.
    alAbrirModal([&abierta](QWidget* d) {
        auto* w = qobject_cast<TFormCalendario*>(d);
        QVERIFY(!w->ActSeleccionar->isEnabled());
        QVERIFY(!w->BB->widgetForAction(w->ActSeleccionar)->isEnabled());
        QTest::keyClick(rejilla(w), Qt::Key_C);
        abierta = w->isVisible();
        // Enter on the grid still closes it.
        QTest::keyClick(rejilla(w), Qt::Key_Return);
    });
    // mostrarCalendario returns only once the handler's Return has closed the window.
    mostrarCalendario(nullptr);
    QVERIFY(abierta);
}

QTEST_MAIN(TstCalendario)
#include "tst_calendario.moc"
