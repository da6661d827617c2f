/*
 * Date picking window. A tool bar and a context menu hold actions that move the selected date by
 * month, year or a number of days, or to today. Seleccionar, Enter or a double click writes the
 * date as short regional text into Estado().ValorSeleccionado and accepts. seleccionarFecha runs
 * the window modally and returns that value, while mostrarCalendario shows it for viewing with
 * Seleccionar disabled. The window deletes itself when closed, so results pass through the
 * application state, never through the window.
 */
#include "picking/UnidadCalendario.h"
#include "ui/Acciones.h"
#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "core/Regional.h"
#include "core/Utilidades.h"
#include "picking/Comun.h"
#include "ui/CajasMensaje.h"
#include "ui/Contraste.h"
#include "ui/Iconos.h"
#include "ui/ManejoErrores.h"

#include <QAction>
#include <QCalendarWidget>
#include <QEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Builds "<day> de <Mes(month)> de <year>", for example a 5th of some month in 2024 gives "5 de "
// + Mes(month) + " de 2024".
QString textoFecha(const QDate& d)
{
    return QString::number(d.day()) + QStringLiteral(" de ") + Mes(d.month()) + QStringLiteral(" de ")
           + QString::number(d.year());
}
} // namespace

TFormCalendario::TFormCalendario(QWidget* parent) : DialogoPicking(parent)
{
    // done() deletes the window when it closes, so no caller may touch it after exec returns.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Selección de fecha..."));
    setProperty("ayuda", 5013);   // help topic

    // One row per action: where to store the pointer, its name, text, tip, shortcut, icon and
    // handler. The loop below creates and wires each one.
    struct Def {
        QAction** destino;
        const char* nombre;
        QString texto, pista;
        QKeySequence atajo;
        QIcon icono;
        void (TFormCalendario::*fn)();
    };
    const Def defs[] = {
        {&ActSeleccionar, "ActSeleccionar", QStringLiteral("Seleccionar"), QStringLiteral("Selecciona la fecha actual"),
         QKeySequence(Qt::Key_C), iconos::accion(QStringLiteral("ActSeleccionar")),
         &TFormCalendario::ActSeleccionarExecute},
        {&ActCerrar, "ActCerrar", QStringLiteral("Cerrar calendario"), QStringLiteral("Cierra esta ventana"),
         QKeySequence(Qt::Key_S), iconos::accion(QStringLiteral("ActCerrar")), &TFormCalendario::ActCerrarExecute},
        {&ActIrAHoy, "ActIrAHoy", QStringLiteral("Ir a hoy"), QStringLiteral("Sitúa el calendario en la fecha de hoy"),
         QKeySequence(Qt::Key_H), iconos::accion(QStringLiteral("ActIrAHoy")), &TFormCalendario::ActIrAHoyExecute},
        {&ActMesSiguiente, "ActMesSiguiente", QStringLiteral("Mes siguiente"), QStringLiteral("Mes siguiente"),
         QKeySequence(Qt::CTRL | Qt::Key_S), iconos::accion(QStringLiteral("ActMesSiguiente")),
         &TFormCalendario::ActMesSiguienteExecute},
        {&ActMesAnterior, "ActMesAnterior", QStringLiteral("Mes anterior"), QStringLiteral("Mes anterior"),
         QKeySequence(Qt::CTRL | Qt::Key_A), iconos::accion(QStringLiteral("ActMesAnterior")),
         &TFormCalendario::ActMesAnteriorExecute},
        {&ActAnoSiguiente, "ActAnoSiguiente", QStringLiteral("Año siguiente"), QStringLiteral("Año siguiente"),
         QKeySequence(Qt::CTRL | Qt::Key_I), iconos::accion(QStringLiteral("ActAnoSiguiente")),
         &TFormCalendario::ActAnoSiguienteExecute},
        {&ActAnoAnterior, "ActAnoAnterior", QStringLiteral("Año anterior"), QStringLiteral("Año anterior"),
         QKeySequence(Qt::CTRL | Qt::Key_N), iconos::accion(QStringLiteral("ActAnoAnterior")),
         &TFormCalendario::ActAnoAnteriorExecute},
        {&ActSumarDias, "ActSumarDias", QStringLiteral("Sumar/Restar días"),
         QStringLiteral("Suma/Restar días a la fecha seleccionada"), QKeySequence(Qt::CTRL | Qt::Key_D),
         iconos::accion(QStringLiteral("ActSumarDias")), &TFormCalendario::ActSumarDiasExecute},
    };
    for (const Def& d : defs) {
        QAction* a = acciones::crear(this, QString::fromLatin1(d.nombre), d.texto, d.pista, d.atajo, d.icono);
        const auto fn = d.fn;
        // The handler pointer is copied into the lambda, because d refers to the table, which only
        // lives until the constructor ends.
        connect(a, &QAction::triggered, this, [this, fn] { ejecutarProtegido([this, fn] { (this->*fn)(); }); });
        *d.destino = a;
    }

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 2);
    lay->setSpacing(1);

    BB = acciones::crearBarra(this, CB, 1, QStringLiteral("Calendario"));
    BB->setMovable(false);
    BB->setContentsMargins(0, 0, 0, 0);
    BB->layout()->setSpacing(0);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const QList<QAction*> orden{ActMesAnterior, ActMesSiguiente, nullptr, ActAnoAnterior, ActAnoSiguiente, nullptr,
                                ActSeleccionar, ActIrAHoy,       ActSumarDias, nullptr, ActCerrar};
    acciones::poner(BB, PopupMenu1, orden, [](QToolButton* b) { b->setFixedSize(21, 21); });
    lay->addWidget(CB);

    QFont pequena = font();
    pequena.setPointSizeF(7.5);

    LFecha = new QLabel(this);
    LFecha->setObjectName(QStringLiteral("LFecha"));
    LFecha->setAlignment(Qt::AlignCenter);
    contraste::ponerColorTexto(LFecha, QColor(0x00, 0x00, 0xC0));
    LFecha->setFont(pequena);
    lay->addWidget(LFecha);

    Calendar1 = new QCalendarWidget(this);
    Calendar1->setObjectName(QStringLiteral("Calendar1"));
    // Spanish day names with weeks starting on Monday; the navigation bar is hidden, so months and
    // years move only through the actions.
    Calendar1->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    Calendar1->setFirstDayOfWeek(Qt::Monday);
    Calendar1->setNavigationBarVisible(false);
    Calendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Calendar1->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    Calendar1->setDateEditEnabled(false);
    Calendar1->setGridVisible(false);
    Calendar1->setFont(pequena);
    ponerColores();
    // Starts on hoy(), so a clock set through ponerReloj applies here as well.
    Calendar1->setSelectedDate(hoy());
    Calendar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Calendar1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(Calendar1->mapToGlobal(p)); });
    lay->addWidget(Calendar1, 1);
    connect(Calendar1, &QCalendarWidget::selectionChanged, this, [this] { Calendar1Change(); });
    // Enter and a double click on the grid select, even with Seleccionar disabled.
    connect(Calendar1, &QCalendarWidget::activated, this,
            [this] { ejecutarProtegido([this] { ActSeleccionarExecute(); }); });

    LFechaSeleccionada = new QLabel(this);
    LFechaSeleccionada->setObjectName(QStringLiteral("LFechaSeleccionada"));
    LFechaSeleccionada->setAlignment(Qt::AlignCenter);
    contraste::ponerColorTexto(LFechaSeleccionada, QColor(0x80, 0x00, 0x00));
    LFechaSeleccionada->setFont(pequena);
    lay->addWidget(LFechaSeleccionada);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });
    // Wide enough for the title bar to show the caption whole, and for what
    // the layout holds in the face in use.
    setFixedSize(QSize(qMax(224, CajasMensaje::anchoParaTitulo(windowTitle())), 170)
                     .expandedTo(layout() ? layout()->totalMinimumSize() : QSize()));
    Calendar1->setFocus();
}

