// What the edit windows store is what their boxes show: dates and amounts
// typed (or pasted) as a user would, accepted by every way there is. Each
// case either shows one message, keeps the window open with the focus on the
// box and stores nothing, or stores exactly what the box showed.
#include "Registros.h"
#include "core/Dinero.h"

#include "maintenance/UnidadMaestros.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
// The title expected on every refusal message in this file.
const QString Error = QStringLiteral("Error...");

// One message for each press refused: two clicks, two messages.
QStringList veces(const QString& via, const QString& mensaje)
{
    // A second click only happens when the first was refused and the window stayed open; see
    // aceptar.
    return via == QLatin1String("dos clics") ? QStringList{mensaje, mensaje} : QStringList{mensaje};
}

// How the user accepts, with the focus still in the box.
void aceptar(TFormEdicion* w, const QString& via)
{
    // The box is taken before any press, because the Enter path needs to know whether the focus
    // left it.
    QWidget* caja = QApplication::focusWidget();
    if (via == QLatin1String("boton")) {
        QTest::mouseClick(w->BAceptar, Qt::LeftButton);
    } else if (via == QLatin1String("dos clics")) {
        QTest::mouseClick(w->BAceptar, Qt::LeftButton);
        // The second click is made only while the window is still open. An accepted window is
        // gone, so an accepted case still shows no message.
        if (w->isVisible())
            QTest::mouseClick(w->BAceptar, Qt::LeftButton);
    } else if (via == QLatin1String("alt")) {
        QTest::keyClick(w, Qt::Key_A, Qt::AltModifier);
        // Without this wait, the checks that follow could run before the button's click is
        // delivered.
        QTest::qWait(300);   // the button's animated click
    } else {
        // Enter moves on as Tab, and leaving the box runs its check; once
        // out of it, Enter on Aceptar presses it.
        QTest::keyClick(caja, Qt::Key_Return);
        // If the focus stayed in the box, its check refused the value and Aceptar is not pressed,
        // so only one message appears.
        if (QApplication::focusWidget() != caja) {
            w->BAceptar->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(w->BAceptar, Qt::Key_Return);
        }
    }
}

// Types into a masked box from a position: '<' is Backspace.
void teclearEn(QLineEdit* caja, int posicion, const QString& teclas)
{
    caja->setFocus(Qt::MouseFocusReason);
    // Without deselecting, the typed keys would replace a selected text instead of going in at the
    // cursor.
    caja->deselect();
    // For example, from position 3 of "15/03/26", two Backspaces clear the day and leave
    // "__/03/26", as the data rows expect.
    caja->setCursorPosition(posicion);
    for (QChar c : teclas) {
        if (c == QLatin1Char('<'))
            QTest::keyClick(caja, Qt::Key_Backspace);
        else
            QTest::keyClicks(caja, QString(c));
    }
}
} // namespace

class TstEntradas : public QObject {
    Q_OBJECT
private slots:
    void init() { m_f = std::make_unique<FixturaRegistros>(); }
    void cleanup() { m_f.reset(); }

    void fechaDeVenta_data();
    void fechaDeVenta();
    void importeDePlus_data();
    void importeDePlus();
    void comisionDeAparato_data();
    void comisionDeAparato();

private:
    std::unique_ptr<FixturaRegistros> m_f;
};

