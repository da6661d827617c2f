/*
 * Moves a list's dataset to records that match typed text, using one of up to four field options
 * supplied by the mode. FormShow labels and shows the options found in
 * modos::modo(Tag)->localizar. Each text change then runs modos::buscar on the checked option's
 * field, on Conjunto or, when that is null, on the mode's list query. Enter looks for the next
 * match without wrapping and closes the window when none is left; F3 wraps back to the top. Tag
 * and Conjunto must be set before the window is shown, as localizar does.
 */
#include "picking/UnidadLocalizar.h"
#include "data/Modos.h"
#include "picking/Comun.h"
#include "ui/CajasMensaje.h"
#include "ui/ManejoErrores.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFormLocalizar::TFormLocalizar(QWidget* parent) : DialogoPicking(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Localizar..."));
    setProperty("ayuda", 5011);   // help topic

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 6, 8, 8);
    lay->setSpacing(6);

    GComercial = new QGroupBox(QStringLiteral("Buscar por "), this);
    GComercial->setObjectName(QStringLiteral("GComercial"));
    auto* rej = new QGridLayout(GComercial);
    rej->setContentsMargins(8, 2, 8, 4);
    rej->setVerticalSpacing(2);
    Op1 = new QRadioButton(GComercial);
    Op2 = new QRadioButton(GComercial);
    Op3 = new QRadioButton(GComercial);
    Op4 = new QRadioButton(GComercial);
    const QList<QRadioButton*> ops{Op1, Op2, Op3, Op4};
    for (int i = 0; i < 4; ++i) {
        ops[i]->setObjectName(QStringLiteral("Op%1").arg(i + 1));
        // Hidden until FormShow shows those the mode labels; with an unknown mode the group box
        // stays hidden too.
        ops[i]->hide();
        ops[i]->installEventFilter(this);
        // A click on an option puts the focus back in the search box.
        connect(ops[i], &QRadioButton::clicked, this, [this] { TxtBuscar->setFocus(); });
    }
    rej->addWidget(Op1, 0, 0);
    rej->addWidget(Op2, 1, 0);
    rej->addWidget(Op3, 0, 1);
    rej->addWidget(Op4, 1, 1);
    // Op1 starts checked, so a search has an option before the user picks one.
    Op1->setChecked(true);
    GComercial->hide();
    lay->addWidget(GComercial);

    auto* fila = new QHBoxLayout;
    LBuscar = new QLabel(QStringLiteral("&Buscar:"), this);
    TxtBuscar = new QLineEdit(this);
    TxtBuscar->setObjectName(QStringLiteral("TxtBuscar"));
    LBuscar->setBuddy(TxtBuscar);
    TxtBuscar->installEventFilter(this);
    BCancelar = new QPushButton(QStringLiteral("&Salir"), this);
    BCancelar->setObjectName(QStringLiteral("BCancelar"));
    BCancelar->setToolTip(QStringLiteral("Cierra esta ventana y cancela la impresión"));
    BCancelar->setAutoDefault(false);
    fila->addWidget(LBuscar);
    fila->addWidget(TxtBuscar, 1);
    fila->addWidget(BCancelar);
    lay->addLayout(fila);
    lay->addStretch();

    connect(TxtBuscar, &QLineEdit::textChanged, this, [this] { ejecutarProtegido([this] { TxtBuscarChange(); }); });
    connect(BCancelar, &QPushButton::clicked, this, &QDialog::reject);

    // F3: the next match, from the top again after the last one.
    auto* siguiente = new QAction(this);
    siguiente->setObjectName(QStringLiteral("ActSiguiente"));
    siguiente->setShortcut(QKeySequence(Qt::Key_F3));
    // F3 works wherever the focus is inside this window.
    siguiente->setShortcutContext(Qt::WindowShortcut);
    addAction(siguiente);
    connect(siguiente, &QAction::triggered, this, [this] { buscarSiguiente(true); });

    setTabOrder(TxtBuscar, Op1);
    setFixedSize(280, 110);
    TxtBuscar->setFocus();
}

QRadioButton* TFormLocalizar::opcion(int i) const
{
    const QList<QRadioButton*> ops{Op1, Op2, Op3, Op4};
    // value() gives a null pointer outside 0..3, so callers must stay in that range.
    return ops.value(i);
}

