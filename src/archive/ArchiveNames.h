#pragma once
// Which files are archives, and how a member's name becomes a safe path inside
// the folder that stands for its archive.

#include <string>
#include <string_view>
#include <vector>

namespace volcat {

// A name whose lower-cased end is .zip, .7z, .rar, .tar, .tar.gz, .tgz, .tar.bz2,
// .tar.xz or .tar.zst, or a compressed image's name.
bool IsArchiveName(std::string_view name);

// An image's name with .gz, .bz2, .xz or .zst after it (GAME.DSK.gz): one image
// compressed alone, catalogued as an archive of that one member.
bool IsCompressedImageName(std::string_view name);
// The name of the image a compressed image holds: without the compression suffix.
std::string CompressedImageMemberName(std::string_view name);

// A zip member's name in UTF-8. Names without the zip's UTF-8 flag come as stored:
// Info-ZIP on Linux stores UTF-8 so, while DOS and Windows archivers stored code
// page 866. A name that is valid UTF-8 is kept (ASCII reads the same either way),
// any other is decoded from code page 866.
std::string ZipNameAsUtf8(std::string_view name);

// The components of a member's name, "/"-separated, without those that would
// climb out of the archive's folder or mean nothing there: empty ones (a leading
// "/", doubled separators), "." and "..". Empty when nothing is left.
std::vector<std::string> SafeMemberPath(std::string_view name);

}  // namespace volcat
