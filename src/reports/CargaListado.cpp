#include "reports/CargaListado.h"

#include "core/Errores.h"
#include "data/Formatos.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace informes {

namespace {

// NULL sorts first, as SQLite sorts it.
constexpr double kNulo = -std::numeric_limits<double>::infinity();

// Positions by code. Codes are short: up to seven bytes they are one integer
// key, much cheaper to look up for every row than a text key.
class IndiceCodigos {
public:
    void reserva(int n) { m_cortos.reserve(n); }
    bool contiene(const QByteArray& codigo) const { return busca(codigo.constData(), int(codigo.size())) >= 0; }
    void pon(const QByteArray& codigo, int posicion)
    {
        if (codigo.size() <= 7)
            m_cortos.insert(corto(codigo.constData(), int(codigo.size())), posicion);
        else
            m_largos.insert(codigo, posicion);
    }
    int busca(const char* p, int n) const
    {
        if (n <= 7)
            return m_cortos.value(corto(p, n), -1);
        return m_largos.value(QByteArray::fromRawData(p, n), -1);
    }
    int size() const { return int(m_cortos.size() + m_largos.size()); }

private:
    static quint64 corto(const char* p, int n)
    {
        quint64 k = quint64(n) << 56;
        for (int i = 0; i < n; ++i)
            k |= quint64(uchar(p[i])) << (8 * i);
        return k;
    }
    QHash<quint64, int> m_cortos;
    QHash<QByteArray, int> m_largos;
};

QString sinAlias(QString termino)
{
    termino = termino.trimmed();
    const qsizetype punto = termino.indexOf(QLatin1Char('.'));
    return punto < 0 ? termino : termino.mid(punto + 1);
}

} // namespace

// A column of the loaded listing: the detail table's, or a master's name.
class CampoListado final : public motor::Field {
public:
    CampoListado(const ListadoCargado* ds, int indice, motor::FieldDef def)
        : m_ds(ds), m_indice(indice), m_def(std::move(def)) {}
    QString name() const override { return m_def.name; }
    motor::FieldType type() const override { return m_def.type; }
    int size() const override { return m_def.size; }
    bool required() const override { return false; }
    bool isLookup() const override { return false; }
    QVariant value() const override
    {
        const int fila = m_ds->recNo();
        return fila < 0 ? QVariant() : m_ds->valueAt(fila, m_indice);
    }
    void setValue(const QVariant&) override
    {
        throw EDatabaseError(QStringLiteral("El campo '%1' es de solo lectura: la consulta no se puede modificar.")
                                 .arg(m_def.name));
    }

private:
    const ListadoCargado* m_ds;
    int m_indice;
    motor::FieldDef m_def;
};

struct ListadoCargado::Impl {
    const ListadoCargado* q = nullptr;
    QPointer<motor::Database> db;
    QString carpeta;
    CargaDefinida def;
    bool abierta = false;

    std::unique_ptr<motor::Query> detalle;
    struct Maestro {
        QList<QVariant> nombres;          // by position in the master's name order
        std::vector<int> rango;           // equal names share a rank
        IndiceCodigos porCodigo;          // UTF-8 code -> position
        std::vector<int> deFila;          // detail row -> position
    };
    std::vector<Maestro> maestros;
    std::vector<int> filas;               // listing row -> detail row
    std::vector<std::unique_ptr<CampoListado>> campos;
    // The currency of each detail column that holds money: its values are
    // read in whole pesetas or cents, so a REAL from an older file (303837.5
    // pesetas) prints, sums and exports as the one amount it rounds to.
    std::vector<std::optional<Moneda>> monedas;
    int columnasDetalle = 0;

    std::unique_ptr<motor::Query> consulta(const QStringList& sql) const
    {
        auto q = std::make_unique<motor::Query>();
        if (db)
            q->setDatabase(db);
        else
            q->setFolder(carpeta);
        q->setSql(sql);
        return q;
    }

