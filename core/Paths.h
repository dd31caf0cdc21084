#pragma once
// The design's Windows paths ("C:\KROV\DB_Connect\DB.ini") map to the local
// file system through this one function: the drive letter becomes the
// configured root folder, backslashes become slashes, names stay as written.
// The root is the value given to SetRootFolder, else the environment
// variable PDV_ROOT, else "$HOME/.pdv".
#include <string>
#include <string_view>

namespace core {

void SetRootFolder(std::string root);   // empty restores the default
std::string RootFolder();
// "C:\KROV\DB.ini" -> "<root>/KROV/DB.ini"; another drive letter becomes a
// folder of the root ("D:\X" -> "<root>/D/X"). Paths without a drive letter
// get only their backslashes turned into slashes.
std::string MapWindowsPath(std::string_view windowsPath);

} // namespace core
