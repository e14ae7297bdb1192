#pragma once
// A drop-down list whose choice goes to the drive only once the list has closed: moving
// through the open list is no choice yet, so the box does not count as changed meanwhile.
#include "ui/updatecontrols.h"

#include <QAbstractItemView>

namespace tvx {

class TClosedListCombobox : public TUpdateCombobox {
    Q_OBJECT
public:
    using TUpdateCombobox::TUpdateCombobox;
    bool changed() override { return !view()->isVisible() && TUpdateCombobox::changed(); }
};

}  // namespace tvx
