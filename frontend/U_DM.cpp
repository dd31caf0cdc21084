/*
 * Binds the module's stored procedure components to the one database connection, loads a host
 * address from an ini file and tests whether a host answers an ICMP echo. The constructor does the
 * binding, so the procedures have their connection and database name once the object exists. It
 * does not read the ini file: DataModuleCreate is a separate step, and DBXIP stays empty until it
 * has run.
 */
#include "frontend/U_DM.h"

#include <memory>

#include "core/Files.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "frontend/FrontendPaths.h"
#include "platform/net/Net.h"

namespace frontend {

TDM* DM = nullptr;

TDM::TDM() {
    struct Name { platform::TSQLStoredProc* proc; const char* dbName; };
    // Component and database names differ in places (SPC_60M runs "P60M"), so each pair is spelled
    // out. A new procedure needs a row here, or it gets no connection, and an entry in
    // StoredProcs().
    const Name names[] = {
        {&SPC_Baixa, "BAIXA"},         {&SPC_IVendas, procs::IVendas}, {&SPC_V_ITENS, "V_ITENS"},
        {&SPC_Duplicata, "DUPLICATA"}, {&SPC_Cheque, "CHEQUE"},        {&SPC_BAIXA_OFF, "BAIXA_OFF"},
        {&SPC_R02, "R02"},             {&SPC_R03, "R03"},              {&SPC_R04, "R04"},
        {&SPC_R05, "R05"},             {&SPC_R06, procs::R06},         {&SPC_R07, procs::R07},
        {&SPC_R04A, "R04A"},           {&SPC_R04C, "R04C"},            {&SPC_R01, "R01"},
        {&SPC_60M, "P60M"},            {&SPC_60A, "P60A"},             {&SPC_60I, "P60I"},
        {&SPC_60IA, "P60IA"},          {&SPC_60IC, "P60IC"},           {&SPC_PAG_NF, procs::PagNF},
        {&SPC_INS_ORC, "INS_ORC"},     {&SPC_Atualiza, "ATUALIZA"},    {&SPC_Ins_Arquivo, "INS_ARQUIVO"},
        {&SPC_DAV_P_CUPOM, "DAV_P_CUPOM"}, {&SPC_R07C, "R07C"},        {&SPC_RET_NFE, "RET_NFE"},
        {&SPC_CANC_NFE, "CANC_NFE"},
    };
    for (const auto& n : names) {
        n.proc->SQLConnection = &SQLC;
        n.proc->SetStoredProcName(n.dbName);
    }
    SQLC.LoginPrompt = false;
    // The lambda captures this, so the module must stay at its address while SQLC can raise the
    // event; copying is deleted in the class.
    SQLC.OnLogin = [this](platform::TSQLConnection& c, std::vector<std::string>& p) { SQLCLogin(c, p); };
}

std::vector<platform::TSQLStoredProc*> TDM::StoredProcs() {
    return {&SPC_Baixa, &SPC_IVendas, &SPC_V_ITENS, &SPC_Duplicata, &SPC_Cheque, &SPC_BAIXA_OFF,
            &SPC_R02,   &SPC_R03,     &SPC_R04,     &SPC_R05,       &SPC_R06,    &SPC_R07,
            &SPC_R04A,  &SPC_R04C,    &SPC_R01,     &SPC_60M,       &SPC_60A,    &SPC_60I,
            &SPC_60IA,  &SPC_60IC,    &SPC_PAG_NF,  &SPC_INS_ORC,   &SPC_Atualiza, &SPC_Ins_Arquivo,
            &SPC_DAV_P_CUPOM, &SPC_R07C, &SPC_RET_NFE, &SPC_CANC_NFE};
}

void TDM::DataModuleCreate() {
    const std::string file = core::MapWindowsPath(paths::DbxIpIni);
    core::ForceDirectories(core::ExtractFilePath(file));
    auto ini = std::make_unique<core::TIniFile>(file);
    // The current DBXIP is the fallback, so a missing key leaves the value as it was.
    DBXIP = ini->ReadString("ATIVA", "DBXIP", DBXIP);
    if (DBXIP.empty()) {
        DBXIP = "127.0.0.1";
        ini->WriteString("ATIVA", "DBXIP", DBXIP);
        DBXIP = ini->ReadString("ATIVA", "DBXIP", DBXIP);
    }
}

void TDM::SQLCLogin(platform::TSQLConnection& connection, std::vector<std::string>& /*loginParams*/) {
    // Called while the connection is being made: it is not connected yet,
    // so this changes nothing; the user name and password stay as the
    // connection parameters and the protected setting give them.
    if (connection.Connected())
        connection.Close();
}

void TDM::Timer1Timer() {
    // Makes the timer one-shot: after a tick it stays off until something enables it again.
    Timer1.Enabled = false;
}

bool TDM::pingIp(const std::string& host) {
    // The unique_ptr frees the client even when Ping raises, since nothing is caught here.
    auto client = std::make_unique<platform::TIcmpClient>();
    client->Host = host;
    client->ReceiveTimeout = 500;
    client->Ping("", 0);
    return client->ReplyStatus.BytesReceived > 0;
}

} // namespace frontend
