#include "app/Traducciones.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

bool cargarTraduccionesQt()
{
    // Owned by the application object: a new one gets its own.
    static QPointer<QTranslator> traductor;
    if (traductor)
        return true;
    auto* t = new QTranslator(QCoreApplication::instance());
    // qtbase_es holds the widgets' texts; Debian ships it in qt6-translations-l10n.
    if (!t->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    traductor = t;
    return true;
}
