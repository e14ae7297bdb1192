#include "setup/grundkonfigdlg.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/uutil.h"
#include "ui/tasklist.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

TGrundkonfigDlg::TGrundkonfigDlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("GrundkonfigDlg"));
    auto* layout = new QVBoxLayout(this);
    lab_info = new QLabel(this);
    lab_info->setObjectName(QStringLiteral("lab_info"));
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    layout->addWidget(lab_info);
    layout->addWidget(OKBtn, 0, Qt::AlignRight);
    connect(OKBtn, &QPushButton::clicked, this, [this] { close_request = true; });
}

std::uint8_t TGrundkonfigDlg::ser_Update() { return close_request ? 1 : 0; }

void TGrundkonfigDlg::set_strings()
{
    setWindowTitle(remove_char(QLatin1Char('&'), get_text(tx::general_configuration_1486)));
    lab_info->setText(get_text(tx::sorry_function_not_available_1615));
    OKBtn->setText(get_text(tx::ok_1169));
}

bool menu_grundkonfig()
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return false;
    auto* dlg = new TGrundkonfigDlg;
    dlg->show();
    return g->tasklist->melden(dlg, true, QStringLiteral("grundkonfig"));
}

}  // namespace tvx
