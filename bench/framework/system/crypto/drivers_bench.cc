// Each driver's verification beside the same library calls made bare, on the same key and
// message: the driver's own work (parsing, rule checks, wrapping) is the difference.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <secp256k1.h>

#include <string>

#include "framework/common/crypto/crypto.h"
#include "framework/system/crypto/init/init.h"

namespace {

// The one 200-byte message that is signed and verified by every benchmark here.
const std::string kMsg(200, 'm');

// Public key and signature over kMsg, both as the bytes the driver produces.
struct Fixture {
  std::string key;
  std::string sig;
};

// Runs init::Init once per process, then has the named driver generate a new key pair and sign
// kMsg; each call makes a fresh key.
Fixture Make(const char* scheme) {
  static bool started = [] {
    init::Init();
    return true;
  }();
  (void)started;
  crypto::CryptoPtr driver = crypto::New(scheme).value();
  crypto::PrivKeyPtr priv = driver->GenKey().value();
  return {priv->PubKey()->Bytes(), priv->Sign(kMsg)->Bytes()};
}

// Views a string's bytes as uint8_t for the C library calls; the pointer is valid only while the
// string is unchanged.
const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Each iteration parses the key and the signature from bytes and then verifies, so the whole
// driver path is timed; a false result marks the run as failed.
void VerifyThroughDriver(benchmark::State& state, const char* scheme) {
  Fixture f = Make(scheme);
  crypto::CryptoPtr driver = crypto::New(scheme).value();
  for (auto _ : state) {
    auto pub = driver->PubKeyFromBytes(f.key);
    auto sig = driver->SignatureFromBytes(f.sig);
    bool ok = (*pub)->VerifyBytes(kMsg, **sig);
    if (!ok) state.SkipWithError("verification failed");
    benchmark::DoNotOptimize(ok);
  }
}

void BM_Secp256k1VerifyDriver(benchmark::State& state) { VerifyThroughDriver(state, "secp256k1"); }

void BM_Secp256k1VerifyBare(benchmark::State& state) {
  Fixture f = Make("secp256k1");
  // One context for the whole loop; it is created before the first iteration and destroyed after
  // the last one.
  secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
  for (auto _ : state) {
    uint8_t digest[32];
    unsigned int len = 0;
    // libsecp256k1 verifies a 32-byte digest, so the message is hashed with SHA-256 inside the
    // timed loop.
    EVP_Digest(kMsg.data(), kMsg.size(), digest, &len, EVP_sha256(), nullptr);
    secp256k1_pubkey pub;
    secp256k1_ecdsa_signature sig;
    bool ok = secp256k1_ec_pubkey_parse(ctx, &pub, U8(f.key), f.key.size()) == 1 &&
              secp256k1_ecdsa_signature_parse_der(ctx, &sig, U8(f.sig), f.sig.size()) == 1;
    // secp256k1_ecdsa_verify rejects signatures in high-S form, so the signature is normalized
    // first; this also runs after a failed parse, but ok then stays false.
    secp256k1_ecdsa_signature_normalize(ctx, &sig, &sig);
    ok = ok && secp256k1_ecdsa_verify(ctx, &sig, digest, &pub) == 1;
    if (!ok) state.SkipWithError("verification failed");
    benchmark::DoNotOptimize(ok);
  }
  secp256k1_context_destroy(ctx);
}

void BM_Ed25519VerifyDriver(benchmark::State& state) { VerifyThroughDriver(state, "ed25519"); }

void BM_Ed25519VerifyBare(benchmark::State& state) {
  Fixture f = Make("ed25519");
  for (auto _ : state) {
    // The key object and the digest context are built and freed on every iteration, so parsing the
    // raw key is part of the timed work; Ed25519 takes no digest, hence the null digest argument.
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, U8(f.key), f.key.size());
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    bool ok = EVP_DigestVerifyInit(md, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestVerify(md, U8(f.sig), f.sig.size(), U8(kMsg), kMsg.size()) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    if (!ok) state.SkipWithError("verification failed");
    benchmark::DoNotOptimize(ok);
  }
}

void BM_Sm2VerifyDriver(benchmark::State& state) { VerifyThroughDriver(state, "sm2"); }

// The library's own SM2 verification of the digest with a key built once beforehand.
void BM_Sm2VerifyBare(benchmark::State& state) {
  // The same once-only init as Make, since this benchmark never calls Make.
  static bool started = [] {
    init::Init();
    return true;
  }();
  (void)started;
  // A key pair made by the library, signing the SM3 digest; the driver verifies the same kind.
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
  std::string digest = crypto::Sm3Hash(kMsg);
  EVP_PKEY_CTX* sctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  uint8_t sig[80];
  size_t sig_len = sizeof(sig);
  EVP_PKEY_sign_init(sctx);
  // EVP_PKEY_sign writes the real signature length back into sig_len, which the verify call below
  // then uses.
  EVP_PKEY_sign(sctx, sig, &sig_len, U8(digest), digest.size());
  EVP_PKEY_CTX_free(sctx);
  for (auto _ : state) {
    // The SM3 digest is recomputed on every iteration, so the timed work includes hashing kMsg and
    // not only the verify.
    std::string e = crypto::Sm3Hash(kMsg);
    // A fresh verify context on every iteration, freed before the result is checked.
    EVP_PKEY_CTX* vctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    bool ok = EVP_PKEY_verify_init(vctx) == 1 &&
              EVP_PKEY_verify(vctx, sig, sig_len, U8(e), e.size()) == 1;
    EVP_PKEY_CTX_free(vctx);
    if (!ok) state.SkipWithError("verification failed");
    benchmark::DoNotOptimize(ok);
  }
  EVP_PKEY_free(key);
}

BENCHMARK(BM_Secp256k1VerifyDriver);
BENCHMARK(BM_Secp256k1VerifyBare);
BENCHMARK(BM_Ed25519VerifyDriver);
BENCHMARK(BM_Ed25519VerifyBare);
BENCHMARK(BM_Sm2VerifyDriver);
BENCHMARK(BM_Sm2VerifyBare);

}  // namespace

BENCHMARK_MAIN();
