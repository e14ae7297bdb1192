#pragma once
// The operator windows' test harness: the drive emulator in process, the units service, a
// user level, the status register fed from the drive's status word and digital inputs on
// every idle pass (as the status lamps would keep it), and the operator openers.
#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "core/statusregister.h"
#include "core/user_level.h"
#include "support/drivewindow.h"
#include "zuba/zubaopeners.h"

namespace tvx::test {

class ZubaWindowTest : public DriveWindowTest {
protected:
    void SetUp() override
    {
        DriveWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        g.user_level = std::make_unique<TUser_level>(true);
        g.user_level->set_user_level(TUser_level::level_maintenance);
        g.statusregister = std::make_unique<TStatusregister>();
        g.set_opmode(TGlob::opmode_position);
        main->before_step = [this] {
            if (!feed_status)
                return;
            g.statusregister->set_stat_sum(static_cast<std::uint32_t>(drive_value(QStringLiteral("rs232_stat_sum"))));
            g.statusregister->set_ioh_din(static_cast<std::uint32_t>(drive_value(QStringLiteral("ioh_din"))));
        };
        register_zuba_openers();
    }
    void TearDown() override
    {
        main->before_step = nullptr;
        DriveWindowTest::TearDown();
    }
    bool feed_status = true;
};

}  // namespace tvx::test
