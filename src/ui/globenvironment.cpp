/*
 * Connects the communication layer with the global state in both directions: the processor reports
 * phases, status words and limits through the environment, and the global state reaches processor,
 * task list and language server through the same object. Parts that do not exist are passed over
 * or answered with a neutral value. The factory at the end supplies the functions that build those
 * parts, and some of them read parts built earlier, so their order matters.
 */
#include "ui/globenvironment.h"

#include "comm/borders.h"
#include "comm/comm_error.h"
#include "comm/commblock.h"
#include "comm/commproc.h"
#include "comm/positionset.h"
#include "comm/servo_error.h"
#include "core/statusregister.h"
#include "ui/rowcaption.h"
#include "ui/sprachserver.h"
#include "ui/stopcontrols.h"
#include "ui/tasklist.h"
#include "ui/windowkeys.h"

namespace tvx {

// A bound state goes before the global one; the factory binds before it creates the processor.
TGlob* TGlobEnvironment::target() const { return m_bound ? m_bound : glob(); }

// ---------------------------------------------------------------- TCommEnvironment

int TGlobEnvironment::conn_phase() const
{
    const TGlob* g = target();
    return g ? g->conn_phase : 0;
}

void TGlobEnvironment::set_conn_phase(int phase)
{
    TGlob* g = target();
    if (!g)
        return;
    g->conn_phase = static_cast<std::uint8_t>(phase);
    // The phase is stored first, so whatever drive_lost sets off finds the new one. Other phases,
    // such as 0 and 4, are only stored.
    if (phase == 1 || phase == 2 || phase == 3 || phase == 5)
        g->drive_lost();
}

bool TGlobEnvironment::firmware_open() const
{
    const TGlob* g = target();
    return g && g->firmware_open;
}

void TGlobEnvironment::set_error_dialog_ready(bool ready)
{
    if (TGlob* g = target())
        g->error_dialog_ready = ready;
}

void TGlobEnvironment::set_basic_read(bool read)
{
    TGlob* g = target();
    if (!g)
        return;
    if (g->servo_info)
        g->servo_info->set_basic_read(read);
    if (!read)
        g->drive_lost();
}

void TGlobEnvironment::set_borderlimits_lw(const QString& name, std::uint32_t value, bool upper)
{
    if (TGlob* g = target())
        g->set_borderlimits_lw(name, value, upper);
}

QString TGlobEnvironment::preserved_task() const
{
    const TGlob* g = target();
    // Empty as well when there is no state or no task list.
    return g && g->tasklist ? g->tasklist->get_preserved() : QString();
}

void TGlobEnvironment::reset_can_error()
{
    TGlob* g = target();
    if (g && g->can_err)
        g->can_err->clear();
}

// The tvx:: is needed: without it the name would find this method, which would call itself without
// end.
QString TGlobEnvironment::value_name(const QString& object) const { return tvx::value_name(object); }

void TGlobEnvironment::status_word_read(const QString& object, bool given, std::uint32_t word)
{
    // The register hears of failed reads too, with `given` false, while the note below needs a
    // word that really came. The name is compared without regard to case.
    if (TGlob* g = target(); g && g->statusregister)
        g->statusregister->store_read(object, given, word);
    if (given && object.compare(QLatin1String("rs232_stat_sum"), Qt::CaseInsensitive) == 0)
        note_status_given();
}

void TGlobEnvironment::window_write(const void* owner, const QString& object, std::uint32_t value)
{
    drive_write_sent(owner, object, value);
}

// ---------------------------------------------------------------- TGlobLink

std::uint8_t TGlobEnvironment::com_mode(const TGlob& g) const
{
    // Without a processor the answer is the same as without a connection.
    return g.commproc ? g.commproc->get_com_mode() : std::uint8_t(cm_no_connection);
}

bool TGlobEnvironment::get_limits(TGlob& g, const QString& name, std::int32_t& min, std::int32_t& max)
{
    TCommblock* block = g.commproc ? g.commproc->commblock() : nullptr;
    if (!block)
        return false;
    tCommObject obj;
    obj.name = name;
    // On failure `min` and `max` keep what the caller put in, so the result must be checked before
    // they are used.
    if (!block->get_by_name_pos0(obj))
        return false;
    min = obj.min;
    max = obj.max;
    return true;
}

bool TGlobEnvironment::set_limit(TGlob& g, const QString& name, std::uint32_t value, bool upper)
{
    TCommblock* block = g.commproc ? g.commproc->commblock() : nullptr;
    if (!block)
        return false;
    tCommObject obj;
    obj.name = name;
    // The lookup comes first so that obj describes the existing object, and then only the limit
    // chosen by `upper` is replaced.
    if (!block->get_by_name_pos0(obj))
        return false;
    // The cast keeps the bit pattern, so 0xFFFFFFFF becomes a limit of -1.
    if (upper)
        obj.max = static_cast<std::int32_t>(value);
    else
        obj.min = static_cast<std::int32_t>(value);
    return block->write_border(obj, upper);
}

void TGlobEnvironment::reset_task(TGlob& g, const QString& name)
{
    if (g.tasklist)
        g.tasklist->reset_task(name);
}

void TGlobEnvironment::load_language(TGlob& g, std::uint8_t language)
{
    if (g.sprachserver)
        g.sprachserver->load_language(language);
}

std::uint8_t TGlobEnvironment::get_language(const TGlob& g) const
{
    return g.sprachserver ? g.sprachserver->get_language() : std::uint8_t(0);
}

std::int32_t TGlobEnvironment::get_pos_max(const TGlob& g) const
{
    return g.position_set ? g.position_set->get_pos_max() : 0;
}

// ---------------------------------------------------------------- factory

TGlobFactory standard_glob_factory()
{
    auto env = std::make_shared<TGlobEnvironment>();
    TGlobFactory f;
    f.link = env;
    // The ini name is read from `g` when the function runs, not when the factory is made, so it
    // must be set by then.
    f.position_set = [](TGlob& g) { return std::make_shared<TPosition_set>(g.ini_name); };
    f.sprachserver = [](TGlob&) { return std::make_shared<TSprachServer>(); };
    f.borders = [](TGlob& g) { return std::make_shared<T_borders>(g.prog_folder + QStringLiteral("borders.ini")); };
    f.comm_error = [](TGlob&) { return std::make_shared<Tcomm_error>(); };
    // The environment lives in the link, which the global state keeps longer than the processor.
    TGlobEnvironment* e = env.get();
    f.commproc = [e](TGlob& g) {
        // Binding and the two setters come before init, so that environment and error object are
        // in place while it runs. The error object, position set and display units are taken from
        // `g` as they stand at this moment; one created later would not reach the processor
        // through this function.
        e->bind(&g);
        auto p = std::make_shared<TCommProc>();
        p->set_environment(e);
        p->set_comm_error(g.comm_error);
        p->init(QStringLiteral("00.00.01"), g.prog_folder + QStringLiteral("commobj.ini"),
                g.prog_folder + QStringLiteral("paraset.ini"));
        // Asked only after init; without a block, neither the position list nor the unit source is
        // set.
        if (p->commblock()) {
            p->commblock()->set_position_list(g.position_set);
            // Unit texts and digits of objects follow the user's display units.
            if (g.phys_units_neu) {
                // The environment owns the unit source and the block gets a plain pointer, so the
                // source must not be replaced while the block still uses it.
                e->unit_source = std::make_unique<PhysUnitSource>(*g.phys_units_neu);
                p->commblock()->set_unit_source(e->unit_source.get());
            }
        }
        return p;
    };
    f.tasklist = [](TGlob&) { return std::make_shared<TTaskList>(); };
    f.servo_error = [](TGlob& g) {
        // The platform number falls back to 3 when there is no device support.
        return std::make_shared<Tservo_error>(g.device_support ? g.device_support->get_platform() : 3);
    };
    return f;
}

}  // namespace tvx
