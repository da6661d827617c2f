// The locate window driven over real list datasets: what it moves, what it
// leaves alone, and the companies' digit switch.
#include "Datos.h"
#include "maintenance/UnidadComerciales.h"
#include "maintenance/UnidadMaestros.h"
#include "picking/UnidadLocalizar.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

namespace {
// Reads the current record's Codigo field as text.
QString codigo(motor::Dataset* ds) { return ds->fieldByName(QStringLiteral("Codigo"))->asString(); }
}

class TstLocalizar : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opcionesPorModo_data();
    void opcionesPorModo();
    void textoMueveLaLista();
    void numeroConLetras_data();
    void numeroConLetras();
    void empresasCambianDeOpcion();
    void introCierraYConservaElRegistro();
    void introYF3VanALaSiguiente();
    void escapeCierra();
    void masAllaDeLaPrimeraPantalla_data();
    void masAllaDeLaPrimeraPantalla();

private:
    TFormLocalizar* abrir(int modo, motor::Dataset* ds);
    std::unique_ptr<EmpresaPrueba> m_empresa;
    std::unique_ptr<GrabadorMensajes> m_msg;
};

void TstLocalizar::init()
{
    m_empresa = std::make_unique<EmpresaPrueba>();
    llenarEmpresa(*m_empresa);
    m_msg = std::make_unique<GrabadorMensajes>();
}

void TstLocalizar::cleanup()
{
    // The static hook is reset so that the lambda one test installs does not stay in place for the
    // next test. The company is released last, after its windows are closed.
    TFormLista::abrirLocalizar() = nullptr;
    cerrarDialogos();
    m_msg.reset();
    m_empresa.reset();
}

TFormLocalizar* TstLocalizar::abrir(int modo, motor::Dataset* ds)
{
    auto* w = new TFormLocalizar;
    // Tag chooses the mode, shown here as 10 representatives, 20 users, 40 companies, 50 clients,
    // 70 plus, 80 sales, 90 expenses and 110 invoices. Conjunto is the dataset the window moves.
    w->Tag = modo;
    w->Conjunto = ds;
    w->show();
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        qWarning("locate window not active");
    return w;
}

void TstLocalizar::opcionesPorModo_data()
{
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QStringList>("opciones");   // visible options, "-" for hidden
    QTest::newRow("comerciales") << 10 << "Localizar comerciales..."
                                 << QStringList{"&Nombre", "N&IF", "Códig&o", "T&eléfono"};
    QTest::newRow("usuarios") << 20 << "Localizar usuarios..." << QStringList{"&Nombre", "Códig&o", "-", "-"};
    QTest::newRow("plus") << 70 << "Localizar plus..."
                          << QStringList{"&Descripción", "Códig&o", "D&esde nº de ventas", "&Hasta nº de ventas"};
    QTest::newRow("gastos") << 90 << "Localizar gasto..." << QStringList{"Códig&o", "Co&mercial", "&Descripción", "-"};
    QTest::newRow("facturas") << 110 << "Localizar factura..."
                              << QStringList{"Númer&o", "Co&mercial", "Conc&epto", "-"};
}

void TstLocalizar::opcionesPorModo()
{
    QFETCH(int, modo);
    QFETCH(QString, titulo);
    QFETCH(QStringList, opciones);
    // With a null dataset, only the layout for the mode is checked.
    TFormLocalizar* w = abrir(modo, nullptr);
    QCOMPARE(w->windowTitle(), titulo);
    QVERIFY(w->GComercial->isVisible());
    QCOMPARE(w->GComercial->title(), QStringLiteral("Buscar por "));
    QStringList vistas;
    // Four option slots are read, with hidden ones recorded as "-", so each row also fixes how
    // many options its mode shows.
    for (int i = 0; i < 4; ++i)
        vistas << (w->opcion(i)->isVisible() ? w->opcion(i)->text() : QStringLiteral("-"));
    QCOMPARE(vistas, opciones);
    QVERIFY(w->Op1->isChecked());
    QCOMPARE(QApplication::focusWidget(), w->TxtBuscar);
    QCOMPARE(w->BCancelar->text(), QStringLiteral("&Salir"));
    QCOMPARE(w->size(), QSize(280, 110));
}

