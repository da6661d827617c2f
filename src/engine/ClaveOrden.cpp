#include "engine/ClaveOrden.h"

#include <QString>

#include <unicode/ucol.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace motor::interno {

namespace {

struct Cierra {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// A collator per thread: ICU's are not safe to share while in use.
UCollator* cotejo()
{
    thread_local std::unique_ptr<UCollator, Cierra> c = [] {
        UErrorCode e = U_ZERO_ERROR;
        std::unique_ptr<UCollator, Cierra> r(ucol_open("es", &e));
        if (U_FAILURE(e) || !r)
            throw std::runtime_error("ICU: no se puede abrir el orden alfabético español");
        return r;
    }();
    return c.get();
}

const UChar* uc(QStringView s) { return reinterpret_cast<const UChar*>(s.utf16()); }

// ICU's key of s, its final zero included.
QByteArray claveIcu(QStringView s)
{
    UCollator* c = cotejo();
    QByteArray k(int(s.size()) * 4 + 16, Qt::Uninitialized);
    int n = ucol_getSortKey(c, uc(s), int(s.size()), reinterpret_cast<uint8_t*>(k.data()), int(k.size()));
    if (n > k.size()) {
        k.resize(n);
        n = ucol_getSortKey(c, uc(s), int(s.size()), reinterpret_cast<uint8_t*>(k.data()), int(k.size()));
    }
    k.resize(n);
    return k;
}

QByteArray cota(const QByteArray& clave, UColBoundMode modo)
{
    UErrorCode e = U_ZERO_ERROR;
    QByteArray r(clave.size() + 16, Qt::Uninitialized);
    int n = ucol_getBound(reinterpret_cast<const uint8_t*>(clave.constData()), int(clave.size()), modo, 1,
                          reinterpret_cast<uint8_t*>(r.data()), int(r.size()), &e);
    if (e == U_BUFFER_OVERFLOW_ERROR || n > r.size()) {
        e = U_ZERO_ERROR;
        r.resize(n);
        n = ucol_getBound(reinterpret_cast<const uint8_t*>(clave.constData()), int(clave.size()), modo, 1,
                          reinterpret_cast<uint8_t*>(r.data()), int(r.size()), &e);
    }
    r.resize(U_FAILURE(e) ? 0 : n);
    return r;
}

// ICU's es order of printable ASCII (U+0020..U+007E), taken from ICU once.
// No such character expands, no contraction holds two of them (asking ICU
// costs more than all the comparisons it would save: tst_claveorden
// compares with ICU instead), and none differs from another at the
// secondary level (checked), so two such texts compare as their primary
// ranks, then their tertiary ones (case), without calling ICU.
struct OrdenAscii {
    bool valido = false;
    uint8_t primario[128] = {};
    uint8_t terciario[128] = {};
};

OrdenAscii calculaOrdenAscii()
{
    {
        OrdenAscii o;
        UErrorCode e = U_ZERO_ERROR;
        std::unique_ptr<UCollator, Cierra> c(ucol_open("es", &e));
        if (U_FAILURE(e) || !c)
            return o;
        auto compara = [&](char16_t a, char16_t b, UCollationStrength fuerza) {
            ucol_setStrength(c.get(), fuerza);
            return ucol_strcoll(c.get(), reinterpret_cast<const UChar*>(&a), 1, reinterpret_cast<const UChar*>(&b), 1);
        };
        std::vector<char16_t> letras;
        for (char16_t ch = 0x20; ch < 0x7F; ++ch)
            letras.push_back(ch);
        std::stable_sort(letras.begin(), letras.end(), [&](char16_t a, char16_t b) {
            const UCollationResult p = compara(a, b, UCOL_PRIMARY);
            return p != UCOL_EQUAL ? p == UCOL_LESS : compara(a, b, UCOL_TERTIARY) == UCOL_LESS;
        });
        int primario = 0, terciario = 0;
        for (size_t i = 0; i < letras.size(); ++i) {
            if (i > 0) {
                if (compara(letras[i - 1], letras[i], UCOL_PRIMARY) != UCOL_EQUAL) {
                    ++primario;
                    terciario = 0;
                } else if (compara(letras[i - 1], letras[i], UCOL_SECONDARY) != UCOL_EQUAL) {
                    return o;
                } else if (compara(letras[i - 1], letras[i], UCOL_TERTIARY) != UCOL_EQUAL) {
                    ++terciario;
                } else {
                    return o;   // two characters ICU holds equal
                }
            }
            o.primario[letras[i]] = uint8_t(primario + 1);
            o.terciario[letras[i]] = uint8_t(terciario);
        }
        o.valido = true;
        return o;
    }
}

inline const OrdenAscii& ordenAscii()
{
    static const OrdenAscii r = calculaOrdenAscii();
    return r;
}

// The order of two printable-ASCII texts, ICU's; 2 when ICU must tell. The
// first primary difference decides when the character after it, in both
// texts, is printable ASCII too (or none): no contraction holds two such
// characters, so only a following one (a combining tilde) could join it.
// Else the shorter text first, else the first tertiary (case) difference.
template <typename C>
int comparaAscii(const C* a, qsizetype na, const C* b, qsizetype nb)
{
    const OrdenAscii& o = ordenAscii();
    if (!o.valido)
        return 2;
    const auto fuera = [](uint32_t c) { return c - 0x20 >= 0x5F; };
    const qsizetype n = std::min(na, nb);
    int terciario = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const uint32_t ca = uint32_t(a[i]), cb = uint32_t(b[i]);
        if (fuera(ca) || fuera(cb))
            return 2;
        if (ca == cb)
            continue;
        if (o.primario[ca] != o.primario[cb]) {
            if ((i + 1 < na && fuera(uint32_t(a[i + 1]))) || (i + 1 < nb && fuera(uint32_t(b[i + 1]))))
                return 2;
            return o.primario[ca] < o.primario[cb] ? -1 : 1;
        }
        if (terciario == 0)
            terciario = o.terciario[ca] < o.terciario[cb] ? -1 : 1;
    }
    for (qsizetype k = n; k < na; ++k)
        if (fuera(uint32_t(a[k])))
            return 2;
    for (qsizetype k = n; k < nb; ++k)
        if (fuera(uint32_t(b[k])))
            return 2;
    if (na != nb)
        return na < nb ? -1 : 1;
    return terciario;   // 0: the same characters
}

int comparaBytes(const char* a, qsizetype na, const char* b, qsizetype nb)
{
    const int c = std::memcmp(a, b, size_t(std::min(na, nb)));
    return c != 0 ? (c < 0 ? -1 : 1) : (na < nb ? -1 : na > nb ? 1 : 0);
}

} // namespace

