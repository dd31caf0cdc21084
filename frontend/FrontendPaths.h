#pragma once
// The front end's files and folders, written as the Windows paths of the
// installation; core::MapWindowsPath turns them into local paths.
namespace frontend::paths {

inline constexpr const char* ChaveIni = "C:\\BESK70\\CHAVE.Ini";
inline constexpr const char* DbIni = "C:\\KROV\\DB_Connect\\DB.ini";
inline constexpr const char* DbServerIni = "C:\\KROV\\DB_Connect\\DB_SERVER.ini";
inline constexpr const char* Daruma32Ini = "C:\\KROV\\Daruma32.Ini";
inline constexpr const char* ConversorIni = "C:\\SWEDA\\CONVERSOR.INI";
inline constexpr const char* DbxIpIni = "C:\\KROV\\DBXIP.Ini";

inline constexpr const char* FolderBesk70 = "C:\\BESK70";
inline constexpr const char* FolderEcfFazenda = "C:\\ECF_FAZENDA";
inline constexpr const char* FolderBesk70Ct = "C:\\BESK70\\CT";
inline constexpr const char* FolderDbConnect = "C:\\KROV\\DB_Connect";

// The stand-alone database file's default place.
inline constexpr const char* LocalDatabase = "C:\\KROV\\SP4.FDB";

// Message shown when the connection file is missing at start.
inline constexpr const char* DbIniMissingMessage = "Arquivo C:\\KROV\\DB_Connect\\DB.ini não encontrado!!";

} // namespace frontend::paths
