/*
 * Shows a small window with one centred, word-wrapped label whose text depends on a mode number.
 * show_border_info stores the mode in a new form and hands it to the task list; set_strings later
 * turns the mode into the label text, and win_reset places the window.
 */
#include "app/borderinfo.h"

#include "core/gettext.h"
#include "core/glob.h"
#include "ui/tasklist.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QScreen>
#include <QVBoxLayout>

namespace tvx {

namespace {
constexpr std::uint32_t k_help_topic = 32;
}

Tfo_border_info::Tfo_border_info(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("fo_border_info"));
    setProperty("help_context", k_help_topic);
    auto* layout = new QVBoxLayout(this);
    lab_info = new QLabel(this);
    lab_info->setObjectName(QStringLiteral("lab_info"));
    lab_info->setAlignment(Qt::AlignCenter);
    lab_info->setWordWrap(true);
    lab_info->setMinimumWidth(320);
    layout->addWidget(lab_info);
}

QString Tfo_border_info::info_text() const
{
    switch (m_mode) {
    case 1: return get_text(tx::limit_values_extracted_from_1746);
    case 2: return get_text(tx::parameter_data_base_being_1648);
    case 3: return get_text(tx::parameter_set_being_analysed_1690);
    // Mode 0, the value before set_mode, ends here too, like any number outside 1 to 3.
    default: return QStringLiteral("Tfo_border_info.set_strings: undefined!");
    }
}

void Tfo_border_info::set_strings()
{
    setWindowTitle(QStringLiteral(" "));
    lab_info->setText(info_text());
}

void Tfo_border_info::win_reset()
{
    // Centred over the screen (or the MDI area it sits in).
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    QWidget* placed = frame ? frame : static_cast<QWidget*>(this);
    const QWidget* area = frame ? frame->parentWidget() : nullptr;
    const QRect bounds = area ? area->rect()
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                  : QRect(0, 0, 800, 600));
    // move() sets the top-left corner, so half the window's size is taken off the centre: in 800 x
    // 600, centre (399, 299), a 320 x 100 window goes to (240, 250).
    placed->move(bounds.center() - placed->rect().center());
}

void show_border_info(std::int32_t mode)
{
    TGlob* g = glob();
    auto* form = new Tfo_border_info();
    // set_mode does not refresh the label, so the mode must be in place before set_strings runs.
    form->set_mode(mode);
    if (!g || !g->tasklist) {
        delete form;
        return;
    }
    if (g->tasklist->melden(form, true, QStringLiteral("border_info")))
        form->win_reset();
}

void show_border_info_limits() { show_border_info(1); }

}  // namespace tvx