QByteArray claveEs(QStringView texto)
{
    return claveIcu(texto) + texto.toUtf8();
}

RangoClaves rangoPrefijoEs(QStringView prefijo)
{
    if (prefijo.isEmpty())
        return {};
    const QByteArray k = claveIcu(prefijo);
    return {cota(k, UCOL_BOUND_LOWER), cota(k, UCOL_BOUND_UPPER_LONG)};
}

int comparaClaveEs(QStringView a, QStringView b)
{
    const int ascii = comparaAscii(a.utf16(), a.size(), b.utf16(), b.size());
    if (ascii != 2)
        return ascii;
    const UCollationResult r = ucol_strcoll(cotejo(), uc(a), int(a.size()), uc(b), int(b.size()));
    if (r != UCOL_EQUAL)
        return r == UCOL_LESS ? -1 : 1;
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    return comparaBytes(ua.constData(), ua.size(), ub.constData(), ub.size());
}

int comparaClaveEsUtf8(const char* a, qsizetype na, const char* b, qsizetype nb)
{
    const auto* ua = reinterpret_cast<const unsigned char*>(a);
    const auto* ub = reinterpret_cast<const unsigned char*>(b);
    const int ascii = comparaAscii(ua, na, ub, nb);
    if (ascii != 2)
        return ascii;
    UErrorCode e = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(cotejo(), a, int32_t(na), b, int32_t(nb), &e);
    if (U_SUCCESS(e) && r != UCOL_EQUAL)
        return r == UCOL_LESS ? -1 : 1;
    if (U_FAILURE(e))   // not UTF-8 after all: as texts, with Qt's replacements
        return comparaClaveEs(QString::fromUtf8(a, na), QString::fromUtf8(b, nb));
    return comparaBytes(a, na, b, nb);
}

} // namespace motor::interno
