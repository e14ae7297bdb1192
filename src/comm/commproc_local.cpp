// Answers that never go over the line: from the parameter file in offline mode, from the
// emulated objects, and the controller type of an offline file.
#include "comm/commproc.h"

#include "comm/commblock.h"
#include "comm/commemulation.h"
#include "comm/wpablock.h"
#include "core/formatter.h"
#include "core/gettext.h"
#include "core/glob.h"
#include "core/msgdlg.h"
#include "core/servo_information.h"

namespace tvx {

// Serves requests from local stores, so a window gets its answer without the serial line. Handlers
// for named objects expect the caller to have filled m_obj. A read leaves its result in m_result32
// or m_result16, and each handler ends in either answer_locally or answer_failed, so no path
// leaves the request open. File requests go to m_block, raw addresses to m_wpa, and emulated
// objects to m_emu together with the position number, which is 0 without a block. ident_r_type
// stands apart: it answers no window but asks the user about the controller type.
int TCommProc::position_no() const { return m_block ? m_block->get_position_no() : 0; }

// An unknown name fails the request with a message, while an unknown number counts as a good
// answer of 0. The numbered path searches with its own probe, so the values it finds never reach
// m_obj.
void TCommProc::offline_read(WindowHandle owner, const QString& name, bool numbered, ReadKind kind)
{
    std::int32_t value = 0;
    std::int32_t intern = 0;
    if (numbered) {
        // By number: an object of the normal module at that address, else 0.
        tCommObject found;
        found.adr = m_obj->adr;
        if (m_block && m_block->get_by_adr(found, NORM)) {
            value = found.value;
            intern = found.intern_value;
        }
    } else if (m_block && m_block->read(*m_obj)) {
        value = m_obj->value;
        intern = m_obj->intern_value;
    } else {
        show_comm_message(QStringLiteral("fatal error 2 TCommProc.read_c_obj_timeout object <") + name + QLatin1Char('>'));
        answer_failed(owner);
        return;
    }
    // The result keeps the bit pattern of the signed value: -1 is stored as 0xFFFFFFFF, and
    // whoever needs the sign must cast it back.
    m_result32 = static_cast<std::uint32_t>(kind == ReadKind::value ? value : intern);
    debug_out(Format(QStringLiteral("Readcomobj[%s] : 0x%x"), name, m_result32));
    answer_locally(owner);
}

void TCommProc::offline_limit(WindowHandle owner, const QString& name, std::uint8_t kind)
{
    // The limits of the object table (position set 0), as the global state hands them out.
    tCommObject found;
    found.name = name;
    if (!m_block || !m_block->get_by_name_pos0(found)) {
        show_comm_message(QStringLiteral("fatal error 2 TCommProc.get_borderlimits_lw  <") + name + QLatin1Char('>'));
        answer_failed(owner);
        return;
    }
    // Kind 0 picks the minimum, any other number the maximum; a minimum of -5 is kept as
    // 0xFFFFFFFB.
    m_result32 = static_cast<std::uint32_t>(kind == 0 ? found.min : found.max);
    debug_out(Format(QStringLiteral("Offline get_borderlimits_lw [%s]"), name));
    answer_locally(owner);
}

// The new value must already be in m_obj; a successful write hands it back as the result.
void TCommProc::offline_write(WindowHandle owner, const QString& name)
{
    bool ok = m_block && m_block->write_value(*m_obj);
    // The block needs no second null check here, because ok is true only if it exists and took the
    // value.
    if (ok && m_obj->has_actval)
        m_block->write_intern_value(*m_obj);
    if (!ok) {
        show_comm_message(QStringLiteral("fatal error 2 TCommProc.write_c_obj_timeout object <") + name + QLatin1Char('>'));
        answer_failed(owner);
        return;
    }
    m_result32 = static_cast<std::uint32_t>(m_obj->value);
    debug_out(Format(QStringLiteral("Writecommobj[%s] : 0x%x"), name, m_result32));
    answer_locally(owner);
}

void TCommProc::offline_address(WindowHandle owner, std::uint8_t type, WordAddress address, std::uint32_t value)
{
    // Created at the first raw access and then kept, so later requests reach the same block.
    if (!m_wpa)
        m_wpa = std::make_unique<TWpaBlock>();
    const std::int32_t adr = address.value;
    // Both results are cleared first: a write or an unknown type, which is still answered, then
    // carries 0 and not the previous request's value.
    m_result16 = 0;
    m_result32 = 0;
    switch (type) {
    case rt_word_read:
        m_result16 = m_wpa->read_word(adr);
        debug_out(Format(QStringLiteral("Read: adr[0x%x] = 0x%x"), adr, m_result16));
        break;
    case rt_long_read:
        m_result32 = m_wpa->read_long(adr);
        debug_out(Format(QStringLiteral("Read: adr[0x%x] = 0x%x"), adr, m_result32));
        break;
    case rt_word_write:
        // Only the low 16 bits are written: 0x12345 stores 0x2345.
        m_wpa->write_word(adr, static_cast<std::uint16_t>(value & 0xFFFFu));
        debug_out(Format(QStringLiteral("Write: adr[0x%x] := 0x%x"), adr, value & 0xFFFFu));
        break;
    case rt_long_write:
        m_wpa->write_long(adr, value);
        debug_out(Format(QStringLiteral("Write: adr[0x%x] := 0x%x"), adr, value));
        break;
    default:
        break;
    }
    answer_locally(owner);
}

// Needs m_emu to be set. The emulation gets the read kind as a flag and returns just the one value
// asked for, where offline_read fetches both and picks.
void TCommProc::emulated_read(WindowHandle owner, ReadKind kind)
{
    std::int32_t v = 0;
    QString error;
    if (!m_emu->read(*m_obj, position_no(), kind == ReadKind::intern, v, &error)) {
        // Refused: an address outside the store is never served from another entry.
        show_comm_message(error);
        answer_failed(owner);
        return;
    }
    debug_out(Format(QStringLiteral("EMU888: sim_read obj %s adr 0x%x"), m_obj->name, m_obj->adr));
    m_result32 = static_cast<std::uint32_t>(v);
    debug_out(Format(QStringLiteral("EMU888: sim_read result 0x%x = %d(dec)"), m_result32, v));
    answer_locally(owner);
}

// The value comes from the parameter, not from m_obj as in offline_write.
void TCommProc::emulated_write(WindowHandle owner, std::int32_t value)
{
    QString error;
    if (!m_emu->write(*m_obj, position_no(), value, &error)) {
        show_comm_message(error);
        answer_failed(owner);
        return;
    }
    debug_out(Format(QStringLiteral("EMU888: sim_write obj %s adr 0x%x"), m_obj->name, m_obj->adr));
    debug_out(Format(QStringLiteral("EMU888: sim_write data 0x%x = %d(dec)"), static_cast<std::uint32_t>(value), value));
    answer_locally(owner);
}

void TCommProc::ident_r_type()
{
    if (m_mode != cm_offline) {
        show_comm_message(QStringLiteral("oooops! fatal error TCommProc.ident_r_type"));
        return;
    }
    // One question per file opened: the boxes let the idle loop run, and nothing that runs
    // meanwhile asks it again.
    if (m_ident_asked)
        return;
    // Must be set before the first box opens, or a call made while that box is up would still pass
    // the check above.
    m_ident_asked = true;
    tCommObject device;
    device.name = QStringLiteral("srvc_device_type");
    rec_regler_neu entry;
    // Without a block or this object, entry keeps its default number and is looked up with that.
    if (m_block && m_block->get_by_name(device))
        entry.number = static_cast<std::uint32_t>(device.value);
    // The processor's own table goes first, then the global one; with neither, the type is treated
    // as unknown.
    TServoInformation* info = m_servo_info;
    if (!info && glob())
        info = glob()->servo_info.get();
    const auto choose = [this] {
        if (m_choose_servo_type)
            m_choose_servo_type();
    };
    if (info && info->find_by_number(entry)) {
        // Only mr_no leads to the choice of another type; any other result keeps the file's type.
        if (msg_dlg(Format(get_text(tx::these_parameters_designed_for_599), entry.name), mt_confirmation,
                    mb_yes | mb_no) == mr_no) {
            msg_dlg(get_text(tx::attention_if_change_controller_600), mt_warning, mb_ok);
            choose();
        }
        return;
    }
    msg_dlg(get_text(tx::controller_type_could_not_601), mt_warning, mb_ok);
    choose();
    msg_dlg(get_text(tx::attention_new_controller_type_602), mt_warning, mb_ok);
}

}  // namespace tvx