void TstEntradas::fechaDeVenta_data()
{
    QTest::addColumn<QString>("modo");
    QTest::addColumn<QString>("caja");
    QTest::addColumn<int>("posicion");
    QTest::addColumn<QString>("teclas");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("mostrado");
    QTest::addColumn<QDate>("guardada");   // invalid: refused
    // The working date (and the sale to modify) is 15/03/26.
    QTest::newRow("nueva, 3102, botón") << "nuevo" << "TxtFecha" << 0 << "3102" << "boton" << "31/02/26" << QDate();
    QTest::newRow("nueva, 3102, dos clics") << "nuevo" << "TxtFecha" << 0 << "3102" << "dos clics" << "31/02/26" << QDate();
    QTest::newRow("nueva, 3102, Alt+A") << "nuevo" << "TxtFecha" << 0 << "3102" << "alt" << "31/02/26" << QDate();
    QTest::newRow("nueva, 3102, Intro") << "nuevo" << "TxtFecha" << 0 << "3102" << "intro" << "31/02/26" << QDate();
    QTest::newRow("modificada, 3102") << "modificar" << "TxtFecha" << 0 << "3102" << "boton" << "31/02/26" << QDate();
    QTest::newRow("modificada, 3102, Alt+A") << "modificar" << "TxtFecha" << 0 << "3102" << "alt" << "31/02/26" << QDate();
    QTest::newRow("día borrado") << "modificar" << "TxtFecha" << 3 << "<<" << "boton" << "__/03/26" << QDate();
    QTest::newRow("día borrado, Intro") << "nuevo" << "TxtFecha" << 3 << "<<" << "intro" << "__/03/26" << QDate();
    QTest::newRow("instalación 30/02/26") << "nuevo" << "TxtFechaInstalacion" << 0 << "300226" << "boton"
                                          << "30/02/26" << QDate();
    QTest::newRow("instalación 30/02/26, Alt+A") << "modificar" << "TxtFechaInstalacion" << 0 << "300226" << "alt"
                                                 << "30/02/26" << QDate();
    // A four-digit year is typed in full. 2004 is a leap year, but 31 February still does not
    // exist.
    QTest::newRow("31/02/2004") << "nuevo" << "TxtFecha" << 0 << "31022004" << "alt" << "31/02/2004" << QDate();
    QTest::newRow("01/01/2004") << "nuevo" << "TxtFecha" << 0 << "01012004" << "boton" << "01/01/2004"
                                << QDate(2004, 1, 1);
    QTest::newRow("instalación 01/01/2004, Alt+A") << "nuevo" << "TxtFechaInstalacion" << 0 << "01012004" << "alt"
                                                   << "01/01/2004" << QDate(2004, 1, 1);
    // A valid date accepted with Enter on a modified sale is stored as 31/12/2026.
    QTest::newRow("modificada, 3112, Intro") << "modificar" << "TxtFecha" << 0 << "3112" << "intro" << "31/12/26"
                                             << QDate(2026, 12, 31);
}

void TstEntradas::fechaDeVenta()
{
    QFETCH(QString, modo);
    QFETCH(QString, caja);
    QFETCH(int, posicion);
    QFETCH(QString, teclas);
    QFETCH(QString, via);
    QFETCH(QString, mostrado);
    QFETCH(QDate, guardada);
    motor::Table* t = Datos()->TVenta;
    // The window is opened over a table already in edit on sale 7, which has the working date and
    // no installation date.
    if (modo == QLatin1String("modificar")) {
        m_f->venta(7, "K1");
        t->open();
        QVERIFY(t->locate("Codigo", 7));
        t->edit();
    }
    auto* w = edicion<TFormVentaG>(modo);
    if (modo == QLatin1String("nuevo")) {
        // A new sale gets valid client, representative and device codes, so the date is the only
        // thing left to fail.
        for (const auto& [quien, codigo] : QList<QPair<QString, QString>>{{"Cliente", "K1"}, {"Comercial", "C1"}, {"Aparato", "A1"}})
            teclear(w->caja("TxtCodigo" + quien), codigo);
    }
    // The field's value before typing, to show that a refusal leaves it untouched.
    const QVariant antes = t->fieldByName(caja == QLatin1String("TxtFecha") ? "Fecha" : "FechaInstalacion")->value();
    TDBEdit* fecha = w->caja(caja);
    teclearEn(fecha, posicion, teclas);
    QCOMPARE(fecha->displayText(), mostrado);
    aceptar(w, via);

    const QString campo = caja == QLatin1String("TxtFecha") ? "Fecha" : "FechaInstalacion";
    if (!guardada.isValid()) {
        QCOMPARE(m_f->mensajes.resumen(), veces(via, msg("error", Error, "'" + mostrado + "' no es una fecha válida.")));
        QVERIFY(w->isVisible());
        QCOMPARE(QApplication::focusWidget(), fecha);
        QCOMPARE(fecha->displayText(), mostrado);
        QVERIFY(t->state() != motor::Dataset::State::Browse);
        QCOMPARE(t->fieldByName(campo)->value(), antes);
        // Nothing reached the file either.
        m_f->mensajes.responder(true);   // discard what was typed
        QTest::keyClick(w, Qt::Key_Escape);
        // After a refusal and a discard, a new sale leaves the table empty. The modified sale
        // keeps its date, and its installation date stays null because venta() never sets it.
        t->refresh();
        if (modo == QLatin1String("nuevo")) {
            QCOMPARE(t->recordCount(), 0);
        } else {
            QVERIFY(t->locate("Codigo", 7));
            QCOMPARE(t->fieldByName("Fecha")->asDate(), QDate(2026, 3, 15));
            QVERIFY(t->fieldByName("FechaInstalacion")->isNull());
        }
    } else {
        QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
        // The check is retried, because the window may close only after the animated click of
        // Alt+A.
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(t->state(), motor::Dataset::State::Browse);
        t->refresh();
        // Exactly one record is expected: the new sale, or sale 7 modified.
        QCOMPARE(t->recordCount(), 1);
        t->first();
        QCOMPARE(t->fieldByName(campo)->asDate(), guardada);
    }
}

