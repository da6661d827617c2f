#pragma once
// Sort keys in the Spanish order, from ICU's es collation: plain bytes that
// any SQLite tool compares with memcmp, so a table file needs no collation
// of its own to be sorted, indexed or checked.
#include <QByteArray>
#include <QStringView>
#include <utility>

namespace motor::interno {

// Key of a text: ICU's es sort key (tertiary strength) followed by the
// text's UTF-8 bytes. Byte order of keys is the Spanish order; texts ICU
// holds equal are ordered by their bytes, so equal keys mean equal texts.
QByteArray claveEs(QStringView texto);

// Keys of the texts that begin with prefijo, case and accents folded (ICU's
// primary strength): every such key k has desde <= k < hasta. An empty
// prefix gives empty bounds: no bound at all.
struct RangoClaves {
    QByteArray desde;
    QByteArray hasta;
};
RangoClaves rangoPrefijoEs(QStringView prefijo);

// Order of two texts by their keys, without building them.
int comparaClaveEs(QStringView a, QStringView b);
// The same for two UTF-8 texts (as SQLite holds them).
int comparaClaveEsUtf8(const char* a, qsizetype na, const char* b, qsizetype nb);

} // namespace motor::interno