    // Ranks of a text column's distinct values in the Spanish order (the
    // engine's ICU collation; found distinct on the column's index).
    QHash<QString, int> rangosTexto(const QString& columna) const
    {
        auto distintos = consulta({QStringLiteral("SELECT DISTINCT %1 FROM %2 ORDER BY 1 COLLATE ICU_ES").arg(columna, def.tablaDetalle)});
        distintos->open();
        QHash<QString, int> r;
        r.reserve(distintos->recordCount());
        for (int i = 0; i < distintos->recordCount(); ++i) {
            const QVariant v = distintos->valueAt(i, 0);
            if (!v.isNull())
                r.insert(v.toString(), i);
        }
        return r;
    }

    // Each detail row's master positions from the codes as SQLite holds
    // them, no value built per row: the whole table in the detail's own
    // order (the filters are not evaluated again), matched to the detail's
    // rows by row id. False when they do not match (another seat wrote in
    // between).
    bool posicionesCrudas(int n)
    {
        motor::Database* base = detalle->database();
        // On a server the row id is the key, which need not be a number.
        if (!base || (base->session() && !base->session()->server().isEmpty()))
            return false;
        QStringList cols{QStringLiteral("c.rowid")};
        for (const Union& u : def.uniones)
            cols << QStringLiteral("c.") + u.campoCodigo;
        try {
            motor::Statement st(*base, QStringLiteral("SELECT %1 FROM %2 c NOT INDEXED")
                                           .arg(cols.join(QStringLiteral(", ")), def.tablaDetalle),
                                def.tablaDetalle);
            const int iFila = columnasDetalle;
            int r = 0;
            qint64 siguiente = n > 0 ? detalle->valueAt(0, iFila).toLongLong() : 0;
            while (r < n && st.step()) {
                if (st.integer(0) != siguiente)
                    continue;   // a row the filters leave out
                for (size_t j = 0; j < maestros.size(); ++j) {
                    const int k = int(j) + 1;
                    if (st.isNull(k))
                        continue;
                    Maestro& m = maestros[j];
                    const QByteArrayView p = st.utf8(k);
                    m.deFila[size_t(r)] = m.porCodigo.busca(p.data(), int(p.size()));
                }
                if (++r < n)
                    siguiente = detalle->valueAt(r, iFila).toLongLong();
            }
            return r == n;
        } catch (const Excepcion&) {
            return false;   // read by value instead
        }
    }

    void posicionesPorValor(int n)
    {
        for (size_t j = 0; j < maestros.size(); ++j) {
            Maestro& m = maestros[j];
            const int iCodigo = detalle->fieldIndex(def.uniones[int(j)].campoCodigo);
            for (int r = 0; r < n; ++r) {
                const QVariant codigo = detalle->valueAt(r, iCodigo);
                const QByteArray u = codigo.toString().toUtf8();
                m.deFila[size_t(r)] = codigo.isNull() ? -1 : m.porCodigo.busca(u.constData(), int(u.size()));
            }
        }
    }

