#include "platform/db/FbTransaction.h"

#include <cstdarg>
#include <cstdint>
#include <ibase.h>
#include <vector>

namespace platform {

namespace {

// The parameters armed on this thread, and whether a transaction took them.
thread_local const std::string* armed = nullptr;
thread_local bool applied = false;

// One database of a transaction as isc_start_multiple takes it.
struct TTransactionDatabase {
    isc_db_handle* Database;
    int ParametersLength;
    const char* Parameters;
};

} // namespace

std::string TransactionParameters(const TTransactionDesc& desc) {
    std::string tpb{static_cast<char>(isc_tpb_version3), static_cast<char>(isc_tpb_write)};
    switch (desc.IsolationLevel) {
    case TTransIsolationLevel::xilDIRTYREAD:
    case TTransIsolationLevel::xilREADCOMMITTED:
        tpb += static_cast<char>(isc_tpb_read_committed);
        tpb += static_cast<char>(isc_tpb_rec_version);
        break;
    default: tpb += static_cast<char>(isc_tpb_concurrency); break;
    }
    if (desc.LockTimeout == 0) {
        tpb += static_cast<char>(isc_tpb_nowait);
        return tpb;
    }
    tpb += static_cast<char>(isc_tpb_wait);
    if (desc.LockTimeout > 0) {
        // The seconds as a 4-byte little-endian number after its length.
        tpb += static_cast<char>(isc_tpb_lock_timeout);
        tpb += static_cast<char>(4);
        const auto seconds = static_cast<uint32_t>(desc.LockTimeout);
        for (int shift = 0; shift < 32; shift += 8)
            tpb += static_cast<char>((seconds >> shift) & 0xFF);
    }
    return tpb;
}

TNextTransaction::TNextTransaction(std::string parameters) : parameters_(std::move(parameters)) {
    armed = &parameters_;
    applied = false;
}

TNextTransaction::~TNextTransaction() {
    if (armed == &parameters_)
        armed = nullptr;
}

bool TNextTransaction::Applied() const {
    return applied;
}

} // namespace platform

// The client library's call as the driver makes it: for each database its
// handle, the length of its parameter block and the block.
extern "C" __attribute__((visibility("default"))) ISC_STATUS ISC_EXPORT_VARARG
isc_start_transaction(ISC_STATUS* status, isc_tr_handle* transaction, short count, ...) {
    std::vector<platform::TTransactionDatabase> databases(count > 0 ? static_cast<size_t>(count) : 0);
    va_list args;
    va_start(args, count);
    for (auto& d : databases) {
        d.Database = va_arg(args, isc_db_handle*);
        d.ParametersLength = va_arg(args, int);
        d.Parameters = va_arg(args, const char*);
    }
    va_end(args);
    if (platform::armed && databases.size() == 1 && databases[0].ParametersLength == 0) {
        databases[0].ParametersLength = static_cast<int>(platform::armed->size());
        databases[0].Parameters = platform::armed->data();
        platform::armed = nullptr;
        platform::applied = true;
    }
    return isc_start_multiple(status, transaction, count, databases.data());
}
