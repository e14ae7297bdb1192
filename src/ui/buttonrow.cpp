/*
 * Lays the caller's buttons out in a row without a parent, which the caller must add to its
 * layout.
 */
#include "ui/buttonrow.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tvx {

QHBoxLayout* make_button_row(QPushButton* ok, QPushButton* cancel, QPushButton* help)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    if (help)
        row->addWidget(help);
    ok->setDefault(true);
    return row;
}

}  // namespace tvx
