#include "setup/motdatdlg.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "core/uutil.h"
#include "ui/tasklist.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tvx {

Tmotdatdlg::Tmotdatdlg(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("motdatdlg"));
    auto* layout = new QVBoxLayout(this);
    lab_info = new QLabel(this);
    lab_info->setObjectName(QStringLiteral("lab_info"));
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    layout->addWidget(lab_info);
    layout->addWidget(OKBtn, 0, Qt::AlignRight);
    connect(OKBtn, &QPushButton::clicked, this, [this] { close_request = true; });
}

std::uint8_t Tmotdatdlg::ser_Update() { return close_request ? 1 : 0; }

void Tmotdatdlg::set_strings()
{
    setWindowTitle(remove_char(QLatin1Char('&'), get_text(tx::motor_data_150)));
    lab_info->setText(QStringLiteral("This window is not built yet."));
    OKBtn->setText(get_text(tx::ok_1169));
}

bool menu_modat(int variant)
{
    TGlob* g = glob();
    if (!g || !g->tasklist)
        return false;
    auto* dlg = new Tmotdatdlg;
    dlg->set_variant(variant);
    dlg->show();
    return g->tasklist->melden(dlg, true, QStringLiteral("modat"));
}

}  // namespace tvx
