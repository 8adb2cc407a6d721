#include "readers/CFlpCsidos3.h"

namespace volcat {

int CFlpCsidos3::ReadCatalog() {
    ClearItems();
    return 0;
}

}  // namespace volcat
