#include "setup/limitsdlg.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "ui/tasklist.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

TLimitsDlg::TLimitsDlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("LimitsDlg"));
    auto* layout = new QVBoxLayout(this);
    lab_info = new QLabel(this);
    lab_info->setObjectName(QStringLiteral("lab_info"));
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    layout->addWidget(lab_info);
    layout->addWidget(OKBtn, 0, Qt::AlignRight);
    connect(OKBtn, &QPushButton::clicked, this, [this] { close_request = true; });
}

std::uint8_t TLimitsDlg::ser_Update() { return close_request ? 1 : 0; }

void TLimitsDlg::set_strings()
{
    setWindowTitle(get_text(tx::input_limits_1347));
    lab_info->setText(QStringLiteral("This window is not built yet."));
    OKBtn->setText(get_text(tx::ok_1169));
}

bool menu_limits()
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return false;
    auto* dlg = new TLimitsDlg;
    dlg->show();
    return g->tasklist->melden(dlg, true, QStringLiteral("limits"));
}

}  // namespace tvx
