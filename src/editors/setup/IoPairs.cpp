/*
 * Reads inputs and relays pair by pair; when relay n fails, input n is already overwritten, so
 * undoing needs a copy.
 */
#include "editors/setup/IoPairs.h"

#include "link/CmdIO.h"
#include "link/Comm.h"
#include "params/ParamGroups.h"

int IoPairCount() { return GroupRecords(kGroupInputs, Comm_GetChannels()); }

int UpLoadIO(InputTable& inputs, RelayTable& relays) {
    const int pairs = IoPairCount();
    for (int n = 1; n <= pairs; ++n) {
        if (ReadInput(n, 0, inputs) != 0) return n;
        if (ReadRelay(n, 0, relays) != 0) return n;
    }
    return 0;
}
