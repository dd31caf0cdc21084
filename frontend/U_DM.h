#pragma once
// Data module TDM: the connection SQLC to the shop database, the stored
// procedures of the cash operations, the ICMP echo behind pingIp, a timer
// and the address kept in DBXIP.Ini.
#include <string>
#include <vector>

#include "frontend/Controls.h"
#include "platform/db/Db.h"

namespace frontend {

// Database names of the stored procedures behind the SPC_ components.
namespace procs {
inline constexpr const char* IVendas = "IVENDAS";
inline constexpr const char* R06 = "R06";
inline constexpr const char* R07 = "R07";
inline constexpr const char* PagNF = "PAG_NF";
} // namespace procs

class TDM {
public:
    TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // The connection (first, so that it outlives every dataset on it).
    platform::TSQLConnection SQLC{"SQLC"};

    // Stored procedures, all on SQLC. The front end executes SPC_IVendas,
    // SPC_R06, SPC_R07 and SPC_PAG_NF; the others are declared for the
    // operations that use them (their procedures are not in the schema).
    platform::TSQLStoredProc SPC_Baixa{"SPC_Baixa"};
    platform::TSQLStoredProc SPC_IVendas{"SPC_IVendas"};
    platform::TSQLStoredProc SPC_V_ITENS{"SPC_V_ITENS"};
    platform::TSQLStoredProc SPC_Duplicata{"SPC_Duplicata"};
    platform::TSQLStoredProc SPC_Cheque{"SPC_Cheque"};
    platform::TSQLStoredProc SPC_BAIXA_OFF{"SPC_BAIXA_OFF"};
    platform::TSQLStoredProc SPC_R02{"SPC_R02"};
    platform::TSQLStoredProc SPC_R03{"SPC_R03"};
    platform::TSQLStoredProc SPC_R04{"SPC_R04"};
    platform::TSQLStoredProc SPC_R05{"SPC_R05"};
    platform::TSQLStoredProc SPC_R06{"SPC_R06"};
    platform::TSQLStoredProc SPC_R07{"SPC_R07"};
    platform::TSQLStoredProc SPC_R04A{"SPC_R04A"};
    platform::TSQLStoredProc SPC_R04C{"SPC_R04C"};
    platform::TSQLStoredProc SPC_R01{"SPC_R01"};
    platform::TSQLStoredProc SPC_60M{"SPC_60M"};
    platform::TSQLStoredProc SPC_60A{"SPC_60A"};
    platform::TSQLStoredProc SPC_60I{"SPC_60I"};
    platform::TSQLStoredProc SPC_60IA{"SPC_60IA"};
    platform::TSQLStoredProc SPC_60IC{"SPC_60IC"};
    platform::TSQLStoredProc SPC_PAG_NF{"SPC_PAG_NF"};
    platform::TSQLStoredProc SPC_INS_ORC{"SPC_INS_ORC"};
    platform::TSQLStoredProc SPC_Atualiza{"SPC_Atualiza"};
    platform::TSQLStoredProc SPC_Ins_Arquivo{"SPC_Ins_Arquivo"};
    platform::TSQLStoredProc SPC_DAV_P_CUPOM{"SPC_DAV_P_CUPOM"};
    platform::TSQLStoredProc SPC_R07C{"SPC_R07C"};
    platform::TSQLStoredProc SPC_RET_NFE{"SPC_RET_NFE"};
    platform::TSQLStoredProc SPC_CANC_NFE{"SPC_CANC_NFE"};

    TTimer Timer1{"Timer1", false, 1000};
    // The address read from DBXIP.Ini.
    std::string DBXIP;

    // The stored procedures in declaration order.
    std::vector<platform::TSQLStoredProc*> StoredProcs();

    // Reads "DBXIP" of [ATIVA] in C:\KROV\DBXIP.Ini; when empty writes
    // "127.0.0.1" there and reads it back. The file's folder is created
    // first, so a clean machine does not fail here.
    void DataModuleCreate();
    // Login event of SQLC: marks it not connected and supplies no user
    // name or password (they come from the connection parameters).
    void SQLCLogin(platform::TSQLConnection& connection, std::vector<std::string>& loginParams);
    void Timer1Timer();
    // One ICMP echo (empty payload, sequence 0, 500 ms): true when a reply
    // of more than 0 bytes came. Resolution and socket failures raise.
    bool pingIp(const std::string& host);
};

// The process's data module (set by the program at start).
extern TDM* DM;

} // namespace frontend