    void carga()
    {
        detalle = consulta(def.sqlDetalle);
        for (auto it = def.parametros.cbegin(); it != def.parametros.cend(); ++it)
            detalle->setParam(it.key(), it.value());
        detalle->open();
        const int n = detalle->recordCount();
        columnasDetalle = detalle->fieldCount() - 1;   // the last one is the row id
        monedas.assign(size_t(columnasDetalle), std::nullopt);
        for (int c = 0; c < columnasDetalle; ++c)
            monedas[size_t(c)] = formatos::moneda(def.tablaDetalle, detalle->field(c)->name());

        // The masters by code, each ranked by name.
        maestros.assign(size_t(def.uniones.size()), {});
        QList<motor::FieldDef> unidas;
        for (int j = 0; j < def.uniones.size(); ++j) {
            const Union& u = def.uniones[j];
            Maestro& m = maestros[size_t(j)];
            // By name as a list sorts it: on the name's sort key index, no sort.
            motor::ListQuery l;
            l.table = u.tabla;
            l.columns = {{{}, QStringLiteral("Codigo"), {}}, {{}, QStringLiteral("Nombre"), {}}};
            l.sort = {QStringLiteral("Nombre")};
            auto porNombre = consulta({});
            porNombre->setList(l);
            porNombre->open();
            const int filasM = porNombre->recordCount();
            m.nombres.reserve(filasM);
            m.rango.reserve(size_t(filasM));
            m.porCodigo.reserva(filasM);
            int rango = -1;
            QVariant anterior;
            for (int i = 0; i < filasM; ++i) {
                const QVariant nombre = porNombre->valueAt(i, 1);
                // The collation's equality is byte equality: a new name, a new rank.
                if (i == 0 || nombre.isNull() != anterior.isNull() || nombre.toString() != anterior.toString())
                    ++rango;
                anterior = nombre;
                m.nombres << nombre;
                m.rango.push_back(rango);
                const QVariant codigo = porNombre->valueAt(i, 0);
                const QByteArray clave = codigo.toString().toUtf8();
                if (!codigo.isNull() && !m.porCodigo.contiene(clave))
                    m.porCodigo.pon(clave, i);
            }
            motor::FieldDef f;
            f.name = u.columna;
            f.type = motor::FieldType::String;
            f.size = porNombre->field(1)->size();
            if (detalle->fieldIndex(u.campoCodigo) < 0)
                throw EDatabaseError(QStringLiteral("El listado no tiene el campo '%1'.").arg(u.campoCodigo));
            m.deFila.assign(size_t(n), -1);
            unidas << f;
        }
        if (!maestros.empty() && !posicionesCrudas(n))
            posicionesPorValor(n);

        // Rows every master joins, in the table's order.
        filas.clear();
        filas.reserve(size_t(n));
        for (int r = 0; r < n; ++r)
            if (std::all_of(maestros.cbegin(), maestros.cend(), [r](const Maestro& m) { return m.deFila[size_t(r)] >= 0; }))
                filas.push_back(r);

        // One numeric key per ORDER BY term and row, then a stable sort.
        std::vector<std::vector<double>> claves;
        for (const QString& termino : def.orden) {
            const QString nombre = sinAlias(termino);
            std::vector<double> k(size_t(n), kNulo);
            int j = -1;
            for (int x = 0; x < def.uniones.size(); ++x)
                if (def.uniones[x].columna.compare(nombre, Qt::CaseInsensitive) == 0)
                    j = x;
            if (j >= 0) {
                const Maestro& m = maestros[size_t(j)];
                for (int r : filas) {
                    const int p = m.deFila[size_t(r)];
                    if (!m.nombres[p].isNull())
                        k[size_t(r)] = m.rango[size_t(p)];
                }
            } else {
                const int c = detalle->fieldIndex(nombre);
                if (c < 0)
                    throw EDatabaseError(QStringLiteral("Orden no admitido en el listado: '%1'.").arg(termino));
                const motor::FieldType t = detalle->field(c)->type();
                if (t == motor::FieldType::String || t == motor::FieldType::Memo) {
                    const QHash<QString, int> rangos = rangosTexto(detalle->field(c)->name());
                    for (int r : filas) {
                        const QVariant v = detalle->valueAt(r, c);
                        if (!v.isNull())
                            k[size_t(r)] = rangos.value(v.toString());
                    }
                } else {
                    for (int r : filas) {
                        const QVariant v = detalle->valueAt(r, c);
                        if (v.isNull())
                            continue;
                        k[size_t(r)] = t == motor::FieldType::Date      ? double(v.toDate().toJulianDay())
                                       : t == motor::FieldType::Boolean ? (v.toBool() ? 1.0 : 0.0)
                                                                        : v.toDouble();
                    }
                }
            }
            claves.push_back(std::move(k));
        }
        std::stable_sort(filas.begin(), filas.end(), [&claves](int a, int b) {
            for (const std::vector<double>& k : claves) {
                const double x = k[size_t(a)], y = k[size_t(b)];
                if (x != y)
                    return x < y;
            }
            return false;
        });

        // Fields: the detail's, then the names joined.
        std::vector<std::unique_ptr<CampoListado>> nuevos;
        for (int i = 0; i < columnasDetalle; ++i) {
            const motor::Field* f = detalle->field(i);
            nuevos.push_back(std::make_unique<CampoListado>(q, i, motor::FieldDef{f->name(), f->type(), f->size(), false}));
        }
        for (int j = 0; j < unidas.size(); ++j)
            nuevos.push_back(std::make_unique<CampoListado>(q, columnasDetalle + j, unidas[j]));
        campos = std::move(nuevos);
    }
};

ListadoCargado::ListadoCargado(QObject* parent) : motor::Dataset(parent), d(new Impl)
{
    d->q = this;
}

