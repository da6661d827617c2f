// The tax identifier validator: checked against python-stdnum over thousands
// of generated identifiers, and the stored form the boxes give them.
#include "core/Nif.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

namespace {

// Control-letter table for DNI, NIE and K/L/M numbers, indexed by the number modulo 23. For
// example, 12345678 % 23 = 14, entry 14 is Z, and this gives the 12345678-Z that normalizar_data
// expects.
const QString TablaDni = QStringLiteral("TRWAGMYFPDXBNJZSQVHLCKE");

// Reads one identifier a line from stdin and prints its kind. stdnum checks
// the control characters; on top of it a CIF's control must be a digit for
// A B E H and a letter for N P Q R S W (stdnum takes either everywhere).
// Dots are separators for us, not for stdnum.
const char* const Oraculo = R"PY(
import sys
from stdnum.es import nif, cif, nie, dni

def clase(s):
    s = s.replace('.', '')
    c = dni.compact(s)
    if dni.is_valid(s):
        return 'dni'
    if nie.is_valid(s):
        return 'nie'
    if c[:1] in ('K', 'L', 'M') and nif.is_valid(s):
        return 'klm'
    if cif.is_valid(s):
        if c[0] in 'ABEH' and not c[-1].isdigit():
            return 'invalido'
        if c[0] in 'NPQRSW' and c[-1].isdigit():
            return 'invalido'
        return 'cif'
    return 'invalido'

lineas = sys.stdin.buffer.read().decode('utf-8').split('\n')
sys.stdout.write('\n'.join(clase(l) for l in lineas))
)PY";

// Turns our classification into the words the oracle script prints, so the two can be compared as
// plain strings. Invalido falls out of the switch to the final return.
QString nombre(nif::Clase c)
{
    switch (c) {
    case nif::Clase::Dni: return QStringLiteral("dni");
    case nif::Clase::Nie: return QStringLiteral("nie");
    case nif::Clase::Klm: return QStringLiteral("klm");
    case nif::Clase::Cif: return QStringLiteral("cif");
    case nif::Clase::Invalido: break;
    }
    return QStringLiteral("invalido");
}

// A python with stdnum, or empty.
QString pythonConStdnum()
{
    // The fixed path is tried first, then whatever python3 the PATH finds. A candidate is used
    // only if it exists and imports both stdnum modules within 30 seconds with a normal exit and
    // code 0; the first such candidate wins.
    QStringList candidatos{QStringLiteral("/usr/bin/python3")};
    const QString enRuta = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!enRuta.isEmpty())
        candidatos << enRuta;
    for (const QString& p : candidatos) {
        if (!QFile::exists(p))
            continue;
        QProcess pr;
        pr.start(p, {QStringLiteral("-c"), QStringLiteral("import stdnum.es.nif, stdnum.es.cif")});
        if (pr.waitForFinished(30000) && pr.exitStatus() == QProcess::NormalExit && pr.exitCode() == 0)
            return p;
    }
    return QString();
}

