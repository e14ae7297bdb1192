/*
 * Empties the error report in place; nothing here lowers its flag again.
 */
#include "core/can_err.h"

namespace tvx {

void Tcan_err::clear()
{
    for (QString& t : texts)
        t.clear();
    cleared = true;
}

}  // namespace tvx
