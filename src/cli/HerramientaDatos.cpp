/*
 * Carries out the data tool's commands: creating an empty master folder with its tables and first
 * administrator, loading a generated demonstration company, opening a data source on a folder or a
 * server, and backup and restore of one company. Demonstration data come from a seeded generator
 * drawn in a fixed order, so the same seed and scale give the same rows. Each table is written
 * through Carga in its own transaction into a staging folder, which replaces the company folder
 * only once complete. abreOrigen makes its session the default one and stores it in the returned
 * Origen; the shared SeatOrigen gives the previous default back and closes the session when the
 * last copy goes.
 */
#include "cli/HerramientaDatos.h"

#include "core/Dinero.h"
#include "core/Errores.h"
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "core/Utilidades.h"
#include "data/Claves.h"
#include "data/Esquema.h"
#include "engine/Motor.h"
#include "liquidacion/Liquidacion.h"
#include "platform/Plataforma.h"
#include "servidor/Conexion.h"
#include "servidor/EsquemaServidor.h"
#include "tools/CopiaSeguridad.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QVariant>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace herramienta {

// Code, name, type and password of each demo user; an empty password is stored as null by
// anadeUsuario. demo adds them only to a master folder whose Usuario table is empty.
const UsuarioDemo UsuariosDemo[5] = {
    {"CON", "Consulta", "Consulta", "consulta"},
    {"MOD", "María del Carmen Ortega", "Consulta/Modific.", "modifica"},
    {"LIS", "Listados", "Listados", ""},
    {"RES", "Restringido", "Restringido", ""},
    {"TOT", "Totales", "Totales", "totales"},
};