void TstEntradas::importeDePlus_data()
{
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<bool>("pegado");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("mostrado");
    QTest::addColumn<double>("pesetas");   // < 0: refused
    // Typed, "1.500,00" shows as "1,500,00" and is stored as 1500. Pasted, it shows unchanged.
    QTest::newRow("1.500,00 tecleado, Alt+A") << "1.500,00" << false << "alt" << "1,500,00" << 1500.0;
    QTest::newRow("1.500,00 tecleado, botón") << "1.500,00" << false << "boton" << "1,500,00" << 1500.0;
    QTest::newRow("1.500,00 pegado") << "1.500,00" << true << "boton" << "1.500,00" << 1500.0;
    QTest::newRow("1.234.567 pegado, Intro") << "1.234.567" << true << "intro" << "1.234.567" << 1234567.0;
    // Typed, "1.234.567" shows as "1,234,567" and is refused. The pasted row above stores 1234567.
    QTest::newRow("1.234.567 tecleado, Alt+A") << "1.234.567" << false << "alt" << "1,234,567" << -1.0;
    QTest::newRow("1.234.567 tecleado, dos clics") << "1.234.567" << false << "dos clics" << "1,234,567" << -1.0;
}

void TstEntradas::importeDePlus()
{
    QFETCH(QString, entrada);
    QFETCH(bool, pegado);
    QFETCH(QString, via);
    QFETCH(QString, mostrado);
    QFETCH(double, pesetas);
    auto* w = edicion<TFormPlusG>("nuevo");
    teclear(w->TxtCodigo, "P9");
    // Tab moves out of the code box, so its own leave check runs before the other boxes are
    // filled.
    QTest::keyClick(w->TxtCodigo, Qt::Key_Tab);
    teclear(w->TxtNombre, "Tramo 20");
    w->TxtImporte->setFocus(Qt::MouseFocusReason);
    if (pegado) {
        QGuiApplication::clipboard()->setText(entrada);
        // Pasting through the clipboard and Ctrl+V puts the whole text in at once, bypassing the
        // per-key handling that rewrites typed dots.
        QTest::keyClick(w->TxtImporte, Qt::Key_V, Qt::ControlModifier);
    } else {
        teclear(w->TxtImporte, entrada);
    }
    // What the box shows is checked before accepting, because that is what a refusal message must
    // quote.
    QCOMPARE(w->TxtImporte->text(), mostrado);
    aceptar(w, via);
    motor::Table* t = Datos()->TPlus;
    if (pesetas < 0) {
        QCOMPARE(m_f->mensajes.resumen(), veces(via, msg("error", Error, "'" + mostrado + "' no es un valor numérico válido.")));
        QVERIFY(w->isVisible());
        QCOMPARE(QApplication::focusWidget(), w->TxtImporte);
        QCOMPARE(w->TxtImporte->text(), mostrado);
        // After a refusal, the record is still being inserted and the amount was never written.
        QCOMPARE(t->state(), motor::Dataset::State::Insert);
        QVERIFY(t->fieldByName("Importe")->isNull());
        m_f->mensajes.responder(true);   // discard what was typed
        QTest::keyClick(w, Qt::Key_Escape);
        t->refresh();
        // After the discard, P9 must not be in the file.
        QVERIFY(!t->locate("Codigo", "P9"));
    } else {
        QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
        QTRY_VERIFY(!w->isVisible());
        t->refresh();
        QVERIFY(t->locate("Codigo", "P9"));
        QCOMPARE(t->fieldByName("Importe")->asFloat(), pesetas);
        // The euro twin is derived once at the rate (200 here), to the cent.
        QCOMPARE(t->fieldByName("ImporteE")->asFloat(),
                 Dinero(qint64(pesetas), Moneda::Pesetas).en(Moneda::Euros, 200).real());
    }
}

