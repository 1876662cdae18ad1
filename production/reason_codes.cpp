/*
 * Maps how a unit ended to its reason code, and maps a code to its words for people by scanning
 * kReasons.
 */
#include "production/reason_codes.h"

namespace production {

std::string_view ReasonCodeFor(UnitFaultKind kind, bool boardWritten, bool deviceGone) {
    // A write's failure is told by the first one, but a board pulled is what happened to it.
    const bool writeFault =
        kind != UnitFaultKind::StoreUnusable && kind != UnitFaultKind::Interrupted;
    // A pulled board outranks whichever write fault came first. A store fault or an interruption
    // keeps its own code.
    if (deviceGone && writeFault) {
        return "device-gone";
    }
    switch (kind) {
        case UnitFaultKind::Differs:
            return "verify-mismatch";
        case UnitFaultKind::NotVerified:
            return "not-verified";
        case UnitFaultKind::LibraryFailed:
            return "library-status";
        case UnitFaultKind::NoDevice:
            return "device-gone";
        case UnitFaultKind::Interrupted:
            return "interrupted";
        case UnitFaultKind::StoreUnusable:
            return boardWritten ? "store-unreachable-after-write" : "store";
        case UnitFaultKind::InputRefused:
            break;
    }
    // InputRefused breaks out to here, as does any value the switch does not name.
    return "input-refused";
}

std::string_view ReasonWords(std::string_view code) {
    for (const ReasonCode& reason : kReasons) {
        if (code == reason.code) {
            return reason.words;
        }
    }
    return "";
}

}  // namespace production
