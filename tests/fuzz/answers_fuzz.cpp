// Drive answers: the communication processor with one request after another pending, fed
// whatever bytes the input holds as the drive's line, with time passing between the passes
// (time-outs, resends, late answers). Input: request kind, flags (checksum, immediate writes,
// error filter, error mode, how often the answer is polled for), object, then the drive's
// bytes in chunks separated by 0xFE, one chunk after each request. A value read as good must stand on the line as the
// object's answer: a corrupted or stale line is never a value.
#include "comm/commproc.h"
#include "fuzz/fuzz_support.h"
#include "platform/serialdevice.h"

#include <QStringList>

namespace {

struct Object {
    const char* name;
    std::uint16_t adr;
};

// The table of the processor: each module, signedness and the position pointer.
const Object k_objects[] = {{"fz_norm", 0x0030},  {"fz_signed", 0x0040}, {"fz_rs232", 0x0100},
                            {"fz_can", 0x0200},   {"fz_actual", 0x0300}, {"posi_bus0_pointer", 0x0400}};

const char k_commobj[] =
    "[obj_0001]\r\nname=fz_norm\r\ncomm=norm\r\nadr=$0030 u\r\ntype=\r\nmodule=norm\r\npos=0\r\nst_u=ST_U_NONE\r\n"
    "[obj_0002]\r\nname=fz_signed\r\ncomm=signed\r\nadr=$0040 s\r\ntype=\r\nmodule=norm\r\npos=0\r\nst_u=ST_U_NONE\r\n"
    "[obj_0003]\r\nname=fz_rs232\r\ncomm=rs232\r\nadr=$0100 u\r\ntype=\r\nmodule=rs232\r\npos=0\r\nst_u=ST_U_NONE\r\n"
    "[obj_0004]\r\nname=fz_can\r\ncomm=can\r\nadr=$0200 u\r\ntype=\r\nmodule=can\r\npos=0\r\nst_u=ST_U_NONE\r\n"
    "[obj_0005]\r\nname=fz_actual*\r\ncomm=actual\r\nadr=$0300 s\r\ntype=\r\nmodule=norm\r\npos=0\r\nst_u=ST_U_NONE\r\n"
    "[obj_0006]\r\nname=posi_bus0_pointer\r\ncomm=pointer\r\nadr=$0400 u\r\ntype=\r\nmodule=norm\r\npos=0\r\n"
    "st_u=ST_U_NONE\r\n";

// The line as the processor reads it: LF and NUL dropped.
QByteArray as_read(const QByteArray& bytes)
{
    QByteArray out;
    for (char c : bytes)
        if (c != '\n' && c != '\0')
            out += c;
    return out.toUpper();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tvx;
    fuzz::init();
    if (size < 3)
        return 0;
    static const QString commobj = fuzz::put_file(QStringLiteral("commobj.ini"), QByteArray(k_commobj));
    const std::uint8_t kind = data[0] % 14;
    const std::uint8_t flags = data[1];
    const Object& obj = k_objects[data[2] % std::size(k_objects)];
    // The drive's bytes come in chunks separated by 0xFE, one chunk after each request.
    const QList<QByteArray> chunks = fuzz::bytes_of(data + 3, size - 3).split(static_cast<char>(0xFE));

    MemoryPortPair pair;
    pair.device().open(QStringLiteral("drive"), 9600, nullptr);
    TCommProc proc;
    proc.init(QStringLiteral("00.00.01"), commobj, fuzz::path_of(QStringLiteral("no_paraset.ini")));
    proc.set_port_device(&pair.host());
    if (!proc.Open(cm_serial, QStringLiteral("fuzz"), QString(), 9600))
        return 0;
    proc.set_checksum(flags & 1);
    proc.set_write_immediate(flags & 2);
    proc.set_err_mode((flags >> 4) & 3);
    const QString name = QLatin1String(obj.name);
    const std::int32_t value = static_cast<std::int32_t>(0x01000193u * data[2]);
    int owner = 0;
    std::int32_t counter = 0;

    for (const QByteArray& chunk : chunks) {
        proc.set_error_filter((flags >> 2) & 3);
        bool started = false;
        for (int tries = 0; tries < 400 && !started; ++tries) {
            switch (kind) {
            case 0: started = proc.read_c_obj(&owner, counter, name); break;
            case 1: started = proc.read_c_obj_intern(&owner, counter, name); break;
            case 2: started = proc.read_c_border_min(&owner, counter, name); break;
            case 3: started = proc.read_c_border_max(&owner, counter, name); break;
            case 4: started = proc.write_c_obj_li(&owner, counter, name, value); break;
            case 5: started = proc.test_c_obj_adr(&owner, counter, obj.adr); break;
            case 6: started = proc.read_ip(&owner, counter, WordAddress(obj.adr)); break;
            case 7: started = proc.read_ipl(&owner, counter, WordAddress(obj.adr)); break;
            case 8: started = proc.write_ip(&owner, counter, WordAddress(obj.adr), static_cast<std::uint16_t>(value)); break;
            case 9: started = proc.write_ipl(&owner, counter, WordAddress(obj.adr), static_cast<std::uint32_t>(value)); break;
            case 10: started = proc.read_scope_data(&owner, counter, ScopeChannel(data[2] & 3), ScopeBlock(data[2])); break;
            case 11: started = proc.send_command(&owner, counter, QStringLiteral("BOOT?"), TimeoutClass{0}); break;
            case 12:
                started = proc.send_command(&owner, counter, QStringLiteral("BOOT?"), TimeoutClass{0},
                                            QStringLiteral("APPLICATION"));
                break;
            default: started = proc.command_timeout(&owner, counter, CommandCode::save, TimeoutClass{5}); break;
            }
            if (!started) {
                // Busy (late answers awaited) or in error: time goes on, or the error is reset.
                if (proc.state() == com_error || proc.state() == com_inactive)
                    proc.reset();
                fuzz::clock().advance(500);
                proc.Update();
            }
        }
        if (!started)
            break;
        pair.device().write(chunk);
        bool answered = false;
        std::uint32_t got = 0;
        std::int32_t got_signed = 0;
        // The window that asked polls for its answer on every pass, or (with other windows
        // ticked in between) only every few passes.
        const int poll_every = 1 + (flags >> 6);
        for (int pass = 0; pass < 2 * chunk.size() + 300 && !answered; ++pass) {
            proc.Update();
            pair.device().read_all();  // what the processor sent (resends) goes nowhere
            fuzz::check(proc.get_buffer_string().size() <= 1024, "receive buffer within its size");
            std::uint16_t w16 = 0;
            QString text;
            if (pass % poll_every != 0) {
                fuzz::clock().advance(50);
                continue;
            }
            switch (kind) {
            case 0:
            case 1:
                answered = obj.adr == 0x0040 || obj.adr == 0x0300 ? proc.read_c_obj_li_ok(counter, got_signed)
                                                                  : proc.read_c_obj_lw_ok(counter, got);
                if (obj.adr == 0x0040 || obj.adr == 0x0300)
                    got = static_cast<std::uint32_t>(got_signed);
                break;
            case 2:
            case 3: answered = proc.read_c_borders_ok(counter); break;
            case 5: answered = proc.test_c_obj_adr_ok(counter, got); break;
            case 6: answered = proc.read_ip_ok(counter, w16); break;
            case 7: answered = proc.read_ipl_ok(counter, got); break;
            case 10: answered = proc.read_scope_data_ok(counter, text); break;
            case 11:
            case 12: answered = proc.send_command_ok(counter, text); break;
            default: answered = proc.answer_ok(counter); break;
            }
            if (answered && proc.last_answer_kind() == AnswerKind::good) {
                const QByteArray line = as_read(chunk);
                if (kind <= 1) {
                    const QByteArray expected = (QString::number(obj.adr, 16).rightJustified(4, QLatin1Char('0')) +
                                                 QLatin1Char(':') + QString::number(got, 16).rightJustified(8, QLatin1Char('0')))
                                                    .toUpper()
                                                    .toLatin1();
                    fuzz::check(line.contains(expected), "a value read is the object's answer on the line");
                }
                if (kind == 12)
                    fuzz::check(text == QLatin1String("APPLICATION"), "the one good answer of the boot query");
                if (kind == 5)
                    fuzz::check(got <= 1, "an existence test gives 1 or 0");
            }
            if (!answered)
                fuzz::clock().advance(50);
        }
    }
    return 0;
}