void TstLocalizar::textoMueveLaLista()
{
    // The real list window behind, wired as the application wires it.
    TFormLista::abrirLocalizar() = [](TFormLista* l, int modo) { localizar(modo, l->consulta(), l); };
    auto* lista = new TFormComercial;
    lista->show();
    motor::Query* q = lista->consulta();
    QCOMPARE(codigo(q), QStringLiteral("C1"));

    QPointer<TFormLocalizar> w = abrir(10, q);
    const QList<QPair<QString, QString>> pasos = {
        {"g", "C4"},        // Gallego: first name that begins with g or G, in the list's order
        {"gA", "C4"},
        {"gar", "C5"},      // garcía
        {"garx", "C5"},     // nothing continues: the record stays
        {"ga", "C4"},       // deleting widens the match again, from the top
        {"", "C1"},         // an empty text matches the first record
        {"ál", "C2"},       // accents and case alike
    };
    // Each step checks that the dataset, the list window's current code and the grid's row all
    // agree.
    for (const auto& [texto, esperado] : pasos) {
        w->TxtBuscar->setText(texto);
        QCOMPARE(codigo(q), esperado);
        QCOMPARE(lista->codigoActual(), esperado);
        QCOMPARE(lista->registroRejilla(), q->recNo());
    }
    // Another option searches its own field from the next change on.
    pulsar(w->Op3);
    QCOMPARE(QApplication::focusWidget(), w->TxtBuscar);
    QCOMPARE(codigo(q), QStringLiteral("C2"));
    w->TxtBuscar->setText(QStringLiteral("c3"));
    QCOMPARE(codigo(q), QStringLiteral("C3"));
    QVERIFY(m_msg->mensajes.isEmpty());
}

void TstLocalizar::numeroConLetras_data()
{
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("consulta");
    QTest::addColumn<int>("opcion");
    QTest::newRow("ventas, código") << 80 << "TCVenta" << 0;
    QTest::newRow("plus, desde nº") << 70 << "TCPlus" << 2;
}

void TstLocalizar::numeroConLetras()
{
    QFETCH(int, modo);
    QFETCH(QString, consulta);
    QFETCH(int, opcion);
    // Only plus mode needs these rows: P1 to P3, with ranges 10–19, 20–29 and 30–39. Sales 1 to 4
    // already exist from llenarEmpresa.
    if (modo == 70) {
        for (int i = 1; i <= 3; ++i)
            m_empresa->fila(QStringLiteral("Plus"), {{QStringLiteral("Codigo"), QStringLiteral("P%1").arg(i)},
                                                     {QStringLiteral("Nombre"), QStringLiteral("Tramo %1").arg(i)},
                                                     {QStringLiteral("NVentasD"), i * 10.0},
                                                     {QStringLiteral("NVentasH"), i * 10.0 + 9}});
    }
    // Ordered by code, so record 1 is a known starting point.
    motor::Query* q = listaOrdenada(consulta, QStringLiteral("Codigo"));
    TFormLocalizar* w = abrir(modo, q);
    w->opcion(opcion)->setChecked(true);
    q->setRecNo(1);
    const QString antes = codigo(q);
    // Texts that do not read as a number, including a lone "-", must leave the record where it is
    // and raise no message.
    for (const char* texto : {"a", "ab", "1x", "-"}) {
        w->TxtBuscar->setText(QString::fromLatin1(texto));
        QCOMPARE(codigo(q), antes);
    }
    QVERIFY2(m_msg->mensajes.isEmpty(), qPrintable(m_msg->resumen().join('\n')));
    // A number is found by equality.
    w->TxtBuscar->setText(modo == 80 ? QStringLiteral("3") : QStringLiteral("30"));
    QCOMPARE(codigo(q), modo == 80 ? QStringLiteral("3") : QStringLiteral("P3"));
    w->TxtBuscar->setText(QStringLiteral("99"));
    QCOMPARE(codigo(q), modo == 80 ? QStringLiteral("3") : QStringLiteral("P3"));
}

