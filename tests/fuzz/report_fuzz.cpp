// Report templates ("printf.fmt"): any template renders or ends with an error, always within
// the run's bound (a stray /LOOPEND, a position range that never ends); a failed run writes
// nothing and leaves the earlier report as it was.
#include "app/plaintext.h"
#include "app/print_user_parameters.h"
#include "comm/commblock.h"
#include "core/glob.h"
#include "core/phys_units_neu.h"
#include "core/servo_information.h"
#include "fuzz/fuzz_support.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    static TCommblock block(QStringLiteral("00.00.01"), fuzz::data_file(QStringLiteral("paraset.ini")),
                            fuzz::data_file(QStringLiteral("commobj.ini")));
    static TPrint_user_parameters user;
    static TGlob g;
    static const bool ready = [] {
        block.read_pset_from_file(1);
        g.phys_units_neu = std::make_unique<TPhys_Units_Neu>();
        g.servo_info = std::make_unique<TServoInformation>(fuzz::data_file(QStringLiteral("motor.ini")));
        g.print_params = &user;
        return true;
    }();
    (void)ready;
    // The loops of the template run over a few position sets.
    user.l_posstart = 3;
    user.l_posend = 5;
    user.loop_pos = 3;
    TPlain_text text(g);
    text.commblock = &block;
    const QString in = fuzz::put_file(QStringLiteral("t.fmt"), fuzz::bytes_of(data, size));
    const QByteArray earlier("earlier report\r\n");
    const QString out = fuzz::put_file(QStringLiteral("report.txt"), earlier);
    if (text.inter_p(in, out) != 1) {
        QFile f(out);
        fuzz::check(f.open(QIODevice::ReadOnly) && f.readAll() == earlier, "a failed run leaves the earlier report");
    }
    return 0;
}
