#include "ui/RejillaVentana.h"

#include "ui/ModeloRejilla.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QStandardItemModel>
#include <QImage>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include <cmath>

namespace {

// The texts remembered between sessions (RejillaVentana::ponerArchivoTextos).
constexpr int kTextosRecordados = 2000;
struct Memoria {
    QString ruta;          // empty: nothing is remembered
    QFont letra;
    QString claveLetra;
    QStringList nuevos;    // laid out for the first time here, oldest first
    QStringList deArchivo; // the file's, newest first
    bool leida = false;
    int siguiente = 0;     // the next of deArchivo to lay out
};
Memoria& memoria()
{
    static Memoria m;
    return m;
}

void leerArchivoTextos(Memoria& m)
{
    if (m.leida)
        return;
    m.leida = true;
    QFile f(m.ruta);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QStringList lineas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Texts laid out in another face would be of no use.
    if (lineas.isEmpty() || lineas.first() != m.claveLetra)
        return;
    lineas.removeFirst();
    lineas.removeAll(QString());
    if (lineas.size() > kTextosRecordados)
        lineas.resize(kTextosRecordados);
    m.deArchivo = lineas;
}

// A text laid out in a face, kept per process (keyed by the face and the text).
const QStaticText& textoPreparado(const QString& s, const QFont& letra, QString* claveCompleta = nullptr,
                                  bool recordar = true)
{
    static QHash<QString, QStaticText> hechos;
    static QFont ultima;
    static QString claveLetra;
    if (hechos.size() > 20000)
        hechos.clear();
    if (claveLetra.isEmpty() || !(letra == ultima)) {
        ultima = letra;
        claveLetra = letra.key();
    }
    const QString clave = claveLetra + QChar(0x1f) + s;
    auto it = hechos.find(clave);
    if (it == hechos.end()) {
        QStaticText t(s);
        t.setTextFormat(Qt::PlainText);
        t.prepare(QTransform(), letra);
        it = hechos.insert(clave, t);
        Memoria& m = memoria();
        if (recordar && !m.ruta.isEmpty() && claveLetra == m.claveLetra && !s.contains(QLatin1Char('\n'))) {
            m.nuevos << s;
            if (m.nuevos.size() > 2 * kTextosRecordados)
                m.nuevos.remove(0, kTextosRecordados);
        }
    }
    if (claveCompleta)
        *claveCompleta = clave;
    return *it;
}

// Draws a cell's text from a laid-out text kept per process: the style's own
// item painting shapes every cell's text on each paint (two thirds of the
// time a list takes to show), and a list shows the same names and dates
// again and again. Panel, selection and focus are the style's.
class DelegadoRejilla : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* w = opt.widget;
        QStyle* estilo = w ? w->style() : QApplication::style();
        estilo->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, w);
        if (!opt.text.isEmpty()) {
            const int margen = estilo->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
            const QRect r = opt.rect.adjusted(margen, 0, -margen, 0);
            const QStaticText& t = texto(opt.text, opt.font, r.width());
            const QSizeF tam = t.size();
            const qreal x = (opt.displayAlignment & Qt::AlignRight) ? r.right() + 1 - tam.width() : r.left();
            const qreal y = r.top() + (r.height() - tam.height()) / 2.0;
            const QPalette::ColorGroup grupo = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                               : (opt.state & QStyle::State_Active)  ? QPalette::Normal
                                                                                     : QPalette::Inactive;
            p->save();
            p->setFont(opt.font);
            p->setPen(opt.palette.color(grupo, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                     : QPalette::Text));
            p->setClipRect(opt.rect);
            p->drawStaticText(QPointF(x, y), t);
            p->restore();
        }
        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect foco;
            foco.QStyleOption::operator=(opt);
            foco.rect = estilo->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, w);
            foco.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            foco.backgroundColor = opt.palette.color(QPalette::Normal, (opt.state & QStyle::State_Selected)
                                                                            ? QPalette::Highlight
                                                                            : QPalette::Window);
            estilo->drawPrimitive(QStyle::PE_FrameFocusRect, &foco, p, w);
        }
    }