// Random identifiers from a fixed seed of 19, so every run tries the same sample and any
// disagreement reproduces.
class Generador {
public:
    QRandomGenerator r{19};
    QString digitos(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(u'0' + r.bounded(10));
        return s;
    }
    QChar de(const QString& letras) { return letras[r.bounded(int(letras.size()))]; }
    // Draws until the character differs from no, so letras must hold at least one other character
    // or the loop never ends.
    QChar otraQue(const QString& letras, QChar no)
    {
        QChar c;
        do
            c = de(letras);
        while (c == no);
        return c;
    }
    // How a user may type it: lower case, a hyphen, dots, spaces around.
    QString vestir(const QString& id)
    {
        QString s = id;
        // Six of the eight draws change the text and two leave it as it is. The dotted form
        // applies only to ids that start with a digit, turning eight digits and a letter into
        // 12.345.678-Z.
        switch (r.bounded(8)) {
        case 0: s = s.toLower(); break;
        case 1: s.insert(s.size() - 1, QLatin1Char('-')); break;
        case 2: s = QLatin1Char(' ') + s; break;
        case 3: s += QStringLiteral("  "); break;
        case 4: if (s[0].isDigit()) s = s.left(2) + '.' + s.mid(2, 3) + '.' + s.mid(5, 3) + '-' + s.mid(8); break;
        case 5: s.insert(4, QLatin1Char(' ')); break;
        default: break;
        }
        return s;
    }
    // Digits at even positions are doubled and the two digits of the product added; the others are
    // added as they are. The control brings the sum up to a multiple of ten and is shown as a
    // digit or as the letter at that index of JABCDEFGHI. For 5881850: 1+8+7+1+7+5+0 = 29, so the
    // control is 1, giving A58818501, or A5881850A in letter form.
    QChar letraCif(QStringView siete, bool digito)
    {
        int suma = 0;
        for (int i = 0; i < 7; ++i) {
            const int d = siete[i].unicode() - '0';
            suma += i % 2 == 0 ? (d * 2) / 10 + (d * 2) % 10 : d;
        }
        const int c = (10 - suma % 10) % 10;
        return digito ? QChar(u'0' + c) : QChar(QLatin1Char("JABCDEFGHI"[c]));
    }
};

} // namespace

class TstNif : public QObject {
    Q_OBJECT
private slots:
    void contraStdnum();
    void normalizar_data();
    void normalizar();
};

