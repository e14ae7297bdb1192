#include "app/wpaxfer.h"

#include "comm/commproc.h"
#include "comm/positionset.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "ui/tasklist.h"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tvx {

namespace {
TCommProc* processor()
{
    TGlob* g = glob();
    return g ? g->commproc : nullptr;
}
TCommblock* table()
{
    TCommProc* p = processor();
    return p ? p->commblock() : nullptr;
}
}  // namespace

Twpaxfer::Twpaxfer(QWidget* parent) : tUpdateForm(parent)
{
    setObjectName(QStringLiteral("wpaxfer"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("ProgressBar1"));
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setMinimumWidth(360);
    layout->addWidget(progress);
    resize(440, 70);
    m_hold.hide_menus();
}

Twpaxfer::~Twpaxfer()
{
    if (TCommProc* p = processor())
        p->set_err_mode(em_queue);
    if (finished && m_completion)
        // Not from inside the destructor: the completion may open windows and boxes.
        QTimer::singleShot(0, qApp, m_completion);
    m_hold.release(true);
}

void Twpaxfer::win_reset() {}

void Twpaxfer::before_reset()
{
    if (!abort_armed)
        return;
    abort_armed = false;
    error_msg(get_text(tx::transfer_aborted_48));
    m_abort_request = true;
}

void Twpaxfer::init_progress(int total, const QString& format)
{
    progress->setValue(0);
    m_shown = -1;
    m_done = 0;
    m_total = total;
    caption_format = format;
    show_progress_caption();
}

void Twpaxfer::set_progress(int n)
{
    m_done += n;
    int percent = m_total >= 1 ? m_done * 100 / m_total + 1 : m_shown;
    percent = std::min(percent, 100);
    if (percent == m_shown)
        return;
    m_shown = percent;
    show_progress_caption();
    progress->setValue(std::max(percent, 0));
}

void Twpaxfer::show_progress_caption() { setWindowTitle(Format(caption_format, m_shown) + QLatin1Char('%')); }

void Twpaxfer::start_transfer(int direction, Completion completion, const QString& file_name)
{
    m_completion = std::move(completion);
    m_file_name = file_name;
    m_direction = direction;
    TCommblock* block = table();
    if (direction != 1 || !block) {
        if (TGlob* g = glob())
            g->not_available_msg();
        m_start_step = step_close;
        return;
    }
    block->start_scanmode(2);
    init_progress(block->get_tx_cycles(), get_text(tx::reading_communication_objects_1194));
    set_progress(1);
    caption_format = get_text(tx::servo_file_1135);
    m_start_step = start_upload;
}

std::uint8_t Twpaxfer::ser_Update()
{
    if (m_abort_request)
        return 1;
    const std::uint8_t result = close_request ? 1 : 0;
    TCommProc* p = processor();
    TGlob* g = glob();
    if (!p || !g)
        return result;
    if (state == prog_read_basic) {
        switch (what_ctr) {
        case 0:
            if (p->state() == com_idle && g->tasklist) {
                m_hold.take(*this);
                ++what_ctr;
            }
            break;
        case 1:
            set_state(prog_update, what_ctr);
            p->set_err_mode(em_collect);
            break;
        default: badstate(); break;
        }
        return result;
    }
    if (what_ctr == 0) {
        what_ctr = m_start_step;
        return result;
    }
    if (what_ctr == step_close)
        return 1;
    return std::max(result, upload_step());
}

std::uint8_t Twpaxfer::upload_step()
{
    TCommProc& p = *processor();
    TCommblock* block = p.commblock();
    TPosition_set* sets = glob()->position_set;
    const QString pointer = QStringLiteral("posi_bus0_pointer");
    auto request = [&] {
        if (m_value_kind)
            p.read_c_obj(handle(), what_ctr, m_obj.name);
        else
            p.read_c_obj_intern(handle(), what_ctr, m_obj.name);
    };
    auto take = [&]() -> bool {
        std::uint32_t v = 0;
        if (!p.read_c_obj_ok(what_ctr, v))
            return false;
        if (m_value_kind) {
            m_obj.value = static_cast<std::int32_t>(v);
            block->write_value(m_obj);
        } else {
            m_obj.intern_value = static_cast<std::int32_t>(v);
            block->write_intern_value(m_obj);
        }
        set_progress(1);
        return true;
    };
    switch (what_ctr) {
    case 500:
        m_more = block->findnext(m_obj, m_value_kind);
        what_ctr = 510;
        break;
    case 510: request(); break;
    case 511:
        if (!take())
            break;
        if (m_more)
            what_ctr = 500;
        else if (sets && sets->get_pos_max() != 0) {
            m_set = 0;
            what_ctr = 520;
        } else {
            what_ctr = 552;
        }
        break;
    case 520:
        if (block->start_scanmode(4)) {
            if (sets)
                sets->findfirst_pos();
            what_ctr = 525;
        } else {
            what_ctr = 552;
        }
        break;
    case 525: p.read_c_obj(handle(), what_ctr, pointer); break;
    case 526:
        if (p.read_c_obj_lw_ok(what_ctr, m_saved_pointer))
            what_ctr = 527;
        break;
    case 527:
        if (sets && sets->findnext_pos(m_set)) {
            block->start_scanmode(4);
            what_ctr = 530;
        } else {
            what_ctr = 550;
        }
        break;
    case 530: p.write_c_obj_lw(handle(), what_ctr, pointer, m_set); break;
    case 531:
        if (p.answer_ok(what_ctr)) {
            block->set_position_no(m_set);
            what_ctr = 532;
        }
        break;
    case 532:
        m_more = block->findnext(m_obj, m_value_kind);
        what_ctr = 535;
        break;
    case 535: request(); break;
    case 536:
        if (!take())
            break;
        if (m_more) {
            what_ctr = 532;
        } else {
            ++m_set;
            what_ctr = 527;
        }
        break;
    case 550: p.write_c_obj_lw(handle(), what_ctr, pointer, m_saved_pointer); break;
    case 551:
        if (p.answer_ok(what_ctr)) {
            block->set_position_no(m_saved_pointer);
            what_ctr = 552;
        }
        break;
    case 552:
        // A file that could not be written (reported by the writer) is no finished transfer:
        // what waits for the file must not go on.
        finished = m_file_name.isEmpty() || block->write_to_file(m_file_name);
        p.reset_can_error();
        if (closing_notice && finished)
            error_msg(get_text(tx::data_transferred_20));
        what_ctr = 553;
        break;
    case 553:
        close_request = true;
        abort_armed = false;
        return 1;
    default: badstate(); break;
    }
    return 0;
}

}  // namespace tvx
