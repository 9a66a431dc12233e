#pragma once

#include <cstdint>
#include <span>

// The published European trust roots of the tachograph system (public data).
namespace ddd::sign {

// First generation: key reference (8), RSA modulus (128), public exponent (8).
std::span<const std::uint8_t> builtInEuropeanPublicKey();
// Second generation: the self-signed European root CV certificate on brainpoolP256r1.
std::span<const std::uint8_t> builtInGen2RootCertificate();

}  // namespace ddd::sign
