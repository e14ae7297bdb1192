/*
 * Fills one shared table on first use with the actions from fileactions.h; callers get a reference
 * to it.
 */
#include "app/filetransfercalls.h"

#include "app/fileactions.h"

namespace tvx {

TFileTransferCalls& file_transfer_calls()
{
    static TFileTransferCalls calls{[](TFileTransferCalls::Ended ended) { return servo_to_file(std::move(ended)); },
                                    [] { return file_to_servo(); }};
    return calls;
}

}  // namespace tvx
