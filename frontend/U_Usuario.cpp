/*
 * Handles the login window from startup to the main window. FormCreate prepares folders and INI
 * files and records success in the shared unit state, which FormShow checks before the window may
 * be used. Login turns the typed password into an access code, points the database connection at
 * the server or the local file through an INI section, and looks the user up. On a match it
 * finishes a pending cash operation, fills a TForm_Principal and shows it. Most outside effects go
 * through services_, with platform defaults for dialogs, waiting and the local address.
 */
#include "frontend/U_Usuario.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <thread>

#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "frontend/FormatSettings.h"
#include "frontend/FrontendPaths.h"
#include "frontend/U_OperacaoCaixa.h"
#include "platform/net/Net.h"

namespace frontend {

namespace {

constexpr const char* ConnectionErrorMessage = "Erro de conexão com o Banco de Dados!!";
constexpr const char* WrongPasswordMessage = "Usuário e Senha nao conferem!";

// Decimal digits with an optional sign, within the signed 32-bit range.
int32_t StrictStrToInt32(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // Refuses empty text and a lone sign, since neither has a digit.
    if (i >= s.size())
        throw core::EConvertError("'" + std::string(s) + "' não é um valor inteiro válido");
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            throw core::EConvertError("'" + std::string(s) + "' não é um valor inteiro válido");
        v = v * 10 + (s[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // The limit is one above INT32_MAX because 2147483648 is valid with a minus sign:
        // "-2147483648" passes, while "2147483648" gets through here and is refused by the range
        // check below.
        if (v > int64_t(INT32_MAX) + 1)
            throw core::EConvertError("'" + std::string(s) + "' não é um valor inteiro válido");
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        throw core::EConvertError("'" + std::string(s) + "' não é um valor inteiro válido");
    return static_cast<int32_t>(v);
}

// 32-bit arithmetic as the access code defines it: products and sums wrap,
// the division truncates toward zero.
int32_t Wrap(uint32_t v) {
    return static_cast<int32_t>(v);
}

} // namespace

// ---------------------------------------------------------------- unit state

void TUsuarioUnitState::ClearTexts() {
    // Resets the texts and the Daruma settings only; Load, StartupDone and OnLineMode keep their
    // values.
    ModeloECF.clear();
    IpServer.clear();
    Daruma = TDarumaSettings{};
}

// One instance shared by the whole program, created on first use, so startup and each login
// attempt see the same values.
TUsuarioUnitState& UsuarioState() {
    static TUsuarioUnitState state;
    return state;
}

// ---------------------------------------------------------------- access code

std::string PasswordToAccessCode(std::string_view senha, std::string_view p) {
    // Walks senha word by word and swaps characters from both ends towards the middle. Each swap
    // overwrites code, so the last swap of the last word with two or more characters decides the
    // result. With "1234" for both arguments, v is 1234 and n is 4: 1234 * 5 * 1000 / 10 is
    // 617000. The first swap leaves left at 2 and gives 617004; the second leaves it at 3, and
    // "617005" is returned.
    const int n = core::Length(p);
    std::u32string s = core::ToCodePoints(senha);
    const int len = static_cast<int>(s.size());
    // One character has no partner to swap with, so the code is empty and p is never converted,
    // even when it is not a number.
    if (len < 2)
        return {};
    std::string code;
    int pos = 1;   // 1-based scan position
    while (pos <= len) {
        // Characters up to code 32 separate words. Trailing blanks leave start just past the end
        // and right before it, so the swap loop does not run and the scan stops.
        while (pos <= len && s[static_cast<size_t>(pos - 1)] <= 32)
            ++pos;
        const int start = pos;
        while (pos <= len && s[static_cast<size_t>(pos - 1)] > 32)
            ++pos;
        int left = start;
        int right = pos - 1;
        while (left < right) {
            std::swap(s[static_cast<size_t>(left - 1)], s[static_cast<size_t>(right - 1)]);
            ++left;
            --right;
            // An empty p counts as 0 rather than failing the conversion. The conversion sits
            // inside the loop, so it can throw only when there is a pair to swap.
            const int32_t v = n > 0 ? StrictStrToInt32(p) : 0;
            // Multiplied as unsigned because signed overflow is undefined in C++, then divided as
            // signed. For "999999" the product 6999993000 wraps to -1589941592, and the quotient
            // is -158994159. Dividing before the wrap would give a different code.
            const uint32_t product =
                static_cast<uint32_t>(v) * static_cast<uint32_t>(n + 1) * 1000u;
            const int32_t quotient = Wrap(product) / 10;
            const int32_t candidate =
                Wrap(static_cast<uint32_t>(quotient) + static_cast<uint32_t>(left) + 2u);
            code = std::to_string(candidate);
        }
    }
    return code;
}

void WriteConnectionSection(const std::string& dbIniFile, const std::string& database) {
    core::TIniFile ini(dbIniFile);
    // Erasing first removes keys left from earlier contents. The section is then rewritten in
    // full, and only Database varies between calls.
    ini.EraseSection("KROV2");
    const std::pair<const char*, std::string> keys[] = {
        {"DriverName", "Interbase"},
        {"Database", database},
        {"RoleName", "RoleName"},
        {"User_Name", "sysdba"},
        {"Password", ""},
        {"ServerCharSet", ""},
        {"SQLDialect", "3"},
        {"BlobSize", "-1"},
        {"CommitRetain", "False"},
        {"WaitOnLocks", "True"},
        {"ErrorResourceFile", ""},
        {"LocaleCode", "0000"},
        {"Interbase TransIsolation", "ReadCommited"},
        {"Trim Char", "False"},
    };
    for (const auto& [key, value] : keys)
        ini.WriteString("KROV2", key, value);
}

// ---------------------------------------------------------------- TForm_Usuario

TForm_Usuario::TForm_Usuario(TDM& dm, TDMC& dmc, const TPdvSettings& settings, TUsuarioServices services)
    : TFormBase("TForm_Usuario", "PDV - Acesso"), dm_(dm), dmc_(dmc), settings_(settings),
      services_(std::move(services)) {
    Edit1.Text.clear();
    Edit2.Text.clear();
}

TForm_Usuario::~TForm_Usuario() = default;

platform::IDialogs& TForm_Usuario::Dialogs() const {
    return services_.Dialogs ? *services_.Dialogs : platform::Dialogs();
}

// A supplied service replaces the real wait, so a caller can run the login without its pauses.
void TForm_Usuario::Sleep(int ms) {
    if (services_.Sleep)
        services_.Sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TForm_Usuario::Terminate() {
    // The flag is set before the service runs, and also when no service was supplied.
    terminated_ = true;
    if (services_.Terminate)
        services_.Terminate();
}

std::string TForm_Usuario::GetLocalIP() {
    return services_.GetLocalIP ? services_.GetLocalIP() : platform::GetLocalIPv4();
}

void TForm_Usuario::CreateFolders() {
    for (const char* folder : {paths::FolderBesk70, paths::FolderEcfFazenda, paths::FolderBesk70Ct,
                               paths::FolderDbConnect}) {
        const std::string local = core::MapWindowsPath(folder);
        if (!core::DirectoryExists(local))
            core::ForceDirectories(local);
    }
}

// Each group of settings gets its own TIniFile, released before the next is opened, so ArqIni
// holds one file at a time. An exception can leave ArqIni set, which is why FormCreate resets it.
void TForm_Usuario::StartupIniSteps() {
    TUsuarioUnitState& st = UsuarioState();
    const std::string chave = core::MapWindowsPath(paths::ChaveIni);

    ArqIni = std::make_unique<core::TIniFile>(chave);
    ArqIni->WriteString("HABILITA", "PATH_EXE", core::IncludeTrailingPathDelimiter(ProgramFolder));
    ArqIni.reset();

    ArqIni = std::make_unique<core::TIniFile>(chave);
    st.ModeloECF = ArqIni->ReadString("HABILITA", "MODELO_ECF", "");
    if (st.ModeloECF.empty()) {
        // A missing or empty model is stored as "0", which is none of the printer families, and
        // read back so that the state matches the file.
        ArqIni->WriteString("HABILITA", "MODELO_ECF", "0");
        st.ModeloECF = ArqIni->ReadString("HABILITA", "MODELO_ECF", "");
    }
    ArqIni.reset();

    ArqIni = std::make_unique<core::TIniFile>(chave);
    st.Load = ArqIni->ReadBool("HABILITA", "LOAD", false);
    if (!st.Load) {
        // Writing false when nothing true was read makes sure that the key exists in the file.
        ArqIni->WriteBool("HABILITA", "LOAD", false);
        st.Load = ArqIni->ReadBool("HABILITA", "LOAD", false);
    }
    ArqIni.reset();

    ArqIni = std::make_unique<core::TIniFile>(core::MapWindowsPath(paths::DbServerIni));
    st.IpServer = ArqIni->ReadString("SERVIDOR", "IP_SERVER", "");
    if (st.IpServer.empty()) {
        ArqIni->WriteString("SERVIDOR", "IP_SERVER", "");
        st.IpServer = ArqIni->ReadString("SERVIDOR", "IP_SERVER", "");
    }
    ArqIni.reset();

    // Comes last because it tests the ModeloECF value read above.
    Parametro_Daruma();
}

void TForm_Usuario::Parametro_Daruma() {
    TUsuarioUnitState& st = UsuarioState();
    {
        ArqIni = std::make_unique<core::TIniFile>(core::MapWindowsPath(paths::Daruma32Ini));
        TDarumaSettings& d = st.Daruma;
        struct Key { const char* name; std::string* value; };
        const Key keys[] = {
            {"Porta", &d.Porta},           {"Path", &d.Path},
            {"Status", &d.Status},         {"StatusFuncao", &d.StatusFuncao},
            {"Retorno", &d.Retorno},       {"Log", &d.Log},
            {"NomeLog", &d.NomeLog},       {"XAutomatica", &d.XAutomatica},
            {"ZAutomatica", &d.ZAutomatica}, {"AbrirDiaFiscal", &d.AbrirDiaFiscal},
            {"IgnorarPoucoPapel", &d.IgnorarPoucoPapel},
        };
        // The current value serves as the default, so a key absent from the file keeps its
        // TDarumaSettings value.
        for (const auto& k : keys)
            *k.value = ArqIni->ReadString("SISTEMA", k.name, *k.value);
        ArqIni.reset();
    }
    const std::string conversor = core::MapWindowsPath(paths::ConversorIni);
    // Only model "3" gets these settings, and only in a file that already exists; none is created.
    if (st.ModeloECF == "3" && core::FileExists(conversor)) {
        ArqIni = std::make_unique<core::TIniFile>(conversor);
        ArqIni->WriteString("Sistema", "AssinarEAD", "N");
        ArqIni->WriteString("Sistema", "ZAut", "S");
        ArqIni->WriteString("Sistema", "LOG", "S");
        ArqIni.reset();
    }
}

void TForm_Usuario::FormCreate() {
    TFormatSettings& fs = FormatSettings();
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.DateSeparator = '/';
    fs.LongTimeFormat = "hh:mm:ss";
    fs.TimeSeparator = ':';

    TUsuarioUnitState& st = UsuarioState();
    // Stays false until the INI steps succeed. FormShow reads it and ends the program instead of
    // offering a login after a failed startup.
    st.StartupDone = false;
    // The folders come first, so that the INI files below can be written
    // on a clean machine.
    try {
        // A failure here is ignored and startup goes on; a failure in the INI steps, in contrast,
        // is shown and stops it.
        CreateFolders();
    } catch (...) {
    }
    try {
        StartupIniSteps();
    } catch (const std::exception& e) {
        ArqIni.reset();
        Dialogs().ShowException(e.what());
        return;
    }
    st.StartupDone = true;
    try {
        CreateFolders();
        if (!core::FileExists(core::MapWindowsPath(paths::DbIni))) {
            Dialogs().MessageDlg(paths::DbIniMissingMessage, platform::TMsgDlgType::mtInformation,
                                 {platform::TMsgDlgBtn::mbOK}, platform::TMsgDlgBtn::mbOK);
            Terminate();
        }
    } catch (...) {
    }
}

void TForm_Usuario::FormShow() {
    if (!UsuarioState().StartupDone) {
        Terminate();
        Close();
        return;
    }
    // Each showing of the window starts on line; SpOFFClick must be used again to choose
    // stand-alone mode.
    UsuarioState().OnLineMode = true;
}

void TForm_Usuario::FormClose() {
    if (services_.ShowTaskBar)
        services_.ShowTaskBar();
    // Closing this window ends the program, whatever led to the close.
    Terminate();
    UsuarioState().ClearTexts();
}

void TForm_Usuario::SpONClick() {
    // Only records the choice. The connection is made later, when Login reads OnLineMode.
    UsuarioState().OnLineMode = true;
    Panel1.Visible = false;
}

void TForm_Usuario::SpOFFClick() {
    UsuarioState().OnLineMode = false;
    Panel1.Visible = false;
}

void TForm_Usuario::Edit1KeyPress(char& key) {
    if (key == KeyEnter) {
        key = 0;
        SetFocus(Edit2);
    }
}

void TForm_Usuario::Edit2KeyPress(char& key) {
    if (key == KeyEnter) {
        key = 0;
        // Focus leaves the password field before Login runs, so a SetFocus made by Login to let
        // the user retype has the last word.
        SetFocus(Image1);
        Login(TLoginPath::lpEnter);
    }
}

void TForm_Usuario::Login(TLoginPath /*path*/) {
    // Stand-alone mode opens one local database file, whichever way the
    // login is confirmed.
    TUsuarioUnitState& st = UsuarioState();
    const std::string dbIni = core::MapWindowsPath(paths::DbIni);
    try {
        Usuario = Edit1.Text;
        Senha = Edit2.Text;
        std::string p;
        if (Usuario.empty()) {
            Dialogs().MessageDlg("Entre com nome de Usuário.", platform::TMsgDlgType::mtInformation,
                                 {platform::TMsgDlgBtn::mbOK}, platform::TMsgDlgBtn::mbOK);
            SetFocus(Edit1);
        } else if (Senha.empty()) {
            Dialogs().MessageDlg("Digite a senha.", platform::TMsgDlgType::mtInformation,
                                 {platform::TMsgDlgBtn::mbOK}, platform::TMsgDlgBtn::mbOK);
            SetFocus(Edit2);
        } else {
            p = Edit2.Text;
        }
        // A password that is not a number cannot match any user: it is
        // refused as a wrong one, and the cashier may type it again.
        std::string accessCode;
        try {
            accessCode = PasswordToAccessCode(Senha, p);
        } catch (const core::EConvertError&) {
            Dialogs().MessageDlg(WrongPasswordMessage, platform::TMsgDlgType::mtInformation,
                                 {platform::TMsgDlgBtn::mbOK}, platform::TMsgDlgBtn::mbOK);
            SetFocus(Edit1);
            return;
        }

        // A password file that others may read (or that cannot be read)
        // stops the login, and the message says so.
        try {
            // The result is discarded: this call only proves that the source works before the
            // connection is touched. The source itself is handed to the connection below.
            if (settings_.PasswordSource)
                settings_.PasswordSource();
        } catch (const core::EFileError& e) {
            std::fprintf(stderr, "pdv: falha no acesso: %s\n", e.what());
            Dialogs().ShowMessage(std::string(ConnectionErrorMessage) + "\n" + e.what());
            Terminate();
            Close();
            return;
        }
        dm_.SQLC.PasswordProvider = settings_.PasswordSource;
        // The database the rows of this session's cash operations go to.
        TBancoCaixa banco{st.OnLineMode ? "ON" : "OFF", settings_.LocalDatabase};
        if (st.OnLineMode) {
            // Read again at each login, so an address changed since startup takes effect without a
            // restart.
            ArqIni = std::make_unique<core::TIniFile>(core::MapWindowsPath(paths::DbServerIni));
            st.IpServer = ArqIni->ReadString("SERVIDOR", "IP_SERVER", "");
            if (st.IpServer.empty()) {
                ArqIni->WriteString("SERVIDOR", "IP_SERVER", "");
                st.IpServer = ArqIni->ReadString("SERVIDOR", "IP_SERVER", "");
            }
            ArqIni.reset();

            dm_.SQLC.Close();
            dm_.SQLC.Params.clear();
            try {
                WriteConnectionSection(dbIni, st.IpServer);
                Sleep(1000);
            } catch (...) {
            }

            ArqIni = std::make_unique<core::TIniFile>(dbIni);
            // The database is read back from the file because that is where the connection will
            // load it from. The comparison below and banco then use the same value.
            const std::string server = ArqIni->ReadString("KROV2", "Database", "");
            ArqIni.reset();
            banco.Nome = server;

            const std::string local = GetLocalIP();
            // Only as many leading characters as the local address has are compared, so anything
            // following the address in the database value does not matter. On a match the login
            // stops but the window stays open, so the other mode can be chosen.
            if (core::Copy(server, 1, core::Length(local)) == local) {
                Dialogs().ShowMessage("IP do Servidor igual ao IP local!! Servidor ON LINE Não Disponivel...");
                return;
            }
            // The connection takes its parameters from the section named here, so these properties
            // must be set before Open.
            dm_.SQLC.LoadParamsOnConnect = true;
            dm_.SQLC.ParamsFileName = dbIni;
            dm_.SQLC.ParamsSection = "KROV2";
            dm_.SQLC.KeepConnection = true;
            dm_.SQLC.Open();
        } else {
            try {
                dm_.SQLC.Close();
                dm_.SQLC.Params.clear();
                // The local address is passed in, and the text returned becomes the Database key.
                WriteConnectionSection(dbIni, settings_.StandAloneDatabase(GetLocalIP()));
                dm_.SQLC.LoadParamsOnConnect = true;
                dm_.SQLC.ParamsFileName = dbIni;
                dm_.SQLC.ParamsSection = "KROV2";
                dm_.SQLC.KeepConnection = true;
                dm_.SQLC.Open();
                Sleep(1000);
            } catch (...) {
            }
        }

        // Both datasets are closed so that the query runs again with the new parameters; otherwise
        // rows from an earlier attempt could answer. The parameters go by position: the user name
        // first, the access code second.
        dmc_.SQLD_Acesso.Close();
        dmc_.CDS_Acesso.Close();
        dmc_.SQLD_Acesso.Params[0].SetAsString(Edit1.Text);
        dmc_.SQLD_Acesso.Params[1].SetAsString(accessCode);
        dmc_.SQLD_Acesso.Open();
        dmc_.CDS_Acesso.Open();

        // No row means that the name and code do not match. The window stays open for another
        // attempt, which closes and reopens the connection.
        if (dmc_.CDS_Acesso.IsEmpty()) {
            Dialogs().MessageDlg(WrongPasswordMessage, platform::TMsgDlgType::mtInformation,
                                 {platform::TMsgDlgBtn::mbOK}, platform::TMsgDlgBtn::mbOK);
            SetFocus(Edit1);
            return;
        }

        // A cash document printed before whose rows are not all written
        // is finished before anything else.
        ConcluirOperacaoCaixaPendente(dm_, Dialogs(), services_.Printers, banco);

        // The values are set before ShowMainWindow runs, because a view may copy them as soon as
        // it is built. ConnectionStatus uses "OF" where ConnectionMode uses "OFF".
        main_ = std::make_unique<TForm_Principal>(services_.Dialogs);
        main_->ConnectionMode = st.OnLineMode ? "ON" : "OFF";
        main_->ConnectionStatus = st.OnLineMode ? "ON" : "OF";
        main_->UserEdit.Text = Edit1.Text;
        main_->StoreEdit.Text = dmc_.CDS_Acesso.FieldByName("LOJA").AsString();
        main_->PrinterFamily = st.ModeloECF;
        main_->CriptText = settings_.CriptText;
        main_->DatabaseName = banco.Nome;
        if (services_.ShowMainWindow)
            services_.ShowMainWindow(*main_);
        // The main window lives only for the duration of the ShowMainWindow call.
        main_.reset();
    } catch (const std::exception& e) {
        // The cause goes to the error stream for the support people; the
        // cashier gets the one usual message.
        std::fprintf(stderr, "pdv: falha no acesso: %s\n", e.what());
        // The INI file and the main window are released before the message box appears, so neither
        // stays open while it waits. Terminate and Close then end the program. The handler below
        // does the same for exceptions of other types, which carry no text to print.
        ArqIni.reset();
        main_.reset();
        Dialogs().ShowMessage(ConnectionErrorMessage);
        Terminate();
        Close();
    } catch (...) {
        ArqIni.reset();
        main_.reset();
        Dialogs().ShowMessage(ConnectionErrorMessage);
        Terminate();
        Close();
    }
}

} // namespace frontend
