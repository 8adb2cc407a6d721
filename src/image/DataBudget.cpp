#include "image/DataBudget.h"

#include <algorithm>

namespace volcat {

namespace {
constexpr std::uint64_t kBudgetAllowance = 1 << 20;
constexpr std::uint64_t kBlockBytes = 512;
}  // namespace

void ImageDataBudget::BeginImage(std::uint64_t imageBytes) {
    left_ = 4 * imageBytes + kBudgetAllowance;
    spent_ = false;
}

FileDataResult ImageDataBudget::Read(std::uint32_t length, const FileDataSource& source, const FileDataSink& sink) {
    if (SpentFor(length)) return {0, FileDataEnd::kLimitReached};
    const FileDataResult outcome = source(std::min<std::uint64_t>(length, left_), sink);
    // A file that holds data takes a block of its disk at the least, and no two
    // files share one: counted so, a sound disk's files still fit the budget, and
    // a catalogue that lists a small file under thousands of walks cannot give
    // back millions of files either.
    const std::uint64_t cost = length > 0 ? std::max<std::uint64_t>(outcome.bytes, kBlockBytes) : 0;
    left_ -= std::min(left_, cost);
    if (outcome.end == FileDataEnd::kLimitReached) spent_ = true;
    return outcome;
}

}  // namespace volcat
