// libFuzzer target of the tag reader: any bytes as a document, groups cut at
// several levels, fields, attributes and the plain tag finder. Ends in a
// value or a core::Exception, never in a crash, a hang or a memory error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/Exceptions.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeLeitor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string bytes(reinterpret_cast<const char*>(dados), tamanho);
    nfe::TLeitor leitor;
    leitor.Arquivo = nfe::TLeitor::TextoDosBytes(bytes);
    try {
        leitor.rExtrai(1, "infNFe");
        leitor.rAtributo("Id=", "infNFe");
        leitor.rAtributo("versao=");
        leitor.rExtrai(2, "ide");
        leitor.rCampo(nfe::TdfeTipoCampo::tcStr, "xNome", "dest");
        leitor.rCampo(nfe::TdfeTipoCampo::tcInt, "cUF");
        leitor.rCampo(nfe::TdfeTipoCampo::tcDe2, "vNF");
        leitor.rCampoCNPJCPF();
        leitor.rExtrai(1, "det", "", 3);
        leitor.rExtrai(2, "prod");
        leitor.rCampo(nfe::TdfeTipoCampo::tcEsp, "cProd");
        leitor.rCampo(nfe::TdfeTipoCampo::tcDatHor, "dhEmi");
    } catch (const core::Exception&) {
        // An impossible date is a clear failure.
    }
    nfe::LerConteudoTag(leitor.Arquivo, "cStat");
    nfe::LerConteudoTag(leitor.Arquivo, "infNFe", true);
    nfe::LerTagSimples(leitor.Arquivo, "xMotivo", true);
    nfe::TLeitor::PosLast("</det>", leitor.Arquivo);
    return 0;
}