private:
    // The text laid out in the font, cut with "…" when wider than the cell.
    static const QStaticText& texto(const QString& s, const QFont& letra, int ancho)
    {
        QString clave;
        const QStaticText& entero = textoPreparado(s, letra, &clave);
        if (entero.size().width() <= ancho)
            return entero;
        // Cut texts apart, by width: the whole one stays for wider cells.
        static QHash<QString, QStaticText> cortados;
        if (cortados.size() > 20000)
            cortados.clear();
        const QString cortada = clave + QChar(0x1f) + QString::number(ancho);
        auto c = cortados.find(cortada);
        if (c == cortados.end()) {
            QStaticText t(QFontMetrics(letra).elidedText(s, Qt::ElideRight, ancho));
            t.setTextFormat(Qt::PlainText);
            t.prepare(QTransform(), letra);
            c = cortados.insert(cortada, t);
        }
        return *c;
    }
};

// Text widths per face, kept per process: the widths are asked for every
// column and row on screen whenever rows, titles or the size change (a
// window's opening asks some 140 times), and shaping a text is what costs.
// A value's width is its laid-out text's, the one the cell draws and decides
// to cut by, so that a text is shaped once for both.
QHash<QString, qreal>& anchosMedidos(const QFont& letra)
{
    static QHash<QString, QHash<QString, qreal>> porLetra;
    static QFont ultima;
    static QHash<QString, qreal>* actual = nullptr;
    if (!actual || !(letra == ultima)) {
        ultima = letra;
        actual = &porLetra[letra.key()];
    }
    if (actual->size() > 20000)
        actual->clear();
    return *actual;
}

} // namespace

RejillaVentana::RejillaVentana(QTableView* vista, ModeloRejilla* modelo, QWidget* parent)
    : QFrame(parent), m_vista(vista), m_modelo(modelo)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_vista->setParent(this);
    m_vista->setFrameShape(QFrame::NoFrame);
    m_vista->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_vista->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_vista->setItemDelegate(new DelegadoRejilla(m_vista));
    m_barra = new QScrollBar(Qt::Vertical, this);
    m_barra->setObjectName(QStringLiteral("BarraRegistros"));
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth());
    lay->setSpacing(0);
    lay->addWidget(m_vista);
    lay->addWidget(m_barra);
    setFocusProxy(m_vista);

    m_modelo->ponerModoVentana(true);
    connect(m_modelo, &ModeloRejilla::ventanaCambiada, this, &RejillaVentana::actualizarBarra);
    connect(m_barra, &QScrollBar::valueChanged, this, [this](int v) {
        if (m_moviendo)
            return;
        m_modelo->ponerPrimera(v);
        marcarActual();
    });
    m_vista->viewport()->installEventFilter(this);
    m_vista->installEventFilter(this);
    m_vista->horizontalHeader()->installEventFilter(this);
    // Whatever changes the rows on screen or a title may change the widths.
    const auto ajustar = [this] {
        m_mayores.clear();
        ajustarColumnas();
    };
    connect(m_modelo, &QAbstractItemModel::modelReset, this, ajustar);
    // Only the columns changed, or the rows added, are measured again.
    connect(m_modelo, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& a, const QModelIndex& b) {
        for (int c = qMax(0, a.column()); c <= b.column() && c < m_mayores.size(); ++c)
            m_mayores[c] = -1;
        ajustarColumnas();
    });
    connect(m_modelo, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o) {
        if (o == Qt::Horizontal)
            ajustarColumnas();
    });
    connect(m_modelo, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int primera, int ultima) {
        if (m_mayores.size() == m_modelo->columnCount() && m_letraMedida == m_vista->font()) {
            for (int c = 0; c < m_mayores.size(); ++c)
                if (m_mayores[c] >= 0)
                    m_mayores[c] = qMax(m_mayores[c], anchoMayor(c, primera, ultima));
        } else {
            m_mayores.clear();
        }
        ajustarColumnas();
    });
    connect(m_modelo, &QAbstractItemModel::rowsRemoved, this, ajustar);
    connect(m_modelo, &QAbstractItemModel::columnsInserted, this, ajustar);
    connect(m_modelo, &QAbstractItemModel::columnsRemoved, this, ajustar);
    connect(m_vista->horizontalHeader(), &QHeaderView::sectionResized, this, &RejillaVentana::columnaRedimensionada);
    ajustarCapacidad();
    actualizarBarra();
}

RejillaVentana::~RejillaVentana()
{
    guardarTextos();
}

