/*
 * Exercises parsing and verification of minisign files with real Ed25519 signatures. The test kit
 * generates a fresh key pair and signs a message, check() takes the resulting text through the
 * parser and the verifier, and the tests look at the outcome or the error text. Damaged files go
 * straight to the parsers, and the last test signs with the installed minisign tool instead of the
 * kit. Keys are random on each run, so the expectations rest on lengths, field values and error
 * texts, not on fixed signature bytes.
 */
#include "shell/core/minisign.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/core/minisign_signer_testkit.hpp"

namespace shell::minisign {
namespace {

using testing::SigningKey;
using testing::Spoil;

// Only a view: the span points into the caller's string, which must stay alive until the hash or
// the verifier has read it.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Verifies `file` against `sig_text` the way the updater does: the file for "Ed", its streamed digest for
// "ED".
std::expected<void, std::string> check(const PublicKey& key, std::string_view sig_text,
                                       std::string_view file) {
  // A parse error and a failed verification come back through the same error type, so a caller
  // tells them apart by the text alone.
  auto sig = parse_signature(sig_text);
  if (!sig) return std::unexpected(sig.error());
  if (sig->prehashed()) {
    StreamHash h;
    // Fed in uneven pieces, as the network delivers them.
    for (std::size_t at = 0; at < file.size(); at += 7) h.update(bytes_of(file.substr(at, 7)));
    auto digest = h.finish();
    // For "ED" the signed message is the 64-byte digest. Passing the file here would fail even for
    // a good signature.
    return verify(key, *sig, digest);
  }
  return verify(key, *sig, bytes_of(file));
}

TEST(Minisign, SignaturesOfBothKindsVerifyAndNameTheirFile) {
  const SigningKey k = SigningKey::generate();
  auto key = parse_public_key_base64(k.public_key_base64());
  ASSERT_TRUE(key) << key.error();
  const std::string file = "the installer's bytes\n\x01\x02";
  for (const char* algorithm : {"Ed", "ED"}) {
    SCOPED_TRACE(algorithm);
    const std::string sig = testing::sign(k, file, algorithm, "timestamp:1700000000\tfile:a.deb\thashed");
    EXPECT_TRUE(check(*key, sig, file));
    auto parsed = parse_signature(sig);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(trusted_file_name(parsed->trusted_comment), "a.deb");
    // CRLF line ends are the same signature.
    std::string crlf;
    // The parser has to drop the '\r' too. Left at the end of the trusted comment, it would become
    // part of the text under the global signature, which would then no longer match.
    for (char c : sig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_TRUE(check(*key, crlf, file));
  }
}

TEST(Minisign, RefusesEverySpoiledSignature) {
  const SigningKey k = SigningKey::generate();
  const SigningKey other = SigningKey::generate();
  auto key = parse_public_key_base64(k.public_key_base64());
  ASSERT_TRUE(key);
  const std::string file(3000, 'x');
  std::string flipped = file;
  // For "ED" the 3000 bytes are hashed as 428 pieces of 7 and a last one of 4. The flipped bit at
  // 1234 sits in the piece that starts at 1232, well away from either end.
  flipped[1234] ^= 0x01;
  // Another key that claims our key id: only the signature check can tell.
  SigningKey impostor = other;
  impostor.key_id = k.key_id;
  struct Case {
    const char* name;
    std::string sig;
    std::string file;
    const char* error;
  };
  const std::string tc = "timestamp:1\tfile:a.deb";
  // The expected text shows which check refused, and this depends on the order in verify(). With
  // the tag "XY" the kit still signs the digest, but prehashed() is false and check() passes the
  // whole file; the algorithm check comes first, so the mismatch never shows. The spoiled key id
  // likewise wins over a signature that is itself good.
  const Case cases[] = {
      {"flipped byte, ED", testing::sign(k, file, "ED", tc), flipped, "does not match its signature"},
      {"flipped byte, Ed", testing::sign(k, file, "Ed", tc), flipped, "does not match its signature"},
      {"wrong key id", testing::sign(k, file, "ED", tc, Spoil::key_id()), file, "different key"},
      {"other key", testing::sign(other, file, "ED", tc), file, "different key"},
      {"impostor with our key id", testing::sign(impostor, file, "ED", tc), file,
       "does not match its signature"},
      {"broken global signature", testing::sign(k, file, "ED", tc, Spoil::global_signature()), file,
       "trusted comment does not match"},
      {"unsupported algorithm", testing::sign(k, file, "ED", tc, Spoil::algorithm_tag("XY")), file,
       "unsupported signature algorithm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = check(*key, c.sig, c.file);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
  }

  // A trusted comment changed after signing is caught by the global signature.
  std::string sig = testing::sign(k, file, "ED", tc);
  // Both names are 10 characters long, so only the text changes and not the layout. Base64 has no
  // ':', so the search can't hit one of the encoded lines.
  sig.replace(sig.find("file:a.deb"), 10, "file:b.deb");
  auto r = check(*key, sig, file);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("trusted comment does not match"), std::string::npos);
}

TEST(Minisign, MalformedKeysAndSignaturesDoNotParse) {
  const SigningKey k = SigningKey::generate();
  const std::string good = testing::sign(k, "f", "ED", "file:f");
  std::istringstream lines(good);
  std::string l1, l2, l3, l4;
  std::getline(lines, l1), std::getline(lines, l2), std::getline(lines, l3), std::getline(lines, l4);
  // The shortened lines are cut by multiples of four characters, so they stay valid Base64 and
  // only a length check can refuse them. The signature line holds 2 + 8 + 64 = 74 bytes, and
  // losing 4 characters leaves 71. The global signature has 64 bytes in 88 characters, and the
  // first 80 give 60 bytes.
  const std::string signatures[] = {
      "",
      l1 + "\n",
      l1 + "\n" + l2 + "\n",
      l1 + "\n" + l2 + "\n" + l3 + "\n",
      l1 + "\n" + l2.substr(4) + "\n" + l3 + "\n" + l4 + "\n",      // signature line too short
      l1 + "\n" + l2 + "\n" + "comment: x\n" + l4 + "\n",           // not a trusted comment
      l1 + "\n" + l2 + "\n" + l3 + "\n" + l4.substr(0, 80) + "\n",  // global signature too short
      l1 + "\n" + l2 + "!\n" + l3 + "\n" + l4 + "\n",               // not Base64
      "hello\n" + l2 + "\n" + l3 + "\n" + l4 + "\n",                // no untrusted comment
      good + "extra\n",
  };
  for (const std::string& s : signatures) {
    EXPECT_FALSE(parse_signature(s)) << s;
  }
  // An empty line after the fourth is accepted, whereas the text "extra" in the same place is
  // refused above.
  EXPECT_TRUE(parse_signature(good + "\n"));
  EXPECT_FALSE(parse_signature_base64("not base64 at all"));

  const std::string pub = k.public_key_file();
  const std::string key_line = pub.substr(pub.find('\n') + 1);
  // 2 + 40 = 42 bytes is the right length for a key (tag, 8-byte id, 32-byte key), so the wrong
  // tag is the only reason left to refuse it.
  std::vector<std::uint8_t> raw = {'X', 'd'};
  raw.insert(raw.end(), 40, 0);
  const std::string keys[] = {
      "",
      key_line,                                              // no comment line
      "untrusted comment: k\n",                              // no key line
      "untrusted comment: k\n" + key_line.substr(8),         // too short
      "untrusted comment: k\n" + base64_encode(raw) + "\n",  // not an Ed key
  };
  for (const std::string& s : keys) EXPECT_FALSE(parse_public_key(s)) << s;
  // The undamaged file parses, which shows that the refusals above come from the damage and not
  // from the kit's layout.
  EXPECT_TRUE(parse_public_key(pub));
}

TEST(Minisign, TrustedCommentFileField) {
  struct Case {
    const char* comment;
    std::optional<std::string_view> file;
  };
  // The field counts only at the start of the comment or after a tab, and it ends at the next tab
  // or the end of the text. In "my file:f.deb" a space comes before it, so there is no name.
  const Case cases[] = {
      {"timestamp:1797426451\tfile:f.deb\thashed", "f.deb"},
      {"timestamp:1\tfile:f.deb", "f.deb"},
      {"file:x.AppImage", "x.AppImage"},
      {"timestamp:1", std::nullopt},
      {"my file:f.deb", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(trusted_file_name(c.comment), c.file) << c.comment;
}

// The minisign tool's own files verify with our code: the current pre-hashed default and the legacy form.
TEST(Minisign, FilesMadeByTheMinisignToolVerify) {
  ASSERT_EQ(std::system("minisign -v >/dev/null 2>&1"), 0)
      << "the minisign tool is missing (install-deps.sh)";
  // The process id keeps test processes that run at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("minisign-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string d = dir.string();
  // -W makes a key without a password, so neither this command nor the signing below stops at a
  // prompt.
  ASSERT_EQ(std::system(("cd " + d + " && minisign -G -W -p k.pub -s k.key >/dev/null 2>&1").c_str()), 0);
  // The temporary stream closes at the end of this statement, so all 100003 bytes are on disk
  // before the tool reads the file.
  std::ofstream(dir / "Tarvonett_0.3.0_amd64.deb") << std::string(100000, 'q') << "end";
  const auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto key = parse_public_key(read(dir / "k.pub"));
  ASSERT_TRUE(key) << key.error();
  const std::string file = read(dir / "Tarvonett_0.3.0_amd64.deb");
  // Both rounds write the same .minisig path, so the signature is read again inside the loop. The
  // prehashed() expectation would catch a file left from the first round.
  for (const char* flags : {"", "-l"}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(std::system(("cd " + d + " && minisign -S " + flags +
                           " -s k.key -m Tarvonett_0.3.0_amd64.deb >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::string sig = read(dir / "Tarvonett_0.3.0_amd64.deb.minisig");
    auto parsed = parse_signature(sig);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->prehashed(), std::string(flags).empty());
    EXPECT_EQ(trusted_file_name(parsed->trusted_comment), "Tarvonett_0.3.0_amd64.deb");
    EXPECT_TRUE(check(*key, sig, file));
    EXPECT_FALSE(check(*key, sig, file + "!"));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace shell::minisign
