// Tax identifiers typed into the representative and client edit windows:
// stored normalised, duplicates found whatever the separators, and one that
// fails the Spanish rules kept only after a question (No, the default, puts
// the focus back and stores nothing).
#include "../ui/EmpresaPrueba.h"
#include "core/Mensajes.h"
#include "core/Nif.h"
#include "data/UnidadDatos.h"
#include "maintenance/UnidadGComerial.h"
#include "maintenance/UnidadMaestros.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Builds the recorder entry expected for the "save it anyway?" question, with the same msg helper
// as the other expected entries; nuevo passes the identifier in the form the box shows after
// normalising, and modificar passes it already normalised ("DE 999" becomes "DE999").
QString pregunta(const QString& nif)
{
    return msg("no", QStringLiteral("Atención..."),
               QStringLiteral("El NIF '%1' no es válido en España. ¿Desea guardarlo igualmente?").arg(nif));
}

// The rows store the answer as an int, hence the int() casts; NingunaPregunta means no answer is
// queued and no question is expected, and only Si becomes true when the answer is handed to the
// recorder.
enum Respuesta { NingunaPregunta = -1, No = 0, Si = 1 };

// Aceptar as a user reaches it: Alt+A in the representative window; a click
// in the client window, where Alt+A is also the accelerator of "E-M&ail:".
void aceptar(TFormEdicion* g)
{
    // The schema table of the window decides the route: "Comercial" gets Alt+A sent to the window,
    // and any other window has its BAceptar clicked directly.
    if (g->descripcion().tablaEsquema == QLatin1String("Comercial"))
        QTest::keyClick(g, Qt::Key_A, Qt::AltModifier);
    else
        QTest::mouseClick(g->BAceptar, Qt::LeftButton);
    QTest::qWait(300);   // the button's animated click
}

} // namespace

// Each test row gets a fresh company from init, so every row starts with C1/C2 and K1/K2 stored
// and no row with code N1.
class TstIdentificadores : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void nuevo_data();
    void nuevo();
    void modificarNoPreguntaLoGuardado_data();
    void modificarNoPreguntaLoGuardado();

private:
    // Opens a representative window for "Comercial" and a client window for anything else, after
    // setting the global mode.
    TFormEdicion* abrir(const QString& ventana, const QString& modo);
    // Owns the test company for one row; reset in cleanup after the recorder.
    std::unique_ptr<EmpresaPrueba> m_empresa;
    // Records every message box shown and supplies the queued answers to questions.
    std::unique_ptr<GrabadorMensajes> m_msg;
};

void TstIdentificadores::init()
{
    // The recorder is created after the company and before any window opens, so every message of
    // the row is captured.
    m_empresa = std::make_unique<EmpresaPrueba>();
    m_msg = std::make_unique<GrabadorMensajes>();
    // C1/K1 hold a Spanish identifier and C2/K2 a foreign one, so each duplicate row finds a clash
    // in the table of whichever window it runs in.
    m_empresa->comercial(QStringLiteral("C1"), QStringLiteral("Zurita Gómez"), QStringLiteral("11111111-H"));
    m_empresa->comercial(QStringLiteral("C2"), QStringLiteral("Extranjero"), QStringLiteral("DE136695976"));
    m_empresa->fila(QStringLiteral("Cliente"), {{QStringLiteral("Codigo"), QStringLiteral("K1")},
                                                {QStringLiteral("Nombre"), QStringLiteral("Cliente Uno")},
                                                {QStringLiteral("NIF"), QStringLiteral("11111111-H")}});
    m_empresa->fila(QStringLiteral("Cliente"), {{QStringLiteral("Codigo"), QStringLiteral("K2")},
                                                {QStringLiteral("Nombre"), QStringLiteral("Foreign Ltd")},
                                                {QStringLiteral("NIF"), QStringLiteral("DE136695976")}});
}

void TstIdentificadores::cleanup()
{
    // Open dialogs are closed first, while the company and recorder they may still use are alive;
    // then the two are destroyed in reverse order of creation.
    cerrarDialogos();
    m_msg.reset();
    m_empresa.reset();
}

TFormEdicion* TstIdentificadores::abrir(const QString& ventana, const QString& modo)
{
    // The mode is set before the window is constructed, so it is already in place whatever the
    // constructor reads.
    Estado().Modo = modo;
    // The window has no parent; nuevo watches it through a QPointer because closing may delete it.
    TFormEdicion* w = ventana == QLatin1String("Comercial") ? static_cast<TFormEdicion*>(new TFormComercialG)
                                                            : static_cast<TFormEdicion*>(new TFormClienteG);
    w->show();
    // Alt+A, Tab and Escape only reach an active window; failing to activate only warns, and the
    // row then fails on its own checks.
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        qWarning("edit window not active");
    return w;
}

