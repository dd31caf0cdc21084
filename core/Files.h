#pragma once
// Whole-file reads and atomic writes.
#include <string>
#include <string_view>

namespace core {

// Reads the whole file as bytes; raises EFileError when it cannot.
std::string ReadFileBytes(const std::string& path);
bool TryReadFileBytes(const std::string& path, std::string& out);
// Writes bytes to a temporary file in the same folder, flushes it and
// renames it over the target, so a crash never leaves half a file. The
// temporary name is short (".~pdv" and six random characters), so any legal
// target name works; such files that a crashed write left in the folder (ten
// minutes untouched) are removed. Raises EFileError when it cannot.
void WriteFileAtomic(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and its parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
std::string ExtractFilePath(std::string_view path);   // with the final '/'
std::string ExtractFileName(std::string_view path);
std::string IncludeTrailingPathDelimiter(std::string_view path);

} // namespace core