void RejillaVentana::ponerArchivoTextos(const QString& ruta, const QFont& letra)
{
    Memoria& m = memoria();
    m = Memoria();
    m.ruta = ruta;
    m.letra = letra;
    if (!ruta.isEmpty())
        m.claveLetra = letra.key();
}

bool RejillaVentana::precalentarTextos(int cuantos)
{
    Memoria& m = memoria();
    if (m.ruta.isEmpty())
        return false;
    leerArchivoTextos(m);
    QHash<QString, qreal>& medidos = anchosMedidos(m.letra);
    QList<QStaticText> hechos;   // copies: the cache may grow under a reference
    while (m.siguiente < m.deArchivo.size() && hechos.size() < cuantos) {
        const QString& s = m.deArchivo.at(m.siguiente++);
        if (medidos.contains(s))
            continue;   // laid out already (a list opened meanwhile)
        const QStaticText& t = textoPreparado(s, m.letra, nullptr, false);
        medidos.insert(s, t.size().width());
        hechos << t;
    }
    if (!hechos.isEmpty()) {
        // Drawn once, so that their glyphs are rendered too.
        QImage lienzo(512, 2 * QFontMetrics(m.letra).height(), QImage::Format_ARGB32_Premultiplied);
        lienzo.fill(Qt::white);
        QPainter p(&lienzo);
        p.setFont(m.letra);
        p.setPen(Qt::black);
        for (const QStaticText& t : std::as_const(hechos))
            p.drawStaticText(QPointF(0, 0), t);
    }
    return m.siguiente < m.deArchivo.size();
}

void RejillaVentana::guardarTextos()
{
    Memoria& m = memoria();
    if (m.ruta.isEmpty() || m.nuevos.isEmpty())
        return;
    leerArchivoTextos(m);
    // The newest first: a list opens where it was left, on what it showed last.
    QStringList todos;
    QSet<QString> vistos;
    for (auto it = m.nuevos.crbegin(); it != m.nuevos.crend() && todos.size() < kTextosRecordados; ++it)
        if (!vistos.contains(*it)) {
            vistos.insert(*it);
            todos << *it;
        }
    for (const QString& s : std::as_const(m.deArchivo)) {
        if (todos.size() >= kTextosRecordados)
            break;
        if (!vistos.contains(s)) {
            vistos.insert(s);
            todos << s;
        }
    }
    QDir().mkpath(QFileInfo(m.ruta).absolutePath());
    QSaveFile f(m.ruta);
    if (!f.open(QIODevice::WriteOnly))
        return;   // a cache: the next session lays its texts out as they come
    // It holds what the grids showed (clients' names): for its user's eyes only.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(m.claveLetra.toUtf8() + '\n' + todos.join(QLatin1Char('\n')).toUtf8() + '\n');
    if (!f.commit())
        return;
    m.nuevos.clear();
    m.deArchivo = todos;
    m.siguiente = 0;
}