void TstIdentificadores::nuevo_data()
{
    QTest::addColumn<QString>("ventana");
    QTest::addColumn<QString>("tecleado");
    QTest::addColumn<bool>("conTab");       // leave the box with Tab before Alt+A
    QTest::addColumn<int>("respuesta");
    QTest::addColumn<QString>("guardado");  // empty: nothing stored
    QTest::addColumn<QString>("error");     // an error box instead of the question

    // Every row below is generated once per window, named "Comercial: …" or "Cliente: …"; their
    // data show the stored forms, e.g. "4727667" padded to "04727667-V" and "  hola" stored as
    // "HOLA" after Yes.
    for (const QString& v : {QStringLiteral("Comercial"), QStringLiteral("Cliente")}) {
        auto fila = [&](const char* nombre) { return &QTest::newRow(qPrintable(v + QStringLiteral(": ") + QLatin1String(nombre))); };
        // The duplicate message names the window's own table, so the expected text differs per
        // window.
        const QString duplicado = QStringLiteral("Ya existe un %1 con este NIF.").arg(v);
        *fila("DNI without hyphen") << v << "12345678z" << false << int(NingunaPregunta) << "12345678-Z" << "";
        *fila("DNI with dots and spaces") << v << " 12.345.678 z" << true << int(NingunaPregunta) << "12345678-Z" << "";
        *fila("NIE") << v << "x1234567l" << true << int(NingunaPregunta) << "X1234567L" << "";
        *fila("CIF") << v << "B58818501" << false << int(NingunaPregunta) << "B58818501" << "";
        *fila("K number") << v << "K1234567L" << false << int(NingunaPregunta) << "K1234567L" << "";
        *fila("seven digits padded") << v << "4727667" << true << int(NingunaPregunta) << "04727667-V" << "";
        *fila("wrong letter, No") << v << "12345678A" << false << int(No) << "" << "";
        *fila("wrong letter, No by Tab") << v << "12345678-A" << true << int(No) << "" << "";
        *fila("wrong letter, Yes") << v << "12345678-A" << false << int(Si) << "12345678-A" << "";
        *fila("letter I, No") << v << "12345678I" << true << int(No) << "" << "";
        *fila("NIE without letter, Yes") << v << "X1234567" << true << int(Si) << "X1234567" << "";
        *fila("CIF with a bad control, No") << v << "B58818502" << false << int(No) << "" << "";
        *fila("seven digits given a letter, No") << v << "4727667V" << false << int(No) << "" << "";
        *fila("junk with leading spaces, No") << v << "  hola" << true << int(No) << "" << "";
        *fila("junk with leading spaces, Yes") << v << "  hola" << false << int(Si) << "HOLA" << "";
        *fila("foreign, Yes") << v << "FR 40303265045" << false << int(Si) << "FR40303265045" << "";
        *fila("duplicate without hyphen") << v << "11111111H" << false << int(NingunaPregunta) << "" << duplicado;
        *fila("duplicate with separators") << v << "11.111.111 h" << true << int(NingunaPregunta) << "" << duplicado;
        *fila("duplicate as a bare number") << v << "11111111" << false << int(NingunaPregunta) << "" << duplicado;
        *fila("duplicate foreign, spaced") << v << "de 136695976" << false << int(NingunaPregunta) << "" << duplicado;
    }
}

