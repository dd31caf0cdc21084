#pragma once
// The parameters of the transactions that Qt's Firebird driver starts.
// The driver starts every transaction without parameters, which the
// client library takes as a snapshot that waits on a locked row for as
// long as it is held. The program gives the client library's
// isc_start_transaction, which the driver calls, a stand-in of its own
// (exported from every program that links this library, so that the
// driver binds to it before the client library's): it starts the
// transaction through isc_start_multiple, with the parameters armed on
// the calling thread when there are some, and otherwise with what the
// driver passed.
#include <string>

#include "platform/db/Db.h"

namespace platform {

// The transaction parameter block of a descriptor: read committed
// (record version) or snapshot, and the wait for a locked row.
std::string TransactionParameters(const TTransactionDesc& desc);

// While it lives, the next transaction this thread starts through the
// driver takes the parameters given; Applied tells whether one did.
class TNextTransaction {
public:
    explicit TNextTransaction(std::string parameters);
    ~TNextTransaction();
    TNextTransaction(const TNextTransaction&) = delete;
    TNextTransaction& operator=(const TNextTransaction&) = delete;
    bool Applied() const;

private:
    std::string parameters_;
};

} // namespace platform
