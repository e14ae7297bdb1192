/*
 * Holds one title for the whole process; reading it gives Qt's application name as long as the
 * stored title is empty.
 */
#include "platform/programtitle.h"

#include <QCoreApplication>

namespace tvx {

namespace {
QString& stored_title()
{
    static QString title;
    return title;
}
}  // namespace

void set_program_title(const QString& title) { stored_title() = title; }

QString program_title()
{
    const QString& t = stored_title();
    return t.isEmpty() ? QCoreApplication::applicationName() : t;
}

}  // namespace tvx
