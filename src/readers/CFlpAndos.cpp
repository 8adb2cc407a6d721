#include "readers/CFlpAndos.h"

namespace volcat {

int CFlpAndos::ReadCatalog() {
    ClearItems();
    return 0;
}

}  // namespace volcat
