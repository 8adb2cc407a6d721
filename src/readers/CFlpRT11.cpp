#include "readers/CFlpRT11.h"

namespace volcat {

int CFlpRT11::ReadCatalog() {
    ClearItems();
    return 0;
}

}  // namespace volcat