void TstNif::contraStdnum()
{
    const QString python = pythonConStdnum();
    if (python.isEmpty())
        QSKIP("python3-stdnum is not installed (deps.sh installs it)");

    Generador g;
    QStringList casos;
    auto repetir = [](int n, const std::function<void()>& fn) {
        for (int i = 0; i < n; ++i)
            fn();
    };
    // DNI/NIF: right letter, wrong letter, letters never used.
    repetir(1000, [&] {
        const QString n = g.digitos(8);
        casos << g.vestir(n + TablaDni[n.toInt() % 23]);
    });
    repetir(1000, [&] {
        const QString n = g.digitos(8);
        // The wrong letter comes from the alphabet without I, O and U, and is never the correct
        // letter.
        casos << g.vestir(n + g.otraQue(QStringLiteral("ABCDEFGHJKLMNPQRSTVWXYZ"), TablaDni[n.toInt() % 23]));
    });
    // Letters outside the table, left undressed.
    repetir(100, [&] { casos << g.digitos(8) + g.de(QStringLiteral("IOUÑ")); });
    // NIE: right letter, wrong letter, none, too many digits.
    repetir(400, [&] {
        const int x = g.r.bounded(3);
        const QString n = g.digitos(7);
        // The prefix X, Y or Z counts as a leading 0, 1 or 2 when computing the letter: x is put
        // before the seven digits and that eight-digit number is taken modulo 23.
        casos << g.vestir(QChar(u'X' + x) + n + TablaDni[(QString::number(x) + n).toInt() % 23]);
    });
    repetir(400, [&] {
        const int x = g.r.bounded(3);
        const QString n = g.digitos(7);
        casos << g.vestir(QChar(u'X' + x) + n + g.otraQue(TablaDni, TablaDni[(QString::number(x) + n).toInt() % 23]));
    });
    repetir(100, [&] { casos << QString(g.de(QStringLiteral("XYZ"))) + g.digitos(7); });
    repetir(50, [&] { casos << QString(g.de(QStringLiteral("XYZ"))) + g.digitos(8) + g.de(TablaDni); });
    // CIF: control right (digit or letter, both kinds for every letter) and wrong.
    const QString letrasCif = QStringLiteral("ABCDEFGHJNPQRSUVW");
    // Half the valid CIFs get a digit control and half a letter, whatever the first letter. The
    // oracle's rule on which first letters need which kind then decides each one's class.
    repetir(1200, [&] {
        const QString n = g.digitos(7);
        const bool digito = g.r.bounded(2) == 0;
        casos << g.vestir(g.de(letrasCif) + n + g.letraCif(n, digito));
    });
    repetir(600, [&] {
        const QString n = g.digitos(7);
        const bool digito = g.r.bounded(2) == 0;
        const QChar bien = g.letraCif(n, digito);
        // The wrong control is of the same kind as the right one, so only its value is off.
        const QChar mal = digito ? g.otraQue(QStringLiteral("0123456789"), bien)
                                 : g.otraQue(QStringLiteral("JABCDEFGHI"), bien);
        casos << g.vestir(g.de(letrasCif) + n + mal);
    });
    // Letters that begin no identifier.
    repetir(100, [&] {
        const QString n = g.digitos(7);
        // A correct digit control, but behind a first letter that starts no identifier.
        casos << QString(g.de(QStringLiteral("IOTÑ"))) + n + g.letraCif(n, true);
    });
    // K/L/M: right and wrong letter.
    repetir(200, [&] {
        const QString n = g.digitos(7);
        // K, L and M take the DNI table on their seven digits alone, with no value for the prefix.
        casos << g.vestir(g.de(QStringLiteral("KLM")) + n + TablaDni[n.toInt() % 23]);
    });
    repetir(200, [&] {
        const QString n = g.digitos(7);
        casos << g.vestir(g.de(QStringLiteral("KLM")) + n + g.otraQue(TablaDni, TablaDni[n.toInt() % 23]));
    });
    // Whole numbers of every length, short numbers given a letter without zeros.
    repetir(400, [&] { casos << g.digitos(1 + g.r.bounded(12)); });
    // Each seven-digit number comes with its letter both joined and hyphenated, never zero-padded,
    // so the comparison covers how a short number with a letter is judged.
    repetir(300, [&] {
        const QString n = g.digitos(7);
        casos << n + TablaDni[n.toInt() % 23];
        casos << n + QLatin1Char('-') + TablaDni[n.toInt() % 23];
    });
    // Junk.
    const QString alfabeto = QStringLiteral("ABCHKLMNOXYZÑabcxyz0123456789 -.");
    // Up to 12 characters from letters, digits, blanks, hyphens and dots; zero characters gives an
    // empty case.
    repetir(800, [&] {
        QString s;
        const int n = g.r.bounded(13);
        for (int i = 0; i < n; ++i)
            s += g.de(alfabeto);
        casos << s;
    });
    // Fixed edge cases: empty, a lone blank, a lone hyphen, trailing words, leading blanks before
    // a valid DNI, nine digits with a letter, and a CIF one digit short and one digit too long.
    casos << QStringLiteral("HOLA") << QString() << QStringLiteral(" ") << QStringLiteral("-")
          << QStringLiteral("12345678-Z extra") << QStringLiteral("  12345678Z") << QStringLiteral("123456789Z")
          << QStringLiteral("A5881850") << QStringLiteral("A588185011");

    QProcess pr;
    // The script goes in with -c and the cases through stdin, one per line. Closing the write
    // channel ends the script's read.
    pr.start(python, {QStringLiteral("-c"), QString::fromUtf8(Oraculo)});
    QVERIFY(pr.waitForStarted(30000));
    pr.write(casos.join(QLatin1Char('\n')).toUtf8());
    pr.closeWriteChannel();
    QVERIFY(pr.waitForFinished(120000));
    QVERIFY2(pr.exitCode() == 0, pr.readAllStandardError().constData());
    // The answers come one per line in the same order. Neither side writes a trailing newline and
    // no generated case contains one, so the counts must match.
    const QStringList esperado = QString::fromUtf8(pr.readAllStandardOutput()).split(QLatin1Char('\n'));
    QCOMPARE(esperado.size(), casos.size());

    QStringList desacuerdos;
    QHash<QString, int> porClase;
    for (int i = 0; i < casos.size(); ++i) {
        const QString nuestro = nombre(nif::clasificar(casos[i]));
        // porClase counts stdnum's answers, not ours, so the check below is on the sample itself.
        ++porClase[esperado[i]];
        if (nuestro != esperado[i])
            desacuerdos << QStringLiteral("'%1': %2, stdnum %3").arg(casos[i], nuestro, esperado[i]);
    }
    qInfo("%lld identifiers tried against stdnum: %d DNI, %d NIE, %d K/L/M, %d CIF valid, %d invalid; "
          "%lld disagreements",
          qlonglong(casos.size()), porClase.value(QStringLiteral("dni")), porClase.value(QStringLiteral("nie")),
          porClase.value(QStringLiteral("klm")), porClase.value(QStringLiteral("cif")),
          porClase.value(QStringLiteral("invalido")), qlonglong(desacuerdos.size()));
    // Only the first 20 disagreements are printed in the failure message.
    QVERIFY2(desacuerdos.isEmpty(), qPrintable(desacuerdos.mid(0, 20).join(QLatin1Char('\n'))));
    // Each kind had both answers in the sample.
    for (const char* k : {"dni", "nie", "klm", "cif", "invalido"})
        QVERIFY2(porClase.value(QLatin1String(k)) > 100, k);
}

