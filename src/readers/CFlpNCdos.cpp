#include "readers/CFlpNCdos.h"

namespace volcat {

int CFlpNCdos::ReadCatalog() {
    ClearItems();
    return 0;
}

}  // namespace volcat
