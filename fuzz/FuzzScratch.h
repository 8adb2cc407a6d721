#pragma once
// The scratch folder of one fuzzing process: the input is written there as an image
// file, and the two output files of a listing go there too, and the files an
// extraction gives back. Every input reuses the same files and removes what it
// extracted, so a long run leaves nothing behind but one small folder.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace volcat::fuzz {

class FuzzScratch {
public:
    static FuzzScratch& Get() {
        static FuzzScratch scratch;
        return scratch;
    }

    // Replaces the named file's contents with the input; answers its path.
    std::string WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size) const {
        const std::string path = Path(name);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) std::abort();
        if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
        if (std::fclose(file) != 0) std::abort();
        return path;
    }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    std::string Folder() const { return folder_.string(); }

private:
    FuzzScratch() {
        folder_ = std::filesystem::temp_directory_path() / ("volcat-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    ~FuzzScratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
};

}  // namespace volcat::fuzz
