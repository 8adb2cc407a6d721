#pragma once
// The character set of the texts on a disk of each format.

#include "image/BkTextDecoder.h"
#include "listing/OsType.h"

namespace volcat {

// KOI-7 with SO/SI shifts on RT-11, else the BK's own.
inline BkTextEncoding TextEncodingOf(OsType osType) {
    return osType == OS_RT11 ? BkTextEncoding::kKoi7 : BkTextEncoding::kBk;
}

}  // namespace volcat
