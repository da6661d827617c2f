/*
 * Compiles an expression text into a tree of Nodo values and evaluates it against the current
 * record. An Analizador splits the text into tokens and parses them by recursive descent: OR binds
 * loosest, then AND, comparisons, + and -, * and /, and unary - and NOT tightest. Each SUM and
 * COUNT node is also recorded in agregados; the tree owns the nodes and that list only points into
 * it. enlaza binds field nodes to a dataset before fields are read; acumula then updates the
 * aggregates once per record and reinicia clears them.
 */
#include "report/Expresion.h"

#include "core/Errores.h"
#include "engine/Motor.h"

#include <QDate>

namespace informe {

struct Expresion::Nodo {
    enum Tipo { Literal, Campo, Si, Suma, Cuenta, Binario, Negativo, No } tipo = Literal;
    QVariant valor;           // Literal
    QString nombre;           // Campo: field name; Binario: operator
    // Set by enlaza; stays null when unbound or when the dataset lacks the field, and then the
    // field reads as null.
    const motor::Field* campo = nullptr;
    std::vector<std::unique_ptr<Nodo>> hijos;
    double total = 0;         // Suma
    qint64 cuenta = 0;        // Cuenta
};

namespace {

using Nodo = Expresion::Nodo;

// Integer, autoincrement and currency kinds come back as double through asFloat, so arithmetic and
// comparison treat every number alike; pictures read as null and any other kind as its text.
QVariant valorCampo(const motor::Field* f)
{
    if (!f || f->isNull())
        return {};
    switch (f->type()) {
    case motor::FieldType::Boolean: return f->asBoolean();
    case motor::FieldType::Date: return f->asDate();
    case motor::FieldType::Integer:
    case motor::FieldType::AutoInc:
    case motor::FieldType::Float:
    case motor::FieldType::Currency: return f->asFloat();
    case motor::FieldType::Graphic: return {};
    default: return f->value().toString();
    }
}

bool esNumero(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Bool;
}

double numero(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        // Text is read with a comma or a point as the decimal mark, so " 12,5 " gives 12.5; text
        // that is not a number counts as 0.
        const double d = v.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        return ok ? d : 0.0;
    }
    return v.toDouble();
}

bool verdad(const QVariant& v)
{
    // Null, blank text, the text 0, false in any case, and an invalid date are false; other values
    // are true when non-zero.
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return !s.isEmpty() && s != QLatin1String("0") && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().isValid();
    return v.toDouble() != 0.0;
}

// Text form of a value inside an expression (joined with +).
QString texto(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd/MM/yy"));
    // Numbers print with up to ten decimals, trailing zeros and a bare point dropped, and a
    // decimal comma: 12.5 gives 12.5000000000, then 12.5, then 12,5; 3.0 gives 3.
    if (esNumero(v)) {
        QString s = QString::number(v.toDouble(), 'f', 10);
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
        if (s == QLatin1String("-0"))
            s = QStringLiteral("0");
        return s.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    return v.toString();
}

int compara(const QVariant& a, const QVariant& b)
{
    if (esNumero(a) && esNumero(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate) {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Any other mix of kinds, texts included, compares by text form regardless of case.
    return QString::compare(texto(a), texto(b), Qt::CaseInsensitive);
}

QVariant evalua(const Nodo& n)
{
    switch (n.tipo) {
    case Nodo::Literal: return n.valor;
    case Nodo::Campo: return valorCampo(n.campo);
    case Nodo::Cuenta: return double(n.cuenta);
    // SUM and COUNT return the running figure kept by acumula, not a fresh evaluation of their
    // argument.
    case Nodo::Suma: return n.total;
    // Only the chosen branch is evaluated.
    case Nodo::Si: return verdad(evalua(*n.hijos[0])) ? evalua(*n.hijos[1]) : evalua(*n.hijos[2]);
    case Nodo::Negativo: return -numero(evalua(*n.hijos[0]));
    case Nodo::No: return !verdad(evalua(*n.hijos[0]));
    case Nodo::Binario: break;
    }
    const QString& op = n.nombre;
    // AND and OR are handled before both sides are evaluated, so && and || skip the right side
    // when the left side decides.
    if (op == QLatin1String("AND"))
        return verdad(evalua(*n.hijos[0])) && verdad(evalua(*n.hijos[1]));
    if (op == QLatin1String("OR"))
        return verdad(evalua(*n.hijos[0])) || verdad(evalua(*n.hijos[1]));
    const QVariant a = evalua(*n.hijos[0]);
    const QVariant b = evalua(*n.hijos[1]);
    if (op == QLatin1String("+")) {
        // Addition is numeric when each side is a number or null and not both are null: null + 3
        // gives 3, while 'A' + 3 gives A3 and null + null gives empty text.
        if ((esNumero(a) || a.isNull()) && (esNumero(b) || b.isNull()) && !(a.isNull() && b.isNull()))
            return numero(a) + numero(b);
        return texto(a) + texto(b);
    }
    if (op == QLatin1String("-"))
        return numero(a) - numero(b);
    if (op == QLatin1String("*"))
        return numero(a) * numero(b);
    if (op == QLatin1String("/")) {
        const double d = numero(b);
        return d == 0.0 ? QVariant() : QVariant(numero(a) / d); // no value rather than inf
    }
    const int c = compara(a, b);
    if (op == QLatin1String("=")) return c == 0;
    if (op == QLatin1String("<>")) return c != 0;
    if (op == QLatin1String("<")) return c < 0;
    if (op == QLatin1String(">")) return c > 0;
    if (op == QLatin1String("<=")) return c <= 0;
    return c >= 0; // ">="
}

struct Token {
    enum Tipo { Fin, Ident, Cadena, Num, Op } tipo = Fin;
    QString texto;
    double num = 0;
};

class Analizador {
public:
    // Reads the first token at once, so every parsing method starts with tok holding the next
    // token; the text is held by reference and must outlive the parser.
    Analizador(const QString& t, std::vector<Nodo*>& agregados) : s(t), agregados(agregados) { avanza(); }

    std::unique_ptr<Nodo> todo()
    {
        auto n = o();
        if (tok.tipo != Token::Fin)
            error();
        return n;
    }

private:
    const QString& s;
    int pos = 0;
    Token tok;
    std::vector<Nodo*>& agregados;

    [[noreturn]] void error() const
    {
        throw Excepcion(QStringLiteral("Expresión incorrecta: %1").arg(s));
    }

    void avanza()
    {
        while (pos < s.size() && s[pos].isSpace())
            ++pos;
        tok = Token();
        if (pos >= s.size())
            return;
        const QChar c = s[pos];
        // Identifiers may contain dots, so TC.Importe is one token; primario drops the prefix
        // later.
        if (c.isLetter() || c == QLatin1Char('_')) {
            const int ini = pos;
            while (pos < s.size() && (s[pos].isLetterOrNumber() || s[pos] == QLatin1Char('_') || s[pos] == QLatin1Char('.')))
                ++pos;
            tok = {Token::Ident, s.mid(ini, pos - ini)};
        } else if (c.isDigit()) {
            const int ini = pos;
            while (pos < s.size() && (s[pos].isDigit() || s[pos] == QLatin1Char('.')))
                ++pos;
            bool ok = false;
            tok = {Token::Num, s.mid(ini, pos - ini)};
            tok.num = tok.texto.toDouble(&ok);
            if (!ok)
                error();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString r;
            ++pos;
            for (;;) {
                if (pos >= s.size())
                    error();
                if (s[pos] == c) {
                    // Inside quotes a doubled quote stands for itself, so 'it''s' reads as it's; a
                    // text left open to the end raises the error.
                    if (pos + 1 < s.size() && s[pos + 1] == c) { // doubled quote
                        r += c;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                r += s[pos++];
            }
            tok = {Token::Cadena, r};
        } else {
            const QString dos = s.mid(pos, 2);
            // Two-character operators are tried first so that <= is not read as < followed by =.
            if (dos == QLatin1String("<>") || dos == QLatin1String("<=") || dos == QLatin1String(">=")) {
                tok = {Token::Op, dos};
                pos += 2;
            } else if (QStringLiteral("+-*/=<>(),").contains(c)) {
                tok = {Token::Op, QString(c)};
                ++pos;
            } else {
                error();
            }
        }
    }

    bool esOp(const char* op) const { return tok.tipo == Token::Op && tok.texto == QLatin1String(op); }
    bool esPalabra(const char* p) const
    {
        return tok.tipo == Token::Ident && tok.texto.compare(QLatin1String(p), Qt::CaseInsensitive) == 0;
    }
    void espera(const char* op)
    {
        if (!esOp(op))
            error();
        avanza();
    }

    static std::unique_ptr<Nodo> binario(const QString& op, std::unique_ptr<Nodo> a, std::unique_ptr<Nodo> b)
    {
        auto n = std::make_unique<Nodo>();
        n->tipo = Nodo::Binario;
        n->nombre = op;
        n->hijos.push_back(std::move(a));
        n->hijos.push_back(std::move(b));
        return n;
    }

    // Each level parses the next tighter level and folds repeated operators to the left, so 1 - 2
    // - 3 is (1 - 2) - 3 and gives -4.
    std::unique_ptr<Nodo> o()
    {
        auto n = y();
        while (esPalabra("OR")) {
            avanza();
            n = binario(QStringLiteral("OR"), std::move(n), y());
        }
        return n;
    }
    std::unique_ptr<Nodo> y()
    {
        auto n = comparacion();
        while (esPalabra("AND")) {
            avanza();
            n = binario(QStringLiteral("AND"), std::move(n), comparacion());
        }
        return n;
    }
    std::unique_ptr<Nodo> comparacion()
    {
        auto n = suma();
        // Comparisons chain the same way, so a = b = c compares the truth of a = b with c.
        while (esOp("=") || esOp("<>") || esOp("<") || esOp(">") || esOp("<=") || esOp(">=")) {
            const QString op = tok.texto;
            avanza();
            n = binario(op, std::move(n), suma());
        }
        return n;
    }
    std::unique_ptr<Nodo> suma()
    {
        auto n = producto();
        while (esOp("+") || esOp("-")) {
            const QString op = tok.texto;
            avanza();
            n = binario(op, std::move(n), producto());
        }
        return n;
    }
    std::unique_ptr<Nodo> producto()
    {
        auto n = unario();
        while (esOp("*") || esOp("/")) {
            const QString op = tok.texto;
            avanza();
            n = binario(op, std::move(n), unario());
        }
        return n;
    }
    std::unique_ptr<Nodo> unario()
    {
        // Unary operators nest by recursion, so - - 2 gives 2.
        if (esOp("-") || esPalabra("NOT")) {
            const bool menos = esOp("-");
            avanza();
            auto n = std::make_unique<Nodo>();
            n->tipo = menos ? Nodo::Negativo : Nodo::No;
            n->hijos.push_back(unario());
            return n;
        }
        return primario();
    }
    std::unique_ptr<Nodo> primario()
    {
        auto n = std::make_unique<Nodo>();
        if (tok.tipo == Token::Num) {
            n->valor = tok.num;
            avanza();
        } else if (tok.tipo == Token::Cadena) {
            n->valor = tok.texto;
            avanza();
        } else if (esOp("(")) {
            avanza();
            n = o();
            espera(")");
        } else if (esPalabra("TRUE") || esPalabra("FALSE")) {
            n->valor = esPalabra("TRUE");
            avanza();
        } else if (esPalabra("IF")) {
            avanza();
            n->tipo = Nodo::Si;
            espera("(");
            // IF takes exactly three arguments separated by commas.
            n->hijos.push_back(o());
            espera(",");
            n->hijos.push_back(o());
            espera(",");
            n->hijos.push_back(o());
            espera(")");
        } else if (esPalabra("SUM")) {
            avanza();
            n->tipo = Nodo::Suma;
            espera("(");
            n->hijos.push_back(o());
            espera(")");
            // The raw pointer stays valid while the tree lives: ownership moves into the tree, but
            // the node itself never moves.
            agregados.push_back(n.get());
        } else if (esPalabra("COUNT")) {
            avanza();
            n->tipo = Nodo::Cuenta;
            // COUNT may be written with or without an empty pair of brackets.
            if (esOp("(")) {
                avanza();
                espera(")");
            }
            agregados.push_back(n.get());
        } else if (tok.tipo == Token::Ident) {
            n->tipo = Nodo::Campo;
            const int punto = tok.texto.lastIndexOf(QLatin1Char('.'));
            // The field name is what follows the last dot; a reference ending in a dot leaves it
            // empty and raises the error.
            n->nombre = punto < 0 ? tok.texto : tok.texto.mid(punto + 1);
            if (n->nombre.isEmpty())
                error();
            avanza();
        } else {
            error();
        }
        return n;
    }
};

void enlazaNodo(Nodo& n, const motor::Dataset* datos)
{
    // Without a dataset every field node is left unbound and reads as null.
    if (n.tipo == Nodo::Campo)
        n.campo = datos ? datos->findField(n.nombre) : nullptr;
    for (auto& h : n.hijos)
        enlazaNodo(*h, datos);
}

} // namespace

Expresion::Expresion(const QString& t)
{
    // A blank text leaves raiz empty, so vacia is true and evalua returns null.
    if (!t.trimmed().isEmpty())
        raiz = Analizador(t, agregados).todo();
}

Expresion::~Expresion() = default;
Expresion::Expresion(Expresion&&) noexcept = default;
Expresion& Expresion::operator=(Expresion&&) noexcept = default;

bool Expresion::vacia() const { return !raiz; }

void Expresion::enlaza(const motor::Dataset* datos)
{
    if (raiz)
        enlazaNodo(*raiz, datos);
}

const motor::Field* Expresion::soloCampo() const
{
    // Only a bare field reference returns its field; Importe + 1 gives nullptr.
    return raiz && raiz->tipo == Nodo::Campo ? raiz->campo : nullptr;
}

bool Expresion::usaAgregados() const { return !agregados.empty(); }

void Expresion::acumula()
{
    // A SUM argument is read now, so the bound fields must already hold the record being printed;
    // a text argument that is not a number adds 0.
    for (Nodo* n : agregados) {
        if (n->tipo == Nodo::Cuenta)
            ++n->cuenta;
        else
            n->total += numero(informe::evalua(*n->hijos[0]));
    }
}

void Expresion::reinicia()
{
    for (Nodo* n : agregados) {
        n->total = 0;
        n->cuenta = 0;
    }
}

QVariant Expresion::evalua() const
{
    return raiz ? informe::evalua(*raiz) : QVariant();
}

} // namespace informe