void TstEntradas::comisionDeAparato_data()
{
    QTest::addColumn<QString>("via");
    QTest::newRow("Alt+A") << "alt";
    QTest::newRow("Intro") << "intro";
    QTest::newRow("botón") << "boton";
    QTest::newRow("dos clics") << "dos clics";
}

// "12abc" was stored as 12: now refused by every way of accepting, until the
// box shows a number, which is then what is stored.
void TstEntradas::comisionDeAparato()
{
    QFETCH(QString, via);
    // "12abc" goes into the commission box of a new device with a valid code and name, so the
    // amount is the only fault.
    auto* w = edicion<TFormAparatoG>("nuevo");
    teclear(w->TxtCodigo, "A9");
    QTest::keyClick(w->TxtCodigo, Qt::Key_Tab);
    teclear(w->TxtNombre, "Nuevo aparato");
    w->TxtImporteComision->setFocus(Qt::MouseFocusReason);
    teclear(w->TxtImporteComision, "12abc");
    aceptar(w, via);
    motor::Table* t = Datos()->TAparato;
    // The expected messages are one per refused press: two for "dos clics", one for the others.
    QCOMPARE(m_f->mensajes.resumen(), veces(via, msg("error", Error, "'12abc' no es un valor numérico válido.")));
    QVERIFY(w->isVisible());
    QCOMPARE(QApplication::focusWidget(), w->TxtImporteComision);
    QCOMPARE(t->state(), motor::Dataset::State::Insert);
    QVERIFY(t->fieldByName("ImporteComision")->isNull());

    // A fraction of a peseta would be stored as another number: refused too.
    m_f->mensajes.limpiar();
    // The whole text is selected so the new entry replaces "12abc" rather than being added to it.
    w->TxtImporteComision->selectAll();
    teclear(w->TxtImporteComision, "12,5");
    aceptar(w, via);
    QCOMPARE(m_f->mensajes.resumen(),
             veces(via, msg("error", Error, "'12,5' no es un importe válido: las pesetas no tienen decimales.")));
    QCOMPARE(QApplication::focusWidget(), w->TxtImporteComision);
    // A fractional peseta is refused before anything is written to the field.
    QVERIFY(t->fieldByName("ImporteComision")->isNull());

    // Mended in the box, the same way accepts and stores what it shows.
    m_f->mensajes.limpiar();
    w->TxtImporteComision->selectAll();
    teclear(w->TxtImporteComision, "12");
    aceptar(w, via);
    QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
    QTRY_VERIFY(!w->isVisible());
    t->refresh();
    QVERIFY(t->locate("Codigo", "A9"));
    // The stored value is exactly the 12 that the box showed.
    QCOMPARE(t->fieldByName("ImporteComision")->asFloat(), 12.0);
}

QTEST_MAIN(TstEntradas)
#include "tst_entradas.moc"