void TstLocalizar::empresasCambianDeOpcion()
{
    motor::Query* q = listaOrdenada(QStringLiteral("TCEmpresa"), QStringLiteral("Nombre"));
    TFormLocalizar* w = abrir(40, q);
    QCOMPARE(codigo(q), QStringLiteral("12"));   // "3A Distribuciones" sorts first

    // teclear types one character at a time. A digit as the first character switches to code
    // search, so "3" finds company 3.
    teclear(w->TxtBuscar, QStringLiteral("3"));
    QVERIFY(w->Op2->isChecked());
    QCOMPARE(codigo(q), QStringLiteral("3"));
    // A letter after the digit: back to names, searched with both characters.
    teclear(w->TxtBuscar, QStringLiteral("a"));
    QVERIFY(w->Op1->isChecked());
    // "3a" by name matches "3A Distribuciones", which is code 12.
    QCOMPARE(codigo(q), QStringLiteral("12"));
    // Names are searched by name again; a digit later in the text does not switch.
    w->TxtBuscar->clear();
    teclear(w->TxtBuscar, QStringLiteral("v"));
    QCOMPARE(codigo(q), QStringLiteral("2"));
    // "v1" has no match by name, so the record stays on Ventas Norte (code 2) and the name option
    // stays chosen.
    teclear(w->TxtBuscar, QStringLiteral("1"));
    QVERIFY(w->Op1->isChecked());
    QCOMPARE(codigo(q), QStringLiteral("2"));
    // Code search chosen by hand, then a whole number.
    w->TxtBuscar->clear();
    w->Op2->setChecked(true);
    // With code search chosen by hand, the whole number "12" ends on company 12.
    teclear(w->TxtBuscar, QStringLiteral("12"));
    QVERIFY(w->Op2->isChecked());
    QCOMPARE(codigo(q), QStringLiteral("12"));
    QVERIFY(m_msg->mensajes.isEmpty());
}

void TstLocalizar::introCierraYConservaElRegistro()
{
    TFormLista::abrirLocalizar() = [](TFormLista* l, int modo) { localizar(modo, l->consulta(), l); };
    auto* lista = new TFormComercial;
    lista->show();
    QPointer<QWidget> visto;
    alAbrirModal([&visto](QWidget* d) {
        visto = d;
        auto* w = qobject_cast<TFormLocalizar*>(d);
        QVERIFY(w);
        // "jo" lands on C3, José Pérez. Return then closes the window, and the QPointer shows it
        // was destroyed.
        teclear(w->TxtBuscar, QStringLiteral("jo"));
        QTest::keyClick(w->TxtBuscar, Qt::Key_Return);
    });
    lista->accion(QStringLiteral("ActBuscar"))->trigger();
    QVERIFY(visto.isNull());   // closed and destroyed
    QCOMPARE(lista->codigoActual(), QStringLiteral("C3"));
    QVERIFY(m_msg->mensajes.isEmpty());
}

void TstLocalizar::introYF3VanALaSiguiente()
{
    // Two names begin with "g" (C4 Gallego, C5 garcía, in the list's order).
    TFormLista::abrirLocalizar() = [](TFormLista* l, int modo) { localizar(modo, l->consulta(), l); };
    auto* lista = new TFormComercial;
    lista->show();
    QPointer<QWidget> visto;
    QStringList pasos;
    alAbrirModal([&](QWidget* d) {
        visto = d;
        auto* w = qobject_cast<TFormLocalizar*>(d);
        QVERIFY(w);
        teclear(w->TxtBuscar, QStringLiteral("g"));
        pasos << lista->codigoActual();
        // F3: the next match, and from the top again after the last.
        QTest::keyClick(w->TxtBuscar, Qt::Key_F3);
        pasos << lista->codigoActual();
        QTest::keyClick(w->TxtBuscar, Qt::Key_F3);
        pasos << lista->codigoActual();
        QVERIFY(w->isVisible());
        // Enter: the next match while there is one, then it closes.
        QTest::keyClick(w->TxtBuscar, Qt::Key_Return);
        pasos << lista->codigoActual();
        QVERIFY(w->isVisible());
        // The grid row follows the dataset row after each jump.
        QCOMPARE(lista->registroRejilla(), lista->consulta()->recNo());
        QTest::keyClick(w->TxtBuscar, Qt::Key_Return);
    });
    lista->accion(QStringLiteral("ActBuscar"))->trigger();
    // The trace is: g gives C4, F3 gives C5, F3 wraps to C4, Return gives C5, and the second
    // Return finds no later match and closes.
    QCOMPARE(pasos, (QStringList{"C4", "C5", "C4", "C5"}));
    QVERIFY(visto.isNull());
    QCOMPARE(lista->codigoActual(), QStringLiteral("C5"));
    QVERIFY(m_msg->mensajes.isEmpty());
}

