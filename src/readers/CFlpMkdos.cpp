#include "readers/CFlpMkdos.h"

namespace volcat {

int CFlpMkdos::ReadCatalog() {
    ClearItems();
    return 0;
}

}  // namespace volcat
