// Data-aware boxes and the grid model over a real company folder.
#include "EmpresaPrueba.h"
#include "core/Mensajes.h"
#include "data/UnidadDatos.h"
#include "ui/ControlesDatos.h"
#include "ui/GrupoMoneda.h"
#include "ui/ModeloRejilla.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// Each test gets a fresh EmpresaPrueba with two commercials, B added before A. B is then edited so
// the rows differ in IVA (A true, B false) and in CP (A null, B 28001).
class TstControles : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The company must exist before comercial(), which writes through the data module that the
        // company sets up.
        m_empresa = std::make_unique<EmpresaPrueba>();
        m_empresa->comercial(QStringLiteral("B"), QStringLiteral("Beatriz Ñúñez"), QStringLiteral("22222222-J"));
        m_empresa->comercial(QStringLiteral("A"), QStringLiteral("Álvaro Ruiz"), QStringLiteral("11111111-H"));
        motor::Table* t = Datos()->TComercial;
        t->locate(QStringLiteral("Codigo"), QStringLiteral("B"));
        t->edit();
        t->fieldByName(QStringLiteral("IVA"))->setValue(false);
        t->fieldByName(QStringLiteral("CP"))->setValue(28001.0);
        t->post();
    }
    // Destroying the company runs its destructor, which tears the data module down before the next
    // init.
    void cleanup() { m_empresa.reset(); }

    void rejillaBajoElProbador()
    {
        motor::Query* q = Datos()->TCComercial;
        q->setSql({QStringLiteral("SELECT *"), QStringLiteral("FROM Comercial"), QStringLiteral("ORDER BY Codigo,Nombre")});
        q->open();
        ModeloRejilla m;
        // The tester watches the model from before ponerDataset, so every reset and signal from
        // then on is checked. A broken model rule fails the test through QtTest.
        QAbstractItemModelTester probador(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.ponerDataset(q, QStringLiteral("Comercial"));
        // An empty caption leaves the header to the model, which gives "Código", "N.I.F." and
        // "I.V.A. Facturas"; a given caption, "Postal", replaces it.
        m.ponerColumnas({{QStringLiteral("Codigo"), QString(), 41},
                         {QStringLiteral("NIF"), QString(), 68},
                         {QStringLiteral("IVA"), QString(), 36},
                         {QStringLiteral("CP"), QStringLiteral("Postal"), 50}});
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("N.I.F."));
        QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("I.V.A. Facturas"));
        QCOMPARE(m.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Postal"));
        // Row 0 is A although B was added first, because the query orders by Codigo.
        QCOMPARE(m.texto(0, 0), QStringLiteral("A"));
        // Booleans read "Sí" and "No". A's null CP shows nothing, and B's 28001.0 shows without
        // decimals.
        QCOMPARE(m.texto(0, 2), QStringLiteral("Sí"));
        QCOMPARE(m.texto(1, 2), QStringLiteral("No"));
        QCOMPARE(m.texto(0, 3), QString());
        QCOMPARE(m.texto(1, 3), QStringLiteral("28001"));
        // Reads the alignment of a cell in row 1: the numeric CP is right-aligned and the text
        // code left-aligned.
        const auto alin = [&](int c) { return Qt::Alignment(m.data(m.index(1, c), Qt::TextAlignmentRole).toInt()); };
        QVERIFY(alin(3) & Qt::AlignRight);
        QVERIFY(alin(0) & Qt::AlignLeft);

        // A re-run with another row resets the model (the tester checks it).
        m_empresa->comercial(QStringLiteral("C"), QStringLiteral("Carmen Díaz"));
        // Closing and reopening the same query with new SQL is enough. The model follows its
        // dataset without another ponerDataset and now counts C too.
        q->close();
        // The Spanish order of a name is its sort-key column's.
        q->setSql({QStringLiteral("SELECT *"), QStringLiteral("FROM Comercial"), QStringLiteral("ORDER BY Nombre__k")});
        q->open();
        QCOMPARE(m.rowCount(), 3);
        // Spanish order: Á sorts with A, before B and C.
        QCOMPARE(m.texto(0, 0), QStringLiteral("A"));
        QCOMPARE(m.texto(1, 0), QStringLiteral("B"));
        // Column 1 switches from NIF to Nombre, and its header follows the new field.
        m.ponerCampoColumna(1, QStringLiteral("Nombre"));
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nombre"));
        QCOMPARE(m.texto(1, 1), QStringLiteral("Beatriz Ñúñez"));
        q->close();
        // A closed dataset leaves the model with no rows.
        QCOMPARE(m.rowCount(), 0);
    }

    void marcaDeFilaSoloEnLasFilasAfectadas()
    {
        // Four more rows make six, A to F, so the mark can move far.
        for (const char* c : {"C", "D", "E", "F"})
            m_empresa->comercial(QString::fromLatin1(c), QStringLiteral("Otro ") + QString::fromLatin1(c));
        motor::Query* q = Datos()->TCComercial;
        q->setSql({QStringLiteral("SELECT *"), QStringLiteral("FROM Comercial"), QStringLiteral("ORDER BY Codigo")});
        q->open();
        ModeloRejilla m;
        QAbstractItemModelTester probador(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.ponerDataset(q, QStringLiteral("Comercial"));
        m.ponerColumnas({{QStringLiteral("Codigo"), QString(), 41}});
        QCOMPARE(m.rowCount(), 6);
        // Lists the rows whose vertical header shows the "▸" mark. Only the current record carries
        // it, row 0 right after opening.
        const auto marcadas = [&] {
            QList<int> l;
            for (int i = 0; i < m.rowCount(); ++i)
                if (m.headerData(i, Qt::Vertical).toString() == QStringLiteral("▸"))
                    l << i;
            return l;
        };
        QCOMPARE(marcadas(), QList<int>{0});

        QSignalSpy cambios(&m, &QAbstractItemModel::headerDataChanged);
        // Turns each headerDataChanged emission into its first and last row, or (-1, -1) for a
        // horizontal one, then clears the spy. Each call therefore reports only what happened
        // since the previous call.
        const auto rangos = [&] {
            QList<QPair<int, int>> l;
            for (const QList<QVariant>& a : std::as_const(cambios)) {
                const bool vertical = a.at(0).value<Qt::Orientation>() == Qt::Vertical;
                l << (vertical ? qMakePair(a.at(1).toInt(), a.at(2).toInt()) : qMakePair(-1, -1));
            }
            cambios.clear();
            return l;
        };
        // Far down and back: only the row losing the mark and the one gaining it.
        q->setRecNo(5);
        // Moving from 0 to 5 emits two one-row changes, the old row first. It does not emit one
        // range from 0 to 5 that would cover rows 1 to 4.
        QCOMPARE(rangos(), (QList<QPair<int, int>>{{0, 0}, {5, 5}}));
        QCOMPARE(marcadas(), QList<int>{5});
        q->setRecNo(2);
        QCOMPARE(rangos(), (QList<QPair<int, int>>{{5, 5}, {2, 2}}));
        QCOMPARE(marcadas(), QList<int>{2});
        q->setRecNo(2);
        // Setting the record that is already current emits nothing.
        QVERIFY(rangos().isEmpty());

        // After a re-run with fewer rows the old mark is gone with the reset;
        // the next move must not announce a row the model no longer has.
        q->setRecNo(5);
        // Drops the signals of the move to 5, so the later check sees only what follows the
        // re-run.
        rangos();
        q->close();
        // Only A and B pass the filter, so row 5 no longer exists once the query reopens.
        q->setSql({QStringLiteral("SELECT *"), QStringLiteral("FROM Comercial"),
                   QStringLiteral("WHERE Codigo < 'C' ORDER BY Codigo")});
        q->open();
        QCOMPARE(m.rowCount(), 2);
        // Drops whatever the reopening emitted.
        rangos();
        q->setRecNo(1);
        const auto r = rangos();
        QVERIFY(!r.isEmpty());
        // Every reported range must lie within the two rows now present.
        for (const auto& par : r)
            QVERIFY(par.first >= 0 && par.second < m.rowCount());
        QCOMPARE(marcadas(), QList<int>{1});
    }

    void valorDesdeCodigoNoMarcaModificado()
    {
        motor::Table* t = Datos()->TComercial;
        QVERIFY(t->locate(QStringLiteral("Codigo"), QStringLiteral("A")));
        QWidget ventana;
        auto* caja = new TDBEdit(&ventana);
        caja->enlazar(t, QStringLiteral("Nombre"));
        QSignalSpy editado(caja->enlace(), &EnlaceCampo::editadoPorUsuario);
        ventana.show();
        QCOMPARE(caja->text(), QStringLiteral("Álvaro Ruiz"));
        QVERIFY(caja->isReadOnly());

        t->edit();
        QVERIFY(!caja->isReadOnly());
        // A value set from code shows in the box but is not a user edit: no modified flag and no
        // signal.
        t->fieldByName(QStringLiteral("Nombre"))->setValue(QStringLiteral("Desde código"));
        QCOMPARE(caja->text(), QStringLiteral("Desde código"));
        QVERIFY(!caja->modificado());
        QCOMPARE(editado.count(), 0);

        caja->setFocus();
        // One typed key marks the box modified, emits once, and already reaches the field, without
        // leaving the box.
        QTest::keyClicks(caja, QStringLiteral("!"));
        QVERIFY(caja->modificado());
        QCOMPARE(editado.count(), 1);
        QCOMPARE(t->fieldByName(QStringLiteral("Nombre"))->asString(), QStringLiteral("Desde código!"));
        // Cancelling brings back the stored name and clears the modified flag.
        t->cancel();
        QCOMPARE(caja->text(), QStringLiteral("Álvaro Ruiz"));
        QVERIFY(!caja->modificado());
    }

    void enConsultaNadaCambia()
    {
        motor::Table* t = Datos()->TComercial;
        QVERIFY(t->locate(QStringLiteral("Codigo"), QStringLiteral("B")));
        QWidget ventana;
        auto* caja = new TDBEdit(&ventana);
        caja->enlazar(t, QStringLiteral("Nombre"));
        auto* marca = new TDBCheckBox(QStringLiteral("IVA"), &ventana);
        marca->move(0, 30);
        marca->enlazar(t, QStringLiteral("IVA"));
        auto* tipo = new TDBComboBox(&ventana);
        tipo->move(0, 60);
        // The items are given unsorted; the checks below show the box keeps them in alphabetical
        // order: Comercial, Jefe, Técnico.
        tipo->ponerElementos({QStringLiteral("Técnico"), QStringLiteral("Jefe"), QStringLiteral("Comercial")});
        tipo->enlazar(t, QStringLiteral("Tipo"));
        ventana.show();
        QCOMPARE(tipo->itemText(0), QStringLiteral("Comercial"));
        QCOMPARE(tipo->itemText(2), QStringLiteral("Técnico"));
        QCOMPARE(tipo->currentText(), QStringLiteral("Comercial"));

        // While the table only browses, typing, clicking the check box and pressing End on the
        // list change neither the widgets nor the field, and the table stays in Browse.
        caja->setFocus();
        QTest::keyClicks(caja, QStringLiteral("xyz"));
        QTest::mouseClick(marca, Qt::LeftButton);
        tipo->setFocus();
        QTest::keyClick(tipo, Qt::Key_End);
        QCOMPARE(t->state(), motor::Dataset::State::Browse);
        QCOMPARE(caja->text(), QStringLiteral("Beatriz Ñúñez"));
        QVERIFY(!marca->isChecked());
        QCOMPARE(tipo->currentText(), QStringLiteral("Comercial"));
        QCOMPARE(t->fieldByName(QStringLiteral("Nombre"))->asString(), QStringLiteral("Beatriz Ñúñez"));

        t->edit();
        // Once editing, the click flips B's IVA from false to true. End then picks the last item,
        // Técnico. Each change reaches the field at once.
        QTest::mouseClick(marca, Qt::LeftButton);
        QVERIFY(t->fieldByName(QStringLiteral("IVA"))->asBoolean());
        QTest::keyClick(tipo, Qt::Key_End);
        QCOMPARE(t->fieldByName(QStringLiteral("Tipo"))->asString(), QStringLiteral("Técnico"));
        t->cancel();
    }

    void mayusculasYNumeros()
    {
        motor::Table* t = Datos()->TComercial;
        t->insert();
        QWidget ventana;
        // Built from the schema's description of Comercial.Codigo, as the other controls below
        // are; after linking, its maximum length is 4.
        auto* codigo = static_cast<TDBEdit*>(crearControl(*esquema::campo(QStringLiteral("Comercial"), QStringLiteral("Codigo")), &ventana));
        codigo->ponerMayusculas(true);
        codigo->enlazar(t, QStringLiteral("Codigo"));
        auto* cp = static_cast<TDBEdit*>(crearControl(*esquema::campo(QStringLiteral("Comercial"), QStringLiteral("CP")), &ventana));
        cp->move(0, 30);
        cp->enlazar(t, QStringLiteral("CP"));
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        QCOMPARE(codigo->maxLength(), 4);
        codigo->setFocus();
        // teclear is needed for ñ. With upper case on, "ñb1" shows as "ÑB1" and reaches the field
        // as typed.
        teclear(codigo, QStringLiteral("ñb1"));
        QCOMPARE(codigo->text(), QStringLiteral("ÑB1"));
        QCOMPARE(t->fieldByName(QStringLiteral("Codigo"))->asString(), QStringLiteral("ÑB1"));
        cp->setFocus();
        // The "." key types the decimal comma, so "12.5" shows as "12,5".
        QTest::keyClicks(cp, QStringLiteral("12.5"));
        QCOMPARE(cp->text(), QStringLiteral("12,5"));
        // A number is stored from the whole text, when the box is left.
        QVERIFY(t->fieldByName(QStringLiteral("CP"))->isNull());
        // Moving focus away stores the whole text as 12.5.
        codigo->setFocus();
        QCOMPARE(t->fieldByName(QStringLiteral("CP"))->asFloat(), 12.5);
        t->cancel();
    }

    void fechaConMascara()
    {
        motor::Table* t = Datos()->TEmpresa;
        t->open();
        t->insert();
        QWidget ventana;
        auto* fecha = static_cast<TDBEdit*>(crearControl(*esquema::campo(QStringLiteral("Empresa"), QStringLiteral("FechaAlta")), &ventana));
        fecha->enlazar(t, QStringLiteral("FechaAlta"));
        auto* otra = new QLineEdit(&ventana);
        otra->move(0, 30);
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        QVERIFY(!fecha->inputMask().isEmpty());
        fecha->setFocus();
        fecha->setCursorPosition(0);
        // Typed from position 0, six digits fill the day, month and two-digit year of the mask:
        // "070304" shows as "07/03/04".
        QTest::keyClicks(fecha, QStringLiteral("070304"));
        QCOMPARE(fecha->text(), QStringLiteral("07/03/04"));
        otra->setFocus();
        // The two-digit year 04 reads as 2004. The field is checked after focus has moved to the
        // other box.
        QCOMPARE(t->fieldByName(QStringLiteral("FechaAlta"))->asDate(), QDate(2004, 3, 7));
        t->cancel();
    }

    // Typed over what the box shows: a date reaches the field only whole, as
    // the box shows it; an impossible or incomplete one is refused by
    // confirmar() with its message and leaves the field as it was. Leaving
    // the box never stores it nor speaks (the window does, see the records).
    void fechaTecleada_data()
    {
        QTest::addColumn<QDate>("inicial");
        QTest::addColumn<int>("posicion");
        QTest::addColumn<QString>("teclas");   // '<' Backspace, '~' all erased
        QTest::addColumn<QString>("mostrado");
        QTest::addColumn<QDate>("guardada");   // invalid: refused
        const QDate marzo(2026, 3, 15);
        // "31" overwrites "15" and "02" overwrites "03", showing "31/02/26", a day February lacks,
        // so it is refused.
        QTest::newRow("3102 sobre 15/03/26") << marzo << 0 << "3102" << "31/02/26" << QDate();
        QTest::newRow("3112 sobre 15/03/26") << marzo << 0 << "3112" << "31/12/26" << QDate(2026, 12, 31);
        // The cursor is at 3, just after "15/". Two Backspaces blank the day, leaving "__/03/26",
        // which is incomplete and refused.
        QTest::newRow("día borrado") << marzo << 3 << "<<" << "__/03/26" << QDate();
        QTest::newRow("30/02/26") << QDate() << 0 << "300226" << "30/02/26" << QDate();
        // February 31 is refused even in a leap year and with a four-digit year.
        QTest::newRow("31/02/2004") << QDate() << 0 << "31022004" << "31/02/2004" << QDate();
        QTest::newRow("01/01/2004") << QDate() << 0 << "01012004" << "01/01/2004" << QDate(2004, 1, 1);
        // A four-digit year is kept as typed: 1904 stays 1904, while "04" alone reads as 2004.
        QTest::newRow("01/01/1904") << QDate() << 0 << "01011904" << "01/01/1904" << QDate(1904, 1, 1);
        QTest::newRow("01/01/04") << QDate() << 0 << "010104" << "01/01/04" << QDate(2004, 1, 1);
        // Seven digits leave the year half typed, "01/01/200_", which is refused.
        QTest::newRow("año a medias") << QDate() << 0 << "0101200" << "01/01/200_" << QDate();
        // The cursor is at 8, after "15/03/26". One Backspace blanks the 6, leaving the one-digit
        // year "2_", which is refused.
        QTest::newRow("año de una cifra") << marzo << 8 << "<" << "15/03/2_" << QDate();
    }
    void fechaTecleada()
    {
        QFETCH(QDate, inicial);
        QFETCH(int, posicion);
        QFETCH(QString, teclas);
        QFETCH(QString, mostrado);
        QFETCH(QDate, guardada);
        GrabadorMensajes mensajes;
        motor::Table* t = Datos()->TEmpresa;
        t->open();
        t->insert();
        motor::Field* f = t->fieldByName(QStringLiteral("FechaAlta"));
        if (inicial.isValid())
            f->setValue(inicial);
        QWidget ventana;
        auto* fecha = static_cast<TDBEdit*>(crearControl(*esquema::campo(QStringLiteral("Empresa"), QStringLiteral("FechaAlta")), &ventana));
        fecha->enlazar(t, QStringLiteral("FechaAlta"));
        auto* otra = new QLineEdit(&ventana);
        otra->move(0, 30);
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        // Focus comes with the mouse reason and is then deselected, so the keys overwrite from the
        // chosen position. Tab focus would select all in a QLineEdit, and the keys would replace
        // the selection.
        fecha->setFocus(Qt::MouseFocusReason);
        fecha->deselect();
        fecha->setCursorPosition(posicion);
        for (QChar c : teclas) {
            if (c == QLatin1Char('<'))
                QTest::keyClick(fecha, Qt::Key_Backspace);
            else
                QTest::keyClicks(fecha, QString(c));
            // Nothing reaches the field key by key.
            QCOMPARE(f->asDate(), inicial);
        }
        QCOMPARE(fecha->displayText(), mostrado);
        // The typed text is still waiting to be confirmed.
        QVERIFY(fecha->pendiente());

        // confirmar stores the date and returns true only when the shown text is a whole, possible
        // date.
        QCOMPARE(fecha->confirmar(), guardada.isValid());
        if (guardada.isValid()) {
            QCOMPARE(mensajes.resumen(), QStringList());
            QCOMPARE(f->asDate(), guardada);
        } else {
            // The message quotes the box's text, e.g. "'31/02/26' no es una fecha válida.".
            QCOMPARE(mensajes.resumen(), QStringList{msg("error", "Error...", "'" + mostrado + "' no es una fecha válida.")});
            QCOMPARE(f->asDate(), inicial);
            QCOMPARE(fecha->displayText(), mostrado);
            // Refused again as long as it shows; leaving stores nothing, in silence.
            mensajes.limpiar();
            otra->setFocus(Qt::TabFocusReason);
            QCOMPARE(mensajes.resumen(), QStringList());
            QCOMPARE(f->asDate(), inicial);
            // A second confirmar refuses again and speaks again: exactly one new message after the
            // recorder was cleared.
            QVERIFY(!fecha->confirmar());
            QCOMPARE(mensajes.mensajes.size(), 1);
        }
        // Cancelling drops the inserted Empresa row, as in the other date tests.
        t->cancel();
    }

    // Erased, the box stores no date; a date from code is shown with a
    // four-digit year only when two digits would read back as another year.
    void fechaVaciaYSiglo()
    {
        motor::Table* t = Datos()->TEmpresa;
        t->open();
        t->insert();
        motor::Field* f = t->fieldByName(QStringLiteral("FechaAlta"));
        f->setValue(QDate(2026, 3, 15));
        QWidget ventana;
        auto* fecha = static_cast<TDBEdit*>(crearControl(*esquema::campo(QStringLiteral("Empresa"), QStringLiteral("FechaAlta")), &ventana));
        fecha->enlazar(t, QStringLiteral("FechaAlta"));
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        // 2026 reads back correctly from "26", so two digits suffice.
        QCOMPARE(fecha->displayText(), QStringLiteral("15/03/26"));
        fecha->setFocus();
        fecha->selectAll();
        // Selecting all and deleting blanks the mask; an empty box confirms as a null date.
        QTest::keyClick(fecha, Qt::Key_Delete);
        QCOMPARE(fecha->displayText(), QStringLiteral("__/__/__"));
        QVERIFY(fecha->confirmar());
        QVERIFY(f->isNull());
        f->setValue(QDate(1904, 1, 1));
        // 1904 needs four digits, since "04" would read back as 2004.
        QCOMPARE(fecha->displayText(), QStringLiteral("01/01/1904"));
        f->setValue(QDate(2004, 1, 1));
        QCOMPARE(fecha->displayText(), QStringLiteral("01/01/04"));
        t->cancel();
    }

    // What a number box shows is what it stores, or it is refused with its
    // message and the field keeps what it had. Thousands typed with the "."
    // key (which types ",") or pasted with "." read as meant; after storing,
    // the box shows the number as stored.
    void numeroTecleado_data()
    {
        QTest::addColumn<QString>("entrada");
        QTest::addColumn<bool>("pegado");
        QTest::addColumn<QString>("mostrado");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("despues");
        QTest::addColumn<QString>("aviso");   // empty: the box's numeric message
        // The "." key types ",", so "1.500,00" shows as "1,500,00" and is still taken as 1500.
        // Once stored, the box shows "1500".
        QTest::newRow("1.500,00 tecleado") << "1.500,00" << false << "1,500,00" << true << 1500.0 << "1500" << "";
        // Pasted text skips the key handling, so the dots stay, and each one comes before a group
        // of three digits.
        QTest::newRow("1.500,00 pegado") << "1.500,00" << true << "1.500,00" << true << 1500.0 << "1500" << "";
        QTest::newRow("1.234.567 pegado") << "1.234.567" << true << "1.234.567" << true << 1234567.0 << "1234567" << "";
        // Typed, the same thousands become "1,234,567", which is refused, while the pasted form
        // above is accepted.
        QTest::newRow("1.234.567 tecleado") << "1.234.567" << false << "1,234,567" << false << 0.0 << "1,234,567" << "";
        QTest::newRow("12abc") << "12abc" << false << "12abc" << false << 0.0 << "12abc" << "";
        // Here the pasted "." comes before two digits, not a group of three, and the text is
        // refused.
        QTest::newRow("12.50 pegado") << "12.50" << true << "12.50" << false << 0.0 << "12.50" << "";
        // A peseta amount has no fraction: storing it rounded would be another number.
        QTest::newRow("2.5 tecleado") << "2.5" << false << "2,5" << false << 0.0 << "2,5"
                                      << "'2,5' no es un importe válido: las pesetas no tienen decimales.";
        // A plain whole number is stored and shown as typed.
        QTest::newRow("1500") << "1500" << false << "1500" << true << 1500.0 << "1500" << "";
    }
    void numeroTecleado()
    {
        QFETCH(QString, entrada);
        QFETCH(bool, pegado);
        QFETCH(QString, mostrado);
        QFETCH(bool, valido);
        QFETCH(double, valor);
        QFETCH(QString, despues);
        QFETCH(QString, aviso);
        GrabadorMensajes mensajes;
        motor::Table* t = Datos()->TPlus;
        t->open();
        t->insert();
        motor::Field* f = t->fieldByName(QStringLiteral("Importe"));
        QWidget ventana;
        auto* caja = static_cast<TDBEdit*>(crearControl(*esquema::campo(QStringLiteral("Plus"), QStringLiteral("Importe")), &ventana));
        caja->enlazar(t, QStringLiteral("Importe"));
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        caja->setFocus();
        if (pegado) {
            // Pasting goes through the clipboard and Ctrl+V, so the text arrives whole, without
            // the key handling that teclear goes through.
            QGuiApplication::clipboard()->setText(entrada);
            QTest::keyClick(caja, Qt::Key_V, Qt::ControlModifier);
        } else {
            teclear(caja, entrada);
        }
        QCOMPARE(caja->text(), mostrado);
        // Nothing reaches Importe while typing or pasting.
        QVERIFY(f->isNull());   // nothing stored key by key
        QCOMPARE(caja->confirmar(), valido);
        if (valido) {
            QCOMPARE(mensajes.resumen(), QStringList());
            QCOMPARE(f->asFloat(), valor);
        } else {
            // An empty aviso stands for the box's own numeric message built from what it shows,
            // e.g. "'12abc' no es un valor numérico válido.".
            if (aviso.isEmpty())
                aviso = "'" + mostrado + "' no es un valor numérico válido.";
            QCOMPARE(mensajes.resumen(), QStringList{msg("error", "Error...", aviso)});
            QVERIFY(f->isNull());
        }
        // Once stored, the box shows the stored number; when refused, it keeps the text as shown.
        QCOMPARE(caja->text(), despues);
        t->cancel();
    }

    void introEnMemoPasaAlSiguiente()
    {
        motor::Table* t = Datos()->TComercial;
        t->edit();
        QWidget ventana;
        auto* lay = new QVBoxLayout(&ventana);
        auto* memo = new TDBMemo(&ventana);
        memo->enlazar(t, QStringLiteral("Observacion"));
        auto* boton = new QPushButton(QStringLiteral("&Aceptar"), &ventana);
        lay->addWidget(memo);
        lay->addWidget(boton);
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        // The memo always shows its vertical scroll bar.
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("uno"));
        // Return in the memo moves focus to the next widget, the button, instead of adding a line.
        // The text typed so far is already in Observacion.
        QTest::keyClick(memo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), boton);
        QCOMPARE(t->fieldByName(QStringLiteral("Observacion"))->asString(), QStringLiteral("uno"));
        t->cancel();
    }

    void imagen()
    {
        motor::Table* t = Datos()->TEmpresa;
        t->open();
        t->insert();
        QWidget ventana;
        auto* logo = static_cast<TDBImage*>(crearControl(*esquema::campo(QStringLiteral("Empresa"), QStringLiteral("Logotipo")), &ventana));
        logo->enlazar(t, QStringLiteral("Logotipo"));
        auto* otro = new TDBImage(&ventana);
        otro->enlazar(t, QStringLiteral("Logotipo"));
        // A second box is linked to the same field, sized 40 by 20 and set to stretch, to show
        // that other boxes follow a change.
        otro->setGeometry(0, 0, 40, 20);
        otro->ponerAjustar(true);
        QImage roja(4, 4, QImage::Format_RGB32);
        roja.fill(Qt::red);
        // ponerImagen writes the image into Logotipo and marks as modified only the box that set
        // it.
        QVERIFY(logo->ponerImagen(roja));
        QVERIFY(!t->fieldByName(QStringLiteral("Logotipo"))->isNull());
        QVERIFY(logo->modificado());
        // The other box follows the field; stretched to its size.
        QCOMPARE(otro->imagen().size(), QSize(4, 4));
        QCOMPARE(otro->pixmap().size(), QSize(40, 20));
        QVERIFY(!otro->modificado());
        // An empty image clears the field to null, and the other box follows.
        QVERIFY(logo->ponerImagen(QImage()));
        QVERIFY(t->fieldByName(QStringLiteral("Logotipo"))->isNull());
        QVERIFY(otro->imagen().isNull());
        t->cancel();
        QVERIFY(!logo->ponerImagen(roja));   // browsing: nothing stored
    }

    void grupoMoneda()
    {
        motor::Table* t = Datos()->TPlus;
        t->open();
        t->insert();
        QWidget ventana;
        auto* caja = new TDBEdit(&ventana);
        caja->enlazar(t, QStringLiteral("Importe"));
        auto* boton = new QPushButton(QStringLiteral("&P/E"), &ventana);
        boton->move(0, 60);
        QLabel *l, *ip, *ie;
        // Creates the currency label and the two indicators at (0, 30) and hands them back through
        // the reference arguments.
        GrupoMoneda::crearIndicadores(&ventana, 0, 30, l, ip, ie);
        GrupoMoneda g(l, ip, ie, boton, &ventana);
        // The box starts on Importe (pesetas) and moves to ImporteE while the group is in euros.
        g.anadirCaja(caja, QStringLiteral("Importe"), QStringLiteral("ImporteE"));
        ventana.show();
        QApplication::setActiveWindow(&ventana);
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        QCOMPARE(l->text(), QStringLiteral("Pesetas"));
        QVERIFY(!g.enEuros());
        caja->setFocus();
        QTest::keyClicks(caja, QStringLiteral("1000"));
        // Space on the button switches to euros. The box relinks to ImporteE, shows it empty and
        // gets focus back, and only the euro indicator shows.
        QTest::keyClick(boton, Qt::Key_Space);   // BCambio
        QVERIFY(g.enEuros());
        QCOMPARE(l->text(), QStringLiteral("Euros"));
        QVERIFY(ie->isVisibleTo(&ventana) && !ip->isVisibleTo(&ventana));
        QCOMPARE(caja->nombreCampo(), QStringLiteral("ImporteE"));
        QCOMPARE(caja->text(), QString());
        QCOMPARE(QApplication::focusWidget(), caja);
        // "+" toggles back and is not typed.
        QTest::keyClicks(caja, QStringLiteral("+"));
        QVERIFY(!g.enEuros());
        // Back in pesetas, the box shows the 1000 typed earlier.
        QCOMPARE(caja->text(), QStringLiteral("1000"));
        // Derives the euros from the pesetas at the given rate: 1000 / 200 = 5.
        QVERIFY(g.derivar(200));
        QCOMPARE(t->fieldByName(QStringLiteral("ImporteE"))->asFloat(), 5.0);
        // Typed in euros: the pesetas come from the euros, in whole pesetas
        // (415,965 rounds to 416).
        g.cambiar();
        caja->selectAll();
        QTest::keyClicks(caja, QStringLiteral("2.5"));
        QVERIFY(g.derivar(166.386));
        QCOMPARE(t->fieldByName(QStringLiteral("Importe"))->asFloat(), 416.0);
        // A zero rate derives nothing and returns false.
        QVERIFY(!g.derivar(0));
        t->cancel();
    }

private:
    // Made in init and destroyed in cleanup, so no test sees another test's rows.
    std::unique_ptr<EmpresaPrueba> m_empresa;
};

// Creates the application and runs every private slot as a test, with init before and cleanup
// after each one.
QTEST_MAIN(TstControles)
#include "tst_controles.moc"