QDate TFormCalendario::fecha() const
{
    return Calendar1->selectedDate();
}

void TFormCalendario::ponerFecha(const QDate& f)
{
    // Invalid dates are ignored, and an equal date is skipped so selectionChanged is not emitted
    // for nothing.
    if (f.isValid() && f != fecha())
        Calendar1->setSelectedDate(f);
}

// indice 1 sets the year, 2 the month and 3 the day; values below 1, months above 12 and days past
// the month's end are ignored. Changing year or month keeps the day, which may give an invalid
// date that ponerFecha drops: on 31 March, ponerElemento(2, 2) asks for 31 February and nothing
// moves.
void TFormCalendario::ponerElemento(int indice, int valor)
{
    const QDate d = fecha();
    if (valor < 1)
        return;
    QDate nueva;
    switch (indice) {
    case 1:
        nueva = QDate(valor, d.month(), d.day());
        break;
    case 2:
        if (valor > 12)
            return;
        nueva = QDate(d.year(), valor, d.day());
        break;
    case 3:
        if (valor > d.daysInMonth())
            return;
        nueva = QDate(d.year(), d.month(), valor);
        break;
    default:
        return;
    }
    ponerFecha(nueva);
}

void TFormCalendario::FormShow()
{
    // Cleared first, so closing without selecting leaves seleccionarFecha an empty result.
    Estado().ValorSeleccionado.clear();
    aplicarBarra(CB, BB);
    LFecha->setText(QStringLiteral("Hoy es: ") + textoFecha(hoy()));
    Calendar1Change();
}

