#include "readers/CFlpAodos.h"

namespace volcat {

int CFlpAodos::ReadCatalog() {
    ClearItems();
    return 0;
}

}  // namespace volcat
