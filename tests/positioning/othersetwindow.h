#pragma once
// Another window that edits position sets while the window under test works: it selects its
// own set and writes one field there, over and over, holding the processor from the pointer to
// the field as every such window must.
#include "comm/commproc.h"
#include "core/glob.h"
#include "ui/updateform.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace tvx::test {

class OtherSetWindow : public tUpdateForm {
public:
    // Writes `field` of `set` with value(n) on its n-th turn (signed).
    OtherSetWindow(std::uint32_t set, QString field, std::function<std::int32_t(int)> value)
        : m_set(set), m_field(std::move(field)), m_value(std::move(value))
    {
    }
    std::uint8_t ser_Update() override
    {
        TCommProc& p = *glob()->commproc;
        switch (what_ctr) {
        case 0:
            if (p.hold(this) && p.write_c_obj_lw(this, what_ctr, QStringLiteral("posi_bus0_pointer"), m_set))
                what_ctr = 1;
            break;
        case 1:
            if (p.answer_ok(what_ctr))
                what_ctr = 2;
            break;
        case 2:
            if (p.write_c_obj_li(this, what_ctr, m_field, m_value(++m_count)))
                what_ctr = 3;
            break;
        case 3:
            if (p.answer_ok(what_ctr)) {
                p.release(this);
                what_ctr = 0;
            }
            break;
        }
        return close_request ? 1 : 0;
    }
    void win_reset() override {}
    void set_strings() override {}
    int count() const { return m_count; }

private:
    std::uint32_t m_set;
    QString m_field;
    std::function<std::int32_t(int)> m_value;
    int m_count = 0;
};

}  // namespace tvx::test
