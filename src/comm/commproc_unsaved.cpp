// What the drive has not saved yet: every write it took since its last confirmed save, kept
// for the saves (a restart loses it all), and the rule that a write into a position set or a
// course-program line is not simply sent again.
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/writeledger.h"

namespace tvx {

namespace {

// Whether "SAVE!" stores the object: it is in the parameter set's save list (a position
// set's field or a course-program line included).
bool kept_by_save(const TCommblock& block, const tCommObject& o)
{
    if (o.sim_8888)
        return false;
    if (o.pos || !TWriteLedger::pointer_of(o.name).isEmpty())
        return true;
    for (int i = 0; i < block.user_count(); ++i) {
        const TCommblock::SaveEntry& e = block.user_at(i);
        if (e.adr == o.adr && e.module == o.module)
            return true;
    }
    return false;
}

}  // namespace

TWriteLedger& TCommProc::unsaved_writes()
{
    if (!m_unsaved) {
        m_unsaved = std::make_shared<TWriteLedger>();
        m_unsaved->follow_drive_pointers();
    }
    return *m_unsaved;
}

void TCommProc::note_save_confirmed()
{
    ++m_confirmed_saves;
    if (m_unsaved)
        m_unsaved->clear();
}

void TCommProc::drop_unsaved_writes()
{
    if (m_unsaved)
        m_unsaved->clear();
}

bool TCommProc::pointer_dependent_write() const
{
    return m_type == rt_obj_write && m_obj && !TWriteLedger::pointer_of(m_obj->name).isEmpty();
}

void TCommProc::note_write_sending()
{
    if (m_mode == cm_serial)
        unsaved_writes().sending(*this);
}

void TCommProc::note_write_answered()
{
    if (m_mode != cm_serial || !m_obj || !m_block)
        return;
    const tCommObject& o = *m_obj;
    TWriteLedger& ledger = unsaved_writes();
    const bool pointer = o.name.compare(QLatin1String("posi_bus0_pointer"), Qt::CaseInsensitive) == 0 ||
                         o.name.compare(QLatin1String("ftd_pointer_course_prog"), Qt::CaseInsensitive) == 0;
    if (!pointer && !kept_by_save(*m_block, o))
        return;
    // A value the drive limited is not the one written: what it holds is read by the window.
    ledger.written(*this, o.name, o.is_signed, static_cast<std::uint32_t>(o.value), ~0u,
                   m_answer_kind == AnswerKind::good);
}

}  // namespace tvx
