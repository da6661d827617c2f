// Spanish sort keys from ICU: the order lists show, prefix ranges for
// locate, and keys that a plain byte comparison (any SQLite tool) orders.
#include "engine/ClaveOrden.h"

#include <QRandomGenerator>
#include <QTest>

#include <unicode/ucol.h>

using namespace motor::interno;

class TestClaveOrden : public QObject {
    Q_OBJECT
private slots:
    void ordenEspanol_data()
    {
        QTest::addColumn<QString>("menor");
        QTest::addColumn<QString>("mayor");
        QTest::newRow("ñ tras n") << "nz" << "ña";
        QTest::newRow("ñ antes de o") << "ñu" << "oa";
        QTest::newRow("acento con su letra") << "avila" << "Ávilas";
        QTest::newRow("acento tras la letra sola") << "avila" << "ávila";
        QTest::newRow("minúscula antes") << "garcia" << "Garcia";
        QTest::newRow("ll no es letra aparte") << "lz" << "ma";
        QTest::newRow("ch no es letra aparte") << "ca" << "ch";
        // An empty text's key must sort before every other key, including a lone space's.
        QTest::newRow("texto vacío primero") << "" << " ";
        // Codes compare as text, not as numbers: "0002" sorts first because '0' comes before '1'.
        QTest::newRow("códigos como texto") << "0002" << "10";
        QTest::newRow("signos antes que cifras") << "a_z" << "a0";
        QTest::newRow("espacio antes que signos") << "a b" << "a-a";
        // The two byte strings form a pair the key must still order, with the first below the
        // second.
        QTest::newRow("empate ICU por bytes") << QString::fromUtf8("e\xcc\x81") << QString::fromUtf8("\xc3\xa9");
    }
    // Each row checks the byte comparison of the two keys and comparaClaveEs, which must return
    // exactly -1, 1 or 0 rather than any negative or positive value, in both argument orders and
    // against itself.
    void ordenEspanol()
    {
        QFETCH(QString, menor);
        QFETCH(QString, mayor);
        QVERIFY(claveEs(menor) < claveEs(mayor));
        QCOMPARE(comparaClaveEs(menor, mayor), -1);
        QCOMPARE(comparaClaveEs(mayor, menor), 1);
        QCOMPARE(comparaClaveEs(mayor, mayor), 0);
    }

    // The key order is ICU's order, and distinct texts never share a key;
    // the direct comparisons (of UTF-16 and of UTF-8 texts, ASCII ones
    // without ICU) agree with the keys.
    void comoIcu_data()
    {
        QTest::addColumn<QString>("letras");
        QTest::newRow("español") << QStringLiteral("aAáÁbcCdeéÉfgnNñÑoóOzZ ,.-0123'");
        QString ascii;
        // Fills the row with the 95 printable ASCII characters, 0x20 through 0x7E.
        for (char16_t c = 0x20; c < 0x7F; ++c)
            ascii += QChar(c);
        QTest::newRow("ascii imprimible") << ascii;
        // Adds a combining tilde (U+0303) and a middle dot (U+00B7) beside n, l and a, so random
        // strings build multi-character sequences.
        QTest::newRow("contracciones") << QStringLiteral("nNlLao") + QChar(0x0303) + QChar(0x00B7);
        // Mixes in tab, U+0001 and DEL, so the comparisons also meet control characters in
        // otherwise ASCII text.
        QTest::newRow("ascii con controles") << QStringLiteral("aAbB-_ 09") + QChar(0x09) + QChar(0x01) + QChar(0x7F);
    }
    void comoIcu()
    {
        QFETCH(QString, letras);
        UErrorCode e = U_ZERO_ERROR;
        UCollator* c = ucol_open("es", &e);
        QVERIFY(U_SUCCESS(e));
        // Builds a random string of 1 to 6 characters, since bounded's upper limit is exclusive,
        // each taken from the row's letters.
        auto azar = [&](QRandomGenerator& r) {
            QString s;
            for (int i = 0, n = int(r.bounded(1, 7)); i < n; ++i)
                s += letras[int(r.bounded(letras.size()))];
            return s;
        };
        // A fixed seed makes every run test the same 5000 pairs, so a failure can be repeated.
        QRandomGenerator r(7);
        for (int i = 0; i < 5000; ++i) {
            const QString a = azar(r), b = azar(r);
            const int icu = ucol_strcoll(c, reinterpret_cast<const UChar*>(a.utf16()), int(a.size()),
                                         reinterpret_cast<const UChar*>(b.utf16()), int(b.size()));
            const QByteArray ka = claveEs(a), kb = claveEs(b);
            if (icu != UCOL_EQUAL)
                QVERIFY2((ka < kb) == (icu == UCOL_LESS), qPrintable(a + " / " + b));
            QCOMPARE(ka == kb, a == b);
            QCOMPARE(comparaClaveEs(a, b), ka < kb ? -1 : ka == kb ? 0 : 1);
            const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
            // The UTF-8 comparison takes raw bytes and lengths, and must give the same -1/0/1 as
            // comparing the keys.
            QCOMPARE(comparaClaveEsUtf8(ua.constData(), ua.size(), ub.constData(), ub.size()), ka < kb ? -1 : ka == kb ? 0 : 1);
        }
        ucol_close(c);
    }

    void rangoDePrefijo_data()
    {
        QTest::addColumn<QString>("prefijo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("dentro");
        QTest::newRow("igual") << "gar" << "gar" << true;
        QTest::newRow("más largo") << "gar" << "García López" << true;
        QTest::newRow("mayúsculas") << "gar" << "GARZA" << true;
        // The range ignores accents and case, so "garcí" still covers "garcia".
        QTest::newRow("acento en el prefijo") << "garcí" << "garcia" << true;
        QTest::newRow("acento en el texto") << "avi" << "Ávila" << true;
        // ñ is its own letter after n, so "peña" lies outside the range for "pen".
        QTest::newRow("n no es ñ") << "pen" << "peña" << false;
        QTest::newRow("ñ") << "peñ" << "Peña" << true;
        QTest::newRow("antes") << "gar" << "ga" << false;
        QTest::newRow("después") << "gar" << "gas" << false;
        QTest::newRow("vacío: todo") << "" << "zzz" << true;
    }
    void rangoDePrefijo()
    {
        QFETCH(QString, prefijo);
        QFETCH(QString, texto);
        QFETCH(bool, dentro);
        // desde is inclusive and hasta exclusive; an empty hasta means no upper bound, as the
        // empty prefix row relies on.
        const RangoClaves r = rangoPrefijoEs(prefijo);
        const QByteArray k = claveEs(texto);
        QCOMPARE(r.desde <= k && (r.hasta.isEmpty() || k < r.hasta), dentro);
    }
};

// No application object is created, because these tests use neither events nor widgets.
QTEST_APPLESS_MAIN(TestClaveOrden)
#include "tst_claveorden.moc"
