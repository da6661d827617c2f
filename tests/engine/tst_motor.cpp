// Single-seat behaviour of the engine: storage of every field type, SQL over
// attached tables, errors on post, locate, lookups, collation, signals.
#include "FixtureServidor.h"
#include "engine/Interno.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <sqlite3.h>

using namespace motor;

// A case about table files themselves, which the server has not.
#define SOLO_CON_FICHEROS(motivo)         \
    if (prueba::enModoServidor())         \
    QSKIP(motivo)

// Every test starts from a fresh Emp1 folder, session S1 and an open database; when
// prueba::servidorNuevo yields a connection string the same cases run against the server, and the
// cases about table files skip themselves there.
class TestMotor : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    std::unique_ptr<Session> m_sesion;
    std::unique_ptr<Database> m_db;
    // Set once per run in initTestCase; init and creaEmpresa use it to choose between folder and
    // server.
    QString m_cadena;   // the server-mode run's database; empty in folder mode
    QString carpeta() const { return m_tmp.path() + QStringLiteral("/Emp1"); }
    // A pesetas amount as stored: as given in a table file, whole on the
    // server (numeric(15,0), by design), which rounds a fraction.
    static double pesetas(double v) { return prueba::enModoServidor() ? std::round(v) : v; }

private slots:
    void initTestCase() { m_cadena = prueba::servidorNuevo(); }
    void init()
    {
        // The previous test's folder is removed, so each test sees only what creaEmpresa builds.
        QDir(carpeta()).removeRecursively();
        fixture::creaEmpresa(carpeta(), m_cadena);
        m_sesion = std::make_unique<Session>(QStringLiteral("S1"));
        m_sesion->setNetDir(m_tmp.path() + QStringLiteral("/NET"));
        // A server is set only in server mode; in folder mode the session reads the table files
        // under carpeta().
        if (!m_cadena.isEmpty())
            m_sesion->setServer(m_cadena, m_tmp.path());
        m_db = std::make_unique<Database>(m_sesion.get(), QStringLiteral("Provenda"));
        m_db->setPath(carpeta());
        m_db->open();
    }
    // The database is released before its session; both pointers are null until the next init.
    void cleanup()
    {
        m_db.reset();
        m_sesion.reset();
    }

    void creaYListaTablas()
    {
        // Names come back without extension and sorted; creating an existing table again must
        // throw.
        QCOMPARE(m_db->tableNames(), QStringList({"Cobro", "Comercial", "Venta"}));
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, fixture::creaTabla(carpeta(), fixture::venta(), m_cadena));
        Table comercial;
        comercial.setDatabase(m_db.get());
        comercial.setTableName("Comercial.DB");
        // Field definitions are read without opening the table: six fields, NIF text of 20 and
        // required, field 3 a float.
        const auto defs = comercial.fieldDefs();
        QCOMPARE(defs.size(), 6);
        QCOMPARE(defs[1].name, QString("NIF"));
        QCOMPARE(defs[1].size, 20);
        QVERIFY(defs[1].required);
        QCOMPARE(defs[3].type, FieldType::Float);
        // a table file that arrives after the database opened is reachable from SQL
        auto gasto = fixture::cobro();
        gasto.name = "Gasto";
        gasto.fileName = "Gasto.DB";
        // Gasto is created while the database is open, and SQL reaches it by a lower-case name
        // without reopening; the table count goes from 3 to 4.
        fixture::creaTabla(carpeta(), gasto, m_cadena);
        Query q;
        q.setDatabase(m_db.get());
        q.setSql({"select count(*) C from gasto"});
        q.open();
        QCOMPARE(q.fieldByName("C")->asInteger(), 0);
        QCOMPARE(m_db->tableNames().size(), 4);
    }

    // Code above the engine runs its own SQL only through Statement and Transaction.
    void sentenciasYTransacciones()
    {
        {
            // The transaction names the tables it writes, and the statement's third argument names
            // the table it changes.
            Transaction tr(*m_db, {"Venta"});
            Statement ins(*m_db, "insert into Venta (Codigo, Importe, CodigoComercial, Fecha) "
                                 "values (:c, :i, :com, :f)", "Venta");
            for (int c : {1, 2}) {
                // Parameter names are accepted with or without the colon. Dates: 2024-02-28 plus 1
                // day is 2024-02-29 (a leap year) and plus 2 is 2024-03-01, as read back below.
                ins.bind("c", c).bind(":i", 10.5 * c).bind("com", "C1").bind("f", QDate(2024, 2, 28).addDays(c));
                // exec returns the number of rows changed; reset lets the same statement be bound
                // and run again.
                QCOMPARE(ins.exec(), 1);
                ins.reset();
            }
            // Binding a name the SQL lacks throws EDatabaseError.
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, ins.bind("falta", 1));
            tr.commit();
        }
        {
            Transaction tr(*m_db, {"Venta"});
            // The transaction is destroyed without commit, so this delete is undone and both rows
            // are read below.
            Statement(*m_db, "delete from Venta", "Venta").exec();
        }   // not committed: rolled back
        Statement q(*m_db, "select Codigo, Importe, Fecha, CodigoComercial, Foto from Venta where Importe > :min "
                           "order by Codigo");
        q.bind("min", 0);
        QVERIFY(q.step());
        QCOMPARE(q.columnCount(), 5);
        QCOMPARE(q.columnName(2), QString("Fecha"));
        QCOMPARE(q.integer(0), 1);
        // 10.5 stays 10.5 in a table file; the server stores 11, as pesetas rounds.
        QCOMPARE(q.real(1), pesetas(10.5));
        QCOMPARE(q.date(2), QDate(2024, 2, 29));
        QCOMPARE(q.text(3), QString("C1"));
        QCOMPARE(q.utf8(3), QByteArrayView("C1"));
        QVERIFY(q.isNull(4));
        // A null column gives an invalid QVariant, not an empty one.
        QVERIFY(!q.value(4).isValid());
        QVERIFY(q.step());
        QCOMPARE(q.date(2), QDate(2024, 3, 1));
        QVERIFY(!q.step());
    }

    void tiposRedondos()
    {
        Table t;
        t.setDatabase(m_db.get());
        // The file is named in a different case than on disk and still found.
        t.setTableName("venta.DB");   // file names match case-insensitively
        t.open();
        // The size is given because the bytes contain a zero; without it the blob would stop at
        // the first byte.
        const QByteArray foto("\x00\xff\x10jpeg", 7);
        t.insert();
        t.fieldByName("codigo")->setValue(7);
        t.fieldByName("Importe")->setValue(1234567.5);
        t.fieldByName("CodigoComercial")->setValue("C1");
        t.fieldByName("Fecha")->setValue(QDate(2024, 2, 29));
        t.fieldByName("Cobrada")->setValue(true);
        t.fieldByName("Foto")->setValue(foto);
        t.post();
        t.close();
        // Close and open again, so every value below comes from storage and not from the edit
        // buffer.
        t.open();
        QCOMPARE(t.recordCount(), 1);
        QCOMPARE(t.fieldByName("Codigo")->value(), QVariant(7));
        QCOMPARE(t.fieldByName("Importe")->asFloat(), pesetas(1234567.5));
        // Shown with a decimal comma in a table file; on the server the stored whole 1234568.
        QCOMPARE(t.fieldByName("Importe")->asString(), QString(prueba::enModoServidor() ? "1234568" : "1234567,5"));
        QCOMPARE(t.fieldByName("Fecha")->asDate(), QDate(2024, 2, 29));
        // A date shows as dd/mm/yy.
        QCOMPARE(t.fieldByName("Fecha")->asString(), QString("29/02/24"));
        QCOMPARE(t.fieldByName("Cobrada")->value(), QVariant(true));
        QCOMPARE(t.fieldByName("Foto")->asBlob(), foto);

        Query q;
        q.setDatabase(m_db.get());
        // The SQL is given as pieces; count(*) over () puts the total row count on each row, here
        // 1.
        q.setSql({"select v.*, v.Importe * 2 Doble, count(*) over () C from venta v", "where Fecha between :d1 and :d2"});
        q.setParam("d1", QDate(2024, 1, 1));
        // Parameter names match regardless of case and leading colon: "D2" fills :d2.
        q.setParam(":D2", QDate(2024, 12, 31));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.fieldByName("Fecha")->value(), QVariant(QDate(2024, 2, 29)));
        QCOMPARE(q.fieldByName("Cobrada")->value(), QVariant(true));
        // Importe keeps its Currency type through a query.
        QCOMPARE(q.fieldByName("Importe")->type(), FieldType::Currency);
        // Folder mode: 2 × 1234567.5 = 2469135; server: 2 × 1234568 = 2469136.
        QCOMPARE(q.fieldByName("Doble")->asFloat(), 2 * pesetas(1234567.5));
        QCOMPARE(q.fieldByName("C")->asInteger(), 1);
        QVERIFY(q.locate("Fecha", QDate(2024, 2, 29)));
        // A date field is also located by its dd/mm/yy text.
        QVERIFY(q.locate("Fecha", "29/02/24"));
        QVERIFY(!q.locate("Fecha", QDate(2024, 3, 1)));
        // A query's fields are read-only and an unknown field name throws; neither is a silent
        // no-op.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.fieldByName("Importe")->setValue(1));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.fieldByName("NoExiste"));
    }

    void conversiones_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QVariant>("entrada");
        QTest::addColumn<QVariant>("guardado");
        QTest::newRow("fecha corta") << "Fecha" << QVariant("05/03/24") << QVariant(QDate(2024, 3, 5));
        // Two-digit years: 49 goes to 2049 and 50 to 1950, so the century cut is between them.
        QTest::newRow("fecha 49") << "Fecha" << QVariant("1/1/49") << QVariant(QDate(2049, 1, 1));
        QTest::newRow("fecha 50") << "Fecha" << QVariant("1/1/50") << QVariant(QDate(1950, 1, 1));
        QTest::newRow("fecha iso") << "Fecha" << QVariant("2024-03-05") << QVariant(QDate(2024, 3, 5));
        // Dots are thousands and the comma the decimal: "1.234,5" becomes 1234.5; "12.5" below is
        // still read as 12.5.
        QTest::newRow("importe coma") << "Importe" << QVariant("1.234,5") << QVariant(pesetas(1234.5));
        QTest::newRow("importe punto") << "Importe" << QVariant("12.5") << QVariant(pesetas(12.5));
        // An empty text is stored as null, not as an empty string.
        QTest::newRow("texto vacío es nulo") << "CodigoComercial" << QVariant("") << QVariant();
        QTest::newRow("lógico texto") << "Cobrada" << QVariant("Sí") << QVariant(true);
    }
    void conversiones()
    {
        QFETCH(QString, campo);
        QFETCH(QVariant, entrada);
        QFETCH(QVariant, guardado);
        Table t;
        t.setDatabase(m_db.get());
        t.setTableName("Venta.db");
        t.open();
        t.insert();
        t.fieldByName("Codigo")->setValue(1);
        t.fieldByName(campo)->setValue(entrada);
        t.post();
        // refresh re-reads the row, so the comparison sees what was stored.
        t.refresh();
        QCOMPARE(t.fieldByName(campo)->value(), guardado);
        // The row is edited so that setValue is allowed; every refusal below throws on setValue
        // itself, and cancel then discards the edit.
        t.edit();
        QVERIFY_THROWS_EXCEPTION(EConvertError, t.fieldByName("Fecha")->setValue("31/02/24x"));
        QVERIFY_THROWS_EXCEPTION(EConvertError, t.fieldByName("Importe")->setValue("doce"));
        // Beyond an integer field's 32 bits: refused, not stored as other digits.
        QVERIFY_THROWS_EXCEPTION(EConvertError, t.fieldByName("Codigo")->setValue(qint64(1) << 32));
        QVERIFY_THROWS_EXCEPTION(EConvertError, t.fieldByName("Codigo")->setValue(3e9));
        QVERIFY_THROWS_EXCEPTION(EConvertError, t.fieldByName("Codigo")->setValue("4294967296"));
        t.cancel();
    }

    // A text is stored exactly as typed, or refused with a message naming
    // the field: never turned into another character, never cut.
    void textosQueNoSeGuardan_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("motivo");   // empty: stored unchanged
        // An emoji is a valid surrogate pair and is kept; the refusals below give a 1-based
        // position: "Ana" then a NUL puts the NUL at 4.
        QTest::newRow("par sustituto (emoji)") << QString::fromUtf8("Ana \xF0\x9F\x98\x80 Pérez") << QString();
        QTest::newRow("tabulador y saltos") << QString("a\tb\r\nc") << QString();
        QTest::newRow("nulo") << QString("Ana") + QChar(0) + QString("Pérez") << QString("un carácter nulo (posición 4)");
        // "ab" plus a lone high surrogate puts it at position 3.
        QTest::newRow("sustituto alto suelto") << QString("ab") + QChar(0xD83D) << QString("un carácter no válido (U+D83D, posición 3)");
        QTest::newRow("sustituto bajo suelto") << QChar(0xDE00) + QString("x") << QString("un carácter no válido (U+DE00, posición 1)");
    }
    void textosQueNoSeGuardan()
    {
        QFETCH(QString, texto);
        QFETCH(QString, motivo);
        Table t;
        t.setDatabase(m_db.get());
        t.setTableName("Comercial.DB");
        t.open();
        t.insert();
        // The required fields are filled, so a failed post could only come from Observacion.
        t.fieldByName("Codigo")->setValue("C1");
        t.fieldByName("NIF")->setValue("1X");
        t.fieldByName("Nombre")->setValue("Antes");
        if (motivo.isEmpty()) {
            t.fieldByName("Observacion")->setValue(texto);
            t.post();
            t.close();
            t.open();
            QCOMPARE(t.fieldByName("Observacion")->asString(), texto);
            return;
        }
        try {
            // A refused text leaves the field as it was (null) and the record still in insert, so
            // the post below stores the row with null Observacion.
            t.fieldByName("Observacion")->setValue(texto);
            QFAIL("the text must be refused");
        } catch (const EConvertError& e) {
            QCOMPARE(e.mensaje(), "El texto del campo 'Observacion' contiene " + motivo
                                      + ", que no se puede guardar. Quítelo y vuelva a intentarlo.");
        }
        t.post();
        t.close();
        t.open();
        QVERIFY(t.fieldByName("Observacion")->isNull());
        QCOMPARE(t.fieldByName("Nombre")->asString(), QString("Antes"));
    }

    // A full disk and an empty table file: the engine's code and a message
    // that names the file, says what to do and keeps SQLite's cause.
    void erroresDeAlmacenamiento()
    {
        // A table-file-only case; skipped on the server.
        SOLO_CON_FICHEROS("a full disk and an empty file are failures of table files");
        Table t;
        t.setDatabase(m_db.get());
        t.setTableName("Venta.db");
        t.open();
        auto* con = interno::conexion(t);
        // Limits the engine's own connection for this table to one page, so the 20000-byte photo
        // cannot be stored.
        sqlite3_exec(con, "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr);   // no page left to grow into
        t.insert();
        t.fieldByName("Codigo")->setValue(1);
        t.fieldByName("Foto")->setValue(QByteArray(20000, 'x'));
        // The message names the canonical path, so the expected text is built from it.
        const QString venta = QFileInfo(carpeta() + "/Venta.db").canonicalFilePath();
        try {
            t.post();
            QFAIL("a post on a full disk must fail");
        } catch (const EDBEngineError& e) {
            QCOMPARE(e.codigo(), DiscoLleno);
            // The message names the disk, says nothing was saved and ends with SQLite's cause in
            // parentheses.
            QCOMPARE(e.mensaje(), "No queda espacio libre en el disco de '" + venta + "': los datos no se han grabado. "
                                  "Libere espacio en ese disco (o pida al administrador que lo haga) y vuelva a "
                                  "intentarlo. (causa: database or disk is full)");
        }
        // The failed insert is cancelled before closing.
        t.cancel();
        t.close();

        QFile vacia(carpeta() + "/Cobro.DB");
        // Truncate leaves Cobro.DB at 0 bytes.
        QVERIFY(vacia.open(QIODevice::WriteOnly | QIODevice::Truncate));
        vacia.close();
        Table c;
        c.setDatabase(m_db.get());
        c.setTableName("Cobro.DB");
        try {
            c.open();
            QFAIL("an empty table file must not open");
        } catch (const EDBEngineError& e) {
            // An empty file is reported as a damaged table, with its own message naming the 0
            // bytes.
            QCOMPARE(e.codigo(), int(EDBEngineError::TablaDanada));
            QCOMPARE(e.mensaje(), "La tabla '" + QFileInfo(vacia).canonicalFilePath()
                                      + "' está vacía (el fichero tiene 0 bytes) y no se puede usar. "
                                        "Restaure una copia de seguridad de la empresa.");
        }
    }

    // A value wider than its column: a table file keeps it as given; the
    // server's column refuses it in Spanish, and the record stays open.
    void valorMayorQueSuCampo_data()
    {
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QVariant>("valor");
        QTest::addColumn<QString>("mensaje");   // on the server, before the server's cause
        // Codigo in Comercial takes 4 characters; "ABCDEFG" has 7.
        QTest::newRow("texto") << "Comercial.DB" << "Codigo" << QVariant("ABCDEFG")
                               << "Un texto tiene más de 4 caracteres, los que admite su campo. Acórtelo y vuelva a intentarlo.";
        // 1e20 has 21 digits, more than the server's numeric(15,0) column holds.
        QTest::newRow("pesetas") << "Venta.db" << "Importe" << QVariant(1e20)
                                 << "Un número es mayor de lo que admite su campo. Corríjalo y vuelva a intentarlo.";
    }
    void valorMayorQueSuCampo()
    {
        QFETCH(QString, tabla);
        QFETCH(QString, campo);
        QFETCH(QVariant, valor);
        QFETCH(QString, mensaje);
        Table t;
        t.setDatabase(m_db.get());
        t.setTableName(tabla);
        t.open();
        t.insert();
        // Only the fields the table has are filled: findField is false for NIF and Nombre in
        // Venta; the field under test is set afterwards and wins.
        for (const auto& [c, v] : {std::pair<QString, QVariant>{"Codigo", 1}, {"NIF", "1X"}, {"Nombre", "Ana"}})
            if (t.findField(c))
                t.fieldByName(c)->setValue(v);
        t.fieldByName(campo)->setValue(valor);
        // A table file keeps the over-wide value as given, read back equal after refresh.
        if (!prueba::enModoServidor()) {
            t.post();
            t.refresh();
            QCOMPARE(t.fieldByName(campo)->value(), valor);
            return;
        }
        try {
            t.post();
            QFAIL("the server must refuse it");
        } catch (const EDBEngineError& e) {
            // The Spanish message comes first, then the server's own cause after " (causa: ".
            QVERIFY2(e.mensaje().startsWith(mensaje + " (causa: "), qPrintable(e.mensaje()));
        }
        // After the refusal the record is still in insert; cancel leaves the table empty.
        QCOMPARE(t.state(), Dataset::State::Insert);
        t.cancel();
        QCOMPARE(t.recordCount(), 0);
    }

    void comillasIntactas()
    {
        Table t;
        t.setDatabase(m_db.get());
        t.setTableName("Comercial.DB");
        t.open();
        // Single and double quotes, a semicolon, DROP TABLE and a comment marker must be stored
        // and found unchanged, and passed as parameters.
        const QString raro = QStringLiteral("O'Brien \"el \"\" raro\"; DROP TABLE Comercial; --");
        fixture::alta(t, "A1", raro);
        fixture::alta(t, "A'2", "Otro");
        t.close();
        t.open();
        QVERIFY(t.locate("Nombre", raro));
        QCOMPARE(t.fieldByName("Nombre")->asString(), raro);
        Query q;
        q.setDatabase(m_db.get());
        q.setSql({"SELECT count(NIF) C FROM Comercial", "WHERE Nombre = :n OR Codigo = :c"});
        q.setParam("n", raro);
        q.setParam("c", "A'2");
        q.open();
        // count(NIF) is 2: one row matches by name, the other by the code with a quote.
        QCOMPARE(q.fieldByName("C")->asInteger(), 2);
    }

    void obligatorioYClave()
    {
        Table t;
        t.setDatabase(m_db.get());
        t.setTableName("Comercial.DB");
        t.open();
        fixture::alta(t, "A1", "Ana");
        t.insert();
        t.fieldByName("Codigo")->setValue("A2");
        t.fieldByName("Nombre")->setValue("Sin NIF");
        // The first handler fails the test if the missing NIF comes as an engine error; the
        // required-field check must throw EDatabaseError.
        try {
            t.post();
            QFAIL("post without NIF");
        } catch (const EDBEngineError&) {
            QFAIL("a required field is not an engine error");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.mensaje(), QString("El campo 'NIF' debe tener un valor."));
            QCOMPARE(e.clase(), QString("EDatabaseError"));
        }
        QCOMPARE(t.state(), Dataset::State::Insert);
        // Blanks fill NIF, and Codigo A1 repeats the first row's key, so the next post fails only
        // on the key.
        t.fieldByName("NIF")->setValue("   ");   // blanks are a value, not an empty field
        t.fieldByName("Codigo")->setValue("A1");
        int codigo = 0;
        QString mensaje;
        try {
            t.post();
        } catch (const EDBEngineError& e) {
            codigo = e.codigo();
            mensaje = e.mensaje();
        }
        QCOMPARE(codigo, int(EDBEngineError::ClaveDuplicada));
        QVERIFY2(mensaje.startsWith("Violación de clave: ya existe un registro con esa clave ("), qPrintable(mensaje));
        // The duplicate leaves the record in insert with the typed values, ready to be corrected.
        QCOMPARE(t.state(), Dataset::State::Insert);           // left open for correction
        QCOMPARE(t.fieldByName("Nombre")->asString(), QString("Sin NIF"));
        // the hook reports it and the failure becomes a silent abort
        int vistos = 0;
        // The hook counts errors with code 9729 and returns true, which turns the failure into
        // EAbort; the test expects it called once.
        t.onPostError = [&](const EDBEngineError& e) { vistos += e.codigo() == 9729; return true; };
        QVERIFY_THROWS_EXCEPTION(EAbort, t.post());
        QCOMPARE(vistos, 1);
        // With a free key the same record posts and becomes current.
        t.fieldByName("Codigo")->setValue("A2");
        t.post();
        QCOMPARE(t.recordCount(), 2);
        QCOMPARE(t.fieldByName("Codigo")->asString(), QString("A2"));
    }

    void ordenPorClave()
    {
        Table t;
        t.setDatabase(m_db.get());
        t.setTableName("Comercial.DB");
        t.open();
        // Inserted out of key order on purpose.
        for (const char* c : {"M", "B", "Z", "A"})
            fixture::alta(t, c, QString("Nombre %1").arg(c));
        // Reads every row's Codigo by row index, giving the table's row order.
        auto codigos = [&] {
            QStringList r;
            for (int i = 0; i < t.recordCount(); ++i)
                r << t.valueAt(i, t.fieldIndex("Codigo")).toString();
            return r;
        };
        QCOMPARE(codigos(), QStringList({"A", "B", "M", "Z"}));
        // The record just posted, A, is current and at row 0.
        QCOMPARE(t.fieldByName("Codigo")->asString(), QString("A"));   // the posted record is current
        QCOMPARE(t.recNo(), 0);
        t.locate("Codigo", "B");
        t.edit();
        // Changing the key from B to P moves the row from index 1 to 2: A, M, P, Z.
        t.fieldByName("Codigo")->setValue("P");   // a new key moves the record
        t.post();
        QCOMPARE(codigos(), QStringList({"A", "M", "P", "Z"}));
        QCOMPARE(t.recNo(), 2);
        QCOMPARE(t.fieldByName("Nombre")->asString(), QString("Nombre B"));
        t.refresh();   // the stored order agrees
        QCOMPARE(codigos(), QStringList({"A", "M", "P", "Z"}));
        QCOMPARE(t.fieldByName("Codigo")->asString(), QString("P"));
    }

    // A forward-only query gives the rows of a full load, in order and with
    // the same values, holding only the latest (2,500 rows cross the
    // engine's chunks); it never goes back, and an empty result is at its end.
    void soloAdelante()
    {
        Query alta;
        alta.setDatabase(m_db.get());
        // Row 1234 has no date: the server gets NULL, a table file gets the text 'sin fecha';
        // every seventh row has a null seller.
        if (prueba::enModoServidor())   // a date column holds dates only there
            alta.setSql({"INSERT INTO Venta (Codigo, Importe, CodigoComercial, Fecha, Cobrada)",
                         "SELECT i, i * 1.5, CASE WHEN i % 7 = 0 THEN NULL ELSE 'C' || lpad((i % 50)::text, 3, '0') END,",
                         "CASE WHEN i = 1234 THEN NULL ELSE date '2004-01-01' + i % 366 END, i % 2 = 1",
                         "FROM generate_series(1, 2500) i"});
        else
            alta.setSql({"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)",
                         "INSERT INTO Venta (Codigo, Importe, CodigoComercial, Fecha, Cobrada)",
                         "SELECT i, i * 1.5, CASE WHEN i % 7 = 0 THEN NULL ELSE printf('C%03d', i % 50) END,",
                         "CASE WHEN i = 1234 THEN 'sin fecha' ELSE date('2004-01-01', '+' || (i % 366) || ' days') END,",
                         "i % 2 FROM n"});
        // execSql returns the 2500 rows inserted.
        QCOMPARE(alta.execSql(), 2500);
        // Ordered by seller and then code descending, so the order is not the insert order.
        const QStringList sql{"SELECT v.*, v.Importe * 2 AS Doble FROM Venta v", "ORDER BY v.CodigoComercial, v.Codigo DESC"};
        Query completa;
        completa.setDatabase(m_db.get());
        completa.setSql(sql);
        completa.open();
        Query q;
        q.setDatabase(m_db.get());
        q.setSql(sql);
        // Forward-only is set before open; the full load above is the reference for every value.
        q.setForwardOnly();
        q.open();
        QCOMPARE(q.fieldCount(), completa.fieldCount());
        for (int c = 0; c < q.fieldCount(); ++c)
            QCOMPARE(q.field(c)->type(), completa.field(c)->type());
        QCOMPARE(q.recNo(), 0);
        qint64 memoria = 0;
        // first() here does not move, so it is allowed; after a move it throws, as below.
        q.first();   // at the first row still: no move
        int filas = 0;
        for (; !q.eof(); q.next(), ++filas) {
            QCOMPARE(q.recNo(), filas);
            // recordCount counts the rows read so far: row n gives n + 1.
            QCOMPARE(q.recordCount(), filas + 1);
            completa.setRecNo(filas);
            for (int c = 0; c < q.fieldCount(); ++c) {
                QCOMPARE(q.field(c)->value(), completa.valueAt(filas, c));
                // valueAt answers only for the current row; the check after the loop finds the
                // previous row already invalid.
                QCOMPARE(q.valueAt(filas, c), completa.valueAt(filas, c));
                // Told without building the value: a null, and a text that is no date.
                QCOMPARE(q.field(c)->isNull(), completa.valueAt(filas, c).isNull());
                QCOMPARE(completa.field(c)->isNull(), completa.valueAt(filas, c).isNull());
            }
            if (filas > 0)
                QVERIFY(!q.valueAt(filas - 1, 0).isValid());
            // Memory is sampled at row 500 and must be the same at the end.
            if (filas == 500)
                memoria = q.memoryBytes();
        }
        QCOMPARE(filas, 2500);
        QCOMPARE(q.memoryBytes(), memoria);   // it never grew with the rows
        // The last row stays current at the end, as for a full load.
        QCOMPARE(q.fieldByName("Codigo")->value(), completa.valueAt(2499, 0));
        // last() at the end stays on row 2499.
        q.last();
        QCOMPARE(q.recNo(), 2499);
        // Every backward or random move throws EDatabaseError.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.first());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.prior());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.setRecNo(3));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.locate("Codigo", 1));
        // Re-opened, it reads from the start again; last() reads on to the end.
        q.close();
        // Reopening starts at row 0 again; last() then reads to the end, and recordCount reaches
        // 2500.
        q.open();
        QCOMPARE(q.fieldByName("Codigo")->value(), completa.valueAt(0, 0));
        q.last();
        QCOMPARE(q.recordCount(), 2500);
        QCOMPARE(q.fieldByName("Codigo")->value(), completa.valueAt(2499, 0));

        Query vacia;
        vacia.setDatabase(m_db.get());
        vacia.setSql({"SELECT * FROM Venta WHERE Codigo < 0"});
        vacia.setForwardOnly();
        vacia.open();
        // An empty forward-only result is at eof with recNo -1, and still has Venta's six fields,
        // all null.
        QVERIFY(vacia.isEmpty());
        QVERIFY(vacia.eof());
        QCOMPARE(vacia.fieldCount(), 6);
        QCOMPARE(vacia.recNo(), -1);
        QVERIFY(vacia.field(0)->isNull());
    }

    // A listing by row id holds no read lock between its chunks and
    // batches: another seat, waiting for no lock, commits to the sales then.
    // Each row is read as it is when its batch is read; a row deleted
    // before is left out; the order is the full load's, ties by row id.
    // When an index gives the order, the statement itself is read by
    // keyset (nulls first, the column's Spanish collation, ties by row id),
    // so a sale added past the point reached is listed too; otherwise the
    // sort keys were copied before, and it is not.
    void soloAdelantePorIds_data()
    {
        // True adds the seller's name through a join with Comercial.
        QTest::addColumn<bool>("unida");           // with the representative's name
        QTest::addColumn<QStringList>("orden");
        QTest::addColumn<QString>("indice");       // made before the listing
        QTest::addColumn<bool>("listaNueva");
        // The rows per chunk for the listing; 10 makes the sort keys spill into the scratch file.
        QTest::addColumn<int>("lote");             // rows a chunk
        QTest::newRow("unión, ordenada aparte") << true << QStringList{"Comercial", "Fecha"} << QString() << false << 100;
        // Chunks so short that the sort keys outgrow memory midway and go
        // on in the scratch file.
        QTest::newRow("unión, claves en fichero") << true << QStringList{"Comercial", "Fecha"} << QString() << false << 10;
        // Numbers: whole values and halves, each compared as a number.
        QTest::newRow("números, ordenada aparte") << false << QStringList{"Cobrada", "Importe"} << QString() << false << 100;
        // Codigo is the key, so an index gives the order and a later sale past the point reached
        // is listed.
        QTest::newRow("índice único") << false << QStringList{"Codigo"} << QString() << true << 100;
        // A Fecha index with nulls and repeated dates: nulls come first and ties go by row id.
        QTest::newRow("índice con nulos y empates") << false << QStringList{"Fecha"} << "CREATE INDEX vf ON Venta (Fecha)" << true
                                                    << 100;
        // A text column's Spanish order comes from its sort key column: an
        // index on the text itself (byte order) does not give it.
        QTest::newRow("texto sin clave de orden") << false << QStringList{"CodigoComercial"}
                                                  << "CREATE INDEX vc ON Venta (CodigoComercial)" << false << 100;
    }

    void soloAdelantePorIds()
    {
        QFETCH(bool, unida);
        QFETCH(QStringList, orden);
        QFETCH(QString, indice);
        QFETCH(bool, listaNueva);
        QFETCH(int, lote);
        // Reads row ids, so skipped on the server.
        SOLO_CON_FICHEROS("reads SQLite row ids; the server reads by a cursor (soloAdelante)");
        ListQuery lista;
        lista.table = "Venta";
        lista.alias = "v";
        lista.columns = {{"v", "*", {}}};
        if (unida) {
            lista.columns << ListQuery::Column{"co", "Nombre", "Comercial"};
            lista.joins = {{"Comercial", "co", {{"v", "CodigoComercial", "Codigo"}}}};
        }
        // A filter no index serves, so the order's index is used.
        lista.filters = {{"v", "Codigo", ListQuery::Op::NotEqual, "d", {}}};
        lista.sort = orden;
        Table co;
        co.setDatabase(m_db.get());
        co.setTableName("Comercial.DB");
        co.open();
        // Codes that sort apart only by the Spanish collation.
        const QStringList codigos{"jo", "JÓ", "ña", "Ál", "al", "Ña", "na", "Zu"};
        const QStringList nombres{"José", "JOSÉ", "josefa", "Álvaro", "alvaro", "Ñandú", "nadia", "Zurita"};
        QString codigoDe = "CASE i % 8";
        for (int i = 0; i < nombres.size(); ++i) {
            fixture::alta(co, codigos[i], nombres[i]);
            // Builds CASE i % 8: sale 9 gets index 1, 'JÓ'.
            codigoDe += QString(" WHEN %1 THEN '%2'").arg(i).arg(codigos[i]);
        }
        Query alta;
        alta.setDatabase(m_db.get());
        alta.setSql({"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)",
                     "INSERT INTO Venta (Codigo, Importe, CodigoComercial, Fecha, Cobrada)",
                     "SELECT i, i * 1.5, " + codigoDe + " END,",
                     "CASE WHEN i % 11 = 0 THEN NULL ELSE date('2004-01-01', '+' || (i % 40) || ' days') END, i % 2 FROM n"});
        QCOMPARE(alta.execSql(), 2500);
        // A second connection to the file with busy timeout 0: if the listing held a lock, its
        // writes would fail with SQLITE_BUSY at once instead of waiting.
        sqlite3* otra = interno::abre(carpeta() + "/Venta.db", SQLITE_OPEN_READWRITE);
        sqlite3_busy_timeout(otra, 0);
        // Closes the connection and puts the fill batch at 20000 however the test ends, including
        // an early return from a failed check.
        auto guarda = qScopeGuard([&] {
            sqlite3_close_v2(otra);
            interno::ponLoteRelleno(20000);
        });
        auto escribe = [&](const QString& sentencia) {
            return sqlite3_exec(otra, sentencia.toUtf8().constData(), nullptr, nullptr, nullptr);
        };
        // The index is made by the other connection before the listing is built.
        if (!indice.isEmpty())
            QCOMPARE(escribe(indice), SQLITE_OK);
        Query completa;
        completa.setDatabase(m_db.get());
        completa.setList(lista);   // ties by row id
        completa.setParam("d", 1);
        completa.open();
        QCOMPARE(completa.recordCount(), 2499);

        // Between the first chunks or batches: a sale added past the first
        // one's range, which is then listed.
        QList<int> enPausa;
        // The callback runs between the listing's chunks or batches; it inserts sale 9000 (seller
        // 'jo', no date) only on the first pause and records the result code.
        interno::ponLoteRelleno(lote, [&] {
            if (enPausa.isEmpty())
                enPausa << escribe("INSERT INTO Venta (Codigo, Importe, CodigoComercial, Fecha) VALUES (9000, 1, 'jo', NULL)");
        });
        Query q;
        q.setDatabase(m_db.get());
        q.setList(lista);
        q.setParam("d", 1);
        q.setForwardOnly();
        q.open();
        // Exactly one pause write, and it succeeded, so no read lock was held at that point.
        QCOMPARE(enPausa, QList<int>{SQLITE_OK});
        QCOMPARE(q.fieldCount(), completa.fieldCount());
        for (int c = 0; c < q.fieldCount(); ++c) {
            QCOMPARE(q.field(c)->name(), completa.field(c)->name());
            QCOMPARE(q.field(c)->type(), completa.field(c)->type());
        }
        // The rows the other seat changes while the listing is read, and a
        // sale it adds that sorts last in every order.
        const int cambiada = 1500, borrada = 2000;
        const QVariant codigoCambiado = completa.valueAt(cambiada, 0), codigoBorrado = completa.valueAt(borrada, 0);
        int filas = 0, esperada = 0;
        bool nuevaVista = false, ultimaVista = false;
        for (; !q.eof(); q.next(), ++filas) {
            // At row 600 the other seat changes, deletes and adds; each write must succeed without
            // waiting.
            if (filas == 600) {
                QCOMPARE(escribe(QString("UPDATE Venta SET Importe = -7 WHERE Codigo = %1").arg(codigoCambiado.toInt())), SQLITE_OK);
                QCOMPARE(escribe(QString("DELETE FROM Venta WHERE Codigo = %1").arg(codigoBorrado.toInt())), SQLITE_OK);
                QCOMPARE(escribe("INSERT INTO Venta (Codigo, Importe, CodigoComercial, Fecha) VALUES (9001, 1, 'Zu', '2099-01-01')"),
                         SQLITE_OK);
            }
            // Sale 9000 must appear exactly once and is not compared with the full load.
            if (q.fieldByName("Codigo")->value() == QVariant(9000)) {
                QVERIFY(!nuevaVista);
                nuevaVista = true;
                continue;
            }
            // Sale 9001 may appear only once and only after every row of the full load.
            if (q.fieldByName("Codigo")->value() == QVariant(9001)) {
                QVERIFY(!ultimaVista);
                QVERIFY(q.eof() || esperada == completa.recordCount());
                ultimaVista = true;
                continue;
            }
            // The deleted row is left out, so the expected index skips it.
            if (esperada == borrada)
                ++esperada;
            for (int c = 0; c < q.fieldCount(); ++c) {
                const QVariant v = q.field(c)->value();
                // The changed row shows Importe -7, read as it was when its batch was read.
                if (esperada == cambiada && c == 1)
                    QCOMPARE(v, QVariant(-7.0));
                else
                    QCOMPARE(v, completa.valueAt(esperada, c));
            }
            ++esperada;
        }
        QVERIFY(nuevaVista);
        QCOMPARE(ultimaVista, listaNueva);
        QCOMPARE(esperada, completa.recordCount());
        // 2499 rows, less the deleted one, plus 9000, gives 2499; plus 9001 when listed gives
        // 2500.
        QCOMPARE(filas, completa.recordCount() + (listaNueva ? 1 : 0));   // one or two added, one deleted
        QCOMPARE(q.recordCount(), filas);
    }

    void autoincremento()
    {
        Table t;
        t.setDatabase(m_db.get());
        // Codigo is not set: each post gets the next number, 1, 2, 3.
        t.setTableName("Cobro.DB");
        t.open();
        for (int i = 0; i < 3; ++i) {
            t.insert();
            t.fieldByName("Importe")->setValue(i * 10.0);
            t.post();
            QCOMPARE(t.fieldByName("Codigo")->asInteger(), i + 1);
        }
        // The current record, code 3, is removed; the next insert gets 4, not 3.
        t.remove();
        t.insert();
        t.post();
        QCOMPARE(t.fieldByName("Codigo")->asInteger(), 4);   // never reused
    }

    void localizar_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QVariant>("valor");
        QTest::addColumn<int>("opciones");
        QTest::addColumn<QString>("codigo");   // empty: not found
        // Options are flags combined with |.
        const int ci = Dataset::CaseInsensitive, pk = Dataset::PartialKey;
        QTest::newRow("exacto") << "Nombre" << QVariant("José Pérez") << 0 << "B";
        QTest::newRow("exacto distingue mayúsculas") << "Nombre" << QVariant("josé pérez") << 0 << "";
        QTest::newRow("sin mayúsculas") << "Nombre" << QVariant("JOSÉ PÉREZ") << ci << "B";
        QTest::newRow("parcial") << "Nombre" << QVariant("José") << pk << "B";
        QTest::newRow("parcial no es exacto") << "Nombre" << QVariant("José") << 0 << "";
        QTest::newRow("parcial sin mayúsculas") << "Nombre" << QVariant("ñan") << (ci | pk) << "C";
        // Case is folded but accents are not: "jose" does not match "José".
        QTest::newRow("parcial con acento no es sin acento") << "Nombre" << QVariant("jose") << (ci | pk) << "";
        QTest::newRow("número") << "CP" << QVariant(28001) << 0 << "C";
        // A number field is located by an int or by its text alike.
        QTest::newRow("número como texto") << "CP" << QVariant("28001") << 0 << "C";
        QTest::newRow("lógico") << "IVA" << QVariant(true) << 0 << "B";
        QTest::newRow("no hay") << "Nombre" << QVariant("Zz") << (ci | pk) << "";
    }
    void localizar()
    {
        QFETCH(QString, campo);
        QFETCH(QVariant, valor);
        QFETCH(int, opciones);
        QFETCH(QString, codigo);
        Table t;
        t.setDatabase(m_db.get());
        t.setTableName("Comercial.DB");
        t.open();
        fixture::alta(t, "A", "Ana");
        fixture::alta(t, "B", "José Pérez");
        fixture::alta(t, "C", "Ñandú");
        // B gets IVA true and C gets CP 28001, so each is found by one value.
        t.locate("Codigo", "B");
        t.edit();
        t.fieldByName("IVA")->setValue(true);
        t.post();
        t.locate("Codigo", "C");
        t.edit();
        t.fieldByName("CP")->setValue(28001);
        t.post();
        // From the first row; when nothing is found the cursor stays on A.
        t.first();
        QCOMPARE(t.locate(campo, valor, opciones), !codigo.isEmpty());
        QCOMPARE(t.fieldByName("Codigo")->asString(), codigo.isEmpty() ? QString("A") : codigo);

        Query q;
        q.setDatabase(m_db.get());
        // The query is ordered by Codigo, so its first row is also A.
        q.setSql({"select * from comercial order by Codigo"});
        q.open();
        QCOMPARE(q.locate(campo, valor, opciones), !codigo.isEmpty());
        QCOMPARE(q.fieldByName("Codigo")->asString(), codigo.isEmpty() ? QString("A") : codigo);
    }

    void busquedas()
    {
        Table com;
        com.setDatabase(m_db.get());
        com.setTableName("Comercial.DB");
        com.open();
        fixture::alta(com, "C1", "Ana");
        Table v;
        v.setDatabase(m_db.get());
        v.setTableName("Venta.db");
        // NombreComercial takes Nombre from the Comercial row whose Codigo equals CodigoComercial,
        // as text of 255.
        v.addLookup({"NombreComercial", "CodigoComercial", &com, "Codigo", "Nombre", FieldType::String, 255});
        v.open();
        QSignalSpy cambios(&v, &Dataset::fieldChanged);
        v.insert();
        v.fieldByName("Codigo")->setValue(1);
        v.fieldByName("CodigoComercial")->setValue("C1");
        // Setting the key emits fieldChanged for the lookup field as well.
        QVERIFY(cambios.contains({QString("NombreComercial")}));
        QCOMPARE(v.fieldByName("NombreComercial")->asString(), QString("Ana"));
        v.post();
        v.insert();
        v.fieldByName("Codigo")->setValue(2);
        // A code with no seller leaves the lookup null.
        v.fieldByName("CodigoComercial")->setValue("XX");
        v.post();
        QVERIFY(v.fieldByName("NombreComercial")->isNull());
        QVERIFY(v.fieldByName("NombreComercial")->isLookup());
        QCOMPARE(v.valueAt(0, v.fieldIndex("NombreComercial")), QVariant("Ana"));
        QCOMPARE(v.valueAt(1, v.fieldIndex("NombreComercial")), QVariant());
        // A lookup field is read-only.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, v.fieldByName("NombreComercial")->setValue("x"));
        // a change on the source shows at once
        com.edit();
        com.fieldByName("Nombre")->setValue("Ana María");
        com.post();
        QCOMPARE(v.valueAt(0, v.fieldIndex("NombreComercial")), QVariant("Ana María"));
        // Locate works on a lookup field with case-insensitive partial matching.
        QVERIFY(v.locate("NombreComercial", "ana m", Dataset::CaseInsensitive | Dataset::PartialKey));
        QCOMPARE(v.fieldByName("Codigo")->asInteger(), 1);
    }

    // The Spanish order, compared directly: ASCII runs, accented letters
    // after an ASCII start, ties broken by the bytes.
    void ordenEspanol_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("signo");
        // Case weighs nothing first: "oca" < "OCB" because a < b.
        QTest::newRow("mayúsculas pesan igual") << "oca" << "OCB" << -1;
        // Equal ignoring case, then bytes decide: 'A' (0x41) < 'a' (0x61).
        QTest::newRow("empate por bytes") << "ABC" << "abc" << -1;
        QTest::newRow("iguales") << "C001" << "C001" << 0;
        QTest::newRow("iguales con acentos") << "Núñez" << "Núñez" << 0;
        QTest::newRow("vacía") << "" << "a" << -1;
        QTest::newRow("empate por bytes con ñ") << "ÑU" << "ñu" << -1;
        QTest::newRow("prefijo") << "Ana" << "ana maría" << -1;
        // A sign sorts after the letters, so "_x" > "zx".
        QTest::newRow("signo tras las letras") << "_x" << "zx" << 1;
        QTest::newRow("n antes que ñ tras ASCII") << "Nuno" << "Nuño" << -1;
        QTest::newRow("ñ antes que o") << "Nuño" << "Nuo" << -1;
        QTest::newRow("acento con su letra") << "Ávila" << "Avilb" << -1;
        QTest::newRow("acento frente a mayúscula") << "ávila" << "AVILA" << 1;
        QTest::newRow("ñ frente a z") << "Ñu" << "Zu" << -1;
    }
    void ordenEspanol()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, signo);
        // Swapping the arguments must flip the sign exactly.
        QCOMPARE(interno::comparaEs(a, b), signo);
        QCOMPARE(interno::comparaEs(b, a), -signo);
    }

    void mayusculasYOrden()
    {
        Table t;
        t.setDatabase(m_db.get());
        t.setTableName("Comercial.DB");
        t.open();
        const QStringList nombres = {"Zurita", "Álvarez", "Núñez", "nuño", "Nuñez", "Ávila", "avila", "Ñu", "Oca", "José"};
        for (int i = 0; i < nombres.size(); ++i)
            fixture::alta(t, QString::number(i), nombres[i]);
        Query q;
        q.setDatabase(m_db.get());
        // upper and lower work beyond ASCII: only José matches.
        q.setSql({"select count(*) C from comercial where upper(Nombre) = upper(:n) and lower(Nombre) = :m"});
        q.setParam("n", "JOSÉ");
        q.setParam("m", "josé");
        q.open();
        QCOMPARE(q.fieldByName("C")->asInteger(), 1);
        // LIKE folds case beyond ASCII; accents still count
        const QList<std::pair<QString, int>> patrones = {{"álv%", 1}, {"_UÑ%", 2}, {"%A", 4}, {"a_ila", 1}, {"%z", 3}, {"%", 10}};
        for (const auto& [patron, cuantos] : patrones) {
            q.setSql({"select count(*) C from comercial where Nombre like :p"});
            q.setParam("p", patron);
            q.open();
            QVERIFY2(q.fieldByName("C")->asInteger() == cuantos, qPrintable(patron));
        }
        q.close();
        ListQuery porNombre;
        // The table is named in lower case and sorted by Nombre through the engine's list.
        porNombre.table = "comercial";
        porNombre.sort = {"Nombre"};
        q.setList(porNombre);
        q.open();
        QStringList orden;
        for (q.first(); !q.eof(); q.next())
            orden << q.fieldByName("Nombre")->asString();
        // accents sort with their letter, ñ after n, case folded
        QCOMPARE(orden, QStringList({"Álvarez", "avila", "Ávila", "José", "Nuñez", "Núñez", "nuño", "Ñu", "Oca", "Zurita"}));
    }

    void senales()
    {
        Table t;
        t.setDatabase(m_db.get());
        t.setTableName("Comercial.DB");
        QSignalSpy estado(&t, &Dataset::stateChanged);
        QSignalSpy reinicio(&t, &Dataset::dataReset);
        QSignalSpy actual(&t, &Dataset::currentChanged);
        QSignalSpy campo(&t, &Dataset::fieldChanged);
        QSignalSpy guardado(&t, &Table::afterPost);
        t.open();
        // Open emits one state change and one reset.
        QCOMPARE(estado.count(), 1);
        QCOMPARE(reinicio.count(), 1);
        t.insert();
        QCOMPARE(t.state(), Dataset::State::Insert);
        t.fieldByName("codigo")->setValue("A");
        QCOMPARE(campo.takeFirst(), QVariantList({QString("Codigo")}));
        t.fieldByName("NIF")->setValue("1");
        t.fieldByName("Nombre")->setValue("x");
        t.post();
        QCOMPARE(guardado.count(), 1);
        // Three state changes so far: open, insert, post.
        QCOMPARE(estado.count(), 3);
        QCOMPARE(reinicio.count(), 2);
        actual.clear();
        fixture::alta(t, "B", "y");
        t.first();
        t.next();
        // first then next move the cursor, and each move emits currentChanged.
        QVERIFY(actual.count() >= 2);
        QVERIFY(!t.eof());
        t.next();
        // next on the last row sets eof and leaves recNo at 1.
        QVERIFY(t.eof());
        QCOMPARE(t.recNo(), 1);
        // setValue outside edit or insert throws.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.fieldByName("Nombre")->setValue("fuera de edición"));
        t.remove();
        // Four resets by here: two after the first post, then the second record and the remove.
        QCOMPARE(reinicio.count(), 4);
        QCOMPARE(t.recordCount(), 1);
        t.close();
        QCOMPARE(t.state(), Dataset::State::Inactive);
        QVERIFY(t.fieldByName("Nombre")->isNull());   // fields outlive close()
    }

    // Every dataset moves its cursor alike: a table, a full load and a
    // windowed list of the same rows give the same row, eof, bof and
    // notification after each move. A step reads "row", E when eof, B when
    // bof, * when currentChanged was emitted.
    void cursorComun_data()
    {
        QTest::addColumn<int>("filas");
        QTest::addColumn<QStringList>("movimientos");
        QTest::addColumn<QStringList>("esperado");
        // First then three nexts: the third next stays on row 2 and sets eof without a
        // notification; prior from row 0 sets bof.
        QTest::newRow("adelante y atrás")
            << 3 << QStringList{"first", "next", "next", "next", "next", "prior", "prior", "prior", "prior", "next"}
            << QStringList{"0*", "1*", "2*", "2E", "2E", "1*", "0*", "0B", "0B", "1*"};
        QTest::newRow("último y por número")
            << 3 << QStringList{"last", "prior", "last", "setRecNo 0", "setRecNo 9", "setRecNo -4", "setRecNo 1"}
            << QStringList{"2E*", "1*", "2E*", "0*", "2*", "0*", "1*"};
        QTest::newRow("una fila") << 1 << QStringList{"next", "prior", "last", "next", "first"}
                                  << QStringList{"0E", "0EB", "0E*", "0E", "0*"};
        // On an empty set, first and last still notify, with recNo -1, eof and bof.
        QTest::newRow("vacío") << 0 << QStringList{"first", "next", "prior", "last", "setRecNo 0"}
                               << QStringList{"-1EB*", "-1EB", "-1EB", "-1EB*", "-1EB"};
    }
    void cursorComun()
    {
        QFETCH(int, filas);
        QFETCH(QStringList, movimientos);
        QFETCH(QStringList, esperado);
        Table t;
        t.setDatabase(m_db.get());
        t.setTableName("Comercial.DB");
        t.open();
        for (int i = 0; i < filas; ++i)
            fixture::alta(t, QString("C%1").arg(i), QString("Nombre %1").arg(i));
        ListQuery lista;
        lista.table = "Comercial";
        lista.sort = {"Codigo"};
        Query completa, ventana;
        completa.setDatabase(m_db.get());
        completa.setList(lista);
        ventana.setDatabase(m_db.get());
        ventana.setList(lista);
        // A window of 2 rows, fewer than the three rows of the test, so moves cross window edges.
        ventana.setWindowed(2);
        for (Dataset* ds : {static_cast<Dataset*>(&t), static_cast<Dataset*>(&completa), static_cast<Dataset*>(&ventana)}) {
            ds->open();
            // first() is called before the spy exists, so only the listed moves are recorded.
            ds->first();
            QSignalSpy movido(ds, &Dataset::currentChanged);
            QStringList visto;
            for (const QString& m : movimientos) {
                movido.clear();
                if (m == "first")
                    ds->first();
                else if (m == "next")
                    ds->next();
                else if (m == "prior")
                    ds->prior();
                else if (m == "last")
                    ds->last();
                else
                    ds->setRecNo(m.section(' ', 1).toInt());
                visto << QString::number(ds->recNo()) + (ds->eof() ? "E" : "") + (ds->bof() ? "B" : "")
                             + (movido.isEmpty() ? "" : "*");
                if (ds->recNo() >= 0)   // the row the cursor names is the one its fields read
                    QCOMPARE(ds->fieldByName("Codigo")->asString(), QString("C%1").arg(ds->recNo()));
            }
            QCOMPARE(visto, esperado);
            ds->close();
            // After close every dataset is at eof and bof with recNo -1.
            QVERIFY(ds->eof() && ds->bof());
            QCOMPARE(ds->recNo(), -1);
        }
    }

    void carpetaDirectaYSinSesion()
    {
        SOLO_CON_FICHEROS("a folder opened without a session is a folder of table files");
        // The master tables: named by folder, through the default session.
        Table t;
        // A folder instead of a database: the test expects the session's database to serve it.
        t.setFolder(carpeta());
        t.setTableName("Comercial.DB");
        t.open();
        QCOMPARE(t.database()->session(), m_sesion.get());
        fixture::alta(t, "M", "Maestro");
        // Both tables are in edit when the session and database are released.
        t.edit();   // holds a lock while its session goes first
        Table u;
        u.setDatabase(m_db.get());
        u.setTableName("Comercial.DB");
        u.open();
        u.locate("Codigo", "M");
        u.edit();
        m_sesion.reset();
        m_db.reset();   // a database may outlive its session (sibling objects)
        // Releasing them closes both datasets rather than leaving them on a freed database.
        QCOMPARE(u.state(), Dataset::State::Inactive);
        QCOMPARE(t.state(), Dataset::State::Inactive);   // closed with its session's folder database
        Query q;
        q.setFolder(carpeta());
        q.setSql({"select * from Comercial"});
        // A query with only a folder and no session still opens and sees the row M.
        q.open();   // no session at all: a private database
        QCOMPARE(q.recordCount(), 1);
    }

    // Sixteen table files in one folder: every table open at once, a query
    // over each, one join over eight, and pack of each (which once ran out of
    // SQLite's ten attachment slots).
    void muchasTablasYFicherosAjenos()
    {
        SOLO_CON_FICHEROS("a foreign file in the folder and SQLite's attachment slots");
        // A non-table file in the folder must not count as a table: the count stays 3.
        QFile otro(carpeta() + "/CS.ini");
        QVERIFY(otro.open(QIODevice::WriteOnly));
        otro.write("[Copia]\n");
        otro.close();
        // Closed while createTable writes 13 new files; reopened, the count is 16.
        m_db->close();
        QCOMPARE(m_db->tableNames().size(), 3);
        QStringList nombres;
        for (int i = 0; i < 13; ++i) {
            auto def = fixture::cobro();
            def.name = QString("T%1").arg(i);
            def.fileName = def.name + ".DB";
            Database::createTable(carpeta(), def);
            nombres << def.name;
        }
        m_db->open();
        QCOMPARE(m_db->tableNames().size(), 16);
        std::vector<std::unique_ptr<Table>> tablas;
        for (const QString& n : nombres) {
            tablas.push_back(std::make_unique<Table>());
            tablas.back()->setDatabase(m_db.get());
            tablas.back()->setTableName(n + ".DB");
            tablas.back()->open();
            // Codes come out 1, 2, 3 and amounts 1, 2, 3, so each sum is 6 and the join over eight
            // tables finds 3 rows.
            for (int r = 0; r < 3; ++r) {
                tablas.back()->insert();
                tablas.back()->fieldByName("Importe")->setValue(r + 1);
                tablas.back()->post();
            }
        }
        for (const QString& n : nombres) {
            Query q;
            q.setDatabase(m_db.get());
            q.setSql({"select sum(Importe) S from " + n});
            q.open();
            QCOMPARE(q.fieldByName("S")->asInteger(), 6);
        }
        Query j;
        j.setDatabase(m_db.get());
        QStringList desde = nombres.mid(0, 8);
        QString sql = "select count(*) C from " + desde.join(", ") + " where ";
        QStringList cond;
        for (int i = 1; i < 8; ++i)
            cond << desde[0] + ".Codigo = " + desde[i] + ".Codigo";
        j.setSql({sql + cond.join(" and ")});
        j.open();
        QCOMPARE(j.fieldByName("C")->asInteger(), 3);
        for (auto& t : tablas) {
            // Pack keeps the three rows in each table.
            t->pack();
            QCOMPARE(t->recordCount(), 3);
        }
        // nine tables in one statement is more than a statement may use
        Query nueve;
        nueve.setDatabase(m_db.get());
        // Nine tables in one statement are refused with a message giving the limit of 8.
        nueve.setSql({"select count(*) from " + nombres.mid(0, 9).join(", ")});
        try {
            nueve.open();
            QFAIL("a query over nine tables must be refused");
        } catch (const EDBEngineError& e) {
            QCOMPARE(e.mensaje(), QString("Una consulta no puede usar más de 8 tablas a la vez."));
        }
    }

    // A stray copy of a table file never stands in for the table, and a
    // session given the schema's file list attaches nothing else.
    void copiaSueltaIgnorada()
    {
        SOLO_CON_FICHEROS("stray copies of table files");
        m_db->close();
        // Two copies: one named as a copy and one under a name of its own.
        QVERIFY(QFile::copy(carpeta() + "/Comercial.DB", carpeta() + "/Comercial - copia.DB"));
        QVERIFY(QFile::copy(carpeta() + "/Comercial.DB", carpeta() + "/Otro.DB"));
        {
            // A separate database writes ZZ into Otro.DB only, so the copy now differs from
            // Comercial.
            Database copia(nullptr, "x");
            copia.setPath(carpeta());
            Table t;
            t.setDatabase(&copia);
            t.setTableName("Otro.DB");
            t.open();
            fixture::alta(t, "ZZ", "solo en la copia");
        }
        m_db->open();
        // Neither copy is listed.
        QCOMPARE(m_db->tableNames(), QStringList({"Cobro", "Comercial", "Venta"}));
        Query q;
        q.setDatabase(m_db.get());
        // "or 1" makes every pair match, so count 0 means both real tables are empty and ZZ never
        // appeared.
        q.setSql({"select count(*) C from Comercial c, Cobro o where c.Codigo = 'ZZ' or 1"});
        q.open();
        QCOMPARE(q.fieldByName("C")->asInteger(), 0);   // the real, empty tables
        // The copy cannot be named as a table either.
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, interno::Acceso::tablaCalificada(*m_db, "Otro.DB"));
        // with the schema's list, only the listed files
        m_sesion->setTableFiles({"Comercial.DB", "Venta.db"});
        m_db->close();
        m_db->open();
        QCOMPARE(m_db->tableNames(), QStringList({"Comercial", "Venta"}));
        Table c;
        c.setDatabase(m_db.get());
        c.setTableName("Cobro.DB");
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, c.open());
        // The list is emptied again.
        m_sesion->setTableFiles({});
    }

    // A damaged table file is named in the message and nothing is written to it.
    void tablaDanada()
    {
        SOLO_CON_FICHEROS("a damaged table file");
        // Closed so the 400 rows are written through a table of its own.
        m_db->close();
        const QString ruta = carpeta() + "/Venta.db";
        {
            Table v;
            v.setDatabase(m_db.get());
            v.setTableName("Venta.db");
            v.open();
            // 400 rows with a 500-byte photo each, about 200 KB.
            for (int i = 1; i <= 400; ++i) {   // several pages of rows
                v.insert();
                v.fieldByName("Codigo")->setValue(i);
                v.fieldByName("Foto")->setValue(QByteArray(500, 'x'));
                v.post();
            }
        }
        // Closed before copying, so the copy holds every committed row.
        m_db->close();
        // The damage is made in a sibling folder; Emp1 stays intact.
        const QString danada = carpeta() + "/../danada";
        QDir().mkpath(danada);
        QFile::copy(ruta, danada + "/Venta.db");
        QFile f(danada + "/Venta.db");
        QVERIFY(f.open(QIODevice::ReadWrite));
        // 2000 bytes of 0x5a from offset 12288.
        f.seek(4096 * 3);   // a b-tree page header and its cell pointers
        f.write(QByteArray(2000, char(0x5a)));
        f.close();
        // The damaged file's bytes, compared at the end to show nothing was written.
        const QByteArray antes = [&] { QFile g(f.fileName()); g.open(QIODevice::ReadOnly); return g.readAll(); }();
        Database db(m_sesion.get(), "d");
        db.setPath(danada);
        Table t;
        t.setDatabase(&db);
        t.setTableName("Venta.db");
        try {
            t.open();
            QFAIL("a damaged table must not open");
        } catch (const EDBEngineError& e) {
            QCOMPARE(e.codigo(), int(EDBEngineError::TablaDanada));
            QVERIFY2(e.mensaje().startsWith("La tabla '" + QFileInfo(f.fileName()).canonicalFilePath()
                                            + "' está dañada y no se puede usar"), qPrintable(e.mensaje()));
        }
        // The failed open leaves the table closed, and a query over it also throws.
        QVERIFY(!t.isOpen());
        Query q;
        q.setDatabase(&db);
        q.setSql({"select count(*) from Venta"});
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, q.open());
        QFile g(f.fileName());
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), antes);
    }
};

QTEST_GUILESS_MAIN(TestMotor)
#include "tst_motor.moc"
