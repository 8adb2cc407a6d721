/*
 * Builds the reader object for a detected format. Each reader gets the image path, the byte offset
 * of its disk inside that file and whether the disk's bytes are stored inverted.
 */
#include "listing/ReaderFactory.h"

#include "readers/CFlpAltproHdd.h"
#include "readers/CFlpAndos.h"
#include "readers/CFlpAodos.h"
#include "readers/CFlpCsidos3.h"
#include "readers/CFlpMikrodos.h"
#include "readers/CFlpMkdos.h"
#include "readers/CFlpNCdos.h"
#include "readers/CFlpNord.h"
#include "readers/CFlpRT11.h"

namespace volcat {

std::unique_ptr<CFlpImage> CreateReader(OsType type, const std::string& path, std::int64_t offset, bool inverted) {
    switch (type) {
    case OS_ANDOS:
    // DX-DOS disks are read by the same reader class as ANDOS disks.
    case OS_DXDOS: return std::make_unique<CFlpAndos>(path, offset, inverted);
    case OS_MKDOS: return std::make_unique<CFlpMkdos>(path, offset, inverted);
    case OS_AODOS: return std::make_unique<CFlpAodos>(path, offset, inverted);
    case OS_NORD: return std::make_unique<CFlpNord>(path, offset, inverted);
    case OS_MICRODOS: return std::make_unique<CFlpMikrodos>(path, offset, inverted);
    case OS_CSIDOS3: return std::make_unique<CFlpCsidos3>(path, offset, inverted);
    case OS_RT11: return std::make_unique<CFlpRT11>(path, offset, inverted);
    case OS_HCDOS: return std::make_unique<CFlpNCdos>(path, offset, inverted);
    case OS_ALTPRO_HDD: return std::make_unique<CFlpAltproHdd>(path, offset, inverted);
    // OS_UNKNOWN, OS_READ_ERROR and any unlisted value yield null, so every caller must check the
    // result before using it.
    default: return nullptr;
    }
}

}  // namespace volcat
