#include "readers/CFlpNord.h"

namespace volcat {

int CFlpNord::ReadCatalog() {
    ClearItems();
    return 0;
}

}  // namespace volcat
