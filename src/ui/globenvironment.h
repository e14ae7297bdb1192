#pragma once
// Joins the global state object (core) with the services above it: the environment the
// communication processor reads and changes (TCommEnvironment), the link through which the
// global services reach the processor, object table, task list, text server and position-set
// list (TGlobLink), and the factory entries that create those services during the start-up.
#include "comm/commenvironment.h"
#include "comm/physunitsource.h"
#include "core/glob.h"

#include <memory>

namespace tvx {

class TGlobEnvironment : public TCommEnvironment, public TGlobLink {
public:
    // Bound to one global state object; unbound it follows the program-wide reference.
    explicit TGlobEnvironment(TGlob* bound = nullptr) : m_bound(bound) {}
    void bind(TGlob* g) { m_bound = g; }

    // ---- TCommEnvironment
    int conn_phase() const override;
    // Leaving the normal phases (search, reconnect, search failed, no firmware) means the
    // drive may be another one: the stored drive words are dropped.
    void set_conn_phase(int phase) override;
    bool firmware_open() const override;
    void set_error_dialog_ready(bool ready) override;
    // The identity no longer holds: the stored drive words are dropped as well.
    void set_basic_read(bool read) override;
    void set_borderlimits_lw(const QString& name, std::uint32_t value, bool upper) override;
    QString preserved_task() const override;
    void reset_can_error() override;
    QString value_name(const QString& object) const override;
    // Kept in the status register for every window.
    void status_word_read(const QString& object, bool given, std::uint32_t word) override;
    // Marks the control whose activation the write follows when it acts on the drive.
    void window_write(const void* owner, const QString& object, std::uint32_t value) override;

    // ---- TGlobLink
    std::uint8_t com_mode(const TGlob& g) const override;
    bool get_limits(TGlob& g, const QString& name, std::int32_t& min, std::int32_t& max) override;
    bool set_limit(TGlob& g, const QString& name, std::uint32_t value, bool upper) override;
    void reset_task(TGlob& g, const QString& name) override;
    void load_language(TGlob& g, std::uint8_t language) override;
    std::uint8_t get_language(const TGlob& g) const override;
    std::int32_t get_pos_max(const TGlob& g) const override;

    // The user's display units for the object table's unit texts (kept here, beside the
    // processor that owns the table, for the whole run).
    std::unique_ptr<PhysUnitSource> unit_source;

private:
    TGlob* target() const;

    TGlob* m_bound;
};

// A factory with the services of the layers up to this one: position-set list, text server,
// limits file, communication-error record, communication processor (with this environment,
// its error record and the position-set list), task list and drive-error record, and the
// link. The program adds the services of the layers above (print parameters, oscilloscope
// settings) and its main window.
TGlobFactory standard_glob_factory();

}  // namespace tvx
