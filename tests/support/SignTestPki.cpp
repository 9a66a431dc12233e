/*
 * Makes test keys, signatures and certificates of both generations, with results that repeat from
 * run to run. RSA keys come from the fixed hex tables, elliptic-curve keys from a seed text. Each
 * certificate maker lays out its fields and then signs them with the issuer's key, through
 * routines that tests can also call directly. Both private-key paths go through one in-process
 * cache template, so anything new that a signature depends on must also go into its lookup
 * material.
 */
#include "tests/support/SignTestPki.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "ddd/tacho/Montgomery.h"
#include "ddd/tacho/Sha.h"

namespace ddd::testing {

using namespace ddd::sign;

namespace {

// Generated with `openssl genrsa 1024` for these tests only.
constexpr const char* kRsaModuli[3] = {
    "9A87BA4509B8A73C8E4C54036918CC9B7291A65DC799C6A495195D11052C579D93DB0141E05DEA3A21615CBE26E2"
    "3A77CFE7A2B45EE1902BC62DDB2D392F23233EBC7CCFCEC68B92FA4913A8C4C50611D4EC7B18D5014ABFE4B2265E"
    "7F083A7491DBB42F0E1E2198DAAA4A03AB26A9FDFD932EAA99CDA9A8799A37D0839E00F3",
    "CBFE0B09398B0EBEA36B75C0DA10ED0CA032C059C0931D404B37DA3327B697768B83E4B8AC90B937DAFA0847AC50"
    "11C8C24734697E9B57FC8EDB7FBF0B5DFC0C146913F061312B591BDF7051FEE646B033354179CF569BD6A70B1DCB"
    "924B6A61D2E58E7321F6DEE0B6C2D33680BFECD495197A4820B9243CCC6C361BDB875171",
    "F28A7A5521DEE3DBF168CB623C4A2A0E67112A903A63944F845DE55C78456E09996AB424F85A6A32EA7319068"
    "6FC9898531454F7DF430A845BF3CCE8F2A9FCAC97AA1AE35343351E7B75B90A197F44A7D3035963477752141AB68"
    "DA21661B0931B4D7F6454A555CBB08B92302A550FD2C74A74AD180F847B1ADE63E154FE6565"};
// Entry i belongs to entry i of the moduli, with public exponent 65537, so the two tables must
// keep the same order.
constexpr const char* kRsaPrivate[3] = {
    "F38FFA87D64AB54D3CFC116F4EB747C7BB4CD66BF9AEE6E98217F8185B8F0889D601DA797AAA8C041398E214D434"
    "BEF3193E7FB4CBD7BAE543F802FDC4A4073B92F1FDE365E618F009379B799A8D35636CDCBEF306C19437C9C3793D"
    "398F9ACB0504415319FD15F9697BFE8A4A7EC6429291ACE826A32808E269E4A2B47C301",
    "686A8F2797A6D05350BF0EB53A69F38CC4EB757DFB8ED22838D84BFE6753954FFEB5F27B7D094F6581D6FE2A01CF"
    "B26ABAD74BC2BC25B3F1F905EDEBD25BB749642EBD01B8BDEC9D80301FF6606A70E85DA25BE48F2BEBBEB5D761F6"
    "2CDFDE5B3BD1451D5B60CF6134BE3FF2191B1BF918765A4AF584A2B7A3D92A1762413A89",
    "E852AD0B8EFE29D52C50ED4093EF96896540943CC3314F873B8B958015D4ABAA9642177CB2482921CC61A3BF14DE"
    "306CF867A95C2587DA331EC151AE7183527B4306DD6E45AA9023827000C6A67D199DFDF83E0C8C2D25848CEB9A66"
    "4BCD2650A31A2F6DF04B6848C742F314CEE9DD0859CA99A5FE10F7050ED027CF852612A1"};

std::vector<std::uint8_t> be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// All the limbs of x, each value its own length: a part of a remembered result's material.
std::vector<std::uint8_t> wholeBytes(const BigInt& x) {
    // The limb count in front keeps neighbouring numbers apart; without it, two different pairs of
    // numbers could join into the same bytes and share one remembered result.
    std::vector<std::uint8_t> out = be32(static_cast<std::uint32_t>(x.limbs.size()));
    append(out, bigToBytes(x, 4 * x.limbs.size()));
    return out;
}

// The result of a private-key operation, computed once per process for the same key and input.
// The operations are deterministic (PKCS #1 v1.5; ECDSA with a nonce derived from key and
// digest), so a remembered result is the one a new computation would give; the tests sign the
// same records with the same keys again and again, and under the sanitizers each signature costs
// tens of milliseconds. `material` holds everything the result depends on.
template <class Compute>
std::vector<std::uint8_t> remembered(const std::vector<std::uint8_t>& material, Compute compute) {
    // These statics exist once per Compute type, and each lambda has its own type, so RSA and
    // ECDSA results sit in separate maps with separate locks.
    static std::mutex mutex;
    static std::map<std::vector<std::uint8_t>, std::vector<std::uint8_t>> results;
    {
        const std::lock_guard lock(mutex);
        if (const auto found = results.find(material); found != results.end()) return found->second;
    }
    // Computed outside the lock so that a slow signature does not hold up other threads. Two
    // threads may then compute the same entry; emplace keeps the first, and both return equal
    // bytes.
    std::vector<std::uint8_t> result = compute();
    const std::lock_guard lock(mutex);
    return results.emplace(material, std::move(result)).first->second;
}

}  // namespace

std::vector<std::uint8_t> unhex(std::string_view hex) {
    // The detour through a number loses leading zeros, so the length is taken from the text:
    // "00ff" gives 2 bytes, and the odd-length "abc" gives 0a bc.
    const BigInt x = bigFromHex(hex);
    return bigToBytes(x, (hex.size() + 1) / 2);
}

std::string hexString(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

std::vector<std::uint8_t> TestRsaKey::modulusBytes() const { return bigToBytes(n, 128); }
std::vector<std::uint8_t> TestRsaKey::exponentBytes() const { return bigToBytes(e, 8); }

std::vector<std::uint8_t> TestRsaKey::publicKey144(std::span<const std::uint8_t, 8> ref) const {
    std::vector<std::uint8_t> out(ref.begin(), ref.end());
    append(out, modulusBytes());
    append(out, exponentBytes());
    return out;
}

const TestRsaKey& testRsaKey(int index) {
    // Built on the first call and kept for the rest of the run, so callers may hold on to the
    // returned reference.
    static const std::vector<TestRsaKey> keys = [] {
        std::vector<TestRsaKey> k;
        for (int i = 0; i < 3; ++i) {
            k.push_back({bigFromHex(kRsaModuli[i]), bigFromU64(65537), bigFromHex(kRsaPrivate[i])});
        }
        return k;
    }();
    // An index outside 0 to 2 throws std::out_of_range; a negative one turns into a huge size_t
    // and throws as well.
    return keys.at(static_cast<std::size_t>(index));
}

std::vector<std::uint8_t> rsaPrivateOp(const TestRsaKey& key, std::span<const std::uint8_t> in) {
    std::vector<std::uint8_t> material = wholeBytes(key.n);
    append(material, wholeBytes(key.d));
    append(material, in);
    return remembered(material, [&] {
        // In Montgomery form, as the verification does: a 1024-bit private exponent by Barrett
        // reduction was most of a signature's time under the sanitizers.
        MontContext ctx;
        // A modulus that gets no context yields an empty result, which is remembered like any
        // other.
        if (!makeMontContext(key.n, ctx)) return std::vector<std::uint8_t>{};
        BigInt x = bigFromBytes(in);
        // Brings an input of n or more into range. The padded blocks built below start with 0x00
        // or 0x6A, under the smallest leading modulus byte 0x9A, so they pass unchanged.
        if (bigCompare(x, key.n) >= 0) x = bigMod(x, key.n);
        const MontNum y = montLeave(ctx, montPow(ctx, montEnter(ctx, montFromBig(x)), key.d));
        return bigToBytes(montToBig(y), 128);
    });
}

std::vector<std::uint8_t> signGen1(const TestRsaKey& key, std::span<const std::uint8_t> data) {
    // The 128 bytes are 00 01, then 90 bytes of FF (2 to 91), 00 at 92, the 15-byte digest header
    // at 93 and the 20-byte SHA-1 at 108. The offsets depend on each other: 93 + 15 = 108 and 108
    // + 20 = 128.
    std::vector<std::uint8_t> em(128, 0xFF);
    em[0] = 0x00;
    em[1] = 0x01;
    em[92] = 0x00;
    static constexpr std::uint8_t kDigestInfo[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                                   0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
    std::copy(std::begin(kDigestInfo), std::end(kDigestInfo), em.begin() + 93);
    const std::vector<std::uint8_t> h = sha1(data);
    std::copy(h.begin(), h.end(), em.begin() + 108);
    return rsaPrivateOp(key, em);
}

std::vector<std::uint8_t> makeGen1Certificate(const TestRsaKey& issuer, const Gen1CertFields& f,
                                              const TestRsaKey& subject) {
    std::vector<std::uint8_t> c;  // the 164-byte certificate content
    // The fields before the modulus take 1 + 8 + 7 + 4 + 8 = 28 bytes; 128 of modulus and 8 of
    // exponent bring the content to 164.
    c.push_back(0x01);
    append(c, f.car);
    append(c, f.cha);
    append(c, be32(f.endOfValidity));
    append(c, f.chr);
    append(c, subject.modulusBytes());
    append(c, subject.exponentBytes());
    std::vector<std::uint8_t> sr;
    sr.push_back(0x6A);
    // Only 106 content bytes fit into the RSA block: 1 + 106 + 20 + 1 = 128. The hash still covers
    // all 164, so the part left in the clear is protected too.
    sr.insert(sr.end(), c.begin(), c.begin() + 106);
    append(sr, sha1(c));
    sr.push_back(0xBC);
    std::vector<std::uint8_t> cert = rsaPrivateOp(issuer, sr);
    // The remaining 58 bytes, the last 50 of the modulus and the exponent, follow in the clear.
    // With the issuer's reference the total is 128 + 58 + 8 = 194.
    cert.insert(cert.end(), c.begin() + 106, c.end());
    append(cert, f.car);
    return cert;
}

std::vector<std::uint8_t> TestEcKey::encodedPoint() const {
    // Both coordinates are padded to the full field width, so a small value does not shorten the
    // point: 32 bytes each on a 256-bit curve, 65 with the leading 04.
    const std::size_t len = (curve->bits + 7) / 8;
    std::vector<std::uint8_t> out{0x04};
    append(out, bigToBytes(q.x, len));
    append(out, bigToBytes(q.y, len));
    return out;
}

TestEcKey makeTestEcKey(std::string_view curveName, std::string_view seed) {
    TestEcKey k;
    // The name must be one that curveByName knows, because the curve is dereferenced right below.
    k.curve = curveByName(curveName);
    const std::vector<std::uint8_t> h =
        sha512(std::span(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()));
    // Reducing the 64-byte hash by the group order keeps the scalar below n; the same curve and
    // seed give the same key each time.
    k.d = bigMod(bigFromBytes(h), k.curve->n);
    k.q = pointMultiply(*k.curve, k.d, EcPoint{k.curve->Gx, k.curve->Gy, false});
    return k;
}

namespace {

// r || s over `hash`, the key's curve's digest of the data.
std::vector<std::uint8_t> ecdsaSignature(const TestEcKey& key, const std::vector<std::uint8_t>& hash) {
    const Curve& c = *key.curve;
    BigInt e = bigFromBytes(hash);
    const std::uint64_t hashBits = 8 * hash.size(), nBits = bigBitLength(c.n);
    // ECDSA uses only the leftmost bits of a digest longer than the order. Dividing by a power of
    // two drops the rest: 512 bits against a 384-bit order leave 128 over, so the divisor has 5
    // limbs with 1 in the top one, which is 2^128. A digest no longer than the order stays whole.
    if (hashBits > nBits) {
        BigInt div;
        div.limbs.assign((hashBits - nBits) / 32 + 1, 0);
        div.limbs.back() = 1u << ((hashBits - nBits) % 32);
        e = bigDivMod(e, div).quotient;
    }
    const BarrettContext order = makeBarrettContext(c.n);
    // A deterministic nonce from the key and the digest; fine for test signatures.
    std::vector<std::uint8_t> seed = bigToBytes(key.d, 64);
    append(seed, hash);
    for (std::uint32_t counter = 0;; ++counter) {
        // The counter is added to the seed on each round, so a rejected nonce is followed by a
        // different one.
        append(seed, be32(counter));
        const BigInt k = bigMod(bigFromBytes(sha512(seed)), c.n);
        // An empty limb list is zero. A zero k has no inverse, a zero r would leave the private
        // key out of s, and a zero s could not be inverted by the verifier.
        if (k.limbs.empty()) continue;
        const EcPoint r1 = pointMultiply(c, k, EcPoint{c.Gx, c.Gy, false});
        const BigInt r = bigMod(r1.x, c.n);
        if (r.limbs.empty()) continue;
        // This is s = k^-1 * (e + r * d) mod n, all of it modulo the group order and not the field
        // prime.
        const BigInt s = modMul(order, modInverse(order, k),
                                modAdd(order, bigMod(e, c.n), modMul(order, r, key.d)));
        if (s.limbs.empty()) continue;
        const std::size_t len = (c.bits + 7) / 8;
        std::vector<std::uint8_t> sig = bigToBytes(r, len);
        append(sig, bigToBytes(s, len));
        return sig;
    }
}

}  // namespace

std::vector<std::uint8_t> signGen2(const TestEcKey& key, std::span<const std::uint8_t> data) {
    const Curve& c = *key.curve;
    const std::vector<std::uint8_t> hash = hashForBits(c.bits, data);
    // The order and the generator's x stand for the curve. The digest can replace the data because
    // the signature depends on the data only through it.
    std::vector<std::uint8_t> material = wholeBytes(c.n);
    append(material, wholeBytes(c.Gx));
    append(material, wholeBytes(key.d));
    append(material, hash);
    return remembered(material, [&] { return ecdsaSignature(key, hash); });
}

std::vector<std::uint8_t> berTlv(std::uint32_t tag, std::span<const std::uint8_t> value) {
    std::vector<std::uint8_t> out;
    // Tags above 0xFF take two bytes, high byte first: 0x7F49 becomes 7F 49, while 0x42 stays one
    // byte.
    if (tag > 0xFF) out.push_back(static_cast<std::uint8_t>(tag >> 8));
    out.push_back(static_cast<std::uint8_t>(tag));
    const std::size_t n = value.size();
    // Lengths below 128 take one byte; 200 becomes 81 C8 and 300 becomes 82 01 2C. Two length
    // bytes are the most written here, so a value must not exceed 65535 bytes.
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else if (n < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<std::uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(n));
    }
    append(out, value);
    return out;
}

std::vector<std::uint8_t> makeGen2Certificate(const TestEcKey& issuer, const Gen2CertFields& f,
                                              const TestEcKey& subject) {
    std::vector<std::uint8_t> inner;
    const std::uint8_t profile = 0;
    append(inner, berTlv(0x5F29, std::span(&profile, 1)));
    append(inner, berTlv(0x42, f.car));
    append(inner, berTlv(0x5F4C, f.cha));
    // The curve's object identifier goes in front of the point and tells a reader which curve the
    // point lies on.
    std::vector<std::uint8_t> key = berTlv(0x06, subject.curve->oid);
    append(key, berTlv(0x86, subject.encodedPoint()));
    append(inner, berTlv(0x7F49, key));
    append(inner, berTlv(0x5F20, f.chr));
    append(inner, berTlv(0x5F25, be32(f.validFrom)));
    append(inner, berTlv(0x5F24, be32(f.validUntil)));
    std::vector<std::uint8_t> cert = berTlv(0x7F4E, inner);
    // The signature covers the whole 7F4E element with its tag and length. It is computed before
    // append changes cert, so it does not cover itself.
    append(cert, berTlv(0x5F37, signGen2(issuer, cert)));
    return berTlv(0x7F21, cert);
}

}  // namespace ddd::testing