namespace {

// Pesetas per euro, used for every converted twin amount and stored in the company record.
constexpr double Cambio = PesetasPorEuro;

// Absolute, cleaned path ending in '/', so table and folder names can be appended directly.
// cleanPath drops a trailing slash except on a root, which already ends in one.
QString conBarra(const QString& carpeta)
{
    QString c = QDir::cleanPath(QDir(carpeta).absolutePath());
    return c.endsWith(QLatin1Char('/')) ? c : c + QLatin1Char('/');
}

// Master or template tables already in the folder (names compared without case).
QStringList tablasPresentes(const QString& base)
{
    // Template tables are listed with the templates folder in front, so the refusal message in
    // crear says where each one was found.
    QStringList r;
    for (const QString& n : esquema::tablasMaestras()) {
        const esquema::Tabla& t = esquema::tabla(n);
        if (esquema::existeFichero(base, t))
            r << QFileInfo(esquema::rutaFichero(base, t)).fileName();
    }
    const QString plantillas = base + esquema::CarpetaPlantillas;
    for (const QString& n : esquema::tablasEmpresa()) {
        const esquema::Tabla& t = esquema::tabla(n);
        if (esquema::existeFichero(plantillas, t))
            r << esquema::CarpetaPlantillas + QLatin1Char('/') + QFileInfo(esquema::rutaFichero(plantillas, t)).fileName();
    }
    return r;
}

// Appends one active user to the Usuario table of base. The password is stored as claves::hash of
// the text, or null when empty, and every type except "Administrador" gets Consulta set.
void anadeUsuario(const QString& base, const QString& codigo, const QString& nombre, const QString& tipo,
                  const QString& clave)
{
    motor::Table t;
    t.setFolder(base);
    t.setTableName(esquema::tabla(QStringLiteral("Usuario")).fichero);
    t.open();
    t.insert();
    t.fieldByName(QStringLiteral("Codigo"))->setValue(codigo);
    t.fieldByName(QStringLiteral("Nombre"))->setValue(nombre);
    t.fieldByName(QStringLiteral("Tipo"))->setValue(tipo);
    t.fieldByName(QStringLiteral("Clave"))->setValue(clave.isEmpty() ? QVariant() : QVariant(claves::hash(clave)));
    t.fieldByName(QStringLiteral("Activo"))->setValue(true);
    t.fieldByName(QStringLiteral("Consulta"))->setValue(tipo != QLatin1String("Administrador"));
    t.post();
    t.close();
}

// ---------------------------------------------------------------------------
// Deterministic generator (splitmix64): the same code and scale give the same data.
class Azar {
public:
    // The whole sequence depends only on the seed; each call to siguiente advances the state once.
    explicit Azar(quint64 semilla) : m_s(semilla) {}
    quint64 siguiente()
    {
        quint64 z = (m_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Inclusive range by remainder: entero(1, 100) gives 1 to 100. Needs hasta ≥ desde, otherwise
    // the divisor is zero or wraps.
    int entero(int desde, int hasta) { return desde + int(siguiente() % quint64(hasta - desde + 1)); }
    // True for draws 1 to porCiento: probabilidad(25) holds on 25 of the 100 values.
    bool probabilidad(int porCiento) { return entero(1, 100) <= porCiento; }
    // Picks an element by remainder over the array's size, deduced from the array type; the array
    // must not be empty.
    template <typename T, size_t N> const T& de(const T (&lista)[N]) { return lista[siguiente() % N]; }
    // n decimal digits drawn one by one; leading zeros are kept, so the length is always n.
    QString digitos(int n)
    {
        QString r;
        for (int i = 0; i < n; ++i)
            r += QChar(u'0' + entero(0, 9));
        return r;
    }
private:
    quint64 m_s;
};

// Every pick from these lists goes through Azar, so adding, removing or reordering an entry
// changes all the data generated after the first pick that touches it.
const char* const Nombres[] = {
    "Antonio", "José", "Manuel", "Francisco", "Juan", "David", "Javier", "Daniel", "Carlos", "Miguel",
    "Rafael", "Pedro", "Ángel", "Alejandro", "Fernando", "Luis", "Sergio", "Pablo", "Jorge", "Alberto",
    "María", "Carmen", "Josefa", "Isabel", "Ana", "Dolores", "Pilar", "Teresa", "Rosa", "Laura",
    "Cristina", "Marta", "Lucía", "Mercedes", "Elena", "Inmaculada", "Concepción", "Nuria", "Begoña", "Amparo"};
const char* const Apellidos[] = {
    "García", "Fernández", "González", "Rodríguez", "López", "Martínez", "Sánchez", "Pérez", "Gómez", "Martín",
    "Jiménez", "Ruiz", "Hernández", "Díaz", "Moreno", "Álvarez", "Muñoz", "Romero", "Alonso", "Gutiérrez",
    "Navarro", "Torres", "Domínguez", "Vázquez", "Ramos", "Gil", "Ramírez", "Serrano", "Blanco", "Molina",
    "Castro", "Ortiz", "Rubio", "Marín", "Sanz", "Núñez", "Iglesias", "Medina", "Garrido", "Cortés",
    "Castillo", "Santos", "Lozano", "Guerrero", "Cano", "Prieto", "Méndez", "Cruz", "Calvo", "Peña",
    "Ferrer", "Pastor", "Soler", "Vidal", "Esteve", "Ibáñez", "Carrasco", "Zurita", "Orozco", "Monzó"};
// cp is a base postal code to which up to 20 is added; the prefix's length decides how many digits
// telefonoFijo adds.
struct Lugar { const char* poblacion; const char* provincia; int cp; const char* prefijo; };
const Lugar Lugares[] = {
    {"Valencia", "Valencia", 46001, "96"}, {"Torrent", "Valencia", 46900, "96"}, {"Gandia", "Valencia", 46700, "96"},
    {"Sagunto", "Valencia", 46500, "96"}, {"Xàtiva", "Valencia", 46800, "96"}, {"Paterna", "Valencia", 46980, "96"},
    {"Alzira", "Valencia", 46600, "96"}, {"Alicante", "Alicante", 3001, "96"}, {"Elche", "Alicante", 3201, "96"},
    {"Benidorm", "Alicante", 3500, "96"}, {"Alcoy", "Alicante", 3801, "96"}, {"Orihuela", "Alicante", 3300, "96"},
    {"Castellón de la Plana", "Castellón", 12001, "964"}, {"Vila-real", "Castellón", 12540, "964"},
    {"Murcia", "Murcia", 30001, "968"}, {"Cartagena", "Murcia", 30201, "968"}, {"Lorca", "Murcia", 30800, "968"},
    {"Albacete", "Albacete", 2001, "967"}, {"Cuenca", "Cuenca", 16001, "969"}, {"Teruel", "Teruel", 44001, "978"}};
const char* const Calles[] = {
    "C/ Mayor", "Avda. del Puerto", "C/ San Vicente", "Plaza de la Reina", "C/ Colón", "Avda. Blasco Ibáñez",
    "C/ de la Paz", "C/ Jorge Juan", "Avda. de Aragón", "C/ Cervantes", "C/ Sagasta", "Avda. Alfonso X el Sabio",
    "C/ Reyes Católicos", "C/ San Francisco", "Paseo de la Alameda", "C/ Maestro Serrano", "C/ del Mar",
    "Avda. de la Constitución", "C/ Virgen del Carmen", "C/ Doctor Fleming"};
// Two empty entries make an address with no floor twice as likely as any one floor.
const char* const Pisos[] = {"", "", ", bajo", ", 1º", ", 2º A", ", 3º B", ", 4º izda.", ", 5º dcha.", ", 6º C"};
const char* const Dominios[] = {"terra.es", "telefonica.net", "hotmail.com", "ya.com", "wanadoo.es", "ono.com"};
const char* const FormasPago[] = {"Contado", "Financiado 12 meses", "Financiado 24 meses", "Recibo domiciliado",
                                  "Transferencia bancaria", "Talón a 30 días"};
const char* const TiposCobro[] = {"Efectivo", "Talón", "Transferencia", "Recibo domiciliado", "Pagaré"};
const char* const Gastos[] = {"Kilometraje", "Dietas", "Teléfono móvil", "Hotel", "Peaje de autopista",
                              "Aparcamiento", "Material de demostración", "Comida con cliente", "Gasolina"};
const char* const Extras[] = {"Incentivo campaña de verano", "Premio al mejor vendedor del mes",
                              "Incentivo campaña de Navidad", "Bonificación por captación de clientes",
                              "Ayuda para vehículo", "Compensación por formación"};
// Four-digit bank entity codes taken as the first part of each generated account.
const char* const Bancos[] = {"0049", "0182", "2100", "0075", "2077", "2090", "0081", "3058"};
// Kinds of companies among the clients, with the letter of their CIF.
struct Sociedad { const char* nombre; char letra; };
// %1 is filled with the client's first surname, and the letter starts the client's CIF.
const Sociedad Sociedades[] = {{"Instalaciones %1, S.L.", 'B'}, {"Hostal %1, S.L.", 'B'}, {"Talleres %1, S.L.", 'B'},
                               {"Comunidad de Propietarios %1", 'H'}, {"Construcciones %1, S.A.", 'A'}};

// venta, compra and comision are in pesetas; plus marks the items whose sales count towards the
// bonus steps.
struct Aparato { const char* nombre; int venta, compra, comision; bool plus; };
const Aparato Catalogo[] = {
    {"Purificador de agua por ósmosis inversa", 295000, 120000, 45000, true},
    {"Descalcificador doméstico 25 l", 245000, 98000, 35000, true},
    {"Filtro de agua de encimera", 49900, 18000, 7500, false},
    {"Aspirador centralizado", 389000, 160000, 60000, true},
    {"Robot de cocina multifunción", 159000, 62000, 24000, true},
    {"Colchón viscoelástico 150x190", 185000, 70000, 28000, false},
    {"Aire acondicionado split 3000 frigorías", 210000, 115000, 25000, false},
    {"Bomba de calor 4500 frigorías", 320000, 180000, 38000, true},
    {"Alarma con conexión a central", 125000, 45000, 20000, false},
    {"Ionizador de aire", 89000, 30000, 14000, false},
    {"Batería de cocina de acero inoxidable 18/10", 139000, 40000, 22000, true},
    {"Enciclopedia ilustrada (20 tomos)", 119000, 45000, 18000, false},
    {"Termo eléctrico 80 l", 69000, 34000, 9000, false},
    {"Placa solar térmica", 450000, 260000, 55000, true},
    {"Deshumidificador 20 l/día", 59000, 26000, 8500, false},
    {"Radiador de aceite 2000 W", 29900, 12000, 4500, false},
    {"Máquina de coser electrónica", 99000, 41000, 15000, false},
    {"Sillón relax con masaje", 175000, 72000, 26000, true},
    {"Cama articulada eléctrica", 265000, 120000, 40000, true},
    {"Olla a presión rápida 6 l", 24900, 9000, 3500, false},
    {"Lavavajillas integrable", 95000, 60000, 9000, false},
    {"Vaporeta limpiadora", 39900, 15000, 6000, false},
    {"Equipo de música con CD", 45000, 25000, 5000, false},
    {"Televisor 28 pulgadas pantalla plana", 89000, 55000, 8000, false}};

// desde and hasta bound the number of sales per period for a step, with 9999 standing for no upper
// limit; importe is in pesetas.
struct Plus { const char* nombre; int desde, hasta, importe; };
// Steps of sales with Plus per quarter, and one bonus for steady sellers that
// adds to them; a representative of the demo sells about four a quarter.
const Plus Pluses[] = {{"Tramo 3-5", 3, 5, 15000},           {"Tramo 6-9", 6, 9, 35000},
                       {"Tramo 10-19", 10, 19, 80000},       {"Tramo 20-29", 20, 29, 150000},
                       {"Tramo 30 o más", 30, 9999, 250000}, {"Plus de constancia (5 o más)", 5, 9999, 10000}};

// Chosen by company code, cycling: code 5 takes the first name again.
const char* const NombresEmpresa[] = {"Distribuciones Levante, S.L.", "Comercial Hogar Mediterráneo, S.A.",
                                      "Aguas y Confort del Sureste, S.L.", "Ventas Directas Turia, S.L."};

// Four digits with leading zeros: 7 gives "0007". Codes above 9999 would get more digits, which is
// why genera caps its counts.
QString codigo4(int n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); }

QString nif(Azar& a)
{
    // Eight digits from 10000000 to 79999999, so every generated NIF has the same length.
    const QString n = QString::number(a.entero(10000000, 79999999));
    // As the edit windows complete it: digits, hyphen and letter.
    return n + QLatin1Char('-') + LetraNif(n);
}

// CIF of a company: letter, province and number, control digit.
QString cif(Azar& a, char letra)
{
    // Seven digits: "46" and five drawn ones. Digits at even index are doubled and their digits
    // added; the rest are added as they are. Example: "4612345" gives 8+2+6+1 = 17 and 6+2+4 = 12,
    // total 29, control (10-9)%10 = 1, hence "B46123451" for letter 'B'.
    const QString num = QStringLiteral("46") + a.digitos(5);
    int pares = 0, impares = 0;
    for (int i = 0; i < 7; ++i) {
        const int d = num[i].unicode() - '0';
        if (i % 2 == 0) { const int x = d * 2; impares += x / 10 + x % 10; }
        else pares += d;
    }
    const int control = (10 - (pares + impares) % 10) % 10;
    return QLatin1Char(letra) + num + QString::number(control);
}

// Bank account (CCC) with its two control digits.
struct Cuenta { QString entidad, agencia, dc, numero; };
// Weighted sum of ten digits mod 11; 11 minus the remainder, with 11 written as 0 and 10 as 1.
// Example: "0000000001" sums to 6, giving 5; ten zeros give 0.
int digitoControl(const QString& diez)
{
    static const int pesos[10] = {1, 2, 4, 8, 5, 10, 9, 7, 3, 6};
    int s = 0;
    for (int i = 0; i < 10; ++i)
        s += (diez[i].unicode() - '0') * pesos[i];
    const int d = 11 - s % 11;
    return d == 11 ? 0 : d == 10 ? 1 : d;
}
Cuenta cuenta(Azar& a)
{
    // The draws are made in the order entity, agency, number; the first control digit covers "00"
    // plus entity and agency (ten digits), the second the account number.
    Cuenta c{QString::fromLatin1(a.de(Bancos)), a.digitos(4), {}, a.digitos(10)};
    c.dc = QString::number(digitoControl(QStringLiteral("00") + c.entidad + c.agencia))
        + QString::number(digitoControl(c.numero));
    return c;
}

// Decomposes accents and keeps only lower-cased ASCII letters and digits: "Ángel" becomes "angel"
// and "Vila-real" becomes "vilareal". Used for e-mail addresses.
QString sinAcentos(const QString& s)
{
    QString r;
    for (QChar c : s.normalized(QString::NormalizationForm_D))
        if (c.unicode() < 128 && (c.isLetterOrNumber()))
            r += c.toLower();
    return r;
}

struct Persona { QString nombre, nombreDePila, apellido; };
// Three draws: given name and two surnames; apellido keeps only the first surname, which company
// names and e-mail addresses use.
Persona persona(Azar& a)
{
    Persona p;
    p.nombreDePila = QString::fromUtf8(a.de(Nombres));
    p.apellido = QString::fromUtf8(a.de(Apellidos));
    p.nombre = p.nombreDePila + QLatin1Char(' ') + p.apellido + QLatin1Char(' ') + QString::fromUtf8(a.de(Apellidos));
    return p;
}

QString direccion(Azar& a)
{
    return QString::fromUtf8(a.de(Calles)) + QStringLiteral(", ") + QString::number(a.entero(1, 120))
        + QString::fromUtf8(a.de(Pisos));
}

// Nine digits in all: "964" is followed by six drawn digits, "96" by seven.
QString telefonoFijo(Azar& a, const Lugar& l)
{
    const QString p = QString::fromLatin1(l.prefijo);
    return p + a.digitos(9 - int(p.size()));
}

// Nine digits starting with 6.
QString movil(Azar& a) { return QStringLiteral("6") + a.digitos(8); }

// ---------------------------------------------------------------------------
// Bulk insert: one prepared statement and one transaction per table, on the
// engine's own connection to the company folder (its collation and file format).
class Carga {
public:
    // Builds one INSERT with the columns quoted and named markers :v0, :v1, ... in the order of
    // campos. The transaction is opened before the statement is prepared, and any engine error is
    // rethrown by falla with the demo prefix.
    Carga(motor::Database& db, const esquema::Tabla& t, const QStringList& campos)
    {
        QStringList columnas;
        for (int i = 0; i < campos.size(); ++i) {
            columnas << QLatin1Char('"') + campos[i] + QLatin1Char('"');
            m_marcas << QStringLiteral(":v%1").arg(i);
        }
        // Column names such as "Plus" are also table names: only this table is attached.
        const QString tabla = QFileInfo(t.fichero).completeBaseName();
        try {
            m_transaccion = std::make_unique<motor::Transaction>(db, QStringList{tabla});
            m_st = std::make_unique<motor::Statement>(
                db,
                QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                    .arg(tabla, columnas.join(QLatin1Char(',')), m_marcas.join(QLatin1Char(','))),
                tabla);
        } catch (const Excepcion& e) {
            falla(e);
        }
    }
    void fila(const QVariantList& valores)
    {
        // Values are bound by position: valores must follow the order of campos and have no more
        // entries than it.
        try {
            for (int i = 0; i < valores.size(); ++i)
                m_st->bind(m_marcas[i], valores[i]);
            m_st->exec();
        } catch (const Excepcion& e) {
            falla(e);
        }
        // Only reached after a successful exec, since falla always throws, so the count is the
        // number of rows inserted.
        ++m_filas;
    }
    int termina()
    {
        // The statement is released before the commit; termina is meant to be called once, after
        // the last row.
        m_st.reset();
        try {
            m_transaccion->commit();
        } catch (const Excepcion& e) {
            falla(e);
        }
        return m_filas;
    }
private:
    // Wraps any engine exception as a generic EDBEngineError whose text starts with the demo-load
    // message and keeps the original message.
    [[noreturn]] static void falla(const Excepcion& e)
    {
        throw EDBEngineError(EDBEngineError::Generico,
                             QStringLiteral("Error al cargar los datos de demostración: %1").arg(e.mensaje()));
    }
    QStringList m_marcas;
    std::unique_ptr<motor::Transaction> m_transaccion;   // rolled back unless termina() commits
    std::unique_ptr<motor::Statement> m_st;
    int m_filas = 0;
};

// Peseta amounts are stored as they are; the euro twin is pesetas divided by the rate; nulo fills
// an empty column.
QVariant importe(double pts) { return pts; }
QVariant enEuros(double pts) { return pts / Cambio; }
QVariant nulo() { return QVariant(); }

// The euro company's amounts: euro cents, with the pesetas twin converted once
// at the rate, as the edit windows derive it.
QVariant euros(qint64 centimos) { return Dinero::centimos(centimos).real(); }
QVariant pesetasDe(qint64 centimos) { return Dinero::centimos(centimos).en(Moneda::Pesetas, Cambio).real(); }
// Today's price of a catalogue item priced in pesetas: a quarter dearer,
// ending in ",90" (2.209,90 for 295.000 pesetas).
qint64 precioEuros(double pts) { return std::max<qint64>(qint64(pts / Cambio * 1.25 / 10.0), 1) * 1000 - 10; }
// Purchase prices keep their cents; commissions are whole multiples of 5 euros.
qint64 costeEuros(double pts) { return std::llround(pts / Cambio * 125.0); }
// Rounded to multiples of 500 cents, with at least 500.
qint64 comisionEuros(double pts) { return std::max<qint64>(std::llround(pts / Cambio * 1.25 / 5.0), 1) * 500; }
// Bonus amounts of the euro company, by the steps of Pluses.
const qint64 PlusesEuros[] = {9000, 21000, 48000, 90000, 150000, 6000};

// The issuing company's details, copied into every invoice row and into the company record.
struct DatosEmpresa {
    QString nombre, cif, domicilio, poblacion, provincia, telefono, fax, email;
    int cp = 0;
};

// Code of a generated representative and whether invoices for them carry VAT.
struct Comercial { QString codigo; bool iva; };

// enEurosEmpresa: the present company, amounts in euro cents, installations
// not later than hasta, and the last few records of each kind on hasta itself
// (the working date of the day it is made). Otherwise the 2004 pesetas
// company, whose bytes the reference files of the tests depend on.
void genera(motor::Database& db, Azar& a, int escala, const DatosEmpresa& emp, const QDate& desde,
            const QDate& hasta, bool enEurosEmpresa, ResultadoDemo& r)
{
    // fechaAzar draws any day from desde to hasta inclusive; for the euro company the last records
    // of each table go on hasta itself.
    const int dias = int(desde.daysTo(hasta));
    auto fechaAzar = [&] { return desde.addDays(a.entero(0, dias)); };
    // Record i of n: on hasta when among the last ones of the euro company.
    auto fechaDe = [&](int i, int n) { return enEurosEmpresa && i > n - 2 * escala ? hasta : fechaAzar(); };
    auto lugar = [&]() -> const Lugar& { return a.de(Lugares); };
    // Counts are capped at 9999 so every code fits codigo4's four digits.
    const int nComerciales = std::min(12 * escala, 9999);
    const int nClientes = std::min(150 * escala, 9999);
    const int nCatalogo = int(std::size(Catalogo));
    const int nAparatos = std::min(nCatalogo * escala, 9999);

    std::vector<Comercial> comerciales;
    {
        Carga c(db, esquema::tabla(QStringLiteral("Comercial")),
                {"Codigo", "NIF", "Tipo", "Nombre", "Direccion", "Poblacion", "Provincia", "CP", "IVA",
                 "Telefono", "Observacion", "CCCEntidad", "CCCAgencia", "CCCDC", "CCCCuenta"});
        for (int i = 1; i <= nComerciales; ++i) {
            const Persona p = persona(a);
            const Lugar& l = lugar();
            const Cuenta cc = cuenta(a);
            // By position: codes ending in 1 (0001, 0011, ...) are "Jefe", those ending in 7
            // "Técnico", the rest "Comercial".
            const QString tipo = i % 10 == 1 ? QStringLiteral("Jefe")
                : i % 10 == 7 ? QStringLiteral("Técnico") : QStringLiteral("Comercial");
            const bool iva = a.probabilidad(80);
            comerciales.push_back({codigo4(i), iva});
            // The elements of a braced list are evaluated left to right, so the draws inside this
            // row come in a fixed order; moving a column moves the draws and changes the data.
            c.fila({codigo4(i), nif(a), tipo, p.nombre, direccion(a), QString::fromUtf8(l.poblacion),
                    QString::fromUtf8(l.provincia), double(l.cp + a.entero(0, 20)), iva, movil(a),
                    a.probabilidad(20) ? QVariant(QStringLiteral("Zona asignada: %1 y alrededores.").arg(QString::fromUtf8(l.poblacion)))
                                       : nulo(),
                    cc.entidad, cc.agencia, cc.dc, cc.numero});
        }
        r.comerciales = c.termina();
    }
    {
        Carga c(db, esquema::tabla(QStringLiteral("Cliente")),
                {"Codigo", "NIF", "Nombre", "Telefono1", "Telefono2", "Direccion", "Poblacion", "Provincia", "CP",
                 "EMail", "Observacion", "CCCEntidad", "CCCAgencia", "CCCDC", "CCCCuenta"});
        for (int i = 1; i <= nClientes; ++i) {
            const Lugar& l = lugar();
            const bool sociedad = a.probabilidad(12);
            const Persona p = persona(a);
            // The company type is drawn for every client, used or not, so what follows does not
            // depend on whether the client is a company.
            const Sociedad& so = a.de(Sociedades);
            const QString nombre = sociedad ? QString::fromUtf8(so.nombre).arg(p.apellido) : p.nombre;
            const Cuenta cc = cuenta(a);
            const bool conCorreo = a.probabilidad(35);
            c.fila({codigo4(i), sociedad ? cif(a, so.letra) : nif(a), nombre, telefonoFijo(a, l),
                    a.probabilidad(50) ? QVariant(movil(a)) : nulo(), direccion(a), QString::fromUtf8(l.poblacion),
                    QString::fromUtf8(l.provincia), double(l.cp + a.entero(0, 20)),
                    conCorreo ? QVariant(sinAcentos(p.nombreDePila) + QLatin1Char('.') + sinAcentos(p.apellido)
                                         + QLatin1Char('@') + QString::fromLatin1(a.de(Dominios)))
                              : nulo(),
                    a.probabilidad(10) ? QVariant(QStringLiteral("Llamar por la tarde.")) : nulo(),
                    cc.entidad, cc.agencia, cc.dc, cc.numero});
        }
        r.clientes = c.termina();
    }
    // Index ap holds the list price of aparato code ap+1: pesetas in the peseta company, cents in
    // the euro one.
    std::vector<double> precios;   // pesetas, or euro cents
    {
        Carga c(db, esquema::tabla(QStringLiteral("Aparato")),
                {"Codigo", "Nombre", "ImporteComision", "Plus", "ImporteVenta", "ImporteCompra", "Observacion",
                 "ImporteComisionE", "ImporteVentaE", "ImporteCompraE"});
        for (int i = 1; i <= nAparatos; ++i) {
            // The catalogue repeats as series: with 24 items, i = 25 is item 0 of series 1, named
            // "(modelo 2)", at 0.8 to 1.2 times its price in steps of 0.004, rounded to 100
            // pesetas.
            const Aparato& m = Catalogo[(i - 1) % nCatalogo];
            const int serie = (i - 1) / nCatalogo;
            // Later series: models of the same kinds with their own prices.
            const double factor = serie == 0 ? 1.0 : 0.8 + 0.4 * a.entero(0, 100) / 100.0;
            auto redondea = [](double v) { return std::round(v / 100.0) * 100.0; };
            const double venta = redondea(m.venta * factor), compra = redondea(m.compra * factor),
                         comision = redondea(m.comision * factor);
            const QString nombre = serie == 0 ? QString::fromUtf8(m.nombre)
                                              : QStringLiteral("%1 (modelo %2)").arg(QString::fromUtf8(m.nombre)).arg(serie + 1);
            // Euro amounts are derived from the unrounded scaled pesetas; the pesetas columns are
            // converted back from the euro cents, so both columns describe the same price.
            if (enEurosEmpresa) {
                const qint64 ve = precioEuros(m.venta * factor), co = costeEuros(m.compra * factor),
                             cm = comisionEuros(m.comision * factor);
                precios.push_back(double(ve));
                c.fila({codigo4(i), nombre, pesetasDe(cm), m.plus, pesetasDe(ve), pesetasDe(co), nulo(), euros(cm),
                        euros(ve), euros(co)});
                continue;
            }
            precios.push_back(venta);
            c.fila({codigo4(i), nombre, importe(comision), m.plus, importe(venta), importe(compra), nulo(),
                    enEuros(comision), enEuros(venta), enEuros(compra)});
        }
        r.aparatos = c.termina();
    }
    {
        Carga c(db, esquema::tabla(QStringLiteral("Plus")),
                {"Codigo", "Nombre", "NVentasD", "NVentasH", "Importe", "ImporteE"});
        // The code number i is read for PlusesEuros before it is incremented, so index 0 goes with
        // code "0001".
        int i = 0;
        for (const Plus& p : Pluses) {
            const qint64 cts = PlusesEuros[i];
            c.fila({codigo4(++i), QString::fromUtf8(p.nombre), double(p.desde), double(p.hasta),
                    enEurosEmpresa ? pesetasDe(cts) : importe(p.importe),
                    enEurosEmpresa ? euros(cts) : enEuros(p.importe)});
        }
        r.plus = c.termina();
    }
    {
        Carga c(db, esquema::tabla(QStringLiteral("Venta")),
                {"Codigo", "Importe", "CodigoComercial", "CodigoAparato", "CodigoCliente", "FechaInstalacion",
                 "Fecha", "FormaPago", "Cobrada", "Observacion", "ImporteE"});
        // Not capped at 9999: sale codes are stored as integers and not through codigo4.
        const int n = 500 * escala;
        for (int i = 1; i <= n; ++i) {
            const int ap = a.entero(0, nAparatos - 1);
            // Now and then a discount on the list price (to whole euros in euros).
            const bool descuento = a.probabilidad(25);
            const double lista = precios[size_t(ap)];
            // A discount is 95% of list price rounded to 100 units: 100 pesetas, or whole euros
            // where precios holds cents.
            const double pts = descuento ? std::round(lista * 0.95 / 100.0) * 100.0 : lista;
            const QDate f = fechaDe(i, n);
            const QString comercial = comerciales[size_t(a.entero(0, nComerciales - 1))].codigo;
            const QString cliente = codigo4(a.entero(1, nClientes));
            // Installed some days later: not yet, for a recent sale of the euro company.
            const QDate instalacion = f.addDays(a.entero(1, 20));
            // Only in the euro company can an installation date after hasta occur and be left
            // empty; in the peseta company installations may run past hasta.
            const QVariant fInstalacion = enEurosEmpresa && instalacion > hasta ? nulo() : QVariant(instalacion);
            // Only meaningful in the euro company, where pts already holds cents.
            const qint64 cts = qint64(pts);
            c.fila({i, enEurosEmpresa ? pesetasDe(cts) : importe(pts), comercial, codigo4(ap + 1), cliente,
                    fInstalacion, f, QString::fromUtf8(a.de(FormasPago)), a.probabilidad(75),
                    a.probabilidad(5) ? QVariant(QStringLiteral("Instalación en segunda vivienda.")) : nulo(),
                    enEurosEmpresa ? euros(cts) : enEuros(pts)});
        }
        r.ventas = c.termina();
    }
    {
        Carga c(db, esquema::tabla(QStringLiteral("Cobro")),
                {"Codigo", "Fecha", "TipoCobro", "Importe", "CodigoCliente", "CodigoComercial", "ImporteE"});
        const int n = 350 * escala;
        for (int i = 1; i <= n; ++i) {
            if (enEurosEmpresa) {
                // Instalments and whole payments, with their cents.
                const qint64 cts = a.entero(3000, 360000);
                c.fila({i, fechaDe(i, n), QString::fromUtf8(a.de(TiposCobro)), pesetasDe(cts),
                        codigo4(a.entero(1, nClientes)), comerciales[size_t(a.entero(0, nComerciales - 1))].codigo,
                        euros(cts)});
                continue;
            }
            // Peseta payments from 5.000 to 300.000 in steps of 500, on any day of the period.
            const double pts = a.entero(10, 600) * 500.0;
            c.fila({i, fechaAzar(), QString::fromUtf8(a.de(TiposCobro)), importe(pts),
                    codigo4(a.entero(1, nClientes)), comerciales[size_t(a.entero(0, nComerciales - 1))].codigo,
                    enEuros(pts)});
        }
        r.cobros = c.termina();
    }
    // Gasto and then Extra share one column layout; the count of each goes to its own field of r.
    for (const bool esExtra : {false, true}) {
        Carga c(db, esquema::tabla(esExtra ? QStringLiteral("Extra") : QStringLiteral("Gasto")),
                {"Codigo", "Fecha", "CodigoComercial", "Nombre", "Importe", "ImporteE"});
        const int n = (esExtra ? 40 : 120) * escala;
        for (int i = 1; i <= n; ++i) {
            if (enEurosEmpresa) {
                // Extras in whole tens of euros; expenses as on their receipts.
                const qint64 cts = esExtra ? a.entero(6, 60) * 1000 : a.entero(350, 24000);
                c.fila({i, fechaDe(i, n), comerciales[size_t(a.entero(0, nComerciales - 1))].codigo,
                        QString::fromUtf8(esExtra ? a.de(Extras) : a.de(Gastos)), pesetasDe(cts), euros(cts)});
                continue;
            }
            // Peseta extras from 10.000 to 100.000 in steps of 1.000; expenses from 600 to 40.000
            // in steps of 100.
            const double pts = esExtra ? a.entero(10, 100) * 1000.0 : a.entero(6, 400) * 100.0;
            c.fila({i, fechaAzar(), comerciales[size_t(a.entero(0, nComerciales - 1))].codigo,
                    QString::fromUtf8(esExtra ? a.de(Extras) : a.de(Gastos)), importe(pts), enEuros(pts)});
        }
        (esExtra ? r.extras : r.gastos) = c.termina();
    }
    {
        Carga c(db, esquema::tabla(QStringLiteral("Factura")),
                {"Codigo", "Fecha", "CodigoComercial", "Calle", "Poblacion", "Provincia", "CP", "Nombre", "CIF",
                 "Telefono", "Concepto", "ImporteBase", "PorcentajeIVA", "ImporteIVA", "ImporteRetencion",
                 "PorcentajeRetencion", "TotalFactura", "TotalFacturaE", "ImporteIVAE", "ImporteRetencionE",
                 "ImporteBaseE"});
        const int n = 60 * escala;
        for (int i = 1; i <= n; ++i) {
            const Comercial& co = comerciales[size_t(a.entero(0, nComerciales - 1))];
            const QDate f = fechaDe(i, n);
            // VAT only for representatives drawn with IVA; the withholding applies to every
            // invoice.
            const double piva = co.iva ? ini::DefPIva : 0.0;
            const double pret = ini::DefPRetencion;
            // Number of the form year/five-digit sequence, for instance "2024/00001" for the first
            // invoice of a year 2024 date.
            const QString numero = QStringLiteral("%1/%2").arg(f.year()).arg(i, 5, 10, QLatin1Char('0'));
            const QString concepto = QStringLiteral("Comisiones de %1 de %2").arg(Mes(f.month()).toLower()).arg(f.year());
            if (enEurosEmpresa) {
                // As the invoice window stores it: the base converted once,
                // each currency's VAT, withholding and total from its own base.
                const Dinero base = Dinero::centimos(a.entero(30000, 360000));
                const Dinero basePts = base.en(Moneda::Pesetas, Cambio);
                auto partes = [&](const Dinero& b) {
                    const Dinero iva = b.porcentaje(piva), ret = b.porcentaje(pret);
                    return std::array<double, 3>{iva.real(), ret.real(), (b + iva - ret).real()};
                };
                const auto e = partes(base), p = partes(basePts);
                c.fila({numero, f, co.codigo, emp.domicilio, emp.poblacion, emp.provincia, double(emp.cp), emp.nombre,
                        emp.cif, emp.telefono, concepto, basePts.real(), piva, p[0], p[1], pret, p[2], e[2], e[0],
                        e[1], base.real()});
                continue;
            }
            // Peseta bases from 50.000 to 600.000 in steps of 500, with VAT, withholding and total
            // computed in doubles from that base.
            const double base = a.entero(100, 1200) * 500.0;
            const double iva = base * piva / 100.0, ret = base * pret / 100.0;
            const double total = base + iva - ret;
            c.fila({numero, f, co.codigo,
                    emp.domicilio, emp.poblacion, emp.provincia, double(emp.cp), emp.nombre, emp.cif, emp.telefono,
                    concepto,
                    importe(base), piva, importe(iva), importe(ret), pret, importe(total), enEuros(total),
                    enEuros(iva), enEuros(ret), enEuros(base)});
        }
        r.facturas = c.termina();
    }
}

} // namespace

void crear(const OpcionesCrear& o)
{
    // All checks run before anything is written. The code is trimmed and upper-cased, 1 to 4
    // characters; the name must not be blank.
    if (o.carpeta.isEmpty())
        throw Excepcion(QStringLiteral("Indique la carpeta de datos."));
    const QString codigo = o.codigo.trimmed().toUpper();
    if (codigo.isEmpty() || codigo.size() > 4)
        throw Excepcion(QStringLiteral("El código del usuario debe tener entre 1 y 4 caracteres."));
    if (o.nombre.trimmed().isEmpty() || o.nombre.size() > 100)
        throw Excepcion(QStringLiteral("El nombre del usuario debe tener entre 1 y 100 caracteres."));
    const QString base = conBarra(o.carpeta);
    const QStringList hay = tablasPresentes(base);
    // Refuses a folder holding even one master or template table, and names them all.
    if (!hay.isEmpty())
        throw Excepcion(QStringLiteral("La carpeta %1 ya contiene tablas maestras (%2); no se ha modificado nada.")
                            .arg(QDir::toNativeSeparators(base), hay.join(QStringLiteral(", "))));
    // Also creates the master folder itself when it does not exist yet.
    if (!QDir().mkpath(base + esquema::CarpetaPlantillas))
        throw Excepcion(QStringLiteral("No se puede crear la carpeta %1.").arg(base + esquema::CarpetaPlantillas));

    // Only files made here are removed if something fails half way.
    QStringList creados;
    try {
        // Each file is recorded right after it is made, so the cleanup removes exactly what this
        // call created.
        for (const QString& n : esquema::tablasMaestras()) {
            const esquema::Tabla& t = esquema::tabla(n);
            motor::Database::createTable(base, t.definicion());
            creados << base + t.fichero;
        }
        for (const QString& n : esquema::tablasEmpresa()) {
            const esquema::Tabla& t = esquema::tabla(n);
            motor::Database::createTable(base + esquema::CarpetaPlantillas, t.definicion());
            creados << base + esquema::CarpetaPlantillas + QLatin1Char('/') + t.fichero;
        }
        // The administrator is written last; a failure here also removes every table just created.
        anadeUsuario(base, codigo, o.nombre.trimmed(), QStringLiteral("Administrador"), o.clave);
    } catch (...) {
        for (const QString& f : creados)
            QFile::remove(f);
        // The templates folder goes too once its files are gone; the master folder is left.
        QDir().rmdir(base + esquema::CarpetaPlantillas);
        throw;
    }
}

// Kept for callers that pass only a scale: it always makes a peseta company.
ResultadoDemo demo(const QString& carpetaMaestra, int escala)
{
    OpcionesDemo o;
    o.escala = escala;
    o.pesetas = true;
    return demo(carpetaMaestra, o);
}

ResultadoDemo demo(const QString& carpetaMaestra, const OpcionesDemo& opciones)
{
    const int escala = opciones.escala;
    const bool enEurosEmpresa = !opciones.pesetas;
    // The euro company's last day defaults to today.
    const QDate ultimo = opciones.hasta.isValid() ? opciones.hasta : QDate::currentDate();
    if (escala < 1 || escala > 10000)
        throw Excepcion(QStringLiteral("La escala debe ser un número entre 1 y 10000."));
    const QString base = conBarra(carpetaMaestra);
    const QString plantillas = base + esquema::CarpetaPlantillas;
    // A master folder made before the commission ledger gets its templates.
    if (QFileInfo(plantillas).isDir())
        esquema::crearTablasLiquidacion(plantillas);
    // Every schema table must exist, master ones in base and company ones in the templates folder;
    // the first missing one is named in the error.
    for (const esquema::Tabla& t : esquema::tablas()) {
        const QString donde = t.carpeta == esquema::Carpeta::Maestra ? base : plantillas;
        if (!esquema::existeFichero(donde, t))
            throw Excepcion(QStringLiteral("La carpeta %1 no tiene la tabla %2: créela antes con «provenda-datos crear».")
                                .arg(QDir::toNativeSeparators(base), t.fichero));
    }

    ResultadoDemo r;
    const esquema::Tabla& tEmpresa = esquema::tabla(QStringLiteral("Empresa"));
    {
        motor::Query q;
        q.setFolder(base);
        q.addLine(QStringLiteral("SELECT max(Codigo) M FROM Empresa"));
        q.open();
        r.codigo = q.fieldByName(QStringLiteral("M"))->asInteger() + 1;
        q.close();
    }
    // Never below 1, even if the stored maximum is zero or negative.
    if (r.codigo < 1)
        r.codigo = 1;
    // Codes whose folder already exists are skipped, so an existing company folder is never
    // reused.
    while (QFileInfo::exists(::carpetaEmpresaEn(base, r.codigo)))
        ++r.codigo;
    r.carpeta = ::carpetaEmpresaEn(base, r.codigo);

    // The seed: the company's code, and for the euro company its last day.
    Azar azar((enEurosEmpresa ? quint64(ultimo.toJulianDay()) : 20040307ull) * 1000003ull + quint64(r.codigo));
    DatosEmpresa emp;
    emp.nombre = QString::fromUtf8(NombresEmpresa[(r.codigo - 1) % int(std::size(NombresEmpresa))]);
    emp.cif = cif(azar, emp.nombre.endsWith(QLatin1String("S.A.")) ? 'A' : 'B');
    emp.domicilio = QStringLiteral("Polígono Industrial Fuente del Jarro, C/ Ciudad de Sevilla, %1").arg(azar.entero(2, 60));
    emp.poblacion = QStringLiteral("Paterna");
    emp.provincia = QStringLiteral("Valencia");
    emp.cp = 46988;
    emp.telefono = QStringLiteral("96") + azar.digitos(7);
    emp.fax = QStringLiteral("96") + azar.digitos(7);
    emp.email = QStringLiteral("administracion@%1.es").arg(sinAcentos(emp.nombre.section(QLatin1Char(' '), 1, 1)));
    // The euro company's records: the 15 months up to its last day; its
    // fiscal year, that day's calendar year.
    const QDate desde = enEurosEmpresa ? ultimo.addMonths(-15).addDays(1) : QDate(2004, 1, 1);
    const QDate hasta = enEurosEmpresa ? ultimo : QDate(2004, 12, 31);
    const QDate inicioEjercicio = enEurosEmpresa ? QDate(ultimo.year(), 1, 1) : desde;
    const QDate finEjercicio = enEurosEmpresa ? QDate(ultimo.year(), 12, 31) : hasta;
    r.nombre = emp.nombre;
    r.desde = desde;
    r.hasta = hasta;

    // The company is loaded in a staging folder beside its own, which only a
    // whole load replaces; what an earlier killed load staged for this code
    // (it has no company record) is dropped.
    QDir(r.carpeta + copia::ExtCreando).removeRecursively();
    copia::Preparacion preparacion(r.carpeta, copia::ExtCreando);
    const QString preparada = preparacion.carpeta();
    try {
        for (const QString& n : esquema::tablasEmpresa()) {
            const esquema::Tabla& t = esquema::tabla(n);
            // The empty template tables are copied into the staging folder, and genera fills those
            // copies.
            motor::Database::copyFile(esquema::rutaFichero(plantillas, t), preparada + t.fichero);
        }
        {
            motor::Database db(nullptr, QStringLiteral("Demo"));
            db.setPath(preparada);
            db.open();
            // The database is closed before the analysis below reads the files.
            genera(db, azar, escala, emp, desde, hasta, enEurosEmpresa, r);
            db.close();
        }
        // Statistics of the loaded tables, so the planner walks the list indexes.
        for (const QString& n : esquema::tablasEmpresa())
            motor::analyze(esquema::rutaFichero(preparada, esquema::tabla(n)));
        // Complete before the company record: a kill once the record is
        // written is finished when the company is opened.
        if (!preparacion.marcar())
            throw Excepcion(QStringLiteral("No se puede escribir en la carpeta %1.").arg(preparada));
        // The company record last, so a failed load never leaves a company behind.
        motor::Table t;
        t.setFolder(base);
        t.setTableName(tEmpresa.fichero);
        t.open();
        t.insert();
        auto pon = [&t](const char* campo, const QVariant& v) { t.fieldByName(QString::fromLatin1(campo))->setValue(v); };
        pon("Codigo", r.codigo);
        pon("Nombre", emp.nombre);
        pon("FechaAlta", inicioEjercicio);
        pon("FechaBaja", finEjercicio);
        pon("Moneda", enEurosEmpresa ? QStringLiteral("Euro") : QStringLiteral("pta"));
        // The rate is stored in both currencies' records.
        pon("Cambio", Cambio);
        pon("Nota", enEurosEmpresa ? QStringLiteral("Empresa de demostración en euros.")
                                   : QStringLiteral("Empresa de demostración."));
        pon("CIF", emp.cif);
        pon("Domicilio", emp.domicilio);
        pon("Poblacion", emp.poblacion);
        pon("Provincia", emp.provincia);
        pon("CP", double(emp.cp));
        pon("Telefono", emp.telefono);
        pon("Fax", emp.fax);
        pon("Email", emp.email);
        pon("AjustarTamano", false);
        pon("Inscripcion", QStringLiteral("Inscrita en el Registro Mercantil de Valencia, tomo %1, folio %2, hoja V-%3.")
                               .arg(azar.entero(4000, 8000)).arg(azar.entero(1, 220)).arg(azar.entero(10000, 99999)));
        pon("Ruta", QDir::toNativeSeparators(r.carpeta));
        pon("ACTIVA", true);
        pon("Ficheros", true);
        t.post();
        t.close();
    } catch (...) {
        // Any failure before the company record is posted discards the staging folder and
        // rethrows.
        QDir(preparada).removeRecursively();
        throw;
    }
    // By now the company record exists, so a failed move is reported but the company stays, to be
    // finished when it is opened.
    if (!preparacion.confirmar())
        throw Excepcion(QStringLiteral("No se ha podido poner la carpeta %1 en su sitio; se pondrá al abrir la empresa.")
                            .arg(QDir::toNativeSeparators(r.carpeta)));
    // Commissions earned on installation, bonuses counted by quarter.
    liquidacion::guardaPolitica({base, r.codigo, nullptr}, {liquidacion::Devengo::FechaInstalacion,
                                                            liquidacion::Periodo::Trimestre, ini::DefPIva,
                                                            ini::DefPRetencion});

    // Demo users, with passwords anyone can read in the documentation, only
    // in a folder that has no users at all: never beside a real folder's users.
    motor::Query q;
    q.setFolder(base);
    q.addLine(QStringLiteral("SELECT count(*) C FROM Usuario"));
    q.open();
    // The demo users are added only when the Usuario table has no rows at all.
    const bool sinUsuarios = q.fieldByName(QStringLiteral("C"))->asInteger() == 0;
    q.close();
    if (sinUsuarios) {
        for (const UsuarioDemo& u : UsuariosDemo) {
            anadeUsuario(base, QString::fromLatin1(u.codigo), QString::fromUtf8(u.nombre), QString::fromUtf8(u.tipo),
                         QString::fromUtf8(u.clave));
            ++r.usuariosNuevos;
        }
    }
    return r;
}

// ---------------------------------------------------------------------------
// The data of a command: a master folder or a server

const char* const MaestraServidor = "/provenda-servidor/";

namespace {

// The tool's seat: a temporary private folder, and the default session for
// the queries that name a folder and no session.
struct SeatOrigen {
    // Members are built in this order and destroyed in reverse, so the temporary folder outlives
    // the session that uses it.
    QTemporaryDir privada;
    std::unique_ptr<servidor::Conexion> consulta;   // on a server: the layout's and companies' checks
    // Read when the seat is built, before abreOrigen installs sesion as the default.
    QPointer<motor::Session> anterior = motor::Session::defaultSession();   // given back at the end
    motor::Session sesion{QStringLiteral("provenda-datos")};
    ~SeatOrigen()
    {
        // The earlier default is put back only if sesion is still the default, and is null if that
        // session has gone in the meantime.
        if (motor::Session::defaultSession() == &sesion)
            motor::Session::setDefaultSession(anterior.data());
        try {
            // Errors on closing are swallowed, because a destructor must not throw.
            sesion.close();
        } catch (...) {
        }
    }
};

} // namespace

// On a server maestra is MaestraServidor, so the path is built from that name and does not point
// to a real folder.
QString Origen::carpetaEmpresa(int codigo) const { return ::carpetaEmpresaEn(maestra, codigo); }

// Throws EInOutError when the company's data are missing: on a folder, when its company folder is
// not a directory; on a server, when the code is not among the server's companies.
void Origen::compruebaEmpresa(int codigo) const
{
    if (!enServidor()) {
        if (!QFileInfo(carpetaEmpresa(codigo)).isDir())
            throw EInOutError(QStringLiteral("No existe la carpeta de la empresa %1: %2")
                                  .arg(codigo)
                                  .arg(QDir::toNativeSeparators(carpetaEmpresa(codigo))));
        return;
    }
    // Relies on vida holding the SeatOrigen made by abreOrigen, whose consulta is set for every
    // server origin.
    servidor::Conexion& c = *std::static_pointer_cast<SeatOrigen>(vida)->consulta;
    if (!servidor::empresasEnServidor(c).contains(codigo))
        throw EInOutError(QStringLiteral("No existen en el servidor «%1» los datos de la empresa %2 (esquema %3).")
                              .arg(servidor)
                              .arg(codigo)
                              .arg(servidor::esquemaEmpresa(codigo)));
}

// Decides by the text: a connection string opens a server seat, anything else is taken as a master
// folder path. Either way the session is opened, made the process default and kept alive by the
// returned Origen.
Origen abreOrigen(const QString& texto)
{
    Origen o;
    auto vida = std::make_shared<SeatOrigen>();
    motor::Session& s = vida->sesion;
    s.setPrivateDir(vida->privada.path());
    s.setUserName(QStringLiteral("provenda-datos"));
    if (servidor::Conexion::esCadenaConexion(texto)) {
        o.conexion = texto.trimmed();
        o.servidor = servidor::Conexion::servidorDe(o.conexion);
        o.maestra = QString::fromLatin1(MaestraServidor);
        // The connection string is validated before any connection is tried; its problem text is
        // the error shown.
        const QString problema = servidor::Conexion::problemaCadena(o.conexion);
        if (!problema.isEmpty())
            throw Excepcion(problema);
        {
            vida->consulta = std::make_unique<servidor::Conexion>(o.conexion);
            // A schema version of 0 is treated as a server without the tables.
            if (servidor::versionEsquema(*vida->consulta) == 0)
                throw EInOutError(QStringLiteral("El servidor «%1» no tiene las tablas de Provenda: créelas con "
                                                 "«provenda-datos crear --servidor CONEXION» o pase a él una carpeta "
                                                 "maestra con «provenda-datos migra».")
                                      .arg(o.servidor));
        }
        s.setServer(o.conexion, o.maestra);
    } else {
        // A relative folder is resolved against the current folder and must hold the Empresa table
        // file.
        o.maestra = QDir::cleanPath(QDir(texto).absolutePath()) + QLatin1Char('/');
        if (!QFileInfo::exists(o.maestra + esquema::tabla(QStringLiteral("Empresa")).fichero))
            throw EInOutError(QStringLiteral("La carpeta %1 no es una carpeta maestra (falta Empresa.db).")
                                  .arg(QDir::toNativeSeparators(o.maestra)));
        // A seat on the folder's network control folder, so the other seats
        // see the tool (a restore waits for it).
        QDir().mkpath(o.maestra + QStringLiteral("NET"));
        s.setNetDir(o.maestra + QStringLiteral("NET"));
    }
    s.open();
    motor::Session::setDefaultSession(&s);
    o.sesion = &s;
    // The Origen now shares ownership of the seat; copies keep the session open until the last one
    // goes.
    o.vida = std::move(vida);
    return o;
}

// ---------------------------------------------------------------------------
// Backup and restore from the command line

ResultadoCopia copia(const QString& carpeta, int codigo, const QString& destino)
{
    const Origen o = abreOrigen(carpeta);
    ResultadoCopia r;
    // A printable description of the source: the company's schema and server, or its folder.
    r.origen = o.enServidor() ? QStringLiteral("%1 (servidor «%2»)").arg(servidor::esquemaEmpresa(codigo), o.servidor)
                              : o.carpetaEmpresa(codigo);
    // An empty path would be the current folder.
    if (destino.trimmed().isEmpty())
        throw EInOutError(QStringLiteral("No se puede realizar la copia de seguridad en la ruta especificada: no se ha "
                                         "indicado la carpeta de destino."));
    r.destino = QDir(destino).absolutePath();
    // The company must exist before the destination is judged against the protected folders.
    o.compruebaEmpresa(codigo);
    copia::CarpetasProtegidas p{o.carpetaEmpresa(codigo), plataforma::carpetaPrograma(), o.maestra,
                                o.sesion->netDir(), o.sesion->privateDir()};
    // Any non-empty reason refuses the destination and is shown under the path.
    const QString motivo = copia::motivoDestinoRechazado(r.destino, p);
    if (!motivo.isEmpty())
        throw EInOutError(QStringLiteral("No se puede realizar la copia de seguridad en la ruta especificada: %1\n%2")
                              .arg(QDir::toNativeSeparators(r.destino), motivo));
    copia::DatosCopia datos;
    datos.carpetaMaestra = o.maestra;
    datos.codigoEmpresa = codigo;
    datos.usuario = QStringLiteral("Administrador");
    datos.nombreEmpresa = copia::nombreEmpresa(o.maestra, codigo, o.sesion);
    // No name for the code means no company record, even if the folder exists.
    if (datos.nombreEmpresa.isEmpty())
        throw EDatabaseError(QStringLiteral("No existe la empresa %1.").arg(codigo));
    const copia::ResultadoCopia c = copia::hacerCopia(o.carpetaEmpresa(codigo), r.destino, datos, {}, {}, o.sesion);
    r.copiados = c.copiados;
    r.fallidos = c.fallidos;
    r.bytes = c.bytes;
    return r;
}

ResultadoRestauracion restaura(const QString& carpeta, const QString& origen,
                               const ConfirmacionesRestaura& confirmaciones)
{
    const Origen o = abreOrigen(carpeta);
    ResultadoRestauracion r;
    copia::PreguntasRestauracion preguntas;
    // Another company under the same code is replaced only when --reemplaza gives exactly its
    // current name; otherwise the restore stops with an ErrorRestauracion that tells how to repeat
    // it.
    preguntas.otraEmpresa = [&](const copia::CopiaVerificada& c, const QString& actual) {
        if (confirmaciones.reemplaza == actual)
            return true;
        throw copia::ErrorRestauracion(
            QStringLiteral("La copia de seguridad es de la empresa %1 - %2, pero la empresa %1 de esta carpeta de "
                           "datos es %3. Para reemplazarla, repita la orden con --reemplaza \"%3\".\n\nLa empresa "
                           "no se ha modificado.")
                .arg(c.empresa)
                .arg(c.nombre, actual));
        return false;
    };
    // A copy without a manifest is restored only with --sin-manifiesto; otherwise the restore
    // stops with instructions.
    preguntas.sinManifiesto = [&](const copia::CopiaVerificada& c) {
        if (confirmaciones.sinManifiesto)
            return true;
        throw copia::ErrorRestauracion(
            QStringLiteral("La copia de seguridad de la empresa %1 - %2 la hizo una versión anterior del programa y "
                           "no tiene manifiesto: no se puede comprobar que esté completa, aunque sus tablas están "
                           "sanas. Para restaurarla, repita la orden con --sin-manifiesto.\n\nLa empresa no se ha "
                           "modificado.")
                .arg(c.empresa)
                .arg(c.nombre));
        return false;
    };
    r.carpeta = copia::restaurar(origen, o.maestra, o.sesion, {}, {}, preguntas);
    const copia::Manifiesto m = copia::leerManifiesto(origen);
    const copia::RegistroCopia reg = copia::leerRegistro(origen);
    // Code and name come from the manifest when there is one, else from the copy's record.
    r.codigo = m.existe ? m.empresa : reg.id;
    r.nombre = m.existe ? m.nombre : reg.nombre;
    // On a server the reported place is the company's schema on that server, not the path
    // restaurar returned.
    if (o.enServidor())
        r.carpeta = QStringLiteral("%1 (servidor «%2»)").arg(servidor::esquemaEmpresa(r.codigo), o.servidor);
    r.empresaCreada = copia::recrearEmpresa(origen, o.maestra, o.sesion, r.codigo);
    return r;
}

} // namespace herramienta