ListadoCargado::~ListadoCargado() = default;

void ListadoCargado::setDatabase(motor::Database* db)
{
    close();
    d->db = db;
    d->carpeta.clear();
}

void ListadoCargado::setFolder(const QString& folder)
{
    close();
    d->db = nullptr;
    d->carpeta = folder;
}

void ListadoCargado::setDefinicion(const CargaDefinida& def)
{
    close();
    d->def = def;
}

void ListadoCargado::open()
{
    if (d->abierta)
        return;
    d->carga();
    d->abierta = true;
    placeCursor(0);
    emit stateChanged();
    emit dataReset();
    emit currentChanged();
}

void ListadoCargado::close()
{
    if (!d->abierta)
        return;
    d->abierta = false;
    d->detalle.reset();
    d->maestros.clear();
    d->filas.clear();
    clearCursor();
    emit stateChanged();
    emit dataReset();
}

motor::Dataset::State ListadoCargado::state() const { return d->abierta ? State::Browse : State::Inactive; }

int ListadoCargado::recordCount() const { return d->abierta ? int(d->filas.size()) : 0; }

int ListadoCargado::fieldCount() const { return int(d->campos.size()); }

motor::Field* ListadoCargado::field(int index) const
{
    return index >= 0 && index < int(d->campos.size()) ? d->campos[size_t(index)].get() : nullptr;
}

QVariant ListadoCargado::valueAt(int row, int fieldIndex) const
{
    if (!d->abierta || row < 0 || row >= int(d->filas.size()))
        return {};
    const int fila = d->filas[size_t(row)];
    if (fieldIndex < d->columnasDetalle) {
        if (const auto& m = d->monedas[size_t(fieldIndex)])
            return formatos::redondeaDinero(d->detalle->valueAt(fila, fieldIndex), *m);
        return d->detalle->valueAt(fila, fieldIndex);
    }
    const Impl::Maestro& m = d->maestros[size_t(fieldIndex - d->columnasDetalle)];
    return m.nombres[m.deFila[size_t(fila)]];
}

