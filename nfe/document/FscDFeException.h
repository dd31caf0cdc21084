#pragma once
// Exceptions of the invoice chain.
#include "core/Exceptions.h"

namespace nfe {

class EFscDFeException : public core::Exception {
public:
    using core::Exception::Exception;
};

class EFscNFeException : public EFscDFeException {
public:
    using EFscDFeException::EFscDFeException;
};

} // namespace nfe