void RejillaVentana::precalentar(const QFont& letra)
{
    // What lists show: codes, dates, amounts, names.
    const QStringList muestras = {
        QStringLiteral("0123456789"), QStringLiteral("31/12/2024"), QStringLiteral("1.234.567,89 €"),
        QStringLiteral("ABCDEFGHIJKLMNÑOPQRSTUVWXYZ"), QStringLiteral("abcdefghijklmnñopqrstuvwxyz"),
        QStringLiteral("ÁÉÍÓÚÜÇáéíóúüçªº"), QStringLiteral("-/.,;:()%&+*'\"#@"),
        QStringLiteral("Código"), QStringLiteral("Nombre y apellidos de una persona de ejemplo"),
    };
    // One a row, whole, each also right-aligned and cut with "…" in narrow cells.
    QStandardItemModel modelo(int(muestras.size()), 3);
    for (int i = 0; i < muestras.size(); ++i) {
        modelo.setItem(i, 0, new QStandardItem(muestras.at(i)));
        for (int c = 1; c < 3; ++c) {
            auto* item = new QStandardItem(muestras.at(i));
            item->setTextAlignment((c == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            modelo.setItem(i, c, item);
        }
    }
    modelo.setHorizontalHeaderLabels({muestras.at(7), muestras.at(3), muestras.at(4)});
    // The current record's mark (ModeloRejilla): the face lacks it, so a
    // fallback face is looked for and loaded the first time it is shown.
    modelo.setHeaderData(0, Qt::Vertical, QStringLiteral("▸"));
    QTableView vista;
    vista.setFont(letra);
    vista.horizontalHeader()->setFont(letra);
    vista.verticalHeader()->setDefaultSectionSize(QFontMetrics(letra).height() + 4);
    vista.setItemDelegate(new DelegadoRejilla(&vista));
    vista.setModel(&modelo);
    vista.setColumnWidth(0, 2 * QFontMetrics(letra).horizontalAdvance(muestras.last()));
    vista.setColumnWidth(1, 50);
    vista.setColumnWidth(2, 50);
    vista.resize(vista.columnWidth(0) + 200, (int(muestras.size()) + 2) * vista.verticalHeader()->defaultSectionSize());
    vista.setCurrentIndex(modelo.index(0, 0));
    // Laid out as a shown grid is (its header sized to its labels), never on screen.
    vista.setAttribute(Qt::WA_DontShowOnScreen);
    vista.show();
    QImage lienzo(vista.size(), QImage::Format_ARGB32_Premultiplied);
    lienzo.fill(Qt::white);
    vista.render(&lienzo);
}

int RejillaVentana::filasVisibles() const
{
    const int alto = qMax(1, m_vista->verticalHeader()->defaultSectionSize());
    return qMax(1, m_vista->viewport()->height() / alto);
}

void RejillaVentana::ajustarCapacidad()
{
    m_modelo->ponerCapacidad(filasVisibles());
    marcarActual();
}

void RejillaVentana::actualizarBarra()
{
    const int maximo = qMax(0, m_modelo->registros() - m_modelo->capacidad());
    m_moviendo = true;
    m_barra->setRange(0, maximo);
    m_barra->setPageStep(m_modelo->capacidad());
    m_barra->setSingleStep(1);
    m_barra->setValue(m_modelo->primera());
    m_moviendo = false;
    m_barra->setVisible(maximo > 0);
}

int RejillaVentana::registroActual() const
{
    const motor::Dataset* ds = m_modelo->dataset();
    if (!ds || !ds->isOpen() || m_modelo->registros() == 0)
        return -1;
    const int r = ds->recNo();
    return r >= 0 && r < m_modelo->registros() ? r : -1;
}

void RejillaVentana::marcarActual()
{
    seleccionar(registroActual());
}

void RejillaVentana::seleccionar(int registro)
{
    QItemSelectionModel* sel = m_vista->selectionModel();
    if (sel->currentIndex().isValid())
        m_columna = sel->currentIndex().column();
    const int fila = m_modelo->filaDeRegistro(registro);
    if (fila < 0) {
        // The record is out of the window: no row stands for it.
        if (sel->currentIndex().isValid() || sel->hasSelection())
            sel->clear();
        return;
    }
    const QModelIndex i = m_modelo->index(fila, qBound(0, m_columna, qMax(0, m_modelo->columnCount() - 1)));
    if (sel->currentIndex() != i || !sel->isRowSelected(fila, QModelIndex()))
        sel->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void RejillaVentana::mostrarRegistro(int registro)
{
    if (registro >= 0 && registro < m_modelo->registros()) {
        const int primera = m_modelo->primera();
        const int n = m_modelo->capacidad();
        if (registro < primera)
            m_modelo->ponerPrimera(registro);
        else if (registro >= primera + n)
            m_modelo->ponerPrimera(registro - n + 1);
    }
    seleccionar(registro);
    if (m_vista->currentIndex().isValid())
        m_vista->scrollTo(m_vista->currentIndex());   // the column, when the grid is wider than the view
}

void RejillaVentana::ponerAjusteColumnas(const QList<int>& preferidos, const QList<bool>& estirar, bool flexibles)
{
    m_preferidos = preferidos;
    m_estirar = estirar;
    m_flexibles = flexibles;
    m_arrastradas.clear();
    m_ajuste = true;
    ajustarColumnas();
}

void RejillaVentana::columnaRedimensionada(int columna, int, int ahora)
{
    // A column the user drags keeps its new width as its preferred one.
    if (!m_ajuste || m_ajustando || columna < 0)
        return;
    while (m_preferidos.size() <= columna)
        m_preferidos << 0;
    while (m_arrastradas.size() <= columna)
        m_arrastradas << false;
    m_preferidos[columna] = ahora;
    m_arrastradas[columna] = true;
}

int RejillaVentana::anchoNecesario(int columna) const
{
    QHeaderView* cabecera = m_vista->horizontalHeader();
    QStyle* estilo = m_vista->style();
    // The title: the style's own measure, and never less than its text
    // within the label's margins.
    const QString titulo = m_modelo->headerData(columna, Qt::Horizontal).toString();
    const int margenTitulo = estilo->pixelMetric(QStyle::PM_HeaderMargin, nullptr, cabecera);
    const QFont& letraTitulo = cabecera->font();
    QHash<QString, qreal>& titulos = anchosMedidos(letraTitulo);
    auto t = titulos.constFind(titulo);
    if (t == titulos.cend())
        t = titulos.insert(titulo, QFontMetricsF(letraTitulo).horizontalAdvance(titulo));
    // The style's measure depends on the title, its alignment, the header's
    // face and whether the sort mark is on it: asked for again only when one
    // of those changes.
    if (!(letraTitulo == m_letraTitulos)) {
        m_letraTitulos = letraTitulo;
        m_medidaTitulos.clear();
    }
    const QString claveTitulo = titulo + QChar(0x1f)
                                + QString::number(m_modelo->headerData(columna, Qt::Horizontal, Qt::TextAlignmentRole).toInt())
                                + QChar(cabecera->isSortIndicatorShown() && cabecera->sortIndicatorSection() == columna
                                            ? u'1'
                                            : u'0');
    auto medida = m_medidaTitulos.constFind(claveTitulo);
    if (medida == m_medidaTitulos.cend())
        medida = m_medidaTitulos.insert(claveTitulo, cabecera->sectionSizeHint(columna));
    int ancho = qMax(*medida, int(std::ceil(*t)) + 2 * margenTitulo + 2);
    // The values on screen, within the margins the cells are drawn with
    // (DelegadoRejilla) and the grid line.
    const QFont& letra = m_vista->font();
    if (!(letra == m_letraMedida)) {
        m_letraMedida = letra;
        m_mayores.clear();
    }
    if (m_mayores.size() != m_modelo->columnCount())
        m_mayores = QList<qreal>(m_modelo->columnCount(), -1);
    qreal mayor = m_mayores.value(columna, 0);
    if (mayor < 0) {
        mayor = anchoMayor(columna, 0, m_modelo->rowCount() - 1);
        m_mayores[columna] = mayor;
    }
    if (mayor > 0) {
        const int margen = estilo->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_vista) + 1;
        ancho = qMax(ancho, int(std::ceil(mayor)) + 2 * margen + (m_vista->showGrid() ? 1 : 0) + 1);
    }
    return ancho;
}

qreal RejillaVentana::anchoMayor(int columna, int primera, int ultima) const
{
    const QFont& letra = m_vista->font();
    QHash<QString, qreal>& medidos = anchosMedidos(letra);
    qreal mayor = 0;
    for (int f = primera; f <= ultima; ++f) {
        const QString s = m_modelo->data(m_modelo->index(f, columna)).toString();
        auto it = medidos.constFind(s);
        if (it == medidos.cend())
            it = medidos.insert(s, s.isEmpty() ? 0.0 : textoPreparado(s, letra).size().width());
        mayor = qMax(mayor, *it);
    }
    return mayor;
}

int RejillaVentana::anchoQueFalta() const
{
    int suma = 0;
    for (int i = 0; i < m_modelo->columnCount(); ++i)
        suma += anchoNecesario(i);
    return qMax(0, suma - m_vista->viewport()->width());
}

namespace {
// Takes `cuanto` pixels off the columns `quien`, in proportion to what each
// can give (ancho - minimo) and never below its minimum; answers what it took.
int quitarAncho(QList<int>& ancho, const QList<int>& minimo, const QList<int>& quien, int cuanto)
{
    qint64 holgura = 0;
    for (int k : quien)
        holgura += ancho[k] - minimo[k];
    if (holgura <= 0 || cuanto <= 0)
        return 0;
    const int total = int(qMin<qint64>(cuanto, holgura));
    int quitado = 0;
    for (int k : quien) {
        const int q = int(qint64(total) * (ancho[k] - minimo[k]) / holgura);
        ancho[k] -= q;
        quitado += q;
    }
    // What the rounding left, a pixel at a time.
    for (int i = 0; quitado < total; i = (i + 1) % int(quien.size())) {
        const int k = quien[i];
        if (ancho[k] > minimo[k]) {
            --ancho[k];
            ++quitado;
        }
    }
    return total;
}
} // namespace

void RejillaVentana::ajustarColumnas()
{
    if (!m_ajuste || m_ajustando)
        return;
    const int n = m_modelo->columnCount();
    const int disponible = m_vista->viewport()->width();
    if (n == 0 || disponible <= 0)
        return;
    QList<int> necesario(n), minimo(n), ancho(n);
    QList<int> estirables, fijas;
    int suma = 0;
    for (int i = 0; i < n; ++i) {
        // A value wider than the whole view is cut whatever is done.
        necesario[i] = qMin(anchoNecesario(i), disponible);
        ancho[i] = qMax(m_preferidos.value(i, 0), necesario[i]);
        minimo[i] = m_flexibles && !m_arrastradas.value(i, false) ? necesario[i] : ancho[i];
        suma += ancho[i];
        (m_estirar.value(i, false) ? estirables : fijas) << i;
    }
    if (suma < disponible) {
        // The room left goes to the names, in proportion to their widths.
        const QList<int> quien = estirables.isEmpty() ? QList<int>{n - 1} : estirables;
        qint64 base = 0;
        for (int k : quien)
            base += ancho[k];
        const int resto = disponible - suma;
        int dado = 0;
        for (int j = 0; j < quien.size(); ++j) {
            const int k = quien[j];
            const int d = j + 1 == quien.size() ? resto - dado : int(qint64(resto) * ancho[k] / qMax<qint64>(1, base));
            ancho[k] += d;
            dado += d;
        }
    } else if (suma > disponible) {
        // Too wide: flexible widths give up their spare room, the names'
        // first; below what a column needs, none (the view then scrolls).
        int exceso = suma - disponible;
        exceso -= quitarAncho(ancho, minimo, estirables, exceso);
        quitarAncho(ancho, minimo, fijas, exceso);
    }
    m_ajustando = true;
    for (int i = 0; i < n; ++i)
        if (m_vista->columnWidth(i) != ancho[i])
            m_vista->setColumnWidth(i, ancho[i]);
    m_ajustando = false;
}

int RejillaVentana::destinoTecla(const QKeyEvent* e) const
{
    const int total = m_modelo->registros();
    if (total == 0)
        return -1;
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    const int actual = qMax(0, registroActual());
    const int pagina = qMax(1, m_modelo->capacidad());
    int r;
    if (mods == Qt::NoModifier && e->key() == Qt::Key_Up)
        r = actual - 1;
    else if (mods == Qt::NoModifier && e->key() == Qt::Key_Down)
        r = actual + 1;
    else if (mods == Qt::NoModifier && e->key() == Qt::Key_PageUp)
        r = actual - pagina;
    else if (mods == Qt::NoModifier && e->key() == Qt::Key_PageDown)
        r = actual + pagina;
    else if (mods == Qt::ControlModifier && e->key() == Qt::Key_Home)
        r = 0;
    else if (mods == Qt::ControlModifier && e->key() == Qt::Key_End)
        r = total - 1;
    else
        return -1;
    return qBound(0, r, total - 1);
}

bool RejillaVentana::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_vista->viewport()) {
        if (e->type() == QEvent::Wheel && m_barra->maximum() > 0) {
            // Up and down go to the bar over the records; sideways stays the view's.
            const QPoint d = static_cast<QWheelEvent*>(e)->angleDelta();
            if (qAbs(d.y()) >= qAbs(d.x())) {
                QApplication::sendEvent(m_barra, e);
                return true;
            }
        }
        if (e->type() == QEvent::Resize) {
            ajustarCapacidad();
            ajustarColumnas();
        }
    } else if ((o == m_vista || o == m_vista->horizontalHeader())
               && (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)) {
        m_medidaTitulos.clear();
        ajustarColumnas();
    }
    if (o == m_vista && e->type() == QEvent::KeyPress) {
        const int r = destinoTecla(static_cast<QKeyEvent*>(e));
        if (r >= 0) {
            emit registroElegido(r);
            // The list follows its dataset; a grid on its own moves here.
            mostrarRegistro(registroActual() >= 0 ? registroActual() : r);
            return true;
        }
    }
    return QFrame::eventFilter(o, e);
}
