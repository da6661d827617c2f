#include "app/Traducciones.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

// Texts of Qt's dialogs that its Spanish catalogue lacks (the file dialog's
// kinds of entry); asked after the catalogue, so they never hide its own.
class TextosQtPendientes : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* contexto, const char* texto, const char* = nullptr, int = -1) const override
    {
        static const QHash<QByteArray, QString> textos = {
            {"QAbstractFileIconProvider|Folder", QStringLiteral("Carpeta")},
            {"QAbstractFileIconProvider|Drive", QStringLiteral("Unidad")},
            {"QAbstractFileIconProvider|File", QStringLiteral("Archivo")},
            {"QAbstractFileIconProvider|Shortcut", QStringLiteral("Acceso directo")},
            {"QAbstractFileIconProvider|Unknown", QStringLiteral("Desconocido")},
        };
        return textos.value(QByteArray(contexto) + '|' + texto);
    }
};

// The file dialog's dates in the program's language: Qt writes them in the
// session's (often English, "13 Dec"), whatever the program's locale is.
class FechasDialogoArchivos : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& indice, int rol) const override
    {
        if (rol == Qt::DisplayRole && indice.column() == 3)
            if (auto* fs = qobject_cast<QFileSystemModel*>(sourceModel()))
                return QLocale().toString(fs->lastModified(mapToSource(indice)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(indice, rol);
    }
};

// Gives every file dialog the model above as it is first shown.
class FiltroDialogosArchivos : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* d = qobject_cast<QFileDialog*>(o); d && !d->proxyModel()
                && (d->testOption(QFileDialog::DontUseNativeDialog)
                    || QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs)))
                d->setProxyModel(new FechasDialogoArchivos(d));
        return false;
    }
};

} // namespace

bool cargarTraduccionesQt()
{
    // Owned by the application object: a new one gets its own.
    static QPointer<QTranslator> traductor;
    if (traductor)
        return true;
    // The desktop's own file dialogs speak the session's language (often not
    // Spanish, and without the Spanish locale installed): Qt's are translated here.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QCoreApplication::instance()->installEventFilter(new FiltroDialogosArchivos(QCoreApplication::instance()));
    auto* t = new QTranslator(QCoreApplication::instance());
    // qtbase_es holds the widgets' texts: the copy installed with the program
    // (share/provenda/traducciones beside bin/), else Qt's own (Debian ships it
    // in qt6-translations-l10n).
    if (!t->load(QStringLiteral("qtbase_es"), QCoreApplication::applicationDirPath() + QStringLiteral("/../share/provenda/traducciones"))
        && !t->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    // Installed first: the last installed is asked first.
    QCoreApplication::installTranslator(new TextosQtPendientes(t));
    QCoreApplication::installTranslator(t);
    traductor = t;
    return true;
}
