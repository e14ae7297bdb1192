#include "setup/state_display.h"

#include "core/gettext.h"
#include "core/msgdlg.h"
#include "ui/captions.h"

#include <QLabel>

namespace tvx {

namespace {

void set_colour(QLabel* label, const QColor& colour)
{
    QPalette p = label->palette();
    p.setColor(QPalette::Window, colour);
    label->setPalette(p);
    label->setAutoFillBackground(true);
}

}  // namespace

Tstate_display::Tstate_display(QLabel* label) : m_label(label)
{
    set_colour(m_label, QColor(0xC0, 0xC0, 0xC0));
    update_strings();
}

void Tstate_display::show(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    static const QColor colours[5] = {{0x80, 0x80, 0x80}, {0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0xFF},
                                      {0x00, 0xFF, 0x00}, {0xC0, 0xC0, 0xC0}};
    if (state < 0 || state > 4)
        error_msg(QStringLiteral("fatal error Tstate_display.show"));
    else
        set_colour(m_label, colours[state]);
    update_strings();
}

QString unit_state_text(int state)
{
    switch (state) {
    case 0: return get_text(tx::initialisation_1155);
    case 1: return get_text(tx::writing_1156);
    case 2: return get_text(tx::update_1157);
    case 3: return caption_text(tx::ok_1169, cap_no_amp);
    case 4: return QStringLiteral("");
    default: return QString();
    }
}

void Tstate_display::update_strings()
{
    const QString text = unit_state_text(m_state);
    if (text.isNull())
        error_msg(QStringLiteral("fatal error Tstate_display.update_strings"));
    else
        m_label->setText(text);
}

}  // namespace tvx
