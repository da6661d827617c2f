// New sales numbered by the insert itself (Table::postWithNextKey, what the
// sale's edit window posts with), also by two seats at once: the other seats
// run as separate processes (this program with --hijo), as two programs would.
#include "Registros.h"

#include "../support/HijoMatable.h"
#include "data/Esquema.h"

#include <QDir>
#include <QSet>

#include <iostream>
#include <string>

namespace {

// The numbering seat: opens the company's sales (server string or "-",
// master folder, company folder, client code, how many), answers "empieza",
// waits for a line and then posts that many sales of its client, Importe
// 1, 2, ..., printing each code the table shows after the post.
int hijo(const QStringList& a)
{
    esquema::tablas();
    motor::Session s(QStringLiteral("Hijo") + a.at(3));
    if (a.at(0) != QLatin1String("-"))
        s.setServer(a.at(0), a.at(1));
    s.setNetDir(a.at(1) + QStringLiteral("NET"));
    s.setPrivateDir(a.at(1) + QStringLiteral("TEMP") + a.at(3));
    QDir().mkpath(s.privateDir());
    s.setUserName(a.at(3));
    s.open();
    motor::Database db(&s, QStringLiteral("Hijo"));
    db.setPath(a.at(2));
    db.open();
    motor::Table t;
    t.setDatabase(&db);
    t.setTableName(QStringLiteral("Venta.db"));
    t.loadOnlyKey(QVariant());
    t.open();
    std::cout << "empieza" << std::endl;
    std::string linea;
    std::getline(std::cin, linea);
    for (int i = 1; i <= a.at(4).toInt(); ++i) {
        t.insert();
        t.fieldByName(QStringLiteral("Fecha"))->setValue(QDate(2026, 3, 15));
        t.fieldByName(QStringLiteral("CodigoCliente"))->setValue(a.at(3));
        t.fieldByName(QStringLiteral("CodigoComercial"))->setValue(QStringLiteral("C1"));
        t.fieldByName(QStringLiteral("CodigoAparato"))->setValue(QStringLiteral("A1"));
        t.fieldByName(QStringLiteral("Importe"))->setValue(i);
        t.fieldByName(QStringLiteral("Cobrada"))->setValue(false);
        t.postWithNextKey();
        std::cout << t.fieldByName(QStringLiteral("Codigo"))->value().toLongLong() << std::endl;
    }
    t.close();
    db.close();
    s.close();
    return 0;
}

// A table of the company, open on the data module's database.
std::unique_ptr<motor::Table> tabla(const QString& fichero)
{
    auto t = std::make_unique<motor::Table>();
    t->setDatabase(Datos()->DB);
    t->setTableName(fichero);
    t->open();
    return t;
}

// The company's sales as (code -> client, amount).
QMap<qint64, QPair<QString, double>> ventas()
{
    const auto t = tabla(QStringLiteral("Venta.db"));
    QMap<qint64, QPair<QString, double>> r;
    for (t->first(); !t->eof(); t->next())
        r.insert(t->fieldByName(QStringLiteral("Codigo"))->value().toLongLong(),
                 {t->fieldByName(QStringLiteral("CodigoCliente"))->asString(), t->fieldByName(QStringLiteral("Importe"))->asFloat()});
    return r;
}

} // namespace

class TstAltas : public QObject {
    Q_OBJECT
private slots:
    void init() { m_f = std::make_unique<FixturaRegistros>(); }
    void cleanup() { m_f.reset(); }

    // The code is the highest + 1 whatever the field held, 1 on an empty
    // table, and the table stands on the new record showing it; a text key
    // cannot be numbered and nothing is written.
    void numeraYMuestra()
    {
        const auto venta = tabla("Venta.db");
        motor::Table* t = venta.get();
        auto alta = [t](const QVariant& codigo, const QString& cliente) {
            t->insert();
            t->fieldByName("Codigo")->setValue(codigo);
            t->fieldByName("CodigoCliente")->setValue(cliente);
            t->postWithNextKey();
            QCOMPARE(t->state(), motor::Dataset::State::Browse);
        };
        alta(QVariant(), "K1");
        QCOMPARE(t->fieldByName("Codigo")->asInteger(), 1);
        m_f->venta(40, "K1");
        t->refresh();
        alta(7, "K2");   // a code typed in is not the one given
        QCOMPARE(t->fieldByName("Codigo")->asInteger(), 41);
        QCOMPARE(t->fieldByName("CodigoCliente")->asString(), QString("K2"));
        QCOMPARE(ventas().keys(), (QList<qint64>{1, 40, 41}));

        const auto cliente = tabla("Cliente.db");
        motor::Table* c = cliente.get();
        c->insert();
        c->fieldByName("Nombre")->setValue("Sin código");
        try {
            c->postWithNextKey();
            QFAIL("numbered a text key");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.mensaje(), QString("La clave 'Codigo' de la tabla 'Cliente.db' no es numérica: no se puede numerar."));
        }
        QCOMPARE(c->state(), motor::Dataset::State::Insert);
        c->cancel();
    }

    // Two seats accepting sales at the same time: every sale either seat
    // was told was posted is there, under the code it was shown and with
    // its own data, and the codes run on from the highest with none twice.
    void dosPuestosALaVez()
    {
        m_f->venta(5, "K1");
        const QString cadena = Datos()->Session1->server();
        const QString maestra = m_f->empresa.programa().ruta();
        // Enough for the two to overlap; fewer on files, where each commit
        // waits for the disk and a seat kept waiting that long gives up.
        const int n = cadena.isEmpty() ? 40 : 200;
        const QStringList comun{cadena.isEmpty() ? QStringLiteral("-") : cadena, maestra, m_f->empresa.carpeta()};
        Hijo a(comun + QStringList{"K1", QString::number(n)});
        Hijo b(comun + QStringList{"K2", QString::number(n)});
        a.p.write("\n");
        b.p.write("\n");
        a.p.waitForBytesWritten();   // both go now, not as each is waited for
        b.p.waitForBytesWritten();
        for (Hijo* h : {&a, &b})
            QVERIFY2(h->terminar(), h->p.readAllStandardError().constData());
        const QMap<qint64, QPair<QString, double>> hay = ventas();
        QSet<qint64> dados;
        for (auto [h, cliente] : {std::pair{&a, QString("K1")}, std::pair{&b, QString("K2")}}) {
            const QStringList codigos = QString::fromUtf8(h->p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            QCOMPARE(codigos.size(), n);
            for (int i = 0; i < n; ++i) {
                const qint64 k = codigos[i].toLongLong();
                QVERIFY2(!dados.contains(k), qPrintable(QString("código %1 dado dos veces").arg(k)));
                dados.insert(k);
                QCOMPARE(hay.value(k), (QPair<QString, double>{cliente, double(i + 1)}));
            }
        }
        QCOMPARE(hay.size(), 2 * n + 1);
        QCOMPARE(hay.lastKey(), qint64(5 + 2 * n));
    }

private:
    std::unique_ptr<FixturaRegistros> m_f;
};

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--hijo") {
        QCoreApplication app(argc, argv);
        try {
            return hijo(app.arguments().mid(2));
        } catch (const Excepcion& e) {
            std::cerr << e.mensaje().toStdString() << std::endl;
            return 1;
        }
    }
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TstAltas t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_altas.moc"
