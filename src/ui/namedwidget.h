#pragma once
// A child widget made with the object name the window's code and its tests know it by.
#include <QLatin1String>
#include <QString>
#include <QWidget>

namespace tvx {

template <class W>
W* named(QWidget* parent, const QString& name)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    return w;
}

template <class W>
W* named(QWidget* parent, const char* name)
{
    return named<W>(parent, QLatin1String(name));
}

}  // namespace tvx