// Numbers of up to eight digits are zero-padded and stored with a hyphen before their letter; NIE,
// CIF and K forms are stored without separators. An invalid entry keeps its characters but is
// upper-cased and loses its blanks, as the junk and foreign rows show.
void TstNif::normalizar_data()
{
    QTest::addColumn<QString>("tecleado");
    QTest::addColumn<QString>("guardado");
    QTest::addColumn<bool>("valido");
    QTest::newRow("eight digits") << "12345678" << "12345678-Z" << true;
    QTest::newRow("seven digits padded") << "4727667" << "04727667-V" << true;
    // 6 % 23 = 6, and entry 6 of the table is Y.
    QTest::newRow("one digit padded") << "6" << "00000006-Y" << true;
    QTest::newRow("zero") << "0" << "00000000-T" << true;
    QTest::newRow("spaces around a number") << " 12345678 " << "12345678-Z" << true;
    QTest::newRow("letter without hyphen") << "12345678z" << "12345678-Z" << true;
    QTest::newRow("dots and hyphen") << "12.345.678-Z" << "12345678-Z" << true;
    QTest::newRow("NIE") << "x-1234567-l" << "X1234567L" << true;
    QTest::newRow("CIF") << " a58818501" << "A58818501" << true;
    QTest::newRow("CIF with a letter") << "Q2826000H" << "Q2826000H" << true;
    QTest::newRow("K number") << "K1234567L" << "K1234567L" << true;
    QTest::newRow("wrong letter kept") << "12345678-A" << "12345678-A" << false;
    // Unlike a bare seven-digit number, seven digits that already carry a letter are not padded
    // and come out invalid.
    QTest::newRow("seven digits and a letter") << "4727667-V" << "4727667-V" << false;
    QTest::newRow("nine digits") << "123456789" << "123456789" << false;
    QTest::newRow("CIF with the wrong kind of control") << "A5881850A" << "A5881850A" << false;
    QTest::newRow("junk") << " hola " << "HOLA" << false;
    QTest::newRow("foreign, inner spaces") << "de 136 695 976" << "DE136695976" << false;
}

void TstNif::normalizar()
{
    QFETCH(QString, tecleado);
    QFETCH(QString, guardado);
    QFETCH(bool, valido);
    const nif::Normalizado n = nif::normalizar(tecleado);
    QCOMPARE(n.texto, guardado);
    QCOMPARE(n.clase != nif::Clase::Invalido, valido);
    // What is stored reads back as the same identifier.
    QCOMPARE(nif::normalizar(n.texto).texto, guardado);
}

QTEST_GUILESS_MAIN(TstNif)
#include "tst_nif.moc"