void TFormCalendario::Calendar1Change()
{
    LFechaSeleccionada->setText(QStringLiteral("Selección: ") + textoFecha(fecha()));
}

void TFormCalendario::ActSeleccionarExecute()
{
    const QDate d = fecha();
    // Fecha takes day, month and year in that order; the stored text is its regional short form.
    Estado().ValorSeleccionado = regional::fechaCorta(Fecha(d.day(), d.month(), d.year()));
    accept();
}

void TFormCalendario::ActCerrarExecute()
{
    reject();
}

void TFormCalendario::ActIrAHoyExecute()
{
    // Straight to today: setting day, month and year one by one under the
    // grid's rules can stop on another day (a 31st while a shorter month shows).
    ponerFecha(hoy());
}

void TFormCalendario::pasoMes(int meses)
{
    // A day of 29 or later is first moved to the 15th, so the step lands on a date that exists: 31
    // January +1 becomes 15 January, then 15 February.
    if (fecha().day() >= 29)
        ponerElemento(3, 15);
    // From January back and from December on, the year changes with the month.
    ponerFecha(fecha().addMonths(meses));
}

void TFormCalendario::pasoAno(int anos)
{
    // Same guard as pasoMes: on 29 February 2024 +1 the day goes to 15 and the year to 2025,
    // whereas QDate(2025, 2, 29) would be invalid and nothing would move. A year below 1 is
    // ignored by ponerElemento.
    if (fecha().day() >= 29)
        ponerElemento(3, 15);
    ponerElemento(1, fecha().year() + anos);
}

void TFormCalendario::ActMesSiguienteExecute() { pasoMes(1); }
void TFormCalendario::ActMesAnteriorExecute() { pasoMes(-1); }
void TFormCalendario::ActAnoSiguienteExecute() { pasoAno(1); }
void TFormCalendario::ActAnoAnteriorExecute() { pasoAno(-1); }

void TFormCalendario::ActSumarDiasExecute()
{
    bool aceptado = false;
    const QString texto = QInputDialog::getText(this, QStringLiteral("Sumar/Restar días a la fecha seleccionada..."),
                                                QStringLiteral("Días a sumar/restar (para restar -> número negativo)."),
                                                QLineEdit::Normal, QStringLiteral("15"), &aceptado);
    // Cancelling the box leaves the date alone.
    if (!aceptado)
        return;
    bool ok = false;
    const int dias = texto.trimmed().toInt(&ok);
    // Text that is not a whole number gives an invalid date, so for example "abc" and a result
    // outside the grid's range both end in the error box.
    const QDate nueva = ok ? fecha().addDays(dias) : QDate();
    if (!nueva.isValid() || nueva < Calendar1->minimumDate() || nueva > Calendar1->maximumDate()) {
        msError(QStringLiteral("No ha introducido un número válido."), QStringLiteral("Número no válido..."));
        return;
    }
    ponerFecha(nueva);
}

void TFormCalendario::ponerColores()
{
    // The grid's background and selection are the palette's (a dark desktop
    // gets a dark grid); the header keeps its maroon where it reads. The
    // window's palette: a change reaches the window before its children.
    const QPalette p = palette();
    QTextCharFormat cabecera;
    cabecera.setForeground(contraste::legible(QColor(0x80, 0x00, 0x00), p.color(QPalette::AlternateBase)));
    cabecera.setFontWeight(QFont::Bold);
    Calendar1->setHeaderTextFormat(cabecera);
    // Weekends keep the ordinary colour: the grid marks only the chosen day.
    QTextCharFormat normal;
    normal.setForeground(p.color(QPalette::Text));
    Calendar1->setWeekdayTextFormat(Qt::Saturday, normal);
    Calendar1->setWeekdayTextFormat(Qt::Sunday, normal);
}

void TFormCalendario::changeEvent(QEvent* e)
{
    DialogoPicking::changeEvent(e);
    // Colours are reapplied when the palette changes. The Calendar1 check skips palette changes
    // that arrive before the grid exists.
    if (e->type() == QEvent::PaletteChange && Calendar1)
        ponerColores();
}

void TFormCalendario::done(int r)
{
    // Busy cursors are cleared before the dialog closes and deletes itself.
    restablecerCursor();
    QDialog::done(r);
}

QString seleccionarFecha(QWidget* padre)
{
    auto* w = new TFormCalendario(padre);
    w->exec();
    // Read from the application state because the window is gone by now; it is empty when the
    // window was closed without selecting.
    return Estado().ValorSeleccionado;
}

void mostrarCalendario(QWidget* padre)
{
    auto* w = new TFormCalendario(padre);
    // For viewing only: the result is not read, though Enter or a double click on the grid still
    // select.
    w->ActSeleccionar->setEnabled(false);
    w->exec();
}
