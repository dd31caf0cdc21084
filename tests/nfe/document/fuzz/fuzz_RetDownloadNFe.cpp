// libFuzzer target of the download reply reader (plain, zipped and grouped
// notes) and of the check each note passes before it is saved: any bytes end
// in a result, never in an exception, a crash, a hang or a memory error.
#include <cstddef>
#include <cstdint>

#include "nfe/services/dfeDownloadNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    nfe::TRetDownloadNFe leitor;
    leitor.Leitor.Arquivo.assign(reinterpret_cast<const char*>(dados), tamanho);
    leitor.LerXml();
    for (const nfe::TRetNFeCollectionItem& item : leitor.retNFe) nfe::ProblemaNaNotaBaixada(item.procNFe, item.chNFe);
    return 0;
}
