/*
 * Compresses a whole string in a single zlib pass and returns it as base64 text, keeping no state
 * between calls.
 */
#pragma once
// Documents zipped as the services send them (gzip, then base64), for the
// benchmarks' replies.
#include <zlib.h>

#include <stdexcept>
#include <string>

#include "platform/dfessl/DFeSSL.h"

namespace bench_gzip {

inline std::string GZipBase64(const std::string& dados) {
    z_stream zs{};
    // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound is the worst case, so one Z_FINISH call has room to end the stream.
    std::string saida(deflateBound(&zs, static_cast<uLong>(dados.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    zs.avail_in = static_cast<uInt>(dados.size());
    zs.next_out = reinterpret_cast<Bytef*>(saida.data());
    zs.avail_out = static_cast<uInt>(saida.size());
    deflate(&zs, Z_FINISH);
    saida.resize(zs.total_out);
    deflateEnd(&zs);
    return platform::EncodeBase64(saida);
}

} // namespace bench_gzip