void TstLocalizar::escapeCierra()
{
    // The client list is ordered by code. "b" finds Benítez (L4), and Escape closes the window
    // without moving the record.
    motor::Query* q = listaOrdenada(QStringLiteral("TCCliente"), QStringLiteral("Codigo"));
    QPointer<TFormLocalizar> w = abrir(50, q);
    teclear(w->TxtBuscar, QStringLiteral("b"));
    QCOMPARE(codigo(q), QStringLiteral("L4"));
    QTest::keyClick(w->TxtBuscar, Qt::Key_Escape);
    QTRY_VERIFY(w.isNull());
    QCOMPARE(codigo(q), QStringLiteral("L4"));
}

QTEST_MAIN(TstLocalizar)
#include "tst_localizar.moc"

void TstLocalizar::masAllaDeLaPrimeraPantalla_data()
{
    QTest::addColumn<int>("columnaOrden");   // grid column clicked first; -1 keeps the order by code
    QTest::addColumn<int>("opcion");
    QTest::addColumn<QString>("texto");
    QTest::newRow("name, list by code") << -1 << 0 << QStringLiteral("zAM");
    QTest::newRow("name, list by name") << 2 << 0 << QStringLiteral("zam");
    QTest::newRow("NIF, list by name") << 2 << 1 << QStringLiteral("x-99");
    QTest::newRow("NIF, list by NIF") << 1 << 1 << QStringLiteral("X-9");
}

// A list of several pages: the record found is far down, past the rows the
// grid showed first, and the grid goes there.
void TstLocalizar::masAllaDeLaPrimeraPantalla()
{
    QFETCH(int, columnaOrden);
    QFETCH(int, opcion);
    QFETCH(QString, texto);
    // The recursive query inserts the 900 clients K100 to K999, named "Cliente i" with NIF "Ni".
    // Z1 Zamora is added after them.
    motor::Query alta;
    alta.setDatabase(Datos()->DB);
    alta.setSql({QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
                                "INSERT INTO Cliente(Codigo, Nombre, NIF) SELECT 'K' || i, 'Cliente ' || i, 'N' || i FROM n")});
    alta.execSql();
    m_empresa->fila(QStringLiteral("Cliente"), {{QStringLiteral("Codigo"), QStringLiteral("Z1")},
                                                {QStringLiteral("Nombre"), QStringLiteral("Zamora Ruiz")},
                                                {QStringLiteral("NIF"), QStringLiteral("X-9999")}});
    TFormLista::abrirLocalizar() = [](TFormLista* l, int modo) { localizar(modo, l->consulta(), l); };
    auto* lista = new TFormCliente;
    lista->show();
    // Clicking a title reorders the list by that column: 1 for NIF and 2 for name.
    if (columnaOrden >= 0)
        lista->TablaTitleClick(columnaOrden);
    motor::Query* q = lista->consulta();
    // The query is windowed and starts near the top, well before the record being sought.
    QVERIFY(q->isWindowed());
    QVERIFY(q->recNo() < 200);
    QPointer<TFormLocalizar> w = abrir(50, q);
    pulsar(w->opcion(opcion));
    w->TxtBuscar->setText(texto);
    QCOMPARE(codigo(q), QStringLiteral("Z1"));
    // Z1 sorts last among the 904 clients in every order tested: code Z after K and L, name Zamora
    // after Cliente, and NIF X-9999 after N. That puts its record number past 800.
    QVERIFY(q->recNo() > 800);
    QCOMPARE(lista->registroRejilla(), q->recNo());
    // The current cell's rectangle meets the viewport, so the grid has scrolled to the record
    // found.
    QVERIFY(lista->Tabla()->viewport()->rect().intersects(lista->Tabla()->visualRect(lista->Tabla()->currentIndex())));
    // Typing on to a text nobody has keeps the record.
    w->TxtBuscar->setText(texto + QStringLiteral("qq"));
    QCOMPARE(codigo(q), QStringLiteral("Z1"));
    QVERIFY(m_msg->mensajes.isEmpty());
}