bool ListadoCargado::locate(const QString& campo, const QVariant& valor, int opciones)
{
    const int c = fieldIndex(campo);
    if (c < 0)
        throw EDatabaseError(QStringLiteral("No se encuentra el campo '%1'.").arg(campo));
    const auto cs = (opciones & CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString buscado = valor.toString();
    for (int r = 0; r < recordCount(); ++r) {
        const QVariant v = valueAt(r, c);
        if (v.isNull() || valor.isNull()) {
            if (v.isNull() && valor.isNull()) {
                setRecNo(r);
                return true;
            }
            continue;
        }
        const QString t = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
        if ((opciones & PartialKey) ? t.startsWith(buscado, cs) : t.compare(buscado, cs) == 0) {
            setRecNo(r);
            return true;
        }
    }
    return false;
}

void ListadoCargado::refresh()
{
    if (!d->abierta)
        return;
    const int antes = cursorRow();
    d->abierta = false;
    open();
    placeCursor(antes);
    emit currentChanged();
}

qint64 ListadoCargado::memoryBytes() const
{
    if (!d->abierta)
        return 0;
    qint64 b = d->detalle->memoryBytes() + qint64(d->filas.capacity() * sizeof(int));
    for (const Impl::Maestro& m : d->maestros)
        b += qint64(m.deFila.capacity() + m.rango.capacity()) * qint64(sizeof(int)) + m.nombres.size() * 64
             + m.porCodigo.size() * 48;
    return b;
}

// The current record's values once read: a listing written to a file reads
// each value twice (the page layout and the spreadsheet), and building one
// from the source costs far more than a copy. Forgotten whenever the source
// moves or changes.
struct ValoresFila {
    quint32 vuelta = 1;                 // the current record's turn
    std::vector<quint32> leido;         // by column: the turn its value was read in
    std::vector<QVariant> valores;
    void olvida() { ++vuelta; }
};

// A column of the source, its value rounded when the column holds money.
// Looked up by index on every read: the source makes its fields anew when it
// opens, and the report engine keeps these.
class CampoRedondeado final : public motor::Field {
public:
    CampoRedondeado(const motor::Dataset* fuente, int indice, std::optional<Moneda> moneda, ValoresFila* fila)
        : m_fuente(fuente), m_indice(indice), m_moneda(moneda), m_fila(fila) {}
    QString name() const override { return origen()->name(); }
    motor::FieldType type() const override { return origen()->type(); }
    int size() const override { return origen()->size(); }
    bool required() const override { return false; }
    bool isLookup() const override { return false; }
    QVariant value() const override
    {
        ValoresFila& f = *m_fila;
        const size_t i = size_t(m_indice);
        if (i < f.leido.size() && f.leido[i] == f.vuelta)
            return f.valores[i];
        if (i >= f.leido.size()) {
            f.leido.resize(i + 1, 0);
            f.valores.resize(i + 1);
        }
        QVariant& v = f.valores[i];
        v = m_moneda ? formatos::redondeaDinero(origen()->value(), *m_moneda) : origen()->value();
        f.leido[i] = f.vuelta;
        return v;
    }
    bool isNull() const override
    {
        const ValoresFila& f = *m_fila;
        const size_t i = size_t(m_indice);
        if (i < f.leido.size() && f.leido[i] == f.vuelta)
            return f.valores[i].isNull();
        return origen()->isNull();
    }
    void setValue(const QVariant&) override
    {
        throw EDatabaseError(QStringLiteral("El campo '%1' es de solo lectura: la consulta no se puede modificar.")
                                 .arg(name()));
    }
    QVariant redondea(const QVariant& v) const { return m_moneda ? formatos::redondeaDinero(v, *m_moneda) : v; }

private:
    motor::Field* origen() const { return m_fuente->field(m_indice); }
    const motor::Dataset* m_fuente;
    int m_indice;
    std::optional<Moneda> m_moneda;
    ValoresFila* m_fila;
};

struct ListadoRedondeado::Impl {
    QPointer<motor::Dataset> fuente;
    QString tabla;
    std::vector<std::unique_ptr<CampoRedondeado>> campos;
    ValoresFila fila;

    // One wrapper per column of the source, made when first asked for and
    // kept while the source keeps the column's name.
    CampoRedondeado* campo(int i)
    {
        if (!fuente || i < 0 || i >= fuente->fieldCount())
            return nullptr;
        if (campos.size() < size_t(fuente->fieldCount()))
            campos.resize(size_t(fuente->fieldCount()));
        auto& c = campos[size_t(i)];
        if (!c)
            c = std::make_unique<CampoRedondeado>(fuente, i, formatos::moneda(tabla, fuente->field(i)->name()), &fila);
        return c.get();
    }
};

ListadoRedondeado::ListadoRedondeado(motor::Dataset* fuente, const QString& tabla, QObject* parent)
    : motor::Dataset(parent), d(new Impl)
{
    d->fuente = fuente;
    d->tabla = tabla;
    connect(fuente, &motor::Dataset::stateChanged, this, [this] {
        d->fila.olvida();
        emit stateChanged();
    });
    connect(fuente, &motor::Dataset::currentChanged, this, [this] {
        d->fila.olvida();
        emit currentChanged();
    });
    connect(fuente, &motor::Dataset::dataReset, this, [this] {
        // Another statement may bring other columns at the same places.
        d->fila.olvida();
        d->campos.clear();
        emit dataReset();
    });
}

ListadoRedondeado::~ListadoRedondeado() = default;

void ListadoRedondeado::open()
{
    d->fila.olvida();
    d->fuente->open();
}
void ListadoRedondeado::close()
{
    d->fila.olvida();
    d->fuente->close();
}
motor::Dataset::State ListadoRedondeado::state() const { return d->fuente ? d->fuente->state() : State::Inactive; }
void ListadoRedondeado::first()
{
    d->fila.olvida();
    d->fuente->first();
}
void ListadoRedondeado::next()
{
    d->fila.olvida();
    d->fuente->next();
}
void ListadoRedondeado::prior()
{
    d->fila.olvida();
    d->fuente->prior();
}
void ListadoRedondeado::last()
{
    d->fila.olvida();
    d->fuente->last();
}
bool ListadoRedondeado::eof() const { return !d->fuente || d->fuente->eof(); }
bool ListadoRedondeado::bof() const { return !d->fuente || d->fuente->bof(); }
int ListadoRedondeado::recordCount() const { return d->fuente ? d->fuente->recordCount() : 0; }
int ListadoRedondeado::recNo() const { return d->fuente ? d->fuente->recNo() : -1; }
void ListadoRedondeado::setRecNo(int row)
{
    d->fila.olvida();
    d->fuente->setRecNo(row);
}
int ListadoRedondeado::fieldCount() const { return d->fuente ? d->fuente->fieldCount() : 0; }
motor::Field* ListadoRedondeado::field(int index) const { return d->campo(index); }

QVariant ListadoRedondeado::valueAt(int row, int fieldIndex) const
{
    const CampoRedondeado* c = d->campo(fieldIndex);
    return c ? c->redondea(d->fuente->valueAt(row, fieldIndex)) : QVariant();
}

bool ListadoRedondeado::locate(const QString& campo, const QVariant& valor, int opciones)
{
    d->fila.olvida();
    return d->fuente->locate(campo, valor, opciones);
}

void ListadoRedondeado::refresh()
{
    d->fila.olvida();
    d->fuente->refresh();
}
qint64 ListadoRedondeado::memoryBytes() const { return d->fuente ? d->fuente->memoryBytes() : 0; }

bool columnaEntera(const QStringList& sqlListado, const QVariantMap& parametros,
                   const std::function<void(motor::Query&)>& apunta, const QString& campo)
{
    QStringList sql = sqlListado;
    if (sql.last().trimmed().startsWith(QLatin1String("ORDER BY"), Qt::CaseInsensitive))
        sql.removeLast();
    // A plain name unquoted: both engines match it regardless of case (the
    // server gives its columns in lower case, the files as declared).
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString columna = simple.match(campo).hasMatch()
        ? campo
        : QLatin1Char('"') + QString(campo).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    static const QRegularExpression desde(QStringLiteral("^FROM\\s+([A-Za-z_][A-Za-z0-9_]*)(\\s+c\\b)?"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = desde.match(sql.value(1));
    // A server has no row ids to read by ranges: there the statement runs
    // whole. A query given only a folder learns its database when it opens,
    // so the mode is asked of one that has.
    motor::Query sonda;
    apunta(sonda);
    sonda.addLine(QStringLiteral("SELECT 1"));
    sonda.open();
    const motor::Database* base = sonda.database();
    const bool enServidor = base && base->session() && !base->session()->server().isEmpty();
    const bool porTramos = m.hasMatch() && !enServidor;
    if (porTramos) {
        // Read by row id: through a filter's index every range would scan it all.
        sql[1].insert(m.capturedEnd(0), QStringLiteral(" NOT INDEXED"));
        sql[0] += m.captured(2).isEmpty() ? QStringLiteral(", rowid AS _fila") : QStringLiteral(", c.rowid AS _fila");
    }
    sql.prepend(QStringLiteral("SELECT 1 FROM ("));
    sql << QStringLiteral(") t WHERE %1 <> round(%1)").arg(columna)
               + (porTramos ? QStringLiteral(" AND _fila > :_desde AND _fila <= :_hasta") : QString())
               + QStringLiteral(" LIMIT 1");
    qint64 inicio = std::numeric_limits<qint64>::min();
    for (;;) {
        qint64 fin = std::numeric_limits<qint64>::max();
        bool ultimo = true;
        if (porTramos) {
            motor::Query corte;
            apunta(corte);
            corte.addLine(QStringLiteral("SELECT rowid FROM %1 WHERE rowid > :d ORDER BY rowid LIMIT 1 OFFSET 4095")
                              .arg(m.captured(1)));
            corte.setParam(QStringLiteral("d"), inicio);
            corte.open();
            if (!corte.isEmpty()) {
                fin = corte.field(0)->value().toLongLong();
                ultimo = false;
            }
        }
        motor::Query h;
        apunta(h);
        h.setSql(sql);
        for (auto it = parametros.cbegin(); it != parametros.cend(); ++it)
            h.setParam(it.key(), it.value());
        if (porTramos) {
            h.setParam(QStringLiteral("_desde"), inicio);
            h.setParam(QStringLiteral("_hasta"), fin);
        }
        h.open();
        if (!h.isEmpty())
            return false;
        if (ultimo)
            return true;
        inicio = fin;
    }
}

} // namespace informes
