#pragma once
// Exceptions of the invoice chain.
#include "core/Exceptions.h"

namespace nfe {

class EFscDFeException : public core::Exception {
public:
    using core::Exception::Exception;
};

// A reply refused before it was read (too many nodes, a DOCTYPE): asking
// again brings the same reply, so it is never worded as a service down.
class ERespostaRecusada : public EFscDFeException {
public:
    using EFscDFeException::EFscDFeException;
};

class EFscNFeException : public EFscDFeException {
public:
    using EFscDFeException::EFscDFeException;
};

} // namespace nfe