motor::Dataset* TFormLocalizar::conjunto() const
{
    return Conjunto ? Conjunto : modos::consultaLista(Tag);
}

void TFormLocalizar::FormShow()
{
    const modos::Modo* m = modos::modo(Tag);
    if (m) {
        setWindowTitle(m->tituloLocalizar);
        // Each mode has its own caption: wide enough for the title bar to show it whole.
        setFixedSize(qMax(280, CajasMensaje::anchoParaTitulo(windowTitle())), height());
    }
    // The window is centred even for an unknown mode, which keeps the default caption and hidden
    // options.
    centrarEnPantalla(this);
    if (!m)
        return;
    for (int i = 0; i < 4; ++i) {
        // Past the end of the mode's list, value() gives an empty label and the option stays
        // hidden.
        const QString rotulo = m->localizar.value(i).rotulo;
        opcion(i)->setText(rotulo);
        opcion(i)->setVisible(!rotulo.isEmpty());
    }
    GComercial->setVisible(true);
    TxtBuscar->setFocus();
}

void TFormLocalizar::TxtBuscarChange()
{
    const modos::Modo* m = modos::modo(Tag);
    if (!m)
        return;
    const QString texto = TxtBuscar->text();
    // With cifraBuscaCodigo the checked option follows the text. Non-integer text, empty included,
    // moves Op2 back to Op1, and a single digit typed under Op1 moves to Op2. For example, "7"
    // switches to Op2 and "7a" returns to Op1. "75" typed fresh under Op1 never switches there,
    // because only one-character text does.
    if (m->cifraBuscaCodigo) {
        bool entero = false;
        texto.toInt(&entero);
        if (Op2->isChecked() && !entero)
            Op1->setChecked(true);
        if (Op1->isChecked() && texto.size() == 1 && entero)
            Op2->setChecked(true);
    }
    const modos::OpcionLocalizar op = opcionMarcada();
    if (op.campo.isEmpty())
        return;
    motor::Dataset* ds = conjunto();
    // Only a guarded option swallows the exception; an unguarded one lets it reach
    // ejecutarProtegido in the textChanged connection.
    if (op.protegida) {
        try {
            modos::buscar(ds, op.campo, texto);
        } catch (const std::exception&) {
            // A guarded search finds nothing, silently.
        }
    } else {
        modos::buscar(ds, op.campo, texto);
    }
}

modos::OpcionLocalizar TFormLocalizar::opcionMarcada() const
{
    const modos::Modo* m = modos::modo(Tag);
    if (!m)
        return {};
    int i = 0;
    // The loop stops at index 3, so when none of Op1 to Op3 is checked Op4 is taken, checked or
    // not.
    while (i < 3 && !opcion(i)->isChecked())
        ++i;
    return m->localizar.value(i);
}

bool TFormLocalizar::buscarSiguiente(bool vuelta)
{
    const modos::OpcionLocalizar op = opcionMarcada();
    if (op.campo.isEmpty())
        return false;
    try {
        // With vuelta true (F3) the search wraps to the top after the last match; with false
        // (Enter) it stops there. False also comes back for an option without a field or a failed
        // search.
        return modos::buscarSiguiente(conjunto(), op.campo, TxtBuscar->text(), vuelta);
    } catch (const std::exception&) {
        // Silent, as the search while typing is.
        return false;
    }
}

bool TFormLocalizar::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool intro = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (intro && o == TxtBuscar) {
            // Enter goes on to the next match; past the last one it closes
            // the window, and the record found stays current in the list.
            if (!buscarSiguiente(false))
                accept();
            return true;
        }
        // Enter on an option only sends the focus back to the box; it neither searches nor closes.
        if (intro && qobject_cast<QRadioButton*>(o)) {
            TxtBuscar->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TFormLocalizar::done(int r)
{
    // restablecerCursor runs on every close that ends in done, accepted or rejected.
    restablecerCursor();
    QDialog::done(r);
}

void localizar(int modo, motor::Dataset* conjunto, QWidget* padre)
{
    auto* w = new TFormLocalizar(padre);
    w->Tag = modo;
    w->Conjunto = conjunto;
    // The window deletes itself on close and is not used after exec; the record found stays
    // current in the dataset.
    w->exec();
}
