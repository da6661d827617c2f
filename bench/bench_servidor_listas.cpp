// The sales list on a PostgreSQL server: the first screen of the paged list
// (open, the row count estimate, every value of the screen read) and the next page
// read by keyset, through motor::Query, against raw libpq running the same
// statements on the same server in the same run, interleaved; and a sale
// accepted as its edit window posts it, against a raw INSERT of the same row. The demo
// folder is migrated (provenda-datos migra) into a throwaway database of a
// throwaway cluster on this machine (tests/servidor/pg-temporal.sh) unless
// --pg names a server.
//
//   bench_servidor_listas [--escala 20|200|2000] [--rondas N] [--pg CONEXION [--conserva]]
//       copies /work/bench-datos/escala<N> first and never opens it in place
//   bench_servidor_listas --corto   the demo at scale 2, one round (CTest)
#include "BancoServidor.h"
#include "Medida.h"

#include "core/EstadoAplicacion.h"
#include "data/Modos.h"
#include "engine/Motor.h"
#include "engine/Servidor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kPantalla = 40;   // rows of a screen of the list window

using medida::carga;
using medida::mediana;

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// Raw libpq: one statement, every value of its rows touched as text.
qint64 crudo(PGconn* c, const QByteArray& sql, const std::vector<QByteArray>& valores = {})
{
    std::vector<const char*> v;
    for (const QByteArray& x : valores)
        v.push_back(x.constData());
    PGresult* r = PQexecParams(c, sql.constData(), int(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s\n%s\n", PQresultErrorMessage(r), sql.constData());
        std::exit(1);
    }
    qint64 bytes = 0;
    for (int f = 0; f < PQntuples(r); ++f)
        for (int k = 0; k < PQnfields(r); ++k)
            bytes += PQgetlength(r, f, k) + (PQgetvalue(r, f, k)[0] != 0);
    PQclear(r);
    return bytes;
}

// Every value of rows [desde, hasta) of a query, as a grid reads them.
qint64 lee(motor::Query& q, int desde, int hasta)
{
    qint64 n = 0;
    for (int f = desde; f < hasta; ++f)
        for (int k = 0; k < q.fieldCount(); ++k)
            n += q.valueAt(f, k).isNull() ? 0 : 1;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool corto = args.removeAll(QStringLiteral("--corto")) > 0;
    const bool conserva = args.removeAll(QStringLiteral("--conserva")) > 0;   // leaves the database for a look at its plans
    auto opcion = [&](const QString& n) {
        const int i = args.indexOf(n);
        if (i < 0 || i + 1 >= args.size())
            return QString();
        const QString v = args.at(i + 1);
        args.remove(i, 2);
        return v;
    };
    const QString escalaTexto = opcion(QStringLiteral("--escala"));
    const int escala = corto ? 2 : escalaTexto.isEmpty() ? 200 : std::max(1, escalaTexto.toInt());
    const QString rondasTexto = opcion(QStringLiteral("--rondas"));
    QString admin = opcion(QStringLiteral("--pg"));
    if (!args.isEmpty()) {
        std::fprintf(stderr, "Uso: bench_servidor_listas [--corto] [--escala N] [--rondas N] [--pg CONEXION [--conserva]]\n");
        return 2;
    }
    const int rondas = corto ? 1 : rondasTexto.isEmpty() ? (escala >= 2000 ? 3 : 5) : std::max(1, rondasTexto.toInt());

    BancoServidor banco;
    if (!banco.prepara("bench_servidor_listas", corto, escala, QString(), admin))
        return 1;
    admin = banco.admin;
    const QString& maestra = banco.maestra;
    int fallo = 0;
    try {
        int codigo = 1;
        const QString cadena = banco.migraA(QStringLiteral("bench_listas"), &codigo);

        motor::Session s(QStringLiteral("bench"));
        s.setServer(cadena, maestra);
        motor::Database db(&s, QStringLiteral("emp"));
        db.setPath(maestra + QLatin1Char('/') + servidor::esquemaEmpresa(codigo));   // the folder standing for its schema
        db.open();

        // The sales list as its window opens it: every column with the
        // masters' names, by code.
        motor::ListQuery lista = modos::consultaUnida(QStringLiteral("venta"),
                                                      modos::ConComercial | modos::ConCliente | modos::ConAparato);
        lista.sort = {QStringLiteral("Codigo")};
        const motor::interno::SqlListaServidor sql(lista);
        const QString orden = sql.terminos.join(QStringLiteral(", "));
        const QByteArray primera = QStringLiteral("SELECT * FROM (%1) s ORDER BY %2 LIMIT %3").arg(sql.interior, orden).arg(kPantalla).toUtf8();
        // The list has no filter: its count on screen is the server's estimate
        // of the sales (the exact count follows in the background).
        const QByteArray conteo = QStringLiteral("SELECT reltuples::bigint FROM pg_class WHERE oid = to_regclass('%1.venta')")
                                      .arg(servidor::esquemaEmpresa(codigo))
                                      .toUtf8();
        const QByteArray pagina = QStringLiteral("SELECT * FROM (%1) s WHERE _k0 >= $1 AND (_k0 > $2 OR _k0 IS NULL OR (_k0 = $3 AND _fila > $4)) "
                                                 "ORDER BY %2 LIMIT %3")
                                      .arg(sql.interior, orden)
                                      .arg(kPantalla)
                                      .toUtf8();
        servidor::Conexion raw(cadena);
        raw.ejecutaTexto(QStringLiteral("SET search_path TO ") + servidor::esquemaEmpresa(codigo));

        std::vector<double> tPrimera, tCrudaPrimera, tPagina, tCrudaPagina;
        double frio = -1, frioCrudo = -1;
        int filas = 0;
        for (int r = 0; r < rondas + 1; ++r) {   // round 0 is the cold one, reported apart
            QElapsedTimer t;
            motor::Query q;
            q.setDatabase(&db);
            q.setWindowed(kPantalla);
            q.setList(lista);
            t.start();
            q.open();
            lee(q, 0, std::min(kPantalla, q.recordCount()));
            const double a = ms(t);
            filas = q.recordCount();
            // The same statements, raw.
            t.start();
            crudo(raw.get(), primera);
            crudo(raw.get(), conteo);
            const double b = ms(t);
            // The next screen, by keyset from the last row of the first.
            const QByteArray ultima = q.valueAt(kPantalla - 1, q.fieldIndex(QStringLiteral("Codigo"))).toString().toUtf8();
            t.start();
            lee(q, kPantalla, std::min(2 * kPantalla, q.recordCount()));
            const double c = ms(t);
            t.start();
            crudo(raw.get(), pagina, {ultima, ultima, ultima, ultima});
            const double d = ms(t);
            if (r == 0) {
                frio = a;
                frioCrudo = b;
            } else {
                tPrimera.push_back(a);
                tCrudaPrimera.push_back(b);
                tPagina.push_back(c);
                tCrudaPagina.push_back(d);
            }
            std::printf("  ronda %d: primera pantalla %.2f ms (libpq %.2f), página %.2f ms (libpq %.2f); carga %s\n", r, a, b, c,
                        d, qPrintable(carga()));
            std::fflush(stdout);
        }
        if (filas <= 0) {
            std::fprintf(stderr, "La lista de ventas está vacía\n");
            fallo = 1;
        }
        std::printf("\n| ventas | medida | motor::Query | libpq, mismas sentencias | razón | carga |\n|---|---|---|---|---|---|\n");
        std::printf("| %d | primera pantalla en frío | %.2f ms | %.2f ms | %.2fx | %s |\n", filas, frio, frioCrudo,
                    frio / std::max(frioCrudo, 1e-6), qPrintable(carga()));
        std::printf("| %d | primera pantalla (mediana de %d) | %.2f ms | %.2f ms | %.2fx | %s |\n", filas, rondas,
                    mediana(tPrimera), mediana(tCrudaPrimera), mediana(tPrimera) / std::max(mediana(tCrudaPrimera), 1e-6),
                    qPrintable(carga()));
        std::printf("| %d | página siguiente (mediana de %d) | %.2f ms | %.2f ms | %.2fx | %s |\n", filas, rondas, mediana(tPagina),
                    mediana(tCrudaPagina), mediana(tPagina) / std::max(mediana(tCrudaPagina), 1e-6), qPrintable(carga()));

        // A sale accepted as its edit window posts it: insert, the fields,
        // postWithNextKey (the code read by the insert itself); its post
        // alone under a code given; the next code read by a motor::Query
        // as the window did before; against raw libpq running the same
        // row's INSERT (its own commit) and the SELECT max.
        motor::Table venta;
        venta.setDatabase(&db);
        venta.setTableName(QStringLiteral("Venta"));
        venta.loadOnlyKey(QVariant());
        venta.open();
        const QList<motor::FieldDef> campos = venta.fieldDefs();
        QStringList columnas, marcas;
        for (const motor::FieldDef& f : campos) {
            columnas << f.name.toLower();
            marcas << QLatin1Char('$') + QString::number(columnas.size());
        }
        const QByteArray inserta = QStringLiteral("INSERT INTO venta (%1) VALUES (%2)")
                                       .arg(columnas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")))
                                       .toUtf8();
        auto nueva = [&venta] {
            venta.append();
            venta.fieldByName(QStringLiteral("Fecha"))->setValue(QDate(2026, 12, 1));
            venta.fieldByName(QStringLiteral("CodigoCliente"))->setValue(QStringLiteral("0001"));
            venta.fieldByName(QStringLiteral("CodigoComercial"))->setValue(QStringLiteral("0001"));
            venta.fieldByName(QStringLiteral("CodigoAparato"))->setValue(QStringLiteral("0001"));
            venta.fieldByName(QStringLiteral("Importe"))->setValue(99000.0);
            venta.fieldByName(QStringLiteral("Cobrada"))->setValue(false);
        };
        std::vector<double> tAlta, tPost, tMax, tCrudaMax, tCruda;
        const int altas = corto ? 3 : 21;
        for (int r = 0; r < altas; ++r) {
            QElapsedTimer t;
            t.start();
            nueva();
            venta.postWithNextKey();
            const double alta = ms(t);
            const qint64 codigo = venta.fieldByName(QStringLiteral("Codigo"))->value().toLongLong();
            t.start();
            nueva();
            venta.fieldByName(QStringLiteral("Codigo"))->setValue(codigo + 1);
            venta.post();
            const double post = ms(t);
            t.start();
            {
                motor::Query m;
                m.setDatabase(&db);
                m.setSql({QStringLiteral("SELECT max(Codigo) C FROM Venta")});
                m.open();
                if (m.fieldByName(QStringLiteral("C"))->value().toLongLong() != codigo + 1) {
                    std::fprintf(stderr, "El código siguiente no es el esperado\n");
                    fallo = 1;
                }
            }
            const double maximo = ms(t);
            t.start();
            crudo(raw.get(), "SELECT max(codigo) c FROM venta");
            const double crudaMax = ms(t);
            // The same row, raw, under the code after.
            std::vector<QByteArray> valores;
            std::vector<const char*> v;
            for (int k = 0; k < campos.size(); ++k) {
                QVariant x = venta.field(k)->value();
                if (campos[k].name.compare(QLatin1String("Codigo"), Qt::CaseInsensitive) == 0)
                    x = codigo + 2;
                valores.push_back(x.isNull()                              ? QByteArray()
                                  : x.typeId() == QMetaType::Bool         ? QByteArray(x.toBool() ? "true" : "false")
                                  : x.typeId() == QMetaType::QDate        ? x.toDate().toString(Qt::ISODate).toUtf8()
                                  : x.typeId() == QMetaType::Double       ? QByteArray::number(x.toDouble(), 'f', 2)
                                                                          : x.toString().toUtf8());
            }
            for (int k = 0; k < campos.size(); ++k)
                v.push_back(venta.field(k)->value().isNull() ? nullptr : valores[size_t(k)].constData());
            t.start();
            PGresult* res = PQexecParams(raw.get(), inserta.constData(), int(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
            const double cruda = ms(t);
            if (PQresultStatus(res) != PGRES_COMMAND_OK) {
                std::fprintf(stderr, "%s\n", PQresultErrorMessage(res));
                PQclear(res);
                fallo = 1;
                break;
            }
            PQclear(res);
            tAlta.push_back(alta);
            tPost.push_back(post);
            tMax.push_back(maximo);
            tCrudaMax.push_back(crudaMax);
            tCruda.push_back(cruda);
        }
        venta.close();
        std::printf("\n| ventas | medida | motor | libpq, misma sentencia | razón | carga |\n|---|---|---|---|---|---|\n");
        std::printf("| %d | aceptar una venta: postWithNextKey, como la ventana (mediana de %d) | %.3f ms | %.3f ms (INSERT y su COMMIT) | %.2fx | %s |\n",
                    filas, altas, mediana(tAlta), mediana(tCruda), mediana(tAlta) / std::max(mediana(tCruda), 1e-6),
                    qPrintable(carga()));
        std::printf("| %d | su post solo, con el código dado (Table insert, campos, post) | %.3f ms | %.3f ms (INSERT y su COMMIT) | %.2fx | %s |\n",
                    filas, mediana(tPost), mediana(tCruda), mediana(tPost) / std::max(mediana(tCruda), 1e-6), qPrintable(carga()));
        std::printf("| %d | código siguiente por motor::Query (SELECT max) | %.3f ms | %.3f ms (el mismo SELECT) | %.2fx | %s |\n",
                    filas, mediana(tMax), mediana(tCrudaMax), mediana(tMax) / std::max(mediana(tCrudaMax), 1e-6), qPrintable(carga()));
        db.close();
        s.close();
        if (!conserva)
            servidor::Conexion(admin).ejecutaTexto(QStringLiteral("DROP DATABASE IF EXISTS bench_listas WITH (FORCE)"));
    } catch (const Excepcion& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.mensaje()));
        fallo = 1;
    }
    return fallo;
}
