/*
 * A modal choice among six baud rates: the constructor builds the radio buttons, the OK handler
 * turns the text of the ticked one into the stored rate, and get_boot_baudrate() runs the dialog
 * and returns that rate.
 */
#include "connection/boot_baud_dlg.h"

#include "core/gettext.h"
#include "platform/messageservice.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tvx {

Tboot_baudDlg::Tboot_baudDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("boot_baudDlg"));
    setModal(true);
    gr_1 = new QGroupBox(this);
    auto* gl = new QVBoxLayout(gr_1);
    auto make = [&](const char* text) {
        auto* rb = new QRadioButton(QString::fromLatin1(text), gr_1);
        gl->addWidget(rb);
        return rb;
    };
    rb_4800 = make("4800");
    rb_9600 = make("9600");
    rb_19200 = make("19200");
    rb_38400 = make("38400");
    rb_57600 = make("57600");
    rb_115200 = make("115200");
    rb_115200->setChecked(true);
    OKBtn = new QPushButton(this);
    OKBtn->setDefault(true);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(gr_1);
    lay->addWidget(OKBtn, 0, Qt::AlignHCenter);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

void Tboot_baudDlg::showEvent(QShowEvent* event)
{
    setWindowTitle(QStringLiteral("Baudrate Boot"));
    OKBtn->setText(get_text(tx::ok_11));
    QDialog::showEvent(event);
}

void Tboot_baudDlg::OKBtnClick()
{
    // The button's text is the value: "9600" becomes 9600 through toInt(), so these texts must
    // stay plain numbers.
    for (QRadioButton* rb : {rb_4800, rb_9600, rb_19200, rb_38400, rb_57600, rb_115200})
        if (rb->isChecked())
            m_rate = rb->text().toInt();
    done(mr_ok);
}

std::int32_t get_boot_baudrate()
{
    Tboot_baudDlg dlg;
    dlg.exec();
    // The result of exec() is not needed: Escape skips OKBtnClick(), which leaves the rate at its
    // initial 115200.
    return dlg.rate();
}

}  // namespace tvx
