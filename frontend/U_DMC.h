#pragma once
// Data module TDMC: the query datasets of the front end. A group X is the
// SQL dataset SQLD_X on TDM's connection, its provider DTSP_X (DSP_X for
// Cupom and Cupom_Orc), the client dataset CDS_X fed by it and the data
// source Dts_X. Client datasets with persistent columns refuse to open on
// a query that lacks one of them.
#include <string>
#include <vector>

#include "frontend/U_DM.h"
#include "platform/db/Db.h"

namespace frontend {

#define PDV_DATASET_GROUP(X)                                   \
    platform::TSQLDataSet SQLD_##X{"SQLD_" #X};                \
    platform::TDataSetProvider DTSP_##X{"DTSP_" #X};           \
    platform::TClientDataSet CDS_##X{"CDS_" #X};               \
    platform::TDataSource Dts_##X{"Dts_" #X};

class TDMC {
public:
    explicit TDMC(TDM& dm);
    TDMC(const TDMC&) = delete;
    TDMC& operator=(const TDMC&) = delete;

    PDV_DATASET_GROUP(Acesso)
    PDV_DATASET_GROUP(Cons_For)
    PDV_DATASET_GROUP(Filtro_Estoque)
    PDV_DATASET_GROUP(Filtro_Cli)
    PDV_DATASET_GROUP(Cons_Cli)

    platform::TSQLDataSet SQLD_Cupom{"SQLD_Cupom"};
    platform::TDataSetProvider DSP_Cupom{"DSP_Cupom"};
    platform::TClientDataSet CDS_Cupom{"CDS_Cupom"};
    platform::TDataSource Dts_Cupom{"Dts_Cupom"};

    PDV_DATASET_GROUP(Filtro_For)
    PDV_DATASET_GROUP(Lanc_ExtratoCli)
    PDV_DATASET_GROUP(ESTOQUE_PAF)
    PDV_DATASET_GROUP(TAB_PROD)
    PDV_DATASET_GROUP(DAV)
    PDV_DATASET_GROUP(R02)
    PDV_DATASET_GROUP(R03)
    PDV_DATASET_GROUP(R04)
    PDV_DATASET_GROUP(R05)
    PDV_DATASET_GROUP(R06)
    PDV_DATASET_GROUP(R07)
    PDV_DATASET_GROUP(R01)
    PDV_DATASET_GROUP(PESQ_Z)

    // A command dataset with no provider, client dataset or data source.
    platform::TSQLDataSet SQLD_Exclui{"SQLD_Exclui"};

    platform::TSQLDataSet SQLD_CadLOJA{"SQLD_CadLOJA"};
    platform::TDataSetProvider DTSP_CadLOJA{"DTSP_CadLOJA"};
    platform::TClientDataSet CDS_CadLOJA{"CDS_CadLOJA"};

    PDV_DATASET_GROUP(Pesq)

    platform::TSQLDataSet SQLD_CNIEE{"SQLD_CNIEE"};
    platform::TDataSetProvider DTSP_CNIEE{"DTSP_CNIEE"};
    platform::TClientDataSet CDS_CNIEE{"CDS_CNIEE"};
    platform::TDataSource Dts_CIEE{"Dts_CIEE"};

    PDV_DATASET_GROUP(SH)

    platform::TSQLDataSet SQLD_Cupom_Orc{"SQLD_Cupom_Orc"};
    platform::TDataSetProvider DSP_Cupom_Orc{"DSP_Cupom_Orc"};
    platform::TClientDataSet CDS_Cupom_Orc{"CDS_Cupom_Orc"};

    // The access query of the login: the user name and the access code,
    // in this order.
    static const std::string& AcessoSQL();
    // Persistent columns of CDS_Acesso: A1..A44, SENHA, USUARIO, LOJA,
    // A45..A105 (all text).
    static std::vector<platform::TFieldDef> AcessoFields();

    // Every client dataset, for closing them all.
    std::vector<platform::TClientDataSet*> ClientDataSets();

private:
    struct GroupLink {
        platform::TSQLDataSet* sql;
        platform::TDataSetProvider* provider;
        platform::TClientDataSet* cds;
        platform::TDataSource* source;
    };
    std::vector<GroupLink> Groups();
};

#undef PDV_DATASET_GROUP

// The process's data module (set by the program at start).
extern TDMC* DMC;

} // namespace frontend
