// Arbitrary bytes through the strict DER parser, the certificate wrapper and each driver's
// PubKeyFromBytes / SignatureFromBytes / VerifyBytes. Nothing may crash, hang or read out of
// bounds, and what parses must survive re-encoding.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/common/crypto/crypto.h"
#include "framework/common/crypto/der.h"
#include "framework/system/crypto/init/init.h"

namespace {

constexpr crypto::Order kAllOnes = [] {
  crypto::Order o{};
  for (auto& b : o) b = 0xFF;
  return o;
}();

void CheckDer(std::string_view in) {
  auto ints = crypto::DeserializeSignature(in, kAllOnes);
  if (!ints.ok()) return;
  std::string r(reinterpret_cast<const char*>(ints->r.data()), 32);
  std::string s(reinterpret_cast<const char*>(ints->s.data()), 32);
  std::string again = crypto::SerializeSignature(r, s);
  auto back = crypto::DeserializeSignature(again, kAllOnes);
  if (!back.ok() || back->r != ints->r || back->s != ints->s) std::abort();
  // A strict parse accepts exactly the canonical bytes, trailing bytes aside.
  if (in.substr(0, again.size()) != again) std::abort();
}

void CheckCert(std::string_view in) {
  auto cs = crypto::DecodeCertSignature(in);
  if (!cs.ok()) return;
  auto back = crypto::DecodeCertSignature(crypto::EncodeCertSignature(*cs));
  if (!back.ok() || back->signature != cs->signature || back->cert != cs->cert) std::abort();
}

void CheckDriver(const char* scheme, std::string_view key, std::string_view msg,
                 std::string_view sig) {
  crypto::CryptoPtr driver = crypto::New(scheme).value();
  auto pub = driver->PubKeyFromBytes(key);
  auto value = driver->SignatureFromBytes(sig);
  if (!value.ok()) std::abort();  // never fails
  (*value)->Bytes();
  (*value)->String();
  if (!pub.ok()) return;
  (*pub)->KeyString();
  (*pub)->VerifyBytes(msg, **value);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  init::Init();
  // The SM2 driver's rejection lines would flood the fuzzer's output.
  int null_fd = ::open("/dev/null", O_WRONLY);
  if (null_fd >= 0) ::dup2(null_fd, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 0:
      CheckDer(in);
      break;
    case 1:
      CheckCert(in);
      break;
    default: {
      // One byte of key length, the key, one byte of message length, the message, the signature.
      size_t key_len = std::min<size_t>(static_cast<uint8_t>(in[0]) % 66, in.size() - 1);
      std::string_view key = in.substr(1, key_len);
      std::string_view rest = in.substr(1 + key_len);
      size_t msg_len =
          rest.empty() ? 0 : std::min<size_t>(static_cast<uint8_t>(rest[0]), rest.size() - 1);
      std::string_view msg = rest.empty() ? rest : rest.substr(1, msg_len);
      std::string_view sig = rest.empty() ? rest : rest.substr(1 + msg_len);
      static const char* const kSchemes[] = {"secp256k1", "ed25519", "sm2"};
      CheckDriver(kSchemes[data[0] % 5 - 2], key, msg, sig);
      break;
    }
  }
  return 0;
}
