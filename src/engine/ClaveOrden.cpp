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
    const UCollationResult r = ucol_strcoll(cotejo(), uc(a), int(a.size()), uc(b), int(b.size()));
    if (r != UCOL_EQUAL)
        return r == UCOL_LESS ? -1 : 1;
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    const int c = std::memcmp(ua.constData(), ub.constData(), size_t(std::min(ua.size(), ub.size())));
    return c != 0 ? (c < 0 ? -1 : 1) : (ua.size() < ub.size() ? -1 : ua.size() > ub.size() ? 1 : 0);
}

} // namespace motor::interno
