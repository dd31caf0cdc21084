/*
 * Reads the installation's settings from pdv.ini, fills in defaults, and supplies the connection
 * string and password of the database. Load also changes state outside the structure: it hands a
 * configured LocalIP to the network look-up, so it must run before the local address is asked for.
 */
#include "frontend/Settings.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "frontend/FrontendPaths.h"
#include "platform/net/Net.h"

namespace frontend {

std::string TPdvSettings::FileName() {
    return core::IncludeTrailingPathDelimiter(core::RootFolder()) + "pdv.ini";
}

TPdvSettings TPdvSettings::Load() {
    TPdvSettings s;
    core::TIniFile ini(FileName());
    const char* sec = "PDV";
    s.LocalDatabase = core::Trim(ini.ReadString(sec, "LocalDatabase", ""));
    if (s.LocalDatabase.empty())
        s.LocalDatabase = core::MapWindowsPath(paths::LocalDatabase);
    s.LocalPort = core::Trim(ini.ReadString(sec, "LocalPort", ""));
    s.Embedded = ini.ReadBool(sec, "Embedded", false);
    s.LocalIP = core::Trim(ini.ReadString(sec, "LocalIP", ""));
    s.CriptText = ini.ReadString(sec, "CriptText", "");
    // Refused here, before anything is printed: a PAF row could never
    // store it.
    if (const int n = core::Length(s.CriptText); n > CriptTextMaximo)
        throw core::EConvertError("Configuração recusada em " + FileName() + ", seção [PDV], chave CriptText: " +
                                  std::to_string(n) + " caracteres, e as colunas CRIPT do banco de dados guardam no " +
                                  "máximo " + std::to_string(CriptTextMaximo) + ".");
    s.PasswordFile = core::Trim(ini.ReadString(sec, "PasswordFile", ""));
    if (s.PasswordFile.empty())
        s.PasswordFile = core::IncludeTrailingPathDelimiter(core::RootFolder()) + "db-password";
    if (!s.LocalIP.empty())
        platform::SetLocalIPv4Override(s.LocalIP);
    const std::string file = s.PasswordFile;
    // Captures its own copy of the path, so it stays valid after this structure is gone. The file
    // is read when the function is called, not here, so a problem with it shows up then and not
    // while loading.
    s.PasswordSource = [file] { return ReadProtectedPassword(file); };
    return s;
}

// With address HOST, LocalPort 3051 and file F this gives "HOST/3051:F"; with no port, "HOST:F".
// In embedded mode the address is ignored.
std::string TPdvSettings::StandAloneDatabase(const std::string& localAddress) const {
    if (Embedded)
        return LocalDatabase;
    std::string host = localAddress;
    if (!LocalPort.empty())
        host += "/" + LocalPort;
    return host + ":" + LocalDatabase;
}

std::string ReadProtectedPassword(const std::string& passwordFile) {
    // A variable that is set wins even when it is empty; the file is then not looked at.
    if (const char* env = std::getenv("PDV_DB_PASSWORD"))
        return env;
    struct stat st {};
    if (passwordFile.empty() || ::stat(passwordFile.c_str(), &st) != 0)
        return {};
    // Any permission bit for group or others is enough to refuse: mode 640 fails, 600 passes.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw core::EFileError("O arquivo de senha do banco " + passwordFile +
                               " pode ser lido por outros usuários; proteja-o (chmod 600)");
    // The byte-order marks an editor puts at the start are not part of it.
    std::string text(core::SkipByteOrderMarks(core::ReadFileBytes(passwordFile)));
    // Removes "\n" and then "\r", so a Windows line ending goes as a whole. Other blanks, and a
    // second line break, stay part of the password.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

} // namespace frontend