void TstIdentificadores::nuevo()
{
    QFETCH(QString, ventana);
    QFETCH(QString, tecleado);
    QFETCH(bool, conTab);
    QFETCH(int, respuesta);
    QFETCH(QString, guardado);
    QFETCH(QString, error);

    // Code and name are typed first so the identifier is the only thing left that can stop the
    // save.
    TFormEdicion* g = abrir(ventana, QStringLiteral("nuevo"));
    QPointer<TFormEdicion> vive(g);
    g->TxtCodigo->setFocus();
    teclear(g->TxtCodigo, QStringLiteral("N1"));
    g->TxtNombre->setFocus();
    teclear(g->TxtNombre, QStringLiteral("Nuevo Uno"));
    g->TxtNIF->setFocus();
    teclear(g->TxtNIF, tecleado);
    // The answer is handed to the recorder before the Tab or Aceptar that raises the question,
    // since the question appears during that keystroke.
    if (respuesta != NingunaPregunta)
        m_msg->responder(respuesta == Si);
    if (conTab)
        QTest::keyClick(g->TxtNIF, Qt::Key_Tab);
    // Without Tab, Aceptar is always pressed; with Tab, only if focus left the box. Example:
    // "wrong letter, No by Tab": Tab asks, No returns the focus, Aceptar is skipped, and exactly
    // one question is recorded.
    if (QApplication::focusWidget() != g->TxtNIF || !conTab)
        aceptar(g);

    // The box shows the form that is (or would be) stored.
    const QString mostrado = nif::normalizar(tecleado).texto;
    QStringList esperados;
    // At most one entry is expected: the error box replaces the question, and a row without an
    // answer and without an error expects none.
    if (!error.isEmpty())
        esperados << msg("error", QStringLiteral("Error..."), error);
    else if (respuesta != NingunaPregunta)
        esperados << pregunta(mostrado);
    QCOMPARE(m_msg->resumen(), esperados);

    // Counted before waiting for the window, so a refused row is seen with the window still open.
    const int filas = Datos()->contar(ventana, QStringLiteral("Codigo"), QStringLiteral("N1"));
    if (guardado.isEmpty()) {
        QCOMPARE(filas, 0);
        // A refusal leaves the window open, still inserting, with the focus back in the identifier
        // box showing its normalised form.
        QVERIFY(vive && g->isVisible());
        QCOMPARE(g->tabla()->state(), motor::Dataset::State::Insert);
        QCOMPARE(QApplication::focusWidget(), g->TxtNIF);
        QCOMPARE(g->TxtNIF->text(), mostrado);
        // Yes is queued for the confirmation Escape raises about the typed data, and the count is
        // taken again to show that discarding stored nothing.
        m_msg->responder(true);   // discard what was typed
        QTest::keyClick(g, Qt::Key_Escape);
        QTRY_VERIFY(!vive || !vive->isVisible());
        QCOMPARE(Datos()->contar(ventana, QStringLiteral("Codigo"), QStringLiteral("N1")), 0);
    } else {
        // Closing may be deferred, so QTRY polls; a deleted window also counts as closed.
        QTRY_VERIFY(!vive || !vive->isVisible());
        QCOMPARE(filas, 1);
        motor::Table* t = Datos()->tabla(ventana);
        // The stored identifier must equal the row's expected normalised form, e.g. "12345678z"
        // stored as "12345678-Z".
        QVERIFY(t->locate(QStringLiteral("Codigo"), QStringLiteral("N1")));
        QCOMPARE(t->fieldByName(QStringLiteral("NIF"))->asString(), guardado);
    }
}

void TstIdentificadores::modificarNoPreguntaLoGuardado_data()
{
    QTest::addColumn<QString>("ventana");
    QTest::addColumn<QString>("codigo");
    QTest::newRow("Comercial") << "Comercial" << "C2";
    QTest::newRow("Cliente") << "Cliente" << "K2";
}

void TstIdentificadores::modificarNoPreguntaLoGuardado()
{
    // A foreign identifier the record already held is not asked about each
    // time the record is changed; a new invalid one is, and a duplicate is
    // not looked for in "modificar".
    QFETCH(QString, ventana);
    QFETCH(QString, codigo);
    // The record is located and put into edit before the window opens, so the "modificar" window
    // works on that row.
    motor::Table* t = Datos()->tabla(ventana);
    QVERIFY(t->locate(QStringLiteral("Codigo"), codigo));
    t->edit();
    TFormEdicion* g = abrir(ventana, QStringLiteral("modificar"));
    g->TxtNIF->setFocus();
    // Leaving the box untouched over the stored foreign identifier must raise nothing.
    QTest::keyClick(g->TxtNIF, Qt::Key_Tab);
    QVERIFY(m_msg->mensajes.isEmpty());

    g->TxtNIF->setFocus();
    g->TxtNIF->selectAll();
    // Typed over the whole selection; the question shows the spaced input normalised, and No keeps
    // the focus in the box.
    teclear(g->TxtNIF, QStringLiteral("DE 999"));
    m_msg->responder(false);
    QTest::keyClick(g->TxtNIF, Qt::Key_Tab);
    QCOMPARE(m_msg->resumen(), QStringList{pregunta(QStringLiteral("DE999"))});
    QCOMPARE(QApplication::focusWidget(), g->TxtNIF);

    // Back to the stored one, written another way: no question.
    m_msg->limpiar();
    g->TxtNIF->selectAll();
    // Lower case with a trailing space normalises to the stored "DE136695976", so no question, and
    // no duplicate is reported against this same record.
    teclear(g->TxtNIF, QStringLiteral("de136695976 "));
    QTest::keyClick(g->TxtNIF, Qt::Key_Tab);
    QVERIFY(m_msg->mensajes.isEmpty());
    aceptar(g);
    QTRY_VERIFY(!g->isVisible());
    QVERIFY(t->locate(QStringLiteral("Codigo"), codigo));
    // The value is stored in its normalised capitals, not as typed.
    QCOMPARE(t->fieldByName(QStringLiteral("NIF"))->asString(), QStringLiteral("DE136695976"));
}

// QTEST_MAIN supplies main, and the moc include is needed because the class is declared in this
// .cpp with Q_OBJECT.
QTEST_MAIN(TstIdentificadores)
#include "tst_identificadores.moc"
