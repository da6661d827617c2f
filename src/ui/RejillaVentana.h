#pragma once
// A list grid that shows a window of its records (ModeloRejilla in window
// mode): the view holds only the rows that fit, and a scroll bar over all
// the records moves the window, as do the wheel and the navigation keys.
// Outwardly it looks and behaves like a plain grid over every record: the
// bar's thumb is sized from the record count, the current record is marked
// and selected wherever the window is, and keys move the current record.
#include <QFont>
#include <QFrame>
#include <QHash>
#include <QList>

class ModeloRejilla;
class QKeyEvent;
class QScrollBar;
class QTableView;

class RejillaVentana : public QFrame {
    Q_OBJECT
public:
    // Takes the view into this frame and puts the model in window mode.
    RejillaVentana(QTableView* vista, ModeloRejilla* modelo, QWidget* parent = nullptr);
    ~RejillaVentana() override;

    QScrollBar* barra() const { return m_barra; }
    // Rows fully shown by the view.
    int filasVisibles() const;
    // Moves the window as little as needed to show a record and makes its
    // row the view's current one (no current row when -1).
    void mostrarRegistro(int registro);

    // Paints, off screen, a small grid of sample text in a face: the face's
    // glyphs and shaping, the delegate's and the style's first uses are then
    // behind, not in the first list window's paint.
    static void precalentar(const QFont& letra);

    // The texts grids lay out in a face for the first time in a process are
    // remembered in a file (newest first, a bounded number) whenever a grid
    // goes, and laid out again, a batch a call, while the user is still at
    // the main window: the next session's first list finds the rows it shows
    // (a list opens where it was left) already shaped. Nothing is read or
    // written until a file is given; the file's texts count only for its face.
    static void ponerArchivoTextos(const QString& ruta, const QFont& letra);
    // Lays out, and draws off screen, up to `cuantos` remembered texts not
    // laid out yet; false once none is left.
    static bool precalentarTextos(int cuantos);
    // Writes the file now (what a grid's going does).
    static void guardarTextos();

    // Column widths that use the view: every column at least as wide as its
    // title and the widest value on screen (a value that fits the view is
    // never cut), the view's width left over going to the stretching columns
    // (names). Preferred widths (screen pixels) are kept as they are unless
    // `flexibles` (the design's, no layout of the user's yet): those give up
    // room down to what their column needs rather than make the view scroll
    // sideways. A column the user drags keeps its width. Kept on resize, font
    // change and whenever the rows on screen change. Off until preferred
    // widths are given.
    void ponerAjusteColumnas(const QList<int>& preferidos, const QList<bool>& estirar, bool flexibles);
    void ajustarColumnas();
    // The width a column needs to show its title and its values on screen whole.
    int anchoNecesario(int columna) const;
    // Pixels the view lacks to show every column at its needed width (0 when none).
    int anchoQueFalta() const;

signals:
    // The user moved to a record (key, or a row chosen in the view).
    void registroElegido(int registro);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void ajustarCapacidad();
    void actualizarBarra();
    void marcarActual();   // the view's current row follows the dataset's record
    void seleccionar(int registro);   // its row current and selected; none when out of the window
    int registroActual() const;
    int destinoTecla(const QKeyEvent* e) const;   // -1: not a key moving the record
    void columnaRedimensionada(int columna, int antes, int ahora);
    qreal anchoMayor(int columna, int primera, int ultima) const;   // widest value of those rows

    QTableView* m_vista;
    ModeloRejilla* m_modelo;
    QScrollBar* m_barra;
    bool m_moviendo = false;
    int m_columna = 0;   // the current column, kept while no row is current
    bool m_ajuste = false;       // column widths follow the view
    bool m_ajustando = false;    // widths being set here, not by the user
    QList<int> m_preferidos;     // per column, screen pixels
    QList<bool> m_estirar;
    bool m_flexibles = false;
    QList<bool> m_arrastradas;   // columns the user dragged
    // Per column, the widest value on screen as last measured (< 0: not yet),
    // in m_letraMedida; forgotten whenever the model says its rows changed.
    mutable QList<qreal> m_mayores;
    mutable QFont m_letraMedida;
    // The header's own measure of a title (see anchoNecesario), in m_letraTitulos.
    mutable QHash<QString, int> m_medidaTitulos;
    mutable QFont m_letraTitulos;
};
